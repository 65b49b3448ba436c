// Other flame tools' tone mapping, density estimation and filter on the processor, against the
// pixel values their reference renderer gave for small test flames: a uniform unit square, a
// lone hit, a single point through each filter shape.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "post/field_tone.h"

namespace {

constexpr float alphaPerHit = 0.1f;

// Another tool's defaults, for an image of `samples` samples drawn at `pixelsPerUnit`.
ToneSettings fieldSettings(double samples, double pixelsPerUnit) {
  ToneSettings s;
  s.field = true;
  s.density = static_cast<float>(pixelsPerUnit * pixelsPerUnit / (samples * alphaPerHit));
  s.hitsPerAlpha = 1 / alphaPerHit;
  s.brightness = 4;
  s.gamma = 1.0f / 4;
  s.gammaThreshold = 0.01f;
  s.vibrancy = 1;
  s.highlightPower = -1;
  s.estimationRadius = 9;
  s.estimationMinimum = 0;
  s.estimationCurve = 0.4f;
  s.filterRadius = 0.5f;
  s.filterShape = filterShapeIndex("gaussian");
  return s;
}

// A w x h image cleared to (0, 0, 0, 1) with `hits` hits of one colour at each listed texel.
struct Image {
  int width, height;
  std::vector<float> texels;
  Image(int w, int h) : width(w), height(h), texels(static_cast<size_t>(w) * h * 4, 0.0f) {
    for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 1;
  }
  void hit(int x, int y, float hits, const std::array<float, 3>& colour) {
    float* t = &texels[(static_cast<size_t>(y) * width + x) * 4];
    for (int c = 0; c < 3; ++c) t[c] += hits * alphaPerHit * colour[c];
    t[3] += hits * alphaPerHit;
  }
  std::vector<unsigned char> toned(const ToneSettings& s) const {
    std::vector<unsigned char> rgb;
    fieldToneImage(texels.data(), width, height, s, rgb);
    return rgb;
  }
};

// A unit square of 32 x 32 pixels (32 pixels a unit) holding every sample, `hits` a pixel:
// the sample density there is 1 per unit of area per sample drawn.
TEST(FieldTone, UniformUnitSquareGivesTheReferenceValues) {
  struct {
    const char* name;
    float hits, brightness, gamma, threshold, vibrancy, highlight, estimator;
    std::array<float, 3> colour;
    std::array<int, 3> expected;
  } cases[] = {
      {"brightness 1, gamma 1, no estimation",
       50,
       1,
       1,
       0.01f,
       1,
       -1,
       0,
       {1, 1, 1},
       {185, 185, 185}},
      // Dense enough that the estimator's kernel is the pixel alone: 1 / (1 + 4 e^-4.5).
      {"with the default estimator", 400, 1, 1, 0.01f, 1, -1, 9, {1, 1, 1}, {177, 177, 177}},
      {"brightness 0.5, gamma 2", 50, 0.5f, 2, 0.01f, 1, -1, 0, {1, 1, 1}, {154, 154, 154}},
      {"gamma threshold 0.5", 50, 0.5f, 2, 0.5f, 1, -1, 0, {1, 1, 1}, {147, 147, 147}},
      {"orange, vibrancy 1", 50, 0.5f, 2, 0.01f, 1, -1, 0, {1, 128 / 255.0f, 0}, {154, 77, 0}},
      {"orange, vibrancy 0", 50, 0.5f, 2, 0.01f, 0, -1, 0, {1, 128 / 255.0f, 0}, {154, 109, 0}},
      {"brightness 4, highlight power -1 clips",
       50,
       4,
       1,
       0.01f,
       1,
       -1,
       0,
       {1, 128 / 255.0f, 0},
       {255, 255, 0}},
      {"brightness 4, highlight power 1 keeps the hue",
       50,
       4,
       1,
       0.01f,
       1,
       1,
       0,
       {1, 128 / 255.0f, 0},
       {255, 211, 167}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image(64, 64);
    for (int y = 16; y < 48; ++y)
      for (int x = 16; x < 48; ++x) image.hit(x, y, c.hits, c.colour);
    ToneSettings s = fieldSettings(32.0 * 32.0 * c.hits, 32);
    s.brightness = c.brightness;
    s.gamma = 1 / c.gamma;
    s.gammaThreshold = c.threshold;
    s.vibrancy = c.vibrancy;
    s.highlightPower = c.highlight;
    s.estimationRadius = c.estimator;
    const std::vector<unsigned char> rgb = image.toned(s);
    for (int c2 = 0; c2 < 3; ++c2) EXPECT_EQ(rgb[(32 * 64 + 32) * 3 + c2], c.expected[c2]);
    EXPECT_EQ(rgb[0], 0) << "nothing outside the square";
  }
}

// Two texels along a pixel's side: the same square, the same value, and each output pixel is
// its four texels filtered down.
TEST(FieldTone, SupersamplingKeepsTheBrightness) {
  Image image(128, 128);
  const float hits = 50;
  for (int y = 32; y < 96; ++y)
    for (int x = 32; x < 96; ++x) image.hit(x, y, hits, {1, 1, 1});
  ToneSettings s = fieldSettings(64.0 * 64.0 * hits, 32);
  s.brightness = 1;
  s.gamma = 1;
  s.estimationRadius = 0;
  s.supersample = 2;
  const std::vector<unsigned char> rgb = image.toned(s);
  ASSERT_EQ(rgb.size(), 64u * 64u * 3u);
  EXPECT_EQ(rgb[(32 * 64 + 32) * 3], 185);
  EXPECT_EQ(rgb[(2 * 64 + 2) * 3], 0);
  // A margin of texels around the pixels is left out of them.
  std::vector<unsigned char> inner;
  fieldToneImage(image.texels.data(), 128, 128, s, inner, 16);
  ASSERT_EQ(inner.size(), 48u * 48u * 3u);
  EXPECT_EQ(inner[(24 * 48 + 24) * 3], 185);
  EXPECT_EQ(inner[(8 * 48 + 8) * 3], rgb[(16 * 64 + 16) * 3]);
}

TEST(FieldTone, BackgroundShowsWhereNothingCovers) {
  Image image(8, 8);
  ToneSettings s = fieldSettings(1000, 8);
  s.background[0] = 0.5f, s.background[1] = 0.25f, s.background[2] = 1;
  for (int c = 0; c < 3; ++c) image.texels[c] = s.background[c];  // a cleared texel
  const std::vector<unsigned char> rgb = image.toned(s);
  EXPECT_EQ(rgb[0], 128);
  EXPECT_EQ(rgb[1], 64);
  EXPECT_EQ(rgb[2], 255);
}

// One hit in an empty image; the estimator's kernel narrows as the hits grow: width 10 for one
// hit (reach 9 on an axis), 10 / 2^0.4 = 7.58 for two, the pixel alone past 343.
TEST(FieldTone, EstimationSpreadsALoneHitByItsCount) {
  struct {
    float hits;
    int lastLit, firstDark;
  } cases[] = {{1, 9, 10}, {2, 7, 8}, {30, 2, 3}, {400, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hits);
    Image image(31, 31);
    image.hit(15, 15, c.hits, {1, 1, 1});
    ToneSettings s = fieldSettings(1e6, 31);
    const std::vector<float> d =
        fieldDensities(image.texels.data(), 31, 31, s, fieldDensityKernels(s));
    auto at = [&](int dx, int dy) { return d[((15 + dy) * 31 + 15 + dx) * 4 + 3]; };
    EXPECT_GT(at(c.lastLit, 0), 0);
    EXPECT_GT(at(0, -c.lastLit), 0);
    EXPECT_EQ(at(c.firstDark, 0), 0);
    EXPECT_EQ(at(0, c.firstDark), 0);
    // Nothing is made: the spread keeps at most what the hit has.
    float total = 0;
    for (size_t i = 3; i < d.size(); i += 4) total += d[i];
    s.estimationRadius = 0;
    const float own = fieldDensities(image.texels.data(), 31, 31, s,
                                     fieldDensityKernels(s))[(15 * 31 + 15) * 4 + 3];
    EXPECT_LE(total, own * 1.0001f);
    EXPECT_GT(total, own * 0.95f);
  }
}

// A point in one pixel through each shape at radius 1: the neighbour's share of the centre's.
TEST(FieldTone, FilterShapesSpreadAPointAsTheReferenceDoes) {
  struct {
    const char* shape;
    double ratio;
  } cases[] = {
      {"gaussian", std::exp(-2.0)},      {"bspline", 0.25}, {"lanczos3", 1.0 / 16}, {"mitchell", 0},
      {"no such shape", std::exp(-2.0)}, {"box", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    Image image(9, 9);
    image.hit(4, 4, 1, {1, 1, 1});
    ToneSettings s = fieldSettings(1e6, 9);
    s.estimationRadius = 0;
    s.filterRadius = 1;
    s.filterShape = filterShapeIndex(c.shape);
    std::vector<float> d = fieldDensities(image.texels.data(), 9, 9, s, fieldDensityKernels(s));
    const float unfiltered = d[(4 * 9 + 4) * 4 + 3];
    d = filterToPixels(d, 9, 9, 1, 0, fieldFilterWeights(s));
    const float centre = d[(4 * 9 + 4) * 4 + 3], side = d[(4 * 9 + 5) * 4 + 3];
    EXPECT_NEAR(side / centre, c.ratio, 1e-5);
    float total = 0;
    for (size_t i = 3; i < d.size(); i += 4) total += d[i];
    EXPECT_NEAR(total, unfiltered, unfiltered * 1e-5f) << "the filter keeps the sum";
  }
}

// The window size rule: the Gaussian reaches 1.5 radii, rounded to an odd count of pixels.
TEST(FieldTone, FilterWindowGrowsWithTheRadius) {
  EXPECT_EQ(filterWeights(0, 0.5f).size(), 3u);
  EXPECT_EQ(filterWeights(0, 1).size(), 5u);
  EXPECT_EQ(filterWeights(0, 2).size(), 7u);
  EXPECT_EQ(filterWeights(0, 0).size(), 1u);
  EXPECT_EQ(filterWeights(0, 2, 1).size(), 3u);
}

// Absurd settings still finish, in bounded work: the sizes are taken at their limits.
TEST(FieldTone, AbsurdEstimatorsAndFiltersStayBounded) {
  const float nan = std::nanf("");
  struct {
    float radius, minimum, curve, filter;
  } cases[] = {{1e9f, 0, 0.4f, 0.5f}, {9, 0, 1e-9f, 0.5f}, {50, 0, 0.05f, 1e9f},
               {nan, nan, nan, nan},  {9, 1e9f, 0.4f, -1}, {-5, -5, -5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    const DensityKernels kernels = densityKernels(c.radius, c.minimum, c.curve);
    ASSERT_FALSE(kernels.kernels.empty());
    EXPECT_LE(kernels.kernels.size(), 200u);
    EXPECT_LE(kernels.widestReach(), 50);
    EXPECT_LE(filterWeights(0, c.filter).size(), 61u);
    Image image(4, 4);
    image.hit(1, 1, 1, {1, 1, 1});
    ToneSettings s = fieldSettings(100, 4);
    s.estimationRadius = c.radius;
    s.estimationMinimum = c.minimum;
    s.estimationCurve = c.curve;
    s.filterRadius = c.filter;
    EXPECT_EQ(image.toned(s).size(), 48u);
  }
}

// The whole finish, which filters and tone-maps row by row, gives the bytes of its steps taken
// one whole image at a time: densities, filter to pixels, then the curve on each pixel.
TEST(FieldTone, TheFinishIsItsStepsOneAfterAnother) {
  struct {
    const char* name;
    int supersample, margin;
    float estimator, filterRadius;
    const char* shape;
    float widestKernel;
    int widestFilterReach;
  } cases[] = {
      {"no estimation", 1, 0, 0, 0.5f, "gaussian", 0, 0},
      {"estimation", 1, 0, 9, 0.5f, "gaussian", 0, 0},
      {"supersampled with a margin", 2, 5, 0, 1.5f, "mitchell", 0, 0},
      {"supersample 3, estimation, a margin", 3, 7, 4, 1, "lanczos3", 0, 0},
      {"supersample 4, the filter wider than the margin", 4, 1, 0, 2, "bspline", 0, 0},
      {"the display's caps", 1, 0, 9, 2, "gaussian", fieldDisplayKernelWidth,
       fieldDisplayFilterReach},
      {"no filter", 1, 2, 0, 0, "box", 0, 0},
  };
  // Rows enough for several threads; a colour and count of hits per texel from a small LCG.
  constexpr int width = 133, height = 141;
  std::vector<float> texels(static_cast<size_t>(width) * height * 4);
  unsigned seed = 17;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  for (size_t i = 0; i < texels.size(); i += 4) {
    const float alpha = next() < 0.4f ? 0 : next() * (next() < 0.1f ? 40 : 2);
    for (int c = 0; c < 3; ++c) texels[i + c] = alpha * next();
    texels[i + 3] = 1 + alpha;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToneSettings s = fieldSettings(2e4, 40);
    s.supersample = c.supersample;
    s.estimationRadius = c.estimator;
    s.filterRadius = c.filterRadius;
    s.filterShape = filterShapeIndex(c.shape);
    s.background[2] = 0.1f;
    std::vector<unsigned char> rgb;
    fieldToneImage(texels.data(), width, height, s, rgb, c.margin, c.widestKernel,
                   c.widestFilterReach);

    const std::vector<float> pixels = filterToPixels(
        fieldDensities(texels.data(), width, height, s, fieldDensityKernels(s, c.widestKernel)),
        width, height, c.supersample, c.margin, fieldFilterWeights(s, c.widestFilterReach));
    const size_t count = static_cast<size_t>((width - 2 * c.margin) / c.supersample) *
                         ((height - 2 * c.margin) / c.supersample);
    ASSERT_EQ(pixels.size(), count * 4);
    ASSERT_EQ(rgb.size(), count * 3);
    for (size_t i = 0; i < count; ++i) {
      const std::array<float, 3> colour = fieldToneTexel(&pixels[i * 4], s);
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(rgb[i * 3 + k], static_cast<unsigned char>(colour[k])) << "pixel " << i;
    }
  }
}

// Density estimation over an image of many rows (spread by bands of rows on several threads)
// against the spread taken texel by texel here, in doubles: the bands join without a seam.
TEST(FieldTone, EstimationOverManyRowsIsTheSpreadOfEveryTexel) {
  constexpr int width = 37, height = 150;
  Image image(width, height);
  unsigned seed = 5;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 1000;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (next() < 300) image.hit(x, y, 1 + next() % 40, {next() / 1000.0f, 0.5f, 1});
  ToneSettings s = fieldSettings(1e5, 40);
  const DensityKernels kernels = fieldDensityKernels(s);
  ASSERT_GE(kernels.widestReach(), 9);
  const std::vector<float> d = fieldDensities(image.texels.data(), width, height, s, kernels);

  std::vector<double> expected(d.size(), 0.0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float* t = &image.texels[(static_cast<size_t>(y) * width + x) * 4];
      const double alphaSum = t[3] - 1;
      if (!(alphaSum > 0)) continue;
      const double scale =
          s.brightness * fieldBrightnessFactor * std::log1p(s.density * alphaSum) / alphaSum;
      const DensityKernel& kernel =
          kernels.forCount(fieldHitCount(static_cast<float>(alphaSum), s.hitsPerAlpha));
      for (int ty = std::max(y - kernel.reach, 0); ty <= std::min(y + kernel.reach, height - 1);
           ++ty)
        for (int tx = std::max(x - kernel.reach, 0); tx <= std::min(x + kernel.reach, width - 1);
             ++tx) {
          const double w = densityWeight(kernel, tx - x, ty - y);
          double* out = &expected[(static_cast<size_t>(ty) * width + tx) * 4];
          for (int c = 0; c < 3; ++c) out[c] += w * scale * t[c];
          out[3] += w * scale * alphaSum;
        }
    }
  for (size_t i = 0; i < d.size(); ++i)
    ASSERT_NEAR(d[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << "value " << i;
}

}  // namespace
