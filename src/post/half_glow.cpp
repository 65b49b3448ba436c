// The glow at half resolution, for renderers where the two window-sized blur passes are the
// frame's largest cost (software rasterisers): the scene is filtered down into a target of
// half the size, blurred there by generated programs of half the sigma, and spread back over
// the result target bilinearly: about a fifth of the texture fetches of the full passes.
// The filter down is the tent (1 3 3 1) / 8 along each axis, in four bilinear fetches: like
// the bilinear spread up, it keeps every hit's centre where it was, so no glow moves. The
// half-size image carries a margin as wide as its kernel's reach, read from beyond the
// scene's edges with the same wrapping as the full passes read there, so the edges glow alike.
// Both filters widen the blur a little; the half-size kernel is narrowed to make up for it.
// The GL test hdr_glow_test states the bound against the full passes.
// It keeps two targets and three programs of its own, made again when the window size or the
// sigma changes. It does not decide when it is used: renderGlow does (glowResolution).
#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/extensions.h"
#include "post/post.h"
#include "post/post_internal.h"

namespace {

struct HalfGlow {
  int width = 0, height = 0;  // the window size it was made for
  float sigma = 0;
  OffscreenBuffer* targets[2] = {nullptr, nullptr};
  GLuint downProgram = 0, copyProgram = 0, horizontalProgram = 0, verticalProgram = 0;
  float down[4] = {0, 0, 1, 1};  // the scene's texture coordinates over a half-size target
  float up[4] = {0, 0, 1, 1};    // the half-size target's, over the result
};
HalfGlow half;

// The Gaussian of the full passes, in half-size texels: the same reach (radius rounded up),
// its variance less what the tent down (3/4 full texel squared) and the bilinear spread up
// (2/3) add.
std::vector<float> halfKernel(float sigma, int& radius) {
  int fullRadius = 0;
  delete[] gaussianWeights(sigma, fullRadius);
  radius = (fullRadius + 1) / 2;
  const double variance = std::fmax(static_cast<double>(sigma) * sigma - 0.75 - 2.0 / 3.0, 0.25);
  const double halfSigma = std::sqrt(variance) / 2.0;
  std::vector<float> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = 0; i <= 2 * radius; ++i) {
    const double x = i - radius;
    sum += kernel[i] = static_cast<float>(std::exp(-x * x / (2.0 * halfSigma * halfSigma)));
  }
  for (float& weight : kernel) weight = static_cast<float>(weight / sum);
  return kernel;
}

// The tent down as a program of the blur programs' kind: a half-size texel's centre lies on
// the corner of four scene texels; a bilinear fetch 3/4 of a texel away along each axis
// weighs the texels at 1/2 and 3/2 as 3 to 1, and the four such fetches of a quarter each
// give the tent in both directions.
GLuint loadTentDown(int sceneWidth, int sceneHeight) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "!!FP1.0\n";
  const float dx = 0.75f / static_cast<float>(sceneWidth);
  const float dy = 0.75f / static_cast<float>(sceneHeight);
  const float corners[4][2] = {{-dx, -dy}, {dx, -dy}, {-dx, dy}, {dx, dy}};
  for (int i = 0; i < 4; ++i) {
    out << "ADD R0, f[TEX0], {" << corners[i][0] << ", " << corners[i][1] << "};\n";
    out << "TEX  H1, R0, TEX0, 2D;\n";
    out << (i == 0 ? "MULH H2, H1, {0.25}.x;\n" : "MADH H2, H1, {0.25}.x, H2;\n");
  }
  out << "MOVH o[COLH].xyz, H2;\nEND\n";
  return loadFragmentProgram(GL_FRAGMENT_PROGRAM_NV, out.str().c_str());
}

GLuint loadGenerated(const float* kernel, int radius, bool vertical, int width, int height) {
  char* text = generateBlurProgram(kernel, radius, vertical, true, width, height);
  const GLuint program = loadFragmentProgram(GL_FRAGMENT_PROGRAM_NV, text);
  delete[] text;
  return program;
}

void release() {
  for (OffscreenBuffer*& target : half.targets) {
    delete target;
    target = nullptr;
  }
  for (GLuint* program :
       {&half.downProgram, &half.copyProgram, &half.horizontalProgram, &half.verticalProgram}) {
    if (*program) ext::glDeleteProgramsNV(1, program);
    *program = 0;
  }
}

void make(int width, int height, float sigma) {
  release();
  half.width = width;
  half.height = height;
  half.sigma = sigma;
  int radius = 0;
  const std::vector<float> kernel = halfKernel(sigma, radius);
  // Content of (width / 2) x (height / 2) texels, rounded up, inside a margin of the reach;
  // every content texel stands for exactly two scene pixels along each axis (the last one of
  // an odd size reaches one pixel beyond the edge).
  const int margin = radius + 1;
  const int contentWidth = (width + 1) / 2, contentHeight = (height + 1) / 2;
  const int halfWidth = contentWidth + 2 * margin, halfHeight = contentHeight + 2 * margin;
  for (OffscreenBuffer*& target : half.targets) target = createHdrTarget(halfWidth, halfHeight);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float m = static_cast<float>(margin);
  const float down[4] = {-2 * m / w, -2 * m / h, 2 * (contentWidth + m) / w,
                         2 * (contentHeight + m) / h};
  const float up[4] = {m / halfWidth, m / halfHeight, (m + 0.5f * w) / halfWidth,
                       (m + 0.5f * h) / halfHeight};
  std::copy(down, down + 4, half.down);
  std::copy(up, up + 4, half.up);
  half.downProgram = loadTentDown(width, height);
  // NOTE: one tap of weight 1 at offset 0 copies; bilinearly, that is the spread up.
  const float one = 1.0f;
  half.copyProgram = loadGenerated(&one, 0, false, halfWidth, halfHeight);
  half.horizontalProgram = loadGenerated(kernel.data(), radius, false, halfWidth, halfHeight);
  half.verticalProgram = loadGenerated(kernel.data(), radius, true, halfWidth, halfHeight);
}

}  // namespace

void renderHalfResolutionGlow(OffscreenBuffer* source, OffscreenBuffer* result) {
  const int width = source->width(), height = source->height();
  if (width < 1 || height < 1) return;  // a minimised window has nothing to blur
  if (half.width != width || half.height != height || half.sigma != blurProgramSigma)
    make(width, height, blurProgramSigma);
  blurPass(half.downProgram, source, half.targets[0], half.down);
  blurPass(half.horizontalProgram, half.targets[0], half.targets[1]);
  blurPass(half.verticalProgram, half.targets[1], half.targets[0]);
  blurPass(half.copyProgram, half.targets[0], result, half.up);
}
