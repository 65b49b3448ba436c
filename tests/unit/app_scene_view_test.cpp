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

// Where the field's picture puts a flame point, in window coordinates from -1 to 1 (y up): the
// point turned by rotate about the center, then x to the right and y down, the visible
// rectangle filling the window along its tighter side.
std::array<double, 2> fieldPlace(const Flame& flame, double x, double y, double aspect) {
  const double r = flame.rotate * pi / 180, c = std::cos(r), s = std::sin(r);
  const double dx = x - flame.center[0], dy = y - flame.center[1];
  const double turnedX = c * dx - s * dy, turnedY = s * dx + c * dy;
  const double halfShown =
      std::max(flame.size[1] / flame.scale / 2, flame.size[0] / flame.scale / 2 / aspect);
  return {turnedX / (halfShown * aspect), -turnedY / halfShown};
}

TEST(FlameView, AFlameShowsAsTheFieldDrawsIt) {
  struct Case {
    const char* what;
    int width, height;  // flame size
    double scale, rotate, centerX, centerY;
    int windowWidth, windowHeight;
  };
  const Case cases[] = {
      {"square in a square", 800, 800, 400, 0, 0, 0, 1024, 1024},
      {"wide in a square: width fills", 800, 400, 100, 0, 1, 2, 1000, 1000},
      {"tall in a wide window: height fills", 400, 800, 100, 0, -3, 0.5, 1600, 800},
      {"turned by 30 degrees", 800, 400, 100, 30, 1, 2, 1000, 1000},
      {"turned by -90 degrees", 600, 600, 50, -90, 0, 0, 500, 500},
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
    const double points[][2] = {{0, 0}, {1, 0}, {0, 1}, {-0.7, 1.3}, {2.5, -1.25}};
    for (const auto& offset : points) {
      const double x = c.centerX + offset[0], y = c.centerY + offset[1];
      const std::array<double, 2> shown = project(view, x, y, aspect);
      const std::array<double, 2> field = fieldPlace(flame, x, y, aspect);
      EXPECT_NEAR(shown[0], field[0], 1e-5) << x << ", " << y;
      EXPECT_NEAR(shown[1], field[1], 1e-5) << x << ", " << y;
    }
  }
}

// An offscreen render of an opened flame shows its picture as the field's renderer draws it,
// whatever the window showed: the picture's tighter side fills the render at the file's scale.
// Checked by the render's half height in flame units at the camera's distance, against the
// field's: half the picture's height, or half its width over the render's aspect if that is more.
TEST(FlameView, ARenderShowsTheFlamesPictureWhateverTheWindowShowed) {
  struct Case {
    const char* what;
    int width, height;              // flame size
    int windowWidth, windowHeight;  // the window it was opened in
    int renderWidth, renderHeight;
  };
  const Case cases[] = {
      {"square, as the window", 800, 800, 1024, 1024, 512, 512},
      {"wide from a square window, at its own size", 800, 400, 1000, 1000, 800, 400},
      {"wide from a square window, square", 800, 400, 1000, 1000, 600, 600},
      {"wide from a square window, wider still", 800, 400, 1000, 1000, 1600, 400},
      {"wide from a square window, tall", 800, 400, 1000, 1000, 300, 600},
      {"tall from a wide window, at its own size", 400, 800, 1600, 800, 400, 800},
      {"tall from a wide window, wide", 400, 800, 1600, 800, 800, 400},
      {"wide from a wider window, at its own size", 800, 400, 1600, 400, 800, 400},
  };
  const double tangent = std::tan(pi / 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flame flame;
    flame.size = {c.width, c.height};
    flame.scale = 100;
    const ViewFraming view = frameFlame(flame, c.windowWidth, c.windowHeight);
    const double share =
        renderViewShare(view.pictureAspect, view.pictureShare, c.renderWidth, c.renderHeight);
    const double shownHalfHeight = -view.translation[2] * tangent * share;
    const double renderAspect = static_cast<double>(c.renderWidth) / c.renderHeight;
    const double fieldHalfHeight =
        std::max(c.height / flame.scale / 2, c.width / flame.scale / 2 / renderAspect);
    EXPECT_NEAR(shownHalfHeight, fieldHalfHeight, 1e-5);
  }
  // A scene's own camera, or the start's, frames no picture: a render shows the window's field.
  EXPECT_EQ(renderViewShare(0, 1, 800, 400), 1.0);
}

TEST(FlameView, FlameYRunsDownAndRotateTurnsClockwise) {
  // The field's own checks: a point below the center in flame y shows below it; rotate 90
  // takes the point at (0, 0.5) to the left of the center.
  Flame flame;
  flame.size = {100, 100};
  flame.scale = 50;
  const std::array<double, 2> below = project(frameFlame(flame, 100, 100), 0, 0.5, 1);
  EXPECT_NEAR(below[0], 0, 1e-6);
  EXPECT_NEAR(below[1], -0.5, 1e-6);
  flame.rotate = 90;
  const std::array<double, 2> turned = project(frameFlame(flame, 100, 100), 0, 0.5, 1);
  EXPECT_NEAR(turned[0], -0.5, 1e-6);
  EXPECT_NEAR(turned[1], 0, 1e-6);
}

TEST(FlameView, ZoomMagnifiesAsScaleDoes) {
  Flame zoomed, scaled;
  zoomed.scale = 100;
  zoomed.zoom = 1.5;
  scaled.scale = 100 * std::pow(2, 1.5);
  const ViewFraming a = frameFlame(zoomed, 800, 600), b = frameFlame(scaled, 800, 600);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(a.translation[i], b.translation[i]) << i;
}

TEST(FlameView, ThePitchAndYawOfA3DCameraTurnTheView) {
  Flame flame;
  flame.camPitch = pi / 6;
  flame.camYaw = -pi / 4;
  const ViewFraming view = frameFlame(flame, 1024, 1024);
  EXPECT_NEAR(view.rotation[0], 180 + 30, 1e-4);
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
  EXPECT_NEAR(described.camPitch, 0, 1e-6);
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
