// The HDR display: the three window-sized 16-bit float targets, the two glow passes that blur
// target 0 into target 1 through target 2, and the full-window pass that tone-maps target 0
// (plus the glow) into the window with the display shaders. Needs the window's context current
// on entry and returns with it current. It does not draw the particles: the frame loop does,
// into hdrTargets[0].
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "app/app.h"
#include "assets/assets.h"
#include "gl/extensions.h"
#include "platform/platform.h"
#include "post/post.h"

ShaderProgram hdrDisplayProgram = nullptr;
ShaderParameter hdrExposure = nullptr, hdrGamma = nullptr;
ShaderProgram glowDisplayProgram = nullptr;
ShaderParameter glowExposure = nullptr, glowGamma = nullptr, glowStrength = nullptr;

namespace {

const char* const hdrTargetMode = "ati_float=16 rgba texture2D";

// Through the shader search; a name found nowhere goes on to the runtime, whose failure to
// read it ends the program with the runtime's report.
ShaderProgram loadDisplayProgram(const char* name) {
  const std::string found = shaderSearchPath().findFile(name);
  ShaderProgram program = ShaderRuntime::createProgramFromFile(
      shaderContext, VESK_SOURCE, found.empty() ? name : found.c_str(), VESK_PROFILE_FRAGMENT,
      nullptr, nullptr);
  ShaderRuntime::loadProgram(program);
  return program;
}

void setFiltering(GLint filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void setLinearFiltering() { setFiltering(GL_LINEAR); }

// NOTE: display shaders are promised a bilinear scene. A shader that reads it only at its own
// fragment's texel coordinate says so by declaring this parameter (the shipped ones do); where
// the target's texel grid is then the window's pixel grid, every read lies on a texel centre,
// linear filtering returns that texel alone, and nearest returns the same for less work. Any
// other shader, or another grid, gets bilinear filtering.
const char* const texelCentresMarker = "readsSceneAtTexelCentres";

GLint displayFilter(const OffscreenBuffer* target, ShaderProgram program) {
  const bool sameGrid = target->width() == windowWidth && target->height() == windowHeight;
  const bool centresOnly = ShaderRuntime::declaresParameter(program, texelCentresMarker);
  return sameGrid && centresOnly ? GL_NEAREST : GL_LINEAR;
}

// One blur pass: the source image through the program into the target, over the whole window.
void blurPass(GLuint program, OffscreenBuffer* source, OffscreenBuffer* target) {
  target->makeCurrent();
  ext::glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, program);
  enableFragmentProgramNV(true);
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  source->bindTexture(WGL_FRONT_LEFT_ARB);
  // NOTE: the folded taps of the blur programs rely on bilinear filtering.
  setLinearFiltering();
  drawTexturedQuad(windowWidth, windowHeight);
  source->releaseTexture(WGL_FRONT_LEFT_ARB);
  enableFragmentProgramNV(false);
  target->restoreContext();
}

}  // namespace

void loadDisplayShaders() {
  hdrDisplayProgram = loadDisplayProgram("shaders/display_hdr.vesk");
  hdrExposure = ShaderRuntime::getNamedParameter(hdrDisplayProgram, "exposure");
  hdrGamma = ShaderRuntime::getNamedParameter(hdrDisplayProgram, "gamma");
  glowDisplayProgram = loadDisplayProgram("shaders/display_glow.vesk");
  glowExposure = ShaderRuntime::getNamedParameter(glowDisplayProgram, "exposure");
  glowGamma = ShaderRuntime::getNamedParameter(glowDisplayProgram, "gamma");
  glowStrength = ShaderRuntime::getNamedParameter(glowDisplayProgram, "glow");
}

OffscreenBuffer* createHdrTarget(int width, int height) {
  OffscreenBuffer* target = new OffscreenBuffer(hdrTargetMode, width, height, GL_TEXTURE_2D);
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
  blurPass(horizontalBlurProgram, source, temporary);
  blurPass(verticalBlurProgram, temporary, result);
}

float hdrDisplayExposure() {
  // NOTE: a high-quality frame adds `iterations` passes into the target; dividing keeps the
  // picture as bright as one pass. No pass at all (iterations <= 0) leaves exposure as it is.
  if (highQuality && iterations > 0) return exposure / static_cast<float>(iterations);
  return exposure;
}

void displayHdr() {
  if (!hdrTargets[0]) return;  // no float targets on this hardware: nothing to show
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  hdrTargets[0]->bindTexture(WGL_FRONT_LEFT_ARB);
  const bool withGlow = keyToggles['o'] && varnHardware && hdrTargets[1];
  setFiltering(displayFilter(hdrTargets[0], withGlow ? glowDisplayProgram : hdrDisplayProgram));

  const float shaderExposure = hdrDisplayExposure();
  if (withGlow) {
    ext::glActiveTextureARB(GL_TEXTURE1_ARB);
    hdrTargets[1]->bindTexture(WGL_FRONT_LEFT_ARB);
    ShaderRuntime::bindProgram(glowDisplayProgram);
    ShaderRuntime::setParameter1f(glowExposure, shaderExposure);
    ShaderRuntime::setParameter1f(glowGamma, displayGamma);
    ShaderRuntime::setParameter1f(glowStrength, glow);
  } else {
    ShaderRuntime::bindProgram(hdrDisplayProgram);
    ShaderRuntime::setParameter1f(hdrExposure, shaderExposure);
    ShaderRuntime::setParameter1f(hdrGamma, displayGamma);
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
  if (withGlow) ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  hdrTargets[0]->releaseTexture(WGL_FRONT_LEFT_ARB);
  if (withGlow) {
    ext::glActiveTextureARB(GL_TEXTURE1_ARB);
    hdrTargets[1]->releaseTexture(WGL_FRONT_LEFT_ARB);
  }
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
