// What the shell hands down to the display and the offscreen renders: its display values (with
// what its switches decide), its pass plan and the camera, filled from the process-wide state
// at each call. The layers below read none of that state themselves.
#include <algorithm>

#include "app/app.h"
#include "post/post.h"
#include "post/tone_mapping.h"
#include "render/render.h"

DisplayValues displayValues() {
  DisplayValues values;
  values.exposure = exposure;
  values.brightness = brightness;
  values.gamma = displayGamma;
  values.gammaThreshold = gammaThreshold;
  values.vibrancy = vibrancy;
  values.highlightPower = highlightPower;
  values.glow = glow;
  for (int i = 0; i < 3; ++i) values.background[i] = clearColor[i];
  // NOTE: smoothed lines ('4' with 'l') blend over the image whatever the blend mode.
  const bool smoothLines = !highQuality && renderMode == 3 && keyToggles['l'];
  values.additive = keyToggles['b'] && !keyToggles['B'] && !smoothLines;
  values.estimation = keyToggles['e'];
  values.filterRadius = renderFilterRadius;
  values.fieldTone = fieldTone;
  return values;
}

PassPlan passPlan() {
  PassPlan plan;
  plan.particles = ifsSystem;
  plan.iterationCounter = &iterationCounter;
  plan.iterations = iterations;
  plan.skipIterations = skipIterations;
  plan.symmetry = keyToggles['y'];
  plan.symmetryCount = symmetryCount;
  return plan;
}

double renderViewShare(double framedAspect, double framedShare, int width, int height) {
  if (framedAspect <= 0 || width <= 0 || height <= 0) return 1;
  const double renderAspect = static_cast<double>(width) / height;
  return framedShare * std::max(1.0, framedAspect / renderAspect);
}

RenderState renderState(int width, int height) {
  RenderState state;
  state.viewShare = renderViewShare(framedPictureAspect, framedPictureShare, width, height);
  state.passes = passPlan();
  for (int i = 0; i < 3; ++i) {
    state.translation[i] = cameraTranslation[i];
    state.rotation[i] = cameraRotation[i];
  }
  state.display = displayValues();
  return state;
}

ToneSettings windowToneSettings(double samples, double flameArea, float alphaPerSample) {
  return displayToneSettings(displayValues(), samples, flameArea, alphaPerSample);
}

void displayWindowHdr(double flameArea, float alphaPerSample) {
  if (!hdrTargets[0]) return;
  displayHdr(hdrTargets, windowToneSettings(samplesPerPixel, flameArea, alphaPerSample),
             keyToggles['o'] && varnHardware);
}
