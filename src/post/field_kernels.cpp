// Density estimation's kernel table and the spatial filter's shapes (see field_kernels.h).
#include "post/field_kernels.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
// Up to this many hits every count has a kernel of its own; past it they share, more sparsely.
constexpr double linearCounts = 100;

// The cut at d = 1 is a step, not a fade: the value there is still exp(-4.5), about 0.011. The
// sums in densityKernels rely on the zero beyond it to turn their square of offsets into a disc.
double gaussianAt(double d) { return d <= 1 ? std::exp(-4.5 * d * d) : 0.0; }

double sinc(double x) {
  // The limit at 0 has to be given by hand, as the quotient below would be 0 / 0, and a window
  // with an odd count samples exactly there.
  if (x == 0) return 1;
  const double t = pi * x;
  return std::sin(t) / t;
}

// The one-dimensional shapes. NOTE: the names reach these functions in a shifted order in the
// tool whose files we read ("lanczos3" is a Mitchell cubic, "mitchell" a Catmull-Rom, ...);
// the table keeps what its pictures show, not what the names say.
double gaussianShape(double x) { return std::exp(-2 * x * x); }
double hermiteShape(double x) {
  const double a = std::fabs(x);
  return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
}
// Half open, so of two samples at exactly -0.5 and 0.5 only the second counts: radius 2 at one
// texel a pixel gives the weights 0, 1/2, 1/2.
double boxShape(double x) { return x > -0.5 && x <= 0.5 ? 1 : 0; }
double triangleShape(double x) {
  const double a = std::fabs(x);
  return a < 1 ? 1 - a : 0;
}
double bellShape(double x) {
  const double a = std::fabs(x);
  if (a < 0.5) return 0.75 - x * x;
  if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
  return 0;
}
double bsplineShape(double x) {
  const double a = std::fabs(x);
  if (a < 1) return 0.5 * a * a * a - x * x + 2.0 / 3.0;
  if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
  return 0;
}
double mitchellCubic(double x) {  // B = C = 1/3
  const double a = std::fabs(x);
  if (a < 1) return (7 * a * a * a - 12 * a * a + 16.0 / 3.0) / 6;
  if (a < 2) return (-7.0 / 3.0 * a * a * a + 12 * a * a - 20 * a + 32.0 / 3.0) / 6;
  return 0;
}
// Nothing here cuts the curve off; the support in filterShapes ends it, through the window's size.
double blackmanSinc(double x) {
  return sinc(x) * (0.42 + 0.5 * std::cos(pi * x) + 0.08 * std::cos(2 * pi * x));
}
double catmullRom(double x) {
  const double a = std::fabs(x);
  if (a < 1) return 0.5 * (2 - 5 * a * a + 3 * a * a * a);
  if (a < 2) return 0.5 * (4 - 8 * a + 5 * a * a - a * a * a);
  return 0;
}
double hanningSinc(double x) { return sinc(x) * (0.5 + 0.5 * std::cos(pi * x)); }
double hammingSinc(double x) { return sinc(x) * (0.54 + 0.46 * std::cos(pi * x)); }
double sincTimesSquared(double x, double stretch) {
  const double wide = sinc(x / stretch);
  // The cut falls on the first zero of the wide sinc, so the shape reaches 0 without a jump.
  return std::fabs(x) < stretch ? sinc(x) * wide * wide : 0;
}
double thirdsShape(double x) { return sincTimesSquared(x, 3); }
double halvesShape(double x) { return sincTimesSquared(x, 2); }

struct FilterShape {
  double (*kernel)(double);
  // Half the shape's width at radius 1; filterWeights sizes its window from it.
  double support;
};

// Paired with filterShapeNames by position alone, so both must change together: "catrom", index
// 10, selects hammingSinc.
const FilterShape filterShapes[filterShapeCount] = {
    {gaussianShape, 1.5}, {hermiteShape, 1}, {boxShape, 0.5},    {triangleShape, 1},
    {bellShape, 1.5},     {bsplineShape, 2}, {mitchellCubic, 2}, {blackmanSinc, 1},
    {catmullRom, 2},      {hanningSinc, 1},  {hammingSinc, 1},   {thirdsShape, 3},
    {halvesShape, 2},     {bellShape, 1.5},
};

}  // namespace

const char* const filterShapeNames[filterShapeCount] = {
    "gaussian", "hermite",  "box",      "triangle", "bell",    "bspline", "lanczos3",
    "lanczos2", "mitchell", "blackman", "catrom",   "hamming", "hanning", "quadratic",
};

int filterShapeIndex(const std::string& name) {
  for (int i = 0; i < filterShapeCount; ++i)
    if (name == filterShapeNames[i]) return i;
  return 0;
}

