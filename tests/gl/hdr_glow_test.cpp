// The glow passes against a CPU Gaussian: an impulse in HDR target 0, blurred by the two
// generated programs, must spread as the normalised Gaussian of the same sigma along x in the
// intermediate target and along x and y in the result, at the window size the programs were
// built for (also after a reshape to a non-square size). Also the error report of a program
// that the driver refuses.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "gl/extensions.h"
#include "gl_context.h"
#include "platform/platform.h"
#include "post/post.h"

namespace {

constexpr float sigma = 5.0f;
constexpr int radius = 14;
const float impulse[3] = {40.0f, 10.0f, 2.5f};

// The normalised Gaussian of the blur at a texel offset, in double precision.
double gaussian(int offset) {
  if (offset < -radius || offset > radius) return 0.0;
  double sum = 0.0;
  for (int x = -radius; x <= radius; ++x) sum += std::exp(-x * x / (2.0 * sigma * sigma));
  return std::exp(-offset * offset / (2.0 * sigma * sigma)) / sum;
}

std::vector<float> readTarget(OffscreenBuffer* target) {
  target->makeCurrent();
  glReadBuffer(currentFrontBuffer());
  std::vector<float> pixels = testgl::readPixelsRgba(0, 0, target->width(), target->height());
  target->restoreContext();
  return pixels;
}

void makeImpulse(OffscreenBuffer* target, int x, int y) {
  target->makeCurrent();
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, 1, 1);
  glClearColor(impulse[0], impulse[1], impulse[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  target->restoreContext();
}

class HdrGlow : public testing::Test {
 protected:
  void SetUp() override {
    app.varnHardware = true;
    savedResolution = glowResolution;
    glowResolution = GlowResolution::full;
  }

  void TearDown() override {
    destroyTargets();
    glowResolution = savedResolution;
  }

  // What start-up and reshape do for a window of this size.
  void makeTargets(int width, int height) {
    destroyTargets();
    app.windowWidth = width;
    app.windowHeight = height;
    for (OffscreenBuffer*& target : app.hdrTargets) target = createHdrTarget(width, height);
    buildBlurPrograms(sigma, width, height);
  }

  void destroyTargets() {
    for (OffscreenBuffer*& target : app.hdrTargets) {
      delete target;
      target = nullptr;
    }
  }

  // Blurs an impulse at (cx, cy) and compares the intermediate and the result with the
  // Gaussian; everything away from the kernel's reach must stay black.
  void expectGaussianAround(int cx, int cy) {
    makeImpulse(app.hdrTargets[0], cx, cy);
    renderGlow(app.hdrTargets[0], app.hdrTargets[1], app.hdrTargets[2]);
    const std::vector<float> alongX = readTarget(app.hdrTargets[2]);
    const std::vector<float> blurred = readTarget(app.hdrTargets[1]);
    const int width = app.hdrTargets[0]->width();
    const double peak = impulse[0] * gaussian(0) * gaussian(0);
    for (int y = cy - radius - 3; y <= cy + radius + 3; ++y) {
      for (int x = cx - radius - 3; x <= cx + radius + 3; ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 4;
        for (int i = 0; i < 3; ++i) {
          const double twoPass = impulse[i] * gaussian(x - cx) * gaussian(y - cy);
          const double onePass = y == cy ? impulse[i] * gaussian(x - cx) : 0.0;
          // Half-float storage between the passes and the driver's bilinear weights.
          ASSERT_NEAR(blurred[at + i], twoPass, 4e-3 * twoPass + 2e-3 * peak)
              << "result at " << x - cx << "," << y - cy << " channel " << i;
          ASSERT_NEAR(alongX[at + i], onePass, 4e-3 * onePass + 2e-3 * impulse[i] * gaussian(0))
              << "intermediate at " << x - cx << "," << y - cy << " channel " << i;
        }
      }
    }
  }

  AppState app;
  GlowResolution savedResolution = GlowResolution::automatic;
};

// A scene of scattered hits of many strengths, as particles leave them, written into a target.
void makeScatteredScene(OffscreenBuffer* target, unsigned seed, int density) {
  const int width = target->width(), height = target->height();
  std::vector<float> pixels(static_cast<size_t>(width) * height * 4, 0.0f);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    seed = seed * 1664525u + 1013904223u;
    if (static_cast<int>(seed >> 24) >= density) continue;
    const float strength = 1.0f + static_cast<float>((seed >> 8) & 0xffff) / 2048.0f;
    pixels[i] = strength;
    pixels[i + 1] = 0.5f * strength;
    pixels[i + 2] = 0.25f * strength;
    pixels[i + 3] = 1.0f;
  }
  target->makeCurrent();
  glViewport(0, 0, width, height);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRasterPos2f(-1.0f, -1.0f);
  glDrawPixels(width, height, GL_RGBA, GL_FLOAT, pixels.data());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  target->restoreContext();
}

// The largest difference between two glow images (rgb), and the sums of their red channels.
struct GlowDifference {
  double largest = 0, peak = 0, sumA = 0, sumB = 0;
};
GlowDifference compareGlows(const std::vector<float>& a, const std::vector<float>& b) {
  GlowDifference d;
  for (size_t i = 0; i < a.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      d.largest = std::max(d.largest, static_cast<double>(std::fabs(a[i + c] - b[i + c])));
      d.peak = std::max(d.peak, static_cast<double>(a[i + c]));
    }
    d.sumA += a[i];
    d.sumB += b[i];
  }
  return d;
}

}  // namespace

