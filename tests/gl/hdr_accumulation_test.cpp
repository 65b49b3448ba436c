// How far an HDR target can count: identical small additions into a 16-bit float target, as
// the particle passes make them, grow linearly while the sum is small and stop once half a
// step of the half-float grid exceeds the addition. The read-back must follow a CPU
// accumulation rounded to half precision after every addition.
#define GL_GLEXT_PROTOTYPES
#include <cmath>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "gl_context.h"
#include "platform/platform.h"
#include "post/post.h"

namespace {

// The nearest half-float value (ties to even), for the positive range that sums reach.
float roundToHalf(float value) {
  if (value <= 0.0f) return 0.0f;
  int exponent = 0;
  std::frexp(value, &exponent);  // value = m * 2^exponent, m in [0.5, 1)
  const double step = std::ldexp(1.0, std::max(exponent - 11, -24));
  return static_cast<float>(std::nearbyint(value / step) * step);
}

}  // namespace

TEST(HdrAccumulation, SmallAdditionsStopAtTheHalfFloatCeiling) {
  // The point alpha 0.1 of the panel, a colour with channels 1, 0.2 and 0.5, and the
  // accumulation blend of the frame loop: rgb += alpha * colour, a += alpha.
  const float colour[4] = {1.0f, 0.2f, 0.5f, 0.1f};
  const int checkpoints[] = {10, 100, 1000, 2000, 3000, 4000, 6000};
  const int targetSize = 4;
  const int savedWidth = windowWidth, savedHeight = windowHeight;
  windowWidth = windowHeight = targetSize;
  OffscreenBuffer* target = createHdrTarget(targetSize, targetSize);

  target->makeCurrent();
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
  glColor4fv(colour);

  float expected[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int drawn = 0;
  std::vector<std::vector<float>> sums;
  for (int checkpoint : checkpoints) {
    for (; drawn < checkpoint; ++drawn) {
      glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
      for (int i = 0; i < 3; ++i) expected[i] = roundToHalf(expected[i] + colour[i] * colour[3]);
      expected[3] = roundToHalf(expected[3] + colour[3]);
    }
    glReadBuffer(currentFrontBuffer());
    const std::vector<float> pixel = testgl::readPixelsRgba(1, 1, 1, 1);
    sums.push_back(pixel);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(pixel[i], expected[i]) << "after " << checkpoint << " additions, channel " << i;
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  target->restoreContext();
  delete target;
  windowWidth = savedWidth;
  windowHeight = savedHeight;

  // Below one the sum is still close to exact; red (+0.1) stops at 256 after 2207 additions
  // (rounded up by a quarter on the way, between 128 and 256) and green (+0.02) at 64 after
  // 2798: the ceiling of a pixel's count of hits.
  EXPECT_NEAR(sums[0][0], 1.0f, 1e-3f);
  EXPECT_EQ(sums[5][0], 256.0f);
  EXPECT_EQ(sums[6][0], 256.0f);
  EXPECT_EQ(sums[6][1], 64.0f);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
