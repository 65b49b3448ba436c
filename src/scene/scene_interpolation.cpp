// Flames in between two flames, for animations: every number interpolated, with (1 - t)·a + t·b
// so that t = 0 gives a and t = 1 gives b bit for bit. Transform lists of different lengths are
// matched by standing in, for each missing transform, the other flame's at weight 0. No GL.
#include <algorithm>
#include <cmath>
#include <map>

#include "scene/scene.h"
#include "scene/scene_internal.h"

namespace {

double mix(double a, double b, double t) { return (1 - t) * a + t * b; }
float mix(float a, float b, double t) { return static_cast<float>((1 - t) * a + t * b); }

template <typename T, size_t N>
std::array<T, N> mix(const std::array<T, N>& a, const std::array<T, N>& b, double t) {
  std::array<T, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = mix(a[i], b[i], t);
  return out;
}

template <size_t N>
std::array<unsigned char, N> mixBytes(const std::array<unsigned char, N>& a,
                                      const std::array<unsigned char, N>& b, double t) {
  std::array<unsigned char, N> out{};
  for (size_t i = 0; i < N; ++i)
    out[i] = static_cast<unsigned char>(std::lround(mix(double(a[i]), double(b[i]), t)));
  return out;
}

// Optional numbers: where only one side has them, the other side stands in with `absent`.
template <typename T>
std::optional<T> mixOptional(const std::optional<T>& a, const std::optional<T>& b, double t,
                             const T& absent) {
  if (!a && !b) return std::nullopt;
  return mix(a.value_or(absent), b.value_or(absent), t);
}

const std::array<double, 6> identityCoefs = {1, 0, 0, 1, 0, 0};
const std::array<float, 12> identityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
// rot, trans, reserved 0; scale 1: the twelve values of the identity.
const std::array<float, 12> zeroValues = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};

std::vector<VariationWeight> mixVariations(const SceneTransform& a, const SceneTransform& b,
                                           double t) {
  std::map<std::string, std::pair<double, double>> weights;
  for (const VariationWeight& v : a.variations) weights[v.name].first += v.weight;
  for (const VariationWeight& v : b.variations) weights[v.name].second += v.weight;
  std::vector<VariationWeight> mixed;
  for (const auto& [name, pair] : weights) mixed.push_back({name, mix(pair.first, pair.second, t)});
  return mixed;
}

// Xaos rows entry by entry, a missing entry standing in as 1 (no change to the weight).
std::vector<double> mixChaos(const std::vector<double>& a, const std::vector<double>& b, double t) {
  std::vector<double> out(std::max(a.size(), b.size()));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = mix(i < a.size() ? a[i] : 1.0, i < b.size() ? b[i] : 1.0, t);
  return out;
}

SceneTransform mixTransform(const SceneTransform& a, const SceneTransform& b, double t,
                            bool sameMenuVariation) {
  SceneTransform out = a;
  out.coefs = mix(a.coefs, b.coefs, t);
  out.post = mixOptional(a.post, b.post, t, identityCoefs);
  out.weight = mix(a.weight, b.weight, t);
  out.color = mix(a.color, b.color, t);
  out.colorSpeed = mix(a.colorSpeed, b.colorSpeed, t);
  out.opacity = mix(a.opacity, b.opacity, t);
  out.chaos = mixChaos(a.chaos, b.chaos, t);
  out.affine = mixOptional(a.affine, b.affine, t, identityMatrix);
  out.post3d = mixOptional(a.post3d, b.post3d, t, identityMatrix);
  out.values = mixOptional(a.values, b.values, t, zeroValues);
  out.startValues = mixOptional(a.startValues, b.startValues, t, zeroValues);
  out.goalValues = mixOptional(a.goalValues, b.goalValues, t, zeroValues);
  // NOTE: a colour of its place changes with the number of transforms; in between, each
  // transform keeps the colour it shows at either end.
  out.defaultColor = a.defaultColor && b.defaultColor;
  out.menuVariation = a.menuVariation && b.menuVariation && sameMenuVariation;
  out.variations = mixVariations(a, b, t);
  out.parameters = mixParameters(a.parameters, b.parameters, t);
  return out;
}

// The missing transform's stand-in: the present one, never chosen.
SceneTransform unchosen(const SceneTransform& present) {
  SceneTransform standIn = present;
  standIn.weight = 0;
  return standIn;
}

