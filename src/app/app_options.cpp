// The command line: our GNU-style options (--snapshot FILE, --frames N, --size WIDTHxHEIGHT,
// --quality SPP, --refine-limit SPP, --density-estimation, --filter R, --benchmark, --load FILE,
// --flame N, --save FILE, --variation NAME, --palette NAME|PNG, --transforms N, --seed N,
// --no-panel, --window WxH, --animate N, --out PATTERN, --to FILE, --no-loop, --frame-range A-B,
// --video FILE, --help, --list-variations, also in the --name=value form), GLUT's own X options
// left in place for glutInit, and the two optional grid-size arguments with their checks. Files
// named by options are read by main, not here. Prints nothing but the help and the grid messages;
// main prints option errors.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "app/app.h"
#include "flame/flame_state.h"
#include "post/tone_mapping.h"
#include "scene/scene.h"

namespace {

constexpr int defaultGridSize = 512;
// NOTE: a grid side is also capped here, below the largest texture: the particle state takes
// about 80 bytes a particle in buffers and textures, and each frame draws every particle many
// times, so a 16384 x 16384 grid needs tens of gigabytes and its first frame takes minutes on
// a software renderer, with the window deaf to keys meanwhile.
constexpr int largestGridSide = 4096;

// GLUT's X options and how many values follow each; glutInit takes them out of argv.
struct GlutOption {
  // Compared with the whole argument, so an X option is recognised only with its value as a
  // separate argument, not in the name=value form.
  const char* name;
  int valueCount;
};
const GlutOption glutOptions[] = {{"-display", 1},  {"-geometry", 1}, {"-direct", 0},
                                  {"-indirect", 0}, {"-iconic", 0},   {"-gldebug", 0},
                                  {"-sync", 0}};

// Returns null for anything outside the table. parseOptions then looks the argument up among our
// own options, so an unlisted one such as "-foo" ends as an unknown option.
const GlutOption* findGlutOption(const char* argument) {
  for (const GlutOption& option : glutOptions)
    if (std::strcmp(argument, option.name) == 0) return &option;
  return nullptr;
}

// A decimal whole number, an optional '+' first. Values past the range of long long saturate.
bool parseWholeNumber(const char* text, long long& value) {
  if (*text == '+') ++text;
  // Tested after the sign is skipped, so a lone "+" is refused as well as an empty text. A minus
  // sign fails the digit test below.
  if (*text == '\0') return false;
  long long result = 0;
  for (const char* c = text; *c; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    int digit = *c - '0';
    // The test comes before the multiplication because signed overflow is undefined. With
    // LLONG_MAX ending in 5807, a result ending in 580 still takes the digit 7 exactly, while an 8
    // saturates. Once saturated the result stays so for the remaining digits, and the callers'
    // upper bounds then refuse or clamp it.
    result = result > (LLONG_MAX - digit) / 10 ? LLONG_MAX : result * 10 + digit;
  }
  value = result;
  return true;
}

// Decides whether parseOptions treats an argument as an option: "--seed" and "-display" are, "-5"
// and "-" are not and stay in argv as positional arguments. "--" counts as one too, which is how
// parseOptions gets to see it.
bool looksLikeOption(const char* argument) {
  // A lone "-" and negative numbers are arguments; the grid-size check explains the latter.
  return argument[0] == '-' && argument[1] != '\0' &&
         !std::isdigit(static_cast<unsigned char>(argument[1]));
}

// A render side above this is refused outright; the memory check refuses most sizes far
// below it.
constexpr long long largestRenderSide = 1000000;
constexpr double largestQuality = 1.0e6;

// "WIDTHxHEIGHT", each a whole number from 1 to largestRenderSide.
bool parseRenderSize(const char* text, int& width, int& height) {
  // Splits at the first lower-case 'x': "640x480" gives "640" and "480". In "640x480x2" the second
  // part is "480x2", which parseWholeNumber refuses.
  const char* cross = std::strchr(text, 'x');
  if (!cross) return false;
  const std::string first(text, cross);
  long long w = 0, h = 0;
  if (!parseWholeNumber(first.c_str(), w) || !parseWholeNumber(cross + 1, h)) return false;
  // The range is checked on the long long values, before the casts to int could cut them. width
  // and height are written only once both sides have passed, so a refused text leaves them
  // unchanged.
  if (w < 1 || h < 1 || w > largestRenderSide || h > largestRenderSide) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// A decimal number that starts and ends with a digit or point ("50", "2.5"), read with a point
// whatever the locale.
bool parseDecimal(const char* text, double& value) {
  // The length goes first in the condition below, so an empty text never reaches text[length - 1].
  const size_t length = std::strlen(text);
  auto numeric = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; };
  std::string error;
  // The first character must be a digit, which refuses signs, ".5", "nan" and "inf" before
  // parseNumber is asked. The test of the last character refuses trailing blanks or units, as in
  // "50px". The error text of parseNumber is dropped because the callers word their own.
  return length > 0 && std::isdigit(static_cast<unsigned char>(text[0])) &&
         numeric(text[length - 1]) && parseNumber(text, value, error);
}

// A positive decimal number, at most largestQuality.
bool parseQuality(const char* text, double& quality) {
  double value = 0;
  // Written as !(value > 0) so that a NaN would be refused too. Zero is refused here, which is why
  // --refine-limit handles its "0" before calling this.
  if (!parseDecimal(text, value) || !(value > 0) || value > largestQuality) return false;
  quality = value;
  return true;
}

// One value per case of applyOption. Animation stands for six options at once, which
// applyAnimationOption tells apart by name.
enum class OptionName {
  Snapshot,
  Frames,
  Size,
  Quality,
  RefineLimit,
  DensityEstimation,
  Filter,
  Benchmark,
  Help,
  ListVariations,
  Load,
  Flame,
  Save,
  Variation,
  Palette,
  Transforms,
  Seed,
  NoPanel,
  Window,
  Animation
};
struct OurOption {
  const char* name;
  OptionName id;
  // Decides in parseOptions whether the next argument is consumed as the value, and whether
  // "=value" is required to be absent.
  bool takesValue;
};
// A new option needs a row here, a case in applyOption and a line in printHelp. Names are compared
// over their full length, so the order of rows does not matter and abbreviations such as "--snap"
// are not accepted.
const OurOption ourOptions[] = {{"--snapshot", OptionName::Snapshot, true},
                                {"--frames", OptionName::Frames, true},
                                {"--size", OptionName::Size, true},
                                {"--quality", OptionName::Quality, true},
                                {"--refine-limit", OptionName::RefineLimit, true},
                                {"--density-estimation", OptionName::DensityEstimation, false},
                                {"--filter", OptionName::Filter, true},
                                {"--benchmark", OptionName::Benchmark, false},
                                {"--help", OptionName::Help, false},
                                {"--list-variations", OptionName::ListVariations, false},
                                {"--load", OptionName::Load, true},
                                {"--flame", OptionName::Flame, true},
                                {"--save", OptionName::Save, true},
                                {"--variation", OptionName::Variation, true},
                                {"--palette", OptionName::Palette, true},
                                {"--transforms", OptionName::Transforms, true},
                                {"--seed", OptionName::Seed, true},
                                {"--no-panel", OptionName::NoPanel, false},
                                {"--window", OptionName::Window, true},
                                {"--animate", OptionName::Animation, true},
                                {"--out", OptionName::Animation, true},
                                {"--to", OptionName::Animation, true},
                                {"--no-loop", OptionName::Animation, false},
                                {"--frame-range", OptionName::Animation, true},
                                {"--video", OptionName::Animation, true}};

// The built-in palettes by the names the option takes ("fire" or "palette_fire").
const char* const paletteOptionNames[] = {"fire", "sky", "purple", "rainbow", "muted"};

// Gives, for example, "emberlace: invalid value '0' for option '--flame' (a whole number from 1
// on)". There is no line break at the end.
std::string invalidValue(const char* option, const char* value, const char* expected) {
  return std::string("emberlace: invalid value '") + value + "' for option '" + option + "' (" +
         expected + ")";
}

// Both bounds are inclusive. A whole number outside them is still stored in value, so callers copy
// it into the options only after a true result.
bool parseRange(const char* text, long long low, long long high, long long& value) {
  return parseWholeNumber(text, value) && value >= low && value <= high;
}

bool endsWithPng(const char* text) {
  size_t length = std::strlen(text);
  // The length test keeps the pointer inside the text and also refuses a bare ".png", which has no
  // name before the ending. Case is ignored, so "A.PNG" passes.
  return length > 4 && strcasecmp(text + length - 4, ".png") == 0;
}

// A built-in name is tried first and stored as its index in paletteOptionNames, so "sky" and
// "palette_sky" both give 1. Otherwise a name ending in .png is stored as a path without looking
// at the file. The field of the kind not chosen keeps its value.
bool applyPaletteOption(const char* value, CommandLine& options, std::string& error) {
  for (int i = 0; i < static_cast<int>(sizeof paletteOptionNames / sizeof *paletteOptionNames);
       ++i) {
    if (std::strcmp(value, paletteOptionNames[i]) == 0 ||
        std::string("palette_") + paletteOptionNames[i] == value) {
      options.palette = i;
      return true;
    }
  }
  if (endsWithPng(value)) {
    options.palettePath = value;
    return true;
  }
  error = invalidValue("--palette", value, "fire, sky, purple, rainbow, muted or a .png file");
  return false;
}

// NOTE: a window one pixel wide or high is never drawn into (GLUT waits for it to show), so a
// snapshot of one would wait for ever.
bool applyWindowOption(const char* value, CommandLine& options, std::string& error) {
  // Unlike --size, this takes either case of the separator: "800x600" and "800X600" are the same.
  const char* separator = std::strpbrk(value, "xX");
  long long width = 0, height = 0;
  // The null test must stay first, because the next operand builds a string that ends at
  // separator.
  if (!separator ||
      !parseRange(std::string(value, separator).c_str(), smallestWindowSide, 16384, width) ||
      !parseRange(separator + 1, smallestWindowSide, 16384, height)) {
    error = invalidValue("--window", value, "WIDTHxHEIGHT, each from 2 to 16384");
    return false;
  }
  options.windowWidth = static_cast<int>(width);
  options.windowHeight = static_cast<int>(height);
  return true;
}

// Checks one value and stores it. False means that error holds the full message and parseOptions
// stops there. Options that take no value arrive with an empty text. A repeated option overwrites
// the earlier one, so "--seed 1 --seed 2" leaves 2.
bool applyOption(const OurOption& option, const char* value, CommandLine& options,
                 std::string& error) {
  switch (option.id) {
    case OptionName::Snapshot:
      // An empty name can come from "--snapshot=" or from an empty quoted argument; both count as
      // a missing name.
      if (*value == '\0') {
        error = "emberlace: option '--snapshot' needs a file name";
        return false;
      }
      options.snapshotPath = value;
      return true;
    case OptionName::Frames: {
      long long frames = 0;
      // The INT_MAX bound also catches numbers that parseWholeNumber saturated, so the cast below
      // keeps the value.
      if (!parseWholeNumber(value, frames) || frames < 1 || frames > INT_MAX) {
        error = std::string("emberlace: invalid value '") + value +
                "' for option '--frames' (a whole number from 1 on)";
        return false;
      }
      options.frames = static_cast<int>(frames);
      return true;
    }
    case OptionName::Size:
      if (!parseRenderSize(value, options.renderWidth, options.renderHeight)) {
        error = std::string("emberlace: invalid value '") + value +
                "' for option '--size' (WIDTHxHEIGHT, each a whole number from 1 to " +
                std::to_string(largestRenderSide) + ")";
        return false;
      }
      return true;
    case OptionName::Quality:
      if (!parseQuality(value, options.quality)) {
        error = std::string("emberlace: invalid value '") + value +
                "' for option '--quality' (samples per pixel, a number above 0 up to 1000000)";
        return false;
      }
      return true;
    case OptionName::RefineLimit:
      // The exact text "0" is the way to switch refinement off, since parseQuality accepts only
      // values above zero. "0.0" does not match here and is then refused.
      if (std::strcmp(value, "0") == 0) {
        options.refineLimit = 0;
        return true;
      }
      if (!parseQuality(value, options.refineLimit)) {
        error = std::string("emberlace: invalid value '") + value +
                "' for option '--refine-limit' (samples per pixel, 0 to 1000000; 0 turns "
                "refinement off)";
        return false;
      }
      return true;
    case OptionName::DensityEstimation: options.densityEstimation = true; return true;
    case OptionName::Filter: {
      double radius = 0;
      // No lower bound is tested because parseDecimal already refuses a minus sign. The negated
      // comparison turns a NaN away as well.
      if (!parseDecimal(value, radius) || !(radius <= filterReach)) {
        error = invalidValue("--filter", value, "pixels, a number from 0 to 3; 0 turns it off");
        return false;
      }
      options.filterRadius = radius;
      return true;
    }
    case OptionName::Benchmark: options.benchmark = true; return true;
    case OptionName::Help: options.help = true; return true;
    case OptionName::ListVariations: options.listVariations = true; return true;
    case OptionName::Load:
    case OptionName::Save:
      // Load and Save share this check; the table's own name for the option tells the message
      // which one it was.
      if (*value == '\0') {
        error = std::string("emberlace: option '") + option.name + "' needs a file name";
        return false;
      }
      (option.id == OptionName::Load ? options.loadPath : options.savePath) = value;
      return true;
    case OptionName::Flame: {
      long long number = 0;
      if (!parseRange(value, 1, INT_MAX, number)) {
        error = invalidValue("--flame", value, "a whole number from 1 on");
        return false;
      }
      options.flameNumber = static_cast<int>(number);
      return true;
    }
    case OptionName::Variation:
      // A negative index marks an unknown name. It is stored before the test, but the false result
      // ends the parsing.
      options.variation = variationIndexByName(value);
      if (options.variation < 0) error = invalidValue("--variation", value, "unknown variation");
      return options.variation >= 0;
    case OptionName::Palette: return applyPaletteOption(value, options, error);
    case OptionName::Transforms: {
      long long count = 0;
      if (!parseRange(value, 1, 4, count)) {
        error = invalidValue("--transforms", value, "a whole number from 1 to 4");
        return false;
      }
      options.transforms = static_cast<int>(count);
      return true;
    }
    case OptionName::Seed: {
      long long seed = 0;
      // The upper bound is that of unsigned int, so the cast below loses nothing.
      if (!parseRange(value, 0, UINT_MAX, seed)) {
        error = invalidValue("--seed", value, "a whole number from 0 to 4294967295");
        return false;
      }
      // Kept apart from the seed because 0 is a valid seed and could not mean "none given".
      options.seedGiven = true;
      options.seed = static_cast<unsigned>(seed);
      return true;
    }
    case OptionName::NoPanel: options.noPanel = true; return true;
    case OptionName::Window: return applyWindowOption(value, options, error);
    // Six options share this id, so the name goes along to say which one it is.
    case OptionName::Animation: return applyAnimationOption(option.name, value, options, error);
  }
  // Each enumerator returns inside the switch; this line gives the function a result for a value
  // outside the enum.
  return false;
}

}  // namespace

