// The HDR display: the three window-sized 16-bit float targets, the two glow passes that blur
// target 0 into target 1 through target 2, and the full-window pass that tone-maps target 0
// (plus the glow) into the window with the display shaders. Needs the window's context current
// on entry and returns with it current. It does not draw the particles: the frame loop does,
// into hdrTargets[0].
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>

#include "assets/assets.h"
#include "gl/extensions.h"
#include "platform/platform.h"
#include "post/field_tone.h"
#include "post/post.h"
#include "post/post_internal.h"
#include "post/tone_mapping.h"

ShaderProgram hdrDisplayProgram = nullptr;
ShaderProgram glowDisplayProgram = nullptr;
bool displaySkipsIdleBranches = true;

namespace {

// The uniforms of a display program; "glow" only in the glow program.
struct DisplayParameters {
  ShaderParameter exposure = nullptr, gamma = nullptr, glow = nullptr, tone = nullptr,
                  background = nullptr, estimation = nullptr, filter = nullptr;
};

// The display programs (without and with glow), compiled once for each set of the parts that
// a frame's settings may leave out; a part left out is one whose branch those settings never
// take, so the picture is the same. A software rasteriser would run every branch anyway.
// Index: bit 0 density estimation and the spatial filter left out, bit 1 gamma per channel
// left out.
struct DisplayVariant {
  ShaderProgram program = nullptr;
  DisplayParameters parameters;
};
DisplayVariant displayVariants[2][4];
const char* const variantDefines[2] = {"-DNO_ESTIMATION", "-DNO_PER_CHANNEL"};

DisplayParameters displayParameters(ShaderProgram program, bool withGlow) {
  DisplayParameters parameters;
  parameters.exposure = ShaderRuntime::getNamedParameter(program, "exposure");
  parameters.gamma = ShaderRuntime::getNamedParameter(program, "gamma");
  if (withGlow) parameters.glow = ShaderRuntime::getNamedParameter(program, "glow");
  parameters.tone = ShaderRuntime::getNamedParameter(program, "tone");
  parameters.background = ShaderRuntime::getNamedParameter(program, "background");
  parameters.estimation = ShaderRuntime::getNamedParameter(program, "estimation");
  // NOTE: a display shader written before the spatial filter simply draws unfiltered.
  if (ShaderRuntime::declaresParameter(program, "filterRadius"))
    parameters.filter = ShaderRuntime::getNamedParameter(program, "filterRadius");
  return parameters;
}

void setDisplayParameters(const DisplayParameters& parameters, const ToneSettings& settings,
                          const OffscreenBuffer* scene) {
  const float* bg = settings.background;
  ShaderRuntime::setParameter1f(parameters.exposure, settings.density);
  ShaderRuntime::setParameter1f(parameters.gamma, settings.gamma);
  if (parameters.glow) ShaderRuntime::setParameter1f(parameters.glow, settings.glow);
  ShaderRuntime::setParameter4f(parameters.tone, settings.brightness, settings.gammaThreshold,
                                settings.vibrancy, settings.highlightPower);
  ShaderRuntime::setParameter4f(parameters.background, bg[0], bg[1], bg[2],
                                settings.additive ? 1.0f : 0.0f);
  ShaderRuntime::setParameter4f(parameters.estimation, settings.estimationRadius,
                                settings.estimationCurve, 1.0f / static_cast<float>(scene->width()),
                                1.0f / static_cast<float>(scene->height()));
  if (parameters.filter) ShaderRuntime::setParameter1f(parameters.filter, settings.filterRadius);
}

const char* const hdrTargetMode = "ati_float=16 rgba texture2D";
// NOTE: the scene target adds samples frame after frame while the picture refines; 16-bit
// floats stop adding small hits once a sum nears a few hundred, 32-bit ones do not.
const char* const accumulationTargetMode = "ati_float=32 rgba texture2D";

void setFiltering(GLint filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void setLinearFiltering() { setFiltering(GL_LINEAR); }

// NOTE: display shaders are promised a bilinear scene. A shader that reads it only at texel
// centres says so by declaring this parameter (the shipped ones do); where the image's texel
// grid is then the viewport's pixel grid, every read lies on a texel centre, linear filtering
// returns that texel alone, and nearest returns the same for much less work. Any other shader,
// or another grid, gets bilinear filtering.
const char* const texelCentresMarker = "readsSceneAtTexelCentres";

GLint displayFilter(const OffscreenBuffer* scene, ShaderProgram program) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const bool sameGrid = scene->width() == viewport[2] && scene->height() == viewport[3];
  const bool centresOnly = ShaderRuntime::declaresParameter(program, texelCentresMarker);
  return sameGrid && centresOnly ? GL_NEAREST : GL_LINEAR;
}

}  // namespace

