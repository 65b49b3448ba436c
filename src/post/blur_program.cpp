// The blur program generator: a normalised Gaussian kernel, folded pairwise into bilinear
// taps and written out as one "!!FP1.0" fragment program per direction, with every offset and
// weight a literal of the text. Loading goes through loadFragmentProgram (fragment_program.cpp).
// It does not bind textures or draw: the glow passes of hdr_display.cpp do.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/extensions.h"
#include "post/post.h"
#include "post/post_internal.h"

GLuint horizontalBlurProgram = 0;
GLuint verticalBlurProgram = 0;

namespace {

// Each tap costs three instructions: 256 taps stay well inside the 1024 instructions that a
// fragment program of this kind may hold.
constexpr int maximumBlurRadius = 255;

// A float as default stream output writes it: six significant digits in general notation.
// Zero is always written "0", never "-0".
void writeNumber(std::ostream& out, float value) { out << (value == 0.0f ? 0.0f : value); }

}  // namespace

float* gaussianWeights(float sigma, int& radius) {
  // NOTE: a sigma below a third of a texel (or not a number) leaves no Gaussian taps; it gets
  // the one-weight kernel, which copies the image unblurred.
  if (!(sigma >= 1.0f / 3.0f)) {
    radius = 0;
    return new float[1]{1.0f};
  }
  const double taps = std::floor(3.0 * static_cast<double>(sigma));
  radius = static_cast<int>(std::min(taps - 1.0, static_cast<double>(maximumBlurRadius)));
  const int count = 2 * radius + 1;
  float* kernel = new float[count];
  const double twoSigmaSquared = 2.0 * static_cast<double>(sigma) * sigma;
  const double normaliser = std::sqrt(2.0 * M_PI) * sigma;
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const double x = i - radius;
    const double weight = std::exp(-x * x / twoSigmaSquared) / normaliser;
    kernel[i] = static_cast<float>(weight);
    sum += weight;
  }
  // NOTE: the inverse is rounded to a float before it scales the float weights; the weights
  // are literals of the generated programs, so the rounding shows in their texts.
  const float inverseSum = static_cast<float>(1.0 / sum);
  for (int i = 0; i < count; ++i) kernel[i] *= inverseSum;
  return kernel;
}

char* generateBlurProgram(const float* kernel, int radius, bool vertical, bool normalisedCoords,
                          int width, int height) {
  const int count = 2 * radius + 1;
  const int tapCount = radius + 1;

  // Each tap sits between texels 2j - radius and 2j - radius + 1, at the point where linear
  // filtering gives them the weights w0 and w1.
  std::vector<float> tapWeight(tapCount), tapFraction(tapCount);
  for (int j = 0; j < tapCount; ++j) {
    const float w0 = kernel[2 * j];
    const float w1 = 2 * j + 1 <= count - 1 ? kernel[2 * j + 1] : 0.0f;
    tapWeight[j] = w0 + w1;
    tapFraction[j] = tapWeight[j] != 0.0f ? w1 / tapWeight[j] : 0.0f;
  }

  // NOTE: a size below one (a minimised window) divides by one rather than by zero.
  const float xScale = normalisedCoords ? static_cast<float>(std::max(width, 1)) : 1.0f;
  const float yScale = normalisedCoords ? static_cast<float>(std::max(height, 1)) : 1.0f;
  const char* fetch = normalisedCoords ? "TEX  H1, R0, TEX0, 2D;\n" : "TEX  H1, R0, TEX0, RECT;\n";

  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "!!FP1.0\n";
  for (int j = 0; j < tapCount; ++j) {
    const float offset = static_cast<float>(2 * j - radius) + tapFraction[j];
    const float x = (vertical ? 0.0f : offset) / xScale;
    const float y = (vertical ? offset : 0.0f) / yScale;
    out << "ADD R0, f[TEX0], {";
    writeNumber(out, x);
    out << ", ";
    writeNumber(out, y);
    out << "};\n" << fetch;
    out << (j == 0 ? "MULH H2, H1, {" : "MADH H2, H1, {");
    writeNumber(out, tapWeight[j]);
    out << (j == 0 ? "}.x;\n" : "}.x, H2;\n");
  }
  out << "MOVH o[COLH].xyz, H2;\nEND\n";

  const std::string text = out.str();
  char* result = new char[text.size() + 1];
  std::memcpy(result, text.c_str(), text.size() + 1);
  return result;
}

float blurProgramSigma = 0;

void buildBlurPrograms(float sigma, int width, int height) {
  blurProgramSigma = sigma;
  int radius = 0;
  float* kernel = gaussianWeights(sigma, radius);
  if (horizontalBlurProgram != 0) ext::glDeleteProgramsNV(1, &horizontalBlurProgram);
  if (verticalBlurProgram != 0) ext::glDeleteProgramsNV(1, &verticalBlurProgram);
  char* horizontalText = generateBlurProgram(kernel, radius, false, true, width, height);
  char* verticalText = generateBlurProgram(kernel, radius, true, true, width, height);
  horizontalBlurProgram = loadFragmentProgram(GL_FRAGMENT_PROGRAM_NV, horizontalText);
  verticalBlurProgram = loadFragmentProgram(GL_FRAGMENT_PROGRAM_NV, verticalText);
  delete[] horizontalText;
  delete[] verticalText;
  delete[] kernel;
}
