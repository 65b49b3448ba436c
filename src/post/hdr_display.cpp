// The HDR display: the three window-sized 16-bit float targets, the two glow passes that blur
// target 0 into target 1 through target 2, and the full-window pass that tone-maps target 0
// (plus the glow) into the window with the display shaders. Needs the window's context current
// on entry and returns with it current. It does not draw the particles: the frame loop does,
// into hdrTargets[0].
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "app/app_state.h"
#include "assets/assets.h"
#include "gl/extensions.h"
#include "platform/platform.h"
#include "post/post.h"
#include "post/post_internal.h"
#include "post/tone_mapping.h"

ShaderProgram hdrDisplayProgram = nullptr;
ShaderProgram glowDisplayProgram = nullptr;
bool displaySkipsIdleEstimation = true;

namespace {

// The uniforms of a display program; "glow" only in the glow program.
struct DisplayParameters {
  ShaderParameter exposure = nullptr, gamma = nullptr, glow = nullptr, tone = nullptr,
                  background = nullptr, estimation = nullptr;
};
DisplayParameters hdrParameters, glowParameters;
// The same two programs compiled with NO_ESTIMATION: the picture of frames without density
// estimation, without its reads.
ShaderProgram hdrPlainProgram = nullptr, glowPlainProgram = nullptr;
DisplayParameters hdrPlainParameters, glowPlainParameters;

DisplayParameters displayParameters(ShaderProgram program, bool withGlow) {
  DisplayParameters parameters;
  parameters.exposure = ShaderRuntime::getNamedParameter(program, "exposure");
  parameters.gamma = ShaderRuntime::getNamedParameter(program, "gamma");
  if (withGlow) parameters.glow = ShaderRuntime::getNamedParameter(program, "glow");
  parameters.tone = ShaderRuntime::getNamedParameter(program, "tone");
  parameters.background = ShaderRuntime::getNamedParameter(program, "background");
  parameters.estimation = ShaderRuntime::getNamedParameter(program, "estimation");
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
}

const char* const hdrTargetMode = "ati_float=16 rgba texture2D";
// NOTE: the scene target adds samples frame after frame while the picture refines; 16-bit
// floats stop adding small hits once a sum nears a few hundred, 32-bit ones do not.
const char* const accumulationTargetMode = "ati_float=32 rgba texture2D";

// Through the shader search; a name found nowhere goes on to the runtime, whose failure to
// read it ends the program with the runtime's report.
ShaderProgram loadDisplayProgram(const char* name, const char** options = nullptr) {
  const std::string found = shaderSearchPath().findFile(name);
  ShaderProgram program = ShaderRuntime::createProgramFromFile(
      shaderContext, VESK_SOURCE, found.empty() ? name : found.c_str(), VESK_PROFILE_FRAGMENT,
      nullptr, options);
  ShaderRuntime::loadProgram(program);
  return program;
}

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
    drawTexturedQuad(windowWidth, windowHeight);
  source->releaseTexture(WGL_FRONT_LEFT_ARB);
  enableFragmentProgramNV(false);
  target->restoreContext();
}

GlowResolution glowResolution = GlowResolution::automatic;

void loadDisplayShaders() {
  hdrDisplayProgram = loadDisplayProgram("shaders/display_hdr.vesk");
  hdrParameters = displayParameters(hdrDisplayProgram, false);
  glowDisplayProgram = loadDisplayProgram("shaders/display_glow.vesk");
  glowParameters = displayParameters(glowDisplayProgram, true);
  static const char* plainOptions[] = {"-DNO_ESTIMATION", nullptr};
  hdrPlainProgram = loadDisplayProgram("shaders/display_hdr.vesk", plainOptions);
  hdrPlainParameters = displayParameters(hdrPlainProgram, false);
  glowPlainProgram = loadDisplayProgram("shaders/display_glow.vesk", plainOptions);
  glowPlainParameters = displayParameters(glowPlainProgram, true);
}

void createHdrTargets(OffscreenBuffer* targets[3], int width, int height) {
  targets[0] = createHdrTarget(width, height, accumulationTargetMode);
  for (int i = 1; i < 3; ++i) targets[i] = createHdrTarget(width, height);
}

OffscreenBuffer* createHdrTarget(int width, int height, const char* mode) {
  if (!mode) mode = hdrTargetMode;
  OffscreenBuffer* target = new OffscreenBuffer(mode, width, height, GL_TEXTURE_2D);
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

ToneSettings displayToneSettings(double samplesPerPixel) {
  // NOTE: smoothed lines ('4' with 'l') blend over the image whatever the blend mode.
  const bool smoothLines = !highQuality && renderMode == 3 && keyToggles['l'];
  const bool additive = keyToggles['b'] && !keyToggles['B'] && !smoothLines;
  ToneSettings settings =
      toneSettings(exposure, samplesPerPixel, brightness, displayGamma, gammaThreshold, vibrancy,
                   highlightPower, additive, glow, clearColor);
  if (keyToggles['e'] && additive) settings.estimationRadius = estimationReach;
  return settings;
}

void drawToneMapped(OffscreenBuffer* scene, OffscreenBuffer* glowImage,
                    const ToneSettings& settings) {
  const bool plain = displaySkipsIdleEstimation && !(settings.estimationRadius > 0);
  const ShaderProgram hdrProgram = plain ? hdrPlainProgram : hdrDisplayProgram;
  const ShaderProgram glowProgram = plain ? glowPlainProgram : glowDisplayProgram;
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  scene->bindTexture(WGL_FRONT_LEFT_ARB);
  setFiltering(displayFilter(scene, glowImage ? glowProgram : hdrProgram));

  // NOTE: density estimation reads neighbours; at the edges they repeat the edge texel.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (glowImage) {
    ext::glActiveTextureARB(GL_TEXTURE1_ARB);
    glowImage->bindTexture(WGL_FRONT_LEFT_ARB);
    ShaderRuntime::bindProgram(glowProgram);
    setDisplayParameters(plain ? glowPlainParameters : glowParameters, settings, scene);
  } else {
    ShaderRuntime::bindProgram(hdrProgram);
    setDisplayParameters(plain ? hdrPlainParameters : hdrParameters, settings, scene);
  }

  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  glDisable(GL_DEPTH_TEST);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.0f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(1.0f, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(0.0f, 1.0f);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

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

void displayHdr() {
  if (!hdrTargets[0]) return;  // no float targets on this hardware: nothing to show
  const bool withGlow = keyToggles['o'] && varnHardware && hdrTargets[1];
  drawToneMapped(hdrTargets[0], withGlow ? hdrTargets[1] : nullptr,
                 displayToneSettings(samplesPerPixel));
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
  glOrtho(0.0, windowWidth, 0.0, windowHeight, -1.0, 1.0);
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