CommandLine commandLine;

const char* usageLine() {
  return "usage: emberlace [OPTION]... [WIDTH HEIGHT]  ('emberlace --help' lists the options)";
}

// The text is a printf format: the first %s takes usageLine, and a literal percent sign must be
// doubled, so "f%%04d.png" prints as "f%04d.png".
void printHelp() {
  std::printf(
      "%s\n"
      "Shows an animated 3D fractal flame drawn as GPU particles.\n"
      "\n"
      "  WIDTH HEIGHT     particle grid size (default 512 512)\n"
      "  --snapshot FILE  after the frames, write the window as an RGB PNG to FILE and exit\n"
      "  --frames N       frames drawn before the snapshot (default 5; 1 with --size or\n"
      "                   --quality)\n"
      "  --size WxH       render the snapshot (or the frames of --animate) offscreen at\n"
      "                   WIDTHxHEIGHT pixels, in tiles where it is larger than a render\n"
      "                   target, framed as the window\n"
      "  --quality SPP    refine the snapshot (or each frame) until it holds SPP samples per\n"
      "                   pixel (progress on stderr for long renders)\n"
      "  --refine-limit SPP  in the window, stop refining at SPP samples per pixel\n"
      "                   (default 1000); 0 turns refinement off\n"
      "  --density-estimation  start with density estimation on ('e'): sparse areas\n"
      "                   blurred, dense detail kept sharp\n"
      "  --filter R       the spatial filter of renders at a quality, a Gaussian of radius R\n"
      "                   pixels that smooths lone samples (default 1; 0 turns it off)\n"
      "  --benchmark      time the frames of every render mode and the high-quality frame,\n"
      "                   print one 'name: value' line per figure and exit\n"
      "  --load FILE      open a scene: a flame file (.flame, .flam3) or a PNG snapshot\n"
      "  --flame N        which flame of a file with several (default 1, the first)\n"
      "  --save FILE      write the scene to FILE when the run ends (never replaces a file)\n"
      "  --variation NAME the variation (linear, sinusoidal, spherical, swirl, ...)\n"
      "  --list-variations  print every variation with its parameters and exit\n"
      "  --palette NAME|PNG  fire, sky, purple, rainbow, muted, or colours from a PNG file\n"
      "  --transforms N   number of transforms, 1 to 4\n"
      "  --seed N         seed of the random transform sets (default: the usual sequence)\n"
      "  --no-panel       start with the slider panel hidden\n"
      "  --window WxH     window size in pixels (default 1024x1024)\n"
      "  --animate N      render N frames of a loop offscreen (--size, --quality) and exit:\n"
      "                   the camera orbits the scene once, or with --to the scene goes\n"
      "                   there and back, or a --load file's flames are keyframes at their\n"
      "                   times, the last leading back to the first\n"
      "  --out PATTERN    frame files, one integer field: frames/f%%04d.png; each PNG\n"
      "                   carries its frame's scene\n"
      "  --to FILE        the second scene of the animation\n"
      "  --no-loop        end at the last keyframe (or at the --to scene) instead of looping\n"
      "  --frame-range A-B  render only frames A to B (counted from 0)\n"
      "  --video FILE     also encode the frames into FILE.mp4 or FILE.webm with ffmpeg\n"
      "  --help           show this text and exit\n"
      "Options apply after the file of --load.\n"
      "\n"
      "In the window: right button for the menu, left drag rotates, middle drag pans,\n"
      "left and middle together zoom, 'h' shows the sliders, 'k' saves the scene to the next\n"
      "free emberlace-NNNN.flame here, 'K' opens the latest one, 'e' toggles density\n"
      "estimation, 'q' or Esc quits.\n",
      usageLine());
}

