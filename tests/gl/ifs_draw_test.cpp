// The draw operations, rendered for real into a float target and read back: points in the
// palette colour of their colour coordinate, rotated symmetric copies, motion blur spread
// along the last step, render mode 3's lines, the transform cubes and the position texture.
// Expected pixels come from the positions and a palette gradient computed on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ifs_fixture.h"
#include "ifs/ifs_probe.h"

namespace {

using ifstest::DrawTarget;

constexpr int paletteWidth = 256;
constexpr float pixel = 2.0f / DrawTarget::size;  // one pixel in view units
constexpr float hidden = 10;                      // a z outside the view: the particle is clipped

struct Rgb {
  double r, g, b;
};

// Palette texel i is (i, 255 - i, 64) / 255: red and green are linear in s under linear
// filtering, clamped at the ends.
GLuint gradientPalette() {
  static GLuint texture = 0;
  if (texture) return texture;
  std::vector<unsigned char> texels;
  for (int i = 0; i < paletteWidth; ++i)
    texels.insert(texels.end(), {uint8_t(i), uint8_t(255 - i), 64});
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, paletteWidth, 1, 0, GL_RGB, GL_UNSIGNED_BYTE,
               texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

Rgb paletteAt(double s) {
  double red = std::clamp(s * paletteWidth - 0.5, 0.0, paletteWidth - 1.0) / 255.0;
  return {red, 1 - red, 64 / 255.0};
}

class IfsDrawTest : public testing::Test {
 protected:
  void SetUp() override { useSystem(4, 2); }
  void TearDown() override {
    target.end();
    EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
  }

  void useSystem(int width, int height) {
    ifs = &ifstest::system(width, height);
    inside(ifs).paletteTextures[ifs->paletteIndex] = gradientPalette();
    ifs->pointSize = 1;
    ifs->alpha = 0.2f;
  }
  // Particle i at points[i]; the rest out of view. Uploads them.
  void place(const std::vector<ifsref::Vec3>& points) {
    for (size_t i = 0; i < inside(ifs).positions.size() / 3; ++i) {
      ifsref::Vec3 p = i < points.size() ? points[i] : ifsref::Vec3{0, 0, hidden};
      inside(ifs).positions[3 * i] = float(p.x);
      inside(ifs).positions[3 * i + 1] = float(p.y);
      inside(ifs).positions[3 * i + 2] = float(p.z);
    }
    ifs->uploadPositions();
  }
  void beginAdditive() {
    target.begin();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  }
  std::vector<float> endDrawing() {
    glDisable(GL_BLEND);
    return target.read();
  }

  static const float* at(const std::vector<float>& image, int x, int y) {
    return &image[4 * (static_cast<size_t>(y) * DrawTarget::size + x)];
  }
  // Sum of rgb over the 3 x 3 pixels around (x, y).
  static Rgb around(const std::vector<float>& image, int x, int y) {
    Rgb sum{0, 0, 0};
    for (int j = y - 1; j <= y + 1; ++j)
      for (int i = x - 1; i <= x + 1; ++i) {
        const float* p = at(image, i, j);
        sum = {sum.r + p[0], sum.g + p[1], sum.b + p[2]};
      }
    return sum;
  }
  static Rgb total(const std::vector<float>& image) {
    Rgb sum{0, 0, 0};
    for (size_t i = 0; i < image.size(); i += 4)
      sum = {sum.r + image[i], sum.g + image[i + 1], sum.b + image[i + 2]};
    return sum;
  }
  static void expectRgb(Rgb actual, Rgb expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
  }
  static Rgb scaled(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

  IfsSystem* ifs = nullptr;
  DrawTarget target;
};

// Each particle, moved by the transform the random texture picks, lands on its own pixel in
// the palette colour of its new colour coordinate, weighted by alpha.
TEST_F(IfsDrawTest, PointsTakeThePaletteColourOfTheirColourCoordinate) {
  std::vector<ifsref::Vec3> start;
  for (int k = 0; k < 8; ++k)
    start.push_back(
        {DrawTarget::pixelCentre(8 + 12 * (k % 4)), DrawTarget::pixelCentre(16 + 24 * (k / 4)), 0});
  place(start);
  ifs->buildUpdateProgram(0, 4);
  const float moves[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};  // in pixels
  ifstest::setTranslations(
      *ifs, {{0, 0, 0}, {2 * pixel, 0, 0}, {0, 2 * pixel, 0}, {2 * pixel, 2 * pixel, 0}});
  const int time = 5;
  ifs->iterate(time);
  ifs->copyToVertexArray();
  std::vector<uint8_t> bytes = ifstest::randomBytes(*ifs);

  beginAdditive();
  ifs->drawPoints(false);
  GLint activeUnit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &activeUnit);
  EXPECT_EQ(activeUnit, GL_TEXTURE1_ARB);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE_ARB));
  EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE_ARB));
  std::vector<float> image = endDrawing();

  Rgb expectedTotal{0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    int chosen = ifsref::predictChoice(bytes, 4, 2, k % 4, k / 4, time, 4).transform;
    int x = 8 + 12 * (k % 4) + int(moves[chosen][0]), y = 16 + 24 * (k / 4) + int(moves[chosen][1]);
    Rgb expected = scaled(paletteAt((1 + chosen / 3.0f) / 2), ifs->alpha);
    const float* p = at(image, x, y);
    expectRgb({p[0], p[1], p[2]}, expected, 2e-3, "particle " + std::to_string(k));
    expectRgb(around(image, x, y), expected, 2e-3, "around particle " + std::to_string(k));
    expectedTotal = {expectedTotal.r + expected.r, expectedTotal.g + expected.g,
                     expectedTotal.b + expected.b};
  }
  expectRgb(total(image), expectedTotal, 1e-2, "whole image");
}

