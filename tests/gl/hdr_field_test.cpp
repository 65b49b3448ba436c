// The display of a flame tone-mapped as other flame tools do, against the processor's finish:
// scattered hits of many strengths and colours in HDR target 0 must reach the window as
// fieldToneImage computes them with the display's capped kernels, to one level of 255, for
// the estimator on and off, several filters, the gamma threshold, vibrancy, highlight power and
// a background.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "gl_context.h"
#include "platform/platform.h"
#include "post/field_tone.h"
#include "post/post.h"
#include "shader_runtime/shader_runtime.h"

namespace {

constexpr int size = testgl::windowSize;

// Clusters of hits over an empty scene, dense in the middle and sparse around it, some at the
// edges: alpha 0.1 a hit, as the particles draw.
void fillScene(OffscreenBuffer* target, const float background[3]) {
  target->makeCurrent();
  // An empty texel has alpha 1, so a hit's alpha is added to 1 below.
  glClearColor(background[0], background[1], background[2], 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  // A fixed seed gives the same scene on every run and for every case, apart from the background.
  // The generator drops its low 8 bits, which repeat after short periods.
  unsigned random = 4321;
  auto next = [&random](int range) {
    random = random * 1103515245u + 12345u;
    return static_cast<int>((random >> 8) % static_cast<unsigned>(range));
  };
  for (int hit = 0; hit < 3000; ++hit) {
    const bool dense = hit % 3 == 0;
    // The first four hits go to the four corners, where filters reach past the edge. After that
    // every third hit falls in the square from 96 to 159 and the others anywhere.
    const int x = hit < 4 ? (hit % 2) * (size - 1) : dense ? 96 + next(64) : next(size);
    const int y = hit < 4 ? (hit / 2) * (size - 1) : dense ? 96 + next(64) : next(size);
    // Dense texels stand for 1 to 600 hits, alpha up to 60, and sparse ones for 1 to 3, alpha up
    // to 0.3, so that both the narrow and the wide kernels of the estimator have work.
    const float hits = dense ? static_cast<float>(1 + next(600)) : static_cast<float>(1 + next(3));
    const float alpha = 0.1f * hits;
    const float colour[3] = {1, 0.1f * static_cast<float>(next(11)), 0.5f};
    glScissor(x, y, 1, 1);
    // Stores the finished sum in one clear: 3 hits give alpha 0.3, so red is background + 0.3 and
    // alpha 1.3. A clear replaces, so a later hit on the same texel overwrites the earlier one
    // instead of adding to it.
    glClearColor(background[0] + alpha * colour[0], background[1] + alpha * colour[1],
                 background[2] + alpha * colour[2], 1 + alpha);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  target->restoreContext();
}

std::vector<float> readTarget(OffscreenBuffer* target) {
  target->makeCurrent();
  glReadBuffer(currentFrontBuffer());
  std::vector<float> pixels = testgl::readPixelsRgba(0, 0, target->width(), target->height());
  target->restoreContext();
  return pixels;
}

class FieldDisplay : public testing::Test {
 protected:
  void SetUp() override {
    // The shader context and display programs are globals, made by the first test that needs them
    // and kept for the rest; only the scene belongs to a single test.
    if (!shaderContext) {
      ShaderRuntime::setErrorCallback(onShaderError);
      shaderContext = ShaderRuntime::createContext();
    }
    if (!hdrDisplayProgram) loadDisplayShaders();
    scene = createHdrTarget(size, size, "ati_float=32 rgba texture2D");
    glViewport(0, 0, size, size);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
  }
  void TearDown() override { delete scene; }
  OffscreenBuffer* scene = nullptr;
};

}  // namespace

TEST_F(FieldDisplay, WindowPixelsFollowTheProcessorsFinish) {
  const struct {
    const char* name;
    float brightness, gamma, threshold, vibrancy, highlight, estimator, minimum, curve;
    float filter;
    const char* shape;
    float background[3];
  } cases[] = {
      {"the defaults", 4, 4, 0.01f, 1, -1, 9, 0, 0.4f, 0.5f, "gaussian", {0, 0, 0}},
      {"no estimator, wide filter", 4, 4, 0.01f, 1, -1, 0, 0, 0.4f, 2.2f, "gaussian", {0, 0, 0}},
      {"estimator minimum and curve, bspline",
       2,
       2.5f,
       0.3f,
       1,
       1,
       5,
       1,
       0.6f,
       1,
       "bspline",
       {0, 0, 0}},
      {"vibrancy, highlights, background",
       8,
       3,
       0.05f,
       0.4f,
       2,
       9,
       0,
       0.4f,
       0.5f,
       "mitchell",
       {0.2f, 0.1f, 0.4f}},
      {"no filter", 1, 1, 0.01f, 1, 0, 3, 0, 0.4f, 0, "gaussian", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fillScene(scene, c.background);
    // The processor works from the values read back from the target, the same ones the shader
    // samples, so rounding on the way into the target cannot count as a difference.
    const std::vector<float> image = readTarget(scene);
    ToneSettings s;
    // Comes before the assignments below, so that nothing it sets can replace the case's own
    // values.
    useFieldTone(s, 20, 4, 0.1f, c.brightness, c.gamma, c.filter);
    s.gammaThreshold = c.threshold;
    s.vibrancy = c.vibrancy;
    s.highlightPower = c.highlight;
    s.estimationRadius = c.estimator;
    s.estimationMinimum = c.minimum;
    s.estimationCurve = c.curve;
    s.filterShape = filterShapeIndex(c.shape);
    for (int i = 0; i < 3; ++i) s.background[i] = c.background[i];

    // Grey shows up pixels that the display fails to cover.
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawToneMapped(scene, nullptr, s);
    glReadBuffer(GL_BACK);
    const std::vector<float> window = testgl::readPixelsRgba(0, 0, size, size);
    std::vector<unsigned char> expected;
    // The caps on kernel width and filter reach must be the display's own; with others the two
    // sides would spread wide hits differently.
    fieldToneImage(image.data(), size, size, s, expected, 0, fieldDisplayKernelWidth,
                   fieldDisplayFilterReach);

    long lit = 0, off = 0;
    for (size_t pixel = 0; pixel < expected.size() / 3; ++pixel)
      for (int c2 = 0; c2 < 3; ++c2) {
        // The window has four floats from 0 to 1 per pixel, the expected image three bytes, hence
        // the two strides and the factor 255.
        const float shown = window[pixel * 4 + c2] * 255.0f;
        const float wanted = expected[pixel * 3 + c2];
        // One level of difference passes; the extra 0.01 absorbs float error in the scaling, so an
        // exact step of one does not fail.
        if (std::fabs(shown - wanted) > 1.01f) {
          // Only the first five differences are printed, but all are counted for the check after
          // the loop.
          if (++off <= 5)
            ADD_FAILURE() << "pixel " << pixel % size << "," << pixel / size << " channel " << c2
                          << ": " << shown << " where " << wanted;
        }
        if (c2 == 0 && wanted > 8) ++lit;
      }
    EXPECT_EQ(off, 0);
    // Two black images would agree as well, so enough pixels with red above 8 must be present for
    // the comparison to mean something.
    EXPECT_GT(lit, 500) << "the hits are in view";
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
