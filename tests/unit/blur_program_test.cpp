// The blur program generator without GL: the Gaussian kernel, the folding of weight pairs
// into bilinear taps, the exact program texts and the error excerpt of a rejected program.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "post/post.h"

namespace {

// Checks the path from a sigma to a fragment program: gaussianWeights makes 2 * radius + 1 weights
// and reports the radius, and generateBlurProgram turns them into text in which each tap is one
// texture read with an offset and a weight. generate() runs both steps, and parseTaps() reads the
// taps back so that tests can compare numbers as well as whole strings. The weights are checked on
// their own first, then the text, and last the excerpt that printProgramError writes, which
// errorExcerpt() captures in memory.
std::string generate(float sigma, bool vertical, bool normalisedCoords, int width, int height) {
  int radius = -1;
  std::unique_ptr<float[]> kernel(gaussianWeights(sigma, radius));
  std::unique_ptr<char[]> text(
      generateBlurProgram(kernel.get(), radius, vertical, normalisedCoords, width, height));
  // Copied into the returned string before the unique_ptr frees the characters.
  return text.get();
}

// One texture read: its offset from the pixel's own coordinate, in texels for RECT and in
// fractions of the texture's size for 2D, and the factor on the colour read there.
struct Tap {
  float x, y, weight;
};

// The taps of a generated text, read back from its ADD and MULH/MADH lines.
std::vector<Tap> parseTaps(const std::string& text) {
  std::vector<Tap> taps;
  size_t at = 0;
  while ((at = text.find("ADD R0, f[TEX0], {", at)) != std::string::npos) {
    Tap tap{};
    EXPECT_EQ(std::sscanf(text.c_str() + at, "ADD R0, f[TEX0], {%f, %f};", &tap.x, &tap.y), 2);
    // The operands are the same after MULH and MADH, so one search finds the weight of the first
    // tap and of the later ones.
    const size_t weightAt = text.find("H2, H1, {", at);
    EXPECT_NE(weightAt, std::string::npos);
    EXPECT_EQ(std::sscanf(text.c_str() + weightAt, "H2, H1, {%f}", &tap.weight), 1);
    taps.push_back(tap);
    // Moves past this tap's ADD line, so the next search finds the following tap instead of the
    // same one again.
    at = weightAt;
  }
  return taps;
}

std::string errorExcerpt(const char* text, int position) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  printProgramError(stream, text, position);
  // The stream must be closed before buffer and size are read, as open_memstream only brings them
  // up to date on a flush or close. The buffer is then the caller's to free.
  std::fclose(stream);
  std::string result(buffer, size);
  std::free(buffer);
  return result;
}

// Sigma 5 has radius 14, so its 29 weights fold into 14 pairs and a single last one: 15 taps.
// Offsets are texels over the width of 800; the last is 14 / 800 = 0.0175. MULH starts the sum in
// H2 and each MADH adds to it.
const char* const horizontalSigma5 = R"(!!FP1.0
ADD R0, f[TEX0], {-0.0167102, 0};
TEX  H1, R0, TEX0, 2D;
MULH H2, H1, {0.00431554}.x;
ADD R0, f[TEX0], {-0.0142337, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0116165}.x, H2;
ADD R0, f[TEX0], {-0.0117577, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0266863}.x, H2;
ADD R0, f[TEX0], {-0.00928195, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0523219}.x, H2;
ADD R0, f[TEX0], {-0.00680653, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0875531}.x, H2;
ADD R0, f[TEX0], {-0.00433132, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.125043}.x, H2;
ADD R0, f[TEX0], {-0.00185626, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.152423}.x, H2;
ADD R0, f[TEX0], {0.00061875, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.15858}.x, H2;
ADD R0, f[TEX0], {0.00309378, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.140816}.x, H2;
ADD R0, f[TEX0], {0.0055689, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.106725}.x, H2;
ADD R0, f[TEX0], {0.0080442, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0690364}.x, H2;
ADD R0, f[TEX0], {0.0105198, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0381142}.x, H2;
ADD R0, f[TEX0], {0.0129956, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0179591}.x, H2;
ADD R0, f[TEX0], {0.0154719, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.00722204}.x, H2;
ADD R0, f[TEX0], {0.0175, 0};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.00158893}.x, H2;
MOVH o[COLH].xyz, H2;
END
)";

