// The HDR display against the CPU tone mapping: known contents in HDR target 0 (and the glow
// that renderGlow makes of them) must reach the window as the tone mapping's arithmetic says,
// for the samples per pixel, the display values, the blend modes, the clear colour and the
// glow, through the full display programs and through those without the parts left idle; a
// replacement shader that reads between texels gets the bilinear scene it was promised.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app.h"
#include "gl/extensions.h"
#include "gl_context.h"
#include "platform/platform.h"
#include "post/post.h"
#include "post/tone_mapping.h"
#include "shader_runtime/shader_runtime.h"

namespace {

constexpr int size = testgl::windowSize;
constexpr int blockWidth = size / 4, blockHeight = size / 2;

// Accumulated texels (rgb = clear + sum(alpha * colour), a = 1 + sum(alpha)), one per block
// of a 4 x 2 layout: empty, one faint hit, a few hits, a dense core, a coloured clear with no
// hit, a target that counted from alpha 0, unequal channels, a very dense core.
const float blockTexels[8][4] = {
    {0.0f, 0.0f, 0.0f, 1.0f},     {0.1f, 0.05f, 0.025f, 1.1f},      {2.0f, 1.0f, 0.5f, 3.0f},
    {50.0f, 25.0f, 12.5f, 51.0f}, {0.2f, 0.3f, 0.4f, 1.0f},         {0.05f, 0.05f, 0.05f, 0.05f},
    {0.3f, 2.0f, 4.0f, 7.0f},     {900.0f, 200.0f, 10.0f, 1001.0f},
};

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
    app.windowWidth = app.windowHeight = size;
    app.varnHardware = true;
    createHdrTargets(app.hdrTargets, size, size);
    buildBlurPrograms(5.0f, size, size);
    glViewport(0, 0, size, size);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
  }

  void TearDown() override {
    for (OffscreenBuffer*& target : app.hdrTargets) {
      delete target;
      target = nullptr;
    }
    displaySkipsIdleBranches = true;
    ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  }

  // The glow that renderGlow makes of target 0, read back; empty when off.
  std::vector<float> glowOf(bool on) {
    if (!on) return {};
    renderGlow(app.hdrTargets[0], app.hdrTargets[1], app.hdrTargets[2]);
    return readTarget(app.hdrTargets[1]);
  }

  // The window's pixels after a display drawn over grey.
  std::vector<float> displayed(const std::function<void()>& display) {
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    display();
    glReadBuffer(GL_BACK);
    return testgl::readPixelsRgba(0, 0, size, size);
  }

  AppState app;
};

}  // namespace