ShaderProgram loadDisplayProgram(const char* name, const char** options) {
  const std::string found = shaderSearchPath().findFile(name);
  ShaderProgram program = ShaderRuntime::createProgramFromFile(
      shaderContext, VESK_SOURCE, found.empty() ? name : found.c_str(), VESK_PROFILE_FRAGMENT,
      nullptr, options);
  ShaderRuntime::loadProgram(program);
  return program;
}

// NOTE: the quad of the window's size fills any target's viewport, whatever its size.
void blurPass(GLuint program, OffscreenBuffer* source, OffscreenBuffer* target,
              const float* region) {
  target->makeCurrent();
  ext::glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, program);
  enableFragmentProgramNV(true);
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  source->bindTexture(WGL_FRONT_LEFT_ARB);
  // NOTE: the folded taps of the blur programs rely on bilinear filtering.
  setLinearFiltering();
  if (region)
    drawTexturedRegion(region);
  else
    drawTexturedQuad(source->width(), source->height());
  source->releaseTexture(WGL_FRONT_LEFT_ARB);
  enableFragmentProgramNV(false);
  target->restoreContext();
}

GlowResolution glowResolution = GlowResolution::automatic;

void loadDisplayShaders() {
  static const char* const files[2] = {"shaders/display_hdr.vesk", "shaders/display_glow.vesk"};
  for (int withGlow = 0; withGlow < 2; ++withGlow)
    for (int leftOut = 0; leftOut < 4; ++leftOut) {
      const char* options[3] = {nullptr, nullptr, nullptr};
      int count = 0;
      for (int part = 0; part < 2; ++part)
        if (leftOut & (1 << part)) options[count++] = variantDefines[part];
      DisplayVariant& variant = displayVariants[withGlow][leftOut];
      variant.program = loadDisplayProgram(files[withGlow], options);
      variant.parameters = displayParameters(variant.program, withGlow);
    }
  hdrDisplayProgram = displayVariants[0][0].program;
  glowDisplayProgram = displayVariants[1][0].program;
  loadFieldDisplayPrograms();
}

void createHdrTargets(OffscreenBuffer* targets[3], int width, int height) {
  targets[0] = createHdrTarget(width, height, accumulationTargetMode);
  for (int i = 1; i < 3; ++i) targets[i] = createHdrTarget(width, height);
}

OffscreenBuffer* createHdrTarget(int width, int height, const char* mode) {
  if (!mode) mode = hdrTargetMode;
  OffscreenBuffer* target = new OffscreenBuffer(mode, width, height, GL_TEXTURE_2D);
  // NOTE: a window whose targets the driver cannot hold (out of memory) would draw nothing;
  // the run ends as a render that cannot make its target does.
  if (!target->pbuffer.renderContext) {
    std::fprintf(stderr, "emberlace: cannot make a %dx%d render target for the window\n", width,
                 height);
    std::exit(1);
  }
  target->makeCurrent();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, static_cast<float>(width) / static_cast<float>(height), 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glViewport(0, 0, width, height);
  target->restoreContext();
  return target;
}

void renderGlow(OffscreenBuffer* source, OffscreenBuffer* result, OffscreenBuffer* temporary) {
  if (!source || !result || !temporary) return;
  static const bool software = softwareRenderer();
  const bool halfResolution = glowResolution == GlowResolution::half ||
                              (glowResolution == GlowResolution::automatic && software);
  if (halfResolution && blurProgramSigma > 0) {
    renderHalfResolutionGlow(source, result);
    return;
  }
  blurPass(horizontalBlurProgram, source, temporary);
  blurPass(verticalBlurProgram, temporary, result);
}

