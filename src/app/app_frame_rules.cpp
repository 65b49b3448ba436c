// The frame's rules that decide rather than draw: the time step, the interpolation between
// transform sets, the animation step, the clear rule, the high-quality pass sequence and the
// copy that makes new positions drawable. They act through the host; onDisplay draws.
#include "app/app_internal.h"

float advanceFrameClock(double now) {
  float dt = static_cast<float>(now - lastTime);
  lastTime = static_cast<float>(now);
  if (dt < 0.01f) dt = 0.01f;
  // NOTE: a long pause stands the view easing still for one frame instead of jumping.
  if (dt > 0.5f) dt = 0;
  return dt;
}

void advanceInterpolation() {
  if (!keyToggles['i']) return;
  float s = lerp * lerp * (3 - 2 * lerp);
  appHost->interpolateTransforms(s);
  if (lerp < 1) {
    lerp += lerpSpeed;
    if (lerp > 1) lerp = 1;
  } else {
    appHost->randomizeTransforms(2, minScale, maxScale);
    appHost->copyTransformSet(0, 1);
    lerp = 0;
  }
}

void animationStep() {
  if (!keyToggles['a'] || highQuality) return;
  appHost->iterate(iterationCounter);
  stepCopyForMode();
  ++iterationCounter;
}

// NOTE: a high-quality frame clears only when refinement starts again (refinedFrames 0).
bool frameClears() {
  if (highQuality) return refinedFrames == 0;
  return !keyToggles['c'] || iterationCounter == skipIterations;
}

void highQualityPasses(void (*drawPass)()) {
  appHost->uploadPositions();
  if (refinedFrames > 0) appHost->startPassesAt(refinementFirstPass());
  iterationCounter = 0;
  if (skipIterations > 0) {
    for (int i = 0; i < skipIterations; ++i) appHost->iterate(iterationCounter++);
    appHost->copyToVertexArray();
  }
  // NOTE: the counter stays at skipIterations for every accumulation pass.
  for (int i = 0; i < iterations; ++i) {
    drawPass();
    appHost->iterate(iterationCounter);
    appHost->copyToVertexArray();
  }
}

void stepCopyForMode() {
  static void (AppHost::*const copyByMode[])() = {
      &AppHost::readBackPositions, &AppHost::copyToVertexArray, &AppHost::copyToVertexArray,
      &AppHost::expandToVertexArray};
  if (renderMode < 0 || renderMode >= 4) return;
  (appHost->*copyByMode[renderMode])();
}

void onIdle() {
  if (keyToggles['s']) cameraRotation[1] += rotateSpeed;
  appHost->postRedisplay();
}