// The same weights as the horizontal text, with the offsets in y and divided by the height: the
// last is 14 / 600 = 0.0233333.
const char* const verticalSigma5 = R"(!!FP1.0
ADD R0, f[TEX0], {0, -0.0222803};
TEX  H1, R0, TEX0, 2D;
MULH H2, H1, {0.00431554}.x;
ADD R0, f[TEX0], {0, -0.0189783};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0116165}.x, H2;
ADD R0, f[TEX0], {0, -0.0156769};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0266863}.x, H2;
ADD R0, f[TEX0], {0, -0.0123759};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0523219}.x, H2;
ADD R0, f[TEX0], {0, -0.00907537};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0875531}.x, H2;
ADD R0, f[TEX0], {0, -0.00577509};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.125043}.x, H2;
ADD R0, f[TEX0], {0, -0.00247501};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.152423}.x, H2;
ADD R0, f[TEX0], {0, 0.000825};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.15858}.x, H2;
ADD R0, f[TEX0], {0, 0.00412503};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.140816}.x, H2;
ADD R0, f[TEX0], {0, 0.0074252};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.106725}.x, H2;
ADD R0, f[TEX0], {0, 0.0107256};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0690364}.x, H2;
ADD R0, f[TEX0], {0, 0.0140263};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0381142}.x, H2;
ADD R0, f[TEX0], {0, 0.0173275};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.0179591}.x, H2;
ADD R0, f[TEX0], {0, 0.0206292};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.00722204}.x, H2;
ADD R0, f[TEX0], {0, 0.0233333};
TEX  H1, R0, TEX0, 2D;
MADH H2, H1, {0.00158893}.x, H2;
MOVH o[COLH].xyz, H2;
END
)";

const char* const horizontalSigmaHalf = R"(!!FP1.0
ADD R0, f[TEX0], {0, 0};
TEX  H1, R0, TEX0, 2D;
MULH H2, H1, {1}.x;
MOVH o[COLH].xyz, H2;
END
)";

}  // namespace

TEST(GaussianWeights, RadiusCountSumAndShapeFollowSigma) {
  // The radii in this table equal 3 * sigma rounded down, less one: 2.5 gives 7 - 1 = 6, and 0.66
  // gives 1 - 1 = 0.
  const struct {
    float sigma;
    int radius;
  } cases[] = {{5.0f, 14},       {1.0f, 2},  {2.5f, 6},  {0.5f, 0},
               {1.0f / 3.0f, 0}, {0.66f, 0}, {10.0f, 29}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sigma);
    int radius = -1;
    std::unique_ptr<float[]> kernel(gaussianWeights(c.sigma, radius));
    // Fatal, because the count of weights read from the kernel below comes from this radius.
    ASSERT_EQ(radius, c.radius);
    const int count = 2 * radius + 1;
    double sum = 0.0, reference = 0.0;
    for (int i = 0; i < count; ++i) {
      sum += kernel[i];
      // The Gaussian's constant factor is left out, since it cancels when each term is divided by
      // this sum.
      reference += std::exp(-double(i - radius) * (i - radius) / (2.0 * c.sigma * c.sigma));
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (int i = 0; i < count; ++i) {
      const double x = i - radius;
      EXPECT_NEAR(kernel[i], std::exp(-x * x / (2.0 * c.sigma * c.sigma)) / reference, 1e-7);
      EXPECT_FLOAT_EQ(kernel[i], kernel[count - 1 - i]);
    }
  }
}

