// How far an HDR target can count: identical small additions into a 16-bit float target, as
// the particle passes make them, grow linearly while the sum is small and stop once half a
// step of the half-float grid exceeds the addition. The read-back must follow a CPU
// accumulation rounded to half precision after every addition.
#define GL_GLEXT_PROTOTYPES
#include <algorithm>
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

// A half-float value of the positive range that sums reach: the nearest (ties to even) or
// the next toward zero.
float roundToHalf(float value, bool towardZero) {
  if (value <= 0.0f) return 0.0f;
  int exponent = 0;
  std::frexp(value, &exponent);  // value = m * 2^exponent, m in [0.5, 1)
  const double step = std::ldexp(1.0, std::max(exponent - 11, -24));
  const double steps = value / step;
  return static_cast<float>((towardZero ? std::floor(steps) : std::nearbyint(steps)) * step);
}

// The accumulation of the CPU: a + alpha * colour per channel, rounded after every addition.
struct HalfAccumulator {
  bool towardZero;
  float sum[4] = {0.0f, 0.0f, 0.0f, 1.0f};

  void add(const float colour[4]) {
    for (int i = 0; i < 3; ++i) sum[i] = roundToHalf(sum[i] + colour[i] * colour[3], towardZero);
    sum[3] = roundToHalf(sum[3] + colour[3], towardZero);
  }
  bool matches(const std::vector<float>& pixel) const {
    return std::equal(sum, sum + 4, pixel.begin());
  }
};

}  // namespace

TEST(HdrAccumulation, SmallAdditionsStopAtTheHalfFloatCeiling) {
  // The point alpha 0.1 of the panel, a colour with channels 1, 0.2 and 0.5, and the
  // accumulation blend of the frame loop: rgb += alpha * colour, a += alpha.
  const float colour[4] = {1.0f, 0.2f, 0.5f, 0.1f};
  const int checkpoints[] = {10, 100, 1000, 2000, 3000, 4000, 6000};
  const int targetSize = 4;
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

  HalfAccumulator nearest{false}, truncated{true};
  bool followsNearest = true, followsTruncated = true;
  int drawn = 0;
  std::vector<std::vector<float>> sums;
  for (int checkpoint : checkpoints) {
    for (; drawn < checkpoint; ++drawn) {
      glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
      nearest.add(colour);
      truncated.add(colour);
    }
    glReadBuffer(currentFrontBuffer());
    sums.push_back(testgl::readPixelsRgba(1, 1, 1, 1));
    followsNearest = followsNearest && nearest.matches(sums.back());
    followsTruncated = followsTruncated && truncated.matches(sums.back());
    EXPECT_TRUE(followsNearest || followsTruncated)
        << "after " << checkpoint << " additions: " << sums.back()[0] << " " << sums.back()[1]
        << " " << sums.back()[2] << " " << sums.back()[3];
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  target->restoreContext();
  delete target;

  // The ceiling of a pixel's count of hits. Rounding to nearest, red (+0.1) stops at 256 after
  // 2207 additions and green (+0.02) at 64 after 2798; truncating, red stops at 128 after
  // 1703 and green at 32 after 1945. Below one the sum stays within a few thousandths.
  EXPECT_NEAR(sums[0][0], 1.0f, 3e-3f);
  const float redCeiling = followsNearest ? 256.0f : 128.0f;
  const float greenCeiling = followsNearest ? 64.0f : 32.0f;
  EXPECT_EQ(sums[5][0], redCeiling);
  EXPECT_EQ(sums[6][0], redCeiling);
  EXPECT_EQ(sums[6][1], greenCeiling);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
