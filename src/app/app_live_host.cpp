// The live host: the shell's commands and frame rules acting on the one IfsSystem, the one
// SliderPanel, the window's GL context and GLUT.
#include <GL/freeglut.h>

#include <cstdlib>

#include "app/app_internal.h"
#include "ui/ui.h"

namespace {

class LiveAppHost : public AppHost {
 public:
  void iterate(int time) override { ifsSystem->iterate(time); }
  void readBackPositions() override { ifsSystem->readBackPositions(); }
  void copyToVertexArray() override { ifsSystem->copyToVertexArray(); }
  void expandToVertexArray() override { ifsSystem->expandToVertexArray(); }
  void uploadPositions() override { ifsSystem->uploadPositions(); }
  void resetParticles(float sizeX, float sizeY, float sizeZ, float originX, float originY,
                      float originZ) override {
    ifsSystem->resetParticles(sizeX, sizeY, sizeZ, originX, originY, originZ);
  }
  void randomizeTransforms(int set, float minScale, float maxScale) override {
    ifsSystem->randomizeTransforms(set, minScale, maxScale);
  }
  void copyTransformSet(int from, int to) override { ifsSystem->copyTransformSet(from, to); }
  void zeroTransforms(int set) override { ifsSystem->zeroTransforms(set); }
  void interpolateTransforms(float t) override { ifsSystem->interpolateTransforms(t); }
  void buildUpdateProgram(int variation, int count) override {
    ifsSystem->buildUpdateProgram(variation, count);
  }
  TransformSet& transformSet(int index) override { return ifsSystem->transformSets[index]; }
  float& pointSize() override { return ifsSystem->pointSize; }
  int& paletteIndex() override { return ifsSystem->paletteIndex; }
  float& pointAlpha() override { return ifsSystem->alpha; }
  void startPassesAt(int pass) override { ifsSystem->passesSinceUpload = pass; }

  bool panelMouse(int x, int y, int button, int state) override {
    return sliderPanel->mouse(x, y, button, state);
  }
  bool panelMotion(int x, int y) override { return sliderPanel->motion(x, y); }
  void panelSpecial(int key, int x, int y) override { sliderPanel->special(key, x, y); }

  double elapsedSeconds() override { return glutGet(GLUT_ELAPSED_TIME) * 0.001; }
  int modifiers() override { return glutGetModifiers(); }
  void clearBuffers() override { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
  void setPolygonMode(GLenum mode) override { glPolygonMode(GL_FRONT_AND_BACK, mode); }
  void postRedisplay() override { glutPostRedisplay(); }
  void setWindowTitle(const char* title) override { glutSetWindowTitle(title); }
  void exitProgram(int status) override { std::exit(status); }
  void saveScene() override { saveSceneCommand(); }
  void openLatestScene() override { openLatestSceneCommand(); }
};

}  // namespace

AppHost* liveAppHost() {
  static LiveAppHost host;
  return &host;
}
