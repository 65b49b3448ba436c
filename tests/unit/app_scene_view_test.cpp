// The camera for an opened flame: the file's visible rectangle (size, center,
// scale, rotate) fills the window along its tighter side, checked by projecting
// its corners through the view and the 60-degree perspective; and the
// description written back for other tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "scene/scene.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Window coordinates from -1 to 1 of a plane point under the framing, as
// applyView and the projection place it (Z turn, then Y, then X, then the
// translation).
std::array<double, 2> project(const ViewFraming& view, double x, double y, double aspect) {
  double p[3] = {x, y, 0};
  for (int axis = 2; axis >= 0; --axis) {
    const double r = view.rotation[axis] * pi / 180, c = std::cos(r), s = std::sin(r);
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    const double pa = p[a], pb = p[b];
    p[a] = c * pa - s * pb;
    p[b] = s * pa + c * pb;
  }
  for (int i = 0; i < 3; ++i) p[i] += view.translation[i];
  const double t = std::tan(pi / 6);
  return {p[0] / (-p[2] * t * aspect), p[1] / (-p[2] * t)};
}

TEST(FlameView, TheVisibleRectangleFillsTheWindow) {
  struct Case {
    const char* what;
    int width, height;  // flame size
    double scale, rotate, centerX, centerY;
    int windowWidth, windowHeight;
    double cornerX,
        cornerY;  // where the corner (+w/2, +h/2) of the rectangle lands
  };
  const Case cases[] = {
      {"square in a square", 800, 800, 400, 0, 0, 0, 1024, 1024, 1, 1},
      {"wide in a square: width fills", 800, 400, 100, 0, 1, 2, 1000, 1000, 1, 0.5},
      {"tall in a wide window: height fills", 400, 800, 100, 0, -3, 0.5, 1600, 800, 0.25, 1},
      {"turned by 30 degrees", 800, 400, 100, 30, 1, 2, 1000, 1000, 1, 0.5},
      {"turned by -90 degrees", 600, 600, 50, -90, 0, 0, 500, 500, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flame flame;
    flame.size = {c.width, c.height};
    flame.scale = c.scale;
    flame.rotate = c.rotate;
    flame.center = {c.centerX, c.centerY};
    const ViewFraming view = frameFlame(flame, c.windowWidth, c.windowHeight);
    const double aspect = static_cast<double>(c.windowWidth) / c.windowHeight;
    const std::array<double, 2> center = project(view, c.centerX, c.centerY, aspect);
    EXPECT_NEAR(center[0], 0, 1e-5);
    EXPECT_NEAR(center[1], 0, 1e-5);
    // The corner of the rectangle in the plane: half its size turned by rotate
    // about center.
    const double hx = c.width / c.scale / 2, hy = c.height / c.scale / 2;
    const double r = c.rotate * pi / 180;
    const std::array<double, 2> corner =
        project(view, c.centerX + hx * std::cos(r) - hy * std::sin(r),
                c.centerY + hx * std::sin(r) + hy * std::cos(r), aspect);
    EXPECT_NEAR(corner[0], c.cornerX, 1e-5);
    EXPECT_NEAR(corner[1], c.cornerY, 1e-5);
  }
}

TEST(FlameView, ThePitchAndYawOfA3DCameraTurnTheView) {
  Flame flame;
  flame.camPitch = pi / 6;
  flame.camYaw = -pi / 4;
  const ViewFraming view = frameFlame(flame, 1024, 1024);
  EXPECT_NEAR(view.rotation[0], 30, 1e-4);
  EXPECT_NEAR(view.rotation[1], -45, 1e-4);
  EXPECT_EQ(view.rotation[2], 0);
}

TEST(FlameView, TheDescriptionForOtherToolsFramesTheSameRectangle) {
  Flame flame;
  flame.size = {1000, 1000};
  flame.scale = 321;
  flame.rotate = 20;
  flame.center = {0.75, -0.5};
  const ViewFraming view = frameFlame(flame, 1000, 1000);
  Flame described;
  described.size = flame.size;
  describeView(view.translation, view.rotation, 1000, 1000, described);
  EXPECT_NEAR(described.scale, flame.scale, 1e-3);
  EXPECT_NEAR(described.rotate, flame.rotate, 1e-5);
  EXPECT_NEAR(described.center[0], flame.center[0], 1e-5);
  EXPECT_NEAR(described.center[1], flame.center[1], 1e-5);
}

// A camera zoomed right up to the plane (or past it) is described as the nearest framing, so
// the file opens again.
TEST(FlameView, TheDescriptionOfAnyCameraReadsBack) {
  for (float z : {-1e-7f, -1e-3f, -0.15f, 0.0f, 5.0f, -1e7f}) {
    SCOPED_TRACE(z);
    const float translation[3] = {1e-3f, 0, z}, rotation[3] = {0, 0, 0};
    Flame described;
    described.size = {1024, 1024};
    described.transforms.push_back(SceneTransform());
    describeView(translation, rotation, 1024, 1024, described);
    const std::string text = formatFlames({described});
    std::vector<Flame> flames;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(parseFlames(text.data(), text.size(), flames, warnings, error)) << error;
    const ViewFraming framing = frameFlame(flames[0], 1024, 1024);
    if (z < 0) EXPECT_NEAR(framing.translation[2], std::clamp(z, -90.0f, -0.15f), 1e-4);
  }
}

}  // namespace