// A transform's opacity scales its points' weight (0: iterated but not drawn), in the colour
// of the transform's own colour index, through the compute accumulation and the point programs.
TEST_F(IfsDrawTest, PointsWeighTheOpacityOfTheirTransform) {
  std::vector<ifsref::Vec3> start;
  for (int k = 0; k < 8; ++k)
    start.push_back(
        {DrawTarget::pixelCentre(8 + 12 * (k % 4)), DrawTarget::pixelCentre(16 + 24 * (k / 4)), 0});
  FlameState state;
  state.transforms.resize(2);
  const float opacity[2] = {0, 0.6f}, colour[2] = {0.25f, 0.75f};
  for (int i = 0; i < 2; ++i) {
    state.transforms[i].opacity = opacity[i];
    state.transforms[i].colour = colour[i];
    state.transforms[i].colourSpeed = 1;
    state.transforms[i].map.trans[0] = 2 * pixel * i;
  }
  for (bool compute : {true, false}) {
    SCOPED_TRACE(compute ? "compute accumulation" : "point programs");
    ifs->computeAccumulation = compute;
    ifs->setFlameState(state);
    ifs->buildUpdateProgram(0, 2);
    place(start);
    const int time = 9;
    ifs->iterate(time);
    ifs->copyToVertexArray();
    std::vector<uint8_t> bytes = ifstest::randomBytes(*ifs);
    beginAdditive();
    ifs->drawPoints(false);
    std::vector<float> image = endDrawing();
    for (int k = 0; k < 8; ++k) {
      const int chosen =
          ifsref::predictWeightedChoice(bytes, 4, 2, k % 4, k / 4, time, {1, 1}).transform;
      const int x = 8 + 12 * (k % 4) + 2 * chosen, y = 16 + 24 * (k / 4);
      // Opacity o draws with the weight o^log2(10), in 255 levels.
      const double weight = opacity[chosen] > 0 ? std::pow(opacity[chosen], std::log2(10.0)) : 0;
      const double drawn = 1 - std::floor(255 * (1 - weight) + 0.5) / 255;
      const Rgb expected = scaled(paletteAt(colour[chosen]), ifs->alpha * drawn);
      expectRgb(around(image, x, y), expected, 2e-3, "particle " + std::to_string(k));
    }
  }
  ifs->computeAccumulation = true;
  ifs->setFlameState(FlameState{{FlameTransform(), FlameTransform(), FlameTransform()}});
  ifs->buildUpdateProgram(3, 3);
}

