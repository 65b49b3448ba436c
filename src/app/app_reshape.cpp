// Window size changes: the projection, the viewport, and on Varn hardware new window-sized
// HDR targets with blur programs for the new size (none for a run that only renders an
// offscreen snapshot). A zero-sized window (minimised) keeps the previous projection, size
// values and targets until it has an area again.
#include <GL/glu.h>

#include "app/app.h"
#include "gpu/gpu.h"
#include "post/post.h"

namespace {

void replaceHdrTargets(AppState& app, int width, int height) {
  // NOTE: the first reshape comes with the size that start-up made them at; nothing has been
  // drawn into them yet.
  if (app.hdrTargets[0] && app.hdrTargets[0]->width() == width &&
      app.hdrTargets[0]->height() == height)
    return;
  if (app.hdrTargets[0]) {
    for (OffscreenBuffer*& target : app.hdrTargets) {
      delete target;
      target = nullptr;
    }
  }
  createHdrTargets(app.hdrTargets, width, height);
  buildBlurPrograms(app.glowSigma, app.windowWidth, app.windowHeight);
}

}  // namespace

void onReshape(AppState& app, int width, int height) {
  if (width <= 0 || height <= 0) {
    // NOTE: no aspect ratio and no target can be made from an empty window.
    glViewport(0, 0, width > 0 ? width : 0, height > 0 ? height : 0);
    return;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, static_cast<double>(width) / static_cast<double>(height), 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glViewport(0, 0, width, height);
  app.windowWidth = width;
  app.windowHeight = height;
  if (app.varnHardware && !offscreenSnapshotOnly()) replaceHdrTargets(app, width, height);
}
