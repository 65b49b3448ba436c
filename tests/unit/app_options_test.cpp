// The command line: our options taken out of argv, GLUT's left for glutInit, the errors, and
// the grid size with its checks.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_internal.h"
#include "flame/flame_state.h"

namespace {

// What one call of parse leaves behind. The path pointers in options refer to strings that are
// gone by the time a test sees them, so tests look only at whether they are null and read the text
// from the copies.
struct Parsed {
  OptionResult result;
  CommandLine options;
  std::string error;
  std::vector<std::string> left;  // argv after parsing, program name included
  // Copied: the argument strings do not outlive parse.
  std::string snapshot, load, save, palettePath;
};

// Runs parseOptions on a command line built like the one main receives. The arguments are taken by
// value because argv needs writable characters, and the vector must not grow once pointers into
// its strings have been collected.
Parsed parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "emberlace");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // The closing null of a real argv. It is not counted in argc, which comes from arguments.size().
  argv.push_back(nullptr);
  int argc = static_cast<int>(arguments.size());
  Parsed parsed;
  // Changes argc and argv in place: options it recognises are taken out and the rest move up, so
  // the loop below reads only what is left.
  parsed.result = parseOptions(argc, argv.data(), parsed.options, parsed.error);
  for (int i = 0; i < argc; ++i) parsed.left.push_back(argv[i]);
  // The null checks are needed because building a std::string from a null pointer is undefined. An
  // option that was not given leaves its copy empty.
  if (parsed.options.snapshotPath) parsed.snapshot = parsed.options.snapshotPath;
  if (parsed.options.loadPath) parsed.load = parsed.options.loadPath;
  if (parsed.options.savePath) parsed.save = parsed.options.savePath;
  if (parsed.options.palettePath) parsed.palettePath = parsed.options.palettePath;
  // Taking options out must move the closing null along with the arguments. This is checked for
  // every command line in these tests, the failing ones included.
  EXPECT_EQ(argv[argc], nullptr);
  return parsed;
}

using Args = std::vector<std::string>;

struct RunCase {
  Args arguments;
  const char* snapshot;  // nullptr: none
  int frames;
  Args left;
};

TEST(Options, OursComeOutOfArgvInEveryForm) {
  // The frame count is 5 by default and 1 once --size or --quality asks for an offscreen render,
  // but an explicit --frames 5 still wins. "-display" keeps its value ":9" beside it, "-iconic"
  // stands alone, and "-5" stays as a positional argument although it begins with a dash. "--"
  // itself is removed and turns the "--frames" after it into a plain argument.
  const RunCase cases[] = {
      {{}, nullptr, 5, {"emberlace"}},
      {{"256", "128"}, nullptr, 5, {"emberlace", "256", "128"}},
      {{"--snapshot", "a.png"}, "a.png", 5, {"emberlace"}},
      {{"--snapshot=b.png", "64", "32"}, "b.png", 5, {"emberlace", "64", "32"}},
      {{"64", "--frames", "3", "32"}, nullptr, 3, {"emberlace", "64", "32"}},
      {{"--frames=+7", "--snapshot", "-"}, "-", 7, {"emberlace"}},
      {{"-display", ":9", "-iconic", "--frames", "2", "-5"},
       nullptr,
       2,
       {"emberlace", "-display", ":9", "-iconic", "-5"}},
      {{"--", "--frames"}, nullptr, 5, {"emberlace", "--frames"}},
      // An offscreen render draws one window frame first unless told otherwise.
      {{"--snapshot", "c.png", "--size", "64x64"}, "c.png", 1, {"emberlace"}},
      {{"--quality", "9", "--snapshot", "d.png", "--frames", "5"}, "d.png", 5, {"emberlace"}},
  };
  for (const RunCase& c : cases) {
    Parsed parsed = parse(c.arguments);
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(parsed.result, OptionResult::Run);
    // Compared apart from the text, since the copy is empty both for a missing option and for an
    // empty name.
    EXPECT_EQ(parsed.options.snapshotPath != nullptr, c.snapshot != nullptr);
    EXPECT_EQ(parsed.snapshot, c.snapshot ? c.snapshot : "");
    EXPECT_EQ(parsed.options.frames, c.frames);
    EXPECT_EQ(parsed.left, c.left);
  }
}

