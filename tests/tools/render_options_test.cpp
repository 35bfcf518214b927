// orvane-render's command line: what each argument list asks for, and the exact message of each
// that the tool refuses (tests/program/tool_render_test.sh checks the exit status and the lines
// around the message from outside).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/render/options.h"

namespace {

using TArgs = std::vector<std::string>;

// Text goes in as it stands, so a quote inside it is not escaped. The result is only read in
// failure messages, through Joined.
std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// Shows where the parser split a pattern, with bars between the parts. "f-%03d.png" gives "
// [f-|%03d|.png]", and no pattern gives an empty string, as for "-" with --orbit. The parts are
// printed as stored, so the tables below also pin that "%%" has become a single "%" and that a "u"
// conversion is held as "d".
std::string PatternSummary(const std::optional<TFramePattern>& Pattern) {
  if (!Pattern) return "";
  return " [" + Pattern->Before + "|" + Pattern->Conversion + "|" + Pattern->After + "]";
}

// The options in a line: the mode and its number, then whatever differs from the defaults.
std::string Summary(const TOptions& O) {
  std::string Text;
  switch (O.Mode) {
    case TMode::None: Text = "none"; break;
    // Help and version return at once, so nothing else that was parsed beside them shows in the
    // line. The cases that mix them with other options therefore check the mode alone.
    case TMode::Help: return "help";
    case TMode::Version: return "version";
    case TMode::Tick: Text = "tick " + std::to_string(O.Tick); break;
    case TMode::Orbit: Text = "orbit " + std::to_string(O.OrbitFrames); break;
    case TMode::Bench:
      // The "(given)" mark tells a frame count from the command line apart from the default, which
      // the number alone could not do.
      Text = "bench frames=" + std::to_string(O.Frames) + (O.FramesGiven ? " (given)" : "") +
             " repeat=" + std::to_string(O.Repeat);
      break;
  }
  // Zero stands for no --threads on the command line and is left out.
  if (O.Threads) Text += " threads=" + std::to_string(O.Threads);
  // Tests that a walk was given, not which one, so an explicit "plain" is shown too.
  if (O.Walk) Text += std::string(" walk=") + ColumnWalkName(*O.Walk);
  // The pattern is printed only beside its file name, so one stored without a name would not show
  // here.
  if (!O.Png.empty()) Text += " png=" + O.Png + PatternSummary(O.PngPattern);
  if (!O.Raw.empty()) Text += " raw=" + O.Raw + PatternSummary(O.RawPattern);
  if (!O.Json.empty()) Text += " json=" + O.Json;
  if (!O.Dir.empty()) Text += " dir=" + O.Dir;
  return Text;
}

// Writes the list as one line for failure messages. The quotes keep an empty argument visible:
// "--tick" and "" read as ("--tick" "").
std::string Joined(const TArgs& Args) {
  std::string Text = "(";
  for (const std::string& Arg : Args) {
    // Text holds only the opening parenthesis before the first argument, so that one gets no space
    // in front. An empty list comes out as "()".
    if (Text.size() > 1) Text += ' ';
    Text += Quoted(Arg);
  }
  return Text + ")";
}

}  // namespace

