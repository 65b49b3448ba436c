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
void enableParticleBlending(const AppState& app) {
  GLenum destination = app.keyToggles['B'] ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE;
  glEnable(GL_BLEND);
  // NOTE: in an HDR target alpha sums the hits; the display reads the density from it.
  if (app.floatRendering)
    glBlendFuncSeparate(GL_SRC_ALPHA, destination, GL_ONE, GL_ONE);
  else
    glBlendFunc(GL_SRC_ALPHA, destination);
}

void drawCpuPoints(AppState& app) { app.ifsSystem->drawCpuPoints(); }
void drawPlainPoints(AppState& app) { drawPassPoints(passPlan(app)); }
void drawBlurredPoints(AppState& app) { app.ifsSystem->drawPoints(true); }
void drawLines(AppState& app) { app.ifsSystem->drawLines(app.keyToggles['l']); }

// One accumulation pass of the high-quality frame, into HDR target 0 when rendering in float.
void drawAccumulationPass(AppState& app) {
  if (app.floatRendering) app.hdrTargets[0]->makeCurrent();
  if (app.keyToggles['b']) {
    enableParticleBlending(app);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  drawPlainPoints(app);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  if (app.floatRendering) app.hdrTargets[0]->restoreContext();
}

void drawOrdinaryFrame(AppState& app) {
  if (app.keyToggles['b']) {
    enableParticleBlending(app);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  }
  if (app.keyToggles['S']) glEnable(GL_POINT_SMOOTH);

  static void (*const drawByMode[])(AppState&) = {drawCpuPoints, drawPlainPoints, drawBlurredPoints,
                                                  drawLines};
  if (app.renderMode >= 0 && app.renderMode < 4) drawByMode[app.renderMode](app);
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
void drawSliderPanel(const AppState& app) {
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
  glEnable(GL_BLEND);
  app.sliderPanel->render(0, 0, false);
  glDisable(GL_BLEND);
}

}  // namespace

void onDisplay(AppState& app) {
  float dt = advanceFrameClock(app, app.host->elapsedSeconds());
  advanceInterpolation(app);
  animationStep(app);
  renderDueOffscreenSnapshot(app);
  const RefinementStep refinement = beginRefinementFrame(app);
  const bool holding = refinement == RefinementStep::Hold;

  if (app.floatRendering) app.hdrTargets[0]->makeCurrent();
  glClearColor(app.clearColor[0], app.clearColor[1], app.clearColor[2], 1);
  const bool clears = frameClears(app);
  if (clears) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  applyView(app, dt);

  // NOTE: the frame's point draws may keep their sums pending until endPointBatch. Plain
  // points of an ordinary frame are all that reaches the cleared target before then.
  if (clears && !app.highQuality && app.renderMode == 1)
    app.ifsSystem->beginClearedPointBatch();
  else
    app.ifsSystem->beginPointBatch();
  if (app.highQuality) {
    if (app.floatRendering) app.hdrTargets[0]->restoreContext();
    // NOTE: a picture refined to its limit is only shown again.
    if (!holding) highQualityPasses(app, [&app] { drawAccumulationPass(app); });
  } else {
    drawOrdinaryFrame(app);
  }
  app.ifsSystem->endPointBatch();
  endRefinementFrame(
      app, holding ? 0.0 : static_cast<double>(app.ifsSystem->width) * app.ifsSystem->height);

  glDisable(GL_BLEND);
  glDisable(GL_POINT_SMOOTH);
  glDepthMask(GL_TRUE);

  if (app.floatRendering) {
    app.hdrTargets[0]->restoreContext();
    if (app.keyToggles['o'] && app.varnHardware)
      renderGlow(app.hdrTargets[0], app.hdrTargets[1], app.hdrTargets[2]);
    displayWindowHdr(app,
                     visibleFlameArea(app.cameraTranslation, app.windowWidth, app.windowHeight),
                     app.ifsSystem->alpha);
  }

  // NOTE: the second applyView eases the view a second step in the same frame.
  applyView(app, dt);
  if (app.keyToggles['x']) app.ifsSystem->drawTransforms();
  if (app.keyToggles['g']) drawGroundGrid();
  if (app.keyToggles['h']) drawSliderPanel(app);
  if (app.keyToggles['t']) app.ifsSystem->drawPositionTexture();

  glutReportErrors();
  snapshotAfterFrame(app);
  glutSwapBuffers();
}
