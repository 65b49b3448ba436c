// Every variation of the update program on the GPU against the CPU reference written from the
// field's formulas: alone at weight 1 with its defaults (the plain program, or a flame's own
// where it acts before the others), then at another weight with every parameter moved off its
// default (a flame's own program), and the pre_/post_ forms in blends. Points include the
// origin, the axes and huge values; where the reference gives a bad value (NaN, infinite or
// beyond 1e10) the GPU must too, and a point is compared with the slack its own conditioning
// asks for (the reference's change when the point moves by a float's rounding).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ifs/flame_program.h"
#include "ifs/ifs_probe.h"
#include "ifs_fixture.h"
#include "variation_reference.cpp"

namespace {

constexpr int gridWidth = 16, gridHeight = 8;

// The mapped points: the guard cases first, then a spread over [-2, 2]^2.
std::vector<varref::Point> testPoints() {
  std::vector<varref::Point> points = {
      {0, 0},      {0, 0.6},  {0.6, 0}, {0, -0.6}, {-0.6, 0},
      {1e5, -2e5}, {-3e4, 0}, {0, 7e4}, {1e-7, 0}, {0.5, 0.5},
  };
  unsigned seed = 97;
  while (points.size() < static_cast<size_t>(gridWidth * gridHeight)) {
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<double>(static_cast<float>(seed >> 8) / 4194304.0f - 2.0f);
    };
    const double x = next();
    points.push_back({x, next()});
  }
  return points;
}

struct Case {
  std::string label;
  std::map<std::string, float> weights;
  std::map<std::string, float> parameters;
  bool withAffine;
  // HACK: llvmpipe takes 0 * infinity as 0 (the field: NaN, a bad point), so where the field's
  // defaults make every point bad (0 divisors and moduli) or a logarithm of 0 meets a factor of
  // 0 (at the origin), the GPU may give a point where the reference gives a bad one.
  bool badDefaults = false;
};

bool readsCoefficients(const std::string& name) {
  return name == "waves" || name == "popcorn" || name == "rings" || name == "fan";
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const std::string& name : variationNameList()) {
    const bool pre = findVariationUse(name).place == VariationPlace::Pre;
    Case plain{name + " at its defaults", {{name, 1.0f}}, {}, readsCoefficients(name)};
    Case moved{name + " off its defaults", {{name, 0.7f}}, {}, readsCoefficients(name)};
    if (pre) plain.weights["linear"] = moved.weights["linear"] = 1;
    for (const varref::Parameter& p : varref::parametersOf(name))
      moved.parameters[p.name] =
          static_cast<float>(p.defaultValue + 0.3 + 0.2 * moved.parameters.size());
    plain.badDefaults =
        name == "perspective" || name == "modulus" || name == "cpow" || name == "escher";
    all.push_back(plain);
    all.push_back(moved);
  }
  all.push_back(
      {"pre_ form", {{"pre_julian", 1}, {"linear", 1}}, {{"pre_julian_power", 3}}, false});
  all.push_back({"post_ form", {{"post_sinusoidal", 0.8f}, {"swirl", 1}}, {}, false});
  all.push_back({"streams of their own",
                 {{"pre_blur", 0.3f}, {"julian", 1}, {"blur", 0.2f}, {"post_noise", 1}},
                 {{"julian_power", 4}},
                 false});
  return all;
}

const float shear[12] = {0.9f, 0.3f, 0, 0.4f, -0.2f, 0.8f, 0, 0.6f, 0, 0, 1, 0};

bool isBad(double v) { return !std::isfinite(v) || std::fabs(v) > 1e10; }

// The reference of one particle's step: the blend's terms in the generated order (pre_ forms,
// the sum, post_ forms), each drawing from the stream of its slot.
struct Reference {
  const std::vector<uint8_t>& bytes;
  int column, row, time;
  bool secondRoot;
  const TransformAttributes& attributes;

