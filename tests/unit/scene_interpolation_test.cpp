// Flames in between two flames: exactly the first at t = 0 and the second at t = 1 (the whole
// written document alike), every number half way at t = 1/2 (another tool's tone settings
// too), transforms that only one flame has standing in at weight 0, a final transform that only
// one has standing in as the identity.
#include <gtest/gtest.h>

#include "scene/scene.h"

namespace {

SceneTransform transform(double shift, double weight, double color, const char* variation) {
  SceneTransform t;
  t.coefs = {0.5, 0.1, -0.1, 0.5, shift, 0.2};
  t.weight = weight;
  t.color = color;
  t.colorSpeed = 0.5;
  t.variations = {{variation, 1}};
  t.values = std::array<float, 12>{10, 20, 30, 0.1f, 0.2f, 0.3f, 0, 0, 0, 1, 1, 1};
  t.affine = std::array<float, 12>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  return t;
}

Flame keyframe(int transforms, double shift) {
  Flame flame;
  flame.center = {shift, -shift};
  flame.scale = 100 + 100 * shift;
  flame.background = {0, 0, shift / 4};
  flame.filter = 1 + shift / 2;
  flame.gammaThreshold = 0.01 + shift / 10;
  flame.estimatorRadius = 9 + shift;
  flame.estimatorMinimum = shift;
  flame.estimatorCurve = 0.4 + shift / 10;
  for (int i = 0; i < transforms; ++i)
    flame.transforms.push_back(transform(shift + i, 1 + i, 0.25 * i, i % 2 ? "swirl" : "linear"));
  std::array<unsigned char, 768> palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<unsigned char>(shift * 50);
  flame.palette = palette;
  flame.viewer.camera = std::array<float, 6>{0, 0, static_cast<float>(-3 - shift), 0, 0, 0};
  flame.viewer.parameters["alpha"].numbers = {static_cast<float>(shift) / 4};
  flame.viewer.parameters["iterations"].numbers = {static_cast<float>(10 + shift)};
  flame.viewer.parameters["render mode"].numbers = {static_cast<float>(shift)};
  return flame;
}

TEST(SceneInterpolation, EndsAreTheKeyframesExactly) {
  const Flame a = keyframe(2, 0.3), b = keyframe(3, 1.7);
  EXPECT_EQ(formatFlames({interpolateFlames(a, b, 0)}), formatFlames({a}));
  EXPECT_EQ(formatFlames({interpolateFlames(a, b, 1)}), formatFlames({b}));
}

TEST(SceneInterpolation, HalfWayIsHalfWayForEveryKindOfValue) {
  const Flame a = keyframe(2, 0), b = keyframe(2, 2);
  const Flame half = interpolateFlames(a, b, 0.5);
  EXPECT_DOUBLE_EQ(half.center[0], 1);
  EXPECT_DOUBLE_EQ(half.scale, 200);
  EXPECT_DOUBLE_EQ(half.background[2], 0.25);
  EXPECT_DOUBLE_EQ(*half.filter, 1.5);
  EXPECT_DOUBLE_EQ(half.gammaThreshold, 0.11);
  EXPECT_DOUBLE_EQ(*half.estimatorRadius, 10);
  EXPECT_DOUBLE_EQ(half.estimatorMinimum, 1);
  EXPECT_DOUBLE_EQ(half.estimatorCurve, 0.5);
  ASSERT_EQ(half.transforms.size(), 2u);
  EXPECT_DOUBLE_EQ(half.transforms[1].coefs[4], 2);  // shift + 1: 1 and 3
  EXPECT_EQ((*half.palette)[10], 50);
  EXPECT_FLOAT_EQ((*half.viewer.camera)[2], -4);
  EXPECT_FLOAT_EQ(half.viewer.find("alpha")->numbers[0], 0.25f);
  EXPECT_FLOAT_EQ(half.viewer.find("iterations")->numbers[0], 11);
  EXPECT_FLOAT_EQ(half.viewer.find("render mode")->numbers[0], 0);  // a step: a's
}

TEST(SceneInterpolation, DifferentTransformCountsFadeAtWeightZero) {
  const Flame two = keyframe(2, 0), three = keyframe(3, 0);
  struct {
    double t;
    double thirdWeight;
  } cases[] = {{0.25, 0.75}, {0.5, 1.5}, {0.75, 2.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const Flame between = interpolateFlames(two, three, c.t);
    ASSERT_EQ(between.transforms.size(), 3u);
    // The third map is the one the second flame has; only its weight grows from 0 (3 at t = 1).
    EXPECT_EQ(between.transforms[2].coefs, three.transforms[2].coefs);
    EXPECT_DOUBLE_EQ(between.transforms[2].weight, c.thirdWeight);
    // And back: from three transforms to two it fades out.
    EXPECT_DOUBLE_EQ(interpolateFlames(three, two, 1 - c.t).transforms[2].weight, c.thirdWeight);
  }
}

TEST(SceneInterpolation, VariationsBlendByName) {
  Flame a = keyframe(1, 0), b = keyframe(1, 0);
  b.transforms[0].variations = {{"julia", 1}};
  const Flame half = interpolateFlames(a, b, 0.5);
  ASSERT_EQ(half.transforms[0].variations.size(), 2u);
  for (const VariationWeight& v : half.transforms[0].variations) {
    SCOPED_TRACE(v.name);
    EXPECT_DOUBLE_EQ(v.weight, 0.5);
  }
}

// A parameter that one side lacks moves from or to its default.
TEST(SceneInterpolation, ParametersBlendFromTheirDefaults) {
  Flame a = keyframe(1, 0), b = keyframe(1, 0);
  a.transforms[0].variations = b.transforms[0].variations = {{"julian", 1}};
  a.transforms[0].parameters = {{"julian_power", 3}};
  b.transforms[0].parameters = {{"julian_dist", 0}};
  const Flame half = interpolateFlames(a, b, 0.5);
  EXPECT_EQ(half.transforms[0].parameters,
            (std::map<std::string, double>{{"julian_dist", 0.5}, {"julian_power", 2}}));
  EXPECT_EQ(interpolateFlames(a, b, 0.75).transforms[0].parameters.at("julian_power"), 1.5);
}

TEST(SceneInterpolation, AFinalTransformOfOneSideGrowsFromTheIdentity) {
  Flame a = keyframe(1, 0), b = keyframe(1, 0);
  SceneTransform final = transform(0, 1, 0.5, "linear");
  final.coefs = {2, 0, 0, 2, 1, 0};
  b.finalTransform = final;
  const Flame half = interpolateFlames(a, b, 0.5);
  ASSERT_TRUE(half.finalTransform);
  const std::array<double, 6> expected = {1.5, 0, 0, 1.5, 0.5, 0};
  EXPECT_EQ(half.finalTransform->coefs, expected);
  EXPECT_DOUBLE_EQ(half.finalTransform->colorSpeed, 0.25);  // from 0: the colour stays
  EXPECT_FALSE(interpolateFlames(a, b, 0).finalTransform);
}

TEST(SceneInterpolation, XaosRowsZoomAndTheFieldsSettingsMix) {
  Flame a = keyframe(2, 0), b = keyframe(2, 0);
  a.transforms[0].chaos = {0, 3};
  b.transforms[1].chaos = {2};
  a.zoom = 1;
  a.gammaThreshold = 0.03;
  b.estimatorCurve = 0.8;
  a.estimatorRadius = 4;
  b.estimatorRadius = 8;
  std::array<unsigned char, 256> alpha{};
  b.paletteAlpha = alpha;
  const Flame half = interpolateFlames(a, b, 0.5);
  // A missing multiplier is 1: it leaves the weight as it is.
  EXPECT_EQ(half.transforms[0].chaos, (std::vector<double>{0.5, 2}));
  EXPECT_EQ(half.transforms[1].chaos, (std::vector<double>{1.5}));
  EXPECT_DOUBLE_EQ(half.zoom, 0.5);
  EXPECT_DOUBLE_EQ(half.gammaThreshold, 0.02);
  EXPECT_DOUBLE_EQ(half.estimatorCurve, 0.6);
  EXPECT_EQ(half.estimatorRadius, 6.0);
  ASSERT_TRUE(half.paletteAlpha);
  EXPECT_EQ((*half.paletteAlpha)[7], 128);  // opaque (255) half way to 0, rounded
}

}  // namespace
