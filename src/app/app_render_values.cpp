// What the shell hands down to the display and the offscreen renders: its display values (with
// what its switches decide), its pass plan and the camera, filled from the shell's state
// at each call. The layers below read none of that state themselves.
#include <algorithm>

#include "app/app.h"
#include "post/post.h"
#include "post/tone_mapping.h"
#include "render/render.h"

DisplayValues displayValues(const AppState& app) {
  DisplayValues values;
  values.exposure = app.exposure;
  values.brightness = app.brightness;
  values.gamma = app.displayGamma;
  values.gammaThreshold = app.gammaThreshold;
  values.vibrancy = app.vibrancy;
  values.highlightPower = app.highlightPower;
  values.glow = app.glow;
  for (int i = 0; i < 3; ++i) values.background[i] = app.clearColor[i];
  // NOTE: smoothed lines ('4' with 'l') blend over the image whatever the blend mode.
  const bool smoothLines = !app.highQuality && app.renderMode == 3 && app.keyToggles['l'];
  values.additive = app.keyToggles['b'] && !app.keyToggles['B'] && !smoothLines;
  values.estimation = app.keyToggles['e'];
  values.filterRadius = app.renderFilterRadius;
  values.fieldTone = app.fieldTone;
  return values;
}

PassPlan passPlan(AppState& app) {
  PassPlan plan;
  plan.particles = app.ifsSystem;
  plan.iterationCounter = &app.iterationCounter;
  plan.iterations = app.iterations;
  plan.skipIterations = app.skipIterations;
  plan.symmetry = app.keyToggles['y'];
  plan.symmetryCount = app.symmetryCount;
  return plan;
}

double renderViewShare(double framedAspect, double framedShare, int width, int height) {
  if (framedAspect <= 0 || width <= 0 || height <= 0) return 1;
  const double renderAspect = static_cast<double>(width) / height;
  return framedShare * std::max(1.0, framedAspect / renderAspect);
}

RenderState renderState(AppState& app, int width, int height) {
  RenderState state;
  state.viewShare = renderViewShare(app.framedPictureAspect, app.framedPictureShare, width, height);
  state.passes = passPlan(app);
  for (int i = 0; i < 3; ++i) {
    state.translation[i] = app.cameraTranslation[i];
    state.rotation[i] = app.cameraRotation[i];
  }
  state.display = displayValues(app);
  return state;
}

ToneSettings windowToneSettings(const AppState& app, double samples, double flameArea,
                                float alphaPerSample) {
  return displayToneSettings(displayValues(app), samples, flameArea, alphaPerSample);
}

void displayWindowHdr(AppState& app, double flameArea, float alphaPerSample) {
  if (!app.hdrTargets[0]) return;
  displayHdr(app.hdrTargets,
             windowToneSettings(app, app.samplesPerPixel, flameArea, alphaPerSample),
             app.keyToggles['o'] && app.varnHardware);
}