  varref::Point term(const flameprogram::Term& t, int slot, varref::Point p,
                     const std::string& base) const {
    const std::string& name = variationNameList()[t.variation];
    if (t.variation < ifsref::variationCount) {
      const ifsref::Vec3 v = ifsref::applyVariation(t.variation, {p.x, p.y, 0}, secondRoot);
      return {t.weight * v.x, t.weight * v.y};
    }
    varref::RandomStream stream =
        varref::predictStream(bytes, gridWidth, gridHeight, column, row, time, slot);
    varref::Context context;
    context.weight = t.weight;
    context.random = &stream;
    const float* m = attributes.affine;
    context.a = m[0], context.b = m[1], context.c = m[3];
    context.d = m[4], context.e = m[5], context.f = m[7];
    for (const varref::Parameter& parameter : varref::parametersOf(name)) {
      auto set = attributes.variationParameters.find(base + parameter.name);
      if (set != attributes.variationParameters.end())
        context.parameters[parameter.name] = set->second;
    }
    return varref::contribution(name, p, context);
  }

  // The sixteen keep guards of their own near the origin and theta's branch cut.
  bool illConditioned(varref::Point p) const {
    for (const flameprogram::Term& t : flameprogram::blendOf(attributes, 0))
      if (t.variation < ifsref::variationCount &&
          ifsref::isIllConditioned(t.variation, {p.x, p.y, 0}))
        return true;
    return false;
  }

  varref::Point operator()(varref::Point p) const {
    const flameprogram::Blend blend = flameprogram::blendOf(attributes, 0);
    varref::Point sum{0, 0};
    int slot = 0;
    for (VariationPlace place : {VariationPlace::Pre, VariationPlace::Sum, VariationPlace::Post})
      for (const auto& [name, weight] : attributes.variationWeights) {
        const VariationUse use = findVariationUse(name);
        if (use.place != place) continue;
        for (const flameprogram::Term& t : blend) {
          if (t.variation != use.variation || t.place != place) continue;
          if (place == VariationPlace::Pre) p = term(t, slot, p, use.prefix);
          if (place == VariationPlace::Post) sum = term(t, slot, sum, use.prefix);
          if (place == VariationPlace::Sum) {
            const varref::Point v = term(t, slot, p, use.prefix);
            sum = {sum.x + v.x, sum.y + v.y};
          }
        }
        ++slot;
      }
    return sum;
  }
};