TEST_F(HdrDisplay, WindowPixelsFollowTheToneMapping) {
  const struct {
    const char* name;
    bool glowOn, over, blend, estimation;
    double samples;
    float exposure, gamma, glow, brightness, vibrancy, highlight;
    float clear[3];
  } cases[] = {
      {"defaults", false, false, true, false, 2.5, 1, 0.5f, 0.5f, 1, 1, 1, {0, 0, 0}},
      {"more samples", false, false, true, false, 40, 1, 0.5f, 0.5f, 1, 1, 1, {0, 0, 0}},
      {"glow", true, false, true, false, 2.5, 1, 0.5f, 0.5f, 1, 1, 1, {0, 0, 0}},
      {"bright, per channel", false, false, true, false, 1, 2.5f, 1, 0.5f, 4, 0, 1, {0, 0, 0}},
      {"clipping highlights",
       false,
       false,
       true,
       false,
       0.1,
       1,
       0.5f,
       0.5f,
       6,
       0.5f,
       -1,
       {0, 0, 0}},
      {"clear colour", false, false, true, false, 2.5, 1, 0.5f, 0.5f, 1, 1, 1, {0.2f, 0.3f, 0.4f}},
      {"glow, strong", true, false, true, false, 0.5, 0.3f, 0.8f, 1, 2, 1, 2, {0, 0, 0}},
      {"blending over the image", false, true, true, false, 2.5, 1, 0.5f, 0.5f, 1, 1, 1, {0, 0, 0}},
      {"no blending", false, false, false, false, 2.5, 1, 0.5f, 0.5f, 1, 1, 1, {0, 0, 0}},
      {"density estimation", false, false, true, true, 2.5, 1, 0.5f, 0.5f, 1, 1, 1, {0, 0, 0}},
      {"density estimation, faint",
       false,
       false,
       true,
       true,
       400,
       1,
       0.5f,
       0.5f,
       1,
       1,
       1,
       {0.1f, 0, 0}},
      {"density estimation, glow", true, false, true, true, 40, 1, 0.5f, 0.5f, 1, 1, 1, {0, 0, 0}},
  };
  fillBlocks(app.hdrTargets[0]);
  const std::vector<float> scene = readTarget(app.hdrTargets[0]);
  // The scene target is really float: values above one survive.
  EXPECT_NEAR(scene[(blockHeight / 2 * size + 3 * blockWidth + blockWidth / 2) * 4], 50.0f, 0.05f);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.samplesPerPixel = c.samples;
    app.exposure = c.exposure;
    app.displayGamma = c.gamma;
    app.glow = c.glow;
    app.brightness = c.brightness;
    app.vibrancy = c.vibrancy;
    app.highlightPower = c.highlight;
    app.keyToggles['o'] = c.glowOn;
    app.keyToggles['b'] = c.blend;
    app.keyToggles['B'] = c.over;
    app.keyToggles['e'] = c.estimation;
    for (int i = 0; i < 3; ++i) app.clearColor[i] = c.clear[i];
    const std::vector<float> glowImage = glowOf(c.glowOn);
    // The programs without density estimation or gamma per channel stand in for the full ones
    // where those are off: the whole window must come out the same, to the 8 bits of a channel.
    std::vector<float> windows[2];
    for (bool skips : {false, true}) {
      displaySkipsIdleBranches = skips;
      windows[skips] = displayed([this] { displayWindowHdr(app); });
    }
    const std::vector<float>& window = windows[true];
    float largestDifference = 0;
    for (size_t i = 0; i < window.size(); ++i)
      largestDifference = std::max(largestDifference, std::fabs(window[i] - windows[false][i]));
    EXPECT_LT(largestDifference, 0.5f / 255.0f) << "with the full display programs";

    const ToneSettings settings = windowToneSettings(app, c.samples);
    // Block centres and block corners: inside each block and next to its neighbours.
    for (int block = 0; block < 8; ++block) {
      const int x0 = (block % 4) * blockWidth, y0 = (block / 4) * blockHeight;
      for (const auto& [x, y] :
           {std::pair{x0 + blockWidth / 2, y0 + blockHeight / 2}, std::pair{x0 + 1, y0 + 1},
            std::pair{x0 + blockWidth - 2, y0 + 3}}) {
        const size_t at = (static_cast<size_t>(y) * size + x) * 4;
        const std::array<float, 4> texel = estimateTexel(scene.data(), size, size, x, y, settings);
        const auto expected =
            toneMapTexel(texel.data(), c.glowOn ? &glowImage[at] : nullptr, settings);
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(window[at + i], expected[i], 2.5f / 255.0f)
              << "block " << block << " pixel " << x << "," << y << " channel " << i;
      }
    }
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// Lone hits of many strengths over an empty scene, some at the edges: the spatial filter
// spreads each one as the CPU's texel read says, alone, where density estimation leaves a texel
// alone, and in the glow's program.
TEST_F(HdrDisplay, SpatialFilterSpreadsHitsAsTheTexelReadSays) {
  app.hdrTargets[0]->makeCurrent();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  unsigned random = 12345;
  auto next = [&random](int range) {
    random = random * 1103515245u + 12345u;
    return static_cast<int>((random >> 8) % static_cast<unsigned>(range));
  };
  for (int hit = 0; hit < 400; ++hit) {
    const int x = hit < 8 ? (hit % 2) * (size - 1) : next(size);
    const int y = hit < 8 ? (hit / 2 % 2) * (size - 1) : next(size);
    const float alpha = 0.01f * static_cast<float>(1 + next(400));
    glScissor(x, y, 1, 1);
    glClearColor(alpha, alpha * 0.5f, alpha * 0.25f, 1 + alpha);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  app.hdrTargets[0]->restoreContext();
  const std::vector<float> scene = readTarget(app.hdrTargets[0]);

  const struct {
    const char* name;
    float radius;
    bool estimation, glowOn;
  } cases[] = {
      {"radius 1", 1, false, false},
      {"radius 2.5", 2.5f, false, false},
      {"with density estimation", 1, true, false},
      {"with the glow", 1.5f, false, true},
      {"too small to matter", 1e-20f, false, false},
  };
  app.keyToggles['b'] = true;
  app.keyToggles['B'] = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.keyToggles['e'] = c.estimation;
    ToneSettings settings = windowToneSettings(app, 40);
    settings.filterRadius = c.radius;
    settings.glow = 0.5f;
    const std::vector<float> glowImage = glowOf(c.glowOn);
    const std::vector<float> window = displayed([&] {
      drawToneMapped(app.hdrTargets[0], c.glowOn ? app.hdrTargets[1] : nullptr, settings);
    });

    long lit = 0, hits = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const size_t at = (static_cast<size_t>(y) * size + x) * 4;
        const std::array<float, 4> texel = estimateTexel(scene.data(), size, size, x, y, settings);
        const auto expected =
            toneMapTexel(texel.data(), c.glowOn ? &glowImage[at] : nullptr, settings);
        for (int i = 0; i < 3; ++i)
          ASSERT_NEAR(window[at + i], expected[i], 2.5f / 255.0f)
              << "pixel " << x << "," << y << " channel " << i;
        if (window[at] > 0) ++lit;
        if (scene[at + 3] > 1) ++hits;
      }
    if (c.radius >= smallestFilterRadius)
      EXPECT_GT(lit, 4 * hits) << "the filter spreads every hit over its neighbours";
    else
      EXPECT_EQ(lit, hits) << "every hit stays where it is";
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(HdrDisplay, GlowOffLeavesTextureUnitOneAlone) {
  GLuint unitOneTexture = 0;
  glGenTextures(1, &unitOneTexture);
  ext::glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, unitOneTexture);
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);

  fillBlocks(app.hdrTargets[0]);
  for (bool glowKey : {false, true}) {
    app.keyToggles['o'] = glowKey;
    app.varnHardware = !glowKey;  // the glow needs both: neither combination may touch unit 1
    displayWindowHdr(app);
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
  app.hdrTargets[0]->makeCurrent();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(1, 1, 1, 1);
  for (int x = 0; x < size; x += 2) {
    glScissor(x, 0, 1, size);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  app.hdrTargets[0]->restoreContext();

  // The replacement is found first, in the working directory, as a user's edited copy would be.
  char directory[] = "/tmp/emberlace-display-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string shaders = std::string(directory) + "/shaders";
  mkdir(shaders.c_str(), 0755);
  char* const original = getcwd(nullptr, 0);
  ASSERT_NE(original, nullptr);
  {
    std::ifstream fixture("tests/fixtures/vesk/display_between_texels.vesk");
    std::ofstream(shaders + "/display_hdr.vesk") << fixture.rdbuf();
    std::ifstream glowShader("shaders/display_glow.vesk");
    std::ofstream(shaders + "/display_glow.vesk") << glowShader.rdbuf();
  }
  ASSERT_EQ(chdir(directory), 0);
  loadDisplayShaders();
  ASSERT_EQ(chdir(original), 0);
  std::free(original);
  app.keyToggles['o'] = false;
  displayWindowHdr(app);
  glReadBuffer(GL_BACK);
  const std::vector<float> window = testgl::readPixelsRgba(0, 0, size, size);
  for (int x : {0, 1, 100, 101, size - 3}) {
    const size_t at = (static_cast<size_t>(size / 2) * size + x) * 4;
    EXPECT_NEAR(window[at], 0.5f, 1.5f / 255.0f) << "column " << x;
  }
  loadDisplayShaders();
  for (const char* name : {"/display_hdr.vesk", "/display_glow.vesk"})
    std::remove((shaders + name).c_str());
  rmdir(shaders.c_str());
  rmdir(directory);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
