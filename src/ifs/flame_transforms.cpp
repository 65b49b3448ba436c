// The flame state of the particle system as plain data: reading it out of set 0 and the
// stored attributes, and applying it. No GL: the update program takes the state when it is
// next built.
#include <algorithm>

#include "ifs/ifs.h"

namespace {

constexpr int setCount = 3;
constexpr int minimumSetSize = 4;

}  // namespace

TransformAttributes IfsSystem::transformAttributes(int index) const {
  if (index >= 0 && index < static_cast<int>(attributes.size())) return attributes[index];
  return TransformAttributes();
}

void IfsSystem::setTransformAttributes(int index, const TransformAttributes& value) {
  if (index < 0 || index >= maxTransformCount) return;
  if (index >= static_cast<int>(attributes.size())) attributes.resize(index + 1);
  attributes[index] = value;
}

FlameState IfsSystem::flameState() const {
  FlameState state;
  const int count = std::min(transformCount, static_cast<int>(transformSets[0].size()));
  for (int i = 0; i < count; ++i) {
    FlameTransform transform;
    static_cast<TransformAttributes&>(transform) = transformAttributes(i);
    transform.map = transformSets[0][i];
    state.transforms.push_back(transform);
  }
  state.hasFinal = hasFinal;
  state.finalTransform = finalTransform;
  return state;
}

// NOTE: set 0 keeps its storage (the sliders hold the addresses of its floats): the sets
// reserve room for maxTransformCount entries at construction, so growing one never moves it.
void IfsSystem::setFlameState(const FlameState& state) {
  const int count =
      std::max(1, std::min(maxTransformCount, static_cast<int>(state.transforms.size())));
  const size_t setSize = static_cast<size_t>(std::max(minimumSetSize, count));
  for (int set = 0; set < setCount; ++set) transformSets[set].resize(setSize);
  attributes.assign(static_cast<size_t>(count), TransformAttributes());
  for (int i = 0; i < count && i < static_cast<int>(state.transforms.size()); ++i) {
    transformSets[0][i] = state.transforms[i].map;
    attributes[i] = state.transforms[i];
  }
  copyTransformSet(0, 1);
  copyTransformSet(0, 2);
  transformCount = count;
  hasFinal = state.hasFinal;
  finalTransform = state.finalTransform;
}
