// The live host: the shell's commands and frame rules acting on the one SliderPanel, the
// window's GL context and GLUT.
#include <GL/freeglut.h>

#include <cstdlib>

#include "app/app_internal.h"
#include "ui/ui.h"

namespace {

// Each override hands its call straight on and keeps no state besides the AppState reference. The
// panel calls return what the slider panel answers, and onMouse and onMotion use that to decide
// whether to leave the camera alone.
class LiveAppHost : public AppHost {
 public:
  explicit LiveAppHost(AppState& state) : app(state) {}

  bool panelMouse(int x, int y, int button, int state) override {
    return app.sliderPanel->mouse(x, y, button, state);
  }
  bool panelMotion(int x, int y) override { return app.sliderPanel->motion(x, y); }
  void panelSpecial(int key, int x, int y) override { app.sliderPanel->special(key, x, y); }

  // GLUT counts whole milliseconds, so a reading of 2500 becomes 2.5 seconds.
  double elapsedSeconds() override { return glutGet(GLUT_ELAPSED_TIME) * 0.001; }
  // GLUT defines the modifier state only during an input callback, so call this from a key or
  // mouse handler.
  int modifiers() override { return glutGetModifiers(); }
  void clearBuffers() override { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
  void setPolygonMode(GLenum mode) override { glPolygonMode(GL_FRONT_AND_BACK, mode); }
  void postRedisplay() override { glutPostRedisplay(); }
  void setWindowTitle(const char* title) override { glutSetWindowTitle(title); }
  void exitProgram(int status) override { std::exit(status); }
  void saveScene() override { saveSceneCommand(app); }
  void openLatestScene() override { openLatestSceneCommand(app); }

 private:
  AppState& app;
};

}  // namespace

// The caller owns the new host, which keeps a reference: the AppState must outlive it.
AppHost* liveAppHost(AppState& app) { return new LiveAppHost(app); }

// The cast is unchecked: the current window's data must already be a pointer to its AppState.
AppState& windowAppState() { return *static_cast<AppState*>(glutGetWindowData()); }
