// The kernels with which other flame tools finish an accumulated image: density estimation's
// table of circular Gaussians, whose width shrinks as a pixel's hit count grows, and the
// spatial filter's shapes with their window size rule. Pure arithmetic for one supersample
// (a texel is an output pixel); it does not touch images (field_tone.h does).
#pragma once

#include <string>
#include <vector>

// Density estimation. Kernel k is a Gaussian exp(-4.5 d^2) over the texels within `width`
// (d = distance / width), divided by its sum over every offset within the width; only the
// offsets of at most reach = ceil(width) - 1 texels on either axis are applied, so a kernel
// whose width is a whole number loses the ring at exactly that distance.
// Beyond these the estimator and the filter are taken at these sizes: their work grows with
// the square of them, and files do not come near.
constexpr double largestEstimatorRadius = 50;
constexpr double largestFilterRadius = 20;

struct DensityKernel {
  float width;
  float norm;  // 1 / the Gaussian's sum over the disc
  int reach;
};

struct DensityKernels {
  std::vector<DensityKernel> kernels;  // index 0 for one hit, the last one for the densest
  double largestCount = 0;             // counts above this take the last kernel
  float curve = 0.4f;
  // The kernel for a pixel of `count` hits (> 0).
  int index(double count) const;
  const DensityKernel& forCount(double count) const { return kernels[index(count)]; }
  int widestReach() const;
};

// The table for an estimator radius, minimum and curve (the file's attributes; a curve is taken
// in 0.05 to 10). `widest` > 0 caps every kernel's width there (the display's cheaper reach); 0
// leaves them as they are.
DensityKernels densityKernels(float radius, float minimum, float curve, float widest = 0);
// The weight of the offset (dx, dy) in a kernel, 0 where it is not applied.
float densityWeight(const DensityKernel& kernel, int dx, int dy);

// Spatial filter shapes under their file names, in the order of filterShapeNames; an unknown
// name is the Gaussian (0).
constexpr int filterShapeCount = 14;
extern const char* const filterShapeNames[filterShapeCount];
int filterShapeIndex(const std::string& name);

// The filter's one-dimensional weights for a radius in output pixels over an image of
// `supersample` texels a pixel, normalised to sum 1 (the two-dimensional kernel is their
// product): a count of the supersample's parity, centred on the pixel's texels. A radius of 0
// is the pixel's texels alike; a window whose weights sum to nothing is the pixel alone. At most
// 2 * widestReach + 1 weights when widestReach > 0 (then renormalised).
std::vector<float> filterWeights(int shape, float radius, int widestReach = 0, int supersample = 1);