// Each weight is rounded to a float, then scaled by the float nearest 1 / sum (the sum taken
// over the unrounded weights): bit for bit, since the weights become literals of the programs.
TEST(GaussianWeights, WeightsAreScaledByTheSingleInverseOfTheSum) {
  for (float sigma : {5.0f, 1.0f, 2.2f, 7.5f, 10.0f}) {
    SCOPED_TRACE(sigma);
    int radius = -1;
    std::unique_ptr<float[]> kernel(gaussianWeights(sigma, radius));
    const int count = 2 * radius + 1;
    std::vector<float> expected(count);
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
      const double x = i - radius;
      // Here the constant factor matters: it changes the value that gets rounded to a float, and
      // so the last bits of the result.
      const double weight =
          std::exp(-x * x / (2.0 * sigma * sigma)) / (std::sqrt(2.0 * M_PI) * sigma);
      expected[i] = static_cast<float>(weight);
      sum += weight;
    }
    // Rounded once, then multiplied in. Dividing each weight by the sum could differ in the last
    // bit, which EXPECT_EQ would catch.
    const float inverseSum = static_cast<float>(1.0 / sum);
    for (int i = 0; i < count; ++i) EXPECT_EQ(kernel[i], expected[i] * inverseSum) << i;
  }
}

TEST(GaussianWeights, SigmaBelowAThirdGivesTheUnblurredKernel) {
  // By the rule that fits the radius table, 0.33 would get 0 - 1 = -1, so the radius has to be
  // held at 0. NAN is listed because it compares false with every number and could slip past a
  // plain range test.
  for (float sigma : {0.33f, 0.1f, 0.0f, -2.0f, NAN}) {
    SCOPED_TRACE(sigma);
    int radius = -1;
    std::unique_ptr<float[]> kernel(gaussianWeights(sigma, radius));
    EXPECT_EQ(radius, 0);
    EXPECT_EQ(kernel[0], 1.0f);
  }
}

TEST(BlurProgramText, Sigma5HorizontalAndVerticalWholeTexts) {
  EXPECT_EQ(generate(5.0f, false, true, 800, 600), horizontalSigma5);
  EXPECT_EQ(generate(5.0f, true, true, 800, 600), verticalSigma5);
}

TEST(BlurProgramText, RadiusZeroIsOneUnitTapWithMulh) {
  EXPECT_EQ(generate(0.5f, false, true, 800, 600), horizontalSigmaHalf);
  const std::string rect = generate(0.6f, true, false, 800, 600);
  EXPECT_EQ(rect,
            "!!FP1.0\nADD R0, f[TEX0], {0, 0};\nTEX  H1, R0, TEX0, RECT;\n"
            "MULH H2, H1, {1}.x;\nMOVH o[COLH].xyz, H2;\nEND\n");
}

// Under linear filtering a tap at k + f gives texel k the weight W(1 - f) and texel k + 1 the
// weight W f; spreading every tap back over the texels must give the kernel again.
TEST(BlurProgramText, FoldedTapsReproduceTheKernel) {
  for (float sigma : {5.0f, 1.0f, 2.2f, 7.5f}) {
    SCOPED_TRACE(sigma);
    int radius = 0;
    std::unique_ptr<float[]> kernel(gaussianWeights(sigma, radius));
    // Rectangle coordinates keep the offsets in texels, so the size of 1 by 1 plays no part.
    const std::vector<Tap> taps = parseTaps(generate(sigma, false, false, 1, 1));
    ASSERT_EQ(int(taps.size()), radius + 1);
    // One slot more than the kernel has, because the last tap, at lower = radius, also adds its
    // zero share to slot 2 * radius + 1.
    std::vector<double> spread(2 * radius + 2, 0.0);
    for (const Tap& tap : taps) {
      EXPECT_EQ(tap.y, 0.0f);
      // Floor, not a cast, which would round negative offsets towards zero. For sigma 5 the first
      // tap lies near -13.368: lower is -14 and the fraction 0.632, so texel -14 gets 0.00431554 *
      // 0.368 = 0.00159, the same as the outermost weight at the other end.
      const int lower = int(std::floor(tap.x));
      const double fraction = tap.x - lower;
      spread[lower + radius] += tap.weight * (1.0 - fraction);
      spread[lower + radius + 1] += tap.weight * fraction;
    }
    for (int i = 0; i < 2 * radius + 1; ++i) EXPECT_NEAR(spread[i], kernel[i], 2e-6) << i;
    EXPECT_NEAR(spread[2 * radius + 1], 0.0, 1e-9);
    // The last tap has no partner: it sits exactly on the outermost texel.
    EXPECT_EQ(taps.back().x, float(radius));
  }
}

