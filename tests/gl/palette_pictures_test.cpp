// One high-quality frame per palette, rendered for real into a float target:
// restart, skip passes, then passes of drawing the points additively and
// iterating. The colour of a pixel hit once is its point's palette colour, so
// it must lie on the palette's middle row as the CPU decodes it from the PNG
// (bilinear filtering: between neighbouring texels, halfway between rows 3 and
// 4 of 8). The five pictures must differ in their average colour. With
// EMBERLACE_KEEP_PICTURES set, the pictures go to
// /tmp/emberlace-palette-<name>.png.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "ifs_fixture.h"

namespace {

constexpr int targetSize = 128;
constexpr int skipPasses = 5;
constexpr int drawPasses = 10;
constexpr float pointAlpha = 0.2f;
// 8-bit palette texels and the filter's fixed-point weights.
constexpr double colourTolerance = 0.03;

struct Rgb {
  double r, g, b;
};

Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double distance(const Rgb& a, const Rgb& b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                   (a.b - b.b) * (a.b - b.b));
}

// The colours a point can take: the mean of the two middle rows, per column.
std::vector<Rgb> paletteMiddleRow(const std::string& name) {
  RgbImage image(1, 1);
  read_png_rgb(("textures/" + name + ".png").c_str(), image);
  std::vector<Rgb> row;
  int lower = image.height / 2 - 1, upper = image.height / 2;
  if (image.height < 2) lower = upper = 0;
  for (int x = 0; x < image.width; ++x) {
    auto texel = [&](int y, int c) {
      return image.pixels[3 * (static_cast<size_t>(y) * image.width + x) + c] / 255.0;
    };
    row.push_back({(texel(lower, 0) + texel(upper, 0)) / 2, (texel(lower, 1) + texel(upper, 1)) / 2,
                   (texel(lower, 2) + texel(upper, 2)) / 2});
  }
  return row;
}

// Distance from colour to the polyline through the row's colours (linear
// filtering).
double distanceToRow(const Rgb& colour, const std::vector<Rgb>& row) {
  double best = distance(colour, row.front());
  for (size_t i = 0; i + 1 < row.size(); ++i) {
    const Rgb& a = row[i];
    const Rgb& b = row[i + 1];
    Rgb ab{b.r - a.r, b.g - a.g, b.b - a.b};
    double length2 = ab.r * ab.r + ab.g * ab.g + ab.b * ab.b;
    double t = length2 > 0
                   ? ((colour.r - a.r) * ab.r + (colour.g - a.g) * ab.g + (colour.b - a.b) * ab.b) /
                         length2
                   : 0;
    best = std::min(best, distance(colour, mix(a, b, std::clamp(t, 0.0, 1.0))));
  }
  return best;
}

// A float target viewing the flame from the front, blending like the program's
// float frame.
class PaletteTarget {
 public:
  PaletteTarget()
      : buffer("float=32 rgba textureRECT", targetSize, targetSize, GL_TEXTURE_RECTANGLE_NV) {
    buffer.makeCurrent();
    glViewport(0, 0, targetSize, targetSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // NOTE: alpha sums the hits, as in the program's float target.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    buffer.restoreContext();
  }
  std::vector<float> read() {
    buffer.makeCurrent();
    glReadBuffer(currentFrontBuffer());
    std::vector<float> pixels = testgl::readPixelsRgba(0, 0, targetSize, targetSize);
    buffer.restoreContext();
    return pixels;
  }

  OffscreenBuffer buffer;
};

// The high-quality frame's pass sequence, drawing into the target.
std::vector<float> renderHighQualityFrame(IfsSystem& ifs) {
  PaletteTarget target;
  ifs.uploadPositions();
  int counter = 0;
  for (int i = 0; i < skipPasses; ++i) ifs.iterate(counter++);
  ifs.copyToVertexArray();
  for (int i = 0; i < drawPasses; ++i) {
    target.buffer.makeCurrent();
    ifs.drawPoints(false);
    target.buffer.restoreContext();
    ifs.iterate(counter);
    ifs.copyToVertexArray();
  }
  return target.read();
}

void keepPicture(const std::string& name, const std::vector<float>& rgba) {
  std::vector<unsigned char> rgb;
  for (size_t i = 0; i < rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      rgb.push_back(static_cast<unsigned char>(
          255 * std::min(1.0, std::sqrt(std::max(0.0, double(rgba[i + c]))))));
  std::string path = "/tmp/emberlace-palette-" + name.substr(name.find('_') + 1) + ".png";
  std::string error;
  EXPECT_TRUE(writePngRgb(path.c_str(), targetSize, targetSize, rgb.data(), error)) << error;
}

TEST(PalettePictures, LitPixelsTakeTheirPalettesColours) {
  IfsSystem& ifs = ifstest::system(64, 48);
  ifs.buildUpdateProgram(3, 3);
  ifstest::setTransforms(ifs, 2024u, 0.3f, 0.8f);
  ifs.resetParticles(2, 2, 2, -1, -1, -1);
  ifs.alpha = pointAlpha;
  ifs.pointSize = 1;
  const bool keep = std::getenv("EMBERLACE_KEEP_PICTURES") != nullptr;

  std::vector<Rgb> averages;
  for (int palette = 0; palette < IfsSystem::paletteCount; ++palette) {
    const std::string name = IfsSystem::paletteNames[palette];
    SCOPED_TRACE(name);
    std::vector<Rgb> row = paletteMiddleRow(name);
    ASSERT_GE(row.size(), 2u);
    ifs.paletteIndex = palette;
    std::vector<float> rgba = renderHighQualityFrame(ifs);
    if (keep) keepPicture(name, rgba);

    int lit = 0, singleHits = 0, offPalette = 0;
    double worst = 0;
    Rgb sum{0, 0, 0};
    for (size_t i = 0; i < rgba.size(); i += 4) {
      float hits = rgba[i + 3];
      if (hits <= 0) continue;
      ++lit;
      Rgb average{rgba[i] / hits, rgba[i + 1] / hits, rgba[i + 2] / hits};
      sum = {sum.r + average.r, sum.g + average.g, sum.b + average.b};
      if (std::fabs(hits - pointAlpha) > 1e-4f) continue;
      ++singleHits;
      double d = distanceToRow(average, row);
      worst = std::max(worst, d);
      if (d > colourTolerance) ++offPalette;
    }
    ASSERT_GE(singleHits, 200) << lit << " lit pixels";
    EXPECT_EQ(offPalette, 0) << "of " << singleHits << " pixels hit once; worst distance " << worst;
    averages.push_back({sum.r / lit, sum.g / lit, sum.b / lit});
  }

  for (size_t a = 0; a < averages.size(); ++a)
    for (size_t b = a + 1; b < averages.size(); ++b)
      EXPECT_GT(distance(averages[a], averages[b]), 0.05)
          << IfsSystem::paletteNames[a] << " and " << IfsSystem::paletteNames[b]
          << " give the same average colour";
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

}  // namespace
