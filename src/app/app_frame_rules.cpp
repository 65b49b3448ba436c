// The frame's rules that decide rather than draw: the time step, the interpolation between
// transform sets, the animation step, the clear rule, the high-quality pass sequence and the
// copy that makes new positions drawable. They act on the particle system and the host;
// onDisplay draws.
#include "app/app_internal.h"
#include "render/render.h"

float advanceFrameClock(AppState& app, double now) {
  float dt = static_cast<float>(now - app.lastTime);
  app.lastTime = static_cast<float>(now);
  if (dt < 0.01f) dt = 0.01f;
  // NOTE: a long pause stands the view easing still for one frame instead of jumping.
  if (dt > 0.5f) dt = 0;
  return dt;
}

void advanceInterpolation(AppState& app) {
  if (!app.keyToggles['i']) return;
  float s = app.lerp * app.lerp * (3 - 2 * app.lerp);
  app.ifsSystem->interpolateTransforms(s);
  if (app.lerp < 1) {
    app.lerp += app.lerpSpeed;
    if (app.lerp > 1) app.lerp = 1;
  } else {
    app.ifsSystem->randomizeTransforms(2, app.minScale, app.maxScale);
    app.ifsSystem->copyTransformSet(0, 1);
    app.lerp = 0;
  }
}

void animationStep(AppState& app) {
  if (!app.keyToggles['a'] || app.highQuality) return;
  app.ifsSystem->iterate(app.iterationCounter);
  stepCopyForMode(app);
  ++app.iterationCounter;
}

// NOTE: a high-quality frame clears only when refinement starts again (refinedFrames 0).
bool frameClears(const AppState& app) {
  if (app.highQuality) return app.refinedFrames == 0;
  return !app.keyToggles['c'] || app.iterationCounter == app.skipIterations;
}

void highQualityPasses(AppState& app, const std::function<void()>& drawPass) {
  runHighQualityPasses(passPlan(app), app.refinedFrames > 0, drawPass);
}

void stepCopyForMode(AppState& app) {
  static void (ParticleSystem::*const copyByMode[])() = {
      &ParticleSystem::readBackPositions, &ParticleSystem::copyToVertexArray,
      &ParticleSystem::copyToVertexArray, &ParticleSystem::expandToVertexArray};
  if (app.renderMode < 0 || app.renderMode >= 4) return;
  (app.ifsSystem->*copyByMode[app.renderMode])();
}

void onIdle(AppState& app) {
  if (app.keyToggles['s']) app.cameraRotation[1] += app.rotateSpeed;
  app.host->postRedisplay();
}
