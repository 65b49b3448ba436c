// The frame's rules that decide rather than draw: the time step, the interpolation between
// transform sets, the animation step, the clear rule, the high-quality pass sequence and the
// copy that makes new positions drawable. They act on the particle system and the host;
// onDisplay draws.
#include "app/app_internal.h"
#include "render/render.h"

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
  ifsSystem->interpolateTransforms(s);
  if (lerp < 1) {
    lerp += lerpSpeed;
    if (lerp > 1) lerp = 1;
  } else {
    ifsSystem->randomizeTransforms(2, minScale, maxScale);
    ifsSystem->copyTransformSet(0, 1);
    lerp = 0;
  }
}

void animationStep() {
  if (!keyToggles['a'] || highQuality) return;
  ifsSystem->iterate(iterationCounter);
  stepCopyForMode();
  ++iterationCounter;
}

// NOTE: a high-quality frame clears only when refinement starts again (refinedFrames 0).
bool frameClears() {
  if (highQuality) return refinedFrames == 0;
  return !keyToggles['c'] || iterationCounter == skipIterations;
}

void highQualityPasses(void (*drawPass)()) {
  runHighQualityPasses(passPlan(), refinedFrames > 0, drawPass);
}

void stepCopyForMode() {
  static void (ParticleSystem::*const copyByMode[])() = {
      &ParticleSystem::readBackPositions, &ParticleSystem::copyToVertexArray,
      &ParticleSystem::copyToVertexArray, &ParticleSystem::expandToVertexArray};
  if (renderMode < 0 || renderMode >= 4) return;
  (ifsSystem->*copyByMode[renderMode])();
}

void onIdle() {
  if (keyToggles['s']) cameraRotation[1] += rotateSpeed;
  appHost->postRedisplay();
}
