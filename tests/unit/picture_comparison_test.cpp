/*
 * Checks the measures that compare two pictures: rank correlation of brightness, share of lit
 * pixels, mean hue and hue difference. The inputs are pictures one row high, built from lists of
 * levels or colours, so each expected value can be worked out by hand. A pixel counts as lit when
 * its luminance is above 8. A measure that has no meaning for its input, such as the hue of a grey
 * picture, gives an empty optional, so the tests compare has_value before they read the value.
 */
#include "picture_comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace pictureComparison;

namespace {

// A picture one row high whose pixels are the given grey levels.
RgbImage greys(const std::vector<int>& levels) {
  // Levels must lie in 0 to 255, as the cast to unsigned char would wrap others.
  RgbImage image(static_cast<int>(levels.size()), 1);
  for (size_t i = 0; i < levels.size(); ++i)
    for (int c = 0; c < 3; ++c) image.pixels[i * 3 + c] = static_cast<unsigned char>(levels[i]);
  return image;
}

// The same with three levels per pixel, in the order red, green, blue. Each inner list must have
// three entries, or the copy reads past its end.
RgbImage colours(const std::vector<std::vector<int>>& pixels) {
  RgbImage image(static_cast<int>(pixels.size()), 1);
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) image.pixels[i * 3 + c] = static_cast<unsigned char>(pixels[i][c]);
  return image;
}

// Spearman's rho the textbook way for untied ranks: 1 - 6 sum d^2 / (n (n^2 - 1)).
double spearmanWithoutTies(const std::vector<double>& a, const std::vector<double>& b) {
  // Needs at least two values, since n * (n * n - 1) is 0 for one, and no ties, for which the
  // formula does not hold.
  const std::vector<double> ra = averageRanks(a), rb = averageRanks(b);
  double sum = 0;
  for (size_t i = 0; i < ra.size(); ++i) sum += (ra[i] - rb[i]) * (ra[i] - rb[i]);
  const double n = static_cast<double>(ra.size());
  return 1 - 6 * sum / (n * (n * n - 1));
}

}  // namespace

TEST(PictureComparison, AverageRanksShareTiedPlaces) {
  EXPECT_EQ(averageRanks({30, 10, 20}), (std::vector<double>{3, 1, 2}));
  // The 1 takes place 1 and the three fives share places 2, 3 and 4, whose mean is 3.
  EXPECT_EQ(averageRanks({5, 5, 1, 5}), (std::vector<double>{3, 3, 1, 3}));
  EXPECT_EQ(averageRanks({2, 2, 7, 7}), (std::vector<double>{1.5, 1.5, 3.5, 3.5}));
}