struct SymmetryCase {
  int copies;
  float angleStep;
};

TEST_F(IfsDrawTest, SymmetricCopiesAreRotatedAboutZ) {
  const SymmetryCase cases[] = {{1, 360}, {3, 120}, {4, 90}};
  const double radius = 0.55, pi = 3.14159265358979323846;
  for (const SymmetryCase& c : cases) {
    place({{radius, 0, 0}});
    beginAdditive();
    ifs->drawSymmetricPoints(c.copies, 0, 0, 1, c.angleStep);
    std::vector<float> image = endDrawing();

    Rgb one = scaled(paletteAt(1), ifs->alpha);  // colour coordinate 1 right after an upload
    for (int i = 0; i < c.copies; ++i) {
      double angle = i * c.angleStep * pi / 180;
      int x = int(DrawTarget::window(radius * std::cos(angle))),
          y = int(DrawTarget::window(radius * std::sin(angle)));
      expectRgb(around(image, x, y), one, 2e-3,
                std::to_string(c.copies) + " copies, copy " + std::to_string(i));
    }
    expectRgb(total(image), scaled(one, c.copies), 5e-3,
              std::to_string(c.copies) + " copies in all");
  }
}

// Five passes of a fifth of alpha each, evenly from the previous to the newest position.
TEST_F(IfsDrawTest, MotionBlurSpreadsThePointAlongItsLastStep) {
  for (int stepPixels : {0, 4}) {
    const int x0 = 20, y0 = 32;
    place({{DrawTarget::pixelCentre(x0), DrawTarget::pixelCentre(y0), 0}});
    ifs->buildUpdateProgram(0, 1);
    ifstest::setTranslations(*ifs, {{stepPixels * pixel, 0, 0}});
    ifs->iterate(0);
    ifs->copyToVertexArray();

    beginAdditive();
    ifs->drawPoints(true);
    std::vector<float> image = endDrawing();

    Rgb colour = paletteAt(0.5);  // one transform: colour coordinate (1 + 0) / 2
    Rgb expectedTotal{0, 0, 0};
    for (int x = x0; x <= x0 + stepPixels; ++x) {
      int hits = stepPixels == 0 ? 5 : 1;
      const float* p = at(image, x, y0);
      Rgb expected = scaled(colour, ifs->alpha / 5 * hits);
      expectRgb({p[0], p[1], p[2]}, expected, 2e-3,
                "step " + std::to_string(stepPixels) + " x " + std::to_string(x));
      expectedTotal = {expectedTotal.r + expected.r, expectedTotal.g + expected.g,
                       expectedTotal.b + expected.b};
    }
    expectRgb(total(image), expectedTotal, 5e-3,
              "step " + std::to_string(stepPixels) + " whole image");
  }
}

// Render mode 3: expand, then particles 2k and 2k + 1 form a segment; an odd last one is left out.
TEST_F(IfsDrawTest, LinesJoinParticlePairs) {
  useSystem(3, 1);
  const int row = 40, left = 16, right = 48;
  const int loneX = 32, loneY = 12;
  place({{DrawTarget::pixelCentre(left), DrawTarget::pixelCentre(row), 0},
         {DrawTarget::pixelCentre(right), DrawTarget::pixelCentre(row), 0},
         {DrawTarget::pixelCentre(loneX), DrawTarget::pixelCentre(loneY), 0}});
  ifs->expandToVertexArray();

  for (bool smooth : {false, true}) {
    target.begin();
    ifs->drawLines(smooth);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    std::vector<float> image = target.read();
    target.end();

    for (int x = left + 2; x <= right - 2; x += 4)
      EXPECT_GT(around(image, x, row).r, 0.5)
          << (smooth ? "smooth" : "plain") << " line at x " << x;
    EXPECT_EQ(around(image, loneX, loneY).r, 0.0) << "the odd particle must not be drawn";
    EXPECT_EQ(around(image, 32, 24).r, 0.0) << "nothing between the line and the lone particle";
  }
}

