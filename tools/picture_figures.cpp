// Prints the figures by which a snapshot is judged: how much of the picture is lit, clipped to
// white, or isolated specks, the median brightness of lit pixels and which sextants of the hue
// circle appear. For a person comparing pictures; not a test.
// usage: picture_figures FILE.png...
#include <algorithm>
#include <cstdio>
#include <vector>

#include "assets/assets.h"

namespace {

constexpr int litLevel = 10;            // largest channel at or above this: lit
constexpr int clippedLevel = 250;       // every channel at or above this: clipped white
constexpr double sextantShare = 0.005;  // a sextant counts with this share of coloured pixels

void printFigures(const char* fileName) {
  RgbImage image(1, 1);
  read_png_rgb(fileName, image);
  const int w = image.width, h = image.height;
  auto at = [&](int x, int y) { return &image.pixels[(static_cast<size_t>(y) * w + x) * 3]; };
  auto peak = [](const unsigned char* p) { return std::max({p[0], p[1], p[2]}); };
  auto lit = [&](int x, int y) { return peak(at(x, y)) >= litLevel; };

  long litCount = 0, clipped = 0, isolated = 0, coloured = 0;
  long sextants[6] = {};
  std::vector<int> levels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = at(x, y);
      if (std::min({p[0], p[1], p[2]}) >= clippedLevel) ++clipped;
      if (!lit(x, y)) continue;
      ++litCount;
      levels.push_back(peak(p));
      bool alone = true;
      for (int dy = -1; dy <= 1 && alone; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h && lit(nx, ny)) {
            alone = false;
            break;
          }
        }
      if (alone) ++isolated;
      const int top = peak(p), bottom = std::min({p[0], p[1], p[2]});
      if (top - bottom < 0.25 * top) continue;  // too grey to have a hue
      ++coloured;
      const double chroma = top - bottom;
      double hue;
      if (top == p[0])
        hue = (p[1] - p[2]) / chroma;
      else if (top == p[1])
        hue = 2 + (p[2] - p[0]) / chroma;
      else
        hue = 4 + (p[0] - p[1]) / chroma;
      if (hue < 0) hue += 6;
      ++sextants[std::min(static_cast<int>(hue), 5)];
    }
  std::sort(levels.begin(), levels.end());
  const double pixels = static_cast<double>(w) * h;
  int present = 0;
  char names[7] = "------";
  const char* const letters = "RYGCBM";
  for (int i = 0; i < 6; ++i)
    if (coloured > 0 && sextants[i] >= sextantShare * coloured) {
      ++present;
      names[i] = letters[i];
    }
  std::printf(
      "%s: %dx%d lit %.1f%% clipped %.2f%% isolated %.2f%% of lit, lit median %d/255, "
      "hue sextants %d of 6 (%s)\n",
      fileName, w, h, 100.0 * litCount / pixels, 100.0 * clipped / pixels,
      litCount ? 100.0 * isolated / litCount : 0.0, levels.empty() ? 0 : levels[levels.size() / 2],
      present, names);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: picture_figures FILE.png...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) printFigures(argv[i]);
  return 0;
}
