// Between a flame as a file has it and the particle system's flame state: the
// 2D matrices of other tools become affine parts in the plane z = 0; our own
// transforms carry their exact 3D affine part, post map and twelve values. The
// XY block written as coefs is the whole map (the twelve values' map applied
// after the affine part), so other tools see the same plane.
#include <algorithm>

#include "scene/scene.h"

namespace {

// {a, d, b, e, c, f} as a row-major 3 x 4 affine map; the z row is given.
std::array<float, 12> planeMatrix(const std::array<double, 6>& c, bool keepZ) {
  const float z = keepZ ? 1.0f : 0.0f;
  return {static_cast<float>(c[0]),
          static_cast<float>(c[2]),
          0,
          static_cast<float>(c[4]),
          static_cast<float>(c[1]),
          static_cast<float>(c[3]),
          0,
          static_cast<float>(c[5]),
          0,
          0,
          z,
          0};
}

std::array<double, 6> xyBlock(const double m[12]) { return {m[0], m[4], m[1], m[5], m[3], m[7]}; }

}  // namespace

IfsTransform transformFromValues(const std::array<float, 12>& v) {
  IfsTransform t;
  for (int k = 0; k < 3; ++k) {
    t.rot[k] = v[k];
    t.trans[k] = v[3 + k];
    t.reserved[k] = v[6 + k];
    t.scale[k] = v[9 + k];
  }
  return t;
}

namespace {

std::array<float, 12> valuesArray(const IfsTransform& t) {
  std::array<float, 12> v{};
  for (int k = 0; k < 3; ++k) {
    v[k] = t.rot[k];
    v[3 + k] = t.trans[k];
    v[6 + k] = t.reserved[k];
    v[9 + k] = t.scale[k];
  }
  return v;
}

// The whole map of a transform: its twelve values' map after its affine part,
// row-major 3 x 4.
void wholeMap(const FlameTransform& transform, double out[12]) {
  float outer[16];
  transform.map.matrix(outer);  // column-major 4 x 4
  const float* a = transform.affine;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) {
      double sum = column == 3 ? outer[12 + row] : 0.0;
      for (int k = 0; k < 3; ++k)
        sum += static_cast<double>(outer[k * 4 + row]) * a[k * 4 + column];
      out[row * 4 + column] = sum;
    }
}

FlameTransform stateTransform(const SceneTransform& file) {
  FlameTransform transform;
  const bool ours = file.values.has_value();
  transform.weight = static_cast<float>(file.weight);
  if (!file.defaultColor) transform.colour = static_cast<float>(file.color);
  transform.colourSpeed = static_cast<float>(file.colorSpeed);
  transform.opacity = static_cast<float>(file.opacity);
  // A transform of ours without its affine part has none (identity); its values
  // hold the map.
  std::array<float, 12> affine = planeMatrix(file.coefs, false);
  if (ours) std::copy(identityAffine, identityAffine + 12, affine.begin());
  if (file.affine) affine = *file.affine;
  std::copy(affine.begin(), affine.end(), transform.affine);
  if (file.post3d || file.post) {
    const std::array<float, 12> post = file.post3d ? *file.post3d : planeMatrix(*file.post, true);
    std::copy(post.begin(), post.end(), transform.post);
    transform.hasPost = true;
  }
  if (ours) transform.map = transformFromValues(*file.values);
  if (!file.menuVariation) {
    for (const VariationWeight& variation : file.variations)
      if (variation.weight != 0)
        transform.variationWeights[variation.name] += static_cast<float>(variation.weight);
    // Variations named only at weight 0: none, every point to the post map's offset.
    if (transform.variationWeights.empty())
      transform.variationWeights["linear"] = file.variations.empty() ? 1 : 0;
  }
  transform.xaos.assign(file.chaos.begin(), file.chaos.end());
  for (const auto& [name, value] : file.parameters)
    transform.variationParameters[name] = static_cast<float>(value);
  return transform;
}

SceneTransform fileTransform(const FlameTransform& transform, int index, int count,
                             const std::string& menuVariation) {
  SceneTransform file;
  file.weight = transform.weight;
  file.defaultColor = !transform.colour.has_value();
  file.color = transform.colour ? *transform.colour : defaultTransformColour(index, count);
  file.colorSpeed = transform.colourSpeed;
  file.opacity = transform.opacity;
  double whole[12];
  wholeMap(transform, whole);
  file.coefs = xyBlock(whole);
  std::array<float, 12> affine{};
  std::copy(transform.affine, transform.affine + 12, affine.begin());
  file.affine = affine;
  if (transform.hasPost) {
    std::array<float, 12> post{};
    std::copy(transform.post, transform.post + 12, post.begin());
    file.post3d = post;
    double postDouble[12];
    for (int i = 0; i < 12; ++i) postDouble[i] = post[i];
    file.post = xyBlock(postDouble);
  }
  file.values = valuesArray(transform.map);
  file.menuVariation = transform.variationWeights.empty();
  if (file.menuVariation) file.variations.push_back({menuVariation, 1});
  for (const auto& [name, weight] : transform.variationWeights)
    file.variations.push_back({name, weight});
  file.chaos.assign(transform.xaos.begin(), transform.xaos.end());
  for (const auto& [name, value] : transform.variationParameters) file.parameters[name] = value;
  return file;
}

}  // namespace

FlameState flameStateOf(const Flame& flame) {
  FlameState state;
  const int count = static_cast<int>(flame.transforms.size());
  for (int i = 0; i < count; ++i)
    state.transforms.push_back(stateTransform(flame.transforms[static_cast<size_t>(i)]));
  if (flame.finalTransform) {
    state.hasFinal = true;
    state.finalTransform = stateTransform(*flame.finalTransform);
  }
  return state;
}

void setFlameTransforms(Flame& flame, const FlameState& state,
                        const std::vector<IfsTransform>* startSet,
                        const std::vector<IfsTransform>* goalSet,
                        const std::string& menuVariation) {
  flame.transforms.clear();
  const int count = static_cast<int>(state.transforms.size());
  for (int i = 0; i < count; ++i) {
    SceneTransform file =
        fileTransform(state.transforms[static_cast<size_t>(i)], i, count, menuVariation);
    if (startSet && static_cast<size_t>(i) < startSet->size())
      file.startValues = valuesArray((*startSet)[static_cast<size_t>(i)]);
    if (goalSet && static_cast<size_t>(i) < goalSet->size())
      file.goalValues = valuesArray((*goalSet)[static_cast<size_t>(i)]);
    flame.transforms.push_back(file);
  }
  flame.finalTransform.reset();
  if (state.hasFinal) {
    flame.finalTransform = fileTransform(state.finalTransform, 0, 1, menuVariation);
    flame.finalTransform->defaultColor = !state.finalTransform.colour.has_value();
  }
}
