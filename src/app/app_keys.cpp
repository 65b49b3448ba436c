// The keyboard: every key flips its keyToggles entry, then runs its action from the key table
// (most keys have none), then asks for a redisplay. The main menu delivers its entries here
// as keys. Also the special keys, which go to the slider panel while it is shown.
#include <GL/freeglut.h>

#include <cstdio>

#include "app/app_internal.h"

namespace {

void quit(AppState& app, unsigned char) { app.host->exitProgram(0); }

void stepAnimation(AppState& app, unsigned char) {
  app.ifsSystem->iterate(app.iterationCounter);
  ++app.iterationCounter;
  stepCopyForMode(app);
}

void selectRenderMode(AppState& app, unsigned char key) { app.renderMode = key - '1'; }

void resetCube(AppState& app, unsigned char) {
  app.iterationCounter = 0;
  app.host->clearBuffers();
  app.ifsSystem->resetParticles(2, 2, 2, -1, -1, -1);
}

void resetSquare(AppState& app, unsigned char) {
  app.iterationCounter = 0;
  app.host->clearBuffers();
  app.ifsSystem->resetParticles(2, 2, 0, -1, -1, 0);
}

// A new goal set for the interpolation, which starts from the set now shown.
void newInterpolationGoal(AppState& app) {
  app.ifsSystem->randomizeTransforms(2, app.minScale, app.maxScale);
  app.ifsSystem->copyTransformSet(0, 1);
}

void randomize(AppState& app, unsigned char) {
  app.iterationCounter = 0;
  if (app.keyToggles['i'])
    newInterpolationGoal(app);
  else
    app.ifsSystem->randomizeTransforms(0, app.minScale, app.maxScale);
  app.lerp = 0;
}

void zero(AppState& app, unsigned char) {
  app.iterationCounter = 0;
  app.ifsSystem->zeroTransforms(0);
}

void toggleInterpolation(AppState& app, unsigned char) {
  if (app.keyToggles['i']) newInterpolationGoal(app);
}

void toggleAnimation(AppState& app, unsigned char) {
  app.lastTime = static_cast<float>(app.host->elapsedSeconds());
}

void clearNow(AppState& app, unsigned char) { app.host->clearBuffers(); }

void toggleHighQuality(AppState& app, unsigned char) { app.highQuality = !app.highQuality; }

void toggleFloatRendering(AppState& app, unsigned char) {
  if (app.varnHardware)
    app.floatRendering = !app.floatRendering;
  else
    std::fprintf(stderr, "Error - not supported on pre-Varn hardware\n");
}

void fewerSkipIterations(AppState& app, unsigned char) {
  if (app.skipIterations > 0) --app.skipIterations;
}

void moreSkipIterations(AppState& app, unsigned char) { ++app.skipIterations; }

void changePointSize(AppState& app, unsigned char key) {
  float& size = app.ifsSystem->pointSize;
  size += key == '=' ? 1.0f : -1.0f;
  std::printf("pointsize: %f\n", size);
}

void toggleWireframe(AppState& app, unsigned char) {
  app.host->setPolygonMode(app.keyToggles['w'] ? GL_LINE : GL_FILL);
}

void saveScene(AppState& app, unsigned char) { app.host->saveScene(); }

void openLatestScene(AppState& app, unsigned char) { app.host->openLatestScene(); }

struct KeyCommand {
  unsigned char key;
  void (*action)(AppState& app, unsigned char key);
};

// Keys that only flip their switch ('h', 'o', 'y', 's', 't', 'g', 'b', 'B', 'x', 'S', 'l', ...)
// are not listed: the frame reads the switch.
const KeyCommand keyCommands[] = {
    {27, quit},
    {'q', quit},
    {' ', stepAnimation},
    {'1', selectRenderMode},
    {'2', selectRenderMode},
    {'3', selectRenderMode},
    {'4', selectRenderMode},
    {'r', resetCube},
    {'R', resetSquare},
    {'z', randomize},
    {'Z', zero},
    {'i', toggleInterpolation},
    {'a', toggleAnimation},
    {'c', clearNow},
    {'u', toggleHighQuality},
    {'f', toggleFloatRendering},
    {'[', fewerSkipIterations},
    {']', moreSkipIterations},
    {'=', changePointSize},
    {'-', changePointSize},
    {'w', toggleWireframe},
    {'k', saveScene},
    {'K', openLatestScene},
};

struct PresetTranslation {
  int transform;
  float trans[3];
};
const PresetTranslation presetTranslations[] = {{1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}};

}  // namespace

void onKeyboard(AppState& app, unsigned char key, int, int) {
  app.keyToggles[key] = !app.keyToggles[key];
  for (const KeyCommand& command : keyCommands) {
    if (command.key == key) {
      command.action(app, key);
      break;
    }
  }
  app.host->postRedisplay();
}

void onSpecialKey(AppState& app, int key, int x, int y) {
  if (app.keyToggles['h']) {
    app.host->panelSpecial(key, x, y);
    return;
  }
  if (key == GLUT_KEY_F1) loadPresetTransforms(app);
}

void loadPresetTransforms(AppState& app) {
  TransformSet& set = app.ifsSystem->transformSets[0];
  for (size_t i = 0; i < set.size() && i < 4; ++i)
    for (float& s : set[i].scale) s = 0.5f;
  for (const PresetTranslation& preset : presetTranslations) {
    if (preset.transform >= static_cast<int>(set.size())) continue;
    for (int axis = 0; axis < 3; ++axis) set[preset.transform].trans[axis] = preset.trans[axis];
  }
}
