// The camera: the shown view eases toward the target view that the mouse and the spin move,
// and is loaded as the modelview matrix twice a frame. Also the ground grid's lines.
#include <GL/gl.h>

#include "app/app_internal.h"
#include "render/render.h"

namespace {

constexpr float easingRate = 5.0f;  // per second of the frame's time step

void easeToward(float shown[3], const float target[3], float dt) {
  for (int i = 0; i < 3; ++i) shown[i] = shown[i] + ((target[i] - shown[i]) * easingRate) * dt;
}

void copyVector(float to[3], const float from[3]) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

}  // namespace

void easeView(AppState& app, float dt) {
  if (app.highQuality) {
    copyVector(app.smoothTranslation, app.cameraTranslation);
    copyVector(app.smoothRotation, app.cameraRotation);
    return;
  }
  easeToward(app.smoothTranslation, app.cameraTranslation, dt);
  easeToward(app.smoothRotation, app.cameraRotation, dt);
}

void applyView(AppState& app, float dt) {
  easeView(app, dt);
  loadViewMatrix(app.smoothTranslation, app.smoothRotation);
}

void drawGrid(int rows, int columns) {
  glLineWidth(1);
  glBegin(GL_LINES);
  for (int i = 0; i <= rows; ++i) {
    float a = static_cast<float>(i) / static_cast<float>(rows);
    glVertex2f(0, a);
    glVertex2f(1, a);
  }
  for (int j = 0; j <= columns; ++j) {
    float b = static_cast<float>(j) / static_cast<float>(columns);
    glVertex2f(b, 0);
    glVertex2f(b, 1);
  }
  glEnd();
}