TEST(Options, BenchmarkIsASwitchBesideTheGridSize) {
  EXPECT_FALSE(parse({"64", "64"}).options.benchmark);
  Parsed parsed = parse({"--benchmark", "64", "32"});
  EXPECT_EQ(parsed.result, OptionResult::Run);
  EXPECT_TRUE(parsed.options.benchmark);
  // The 64 right after --benchmark is still there, so the switch did not take it as a value.
  EXPECT_EQ(parsed.left, Args({"emberlace", "64", "32"}));
}

TEST(Options, SceneOptionsFillTheCommandLine) {
  // Mixes "--flame=3" with "--save b.flame" so that both ways of giving a value are covered in one
  // command line, with the grid size last.
  Parsed parsed = parse({"--load", "a.flame", "--flame=3", "--save", "b.flame", "--variation",
                         "julia", "--palette", "sky", "--transforms", "2", "--seed", "42",
                         "--no-panel", "--window", "800x600", "64", "32"});
  ASSERT_EQ(parsed.result, OptionResult::Run) << parsed.error;
  const CommandLine& o = parsed.options;
  EXPECT_EQ(parsed.load, "a.flame");
  EXPECT_EQ(o.flameNumber, 3);
  EXPECT_EQ(parsed.save, "b.flame");
  EXPECT_EQ(o.variation, 13);
  // Palettes are numbered from 0 in the order fire, sky, purple, rainbow, muted: sky is 1 here,
  // and palette_muted below is 4.
  EXPECT_EQ(o.palette, 1);
  // A palette name sets the number and leaves the path null. A value ending in .png, in either
  // case, sets the path instead.
  EXPECT_EQ(o.palettePath, nullptr);
  EXPECT_EQ(o.transforms, 2);
  // Every 32-bit value is a valid seed, 0 included, so a separate flag has to say whether one was
  // given.
  EXPECT_TRUE(o.seedGiven);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_TRUE(o.noPanel);
  EXPECT_EQ(o.windowWidth, 800);
  EXPECT_EQ(o.windowHeight, 600);
  EXPECT_EQ(parsed.left, Args({"emberlace", "64", "32"}));

  const Parsed png = parse({"--palette", "colours.PNG"});
  EXPECT_EQ(png.palettePath, "colours.PNG");
  EXPECT_EQ(parse({"--palette=palette_muted"}).options.palette, 4);
  const Parsed none = parse({});
  EXPECT_FALSE(none.options.seedGiven);
  // -1 stands for no choice, because 0 is already a variation, the first in the list.
  EXPECT_EQ(none.options.variation, -1);
}

TEST(Options, HelpListsEveryOption) {
  // The capture has to be opened before printHelp and closed by GetCapturedStdout before any
  // check, so that failure messages are not swallowed.
  testing::internal::CaptureStdout();
  printHelp();
  const std::string help = testing::internal::GetCapturedStdout();
  for (const char* option :
       {"--load",       "--flame",       "--save",     "--variation", "--palette",
        "--transforms", "--seed",        "--no-panel", "--window",    "--snapshot",
        "--frames",     "--benchmark",   "--animate",  "--out",       "--to",
        "--no-loop",    "--frame-range", "--video",    "--help",      "--list-variations"}) {
    // The two leading spaces make this match an option at the start of its own entry rather than a
    // mention inside another option's description.
    EXPECT_NE(help.find(std::string("  ") + option), std::string::npos) << option;
  }
}

TEST(Options, HelpStopsParsing) {
  // "--bogus" alone is an error, so a result of Help shows that parsing ended before reaching it.
  Parsed parsed = parse({"--help", "--bogus"});
  EXPECT_EQ(parsed.result, OptionResult::Help);
}

// One line per variation of the update program, its parameters with their defaults after it;
// any of them is a --variation.
TEST(Options, VariationListNamesEveryVariationWithItsParameters) {
  EXPECT_EQ(parse({"--list-variations"}).result, OptionResult::ListVariations);
  const std::string list = variationListText();
  std::vector<std::string> lines;
  // Splits at newlines and relies on one closing every line, the last included: start then lands
  // on list.size() and the loop ends.
  for (size_t start = 0, end; start < list.size(); start = end + 1) {
    end = list.find('\n', start);
    lines.push_back(list.substr(start, end - start));
  }
  // Must hold before the fixed indexes below are used.
  ASSERT_EQ(lines.size(), variationNameList().size());
  // A variation without parameters is its bare name, with no trailing spaces.
  EXPECT_EQ(lines[0], "linear");
  EXPECT_EQ(lines[3], "swirl");
  // Two spaces follow the name and one separates the parameters. The whole line is compared, so a
  // missing, extra or reordered parameter fails as well.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "julian  julian_power=1 julian_dist=1"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "oscilloscope  oscilloscope_separation=1 oscilloscope_frequency=3.14159 "
                      "oscilloscope_amplitude=1 oscilloscope_damping=0"),
            lines.end());
  EXPECT_EQ(parse({"--variation", "mobius"}).options.variation, variationIndexByName("mobius"));
}