TEST(BlurProgramText, RectangleTapsAreInTexelsAndTextureTapsAreDividedBySize) {
  const std::string rect = generate(5.0f, false, false, 800, 600);
  const std::string texture2D = generate(5.0f, false, true, 800, 600);
  const std::string rectVertical = generate(5.0f, true, false, 800, 600);
  const std::string texture2DVertical = generate(5.0f, true, true, 800, 600);
  EXPECT_EQ(rect.find(", 2D;"), std::string::npos);
  EXPECT_EQ(texture2D.find(", RECT;"), std::string::npos);
  EXPECT_NE(rect.find("TEX  H1, R0, TEX0, RECT;\n"), std::string::npos);

  const struct {
    const std::string& texels;
    const std::string& normalised;
    // The divisor for each axis; the axis that is not blurred has offsets of 0, so 1 leaves them
    // as they are.
    float xSize, ySize;
  } pairs[] = {{rect, texture2D, 800.0f, 1.0f}, {rectVertical, texture2DVertical, 1.0f, 600.0f}};
  for (const auto& pair : pairs) {
    const std::vector<Tap> texels = parseTaps(pair.texels);
    const std::vector<Tap> normalised = parseTaps(pair.normalised);
    ASSERT_EQ(texels.size(), normalised.size());
    for (size_t j = 0; j < texels.size(); ++j) {
      // The tolerance is relative, so where the offset is 0 it is 0 too and the match must be
      // exact.
      EXPECT_NEAR(normalised[j].x, texels[j].x / pair.xSize, 1e-5f * std::fabs(normalised[j].x));
      EXPECT_NEAR(normalised[j].y, texels[j].y / pair.ySize, 1e-5f * std::fabs(normalised[j].y));
      EXPECT_EQ(normalised[j].weight, texels[j].weight);
    }
  }
}

TEST(BlurProgramText, NumbersUseSixSignificantDigitsAndExponentsWhenSmall) {
  // Offsets divided by a large size fall below 1e-4 and are written in exponent notation.
  const std::string text = generate(5.0f, false, true, 100000, 1);
  // The first tap, about -13.3682 texels, over 100000. The third, about -9.40613 texels, falls
  // below 1e-4 and gets an exponent; 0.495 texels gives 4.95e-06, without trailing zeros.
  EXPECT_NE(text.find("{-0.000133682, 0};"), std::string::npos) << text;
  EXPECT_NE(text.find("{-9.40613e-05, 0};"), std::string::npos) << text;
  EXPECT_NE(text.find("{4.95e-06, 0};"), std::string::npos) << text;
}

TEST(ProgramError, ExcerptAroundThePositionWithoutTheLastCharacter) {
  const char* text = "!!FP1.0\nADD R0, f[TEX0], {0, 0};\nTEX  H1, R0, TEX0, 2D;\nEND\n";
  const struct {
    // Counted in characters from the start of the text. The excerpt begins ten before it, or at 0
    // if there are fewer: 20 begins at index 10, inside the first ADD.
    int position;
    const char* excerpt;
  } cases[] = {
      {3, "!!FP1.0\nADD R0, f[TEX0], {0, 0"},  // starts at 0, thirty characters
      {0, "!!FP1.0\nADD R0, f[TEX0], {0, 0"},
      {20, "D R0, f[TEX0], {0, 0};\nTEX  H1"},  // ten characters before the error
      {50, ", R0, TEX0, 2D;\nEND"},             // stops before the final newline
      {100, ""},                                // past the end: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(errorExcerpt(text, c.position), std::string("program error:\n") + c.excerpt + "\n");
  }
  // The last character is dropped even when it is not a newline: of four, three are printed.
  EXPECT_EQ(errorExcerpt("!!FP", 3), "program error:\n!!F\n");
}
