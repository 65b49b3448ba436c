// The keyboard: every key flips its keyToggles entry, then runs its action from the key table
// (most keys have none), then asks for a redisplay. The main menu delivers its entries here
// as keys. Also the special keys, which go to the slider panel while it is shown.
#include <GL/freeglut.h>

#include <cstdio>

#include "app/app_internal.h"

namespace {

void quit(unsigned char) { appHost->exitProgram(0); }

void stepAnimation(unsigned char) {
  ifsSystem->iterate(iterationCounter);
  ++iterationCounter;
  stepCopyForMode();
}

void selectRenderMode(unsigned char key) { renderMode = key - '1'; }

void resetCube(unsigned char) {
  iterationCounter = 0;
  appHost->clearBuffers();
  ifsSystem->resetParticles(2, 2, 2, -1, -1, -1);
}

void resetSquare(unsigned char) {
  iterationCounter = 0;
  appHost->clearBuffers();
  ifsSystem->resetParticles(2, 2, 0, -1, -1, 0);
}

// A new goal set for the interpolation, which starts from the set now shown.
void newInterpolationGoal() {
  ifsSystem->randomizeTransforms(2, minScale, maxScale);
  ifsSystem->copyTransformSet(0, 1);
}

void randomize(unsigned char) {
  iterationCounter = 0;
  if (keyToggles['i'])
    newInterpolationGoal();
  else
    ifsSystem->randomizeTransforms(0, minScale, maxScale);
  lerp = 0;
}

void zero(unsigned char) {
  iterationCounter = 0;
  ifsSystem->zeroTransforms(0);
}

void toggleInterpolation(unsigned char) {
  if (keyToggles['i']) newInterpolationGoal();
}

void toggleAnimation(unsigned char) { lastTime = static_cast<float>(appHost->elapsedSeconds()); }

void clearNow(unsigned char) { appHost->clearBuffers(); }

void toggleHighQuality(unsigned char) { highQuality = !highQuality; }

void toggleFloatRendering(unsigned char) {
  if (varnHardware)
    floatRendering = !floatRendering;
  else
    std::fprintf(stderr, "Error - not supported on pre-Varn hardware\n");
}

void fewerSkipIterations(unsigned char) {
  if (skipIterations > 0) --skipIterations;
}

void moreSkipIterations(unsigned char) { ++skipIterations; }

void changePointSize(unsigned char key) {
  float& size = ifsSystem->pointSize;
  size += key == '=' ? 1.0f : -1.0f;
  std::printf("pointsize: %f\n", size);
}

void toggleWireframe(unsigned char) {
  appHost->setPolygonMode(keyToggles['w'] ? GL_LINE : GL_FILL);
}

void saveScene(unsigned char) { appHost->saveScene(); }

void openLatestScene(unsigned char) { appHost->openLatestScene(); }

struct KeyCommand {
  unsigned char key;
  void (*action)(unsigned char key);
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

void onKeyboard(unsigned char key, int, int) {
  keyToggles[key] = !keyToggles[key];
  for (const KeyCommand& command : keyCommands) {
    if (command.key == key) {
      command.action(key);
      break;
    }
  }
  appHost->postRedisplay();
}

void onSpecialKey(int key, int x, int y) {
  if (keyToggles['h']) {
    appHost->panelSpecial(key, x, y);
    return;
  }
  if (key == GLUT_KEY_F1) loadPresetTransforms();
}

void loadPresetTransforms() {
  TransformSet& set = ifsSystem->transformSets[0];
  for (size_t i = 0; i < set.size() && i < 4; ++i)
    for (float& s : set[i].scale) s = 0.5f;
  for (const PresetTranslation& preset : presetTranslations) {
    if (preset.transform >= static_cast<int>(set.size())) continue;
    for (int axis = 0; axis < 3; ++axis) set[preset.transform].trans[axis] = preset.trans[axis];
  }
}