// A command line and the complete message it must produce, without a newline at the end.
struct ErrorCase {
  Args arguments;
  std::string error;
};

// The value is repeated as it was typed, so "512x" shows up whole and not as the 512 that could be
// read from it.
std::string sizeError(const char* value) {
  return std::string("emberlace: invalid value '") + value +
         "' for option '--size' (WIDTHxHEIGHT, each a whole number from 1 to 1000000)";
}

// The lower bound is open and the upper one closed: 0 is refused, while 1000000 would be accepted.
std::string qualityError(const char* value) {
  return std::string("emberlace: invalid value '") + value +
         "' for option '--quality' (samples per pixel, a number above 0 up to 1000000)";
}

// Unlike the quality, 0 is a valid value here and means off, so both ends of the range are closed.
std::string filterError(const char* value) {
  return std::string("emberlace: invalid value '") + value +
         "' for option '--filter' (pixels, a number from 0 to 3; 0 turns it off)";
}

TEST(Options, SizeAndQualityOfTheSnapshot) {
  Parsed parsed =
      parse({"--snapshot", "a.png", "--size", "1920x1080", "--quality=2.5", "64", "64"});
  EXPECT_EQ(parsed.result, OptionResult::Run);
  EXPECT_EQ(parsed.options.renderWidth, 1920);
  EXPECT_EQ(parsed.options.renderHeight, 1080);
  EXPECT_DOUBLE_EQ(parsed.options.quality, 2.5);
  EXPECT_EQ(parsed.left, Args({"emberlace", "64", "64"}));
  EXPECT_FALSE(parsed.options.densityEstimation);
  EXPECT_TRUE(parse({"--density-estimation"}).options.densityEstimation);
  // -1 stands for not given, because 0 is a real choice that turns refinement off. filterRadius
  // below follows the same rule.
  EXPECT_EQ(parsed.options.refineLimit, -1);
  EXPECT_EQ(parse({"--refine-limit", "0"}).options.refineLimit, 0);
  EXPECT_EQ(parse({"--refine-limit=250"}).options.refineLimit, 250);
  EXPECT_EQ(parse({"--refine-limit", "-3"}).error,
            "emberlace: invalid value '-3' for option '--refine-limit' (samples per pixel, 0 to "
            "1000000; 0 turns refinement off)");
  // A switch refuses a value after "=" even when it looks like a yes.
  EXPECT_EQ(parse({"--density-estimation=1"}).error,
            "emberlace: option '--density-estimation' takes no value");
  EXPECT_EQ(parsed.options.filterRadius, -1);
  EXPECT_EQ(parse({"--filter", "0"}).options.filterRadius, 0);
  EXPECT_EQ(parse({"--filter=1.5"}).options.filterRadius, 1.5);
  EXPECT_EQ(parse({"--filter", "3"}).options.filterRadius, 3);
  parsed = parse({"--snapshot", "a.png"});
  // Neither a width nor a quality of 0 can be entered, so here 0 is free to mean not given.
  EXPECT_EQ(parsed.options.renderWidth, 0);
  EXPECT_EQ(parsed.options.quality, 0);
}

