// Transform records without GL: the random draw order, zeroing and interpolation.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "ifs/ifs.h"

namespace {

// The twelve floats in record order: rot, trans, reserved, scale.
std::vector<float> fieldsOf(const IfsTransform& t) {
  std::vector<float> fields;
  for (const float* group : {t.rot, t.trans, t.reserved, t.scale})
    fields.insert(fields.end(), group, group + 3);
  return fields;
}

IfsTransform makeTransform(const float values[12]) {
  IfsTransform t;
  for (int k = 0; k < 3; ++k) {
    t.rot[k] = values[k];
    t.trans[k] = values[3 + k];
    t.reserved[k] = values[6 + k];
    t.scale[k] = values[9 + k];
  }
  return t;
}

}  // namespace

// srand(1) puts glibc's generator back to its unseeded sequence, so the draws taken here
// are the ones a fresh run of the program starts with.
TEST(TransformRandomize, DrawsInOrderTransReservedRotScalePerAxis) {
  const struct {
    float minScale, maxScale;
  } ranges[] = {{0.0f, 1.0f}, {1.0f, 0.25f}, {-2.0f, 2.0f}};
  for (const auto& range : ranges) {
    std::srand(1);
    double draws[12];
    for (double& d : draws) d = (std::rand() % 32768) / 32767.0;  // the 15-bit draw

    std::srand(1);
    IfsTransform t;
    t.randomize(range.minScale, range.maxScale);

    const float lowScale = std::min(range.minScale, range.maxScale);
    const float highScale = std::max(range.minScale, range.maxScale);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message()
                   << "range " << range.minScale << ".." << range.maxScale << " axis " << k);
      const double* u = draws + 4 * k;
      EXPECT_NEAR(t.trans[k], 2 * u[0] - 1, 1e-6);
      EXPECT_NEAR(t.reserved[k], 2 * u[1] - 1, 1e-6);
      EXPECT_NEAR(t.rot[k], 360 * u[2], 1e-4);
      EXPECT_NEAR(t.scale[k], range.minScale + u[3] * (range.maxScale - range.minScale), 1e-6);
      EXPECT_GE(t.scale[k], lowScale);
      EXPECT_LE(t.scale[k], highScale);
    }
  }
}

TEST(TransformZero, IsIdentityMap) {
  const float values[12] = {10, 20, 30, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 2, 3, 4};
  IfsTransform t = makeTransform(values);
  t.zero();
  EXPECT_EQ(fieldsOf(t), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
  float m[16];
  t.matrix(m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
}

TEST(TransformInterpolate, EndsMidpointAndNoAngleWrap) {
  const float fromValues[12] = {350, 0, 90, -1, 0.5f, 0.25f, -0.75f, 0.125f, 1, 0, 0.5f, 1};
  const float toValues[12] = {10, 360, 45, 1, -0.5f, 0.75f, 0.25f, -1, -1, 1, -2, 2};
  const IfsTransform from = makeTransform(fromValues);
  const IfsTransform to = makeTransform(toValues);
  IfsTransform t;

  t.interpolate(from, to, 0.0f);
  EXPECT_EQ(fieldsOf(t), fieldsOf(from));

  // from + (to - from) * 1 in single precision reproduces the target up to rounding.
  t.interpolate(from, to, 1.0f);
  const std::vector<float> target = fieldsOf(to), reached = fieldsOf(t);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(reached[i], target[i], 1e-4) << "field " << i;

  // 350 -> 10 degrees goes back through 180, never across 360.
  t.interpolate(from, to, 0.5f);
  EXPECT_FLOAT_EQ(t.rot[0], 180.0f);
  EXPECT_FLOAT_EQ(t.rot[1], 180.0f);
  EXPECT_FLOAT_EQ(t.reserved[0], -0.25f);
  EXPECT_FLOAT_EQ(t.scale[2], 1.5f);
}
