// Progressive refinement: while nothing that shapes the samples changes, each high-quality
// frame adds its samples to HDR target 0 (32-bit floats) instead of clearing it, with fresh
// random choices, and the display divides by the samples per pixel so far. Any change starts
// again. A change is found by a fingerprint of the state that shapes the samples (keys, menus,
// sliders, the mouse's camera, spin, interpolation all end up in it), taken once per frame.
// The scene parameters that only change the display (scene/scene_parameters.h: exposure,
// gamma, glow, the tone rows, the switches of glow, density estimation and the overlays) are
// not in it: the display re-reads the accumulated image, so changing them keeps the samples.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <string>

#include "app/app_internal.h"
#include "scene/scene_parameters.h"

namespace {

std::uint64_t lastFingerprint = 0;
double samplesSoFar = 0;  // samples drawn into HDR target 0 since its last clear
std::string shownTitle;

// FNV-1a, 64 bits: enough to tell a changed state from an unchanged one.
class Fingerprint {
 public:
  template <typename T>
  void add(const T& value) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof value; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  }
  std::uint64_t value() const { return hash; }

 private:
  std::uint64_t hash = 0xcbf29ce484222325ull;
};

// Blending additively into a float target is what averages; over the image ('B') or without
// blending, every frame stands alone.
bool refinementPossible(AppState& app) {
  return app.refinementLimit > 0 && app.highQuality && app.floatRendering && app.hdrTargets[0] &&
         app.keyToggles['b'] && !app.keyToggles['B'];
}

int targetPixels(AppState& app) {
  return app.windowWidth > 0 && app.windowHeight > 0 ? app.windowWidth * app.windowHeight : 1;
}

}  // namespace

// NOTE: the parameters that shape the samples are the table's picture parameters; the display
// ones (and those that act only through the transforms or the camera) are left out. A key that
// is no switch flips too: an action such as a reset is a change.
std::uint64_t sceneFingerprint(AppState& app) {
  bool commandKeys[256];
  std::copy(std::begin(app.keyToggles), std::end(app.keyToggles), commandKeys);
  Fingerprint print;
  for (const SceneParameter& parameter : sceneParameters()) {
    const int key = parameterKey(parameter);
    if (key >= 0) commandKeys[key] = false;
    if (parameter.effect != ParameterEffect::Picture) continue;
    const ParameterVariable variable = parameterVariable(app, parameter);
    const int reals = !variable.real ? 0 : parameter.kind == ParameterKind::Colour ? 3 : 1;
    for (int i = 0; i < reals; ++i) print.add(variable.real[i]);
    if (variable.whole) print.add(*variable.whole);
    if (variable.flag) print.add(*variable.flag);
  }
  print.add(commandKeys);
  print.add(app.transformCount);
  print.add(app.cameraTranslation);
  print.add(app.cameraRotation);
  print.add(app.windowWidth);
  print.add(app.windowHeight);
  for (const IfsTransform& transform : app.ifsSystem->transformSets[0]) print.add(transform);
  print.add(app.ifsSystem->paletteIndex);
  return print.value();
}

RefinementStep beginRefinementFrame(AppState& app) {
  const std::uint64_t fingerprint = sceneFingerprint(app);
  const bool adding =
      refinementPossible(app) && app.refinedFrames > 0 && fingerprint == lastFingerprint;
  lastFingerprint = fingerprint;
  if (!adding) {
    app.refinedFrames = 0;
    samplesSoFar = 0;
    return RefinementStep::Restart;
  }
  return app.samplesPerPixel >= app.refinementLimit ? RefinementStep::Hold : RefinementStep::Add;
}

void endRefinementFrame(AppState& app, double particles) {
  const double copies = app.keyToggles['y'] && app.symmetryCount > 0 ? app.symmetryCount : 1;
  if (app.highQuality) {
    samplesSoFar += particles * copies * (app.iterations > 0 ? app.iterations : 0);
    if (refinementPossible(app)) ++app.refinedFrames;
  } else {
    const bool symmetric = app.renderMode == 1 && app.keyToggles['y'];
    samplesSoFar = particles * (symmetric ? copies : 1);
  }
  app.samplesPerPixel = samplesSoFar / targetPixels(app);

  char title[96];
  if (refinementPossible(app))
    std::snprintf(title, sizeof title, "Emberlace (%.1f samples per pixel)", app.samplesPerPixel);
  else
    std::snprintf(title, sizeof title, "Emberlace");
  if (shownTitle != title) {
    shownTitle = title;
    app.host->setWindowTitle(title);
  }
}
