// What a flame means beyond its attributes one by one, as the field reads it: the transforms
// that <symmetry kind> adds, the defaults of a file that another tool wrote, the one transform
// that soloxform draws, and the checks that need the whole flame. Our own files keep their
// own defaults (weight 1, linear when no variation is named). Pure data, no XML.
#include <cmath>

#include "scene/scene_internal.h"

namespace {

constexpr double pi = 3.14159265358979323846;

double sixDecimals(double value) { return std::round(value * 1e6) / 1e6; }

SceneTransform symmetryTransform(const std::array<double, 6>& coefs, double color) {
  SceneTransform transform;
  transform.coefs = coefs;
  transform.color = color;
  transform.colorSpeed = 0;
  transform.variations = {{"linear", 1}};
  return transform;
}

}  // namespace

bool symmetryTransforms(const std::string& kindText, std::vector<SceneTransform>& added,
                        std::string& warning, std::string& error) {
  long kind = 0;
  if (!parseWhole(kindText, -maxTransformCount, maxTransformCount, kind, error)) return false;
  if (kind == 0) {
    warning = "symmetry kind 0 (a symmetry chosen at random) adds nothing here";
    return true;
  }
  // The mirror x -> -x first: the field orders them by determinant.
  if (kind < 0) {
    added.push_back(symmetryTransform({-1, 0, 0, 1, 0, 0}, 1));
    kind = -kind;
  }
  for (long n = 1; n < kind; ++n) {
    const double angle = 2 * pi * n / kind;
    const double c = sixDecimals(std::cos(angle)), s = sixDecimals(std::sin(angle));
    const double color = kind < 3 ? 0 : static_cast<double>(n - 1) / (kind - 2);
    added.push_back(symmetryTransform({c, s, -s, c, 0, 0}, color));
  }
  return true;
}

void applyOtherToolDefaults(Flame& flame, const std::vector<TransformOrigin>& ordinary,
                            const TransformOrigin& final) {
  auto apply = [](SceneTransform& transform, const TransformOrigin& origin) {
    if (!origin.hasWeight) transform.weight = 0;
    if (!origin.hasColor) transform.color = origin.place % 2;
    // NOTE: linear at weight 0 names a variation (so not the menu's) and sums to nothing:
    // every point goes to the post map's offset.
    if (transform.variations.empty()) transform.variations = {{"linear", 0}};
  };
  for (size_t i = 0; i < flame.transforms.size() && i < ordinary.size(); ++i)
    apply(flame.transforms[i], ordinary[i]);
  if (flame.finalTransform) apply(*flame.finalTransform, final);
  flame.fieldTone = true;
}

void applySoloTransform(Flame& flame, long solo) {
  if (solo < 0) return;
  for (size_t i = 0; i < flame.transforms.size(); ++i)
    if (static_cast<long>(i) != solo) flame.transforms[i].opacity = 0;
}

bool checkWholeFlame(const Flame& flame, std::string& error) {
  const size_t count = flame.transforms.size();
  bool chosen = false;
  for (const SceneTransform& transform : flame.transforms) chosen |= transform.weight > 0;
  if (!chosen) {
    error = "no xform has a weight above 0 (an xform without weight has 0)";
    return false;
  }
  for (size_t k = 0; k < count; ++k) {
    const std::vector<double>& row = flame.transforms[k].chaos;
    if (row.size() > count) {
      error = "xform " + std::to_string(k + 1) + ": chaos has " + std::to_string(row.size()) +
              " numbers for " + std::to_string(count) + " xforms";
      return false;
    }
    double total = 0;
    for (size_t j = 0; j < count; ++j)
      total += flame.transforms[j].weight * (j < row.size() ? row[j] : 1.0);
    if (flame.transforms[k].weight > 0 && !(total > 0)) {
      error = "xform " + std::to_string(k + 1) + ": chaos leaves no xform to choose after it";
      return false;
    }
  }
  const double radius = flame.estimatorRadius.value_or(0);
  if (radius < 0) {
    error = "estimator_radius is below 0";
    return false;
  }
  if (radius > 0 && (flame.estimatorMinimum < 0 || flame.estimatorMinimum > radius)) {
    error = "estimator_minimum is not from 0 to estimator_radius";
    return false;
  }
  if (radius > 0 && !(flame.estimatorCurve > 0)) {
    error = "estimator_curve is not above 0";
    return false;
  }
  return true;
}