// Takes our options out of argv, moving what stays to the front, so that glutInit and then
// readGridSize find only what is theirs. From "emberlace --seed 7 256 128" remain the program
// name, 256 and 128, with argc 3. On an error, options may be partly filled and argc is unchanged.
OptionResult parseOptions(int& argc, char** argv, CommandLine& options, std::string& error) {
  // The next free slot in argv, starting after the program name. It never passes i, so no argument
  // is overwritten before it is read.
  int kept = 1;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    char* argument = argv[i];
    if (optionsEnded || !looksLikeOption(argument)) {
      argv[kept++] = argument;
      continue;
    }
    if (std::strcmp(argument, "--") == 0) {
      // The "--" itself is dropped, and whatever follows is kept as it is, even if it begins with
      // a dash.
      optionsEnded = true;
      continue;
    }
    if (const GlutOption* glut = findGlutOption(argument)) {
      // NOTE: GLUT would end the run with status 1 and a line of its own.
      if (i + glut->valueCount >= argc) {
        // The test above counts the values after position i: "-display" as the last argument
        // fails, while "-sync" takes no value and passes.
        error = std::string("emberlace: option '") + argument + "' needs a value";
        return OptionResult::Error;
      }
      argv[kept++] = argument;
      // The values are copied along unread, so one that begins with a dash is not mistaken for an
      // option.
      for (int v = 0; v < glut->valueCount && i + 1 < argc; ++v) argv[kept++] = argv[++i];
      continue;
    }
    // Splits at the first '=', so a value may contain further ones. "--seed=7" has a name length
    // of 6, and only that many characters are compared with the table.
    const char* equals = std::strchr(argument, '=');
    size_t nameLength = equals ? static_cast<size_t>(equals - argument) : std::strlen(argument);
    const OurOption* match = nullptr;
    for (const OurOption& option : ourOptions)
      if (std::strlen(option.name) == nameLength &&
          std::strncmp(option.name, argument, nameLength) == 0)
        match = &option;
    if (!match) {
      error = std::string("emberlace: unknown option '") + std::string(argument, nameLength) + "'";
      return OptionResult::Error;
    }
    const char* value = "";
    if (match->takesValue) {
      if (equals) {
        value = equals + 1;
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like: "--seed -5" passes "-5" on, and
        // applyOption refuses it as a value.
        value = argv[++i];
      } else {
        error = std::string("emberlace: option '") + match->name + "' needs a value";
        return OptionResult::Error;
      }
    } else if (equals) {
      // Without this, "--benchmark=5" would run with its value silently ignored.
      error = std::string("emberlace: option '") + match->name + "' takes no value";
      return OptionResult::Error;
    }
    if (!applyOption(*match, value, options, error)) return OptionResult::Error;
    // Help ends the scan, so later arguments are not checked, while a mistake before --help is
    // still reported as an error.
    if (options.help) break;
  }
  // The checks across options wait until the loop is over, so --flame may stand before --load. A
  // flame number above 0 means that the option was given, because applyOption accepts nothing
  // lower.
  if (!options.help && options.flameNumber > 0 && !options.loadPath) {
    error = "emberlace: option '--flame' needs '--load'";
    return OptionResult::Error;
  }
  // A width or quality above 0 shows that --size or --quality was given. Both apply to offscreen
  // renders, so they need a snapshot or an animation to go to. If both were given, the message
  // names --size.
  if (!options.help && !options.snapshotPath && options.animateFrames == 0 &&
      (options.renderWidth > 0 || options.quality > 0)) {
    error = std::string("emberlace: option '") +
            (options.renderWidth > 0 ? "--size" : "--quality") +
            "' needs --snapshot FILE or --animate N";
    return OptionResult::Error;
  }
  if (!options.help && !checkAnimationOptions(options, error)) return OptionResult::Error;
  // NOTE: an offscreen render restarts the particles and reads only the scene, which the
  // window's frames leave as it was: one frame is enough before it.
  if (options.frames == 0) options.frames = options.renderWidth > 0 || options.quality > 0 ? 1 : 5;
  if (!options.help) {
    argc = kept;
    // Keeps the list ending in a null pointer, as main's argv does. kept is at most the old argc,
    // so the slot exists.
    argv[argc] = nullptr;
  }
  // Help wins over --list-variations when both were given.
  if (options.help) return OptionResult::Help;
  return options.listVariations ? OptionResult::ListVariations : OptionResult::Run;
}

