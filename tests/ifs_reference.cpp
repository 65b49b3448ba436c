// The CPU reference of the particle update (see ifs_reference.h).
#include "ifs_reference.h"

#include <algorithm>
#include <cmath>

namespace ifsref {

namespace {

constexpr double pi = 3.14159265358979323846;

// Takes an angle in degrees and returns it in radians: 90 gives pi / 2.
double degrees(double a) { return a * pi / 180.0; }

// 3 x 3 product a . b, row-major.
void multiply3(const double a[9], const double b[9], double out[9]) {
  // out is written while a and b are still being read, so it must not be the same array as either.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

// Distance in the xy plane only: z plays no part in the radius, nor in theta.
double radius(Vec3 p) { return std::sqrt(p.x * p.x + p.y * p.y); }
// The flame convention: the angle of (x, y) measured as atan2(x, y); 0 at the origin.
double theta(Vec3 p) { return (p.x == 0 && p.y == 0) ? 0.0 : std::atan2(p.x, p.y); }
// The floor of 1e-6 turns the origin into a factor of 1e6 instead of a division by zero.
double inverseRadius(Vec3 p) { return 1.0 / std::max(radius(p), 1e-6); }
// The floor is the square of the one in inverseRadius, so both guards take over at the same
// radius.
double inverseRadiusSquared(Vec3 p) { return 1.0 / std::max(p.x * p.x + p.y * p.y, 1e-12); }

using VariationFunction = Vec3 (*)(Vec3 p, bool secondRoot);

// The position in this table is the variation's index. isIllConditioned refers to entries by
// number, so a change of order must be made there too. Each entry passes z through unchanged.
const VariationFunction variations[variationCount] = {
    // linear
    [](Vec3 p, bool) { return p; },
    // sinusoidal
    [](Vec3 p, bool) {
      return Vec3{std::sin(p.x), std::sin(p.y), p.z};
    },
    // spherical
    [](Vec3 p, bool) {
      double k = inverseRadiusSquared(p);
      return Vec3{p.x * k, p.y * k, p.z};
    },
    // swirl
    [](Vec3 p, bool) {
      double r2 = p.x * p.x + p.y * p.y;
      return Vec3{p.x * std::sin(r2) - p.y * std::cos(r2), p.x * std::cos(r2) + p.y * std::sin(r2),
                  p.z};
    },
    // horseshoe
    [](Vec3 p, bool) {
      double k = inverseRadius(p);
      // For (3, 4), k is 0.2 and the result is (-1.4, 4.8), again at distance 5 from the origin.
      return Vec3{(p.x - p.y) * (p.x + p.y) * k, 2 * p.x * p.y * k, p.z};
    },
    // polar
    [](Vec3 p, bool) {
      return Vec3{theta(p) / pi, radius(p) - 1, p.z};
    },
    // handkerchief
    [](Vec3 p, bool) {
      double r = radius(p), a = theta(p);
      return Vec3{r * std::sin(a + r), r * std::cos(a - r), p.z};
    },
    // heart
    [](Vec3 p, bool) {
      double r = radius(p), a = theta(p);
      return Vec3{r * std::sin(a * r), -r * std::cos(a * r), p.z};
    },
    // disc
    [](Vec3 p, bool) {
      double r = radius(p), a = theta(p);
      return Vec3{a / pi * std::sin(pi * r), a / pi * std::cos(pi * r), p.z};
    },
    // spiral
    [](Vec3 p, bool) {
      double r = radius(p), a = theta(p), k = inverseRadius(p);
      return Vec3{(std::cos(a) + std::sin(r)) * k, (std::sin(a) - std::cos(r)) * k, p.z};
    },
    // hyperbolic
    [](Vec3 p, bool) {
      double a = theta(p);
      return Vec3{std::sin(a) * inverseRadius(p), radius(p) * std::cos(a), p.z};
    },
    // diamond
    [](Vec3 p, bool) {
      double r = radius(p), a = theta(p);
      return Vec3{std::sin(a) * std::cos(r), std::cos(a) * std::sin(r), p.z};
    },
    // ex
    [](Vec3 p, bool) {
      double r = radius(p), a = theta(p);
      double p0 = std::pow(std::sin(a + r), 3), p1 = std::pow(std::cos(a - r), 3);
      return Vec3{r * (p0 + p1), r * (p0 - p1), p.z};
    },
    // julia
    [](Vec3 p, bool secondRoot) {
      // Adding pi to the halved angle negates both components, which gives the other square root:
      // (0, 4) goes to (2, 0) or (-2, 0).
      double a = theta(p) / 2 + (secondRoot ? pi : 0.0);
      double s = std::sqrt(radius(p));
      return Vec3{s * std::cos(a), s * std::sin(a), p.z};
    },
    // fisheye: note the swapped components
    [](Vec3 p, bool) {
      double k = 2 / (radius(p) + 1);
      return Vec3{k * p.y, k * p.x, p.z};
    },
    // cosine
    [](Vec3 p, bool) {
      // The clamp keeps cosh and sinh within single-precision range: cosh(80) is about 2.8e34,
      // while a float overflows for arguments near 89.
      double y = std::min(std::max(p.y, -80.0), 80.0);
      return Vec3{std::cos(pi * p.x) * std::cosh(y), -std::sin(pi * p.x) * std::sinh(y), p.z};
    },
};

// The remainder of a negative value is negative in C++, so size is added before the second
// remainder: -1 with size 16 gives 15.
int wrap(long value, int size) { return static_cast<int>(((value % size) + size) % size); }

}  // namespace

void transformMatrix(const IfsTransform& t, double out[16]) {
  double cx = std::cos(degrees(t.rot[0])), sx = std::sin(degrees(t.rot[0]));
  double cy = std::cos(degrees(t.rot[1])), sy = std::sin(degrees(t.rot[1]));
  double cz = std::cos(degrees(t.rot[2])), sz = std::sin(degrees(t.rot[2]));
  const double rx[9] = {1, 0, 0, 0, cx, -sx, 0, sx, cx};
  const double ry[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  const double rz[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
  double rxy[9], r[9];
  // The product Rx . Ry . Rz turns a point about Z first, then Y, then X.
  multiply3(rx, ry, rxy);
  multiply3(rxy, rz, r);
  for (int column = 0; column < 3; ++column) {
    // r is row-major and out column-major, hence the swapped indices. Scaling whole columns of the
    // rotation is the product R . S, so the scale acts before the rotation.
    for (int row = 0; row < 3; ++row) out[4 * column + row] = r[3 * row + column] * t.scale[column];
    out[4 * column + 3] = 0;
  }
  for (int row = 0; row < 3; ++row) out[12 + row] = t.trans[row];
  out[15] = 1;
}

// Treats p as having w = 1 and ignores the bottom row, so it suits affine matrices only.
Vec3 applyMatrix(const double m[16], Vec3 p) {
  return Vec3{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
              m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
              m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The index is not checked: it must lie in 0 to variationCount - 1.
Vec3 applyVariation(int index, Vec3 p, bool secondRoot) { return variations[index](p, secondRoot); }

StepChoice predictChoice(const std::vector<uint8_t>& bytes, int width, int height, int column,
                         int row, int time, int transformCount) {
  auto texel = [&](long x, long y) {
    return &bytes[4 * (static_cast<size_t>(wrap(y, height)) * width + wrap(x, width))];
  };
  // The first lookup depends on time alone, so all particles of a pass share its offset. With
  // width 16, time 35 reads column 3 of row 2.
  const uint8_t* walk = texel(time, time / width);
  long offsetX = walk[0] + 256 * walk[1];
  long offsetY = walk[2] + 256 * walk[3];
  // A common shift with wrap-around sends the particles of a grid of the texture's size to
  // different texels.
  const uint8_t* step = texel(column + offsetX, row + offsetY);
  // Integer arithmetic maps the byte to 0 to transformCount - 1: with three transforms, 128 gives
  // 1 and 255 gives 2. fourthByte keeps its default of 0 here.
  return StepChoice{step[0] * transformCount / 256, step[1] >= 128};
}

Particle stepParticle(const Particle& previous, const double matrices[][16], int transformCount,
                      int variation, const StepChoice& choice) {
  Vec3 mapped = applyMatrix(matrices[choice.transform], Vec3{previous.x, previous.y, previous.z});
  Vec3 next = applyVariation(variation, mapped, choice.secondRoot);
  // Spreads the transforms evenly over 0 to 1: three get 0, 0.5 and 1. A lone transform gets 0,
  // which avoids dividing by zero.
  double transformColour =
      transformCount > 1 ? double(choice.transform) / (transformCount - 1) : 0.0;
  double colour = (previous.c + transformColour) / 2;
  return Particle{next.x, next.y, next.z, colour};
}

std::vector<Particle> iterateGrid(const std::vector<Particle>& previous, int width, int height,
                                  const std::vector<uint8_t>& bytes,
                                  const std::vector<IfsTransform>& set, int transformCount,
                                  int variation, int time) {
  // There is room for four matrices, so transformCount must be at most 4, and set must hold at
  // least that many transforms.
  double matrices[4][16];
  for (int i = 0; i < transformCount; ++i) transformMatrix(set[i], matrices[i]);
  std::vector<Particle> next(previous.size());
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      size_t index = static_cast<size_t>(row) * width + column;
      StepChoice choice = predictChoice(bytes, width, height, column, row, time, transformCount);
      next[index] = stepParticle(previous[index], matrices, transformCount, variation, choice);
    }
  return next;
}

void affineMatrix(const float affine[12], double out[16]) {
  for (int column = 0; column < 4; ++column) {
    // The translation, elements 3, 7 and 11 of the row-major input, ends up in out[12] to out[14].
    for (int row = 0; row < 3; ++row) out[4 * column + row] = affine[4 * row + column];
    out[4 * column + 3] = column == 3 ? 1 : 0;
  }
}

// The product a . b applies b to a point first, then a. out must not be a or b, which are read
// throughout.
void multiplyMatrices(const double a[16], const double b[16], double out[16]) {
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * column + k];
      out[4 * column + row] = sum;
    }
}

StepChoice predictWeightedChoice(const std::vector<uint8_t>& bytes, int width, int height,
                                 int column, int row, int time,
                                 const std::vector<double>& weights) {
  auto texel = [&](long x, long y) {
    return &bytes[4 * (static_cast<size_t>(wrap(y, height)) * width + wrap(x, width))];
  };
  const uint8_t* walk = texel(time, time / width);
  const uint8_t* step = texel(column + walk[0] + 256 * walk[1], row + walk[2] + 256 * walk[3]);
  // R is the high byte and B the low one, giving 0 to 65535. G and A stay free for the julia root
  // and the final transform.
  const double value = step[0] * 256 + step[2];
  double total = 0, sum = 0;
  for (double w : weights) total += w;
  int chosen = 0;
  // The last weight needs no threshold: its transform takes whatever lies above the others.
  // Weights {1, 3} give one threshold, 16384. The last threshold reached wins, so with {1, 0, 1}
  // the middle transform is never chosen.
  for (size_t i = 0; i + 1 < weights.size(); ++i) {
    sum += weights[i];
    // The thresholds reach the GPU as floats.
    if (value >= static_cast<float>(65536.0 * sum / total)) chosen = static_cast<int>(i) + 1;
  }
  return StepChoice{chosen, step[1] >= 128, step[3]};
}

namespace {

// Each term gets the same input point and the same root choice. Weights are not normalised, z is
// summed like x and y, and an empty blend gives the origin.
Vec3 blendOf(const std::vector<std::pair<int, double>>& blend, Vec3 p, bool secondRoot) {
  Vec3 sum{0, 0, 0};
  for (const auto& [variation, weight] : blend) {
    Vec3 v = applyVariation(variation, p, secondRoot);
    sum = Vec3{sum.x + weight * v.x, sum.y + weight * v.y, sum.z + weight * v.z};
  }
  return sum;
}

// A transform of opacity o draws its points with the weight o^log2(10) (0.5 draws at 0.1).
double hiddenLevelOf(double opacity) {
  const double weight = opacity > 0 ? std::pow(std::min(opacity, 1.0), std::log2(10.0)) : 0.0;
  // Rounds to the nearest level: opacity 0.25 has weight 0.01 and gives 252, opacity 1 gives 0,
  // and 0 or less gives 255.
  return std::floor(255 * (1 - weight) + 0.5);
}

}  // namespace

FlameParticle stepFlame(const Particle& previous, const FlameStep& t, bool secondRoot) {
  Vec3 p =
      blendOf(t.blend, applyMatrix(t.matrix, Vec3{previous.x, previous.y, previous.z}), secondRoot);
  if (t.hasPost) p = applyMatrix(t.post, p);
  // Removes multiples of 2 from the stored coordinate, leaving a colour in [0, 2): 458.25 becomes
  // 0.25.
  const double colour = previous.c - 2 * std::floor(previous.c / 2);
  return FlameParticle{p.x, p.y, p.z, t.colourSpeed * t.colour + (1 - t.colourSpeed) * colour,
                       hiddenLevelOf(t.opacity)};
}

FlameParticle applyFinal(const FlameParticle& particle, const FlameStep& final, bool keepColour,
                         const StepChoice& choice) {
  // The half centres each byte in its step, so opacity 1 admits all 256 values, 0 admits none and
  // 0.5 admits 0 to 127. The choice must come from predictWeightedChoice, which fills in
  // fourthByte.
  if ((choice.fourthByte + 0.5) / 256 >= final.opacity) return particle;
  Vec3 p = blendOf(final.blend, applyMatrix(final.matrix, Vec3{particle.x, particle.y, particle.z}),
                   choice.secondRoot);
  if (final.hasPost) p = applyMatrix(final.post, p);
  // Speed 0 makes the mix below return the particle's own colour.
  const double speed = keepColour ? 0 : final.colourSpeed;
  return FlameParticle{p.x, p.y, p.z, speed * final.colour + (1 - speed) * particle.c,
                       particle.hidden};
}

bool isIllConditioned(int variation, Vec3 p) {
  if (variation == 0 || variation == 1 || variation == 15) return false;  // smooth everywhere
  double r = radius(p);
  if (r < 0.05) return true;
  // theta = atan2(x, y) jumps from +pi to -pi across x = 0 where y < 0.
  bool usesTheta = variation >= 5 && variation <= 13;
  // The band around the cut widens with the radius, so it covers a constant angle of about 0.002
  // radians on either side.
  return usesTheta && p.y < 0 && std::fabs(p.x) < 2e-3 * r;
}

}  // namespace ifsref