ToneSettings displayToneSettings(const DisplayValues& values, double samplesPerPixel,
                                 double flameArea, float alphaPerSample) {
  const bool additive = values.additive;
  const FieldToneState& fieldTone = values.fieldTone;
  ToneSettings settings = toneSettings(
      values.exposure, samplesPerPixel, values.brightness, values.gamma, values.gammaThreshold,
      values.vibrancy, values.highlightPower, additive, values.glow, values.background);
  if (fieldTone.on && additive && flameArea > 0 && alphaPerSample > 0) {
    useFieldTone(settings, samplesPerPixel, flameArea, alphaPerSample, values.brightness,
                 values.gamma, values.filterRadius);
    settings.estimationRadius = fieldTone.estimatorRadius;
    settings.estimationMinimum = fieldTone.estimatorMinimum;
    settings.estimationCurve = fieldTone.estimatorCurve;
    settings.filterShape = fieldTone.filterShape;
    settings.supersample = fieldTone.supersample;
    return settings;
  }
  if (values.estimation && additive) settings.estimationRadius = estimationReach;
  return settings;
}

void drawToneMapped(OffscreenBuffer* scene, OffscreenBuffer* glowImage,
                    const ToneSettings& settings) {
  if (settings.field) {
    drawFieldToneMapped(scene, settings);
    return;
  }
  int leftOut = 0;
  if (displaySkipsIdleBranches) {
    // NOTE: the spatial filter averages through the estimation's code.
    const bool filtering = settings.filterRadius >= smallestFilterRadius;
    if (!(settings.estimationRadius > 0) && !filtering) leftOut |= 1;
    if (!(settings.vibrancy < 1)) leftOut |= 2;
  }
  const DisplayVariant& variant = displayVariants[glowImage ? 1 : 0][leftOut];
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  scene->bindTexture(WGL_FRONT_LEFT_ARB);
  setFiltering(displayFilter(scene, variant.program));

  // NOTE: density estimation and the filter read neighbours; at the edges they repeat the edge
  // texel.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (glowImage) {
    ext::glActiveTextureARB(GL_TEXTURE1_ARB);
    glowImage->bindTexture(WGL_FRONT_LEFT_ARB);
  }
  ShaderRuntime::bindProgram(variant.program);
  setDisplayParameters(variant.parameters, settings, scene);

  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  glDisable(GL_DEPTH_TEST);

  static const float wholeImage[4] = {0, 0, 1, 1};
  drawTexturedRegion(wholeImage);

  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);

  // NOTE: each image is released on the unit it was bound to, so that no unit keeps a
  // target's colour buffer bound while the next frame draws into it. The glow branch ends on
  // unit 1, the plain one on unit 0, as the binds left them.
  if (glowImage) ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  scene->releaseTexture(WGL_FRONT_LEFT_ARB);
  if (glowImage) {
    ext::glActiveTextureARB(GL_TEXTURE1_ARB);
    glowImage->releaseTexture(WGL_FRONT_LEFT_ARB);
  }
}

void displayHdr(OffscreenBuffer* const targets[3], const ToneSettings& settings, bool glow) {
  if (!targets[0]) return;  // no float targets on this hardware: nothing to show
  const bool withGlow = glow && targets[1] && !settings.field;
  drawToneMapped(targets[0], withGlow ? targets[1] : nullptr, settings);
}

void drawTexturedRegion(const float* region) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glTexCoord2f(region[0], region[1]);
  glVertex2f(-1.0f, -1.0f);
  glTexCoord2f(region[2], region[1]);
  glVertex2f(1.0f, -1.0f);
  glTexCoord2f(region[2], region[3]);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(region[0], region[3]);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void drawTexturedQuad(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.0f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(static_cast<float>(width), 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(static_cast<float>(width), static_cast<float>(height));
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(0.0f, static_cast<float>(height));
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
