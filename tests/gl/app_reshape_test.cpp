// Reshape on a real context: the projection against one composed on the CPU, the window-sized
// HDR targets (kept through a reshape to the size they have), and a zero-sized window that
// changes nothing it cannot keep.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "gl_context.h"
#include "gpu/gpu.h"

namespace {

// The tests share one GL context but each gets its own AppState, so TearDown has to undo what
// onReshape leaves in the context and in app.
class ReshapeOnContext : public testing::Test {
 protected:
  void TearDown() override {
    // The loop takes each slot by reference so that it can null the pointer it deletes; slots that
    // are still null pass through harmlessly.
    for (OffscreenBuffer*& target : app.hdrTargets) {
      delete target;
      target = nullptr;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, testgl::windowSize, testgl::windowSize);
  }

  AppState app;

  // Compares the current projection with a 60 degree vertical field of view, column by column as
  // GL stores it. f is cot 30 = 1.732, so an aspect of 2 gives 0.866 in element 0, while element 5
  // stays 1.732 at every aspect.
  static void expectPerspective(double aspect) {
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    double f = 1 / std::tan(30 * M_PI / 180), nearPlane = 0.1, farPlane = 100;
    const double expected[16] = {f / aspect,
                                 0,
                                 0,
                                 0,
                                 0,
                                 f,
                                 0,
                                 0,
                                 0,
                                 0,
                                 (farPlane + nearPlane) / (nearPlane - farPlane),
                                 -1,
                                 0,
                                 0,
                                 2 * farPlane * nearPlane / (nearPlane - farPlane),
                                 0};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], expected[i], 1e-5) << i;
  }
};

TEST_F(ReshapeOnContext, WideWindowGetsItsAspectAndViewport) {
  onReshape(app, 1024, 512);
  expectPerspective(2.0);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 1024);
  EXPECT_EQ(viewport[3], 512);
  EXPECT_EQ(app.windowWidth, 1024);
  EXPECT_EQ(app.windowHeight, 512);
  GLint mode = 0;
  // Matrix calls act on the selected stack, so a reshape that left GL_PROJECTION selected would
  // send the next modelview load into the projection.
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(app.hdrTargets[0], nullptr);  // no Varn hardware: no targets
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(ReshapeOnContext, ZeroSizeKeepsTheLastProjectionSizeAndTargets) {
  app.varnHardware = true;
  onReshape(app, 300, 200);
  ASSERT_NE(app.hdrTargets[0], nullptr);
  OffscreenBuffer* targets[3] = {app.hdrTargets[0], app.hdrTargets[1], app.hdrTargets[2]};
  for (OffscreenBuffer* target : targets) {
    EXPECT_EQ(target->width(), 300);
    EXPECT_EQ(target->height(), 200);
  }

  // Zero in either side alone must be refused too: 300 x 0 has no finite aspect, and 0 x 200 has
  // aspect 0, by which f would be divided. The aspect stays 300 / 200 = 1.5.
  for (auto size : {std::pair<int, int>{0, 0}, {300, 0}, {0, 200}}) {
    onReshape(app, size.first, size.second);
    expectPerspective(1.5);
    EXPECT_EQ(app.windowWidth, 300);
    EXPECT_EQ(app.windowHeight, 200);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(app.hdrTargets[i], targets[i]);
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));

  // The refused sizes must not block a later valid one.
  onReshape(app, 64, 32);
  expectPerspective(2.0);
  for (OffscreenBuffer* target : app.hdrTargets) EXPECT_EQ(target->width(), 64);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// The window's first reshape comes with the size that start-up made the targets at.
TEST_F(ReshapeOnContext, SameSizeKeepsTheTargetsAndANewSizeReplacesThem) {
  app.varnHardware = true;
  onReshape(app, 300, 200);
  ASSERT_NE(app.hdrTargets[0], nullptr);
  // A mark that a target made again (cleared to 0) would not hold.
  app.hdrTargets[0]->makeCurrent();
  // Equal pointers would prove little here, as a new target may land at a deleted one's address.
  // These components are exact in binary floating point.
  glClearColor(0.25f, 0.5f, 0.75f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  app.hdrTargets[0]->restoreContext();
  onReshape(app, 300, 200);
  expectPerspective(1.5);
  app.hdrTargets[0]->makeCurrent();
  float pixel[4] = {0, 0, 0, 0};
  glReadBuffer(currentFrontBuffer());
  // Reads the centre of the 300 x 200 target.
  glReadPixels(150, 100, 1, 1, GL_RGBA, GL_FLOAT, pixel);
  app.hdrTargets[0]->restoreContext();
  // TearDown leaves the clear colour alone, so it is set back here.
  glClearColor(0, 0, 0, 1);
  EXPECT_FLOAT_EQ(pixel[0], 0.25f);
  EXPECT_FLOAT_EQ(pixel[1], 0.5f);
  EXPECT_FLOAT_EQ(pixel[2], 0.75f);

  // Swapped sides keep the pixel count at 60000, so only a comparison of width and height
  // themselves notices the change.
  onReshape(app, 200, 300);
  for (OffscreenBuffer* target : app.hdrTargets) {
    EXPECT_EQ(target->width(), 200);
    EXPECT_EQ(target->height(), 300);
  }
  expectPerspective(200.0 / 300.0);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

}  // namespace