TEST(PictureComparison, RankCorrelationOverThePixelsLitInEither) {
  struct Case {
    std::string name;
    std::vector<int> reference, ours;
    std::optional<double> expected;
  };
  // In "dark in one counts" the ranks are 1 2 3 4 against 4 1 2 3, so the squared differences are
  // 9, 1, 1, 1 and rho is 1 - 6 * 12 / 60 = -0.2. A picture of one level has ranks without any
  // spread, so there is no correlation to give.
  const std::vector<Case> cases = {
      {"identical", {0, 20, 40, 90, 200, 0}, {0, 20, 40, 90, 200, 0}, 1.0},
      {"same order, other levels", {20, 40, 90, 200}, {9, 100, 101, 255}, 1.0},
      {"inverted", {20, 40, 90, 200}, {200, 90, 40, 20}, -1.0},
      // Pixels dark in both (levels 8 and below) are left out; dark in one, they count.
      {"dark in both left out", {8, 0, 20, 40, 90}, {0, 8, 20, 40, 90}, 1.0},
      {"dark in one counts", {0, 20, 40, 90}, {255, 20, 40, 90}, -0.2},
      // Ranks (1.5 1.5 3 4) against (1 2 3.5 3.5): Pearson of the ranks, 4 / 4.5.
      {"ties", {20, 20, 90, 200}, {20, 40, 90, 90}, 8.0 / 9.0},
      {"nothing lit", {0, 5, 8}, {8, 0, 1}, std::nullopt},
      {"one level in one picture", {20, 40, 90}, {50, 50, 50}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> rho = rankCorrelation(greys(c.reference), greys(c.ours));
    // Fatal, so that neither optional is read below when just one of them holds a value.
    ASSERT_EQ(rho.has_value(), c.expected.has_value());
    if (rho) EXPECT_NEAR(*rho, *c.expected, 1e-12);
  }
}

TEST(PictureComparison, RankCorrelationWithoutTiesIsSpearmansFormula) {
  // Both lists have distinct levels, all above 8, so no pixel is left out and no ranks are tied,
  // as the textbook formula requires.
  const std::vector<double> reference = {12, 50, 33, 200, 97, 150, 61, 18};
  const std::vector<double> ours = {40, 35, 60, 220, 140, 90, 45, 10};
  std::vector<int> a(reference.begin(), reference.end()), b(ours.begin(), ours.end());
  EXPECT_NEAR(*rankCorrelation(greys(a), greys(b)), spearmanWithoutTies(reference, ours), 1e-12);
}

TEST(PictureComparison, LuminanceWeighsGreenMostWhenRanking) {
  // Pure green (luminance 182) outranks pure red (54) and pure blue (18) of the same level.
  const RgbImage reference = greys({18, 54, 182});
  const RgbImage ours = colours({{0, 0, 255}, {255, 0, 0}, {0, 255, 0}});
  EXPECT_NEAR(*rankCorrelation(reference, ours), 1.0, 1e-12);
  // Three bytes per pixel, so index 3 is where the second pixel, pure red, starts.
  EXPECT_NEAR(luminance(&ours.pixels[3]), 0.2126 * 255, 1e-9);
}

TEST(PictureComparison, LitPercentCountsLuminanceAboveEight) {
  // Only 9 and 255 count, two of four: a level of exactly 8 is not lit.
  EXPECT_DOUBLE_EQ(litPercent(greys({0, 8, 9, 255})), 50.0);
  // Pure blue at 100 has luminance 7.2: not lit.
  EXPECT_DOUBLE_EQ(litPercent(colours({{0, 0, 100}, {0, 100, 0}})), 50.0);
  // A picture without pixels gives 0 and not the result of a division by zero.
  EXPECT_DOUBLE_EQ(litPercent(RgbImage(0, 0)), 0.0);
}

TEST(PictureComparison, MeanHueOfTheLitPixelsWeightedBySaturation) {
  struct Case {
    std::string name;
    std::vector<std::vector<int>> pixels;
    std::optional<double> expected;
  };
  // The second pixel of the weighted case, 255 255 127, has hue 60 and saturation (255 - 127) /
  // 255, about 0.5.
  const double degreesPerRadian = 180 / std::acos(-1.0), yellowSaturation = 128.0 / 255;
  // Each pixel is an arrow pointing at its hue and as long as its saturation; the mean is the
  // direction of their sum. Red adds (1, 0) and the pale yellow about (0.25, 0.43), which together
  // point to about 19 degrees, where equal lengths would give 30.
  const double weightedRedAndYellow =
      degreesPerRadian * std::atan2(yellowSaturation * std::sin(60 / degreesPerRadian),
                                    1 + yellowSaturation * std::cos(60 / degreesPerRadian));
  const std::vector<Case> cases = {
      {"red", {{200, 0, 0}}, 0.0},
      {"cyan", {{0, 200, 200}}, 180.0},
      {"red and yellow", {{255, 0, 0}, {255, 255, 0}}, 30.0},
      // Across 0 degrees: pink-red near 330 and orange near 30 average to red, not to cyan.
      {"across zero", {{255, 0, 127}, {255, 127, 0}}, 0.0},
      // Yellow of saturation 128/255 pulls about half as hard as the saturated red.
      {"weighted", {{255, 0, 0}, {255, 255, 127}}, weightedRedAndYellow},
      {"dark pixels ignored", {{0, 0, 100}, {200, 0, 0}}, 0.0},
      {"grey", {{100, 100, 100}, {255, 255, 255}}, std::nullopt},
      {"nothing lit", {{0, 0, 0}}, std::nullopt},
      {"hues cancel", {{255, 0, 0}, {0, 255, 255}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> hue = meanHue(colours(c.pixels));
    ASSERT_EQ(hue.has_value(), c.expected.has_value());
    // Compared round the circle, because a mean a hair below 0 may come out just under 360.
    if (hue) EXPECT_LT(*hueDifference(hue, c.expected), 1e-9);
  }
}

TEST(PictureComparison, HueDifferenceTakesTheShortWayRound) {
  // The plain difference is 340, so the way through 0 is shorter: 360 - 340 = 20. No result can
  // exceed 180.
  EXPECT_DOUBLE_EQ(*hueDifference(350.0, 10.0), 20.0);
  EXPECT_DOUBLE_EQ(*hueDifference(10.0, 190.0), 180.0);
  EXPECT_DOUBLE_EQ(*hueDifference(100.0, 40.0), 60.0);
  // Two pictures that both lack a hue agree, so the difference is 0. When just one lacks it there
  // is no difference to give.
  EXPECT_DOUBLE_EQ(*hueDifference(std::nullopt, std::nullopt), 0.0);
  EXPECT_FALSE(hueDifference(30.0, std::nullopt).has_value());
}
