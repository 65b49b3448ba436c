// Refinement on the real renderer: high-quality frames added to one 32-bit target give the
// sum of the same frames drawn apart (nothing lost, nothing drawn twice), later frames bring
// fresh samples while frame 0 is always the same, the 32-bit scene target keeps adding small
// hits long after a 16-bit one would have stopped, and a render in tiles is the render whole.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "gl_context.h"
#include "ifs_fixture.h"
#include "post/post.h"
#include "render/render.h"

namespace {

constexpr int size = 64;

class Refinement : public testing::Test {
 protected:
  void SetUp() override {
    IfsSystem& ifs = ifstest::system(32, 32);
    ifs.resetParticles(2, 2, 2, -1, -1, -1);
    ifstest::setTransforms(ifs, 7);
    ifs.buildUpdateProgram(3, 3);
    app.ifsSystem = &ifs;
    app.keyToggles['b'] = true;
  }
  AppState app;

  // A 32-bit scene target with the window's kind of view of the flame, cleared as the frame
  // clears it.
  std::unique_ptr<OffscreenBuffer> cleared() {
    std::unique_ptr<OffscreenBuffer> target(
        createHdrTarget(size, size, "ati_float=32 rgba texture2D"));
    target->makeCurrent();
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.06, 0.06, -0.06, 0.06, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    target->restoreContext();
    return target;
  }

  std::vector<float> frames(std::initializer_list<int> numbers) {
    std::unique_ptr<OffscreenBuffer> target = cleared();
    for (int frame : numbers) addRefinementFrame(renderState(app, size, size), target.get(), frame);
    return ifstest::readBuffer(target.get(), size, size);
  }
};

double alphaSum(const std::vector<float>& image) {
  double sum = 0;
  for (size_t i = 3; i < image.size(); i += 4) sum += image[i] - 1.0;
  return sum;
}

TEST_F(Refinement, AddedFramesSumTheSeparateFrames) {
  const std::vector<float> first = frames({0}), second = frames({1}), both = frames({0, 1});
  ASSERT_GT(alphaSum(first), 10.0) << "the flame must be in view";
  int differing = 0;
  for (size_t i = 0; i < both.size(); ++i) {
    const bool isAlpha = i % 4 == 3;
    const double expected = first[i] + second[i] - (isAlpha ? 1.0 : 0.0);
    ASSERT_NEAR(both[i], expected, 1e-4 * (1 + std::fabs(expected))) << "value " << i;
    if (first[i] != second[i]) ++differing;
  }
  EXPECT_GT(differing, 100) << "frame 1 drew the same samples as frame 0";
  EXPECT_EQ(frames({0}), first) << "frame 0 is always the same";
}

TEST_F(Refinement, SceneTargetKeepsAddingSmallHits) {
  // 4000 hits of alpha 0.1 on every pixel: a 16-bit float stops adding 0.1 at 256.
  OffscreenBuffer* targets[3] = {};
  createHdrTargets(targets, 8, 8);
  targets[0]->makeCurrent();
  glViewport(0, 0, 8, 8);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(0.1f, 0.05f, 0.0f, 0.1f);
  for (int hit = 0; hit < 4000; ++hit) glRectf(-1, -1, 1, 1);
  glDisable(GL_BLEND);
  targets[0]->restoreContext();
  const std::vector<float> image = ifstest::readBuffer(targets[0], 8, 8);
  EXPECT_NEAR(image[3], 401.0f, 0.5f);
  EXPECT_NEAR(image[0], 400.0f, 0.5f);
  for (OffscreenBuffer* target : targets) delete target;
}

TEST_F(Refinement, TilesJoinWithoutSeams) {
  if (!hdrDisplayProgram) loadDisplayShaders();
  // The filter and density estimation read texels past a tile's edge: its margin holds them,
  // also as wide as another tool's estimator and filter reach.
  const struct {
    const char* name;
    float filter;
    bool estimation, field;
    int supersample;
  } cases[] = {{"unfiltered", 0, false, false, 1},
               {"filtered", 1, false, false, 1},
               {"wide, estimated", 3, true, false, 1},
               {"another tool's estimator and filter", 1.5f, false, true, 1},
               {"another tool's, supersampled", 1, false, true, 2}};
  const float ownBrightness = app.brightness, ownGamma = app.displayGamma;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.renderFilterRadius = c.filter;
    app.keyToggles['e'] = c.estimation;
    app.fieldTone.on = c.field;
    app.fieldTone.supersample = c.supersample;
    // Another tool's defaults, with few samples: sparse pixels spread far across the seams.
    app.brightness = c.field ? 4.0f : ownBrightness;
    app.displayGamma = c.field ? 4.0f : ownGamma;
    RenderRequest whole;
    whole.width = 64;
    whole.height = 48;
    whole.quality = c.field ? 1 : 4;
    RenderRequest tiled = whole;
    // Targets of 32 with their margins: six tiles, the last row short (more where the margins
    // are wider); 64 for twice the texels.
    tiled.maxTileSide = 32 * c.supersample;
    std::vector<unsigned char> wholeImage, tiledImage;
    std::string error;
    ASSERT_TRUE(renderScene(renderState(app, whole.width, whole.height), whole, wholeImage, error))
        << error;
    ASSERT_TRUE(renderScene(renderState(app, tiled.width, tiled.height), tiled, tiledImage, error))
        << error;
    ASSERT_EQ(wholeImage.size(), tiledImage.size());

    long lit = 0, differing = 0, wholeSum = 0, tiledSum = 0;
    for (size_t pixel = 0; pixel < wholeImage.size(); pixel += 3) {
      bool same = true;
      for (int channel = 0; channel < 3; ++channel) {
        same = same && wholeImage[pixel + channel] == tiledImage[pixel + channel];
        wholeSum += wholeImage[pixel + channel];
        tiledSum += tiledImage[pixel + channel];
      }
      if (wholeImage[pixel] | wholeImage[pixel + 1] | wholeImage[pixel + 2]) ++lit;
      if (!same) ++differing;
    }
    EXPECT_GT(lit, 200) << "the flame must be in view";
    // NOTE: a point that projects within a rounding error of a tile's pixel edge may fall on
    // the other side; everything else is the same picture.
    EXPECT_LE(differing, lit / 50);
    EXPECT_NEAR(static_cast<double>(tiledSum), static_cast<double>(wholeSum), 0.02 * wholeSum);
  }
}

}  // namespace