std::vector<float> filterWeights(int shape, float radius, int widestReach, int supersample) {
  const FilterShape& filter = filterShapes[std::clamp(shape, 0, filterShapeCount - 1)];
  const int os = std::max(supersample, 1);
  const double r = radius > 0 ? std::min(static_cast<double>(radius), largestFilterRadius) : 0;
  int count = static_cast<int>(2 * filter.support * os * r) + 1;
  // An even count - os lets filterWindow centre the weights on whole texels. A Gaussian of radius
  // 0.5 at one texel a pixel gives int(1.5) + 1 = 2, raised to 3.
  if (count % 2 != os % 2) ++count;
  if (widestReach > 0) count = std::min(count, 2 * widestReach + 1);
  std::vector<double> weights(count);
  double sum = 0;
  for (int n = 0; n < count; ++n) {
    // Offsets are symmetric about the centre: -1, 0, 1 for three weights, -1.5 to 1.5 for four.
    const double offset = n - (count - 1) / 2.0;
    weights[n] = filter.kernel(r > 0 ? offset / (os * r) : 0);
    sum += weights[n];
  }
  // Written as a negation so that a NaN sum also ends here; shapes with negative lobes are why the
  // sum's size is tested, not its sign.
  if (!(std::fabs(sum) > 1e-12)) return {1.0f};
  std::vector<float> normalised(count);
  for (int n = 0; n < count; ++n) normalised[n] = static_cast<float>(weights[n] / sum);
  return normalised;
}

// Needs a table with at least one kernel. Counts of 1 and 2.5 give 0 and 2; with curve 0.4, 132
// gives 100 + floor(32^0.4) = 104. The clamp matters as densityKernels may stop before its planned
// number of kernels.
int DensityKernels::index(double count) const {
  const int last = static_cast<int>(kernels.size()) - 1;
  if (count > largestCount) return last;
  int k = count <= linearCounts
              ? static_cast<int>(std::ceil(count)) - 1
              : static_cast<int>(linearCounts + std::floor(std::pow(count - linearCounts, curve)));
  return std::clamp(k, 0, last);
}

// Widths never grow along the table, so the first kernel reaches furthest.
int DensityKernels::widestReach() const { return kernels.empty() ? 0 : kernels.front().reach; }

float densityWeight(const DensityKernel& kernel, int dx, int dy) {
  if (std::abs(dx) > kernel.reach || std::abs(dy) > kernel.reach) return 0;
  const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy)) / kernel.width;
  return static_cast<float>(gaussianAt(d) * kernel.norm);
}

DensityKernels densityKernels(float radius, float minimum, float curve, float widest) {
  DensityKernels table;
  // NOTE: the curve's root turns the ratio of widths into a count of kernels; a curve near 0
  // would ask for more than a double holds, and the table would gain nothing from it.
  const double kappa = curve > 0.05f ? std::min(static_cast<double>(curve), 10.0) : 0.05;
  table.curve = static_cast<float>(kappa);
  const double widestWidth =
      (radius > 0 ? std::min(static_cast<double>(radius), largestEstimatorRadius) : 0) + 1;
  // Held to the widest width, so the ratio below is at least 1 and there is at least one count.
  const double narrowest =
      (minimum > 0 ? std::min(static_cast<double>(minimum), widestWidth - 1) : 0) + 1;
  const double counts = std::ceil(std::pow(widestWidth / narrowest, 1 / kappa));
  double kernelCount = counts;
  table.largestCount = counts;
  if (counts > linearCounts) {
    // Radius 9, minimum 0 and curve 0.4 give 317 counts, but only ceil(100 + 217^0.4) + 1 = 110
    // kernels, with largestCount 316 + 100 = 416.
    kernelCount = std::ceil(linearCounts + std::pow(counts - linearCounts, kappa)) + 1;
    table.largestCount = std::trunc(std::pow(kernelCount - linearCounts, 1 / kappa)) + linearCounts;
  }
  kernelCount = std::max(kernelCount, 1.0);
  for (int k = 0; k < static_cast<int>(kernelCount); ++k) {
    const double n =
        k < linearCounts ? k + 1.0 : std::pow(k - linearCounts, 1 / kappa) + linearCounts + 1;
    double width = widestWidth / std::pow(n, kappa);
    // Judged before the cap below, so a display's cap narrows kernels without shortening the table
    // or shifting which count takes which kernel.
    const bool last = width <= narrowest;
    if (last) width = narrowest;
    if (widest > 0) width = std::min(width, static_cast<double>(widest));
    const int bound = static_cast<int>(std::ceil(width));
    double sum = 0;
    for (int dy = -bound; dy <= bound; ++dy)
      for (int dx = -bound; dx <= bound; ++dx)
        sum += gaussianAt(std::sqrt(static_cast<double>(dx * dx + dy * dy)) / width);
    // The sum covers the whole disc while reach stops one short of bound: at width 1 it is 1 + 4 *
    // 0.011 = 1.044, so the single texel applied weighs about 0.957.
    table.kernels.push_back({static_cast<float>(width), static_cast<float>(1 / sum), bound - 1});
    if (last) break;
  }
  return table;
}
