// Files made by tests and the fuzz seed writer: bytes written to a file, a temporary folder that
// removes itself, files cut short, and a call run as an unprivileged user. Header-only; needs
// nothing of the project.
#pragma once
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace Fixtures {

using TBytes = std::vector<uint8_t>;

inline void WriteFile(const std::filesystem::path& Path, const TBytes& Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// The first Percent per cent of Bytes, as a file that ends early.
inline TBytes Cut(const TBytes& Bytes, int Percent) {
  return TBytes(Bytes.begin(), Bytes.begin() + long(Bytes.size() * Percent / 100));
}

// A new folder under the system's temporary folder, named Prefix-XXXXXX; removed with all it
// holds, whatever permissions a test left on it, when the object goes.
class TTempFolder {
 public:
  explicit TTempFolder(const std::string& Prefix) {
    std::string Pattern = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
    Path = mkdtemp(Pattern.data());
  }
  ~TTempFolder() {
    std::error_code Ignored;
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all, Ignored);
    std::filesystem::remove_all(Path, Ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  std::filesystem::path Path;
};

// Root reads a file whatever its mode bits, so as root Run runs in a child process that has
// dropped to the unprivileged user "nobody" (uid and gid 65534), and its result comes back
// through a pipe; "no unprivileged user" when the child cannot drop. Otherwise Run runs here.
inline std::string RunWithoutPrivileges(const std::function<std::string()>& Run) {
  if (geteuid() != 0) return Run();
  int Pipe[2];
  if (pipe(Pipe) != 0) return "pipe failed";
  const pid_t Child = fork();
  if (Child == 0) {
    close(Pipe[0]);
    const std::string Result =
        setgid(65534) == 0 && setuid(65534) == 0 ? Run() : "no unprivileged user";
    const ssize_t Written = write(Pipe[1], Result.data(), Result.size());
    _exit(Written == ssize_t(Result.size()) ? 0 : 1);
  }
  close(Pipe[1]);
  std::string Result;
  char Buffer[512];
  for (ssize_t Count; (Count = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
    Result.append(Buffer, size_t(Count));
  close(Pipe[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  return Result;
}

}  // namespace Fixtures