// Parses each list and compares its Summary with the expected line, so one string checks the mode,
// the defaults and every option that Summary prints.
TEST(RenderOptions, ArgumentListsReadAsMeant) {
  const struct {
    TArgs Args;
    // Follows the fixed order of Summary, not that of the arguments: --json given before --threads
    // is still expected after it.
    std::string Read;
  } Cases[] = {
      {{"--tick", "47124"}, "tick 47124"},
      {{"--tick=-2147483648"}, "tick -2147483648"},
      {{"--tick", "-5"}, "tick -5"},  // a value that starts with '-' is still the value
      {{"--dir", "assets", "--tick", "0", "--png", "a.png", "--raw=-"},
       "tick 0 png=a.png raw=- dir=assets"},
      {{"--tick", "0", "--png", "--raw"}, "tick 0 png=--raw"},  // the next argument, whatever
      {{"--bench"}, "bench frames=720 repeat=1"},
      {{"--frames=10", "--bench", "--repeat", "3", "--json", "b.json", "--threads", "8", "--walk",
        "wide16"},
       "bench frames=10 (given) repeat=3 threads=8 walk=wide16 json=b.json"},
      {{"--bench", "--walk=plain", "--threads=1"},
       "bench frames=720 repeat=1 threads=1 walk=plain"},
      {{"--bench", "--walk", "wide8"}, "bench frames=720 repeat=1 walk=wide8"},
      {{"--bench", "--walk", "wide4"}, "bench frames=720 repeat=1 walk=wide4"},
      {{"--orbit", "4", "--png", "f-%03d.png", "--raw", "%%-%d.raw"},
       "orbit 4 png=f-%03d.png [f-|%03d|.png] raw=%%-%d.raw [%-|%d|.raw]"},
      {{"--orbit", "3", "--raw", "x/%+5.2u%%"}, "orbit 3 raw=x/%+5.2u%% [x/|%+5.2d|%]"},
      {{"--orbit", "2", "--png", "-"}, "orbit 2 png=-"},
      {{"--help"}, "help"},
      {{"--bench", "-h"}, "help"},
      {{"--frobnicate", "--tick", "--help"}, "help"},  // help even beside wrong options
      {{"--version", "--help"}, "help"},
      {{"--version"}, "version"},
      {{"--tick", "x", "--version"}, "version"},
  };
  for (const auto& C : Cases) {
    // A refusal is turned into a failure of this case alone, so the loop goes on to the remaining
    // ones.
    try {
      EXPECT_EQ(Summary(ParseOptions(C.Args)), C.Read) << Joined(C.Args);
    } catch (const TUsageError& E) {
      ADD_FAILURE() << Joined(C.Args) << " refused: " << E.what();
    }
  }
}

