// The HDR display against a CPU tone mapping: known contents in HDR target 0 (and the glow
// that renderGlow makes of them) must reach the window as the display shaders' formula says,
// with high quality on and off and the glow on and off; a replacement shader that reads
// between texels gets the bilinear scene it was promised.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "gl/extensions.h"
#include "gl_context.h"
#include "platform/platform.h"
#include "post/post.h"
#include "shader_runtime/shader_runtime.h"

namespace {

constexpr int size = testgl::windowSize;
constexpr int blockWidth = size / 4, blockHeight = size / 2;

// Accumulated texels (rgb = clear + sum(alpha * colour), a = 1 + sum(alpha)), one per block
// of a 4 x 2 layout: empty, one faint hit, a few hits, a dense core, a coloured clear with no
// hit, a target that counted from alpha 0, unequal channels, a very dense core.
const float blockTexels[8][4] = {
    {0.0f, 0.0f, 0.0f, 1.0f},     {0.1f, 0.05f, 0.025f, 1.1f}, {2.0f, 1.0f, 0.5f, 3.0f},
    {50.0f, 25.0f, 12.5f, 51.0f}, {0.2f, 0.3f, 0.4f, 1.0f},    {0.05f, 0.05f, 0.05f, 0.05f},
    {0.3f, 2.0f, 4.0f, 7.0f},     {900.0f, 200.0f, 10.0f, 1001.0f},
};

float logRatio(float x) { return x > 1.0e-4f ? std::log1p(x) / x : 1.0f; }

// The display shaders' formula, written again on the CPU.
std::array<float, 3> toneMap(const float* scene, const float* glowTexel, float shaderExposure,
                             float gamma, float glowAmount) {
  const float e = std::max(shaderExposure, 0.0f);
  const float ratio = logRatio(e * std::max(scene[3] - 1.0f, 0.0f));
  std::array<float, 3> colour{};
  for (int i = 0; i < 3; ++i) colour[i] = e * std::max(scene[i], 0.0f) * ratio;
  if (glowTexel) {
    std::array<float, 3> g{};
    for (int i = 0; i < 3; ++i) g[i] = e * std::max(glowTexel[i], 0.0f);
    const float glowRatio = logRatio(std::max({g[0], g[1], g[2]}));
    for (int i = 0; i < 3; ++i) colour[i] += glowAmount * g[i] * glowRatio;
  }
  const float peak = std::max({1.0f, colour[0], colour[1], colour[2]});
  for (float& c : colour) c = std::pow(c / peak, std::max(gamma, 1.0e-3f));
  return colour;
}

std::vector<float> readTarget(OffscreenBuffer* target) {
  target->makeCurrent();
  glReadBuffer(currentFrontBuffer());
  std::vector<float> pixels = testgl::readPixelsRgba(0, 0, target->width(), target->height());
  target->restoreContext();
  return pixels;
}

void fillBlocks(OffscreenBuffer* target) {
  target->makeCurrent();
  glEnable(GL_SCISSOR_TEST);
  for (int block = 0; block < 8; ++block) {
    const float* texel = blockTexels[block];
    glScissor((block % 4) * blockWidth, (block / 4) * blockHeight, blockWidth, blockHeight);
    glClearColor(texel[0], texel[1], texel[2], texel[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  target->restoreContext();
}

class HdrDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (!shaderContext) {
      ShaderRuntime::setErrorCallback(onShaderError);
      shaderContext = ShaderRuntime::createContext();
    }
    if (!hdrDisplayProgram) loadDisplayShaders();
    saved = {windowWidth, windowHeight, varnHardware, highQuality, iterations,
             exposure,    displayGamma, glow,         keyToggles['o']};
    windowWidth = windowHeight = size;
    varnHardware = true;
    for (OffscreenBuffer*& target : hdrTargets) target = createHdrTarget(size, size);
    buildBlurPrograms(5.0f, size, size);
    glViewport(0, 0, size, size);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
  }

  void TearDown() override {
    for (OffscreenBuffer*& target : hdrTargets) {
      delete target;
      target = nullptr;
    }
    windowWidth = saved.windowWidth;
    windowHeight = saved.windowHeight;
    varnHardware = saved.varnHardware;
    highQuality = saved.highQuality;
    iterations = saved.iterations;
    exposure = saved.exposure;
    displayGamma = saved.gamma;
    glow = saved.glow;
    keyToggles['o'] = saved.glowKey;
    ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  }

  struct {
    int windowWidth, windowHeight;
    bool varnHardware, highQuality;
    int iterations;
    float exposure, gamma, glow;
    bool glowKey;
  } saved{};
};

}  // namespace

TEST_F(HdrDisplay, ExposureIsDividedByIterationsInHighQuality) {
  exposure = 1.0f;
  iterations = 10;
  highQuality = true;
  EXPECT_FLOAT_EQ(hdrDisplayExposure(), 0.1f);
  highQuality = false;
  EXPECT_FLOAT_EQ(hdrDisplayExposure(), 1.0f);
  highQuality = true;
  iterations = 0;
  EXPECT_FLOAT_EQ(hdrDisplayExposure(), 1.0f);
}

TEST_F(HdrDisplay, WindowPixelsFollowTheToneMapping) {
  const struct {
    bool highQuality, glowOn;
    float exposure, gamma, glow;
  } cases[] = {
      {false, false, 1.0f, 0.5f, 0.5f}, {true, false, 1.0f, 0.5f, 0.5f},
      {false, true, 1.0f, 0.5f, 0.5f},  {true, true, 1.0f, 0.5f, 0.5f},
      {false, false, 2.5f, 1.0f, 0.5f}, {false, true, 0.3f, 0.8f, 1.0f},
  };
  fillBlocks(hdrTargets[0]);
  const std::vector<float> scene = readTarget(hdrTargets[0]);
  // The targets are really float: values above one survive.
  EXPECT_NEAR(scene[(blockHeight / 2 * size + 3 * blockWidth + blockWidth / 2) * 4], 50.0f, 0.05f);

  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "highQuality " << c.highQuality << " glow " << c.glowOn
                                    << " exposure " << c.exposure << " gamma " << c.gamma);
    highQuality = c.highQuality;
    iterations = 10;
    exposure = c.exposure;
    displayGamma = c.gamma;
    glow = c.glow;
    keyToggles['o'] = c.glowOn;
    std::vector<float> glowImage;
    if (c.glowOn) {
      renderGlow(hdrTargets[0], hdrTargets[1], hdrTargets[2]);
      glowImage = readTarget(hdrTargets[1]);
    }
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    displayHdr();
    glReadBuffer(GL_BACK);
    const std::vector<float> window = testgl::readPixelsRgba(0, 0, size, size);

