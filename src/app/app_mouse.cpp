// The mouse: a mask of pressed buttons whose value is the drag mode (3 zoom, bit 1 pan, bit 0
// rotate), with Shift forcing pan and Ctrl zoom. The slider panel sees left-button events
// first while it is shown. The right button never arrives here: it opens the menu.
#include <GL/freeglut.h>

#include "app/app_internal.h"

namespace {

constexpr int zoomMask = 3;
constexpr int panBit = 2;
constexpr int rotateBit = 1;

bool panelWantsMouse(const AppState& app) {
  return app.keyToggles['h'] && (app.mouseButtons & rotateBit);
}

}  // namespace

void onMouse(AppState& app, int button, int state, int x, int y) {
  if (state == GLUT_DOWN && button >= 0 && button < 31)
    app.mouseButtons |= 1 << button;
  else if (state == GLUT_UP)
    app.mouseButtons = 0;

  int modifiers = app.host->modifiers();
  if (modifiers & GLUT_ACTIVE_SHIFT)
    app.mouseButtons = panBit;
  else if (modifiers & GLUT_ACTIVE_CTRL)
    app.mouseButtons = zoomMask;

  // NOTE: a release has emptied the mask, so it reaches the panel only with Ctrl held.
  if (panelWantsMouse(app) && app.host->panelMouse(x, y, button, state)) {
    app.host->postRedisplay();
    return;
  }
  app.lastMouseX = x;
  app.lastMouseY = y;
  app.host->postRedisplay();
}

void onMotion(AppState& app, int x, int y) {
  float dx = static_cast<float>(x - app.lastMouseX);
  float dy = static_cast<float>(y - app.lastMouseY);

  if (panelWantsMouse(app) && app.host->panelMotion(x, y)) {
    app.host->postRedisplay();
    return;
  }

  if (app.mouseButtons == zoomMask) {
    app.cameraTranslation[2] += dy * 0.01f;
  } else if (app.mouseButtons & panBit) {
    app.cameraTranslation[0] += dx * 0.01f;
    app.cameraTranslation[1] -= dy * 0.01f;
  } else if (app.mouseButtons & rotateBit) {
    app.cameraRotation[0] += dy * 0.2f;
    app.cameraRotation[1] += dx * 0.2f;
  }
  app.lastMouseX = x;
  app.lastMouseY = y;
  app.host->postRedisplay();
}
