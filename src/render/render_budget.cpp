// What a render costs before it starts: the frames that a quality needs, the memory a size
// needs and whether the machine has it, and the progress line printed while it runs. No GL.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "render/render.h"

namespace {

// The tile side the memory estimate assumes: the largest a render makes.
constexpr std::uint64_t largestTileSide = 4096;
// What a tile holds per pixel while it is drawn and read: an accumulation texel (4 x 32-bit
// floats) and an output texel (4 bytes); what the driver keeps to draw into such a target
// (llvmpipe's bins of points: about 32 bytes a pixel, measured at 4096 x 4096); the tile read
// back (a float image for another tool's flame).
constexpr std::uint64_t tileBytesPerPixel = 16 + 4 + 32 + 16;

std::string gibibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1ull << 30));
  return text;
}

}  // namespace

int framesForQuality(double quality, double samplesPerFrame, int width, int height) {
  const double pixels = static_cast<double>(width) * height;
  if (!(quality > 0) || !(samplesPerFrame > 0) || !(pixels > 0)) return 1;
  const double frames = std::ceil(quality * pixels / samplesPerFrame - 1e-9);
  return static_cast<int>(std::clamp(frames, 1.0, 1.0e9));
}

std::uint64_t renderMemoryBytes(int width, int height) {
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(width, 0));
  const std::uint64_t h = static_cast<std::uint64_t>(std::max(height, 0));
  const std::uint64_t tile = std::min(w, largestTileSide) * std::min(h, largestTileSide);
  return w * h * 3 + tile * tileBytesPerPixel;
}

std::uint64_t availableMemoryBytes(bool& limited) {
  limited = false;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  const std::uint64_t physical =
      static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return physical;
  // The address space already taken counts against the limit.
  std::uint64_t mappedPages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%" SCNu64, &mappedPages) != 1) mappedPages = 0;
    std::fclose(statm);
  }
  const std::uint64_t mapped = mappedPages * static_cast<std::uint64_t>(pageSize);
  const std::uint64_t left = limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 1;
  limited = left < physical;
  return std::min(left, physical);
}

std::string renderMemoryError(int width, int height, std::uint64_t available, bool limited) {
  const std::uint64_t needed = renderMemoryBytes(width, height);
  if (available == 0 || needed <= available) return "";
  return "emberlace: --size " + std::to_string(width) + "x" + std::to_string(height) + " needs " +
         gibibytes(needed) + " of memory; " +
         (limited ? "this process may take " : "this machine has ") + gibibytes(available);
}

std::string progressText(double fraction, double samplesPerSecond, double secondsLeft) {
  char text[96];
  std::snprintf(text, sizeof text, "render: %3.0f%% %.1f M samples/s %.0f s left",
                std::clamp(fraction, 0.0, 1.0) * 100, std::max(samplesPerSecond, 0.0) / 1e6,
                std::max(secondsLeft, 0.0));
  return text;
}

ProgressLine::ProgressLine(std::FILE* out) : stream(out), terminal(isatty(fileno(out)) == 1) {}

void ProgressLine::update(std::int64_t framesDone, std::int64_t framesTotal, double samplesDrawn,
                          double secondsElapsed) {
  const bool last = framesDone >= framesTotal;
  const double fraction =
      framesTotal > 0 ? static_cast<double>(framesDone) / static_cast<double>(framesTotal) : 1;
  const double rate = secondsElapsed > 0 ? samplesDrawn / secondsElapsed : 0;
  const double left = fraction > 0 ? secondsElapsed * (1 - fraction) / fraction : 0;
  show(progressText(fraction, rate, left), last, secondsElapsed);
}

void ProgressLine::show(const std::string& text, bool last, double secondsElapsed) {
  // NOTE: short renders print nothing; long ones one update a second and the last.
  if (secondsElapsed < 1.0 || (!last && secondsElapsed - lastShown < 1.0)) return;
  lastShown = secondsElapsed;
  if (terminal)
    std::fprintf(stream, "\r%s%s", text.c_str(), last ? "\n" : "");
  else
    std::fprintf(stream, "%s\n", text.c_str());
  std::fflush(stream);
}