TEST(VariationTable, EveryVariationMatchesTheFieldsFormulas) {
  ASSERT_EQ(variationNameList().size(), 16u + varref::variationNames().size());
  IfsSystem& ifs = ifstest::system(gridWidth, gridHeight);
  const std::vector<varref::Point> points = testPoints();
  int time = 5;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    FlameState state;
    FlameTransform t;
    t.variationWeights = c.weights;
    t.variationParameters = c.parameters;
    if (c.withAffine) std::copy(shear, shear + 12, t.affine);
    state.transforms = {t};
    ifs.setFlameState(state);
    // NOTE: a flame that the plain program draws runs the menu's variation: the case's own.
    ifs.buildUpdateProgram(findVariationUse(c.weights.begin()->first).variation, 1);
    ifs.transformSets[0][0] = IfsTransform();
    // The particles sit where the map sends them to the test points.
    std::vector<float>& positions = inside(ifs).positions;
    for (size_t i = 0; i < points.size(); ++i) {
      double x = points[i].x, y = points[i].y;
      if (c.withAffine) {
        const double det = shear[0] * shear[5] - shear[1] * shear[4];
        const double u = x - shear[3], v = y - shear[7];
        x = (shear[5] * u - shear[1] * v) / det;
        y = (-shear[4] * u + shear[0] * v) / det;
      }
      positions[3 * i] = static_cast<float>(x);
      positions[3 * i + 1] = static_cast<float>(y);
      positions[3 * i + 2] = 0;
    }
    ifs.uploadPositions();
    const std::vector<uint8_t> bytes = ifstest::randomBytes(ifs);
    const std::vector<ifsref::Particle> previous = ifstest::particlesOf(
        ifstest::readBuffer(inside(ifs).particleBuffers[0], gridWidth, gridHeight));
    ++time;
    ifs.iterate(time);
    const std::vector<ifsref::Particle> gpu = ifstest::particlesOf(ifstest::readBuffer(
        inside(ifs).particleBuffers[inside(ifs).currentIndex], gridWidth, gridHeight));
    int mismatches = 0;
    for (int row = 0; row < gridHeight; ++row)
      for (int column = 0; column < gridWidth; ++column) {
        const size_t i = static_cast<size_t>(row) * gridWidth + column;
        const ifsref::StepChoice choice =
            ifsref::predictWeightedChoice(bytes, gridWidth, gridHeight, column, row, time, {1.0});
        const Reference reference{bytes, column, row, time, choice.secondRoot, t};
        const float* m = t.affine;
        const double px = previous[i].x, py = previous[i].y;
        const varref::Point mapped{m[0] * px + m[1] * py + m[3], m[4] * px + m[5] * py + m[7]};
        const varref::Point expected = reference(mapped);
        // How far the reference moves when the point moves by a float's rounding.
        const double step = 4e-7 * std::max(std::fabs(mapped.x), std::fabs(mapped.y)) + 1e-30;
        double slack = 0;
        for (double dx : {-step, step})
          for (double dy : {-step, step}) {
            const varref::Point moved = reference({mapped.x + dx, mapped.y + dy});
            slack =
                std::max({slack, std::fabs(moved.x - expected.x), std::fabs(moved.y - expected.y)});
          }
        if (std::isnan(slack) || std::isinf(slack) || reference.illConditioned(mapped)) continue;
        const bool bad = isBad(expected.x) || isBad(expected.y);
        // A step gone bad starts again at a random point, hidden for that step (level 255).
        const bool gpuBad =
            isBad(gpu[i].x) || isBad(gpu[i].y) || std::fmod(std::floor(gpu[i].c / 2), 256.0) == 255;
        // Where float's resolution runs out first (1 - cos of a tiny angle), the GPU may
        // overflow a little before the reference does.
        const double size = std::max(std::fabs(expected.x), std::fabs(expected.y));
        if (bad || gpuBad) {
          if (bad != gpuBad && slack < 1e3 && !(gpuBad && size > 1e6) && !(bad && c.badDefaults) &&
              ++mismatches <= 3)
            ADD_FAILURE() << "point (" << mapped.x << ", " << mapped.y << "): gpu (" << gpu[i].x
                          << ", " << gpu[i].y << ") reference (" << expected.x << ", " << expected.y
                          << ")";
          continue;
        }
        auto close = [&](double g, double r) {
          return std::fabs(g - r) <= 3e-4 * (1 + std::fabs(r)) + 30 * slack + 1e-6 * step / 4e-7;
        };
        if ((!close(gpu[i].x, expected.x) || !close(gpu[i].y, expected.y)) && ++mismatches <= 3)
          ADD_FAILURE() << "point (" << mapped.x << ", " << mapped.y << "): gpu (" << gpu[i].x
                        << ", " << gpu[i].y << ") reference (" << expected.x << ", " << expected.y
                        << "), slack " << slack;
      }
    EXPECT_EQ(mismatches, 0) << c.label;
  }
}

// The parameters each variation declares in the update program's source are the field's.
TEST(VariationTable, DeclaredParametersAreTheFields) {
  for (const std::string& name : varref::variationNames()) {
    SCOPED_TRACE(name);
    const int index = variationIndexByName(name);
    ASSERT_GE(index, 0);
    const std::vector<VariationParameter>& declared = variationParameterList(index);
    const std::vector<varref::Parameter>& field = varref::parametersOf(name);
    ASSERT_EQ(declared.size(), field.size());
    for (size_t k = 0; k < field.size(); ++k) {
      EXPECT_EQ(declared[k].name, field[k].name);
      EXPECT_EQ(declared[k].slot, static_cast<int>(k));
      EXPECT_NEAR(declared[k].defaultValue, field[k].defaultValue, 1e-6);
    }
  }
}

}  // namespace