TEST(Options, BadOptionsNameThemselves) {
  // Names must match in full: "--snap" is not taken as short for --snapshot, and "--bogus=3" is
  // reported without its value. A missing value and an empty one get different messages. The seed
  // cases lie just outside 0 to 4294967295, and 99999999999 for --frames is reported like any
  // other bad number, not wrapped. The bad --size and --quality values come with --snapshot so
  // that the value is the only thing wrong; the last two cases leave it out to get the other
  // message.
  const ErrorCase cases[] = {
      {{"--bogus"}, "emberlace: unknown option '--bogus'"},
      {{"--bogus=3"}, "emberlace: unknown option '--bogus'"},
      {{"-x"}, "emberlace: unknown option '-x'"},
      {{"--snap", "a.png"}, "emberlace: unknown option '--snap'"},
      {{"--snapshot"}, "emberlace: option '--snapshot' needs a value"},
      {{"--snapshot="}, "emberlace: option '--snapshot' needs a file name"},
      {{"--frames"}, "emberlace: option '--frames' needs a value"},
      {{"--frames", "0"},
       "emberlace: invalid value '0' for option '--frames' (a whole number from 1 on)"},
      {{"--frames=ten"},
       "emberlace: invalid value 'ten' for option '--frames' (a whole number from 1 on)"},
      {{"--frames", "99999999999"},
       "emberlace: invalid value '99999999999' for option '--frames' (a whole number from 1 on)"},
      {{"--help=yes"}, "emberlace: option '--help' takes no value"},
      {{"--benchmark=1"}, "emberlace: option '--benchmark' takes no value"},
      {{"--load="}, "emberlace: option '--load' needs a file name"},
      {{"--save"}, "emberlace: option '--save' needs a value"},
      {{"-display"}, "emberlace: option '-display' needs a value"},
      {{"-geometry"}, "emberlace: option '-geometry' needs a value"},
      {{"--flame", "2"}, "emberlace: option '--flame' needs '--load'"},
      {{"--load", "a.flame", "--flame", "0"},
       "emberlace: invalid value '0' for option '--flame' (a whole number from 1 on)"},
      {{"--variation", "yin_yang"},
       "emberlace: invalid value 'yin_yang' for option '--variation' (unknown variation)"},
      {{"--palette", "plaid"},
       "emberlace: invalid value 'plaid' for option '--palette' (fire, sky, purple, rainbow, "
       "muted or a .png file)"},
      {{"--transforms", "9"},
       "emberlace: invalid value '9' for option '--transforms' (a whole number from 1 to 4)"},
      {{"--transforms=0"},
       "emberlace: invalid value '0' for option '--transforms' (a whole number from 1 to 4)"},
      {{"--seed", "-1"},
       "emberlace: invalid value '-1' for option '--seed' (a whole number from 0 to "
       "4294967295)"},
      {{"--seed", "4294967296"},
       "emberlace: invalid value '4294967296' for option '--seed' (a whole number from 0 to "
       "4294967295)"},
      {{"--window", "1x64"},
       "emberlace: invalid value '1x64' for option '--window' (WIDTHxHEIGHT, each from 2 to "
       "16384)"},
      {{"--window", "0x0"},
       "emberlace: invalid value '0x0' for option '--window' (WIDTHxHEIGHT, each from 2 to "
       "16384)"},
      {{"--window=800"},
       "emberlace: invalid value '800' for option '--window' (WIDTHxHEIGHT, each from 2 to "
       "16384)"},
      {{"--window", "800x-6"},
       "emberlace: invalid value '800x-6' for option '--window' (WIDTHxHEIGHT, each from 2 to "
       "16384)"},
      {{"--no-panel=1"}, "emberlace: option '--no-panel' takes no value"},
      {{"--snapshot", "a.png", "--size", "0x0"}, sizeError("0x0")},
      {{"--snapshot", "a.png", "--size", "512"}, sizeError("512")},
      {{"--snapshot", "a.png", "--size", "512x"}, sizeError("512x")},
      {{"--snapshot", "a.png", "--size", "x512"}, sizeError("x512")},
      {{"--snapshot", "a.png", "--size", "-5x5"}, sizeError("-5x5")},
      {{"--snapshot", "a.png", "--size=2000000x10"}, sizeError("2000000x10")},
      {{"--snapshot", "a.png", "--size", "5x5x5"}, sizeError("5x5x5")},
      {{"--snapshot", "a.png", "--quality", "-1"}, qualityError("-1")},
      {{"--snapshot", "a.png", "--quality", "abc"}, qualityError("abc")},
      {{"--snapshot", "a.png", "--quality=0"}, qualityError("0")},
      {{"--snapshot", "a.png", "--quality", "5e9"}, qualityError("5e9")},
      {{"--snapshot", "a.png", "--quality", "nan"}, qualityError("nan")},
      {{"--snapshot", "a.png", "--quality", "3x"}, qualityError("3x")},
      {{"--filter", "-1"}, filterError("-1")},
      {{"--filter", "3.5"}, filterError("3.5")},
      {{"--filter=wide"}, filterError("wide")},
      {{"--filter", "nan"}, filterError("nan")},
      {{"--filter", "1x"}, filterError("1x")},
      {{"--size", "64x64"}, "emberlace: option '--size' needs --snapshot FILE or --animate N"},
      {{"--quality", "5"}, "emberlace: option '--quality' needs --snapshot FILE or --animate N"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Parsed parsed = parse(c.arguments);
    EXPECT_EQ(parsed.result, OptionResult::Error);
    // Compares the whole text, so a change of wording in the parser has to be made here too.
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(Options, AnimationOptionsStandTogether) {
  // The range counts frames from 0 and includes both ends, so 10-19 is ten of the 120 frames.
  // --out and --video may be given together.
  Parsed parsed = parse({"--animate", "120", "--out", "f/%04d.png", "--frame-range=10-19",
                         "--no-loop", "--size", "64x64", "--video", "v.webm"});
  EXPECT_EQ(parsed.result, OptionResult::Run) << parsed.error;
  EXPECT_EQ(parsed.options.animateFrames, 120);
  EXPECT_EQ(parsed.options.firstFrame, 10);
  EXPECT_EQ(parsed.options.lastFrame, 19);
  EXPECT_TRUE(parsed.options.noLoop);
  EXPECT_EQ(parsed.options.renderWidth, 64);
  // A video alone is enough output for an animation, and its extension is matched without regard
  // to case.
  EXPECT_EQ(parse({"--animate", "3", "--video", "v.MP4"}).result, OptionResult::Run);

  // Builds the message for a value that is wrong in itself, with the reason in brackets. Errors
  // between options are written out in full in the table, since they have another form.
  auto invalid = [](const char* option, const char* value, const std::string& expected) {
    return std::string("emberlace: invalid value '") + value + "' for option '" + option + "' (" +
           expected + ")";
  };
  // Five frames are numbered 0 to 4, so "0-5" is well formed but one too long, and its message
  // names both options. "4-2" is wrong by itself and gets the invalid value form. The --out
  // pattern needs exactly one integer field: with none every frame would have the same name, and
  // two would want a second number. The twenty-digit count must be refused like 2000000, not
  // overflow into something valid.
  const ErrorCase cases[] = {
      {{"--animate", "0", "--out", "f%d.png"},
       invalid("--animate", "0", "frames, a whole number from 1 to 1000000")},
      {{"--animate", "5-5", "--out", "f%d.png"},
       invalid("--animate", "5-5", "frames, a whole number from 1 to 1000000")},
      {{"--animate", "99999999999999999999", "--out", "f%d.png"},
       invalid("--animate", "99999999999999999999", "frames, a whole number from 1 to 1000000")},
      {{"--animate", "2000000", "--out", "f%d.png"},
       invalid("--animate", "2000000", "frames, a whole number from 1 to 1000000")},
      {{"--animate", "5", "--out", "f.png"},
       invalid("--out", "f.png", "it has no integer field such as %04d")},
      {{"--animate", "5", "--out", "f%d%d.png"},
       invalid("--out", "f%d%d.png", "it has 2 integer fields; one is needed")},
      {{"--animate", "5", "--out", "f%d.png", "--frame-range", "0-5"},
       "emberlace: --frame-range 0-5 is outside the frames 0-4 of --animate 5"},
      {{"--animate", "5", "--out", "f%d.png", "--frame-range", "4-2"},
       invalid("--frame-range", "4-2", "FIRST-LAST, whole numbers, FIRST <= LAST")},
      {{"--animate", "5", "--video", "v.avi"},
       invalid("--video", "v.avi", "a .mp4 or .webm file name")},
      {{"--animate", "5"}, "emberlace: option '--animate' needs --out PATTERN or --video FILE"},
      {{"--animate", "5", "--out", "f%d.png", "--snapshot", "a.png"},
       "emberlace: options '--animate' and '--snapshot' do not go together"},
      {{"--out", "f%d.png"}, "emberlace: option '--out' needs --animate N"},
      {{"--to", "b.flame"}, "emberlace: option '--to' needs --animate N"},
      {{"--no-loop"}, "emberlace: option '--no-loop' needs --animate N"},
      {{"--frame-range", "1-2"}, "emberlace: option '--frame-range' needs --animate N"},
      {{"--video", "v.mp4"}, "emberlace: option '--video' needs --animate N"},
      {{"--animate", "5", "--out", "f%d.png", "--to="},
       "emberlace: option '--to' needs a file name"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Parsed bad = parse(c.arguments);
    EXPECT_EQ(bad.result, OptionResult::Error);
    EXPECT_EQ(bad.error, c.error);
  }
}

struct GridCase {
  Args arguments;  // positional arguments after the program name
  // The largest side the caller allows. The limit in force is the smaller of this and 4096: 16384
  // gives 4096, 2048 stays 2048.
  int maxSize;
  int width, height;
  // Holds one line for each side that was replaced, width first, so two bad sides give two lines.
  const char* message;  // stderr, "" for none
};

TEST(GridSize, ArgumentsAreCheckedAndReplacedWithAMessage) {
  // A lone width is ignored and so is a third argument; both leave no message. Each side is judged
  // separately: "0" and "128" give 512 by 128. Malformed text falls back to 512, or to the limit
  // if that is smaller, as with 256. A number that is too large becomes the limit instead, even
  // with 23 digits, and is quoted as typed.
  const GridCase cases[] = {
      {{}, 16384, 512, 512, ""},
      {{"256"}, 16384, 512, 512, ""},
      {{"256", "128"}, 16384, 256, 128, ""},
      {{"256", "128", "64"}, 16384, 256, 128, ""},
      {{"+8", "1"}, 16384, 8, 1, ""},
      {{"0", "128"},
       16384,
       512,
       128,
       "emberlace: grid width '0' is not a positive whole number; using 512\n"},
      {{"256", "-3"},
       16384,
       256,
       512,
       "emberlace: grid height '-3' is not a positive whole number; using 512\n"},
      {{"12abc", ""},
       16384,
       512,
       512,
       "emberlace: grid width '12abc' is not a positive whole number; using 512\n"
       "emberlace: grid height '' is not a positive whole number; using 512\n"},
      {{"2.5", "64"},
       16384,
       512,
       64,
       "emberlace: grid width '2.5' is not a positive whole number; using 512\n"},
      {{"20000", "99999999999999999999999"},
       16384,
       4096,
       4096,
       "emberlace: grid width 20000 is larger than the largest grid side here (4096); using "
       "4096\n"
       "emberlace: grid height 99999999999999999999999 is larger than the largest grid side "
       "here (4096); using 4096\n"},
      {{"4096", "4097"},
       16384,
       4096,
       4096,
       "emberlace: grid height 4097 is larger than the largest grid side here (4096); using "
       "4096\n"},
      {{"3000", "100"},
       2048,
       2048,
       100,
       "emberlace: grid width 3000 is larger than the largest grid side here (2048); using "
       "2048\n"},
      {{}, 256, 256, 256, ""},
      {{"x", "100"},
       256,
       256,
       100,
       "emberlace: grid width 'x' is not a positive whole number; using 256\n"},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // The case is const, and argv needs characters that may be written to.
    Args arguments = c.arguments;
    arguments.insert(arguments.begin(), "emberlace");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // No case expects 0, so a side that readGridSize fails to set shows up as a mismatch.
    int width = 0, height = 0;
    // Started anew for each case. GetCapturedStderr ends the capture, which has to happen before
    // the next round can begin another.
    testing::internal::CaptureStderr();
    readGridSize(static_cast<int>(argv.size()), argv.data(), c.maxSize, width, height);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

}  // namespace

namespace {

// Names and values from outside reach the terminal with their control characters shown, not
// acted upon; UTF-8 stays as it is.
TEST(Messages, ControlCharactersAreShownEscaped) {
  // Only the escape byte is replaced, by the four characters \x1b. The "[31m" after it is ordinary
  // text and stays, but no longer changes the colour.
  EXPECT_EQ(printableText("'\x1b[31mred.flame': No such file"),
            "'\\x1b[31mred.flame': No such file");
  // Carriage return, line feed and delete each become a backslash, an x and two lower-case hex
  // digits, so a name cannot break the message into several lines.
  EXPECT_EQ(printableText("line\r\nbreak\x7f"), "line\\x0d\\x0abreak\\x7f");
  // The bytes c3 a9 are above 7f and must pass unchanged. Where char is signed they are negative,
  // so a plain comparison with the space character would wrongly count them as control characters.
  EXPECT_EQ(printableText("flamme \xc3\xa9t\xc3\xa9"), "flamme \xc3\xa9t\xc3\xa9");
}

}  // namespace
