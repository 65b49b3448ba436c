// The mouse: a mask of pressed buttons whose value is the drag mode (3 zoom, bit 1 pan, bit 0
// rotate), with Shift forcing pan and Ctrl zoom. The slider panel sees left-button events
// first while it is shown. The right button never arrives here: it opens the menu.
#include <GL/freeglut.h>

#include "app/app_internal.h"

namespace {

constexpr int zoomMask = 3;
constexpr int panBit = 2;
constexpr int rotateBit = 1;

bool panelWantsMouse() { return keyToggles['h'] && (mouseButtons & rotateBit); }

}  // namespace

void onMouse(int button, int state, int x, int y) {
  if (state == GLUT_DOWN && button >= 0 && button < 31)
    mouseButtons |= 1 << button;
  else if (state == GLUT_UP)
    mouseButtons = 0;

  int modifiers = appHost->modifiers();
  if (modifiers & GLUT_ACTIVE_SHIFT)
    mouseButtons = panBit;
  else if (modifiers & GLUT_ACTIVE_CTRL)
    mouseButtons = zoomMask;

  // NOTE: a release has emptied the mask, so it reaches the panel only with Ctrl held.
  if (panelWantsMouse() && appHost->panelMouse(x, y, button, state)) {
    appHost->postRedisplay();
    return;
  }
  lastMouseX = x;
  lastMouseY = y;
  appHost->postRedisplay();
}

void onMotion(int x, int y) {
  float dx = static_cast<float>(x - lastMouseX);
  float dy = static_cast<float>(y - lastMouseY);

  if (panelWantsMouse() && appHost->panelMotion(x, y)) {
    appHost->postRedisplay();
    return;
  }

  if (mouseButtons == zoomMask) {
    cameraTranslation[2] += dy * 0.01f;
  } else if (mouseButtons & panBit) {
    cameraTranslation[0] += dx * 0.01f;
    cameraTranslation[1] -= dy * 0.01f;
  } else if (mouseButtons & rotateBit) {
    cameraRotation[0] += dy * 0.2f;
    cameraRotation[1] += dx * 0.2f;
  }
  lastMouseX = x;
  lastMouseY = y;
  appHost->postRedisplay();
}
