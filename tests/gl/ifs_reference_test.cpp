// Checks of the CPU reference itself, so that the GPU comparisons stand on firm ground: its
// transform matrix against GL's own matrix stack, its variations at points worked out by hand,
// and its random choices for freshness from one iteration to the next.
#include <gtest/gtest.h>

#include <cmath>

// NOTE: the one translation unit of gl_tests that compiles the reference.
#include "ifs_fixture.h"
#include "ifs_reference.cpp"

namespace {

TEST(IfsReference, TransformMatrixMatchesTheGlMatrixStack) {
  IfsTransform t;
  const float rot[3] = {30, 250, 75}, trans[3] = {0.5f, -0.25f, 0.75f}, scale[3] = {0.5f, 2, -1};
  for (int k = 0; k < 3; ++k) t.rot[k] = rot[k], t.trans[k] = trans[k], t.scale[k] = scale[k];

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(t.trans[0], t.trans[1], t.trans[2]);
  glRotatef(t.rot[0], 1, 0, 0);
  glRotatef(t.rot[1], 0, 1, 0);
  glRotatef(t.rot[2], 0, 0, 1);
  glScalef(t.scale[0], t.scale[1], t.scale[2]);
  float gl[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, gl);
  glPopMatrix();

  double reference[16];
  ifsref::transformMatrix(t, reference);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(reference[i], gl[i], 1e-5) << "element " << i;
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

struct KnownPoint {
  const char* name;
  ifsref::Vec3 in;
  bool secondRoot;
  ifsref::Vec3 out;
};

TEST(IfsReference, VariationsAtPointsWorkedOutByHand) {
  const double pi = 3.14159265358979323846;
  const double s = std::sqrt(0.5);
  // theta is atan2(x, y): 0 on +y, pi/2 on +x.
  const KnownPoint points[] = {
      {"linear", {0.3, -0.2, 0.7}, false, {0.3, -0.2, 0.7}},
      {"sinusoidal", {pi / 2, -pi / 6, 1}, false, {1, -0.5, 1}},
      {"spherical", {2, 0, 0.5}, false, {0.5, 0, 0.5}},
      {"swirl", {1, 0, 0}, false, {std::sin(1.0), std::cos(1.0), 0}},
      {"horseshoe", {0, 2, 0}, false, {-2, 0, 0}},
      {"polar", {1, 0, 0}, false, {0.5, 0, 0}},
      {"handkerchief", {0, 1, 0}, false, {std::sin(1.0), std::cos(-1.0), 0}},
      {"heart", {1, 0, 0}, false, {std::sin(pi / 2), -std::cos(pi / 2), 0}},
      {"disc", {0.5, 0, 0}, false, {0.5, 0, 0}},
      {"spiral", {0, 1, 0}, false, {1 + std::sin(1.0), -std::cos(1.0), 0}},
      {"hyperbolic", {2, 0, 0}, false, {0.5, 0, 0}},
      {"diamond", {0, 2, 0}, false, {0, std::sin(2.0), 0}},
      {"ex",
       {0, 1, 0},
       false,
       {std::pow(std::sin(1.0), 3) + std::pow(std::cos(1.0), 3),
        std::pow(std::sin(1.0), 3) - std::pow(std::cos(1.0), 3), 0}},
      {"julia", {0, 4, 0}, false, {2, 0, 0}},
      {"julia", {0, 4, 0}, true, {-2, 0, 0}},
      {"julia", {1, 0, 0}, false, {std::cos(pi / 4), std::sin(pi / 4), 0}},
      {"fisheye", {1, 0, 0}, false, {0, 1, 0}},
      {"fisheye", {s, s, 3}, false, {s, s, 3}},
      {"cosine", {0.5, 0, 0}, false, {0, 0, 0}},
      {"cosine", {1, 1, 0}, false, {-std::cosh(1.0), 0, 0}},
  };
  for (const KnownPoint& point : points) {
    int index = 0;
    while (std::string(IfsSystem::variationNames[index]) != point.name) ++index;
    ifsref::Vec3 out = ifsref::applyVariation(index, point.in, point.secondRoot);
    EXPECT_NEAR(out.x, point.out.x, 1e-12) << point.name;
    EXPECT_NEAR(out.y, point.out.y, 1e-12) << point.name;
    EXPECT_NEAR(out.z, point.out.z, 1e-12) << point.name;
  }
}

// Over a 64 x 64 grid, a particle keeps its transform from one iteration to the next about as
// often as chance says (1 / n), and every transform is taken about equally often.
TEST(IfsReference, ChoicesAreFreshAtEveryIteration) {
  const int w = 64, h = 64, n = 4;
  std::vector<uint8_t> bytes(w * h * 4);
  srand(7);
  for (uint8_t& b : bytes) b = rand() & 0xFF;
  int same = 0, taken[n] = {};
  for (int time = 0; time < 8; ++time)
    for (int row = 0; row < h; ++row)
      for (int column = 0; column < w; ++column) {
        int a = ifsref::predictChoice(bytes, w, h, column, row, time, n).transform;
        int b = ifsref::predictChoice(bytes, w, h, column, row, time + 1, n).transform;
        same += a == b;
        ++taken[a];
      }
  const double trials = 8.0 * w * h;
  EXPECT_NEAR(same / trials, 1.0 / n, 0.02);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(taken[i] / trials, 1.0 / n, 0.02) << "transform " << i;
}

}  // namespace