// Builds one line per variation: the name, two spaces, then name=value pairs with single spaces
// between them. A variation without parameters is a line with its name alone.
std::string variationListText() {
  std::string text;
  const std::vector<std::string>& names = variationNameList();
  for (size_t i = 0; i < names.size(); ++i) {
    text += names[i];
    // The position in the name list is also the index by which the parameters are looked up, so
    // the two lists must keep the same order.
    const std::vector<VariationParameter>& parameters = variationParameterList(static_cast<int>(i));
    for (size_t k = 0; k < parameters.size(); ++k) {
      char value[32];
      // %g drops trailing zeros, so a default of 0.5 prints as 0.5 and one of 1 as 1.
      std::snprintf(value, sizeof value, "%g", parameters[k].defaultValue);
      text += (k == 0 ? "  " : " ") + parameters[k].name + "=" + value;
    }
    text += "\n";
  }
  return text;
}

namespace {

// A bad size costs a message on stderr but does not end the run. With a maxSize of 4096, "abc" and
// "0" give the default 512, while "9000" is brought down to 4096.
int checkedGridSize(const char* text, const char* which, int maxSize) {
  int fallback = defaultGridSize < maxSize ? defaultGridSize : maxSize;
  long long value = 0;
  if (!parseWholeNumber(text, value) || value < 1) {
    std::fprintf(stderr, "emberlace: grid %s '%s' is not a positive whole number; using %d\n",
                 which, text, fallback);
    return fallback;
  }
  // Saturated numbers end here too, so the cast at the end gets a value from 1 to maxSize.
  if (value > maxSize) {
    std::fprintf(stderr,
                 "emberlace: grid %s %s is larger than the largest grid side here (%d); using %d\n",
                 which, text, maxSize, maxSize);
    return maxSize;
  }
  return static_cast<int>(value);
}

}  // namespace

// Reads argv by position, so the options must have been removed first, by parseOptions for ours
// and by glutInit for its own.
void readGridSize(int argc, char** argv, int maxSize, int& width, int& height) {
  // A limit below 1 is no usable limit, so the default side of 512 takes its place. A limit of
  // 16384 is cut to 4096 on the next line.
  if (maxSize < 1) maxSize = defaultGridSize;
  if (maxSize > largestGridSide) maxSize = largestGridSide;
  // Set before the arguments are looked at, so both sides have a value without them. A limit of
  // 256 makes the default 256.
  width = height = defaultGridSize < maxSize ? defaultGridSize : maxSize;
  // Both sides must be given: a single number leaves the default grid, and arguments after the
  // second are not read.
  if (argc > 2) {
    width = checkedGridSize(argv[1], "width", maxSize);
    height = checkedGridSize(argv[2], "height", maxSize);
  }
}