// Transform i is drawn as a cube in colour i: red, green, blue, yellow, then red and green
// again; only active ones.
TEST_F(IfsDrawTest, TransformCubesInTheirColours) {
  const Rgb colours[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
  const float centres[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f},
                               {0.5f, 0.5f},   {0.0f, -0.5f}, {0.0f, 0.5f}};
  const float edge = 0.25f;
  ifs->transformSets[0].resize(6);
  std::vector<std::vector<float>> translations;
  for (const auto& c : centres) translations.push_back({c[0] + pixel / 2, c[1] + pixel / 2, 0});
  ifstest::setTranslations(*ifs, translations);
  for (IfsTransform& t : ifs->transformSets[0]) t.scale[0] = t.scale[1] = t.scale[2] = edge;

  for (int count = 1; count <= 6; ++count) {
    inside(ifs).transformCount = count;
    target.begin();
    ifs->drawTransforms();
    std::vector<float> image = target.read();
    target.end();

    for (int i = 0; i < 6; ++i) {
      // The middle of the cube's left edge, on a pixel centre.
      int x = int(DrawTarget::window(centres[i][0] + pixel / 2 - edge / 2));
      int y = int(DrawTarget::window(centres[i][1] + pixel / 2));
      Rgb seen = around(image, x, y);
      std::string what = std::to_string(count) + " active, cube " + std::to_string(i);
      if (i < count) {
        double brightest = std::max({seen.r, seen.g, seen.b});
        ASSERT_GT(brightest, 0.5) << what;
        expectRgb(scaled(seen, 1 / brightest), colours[i], 1e-6, what);
      } else {
        expectRgb(seen, {0, 0, 0}, 0, what);
      }
    }
  }
  inside(ifs).transformCount = 1;
  ifs->transformSets[0].resize(4);
}

// The newest positions as colours (x * 0.5 + 0.5) in the lower-left quarter of the viewport.
TEST_F(IfsDrawTest, PositionTextureShowsTheNewestPositions) {
  std::vector<ifsref::Vec3> points;
  for (int k = 0; k < 8; ++k) points.push_back({-1 + 0.25 * k, 0.9 - 0.2 * k, 0.125 * k - 0.5});
  place(points);

  target.begin(16, 8);  // a quarter of this viewport is the 4 x 2 grid, one pixel per particle
  ifs->drawPositionTexture();
  std::vector<float> image = target.read();

  for (int k = 0; k < 8; ++k) {
    const float* p = at(image, k % 4, k / 4);
    Rgb expected{points[k].x * 0.5 + 0.5, points[k].y * 0.5 + 0.5, points[k].z * 0.5 + 0.5};
    expectRgb({p[0], p[1], p[2]}, expected, 1e-6, "particle " + std::to_string(k));
    EXPECT_NEAR(p[3], 1.0, 1e-6);
  }
  expectRgb(around(image, 6, 4), {0, 0, 0}, 0, "outside the quarter");
}

// The keys take the point size to zero and below; GL is never handed such a size (it would
// raise GL_INVALID_VALUE every frame): those points are one pixel.
TEST_F(IfsDrawTest, PointSizesOfZeroAndBelowDrawOnePixelPoints) {
  place({{0, 0, 0}});
  target.begin();
  for (float size : {0.0f, -1.0f, -7.5f}) {
    SCOPED_TRACE(size);
    ifs->pointSize = size;
    ifs->drawPoints(false);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLfloat drawn = 0;
    glGetFloatv(GL_POINT_SIZE, &drawn);
    EXPECT_EQ(drawn, 1.0f);
    EXPECT_EQ(ifs->pointSize, size) << "the size itself stays as the keys left it";
  }
  ifs->pointSize = 1;
}

}  // namespace
