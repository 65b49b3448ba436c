// Where the camera stands for a flame: a 2D flame's visible rectangle (size,
// center, scale, rotate) framed in the window, facing the plane z = 0 the way
// the field's renderers show it (y down, the picture turned clockwise by
// rotate); the pitch and yaw of a 3D tool's camera turn the view from there.
// And the reverse, for the attributes that other tools read from a saved scene.
// Pure arithmetic: no GL.
#include <algorithm>
#include <cmath>

#include "app/app_internal.h"
#include "scene/scene.h"

namespace {

constexpr double pi = 3.14159265358979323846;
// The projection's vertical field of view is 60 degrees.
const double halfFieldTangent = std::tan(30.0 * pi / 180.0);
// Inside the projection's near and far planes (0.1 and 100), with room to zoom.
constexpr double nearestDistance = 0.15, farthestDistance = 90.0;

// p turned by Rx(ax) . Ry(ay) . Rz(az), degrees: Z first, as the view applies
// them.
void turn(const double angles[3], double p[3]) {
  for (int axis = 2; axis >= 0; --axis) {
    const double radians = angles[axis] * pi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    const double pa = p[a], pb = p[b];
    p[a] = c * pa - s * pb;
    p[b] = s * pa + c * pb;
  }
}

// The view turned half a turn about X, so that flame y runs down the window as
// image rows do in the field's pictures.
constexpr double faceOnPitch = 180.0;

}  // namespace

ViewFraming frameFlame(const Flame& flame, int windowWidth, int windowHeight) {
  const double aspect = windowHeight > 0 ? static_cast<double>(windowWidth) / windowHeight : 1;
  const double halfWidth = flame.size[0] / pixelsPerUnit(flame) / 2;
  const double halfHeight = flame.size[1] / pixelsPerUnit(flame) / 2;
  const double halfShown = std::max(halfHeight, halfWidth / aspect);
  const double distance =
      std::clamp(halfShown / halfFieldTangent, nearestDistance, farthestDistance);

  // NOTE: under the half turn about X, a turn about Z by +rotate shows the picture turned
  // clockwise, as the field turns it.
  const double angles[3] = {faceOnPitch + flame.camPitch * 180 / pi, flame.camYaw * 180 / pi,
                            flame.rotate};
  double center[3] = {flame.center[0], flame.center[1], 0};
  turn(angles, center);
  ViewFraming framing{};
  framing.pictureAspect = halfWidth / halfHeight;
  framing.pictureShare = halfHeight / halfShown;
  for (int i = 0; i < 3; ++i) {
    framing.rotation[i] = static_cast<float>(angles[i]);
    framing.translation[i] = static_cast<float>((i == 2 ? -distance : 0) - center[i]);
  }
  return framing;
}

void describeView(const float translation[3], const float rotation[3], int windowWidth,
                  int windowHeight, Flame& flame) {
  // NOTE: as far as framing goes: nearer, the scale would pass what a file may hold.
  const double distance =
      std::clamp(-static_cast<double>(translation[2]), nearestDistance, farthestDistance);
  // The window shows flame.size (the window's own size) at this many pixels a unit.
  if (translation[2] < 0 && windowWidth > 0 && windowHeight > 0)
    flame.scale = flame.size[1] / (2 * distance * halfFieldTangent);
  flame.rotate = rotation[2] == 0 ? 0.0 : std::remainder(static_cast<double>(rotation[2]), 360.0);
  flame.camPitch = std::remainder(rotation[0] - faceOnPitch, 360.0) * pi / 180;
  flame.camYaw = rotation[1] * pi / 180;
  // The center: the point of the plane that the view's axis meets, where the
  // turned plane's point (x, y) has eye x and y zero: a 2 x 2 system in the
  // first two columns of the turn.
  const double angles[3] = {rotation[0], rotation[1], rotation[2]};
  double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
  turn(angles, ex);
  turn(angles, ey);
  const double determinant = ex[0] * ey[1] - ey[0] * ex[1];
  if (std::fabs(determinant) < 1e-9) return;  // the plane seen edge-on: no center
  const double tx = -translation[0], ty = -translation[1];
  flame.center = {(tx * ey[1] - ey[0] * ty) / determinant, (ex[0] * ty - tx * ex[1]) / determinant};
}
