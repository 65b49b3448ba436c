// The display's tone mapping as arithmetic: one texel in, one colour out, against values
// worked out by hand (the curve's coverage is chosen through the density so that the
// logarithm comes out round).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "app/app.h"
#include "post/post.h"
#include "post/tone_mapping.h"

namespace {

// The density that gives a coverage of c for an alpha sum of 1 at brightness 1.
float densityFor(float coverage) { return std::pow(10.0f, coverage) - 1; }

ToneSettings plain(float coverage) {
  ToneSettings s;
  s.density = densityFor(coverage);
  s.brightness = 1;
  s.gamma = 0.5f;
  s.gammaThreshold = 0;
  s.vibrancy = 1;
  s.highlightPower = 1;
  return s;
}

struct Case {
  const char* name;
  ToneSettings settings;
  std::array<float, 4> texel;
  std::array<float, 3> expected;
};

ToneSettings with(ToneSettings s, void (*change)(ToneSettings&)) {
  change(s);
  return s;
}

TEST(ToneMapping, TexelsToColours) {
  const Case cases[] = {
      {"no hit, black", plain(1), {0, 0, 0, 1}, {0, 0, 0}},
      {"no hit shows the background at its own value",
       with(plain(1),
            [](ToneSettings& s) {
              s.background[0] = 0.2f, s.background[1] = 0.3f, s.background[2] = 0.4f;
            }),
       {0.2f, 0.3f, 0.4f, 1},
       {0.2f, 0.3f, 0.4f}},
      {"full coverage shows the average colour", plain(1), {1, 0.5f, 0, 2}, {1, 0.5f, 0}},
      {"gamma on coverage 0.25 gives half", plain(0.25f), {1, 0.5f, 0, 2}, {0.5f, 0.25f, 0}},
      {"vibrancy 0: gamma per channel",
       with(plain(0.25f), [](ToneSettings& s) { s.vibrancy = 0; }),
       {1, 0.5f, 0, 2},
       {0.5f, 0.3535534f, 0}},
      {"vibrancy 0.5 blends both",
       with(plain(0.25f), [](ToneSettings& s) { s.vibrancy = 0.5f; }),
       {1, 0.5f, 0, 2},
       {0.5f, 0.3017767f, 0}},
      {"linear ramp below the threshold",
       with(plain(0.0625f), [](ToneSettings& s) { s.gammaThreshold = 0.25f; }),
       {1, 1, 1, 2},
       {0.125f, 0.125f, 0.125f}},
      {"above the threshold the curve is plain gamma",
       with(plain(0.0625f), [](ToneSettings& s) { s.gammaThreshold = 0.05f; }),
       {1, 1, 1, 2},
       {0.25f, 0.25f, 0.25f}},
      {"highlight power 1 rolls half way to white at twice full",
       plain(4),
       {1, 0.5f, 0, 2},
       {1, 0.75f, 0.5f}},
      {"highlight power 0 keeps the hue",
       with(plain(4), [](ToneSettings& s) { s.highlightPower = 0; }),
       {1, 0.5f, 0, 2},
       {1, 0.5f, 0}},
      {"negative highlight power clips each channel",
       with(plain(4), [](ToneSettings& s) { s.highlightPower = -1; }),
       {1, 0.5f, 0, 2},
       {1, 1, 0}},
      {"partial coverage lets the background through",
       with(plain(0.25f), [](ToneSettings& s) { s.background[2] = 0.5f; }),
       {1, 0, 0.5f, 2},
       {0.5f, 0, 0.25f}},
      {"blending over the image: the texel is the colour",
       with(plain(1), [](ToneSettings& s) { s.additive = false; }),
       {1.5f, 0.2f, -1, 3},
       {1, 0.2f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<float, 3> colour = toneMapTexel(c.texel.data(), nullptr, c.settings);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(colour[i], c.expected[i], 1e-5f) << "channel " << i;
  }
}

TEST(ToneMapping, GlowAddsTheCurveOfTheBlurredSums) {
  ToneSettings s = plain(0.25f);
  s.glow = 0.5f;
  const float texel[4] = {0, 0, 0, 1};
  const float blurred[3] = {1, 0, 0};  // coverage 0.25, gamma 0.5
  const std::array<float, 3> colour = toneMapTexel(texel, blurred, s);
  EXPECT_NEAR(colour[0], 0.25f, 1e-5f);
  EXPECT_NEAR(colour[1], 0, 1e-6f);
}

TEST(ToneMapping, SettingsScaleDensityBySamplesPerPixel) {
  const float background[3] = {0.1f, 0.2f, 0.3f};
  const ToneSettings s = toneSettings(2, 4, toneDecades, 0.5f, 0.2f, 1.5f, 1, true, 0, background);
  EXPECT_FLOAT_EQ(s.density, 2 / (4 * densityFloor));
  EXPECT_FLOAT_EQ(s.brightness, 1);
  EXPECT_FLOAT_EQ(s.vibrancy, 1);  // clamped to 0..1
  EXPECT_FLOAT_EQ(s.background[2], 0.3f);
  // Twice the samples with twice the hits is the same picture: the image converges.
  const ToneSettings twice = toneSettings(2, 8, toneDecades, 0.5f, 0.2f, 1, 1, true, 0, background);
  EXPECT_FLOAT_EQ(toneCoverage(2, twice), toneCoverage(1, s));
  // Below one sample per pixel the density is scaled as for one.
  const ToneSettings sparse =
      toneSettings(1, 0.01, toneDecades, 0.5f, 0.2f, 1, 1, true, 0, background);
  EXPECT_FLOAT_EQ(sparse.density, 1 / densityFloor);
}

TEST(ToneMapping, GammaCurveMeetsItsRampAtTheThreshold) {
  EXPECT_FLOAT_EQ(gammaCurve(0.04f, 0.5f, 0.04f), 0.2f);
  EXPECT_FLOAT_EQ(gammaCurve(0.02f, 0.5f, 0.04f), 0.1f);
  EXPECT_FLOAT_EQ(gammaCurve(0, 0.5f, 0.04f), 0);
  EXPECT_FLOAT_EQ(gammaCurve(-1, 0.5f, 0.04f), 0);
}

}  // namespace

namespace {

// A 7 x 7 image cleared to (0, 0, 0, 1) with one hit of alpha 0.1 and colour 1 at (3, 3).
std::vector<float> speckImage() {
  std::vector<float> image(7 * 7 * 4, 0.0f);
  for (size_t i = 3; i < image.size(); i += 4) image[i] = 1;
  float* speck = &image[(3 * 7 + 3) * 4];
  speck[0] = speck[1] = speck[2] = 0.1f;
  speck[3] = 1.1f;
  return image;
}

TEST(DensityEstimation, SpecksSpreadDenseTexelsStay) {
  ToneSettings s;
  s.density = 10;  // the speck: 1 + 10 x 0.1 = 2, radius 3 / 2^0.4 = 2.27
  const std::vector<float> image = speckImage();
  struct {
    const char* name;
    float radius, filter;
    int x, y;
    float expected;  // red and (less 1) alpha sum of the estimate
  } cases[] = {
      {"off: the texel itself", 0, 0, 3, 3, 0.1f},
      // weights 1, 4 x 0.8065, 4 x 0.6131, 4 x 0.2262, 8 x 0.0327: sum 7.8450
      {"the speck keeps a share of itself", estimationReach, 0, 3, 3, 0.0127470f},
      // empty: radius 3, weights sum 13.8889; the speck's weight 1 - 1/9
      {"an empty neighbour takes a share", estimationReach, 0, 4, 3, 0.0064f},
      {"an empty texel past the reach stays empty", estimationReach, 0, 0, 0, 0},
      {"where estimation spreads, the filter stays out", estimationReach, 1, 3, 3, 0.0127470f},
      // Filter radius 1: weights e^(-2 d^2) over 3 x 3, 1 + 4 x 0.135335 + 4 x 0.018316
      {"filter: the speck keeps most of itself", 0, 1, 3, 3, 0.0619347f},
      {"filter: a side neighbour", 0, 1, 4, 3, 0.00838195f},
      {"filter: a corner neighbour", 0, 1, 4, 4, 0.00113437f},
      {"filter: past its reach nothing", 0, 1, 5, 3, 0},
      // Radius 2: e^(-d^2 / 2) over 5 x 5, sum 6.168924
      {"filter radius 2: two texels away", 0, 2, 5, 3, 0.00219382f},
      // Radius 9 acts as 3: e^(-2 d^2 / 9) over 7 x 7, sum 13.648369
      {"filter past the reach: as at the reach", 0, 9, 3, 3, 0.00732689f},
      {"a filter too small to matter: the texel itself", 0, 1e-20f, 3, 3, 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.estimationRadius = c.radius;
    s.filterRadius = c.filter;
    const std::array<float, 4> estimate = estimateTexel(image.data(), 7, 7, c.x, c.y, s);
    EXPECT_NEAR(estimate[0], c.expected, 1e-6f);
    EXPECT_NEAR(estimate[3] - 1, c.expected, 1e-6f);
  }

  s.estimationRadius = estimationReach;
  s.filterRadius = 0;
  s.density = 1000;  // 1 + 100: radius 0.47, below half a pixel
  EXPECT_LT(estimationRadius(0.1f, s), 0.5f);
  EXPECT_FLOAT_EQ(estimateTexel(image.data(), 7, 7, 3, 3, s)[0], 0.1f);
  s.filterRadius = 1;  // there the filter antialiases instead
  EXPECT_NEAR(estimateTexel(image.data(), 7, 7, 3, 3, s)[0], 0.0619347f, 1e-6f);
}

}  // namespace

namespace {

TEST(DisplayToneSettings, AdditiveOnlyWhereHitsAddUp) {
  AppState app;
  struct {
    const char* name;
    bool blend, over, smooth, quality;
    int mode;
    bool additive;
  } cases[] = {
      {"additive points", true, false, true, true, 1, true},
      {"blending over the image", true, true, true, true, 1, false},
      {"no blending", false, false, true, true, 1, false},
      {"smoothed lines blend over", true, false, true, false, 3, false},
      {"plain lines add", true, false, false, false, 3, true},
      {"high quality draws points whatever the mode", true, false, true, true, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.keyToggles['b'] = c.blend;
    app.keyToggles['B'] = c.over;
    app.keyToggles['l'] = c.smooth;
    app.keyToggles['e'] = true;
    app.highQuality = c.quality;
    app.renderMode = c.mode;
    const ToneSettings settings = windowToneSettings(app, 1);
    EXPECT_EQ(settings.additive, c.additive);
    // Density estimation only where the image holds densities.
    EXPECT_EQ(settings.estimationRadius > 0, c.additive);
  }
}

}  // namespace