// Each list must make ParseOptions throw TUsageError with the whole message as written here, so a
// change of wording in the parser needs the same change in this table.
TEST(RenderOptions, RefusedWithTheExactMessage) {
  // The wording that several cases share. Tick ends in "not " because each case appends its quoted
  // value, while Pattern follows the quoted pattern.
  const std::string Tick = "--tick takes a whole number from -2147483648 to 2147483647, not ";
  const std::string Pattern = " may hold only an integer conversion such as %04d (and %% for a %)";
  const struct {
    TArgs Args;
    std::string Message;
  } Cases[] = {
      {{}, "give one of --tick, --orbit and --bench"},
      {{"--dir", "assets"}, "give one of --tick, --orbit and --bench"},
      {{"--bench", "--tick", "0"}, "give only one of --tick, --orbit and --bench"},
      {{"--tick", "1", "--tick", "2"}, "give only one of --tick, --orbit and --bench"},
      {{"--tick"}, "--tick needs a value"},
      {{"--tick="}, "--tick needs a value"},
      {{"--tick", ""}, "--tick needs a value"},
      {{"--tick", "0", "--png"}, "--png needs a value"},
      {{"--tick", "x"}, Tick + "\"x\""},
      {{"--tick", "12abc"}, Tick + "\"12abc\""},
      {{"--tick", "2147483648"}, Tick + "\"2147483648\""},
      {{"--tick", "-2147483649"}, Tick + "\"-2147483649\""},
      {{"--tick", "99999999999999999999"}, Tick + "\"99999999999999999999\""},
      {{"--bench", "--frames", "0"},
       "--frames takes a whole number from 1 to 10000000, not \"0\""},
      {{"--bench", "--repeat", "1001"},
       "--repeat takes a whole number from 1 to 1000, not \"1001\""},
      {{"--bench", "--threads", "9"}, "--threads takes a whole number from 1 to 8, not \"9\""},
      {{"--orbit", "0", "--png", "f%d.png"},
       "--orbit takes a whole number from 1 to 10000000, not \"0\""},
      {{"--walk", "diagonal", "--bench"}, "--walk takes plain, wide4, wide8 or wide16, not \"diagonal\""},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x"},
      {{"--bench=yes"}, "--bench takes no value"},
      {{"--frames", "10"}, "give one of --tick, --orbit and --bench"},
      {{"--tick", "0", "--frames", "10"}, "--frames, --repeat and --json go with --bench"},
      {{"--tick", "0", "--repeat", "2"}, "--frames, --repeat and --json go with --bench"},
      {{"--tick", "0", "--json", "x.json"}, "--frames, --repeat and --json go with --bench"},
      {{"--bench", "--png", "x.png"}, "--png and --raw go with --tick or --orbit"},
      {{"--bench", "--raw", "-"}, "--png and --raw go with --tick or --orbit"},
      {{"--tick", "0", "--png", "-", "--raw", "-"},
       "only one of --png and --raw can go to standard output"},
      {{"--bench", "--json", "-"}, "--json writes a file, not standard output"},
      {{"--orbit", "3"}, "--orbit needs --png or --raw"},
      {{"--orbit", "3", "--png", "frame.png"},
       "--png pattern \"frame.png\" needs a conversion such as %04d for the frame number"},
      {{"--orbit", "3", "--png", "f%%.png"},
       "--png pattern \"f%%.png\" needs a conversion such as %04d for the frame number"},
      {{"--orbit", "3", "--png", "f%d-%d.png"},
       "--png pattern \"f%d-%d.png\" has more than one % conversion"},
      {{"--orbit", "3", "--png", "f%s.png"}, "--png pattern \"f%s.png\"" + Pattern},
      {{"--orbit", "3", "--raw", "f%n.raw"}, "--raw pattern \"f%n.raw\"" + Pattern},
      {{"--orbit", "3", "--png", "f%ld.png"}, "--png pattern \"f%ld.png\"" + Pattern},
      {{"--orbit", "3", "--png", "f%123d.png"}, "--png pattern \"f%123d.png\"" + Pattern},
      {{"--orbit", "3", "--png", "f%.123d.png"}, "--png pattern \"f%.123d.png\"" + Pattern},
      {{"--orbit", "3", "--png", "f%*d.png"}, "--png pattern \"f%*d.png\"" + Pattern},
      {{"--orbit", "3", "--png", "f%d%.png"},
       "--png pattern \"f%d%.png\" has more than one % conversion"},
      {{"--orbit", "3", "--png", "f%"}, "--png pattern \"f%\"" + Pattern},
  };
  for (const auto& C : Cases) {
    try {
      // Coming back from this call is itself the failure, and the summary then shows how the list
      // was understood.
      const TOptions Read = ParseOptions(C.Args);
      ADD_FAILURE() << Joined(C.Args) << " read as " << Summary(Read);
    } catch (const TUsageError& E) {
      EXPECT_EQ(std::string(E.what()), C.Message) << Joined(C.Args);
    }
  }
}

// Only the conversion reaches printf; the text around it is the user's, percent signs included.
TEST(RenderOptions, FramePatternsNameEachFrame) {
  // Frame is the number put into the name, and Name is the whole result. For "% 05d" and 42, the
  // space flag takes the sign's place and zeros fill the width of five, giving " 0042".
  const struct {
    std::string Pattern;
    int32_t Frame;
    std::string Name;
  } Cases[] = {
      {"f-%03d.png", 7, "f-007.png"},  {"f-%03d.png", 1234, "f-1234.png"},
      {"%%-%d.raw", 3, "%-3.raw"},     {"%-4d|", 5, "5   |"},
      {"%+u", 12, "+12"},              {"x%.3i%%d", 4, "x004%d"},
      {"% 05d", 42, " 0042"},          {"a/%d/b", 0, "a/0/b"},
  };
  for (const auto& C : Cases) {
    // The pattern goes through the real parser, so the split and the formatting are tested
    // together. The count of 2 is there because --orbit needs one; the frame numbers in the table
    // may lie beyond it.
    const TOptions O = ParseOptions({"--orbit", "2", "--png", C.Pattern});
    // Stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(O.PngPattern) << C.Pattern;
    // With "x%.3i%%d" and frame 4, the precision gives "004", and "%%" becomes a plain percent
    // sign before an ordinary "d": "x004%d".
    EXPECT_EQ(FrameFileName(*O.PngPattern, C.Frame), C.Name) << C.Pattern << ", frame " << C.Frame;
  }
}
