// One frame: time step, interpolation, animation, the particles drawn into the window or into
// HDR target 0 (plain frame or high-quality accumulation), the HDR composite with glow, the
// overlays, the error report and the swap. The idle callback asks for the next frame.
#include <GL/freeglut.h>

#include "gl/direct_calls.h"

#include "app/app_internal.h"
#include "render/render.h"
#include "gpu/gpu.h"
#include "post/post.h"
#include "ui/ui.h"

namespace {

// Points blend additively, or over the image while 'B' is on.
void enableParticleBlending() {
  GLenum destination = keyToggles['B'] ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE;
  glEnable(GL_BLEND);
  // NOTE: in an HDR target alpha sums the hits; the display reads the density from it.
  if (floatRendering)
    glBlendFuncSeparate(GL_SRC_ALPHA, destination, GL_ONE, GL_ONE);
  else
    glBlendFunc(GL_SRC_ALPHA, destination);
}

void drawCpuPoints() { ifsSystem->drawCpuPoints(); }
void drawPlainPoints() { drawPassPoints(passPlan()); }
void drawBlurredPoints() { ifsSystem->drawPoints(true); }
void drawLines() { ifsSystem->drawLines(keyToggles['l']); }

// One accumulation pass of the high-quality frame, into HDR target 0 when rendering in float.
void drawAccumulationPass() {
  if (floatRendering) hdrTargets[0]->makeCurrent();
  if (keyToggles['b']) {
    enableParticleBlending();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  drawPlainPoints();
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  if (floatRendering) hdrTargets[0]->restoreContext();
}

void drawOrdinaryFrame() {
  if (keyToggles['b']) {
    enableParticleBlending();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  }
  if (keyToggles['S']) glEnable(GL_POINT_SMOOTH);

  static void (*const drawByMode[])() = {drawCpuPoints, drawPlainPoints, drawBlurredPoints,
                                         drawLines};
  if (renderMode >= 0 && renderMode < 4) drawByMode[renderMode]();
}

void drawGroundGrid() {
  glColor3f(0, 0.25f, 0);
  glPushMatrix();
  glRotatef(90, 1, 0, 0);
  glScalef(8, 8, 8);
  glTranslatef(-0.5f, -0.5f, 0);
  drawGrid(20, 20);
  glPopMatrix();
}

// The panel inverts what lies beneath its white parts.
void drawSliderPanel() {
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
  glEnable(GL_BLEND);
  sliderPanel->render(0, 0, false);
  glDisable(GL_BLEND);
}

}  // namespace

void onDisplay() {
  float dt = advanceFrameClock(appHost->elapsedSeconds());
  advanceInterpolation();
  animationStep();
  renderDueOffscreenSnapshot();
  const RefinementStep refinement = beginRefinementFrame();
  const bool holding = refinement == RefinementStep::Hold;

  if (floatRendering) hdrTargets[0]->makeCurrent();
  glClearColor(clearColor[0], clearColor[1], clearColor[2], 1);
  if (frameClears()) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  applyView(dt);

  // NOTE: the frame's point draws may keep their sums pending until endPointBatch.
  ifsSystem->beginPointBatch();
  if (highQuality) {
    if (floatRendering) hdrTargets[0]->restoreContext();
    // NOTE: a picture refined to its limit is only shown again.
    if (!holding) highQualityPasses(drawAccumulationPass);
  } else {
    drawOrdinaryFrame();
  }
  ifsSystem->endPointBatch();
  endRefinementFrame(holding ? 0.0 : static_cast<double>(ifsSystem->width) * ifsSystem->height);

  glDisable(GL_BLEND);
  glDisable(GL_POINT_SMOOTH);
  glDepthMask(GL_TRUE);

  if (floatRendering) {
    hdrTargets[0]->restoreContext();
    if (keyToggles['o'] && varnHardware) renderGlow(hdrTargets[0], hdrTargets[1], hdrTargets[2]);
    displayWindowHdr(visibleFlameArea(cameraTranslation, windowWidth, windowHeight),
                     ifsSystem->alpha);
  }

  // NOTE: the second applyView eases the view a second step in the same frame.
  applyView(dt);
  if (keyToggles['x']) ifsSystem->drawTransforms();
  if (keyToggles['g']) drawGroundGrid();
  if (keyToggles['h']) drawSliderPanel();
  if (keyToggles['t']) ifsSystem->drawPositionTexture();

  glutReportErrors();
  snapshotAfterFrame();
  glutSwapBuffers();
}
