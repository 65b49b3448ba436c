// The pure side of animations: frame name patterns, frame ranges, the timeline (phase, the
// weight of a second scene, keyframes in time order and the step between two of them) and the
// animation's progress text. No GL, no files.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "render/animation.h"

namespace {

// The integer conversions a pattern may use, as printf reads them.
bool isIntegerConversion(char c) { return c == 'd' || c == 'i' || c == 'u'; }

// The length test keeps the pointer arithmetic inside the string and also refuses a bare ".png",
// which leaves no room for a name. The case of the extension does not matter.
bool endsWithPng(const std::string& text) {
  return text.size() > 4 && strcasecmp(text.c_str() + text.size() - 4, ".png") == 0;
}

// The literal text of a pattern piece: "%%" is one percent sign.
std::string literal(const std::string& piece) {
  std::string text;
  for (size_t i = 0; i < piece.size(); ++i) {
    text += piece[i];
    // Skips the second sign of a pair, so "50%%_" gives "50%_". This relies on parseFramePattern
    // having refused single percent signs outside the field.
    if (piece[i] == '%') ++i;
  }
  return text;
}

bool parseWhole(const std::string& text, long long& value) {
  // Nine digits at most keep the value within 999999999, so parseFrameRange can cast it to int
  // without loss.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool parseFramePattern(const std::string& text, FramePattern& pattern, std::string& reason) {
  int fields = 0;
  size_t fieldStart = 0, fieldEnd = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // Pairs are consumed from the left, so "%%04d" is a percent sign followed by plain text, while
    // "%%%04d" is a percent sign followed by a field.
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    const bool zero = j < text.size() && text[j] == '0';
    if (zero) ++j;
    size_t digits = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // At most two width digits may follow the optional zero, which bounds the padding. The
    // end-of-text test must come before text[j] is read.
    if (j - digits > 2 || j >= text.size() || !isIntegerConversion(text[j])) {
      reason = "'" + text.substr(i, std::min<size_t>(j + 1, text.size()) - i) +
               "' is not an integer field such as %04d; write %% for a percent sign";
      return false;
    }
    // Only the first field is recorded, but counting goes on so that the reason can give the
    // number found. Width and padding are stored before the later checks, so the pattern is
    // meaningful only after a true return.
    if (++fields == 1) {
      fieldStart = i;
      fieldEnd = j + 1;
      pattern.zeroPadded = zero;
      pattern.width = j > digits ? std::stoi(text.substr(digits, j - digits)) : 0;
    }
    i = j;
  }
  if (fields != 1) {
    reason = fields == 0 ? "it has no integer field such as %04d"
                         : "it has " + std::to_string(fields) + " integer fields; one is needed";
    return false;
  }
  const size_t slash = text.rfind('/');
  if (slash != std::string::npos && slash > fieldStart) {
    reason = "the integer field must be in the file name, not in a folder";
    return false;
  }
  if (!endsWithPng(text)) {
    reason = "frames are PNG files: the name must end in .png";
    return false;
  }
  pattern.before = literal(text.substr(0, fieldStart));
  pattern.after = literal(text.substr(fieldEnd));
  return true;
}

// NOTE: padded here rather than by printf into a fixed buffer, so that any width the pattern
// allows keeps every digit. Frames count from 0.
std::string frameFileName(const FramePattern& pattern, int frame) {
  // Width 4 pads frame 12 by two characters to "0012"; frame 12345 gets no padding and keeps its
  // five digits.
  const std::string digits = std::to_string(std::max(frame, 0));
  const size_t width = static_cast<size_t>(std::max(pattern.width, 0));
  const size_t padding = width > digits.size() ? width - digits.size() : 0;
  return pattern.before + std::string(padding, pattern.zeroPadded ? '0' : ' ') + digits +
         pattern.after;
}

// The text before the field is enough, because parseFramePattern refuses a slash after it.
std::string frameFolder(const FramePattern& pattern) { return folderOfPath(pattern.before); }