    const float shaderExposure = c.highQuality ? c.exposure / 10.0f : c.exposure;
    // Block centres and block corners: inside each block and next to its neighbours.
    for (int block = 0; block < 8; ++block) {
      const int x0 = (block % 4) * blockWidth, y0 = (block / 4) * blockHeight;
      for (const auto& [x, y] : {std::pair{x0 + blockWidth / 2, y0 + blockHeight / 2},
                                  std::pair{x0 + 1, y0 + 1}, std::pair{x0 + blockWidth - 2, y0 + 3}}) {
        const size_t at = (static_cast<size_t>(y) * size + x) * 4;
        const auto expected = toneMap(&scene[at], c.glowOn ? &glowImage[at] : nullptr,
                                      shaderExposure, c.gamma, c.glow);
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(window[at + i], expected[i], 2.5f / 255.0f)
              << "block " << block << " pixel " << x << "," << y << " channel " << i;
      }
    }
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(HdrDisplay, GlowOffLeavesTextureUnitOneAlone) {
  GLuint unitOneTexture = 0;
  glGenTextures(1, &unitOneTexture);
  ext::glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, unitOneTexture);
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);

  fillBlocks(hdrTargets[0]);
  for (bool glowKey : {false, true}) {
    keyToggles['o'] = glowKey;
    varnHardware = !glowKey;  // the glow needs both: neither combination may touch unit 1
    displayHdr();
    ext::glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), unitOneTexture) << "glow key " << glowKey;
    ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  ext::glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &unitOneTexture);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// Columns alternate 0 and 1; a read halfway between two columns must give their mean.
TEST_F(HdrDisplay, ReplacementShaderReadingBetweenTexelsGetsBilinearResults) {
  static_assert(size == 256, "the fixture's half-texel offset assumes a 256-texel scene");
  hdrTargets[0]->makeCurrent();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(1, 1, 1, 1);
  for (int x = 0; x < size; x += 2) {
    glScissor(x, 0, 1, size);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  hdrTargets[0]->restoreContext();

  const ShaderProgram shipped = hdrDisplayProgram;
  const ShaderParameter shippedExposure = hdrExposure, shippedGamma = hdrGamma;
  hdrDisplayProgram = ShaderRuntime::createProgramFromFile(
      shaderContext, VESK_SOURCE, "tests/fixtures/vesk/display_between_texels.vesk",
      VESK_PROFILE_FRAGMENT, nullptr, nullptr);
  ShaderRuntime::loadProgram(hdrDisplayProgram);
  hdrExposure = ShaderRuntime::getNamedParameter(hdrDisplayProgram, "exposure");
  hdrGamma = ShaderRuntime::getNamedParameter(hdrDisplayProgram, "gamma");
  keyToggles['o'] = false;
  displayHdr();
  glReadBuffer(GL_BACK);
  const std::vector<float> window = testgl::readPixelsRgba(0, 0, size, size);
  for (int x : {0, 1, 100, 101, size - 3}) {
    const size_t at = (static_cast<size_t>(size / 2) * size + x) * 4;
    EXPECT_NEAR(window[at], 0.5f, 1.5f / 255.0f) << "column " << x;
  }
  ShaderRuntime::destroyProgram(hdrDisplayProgram);
  hdrDisplayProgram = shipped;
  hdrExposure = shippedExposure;
  hdrGamma = shippedGamma;
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