// The missing final transform's stand-in: the identity, which leaves position and colour.
SceneTransform unchangingFinal(const SceneTransform& present) {
  SceneTransform standIn = present;
  standIn.coefs = identityCoefs;
  standIn.post.reset();
  standIn.post3d.reset();
  if (standIn.affine) standIn.affine = identityMatrix;
  if (standIn.values) standIn.values = zeroValues;
  standIn.startValues.reset();
  standIn.goalValues.reset();
  standIn.variations = {{"linear", 1}};
  standIn.menuVariation = false;
  standIn.colorSpeed = 0;
  standIn.opacity = 1;
  return standIn;
}

void mixViewer(const ViewerState& a, const ViewerState& b, double t, ViewerState& out) {
  if (a.camera && b.camera) out.camera = mix(*a.camera, *b.camera, t);
  out.parameters = mixParameterValues(a.parameters, b.parameters, t);
  const size_t rows = std::min(a.transformRows.size(), b.transformRows.size());
  for (size_t i = 0; i < rows; ++i)
    out.transformRows[i] = mix(a.transformRows[i], b.transformRows[i], t);
  // NOTE: two different palettes mix by their colours, which the flame carries.
  if (a.paletteName != b.paletteName) out.paletteName.reset();
}

std::string menuVariation(const ViewerState& viewer) {
  const ParameterValue* variation = viewer.find("variation");
  return variation ? variation->name : std::string();
}

}  // namespace

Flame interpolateFlames(const Flame& a, const Flame& b, double t) {
  if (!(t > 0)) return a;
  if (t >= 1) return b;
  Flame out = a;
  out.center = mix(a.center, b.center, t);
  out.scale = mix(a.scale, b.scale, t);
  out.rotate = mix(a.rotate, b.rotate, t);
  out.zoom = mix(a.zoom, b.zoom, t);
  out.brightness = mix(a.brightness, b.brightness, t);
  out.gamma = mix(a.gamma, b.gamma, t);
  out.vibrancy = mix(a.vibrancy, b.vibrancy, t);
  out.highlightPower = mix(a.highlightPower, b.highlightPower, t);
  out.quality = mix(a.quality, b.quality, t);
  out.time = mix(a.time, b.time, t);
  out.background = mix(a.background, b.background, t);
  if (a.filter && b.filter) out.filter = mix(*a.filter, *b.filter, t);
  out.gammaThreshold = mix(a.gammaThreshold, b.gammaThreshold, t);
  if (a.estimatorRadius && b.estimatorRadius)
    out.estimatorRadius = mix(*a.estimatorRadius, *b.estimatorRadius, t);
  out.estimatorMinimum = mix(a.estimatorMinimum, b.estimatorMinimum, t);
  out.estimatorCurve = mix(a.estimatorCurve, b.estimatorCurve, t);
  out.camYaw = mix(a.camYaw, b.camYaw, t);
  out.camPitch = mix(a.camPitch, b.camPitch, t);
  out.camZpos = mix(a.camZpos, b.camZpos, t);
  out.camPersp = mix(a.camPersp, b.camPersp, t);

  const bool sameMenuVariation = menuVariation(a.viewer) == menuVariation(b.viewer);
  const size_t count = std::max(a.transforms.size(), b.transforms.size());
  out.transforms.clear();
  for (size_t i = 0; i < count; ++i) {
    const bool inA = i < a.transforms.size(), inB = i < b.transforms.size();
    const SceneTransform& fromA = inA ? a.transforms[i] : b.transforms[i];
    const SceneTransform& fromB = inB ? b.transforms[i] : a.transforms[i];
    out.transforms.push_back(mixTransform(inA ? fromA : unchosen(fromA),
                                          inB ? fromB : unchosen(fromB), t, sameMenuVariation));
  }
  if (a.finalTransform || b.finalTransform) {
    const SceneTransform& present = a.finalTransform ? *a.finalTransform : *b.finalTransform;
    out.finalTransform = mixTransform(
        a.finalTransform ? *a.finalTransform : unchangingFinal(present),
        b.finalTransform ? *b.finalTransform : unchangingFinal(present), t, sameMenuVariation);
  }
  if (a.palette && b.palette) {
    out.palette = mixBytes(*a.palette, *b.palette, t);
    std::array<unsigned char, 256> opaque;
    opaque.fill(255);
    if (a.paletteAlpha || b.paletteAlpha)
      out.paletteAlpha =
          mixBytes(a.paletteAlpha.value_or(opaque), b.paletteAlpha.value_or(opaque), t);
  } else if (!a.palette) {
    out.palette = b.palette;
    out.paletteAlpha = b.paletteAlpha;
  }
  mixViewer(a.viewer, b.viewer, t, out.viewer);
  return out;
}
