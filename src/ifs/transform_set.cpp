// Transform sets: random draws, zeroing and interpolation of the affine maps, and the matrix
// of one map composed on the CPU. Needs only the C library's rand; no GL. It does not pack
// the matrices into the update program (the update pass does that).
#include <cmath>
#include <cstdlib>

#include "ifs/ifs.h"

namespace {

constexpr float inverseRandMax = 1.0f / 32767.0f;
constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;

// Row-major 3x3 rotation in degrees about one unit axis (0 = X, 1 = Y, 2 = Z), right-handed.
struct Mat3 {
  double m[3][3];
};

Mat3 axisRotation(int axis, float degrees) {
  const double radians = degrees * degreesToRadians;
  const double c = std::cos(radians), s = std::sin(radians);
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the plane the rotation turns
  Mat3 r = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  r.m[axis][axis] = 1;
  r.m[a][a] = c;
  r.m[a][b] = -s;
  r.m[b][a] = s;
  r.m[b][b] = c;
  return r;
}

Mat3 multiply(const Mat3& left, const Mat3& right) {
  Mat3 product = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) product.m[i][j] += left.m[i][k] * right.m[k][j];
  return product;
}

void interpolateGroup(float out[3], const float from[3], const float to[3], float t) {
  for (int k = 0; k < 3; ++k) out[k] = from[k] + (to[k] - from[k]) * t;
}

}  // namespace

// HACK: glibc's rand spans 0..2^31-1 while the program's draws are 15-bit (0..32767); the
// low 15 bits keep u in [0, 1] and leave a C library whose rand is 15-bit unchanged.
float randomUnit() { return static_cast<float>(std::rand() & 0x7FFF) * inverseRandMax; }

// NOTE: the draw order (trans, reserved, rot, scale per axis) is part of the contract:
// every run starts from the same unseeded sequence, so it fixes the first transforms shown.
void IfsTransform::randomize(float minScale, float maxScale) {
  const float range = maxScale - minScale;
  for (int k = 0; k < 3; ++k) {
    trans[k] = 2.0f * randomUnit() - 1.0f;
    reserved[k] = 2.0f * randomUnit() - 1.0f;
    rot[k] = 360.0f * randomUnit();
    scale[k] = minScale + randomUnit() * range;
  }
}

void IfsTransform::zero() {
  for (int k = 0; k < 3; ++k) {
    rot[k] = 0;
    trans[k] = 0;
    reserved[k] = 0;
    scale[k] = 1;
  }
}

// Angles are plain numbers here: 350 to 10 degrees turns back through 340 degrees.
void IfsTransform::interpolate(const IfsTransform& from, const IfsTransform& to, float t) {
  interpolateGroup(rot, from.rot, to.rot, t);
  interpolateGroup(trans, from.trans, to.trans, t);
  interpolateGroup(reserved, from.reserved, to.reserved, t);
  interpolateGroup(scale, from.scale, to.scale, t);
}

// The same map that glTranslatef, glRotatef about X, Y, Z and glScalef compose from identity.
void IfsTransform::matrix(float out[16]) const {
  const Mat3 rotation =
      multiply(multiply(axisRotation(0, rot[0]), axisRotation(1, rot[1])), axisRotation(2, rot[2]));
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row)
      out[column * 4 + row] = static_cast<float>(rotation.m[row][column] * scale[column]);
    out[column * 4 + 3] = 0;
  }
  for (int row = 0; row < 3; ++row) out[12 + row] = trans[row];
  out[15] = 1;
}

void IfsSystem::randomizeTransforms(int set, float minScale, float maxScale) {
  for (IfsTransform& transform : transformSets[set]) transform.randomize(minScale, maxScale);
}

void IfsSystem::zeroTransforms(int set) {
  for (IfsTransform& transform : transformSets[set]) transform.zero();
}

// NOTE: set 0 is rewritten in place; the sliders hold the addresses of its floats.
void IfsSystem::interpolateTransforms(float t) {
  TransformSet& current = transformSets[0];
  for (size_t i = 0; i < current.size(); ++i)
    current[i].interpolate(transformSets[1][i], transformSets[2][i], t);
}

void IfsSystem::copyTransformSet(int from, int to) { transformSets[to] = transformSets[from]; }
