// The display of a flame tone-mapped as other flame tools do (ToneSettings::field): the scene
// through display_field_density.vesk into a float image of its size (densities, density
// estimation), then through display_field_tone.vesk (filter, curve) into the current target.
// The kernels' table reaches the first program as a float texture of one row, the filter's
// weights the second as uniforms. Estimation and the filter are capped at fieldDisplayReach and
// fieldDisplayFilterReach texels, so a lone hit spreads over less than in a render at a
// quality (which finishes on the processor). Needs the window's context current on entry.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gl/extensions.h"
#include "platform/platform.h"
#include "post/field_tone.h"
#include "post/post.h"
#include "post/post_internal.h"

namespace {

ShaderProgram densityProgram = nullptr, toneProgram = nullptr;
struct {
  ShaderParameter scaling, table, background, texelSize;
} densityParameters;
struct {
  ShaderParameter tone, background, filterWindow, weights, weightsHigh;
} toneParameters;

OffscreenBuffer* densityImage = nullptr;  // the size of the last scene shown
GLuint tableTexture = 0;

// Each kernel's (width, norm, reach, 0) in a row. Returns its width.
int uploadKernels(const DensityKernels& kernels) {
  const int width = static_cast<int>(std::max<size_t>(kernels.kernels.size(), 1));
  std::vector<float> texels(static_cast<size_t>(width) * 4, 0.0f);
  for (size_t k = 0; k < kernels.kernels.size(); ++k) {
    texels[k * 4] = kernels.kernels[k].width;
    texels[k * 4 + 1] = kernels.kernels[k].norm;
    texels[k * 4 + 2] = static_cast<float>(kernels.kernels[k].reach);
  }
  if (!tableTexture) glGenTextures(1, &tableTexture);
  glBindTexture(GL_TEXTURE_2D, tableTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, width, 1, 0, GL_RGBA, GL_FLOAT, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return width;
}

void bindNearest(OffscreenBuffer* image) {
  image->bindTexture(WGL_FRONT_LEFT_ARB);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// One pass of a program over the current target, the image on unit 0 and the kernels on unit 1.
void drawPass(ShaderProgram program, OffscreenBuffer* image) {
  ext::glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, tableTexture);
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  bindNearest(image);
  ShaderRuntime::bindProgram(program);
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  static const float wholeImage[4] = {0, 0, 1, 1};
  drawTexturedRegion(wholeImage);
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  image->releaseTexture(WGL_FRONT_LEFT_ARB);
  ext::glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, 0);
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
}

}  // namespace

void loadFieldDisplayPrograms() {
  static const std::string reach = "-DREACH=" + std::to_string(fieldDisplayReach);
  const char* options[2] = {reach.c_str(), nullptr};
  densityProgram = loadDisplayProgram("shaders/display_field_density.vesk", options);
  densityParameters = {ShaderRuntime::getNamedParameter(densityProgram, "scaling"),
                       ShaderRuntime::getNamedParameter(densityProgram, "table"),
                       ShaderRuntime::getNamedParameter(densityProgram, "background"),
                       ShaderRuntime::getNamedParameter(densityProgram, "texelSize")};
  toneProgram = loadDisplayProgram("shaders/display_field_tone.vesk");
  toneParameters = {ShaderRuntime::getNamedParameter(toneProgram, "tone"),
                    ShaderRuntime::getNamedParameter(toneProgram, "background"),
                    ShaderRuntime::getNamedParameter(toneProgram, "filterWindow"),
                    ShaderRuntime::getNamedParameter(toneProgram, "filterWeights"),
                    ShaderRuntime::getNamedParameter(toneProgram, "filterWeightsHigh")};
}

void drawFieldToneMapped(OffscreenBuffer* scene, const ToneSettings& settings) {
  // NOTE: the window's image has a texel a pixel whatever the file's supersample.
  ToneSettings s = settings;
  s.supersample = 1;
  const int width = scene->width(), height = scene->height();
  if (!densityImage || densityImage->width() != width || densityImage->height() != height) {
    delete densityImage;
    densityImage = createHdrTarget(width, height, "ati_float=32 rgba texture2D");
  }
  const DensityKernels kernels = fieldDensityKernels(s, fieldDisplayKernelWidth);
  const std::vector<float> weights = fieldFilterWeights(s, fieldDisplayFilterReach);
  const float tableWidth = static_cast<float>(uploadKernels(kernels));
  float weightSlots[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::copy_n(weights.begin(), std::min<size_t>(weights.size(), 8), weightSlots);
  const float* bg = s.background;

  densityImage->makeCurrent();
  ShaderRuntime::bindProgram(densityProgram);
  ShaderRuntime::setParameter4f(densityParameters.scaling, s.density, s.hitsPerAlpha,
                                s.brightness * fieldBrightnessFactor,
                                kernels.kernels.empty() ? 0.0f : 1.0f);
  ShaderRuntime::setParameter4f(densityParameters.table, tableWidth,
                                static_cast<float>(kernels.largestCount), kernels.curve, 0);
  ShaderRuntime::setParameter4f(densityParameters.background, bg[0], bg[1], bg[2], 0);
  ShaderRuntime::setParameter4f(densityParameters.texelSize, 1.0f / static_cast<float>(width),
                                1.0f / static_cast<float>(height), 0, 0);
  drawPass(densityProgram, scene);
  densityImage->restoreContext();

  ShaderRuntime::bindProgram(toneProgram);
  ShaderRuntime::setParameter4f(toneParameters.tone, s.gamma, s.gammaThreshold, s.vibrancy,
                                s.highlightPower);
  ShaderRuntime::setParameter4f(toneParameters.background, bg[0], bg[1], bg[2], 0);
  ShaderRuntime::setParameter4f(
      toneParameters.filterWindow, static_cast<float>((weights.size() - 1) / 2),
      static_cast<float>(weights.size()), 1.0f / static_cast<float>(width),
      1.0f / static_cast<float>(height));
  ShaderRuntime::setParameter4f(toneParameters.weights, weightSlots[0], weightSlots[1],
                                weightSlots[2], weightSlots[3]);
  ShaderRuntime::setParameter4f(toneParameters.weightsHigh, weightSlots[4], weightSlots[5],
                                weightSlots[6], weightSlots[7]);
  drawPass(toneProgram, densityImage);
}