std::string folderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool parseFrameRange(const std::string& text, int& first, int& last) {
  // The first dash splits the text, so a second one lands in the right part and parseWhole refuses
  // it, as it does the empty part of "5-". The outputs are written only on success.
  const size_t dash = text.find('-');
  long long a = 0, b = 0;
  if (dash == std::string::npos) {
    if (!parseWhole(text, a)) return false;
    b = a;
  } else if (!parseWhole(text.substr(0, dash), a) || !parseWhole(text.substr(dash + 1), b)) {
    return false;
  }
  if (a > b) return false;
  first = static_cast<int>(a);
  last = static_cast<int>(b);
  return true;
}

double animationPhase(int frame, int frameCount, bool loop) {
  // With 120 frames, frame 119 lies at 119/120 in a loop and at exactly 1 otherwise. A single
  // frame stays at 0, which avoids a division by zero.
  if (loop) return frameCount > 0 ? static_cast<double>(frame) / frameCount : 0;
  return frameCount > 1 ? static_cast<double>(frame) / (frameCount - 1) : 0;
}

double secondSceneWeight(double phase, bool loop) {
  // A loop folds the phase into a triangle: 0.25 and 0.75 both give t = 0.5, and 0.5 gives 1.
  const double t = loop ? 1 - std::fabs(1 - 2 * phase) : phase;
  return t * t * (3 - 2 * t);
}

bool orderKeyframes(const std::vector<double>& fileTimes, std::vector<int>& order,
                    std::vector<double>& times, std::string& note, std::string& reason) {
  const size_t count = fileTimes.size();
  order.resize(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<int>(i);
  times.clear();
  note.clear();
  // An empty list or a single flame also ends here, with as many times as flames.
  if (std::all_of(fileTimes.begin(), fileTimes.end(),
                  [&](double t) { return t == fileTimes.front(); })) {
    for (size_t i = 0; i < count; ++i) times.push_back(static_cast<double>(i));
    note = "the flames carry no times: keyframes one unit apart in file order";
    return true;
  }
  // Sorting indices keeps the link to the flames: times 5, 0, 2 give order 1, 2, 0. Equal times
  // become neighbours, so comparing each with its predecessor finds every clash, and success means
  // strictly ascending times, which keyframeStep needs for its divisions.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return fileTimes[a] < fileTimes[b]; });
  for (size_t i = 0; i < count; ++i) {
    times.push_back(fileTimes[order[i]]);
    if (i > 0 && times[i] == times[i - 1]) {
      reason = "flames " + std::to_string(order[i - 1] + 1) + " and " +
               std::to_string(order[i] + 1) + " have the same time; keyframes need times apart";
      return false;
    }
  }
  return true;
}

KeyframeStep keyframeStep(const std::vector<double>& times, double phase, bool loop) {
  KeyframeStep step;
  const int last = static_cast<int>(times.size()) - 1;
  if (last < 1) return step;
  const double span = times[last] - times[0];
  // For times 0, 1, 4 the closing gap is 4 / 2 = 2, so a loop lasts 6 units. Phase 0.75 is then
  // time 4.5, a quarter of the way from the last keyframe back to the first.
  const double closingGap = span / last;
  step.time = times[0] + phase * (loop ? span + closingGap : span);
  if (step.time >= times[last]) {
    step.from = last;
    step.to = loop ? 0 : last;
    step.t = loop ? std::min(1.0, (step.time - times[last]) / closingGap) : 0;
    return step;
  }
  // upper_bound finds the first keyframe after the time, so the one before it starts the step; a
  // time exactly on a keyframe starts there with t = 0. The clamp keeps i + 1 a valid index.
  int i =
      static_cast<int>(std::upper_bound(times.begin(), times.end(), step.time) - times.begin()) - 1;
  i = std::clamp(i, 0, last - 1);
  step.from = i;
  step.to = i + 1;
  step.t = (step.time - times[i]) / (times[i + 1] - times[i]);
  return step;
}

std::string animationProgressText(int framesDone, int framesTotal, double framesPerSecond,
                                  double secondsLeft) {
  char text[96];
  // The size limit cuts an overlong line instead of overrunning the buffer, and a negative rate or
  // remaining time is shown as 0.
  std::snprintf(text, sizeof text, "animation: %d/%d frames %.1f frames/s %.0f s left", framesDone,
                framesTotal, std::max(framesPerSecond, 0.0), std::max(secondsLeft, 0.0));
  return text;
}
