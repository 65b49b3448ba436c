// A CPU reference of the particle update, written apart from the update shader: the affine
// map of a transform, the sixteen variations, the random choice of transform and julia root
// from the random texture's bytes, and the colour coordinate. Computes in double precision,
// so comparisons with the GPU allow for single-precision sin, atan and the like.
// It needs no GL. It does not model the GPU's float rounding.
//
// Build note: the test and benchmark executables compile ifs_reference.cpp by including it
// in exactly one of their sources.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ifs/ifs.h"

namespace ifsref {

constexpr int variationCount = 16;

struct Vec3 {
  double x, y, z;
};

// A particle as the particle buffers hold it: position and colour coordinate.
struct Particle {
  double x, y, z, c;
};

// The map T(trans) . Rx . Ry . Rz . S(scale) in GL's column-major order.
void transformMatrix(const IfsTransform& transform, double out[16]);
Vec3 applyMatrix(const double m[16], Vec3 p);

// Variation `index` of the table order (0 linear ... 15 cosine); secondRoot is julia's choice.
Vec3 applyVariation(int index, Vec3 p, bool secondRoot);

// What the random texture decides for particle (column, row) at step index `time` (the
// update pass's time plus the passes since the last upload).
struct StepChoice {
  int transform;
  bool secondRoot;
  int fourthByte = 0;  // the step's A byte: whether the final transform acts on the point
};
// bytes: the random texture, 4 bytes (R, G, B, A) per texel, row 0 first.
StepChoice predictChoice(const std::vector<uint8_t>& bytes, int width, int height, int column,
                         int row, int time, int transformCount);

// One step of one particle under a known choice.
Particle stepParticle(const Particle& previous, const double matrices[][16], int transformCount,
                      int variation, const StepChoice& choice);

// One update pass of a whole W x H grid (particle index row * W + column).
std::vector<Particle> iterateGrid(const std::vector<Particle>& previous, int width, int height,
                                  const std::vector<uint8_t>& bytes,
                                  const std::vector<IfsTransform>& set, int transformCount,
                                  int variation, int time);

// A transform of a flame as the reference applies it: its whole affine map, its blend of
// variations (index, weight), colour, colour speed, opacity and optional post map.
struct FlameStep {
  double matrix[16];  // column-major, as transformMatrix
  std::vector<std::pair<int, double>> blend;
  double colour = 0.5, colourSpeed = 0.5, opacity = 1;
  bool hasPost = false;
  double post[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// A row-major 3 x 4 affine matrix as a column-major 4 x 4 one.
void affineMatrix(const float affine[12], double out[16]);
void multiplyMatrices(const double a[16], const double b[16], double out[16]);

// The transform that flame weights choose for a particle: the step bytes' R * 256 + B against
// the running sums of the weights, in 1/65536 of their total.
StepChoice predictWeightedChoice(const std::vector<uint8_t>& bytes, int width, int height,
                                 int column, int row, int time, const std::vector<double>& weights);

// One step of a flame transform. The result's c is the colour coordinate; hidden is the
// drawn weight's level of hiding (0 drawn fully, 255 not at all).
struct FlameParticle {
  double x, y, z, c;
  double hidden;
};
FlameParticle stepFlame(const Particle& previous, const FlameStep& transform, bool secondRoot);
// The final transform applied to a particle that is drawn; keepColour: it has no colour. The
// final transform acts on the share of the points that its opacity gives, those whose step's
// fourth byte is below it (as (byte + 1/2) / 256); the others are drawn as they are.
FlameParticle applyFinal(const FlameParticle& particle, const FlameStep& final, bool keepColour,
                         const StepChoice& choice);

// True where the variation's result jumps or is ill-conditioned for a point: near the
// branch cut of theta (x = 0, y < 0) or near the origin. The GPU and the CPU may land on
// different sides there, so comparisons skip such points.
bool isIllConditioned(int variation, Vec3 mapped);

}  // namespace ifsref
