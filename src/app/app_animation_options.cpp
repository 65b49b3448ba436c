// The command-line options of animations: --animate N, --out PATTERN, --to FILE, --no-loop,
// --frame-range A-B and --video FILE, each checked as it is read, then together (the others
// need --animate, which needs somewhere to put its frames; the range lies within them).
// Files and folders are checked later, by prepareAnimation. Prints nothing.
#include <algorithm>
#include <string>

#include "app/app.h"
#include "render/animation.h"

namespace {

// Also sets where applyFrameCount stops counting, one above this value. The message there spells
// the limit out as text, so the two must change together.
constexpr int largestAnimation = 1000000;

std::string invalidValue(const std::string& option, const char* value, const std::string& why) {
  return "emberlace: invalid value '" + std::string(value) + "' for option '" + option + "' (" +
         why + ")";
}

// Reads the digits by hand, so a minus sign, a space or a trailing letter is refused; one leading
// '+' is allowed, but not alone. Options are left untouched on failure.
bool applyFrameCount(const char* value, CommandLine& options, std::string& error) {
  long long frames = 0;
  const char* digit = *value == '+' ? value + 1 : value;
  bool valid = *digit != '\0';
  for (; valid && *digit; ++digit) {
    valid = *digit >= '0' && *digit <= '9';
    // Holding the sum at 1000001 keeps a very long number from overflowing while still marking it
    // as too large: 10000000 reaches 1000000 after seven digits, then 1000001 after the eighth,
    // and is refused below.
    frames = std::min<long long>(frames * 10 + (*digit - '0'), largestAnimation + 1LL);
  }
  if (!valid || frames < 1 || frames > largestAnimation) {
    error = invalidValue("--animate", value, "frames, a whole number from 1 to 1000000");
    return false;
  }
  options.animateFrames = static_cast<int>(frames);
  return true;
}

// The parsed pattern only proves the text valid and is then dropped. The options keep the pointer
// itself, so the argument text must outlive them.
bool applyPattern(const char* value, CommandLine& options, std::string& error) {
  FramePattern pattern;
  std::string reason;
  if (!parseFramePattern(value, pattern, reason)) {
    error = invalidValue("--out", value, reason);
    return false;
  }
  options.outPattern = value;
  return true;
}

bool applySecondScene(const char* value, CommandLine& options, std::string& error) {
  if (*value == '\0') {
    error = "emberlace: option '--to' needs a file name";
    return false;
  }
  options.toPath = value;
  return true;
}

// Ignores the value and cannot fail; the unused parameters are there to fit the function type of
// the table below.
bool applyNoLoop(const char*, CommandLine& options, std::string&) {
  options.noLoop = true;
  return true;
}

bool applyRange(const char* value, CommandLine& options, std::string& error) {
  if (!parseFrameRange(value, options.firstFrame, options.lastFrame)) {
    error = invalidValue("--frame-range", value, "FIRST-LAST, whole numbers, FIRST <= LAST");
    return false;
  }
  return true;
}

bool applyVideo(const char* value, CommandLine& options, std::string& error) {
  if (!VideoPipe::knownFormat(value)) {
    error = invalidValue("--video", value, "a .mp4 or .webm file name");
    return false;
  }
  options.videoPath = value;
  return true;
}

// Pairs each option with the function that checks and stores its value, so a new option needs a
// row here and, if it depends on --animate, one in checkAnimationOptions.
const struct {
  const char* name;
  bool (*apply)(const char* value, CommandLine& options, std::string& error);
} animationOptions[] = {{"--animate", applyFrameCount}, {"--out", applyPattern},
                        {"--to", applySecondScene},     {"--no-loop", applyNoLoop},
                        {"--frame-range", applyRange},  {"--video", applyVideo}};

}  // namespace

bool applyAnimationOption(const std::string& name, const char* value, CommandLine& options,
                          std::string& error) {
  for (const auto& option : animationOptions)
    if (name == option.name) return option.apply(value, options, error);
  error = "emberlace: unknown option '" + name + "'";
  return false;
}

// Must run after all options are read, since they may come in any order. It stops at the first
// conflict, so one message is reported at a time.
bool checkAnimationOptions(const CommandLine& options, std::string& error) {
  const struct {
    bool given;
    const char* name;
  } needAnimate[] = {{options.outPattern != nullptr, "--out"},
                     {options.toPath != nullptr, "--to"},
                     {options.noLoop, "--no-loop"},
                     {options.firstFrame >= 0, "--frame-range"},
                     {options.videoPath != nullptr, "--video"}};
  // Zero can only mean that --animate was not given, because applyFrameCount refuses it.
  if (options.animateFrames == 0) {
    for (const auto& option : needAnimate)
      if (option.given) {
        error = std::string("emberlace: option '") + option.name + "' needs --animate N";
        return false;
      }
    return true;
  }
  if (!options.outPattern && !options.videoPath) {
    error = "emberlace: option '--animate' needs --out PATTERN or --video FILE";
    return false;
  }
  if (options.snapshotPath) {
    error = "emberlace: options '--animate' and '--snapshot' do not go together";
    return false;
  }
  // Frames count from 0, so with --animate 10 a range ending at 9 passes and one ending at 10
  // fails. Without a range, lastFrame must hold a value below animateFrames to pass.
  if (options.lastFrame >= options.animateFrames) {
    error = "emberlace: --frame-range " + std::to_string(options.firstFrame) + "-" +
            std::to_string(options.lastFrame) + " is outside the frames 0-" +
            std::to_string(options.animateFrames - 1) + " of --animate " +
            std::to_string(options.animateFrames);
    return false;
  }
  return true;
}
