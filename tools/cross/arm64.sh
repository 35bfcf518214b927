#!/usr/bin/env bash
# Builds build-arm64/ for ARM64 Linux with Debian's cross GCC: the window program, the headless
# orvane-render and the tests, which run under qemu-user. Installs what is missing (arm64 multiarch
# libraries included: SDL2, X11 and Xext beside the build machine's own, and binutils for
# aarch64, whose objdump dpkg-shlibdeps reads the programs with when they are packaged).
# With --test it also runs the tests under qemu and checks a short orbit against this machine's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-arm64"
run_tests=no
[ "${1:-}" = "--test" ] && run_tests=yes

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q \
    -o DPkg::Lock::Timeout=600 "$@"
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# nlohmann-json3-dev: header only, the build machine's copy serves every target (cmake/json.cmake).
packages=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user libjpeg62-turbo-dev:arm64
          libpng-dev:arm64 libsdl2-dev:arm64 libx11-dev:arm64 libxext-dev:arm64
          libgtest-dev:arm64 libglu1-mesa-dev:arm64 nlohmann-json3-dev cmake ninja-build
          pkg-config)
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  dpkg --print-foreign-architectures | grep -qx arm64 || "${as_root[@]}" dpkg --add-architecture arm64
  "${as_root[@]}" apt-get update -q -o DPkg::Lock::Timeout=600
  apt_install "${missing[@]}"
fi

# The emulated programs load the arm64 C library of the multiarch packages (libc6:arm64, which the
# -dev packages above bring), loader and libc.so from the same build. Not the cross toolchain's
# root (-L /usr/aarch64-linux-gnu): it holds only the loader and the libraries the compiler links
# against, so the libraries found elsewhere bring the multiarch libc.so, which is a different
# glibc build than the root's loader whenever the two packages' versions differ. glibc needs both
# from one build: with them mixed, pthread_create, and a forked child, walk the loader's list of
# thread stacks for ever, so any program that starts a thread or forks hangs.
emulator=(qemu-aarch64 -L /)

# No benchmarks: the programs and the tests are what run here.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(IFS=';'; echo "${emulator[*]}")" \
  -DORVANE_WINDOW=ON -DORVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j 2
echo "built $build (ARM64)"
[ "$run_tests" = yes ] || exit 0

# The long run's 20000 frames would take most of an hour under emulation; its frames are the
# release build's, and the short orbit below is compared with this machine's.
ctest --test-dir "$build" --output-on-failure -j 2 -E "^LongRun\."

# The reference frames, rendered by the ARM64 tool.
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
for reference in "$root"/tests/program/golden/tick_*.png; do
  tick=$(basename "$reference" .png)
  tick=${tick#tick_}
  "${emulator[@]}" "$build/orvane-render" --dir "$root/assets" --tick "$tick" --png "$frames/$tick.png" >/dev/null
  differing=$(compare -metric AE "$frames/$tick.png" "$reference" null: 2>&1) || true
  if [ "$differing" != 0 ]; then
    echo "ARM64 frame of tick $tick: $differing pixels differ from the reference" >&2
    exit 1
  fi
  echo "ARM64 frame of tick $tick equals the reference"
done

# Bad input, as on x86-64: the same message and exit status.
status=0
(cd "$frames" && "${emulator[@]}" "$build/orvane-render" --tick 0 >/dev/null 2>"$frames/err") || status=$?
if [ "$status" != 1 ] || ! grep -qx "orvane-render: Cannot open file \"$frames/wall.jpg\". No such file or directory" "$frames/err"; then
  echo "ARM64 tool without textures: status $status, $(cat "$frames/err")" >&2
  exit 1
fi
status=0
"${emulator[@]}" "$build/orvane-render" --frobnicate >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "ARM64 tool with a bad option: status $status" >&2; exit 1; }
echo "ARM64 tool: the same errors and exit statuses"

# A short orbit, hashed: the same frames as this machine's own build, with the NEON walk (the
# default there) and with the plain one.
orbit() { "$@" --bench --frames 60 --dir "$root/assets" | grep -E '^(pixels_total|frames_hash)='; }
native="$root/build/orvane-render"
for walk in wide4 plain; do
  arm64_orbit=$(orbit "${emulator[@]}" "$build/orvane-render" --walk "$walk")
  echo "walk $walk: $arm64_orbit"
  if [ -x "$native" ]; then
    if [ "$arm64_orbit" != "$(orbit "$native")" ]; then
      echo "the ARM64 orbit (walk $walk) differs from $native's" >&2
      exit 1
    fi
    echo "the ARM64 orbit (walk $walk) equals $native's"
  fi
done