TEST_F(HdrGlow, TwoPassesOfAnImpulseGiveTheGaussian) {
  makeTargets(testgl::windowSize, testgl::windowSize);
  expectGaussianAround(100, 140);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(HdrGlow, ReshapeTo800By600RemakesTargetsAndScalesOffsets) {
  makeTargets(testgl::windowSize, testgl::windowSize);
  makeTargets(800, 600);
  for (OffscreenBuffer* target : app.hdrTargets) {
    EXPECT_EQ(target->width(), 800);
    EXPECT_EQ(target->height(), 600);
  }
  EXPECT_NE(horizontalBlurProgram, 0u);
  EXPECT_NE(verticalBlurProgram, 0u);
  EXPECT_NE(horizontalBlurProgram, verticalBlurProgram);
  // Offsets divided by 800 along x and 600 along y spread exactly one texel per kernel step.
  expectGaussianAround(611, 417);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// The half-resolution glow against the full passes: a lone hit (even and odd places, where a
// filter that moved hits would show most), scattered scenes of several densities, at a
// square size, a non-square one and an odd one, with hits at the edges. The difference stays
// within 1.5 % of the full glow's peak (1.0 % measured), and the glow's total within 0.5 %.
TEST_F(HdrGlow, HalfResolutionStaysNearTheFullPasses) {
  struct Case {
    const char* name;
    int width, height;
    int density;  // hits per 256 pixels; 0: one hit at (100, 141)
  };
  const Case cases[] = {{"lone hit", testgl::windowSize, testgl::windowSize, 0},
                        {"lone hit, odd size", 333, 251, 0},
                        {"sparse, square", testgl::windowSize, testgl::windowSize, 3},
                        {"dense, square", testgl::windowSize, testgl::windowSize, 60},
                        {"800 x 600", 800, 600, 12},
                        {"odd size", 333, 251, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeTargets(c.width, c.height);
    if (c.density == 0)
      makeImpulse(app.hdrTargets[0], 100, 141);
    else
      makeScatteredScene(app.hdrTargets[0], 17u + c.density, c.density);
    glowResolution = GlowResolution::full;
    renderGlow(app.hdrTargets[0], app.hdrTargets[1], app.hdrTargets[2]);
    const std::vector<float> full = readTarget(app.hdrTargets[1]);
    glowResolution = GlowResolution::half;
    renderGlow(app.hdrTargets[0], app.hdrTargets[1], app.hdrTargets[2]);
    const std::vector<float> half = readTarget(app.hdrTargets[1]);
    const GlowDifference d = compareGlows(full, half);
    ASSERT_GT(d.peak, 0.0);
    EXPECT_LE(d.largest, 0.015 * d.peak) << "peak " << d.peak;
    EXPECT_NEAR(d.sumB, d.sumA, 0.005 * d.sumA);
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(HdrGlow, RefusedProgramIsReportedAndStaysLoaded) {
  const char* text = "!!FP1.0\nADD R0, f[TEX0], {0, 0};\nFLY  H1, R0, TEX0, 2D;\nEND\n";
  testing::internal::CaptureStderr();
  const GLuint program = loadFragmentProgram(GL_FRAGMENT_PROGRAM_NV, text);
  const std::string report = testing::internal::GetCapturedStderr();
  testgl::drainErrors();  // the refusal itself may raise GL_INVALID_OPERATION, as a driver's would
  EXPECT_NE(program, 0u);
  const int position = fragmentProgramErrorPositionNV();
  ASSERT_GE(position, 0);
  const std::string body(text);
  const int start = position > 10 ? position - 10 : 0;
  const int end = std::min<int>(start + 30, static_cast<int>(body.size()) - 1);
  EXPECT_EQ(report, "program error:\n" + body.substr(start, end - start) + "\n");
  // The failed load must not leave the error position behind for a good program.
  const GLuint good =
      loadFragmentProgram(GL_FRAGMENT_PROGRAM_NV,
                          "!!FP1.0\nADD R0, f[TEX0], {0, 0};\nTEX  H1, R0, TEX0, 2D;\n"
                          "MULH H2, H1, {1}.x;\nMOVH o[COLH].xyz, H2;\nEND\n");
  EXPECT_EQ(fragmentProgramErrorPositionNV(), -1);
  ext::glDeleteProgramsNV(1, &program);
  ext::glDeleteProgramsNV(1, &good);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
