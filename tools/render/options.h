// The command line of orvane-render: what it asks for, read and checked before anything runs.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "renderer/column_walk.h"

// A command line the tool cannot run: the message says what was wrong. The tool prints it after
// its name, then "Try 'orvane-render --help'.", and ends with status 2.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class TMode { None, Help, Version, Tick, Orbit, Bench };

// A file name pattern of --orbit: text with exactly one integer conversion (%d, %i or %u with
// optional flags "0-+ ", a width and a precision of at most two digits each) and "%%" for a
// percent sign. It is checked when the options are read, and only the conversion itself ever
// reaches snprintf: the text around it is copied as it is.
struct TFramePattern {
  std::string Before, Conversion, After;  // Before and After with "%%" already made "%"
  bool operator==(const TFramePattern&) const = default;
};

struct TOptions {
  TMode Mode = TMode::None;
  int32_t Tick = 0;
  int32_t OrbitFrames = 0;
  int32_t Frames = 720;
  int32_t Repeat = 1;
  int32_t Threads = 0;  // 0: the renderer's default
  std::optional<TColumnWalk> Walk;
  std::string Png, Raw, Json, Dir;
  bool FramesGiven = false;
  // --orbit's file name patterns, checked once; none for "-".
  std::optional<TFramePattern> PngPattern, RawPattern;
};

extern const char* const Usage;

// Reads the arguments that follow the program's name. -h or --help anywhere asks for the help
// (Mode Help), else --version anywhere for the version; otherwise the options must make a
// whole run. Throws TUsageError.
TOptions ParseOptions(const std::vector<std::string>& Args);

// The name of frame Frame by Pattern.
std::string FrameFileName(const TFramePattern& Pattern, int32_t Frame);

