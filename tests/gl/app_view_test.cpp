// The view on a real context: the modelview that applyView loads against a matrix composed on
// the CPU, and the grid's lines against the pixels they must light.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "app/app_internal.h"
#include "gl_context.h"

namespace {

using Matrix = std::array<double, 16>;  // column-major, as GL keeps it

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) r[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
  return r;
}

Matrix translation(double x, double y, double z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

Matrix rotationX(double degrees) {
  double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

Matrix rotationY(double degrees) {
  double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

Matrix rotationZ(double degrees) {
  double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

class ViewOnContext : public testing::Test {
 protected:
  void TearDown() override {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  AppState app;
};

TEST_F(ViewOnContext, ModelviewTurnsAboutYThenXThenTranslates) {
  app.highQuality = true;
  const float target[3] = {1, -2, -6};
  for (int i = 0; i < 3; ++i) app.cameraTranslation[i] = target[i];
  app.cameraRotation[0] = 30;
  app.cameraRotation[1] = -70;
  applyView(app, 0.1f);

  float loaded[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, loaded);
  Matrix expected = multiply(multiply(translation(1, -2, -6), rotationX(30)), rotationY(-70));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(loaded[i], expected[i], 1e-5) << i;
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// An opened flame's rotate turns the plane about Z before the orbit's turns.
TEST_F(ViewOnContext, ATurnAboutZComesFirst) {
  app.highQuality = true;
  app.cameraTranslation[2] = -4;
  app.cameraRotation[0] = 10;
  app.cameraRotation[1] = 20;
  app.cameraRotation[2] = -30;
  applyView(app, 0.1f);

  float loaded[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, loaded);
  Matrix expected = multiply(
      multiply(multiply(translation(0, 0, -4), rotationX(10)), rotationY(20)), rotationZ(-30));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(loaded[i], expected[i], 1e-5) << i;
}

TEST_F(ViewOnContext, OrdinaryModeLoadsTheEasedView) {
  app.highQuality = false;
  app.cameraTranslation[0] = 2;
  app.smoothTranslation[0] = 0;
  applyView(app, 0.01f);  // 5 % of the way
  float loaded[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, loaded);
  EXPECT_NEAR(loaded[12], 0.1f, 1e-6);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST(GridOnContext, LinesLightExactlyTheirPixelRowsAndColumns) {
  const int size = testgl::windowSize;
  // Unit square corner at pixel centre 20.5, 50 pixels per grid cell of a 4 x 2 grid.
  const double origin = 20.5, span = 200;
  glViewport(0, 0, size, size);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-origin / span, (size - origin) / span, -origin / span, (size - origin) / span, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  drawGrid(4, 2);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);

  glReadBuffer(GL_BACK);
  std::vector<float> pixels = testgl::readPixelsRgba(0, 0, size, size);
  const std::set<int> rows = {20, 70, 120, 170, 220};
  const std::set<int> columns = {20, 120, 220};
  int wrong = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      bool inside = x >= 20 && x <= 220 && y >= 20 && y <= 220;
      bool onLine = inside && (rows.count(y) || columns.count(x));
      bool lit = pixels[(static_cast<size_t>(y) * size + x) * 4] > 0.5f;
      if (lit != onLine) ++wrong;
    }
  }
  // A line end may light one pixel more or less under the diamond-exit rule.
  EXPECT_LE(wrong, 4) << wrong;
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

}  // namespace
