// The shell's state as one object, grouped by concern: what the GLUT callbacks share and hand
// down to the display and renders. main owns the one AppState for the whole run and passes it
// by reference to the shell's functions; the GLUT callbacks find it on the window
// (glutSetWindowData). Tests make a fresh one per case. The members start at the program's start
// values; the keys that start switched on are set by main. Nothing here is saved between runs.
#pragma once

#include "post/display_values.h"
#include "post/tone_mapping.h"

class ParticleSystem;
class SliderPanel;
class OffscreenBuffer;
class AppHost;

struct AppState {
  // Switches: each key press and main-menu choice flips its keyToggles entry.
  bool keyToggles[256] = {};
  int renderMode = 1;  // 0 CPU read-back points, 1 points, 2 motion-blurred points, 3 lines
  bool varnHardware = false;
  bool floatRendering = false;
  bool highQuality = true;

  // The window.
  int windowWidth = 1024, windowHeight = 1024;

  // Iteration: the frame counter, passes of a high-quality frame, the transform sets' shape.
  int iterationCounter = 0;
  int iterations = 10;
  int skipIterations = 5;
  int symmetryCount = 3;
  int variationIndex = 3;
  int transformCount = 3;
  float minScale = 0.0f, maxScale = 1.0f;

  // Animation: the interpolation between transform sets and the spin.
  float lerp = 0.0f, lerpSpeed = 0.01f;
  float rotateSpeed = 0.5f;

  // The display: exposure, gamma, glow and the background.
  float exposure = 1.0f;
  float displayGamma = 0.5f;  // "gamma"; the C library already owns that name
  float glow = 0.5f;
  float glowSigma = 5.0f;
  float clearColor[3] = {0, 0, 0};  // also the background the tone-mapped image lies on
  // Flame tone mapping (the display's curve; see post/tone_mapping.h).
  float brightness = 1.0f;      // scales the logarithmic density curve
  float vibrancy = 1.0f;        // 1 gamma on the density only, 0 gamma per colour channel
  float highlightPower = 1.0f;  // how far the densest colours roll toward white; < 0 clips
  float gammaThreshold = defaultGammaThreshold;  // below it the gamma curve is a straight line
  // The spatial filter's radius in pixels for renders at a quality (--size, --quality,
  // --animate); 0 leaves them unfiltered. The window is not filtered, but for another tool's
  // flame (below).
  float renderFilterRadius = defaultFilterRadius;
  // A flame opened from another tool's file is tone-mapped as that tool does
  // (post/field_tone.h): then the rows above hold the file's own brightness, gamma (not its
  // inverse), gamma threshold, vibrancy and highlight power, renderFilterRadius is the file's
  // filter in the window too, and these are the rest of its settings (post/display_values.h).
  FieldToneState fieldTone;

  // Progressive refinement: samples drawn into HDR target 0 since its last clear, per pixel,
  // and the high-quality frames that added to it.
  double samplesPerPixel = 1.0;
  int refinedFrames = 0;
  // Refinement stops adding once the picture holds this many samples per pixel and the frames
  // then only show it; 0 turns refinement off (every high-quality frame is the same).
  double refinementLimit = 1000.0;

  // The camera: where the view is going (target) and where it is shown (smoothed).
  float cameraTranslation[3] = {0, 0, -5}, cameraRotation[3] = {0, 0, 0};
  // The picture of the flame file the camera was framed for (frameFlame): its aspect (0: none,
  // the camera is a scene's own or the start's) and its share of the window's height.
  double framedPictureAspect = 0, framedPictureShare = 1;
  float smoothTranslation[3] = {0, 0, -5}, smoothRotation[3] = {0, 0, 0};

  // Input: the mouse buttons held, the last pointer position and the last frame's clock.
  int mouseButtons = 0;
  int lastMouseX = 0, lastMouseY = 0;
  float lastTime = 0;

  // The objects every callback draws with, made at start-up (none is released at exit), and the
  // host through which the commands reach the panel, the window and GLUT (app_internal.h).
  ParticleSystem* ifsSystem = nullptr;  // the IfsSystem, made at start-up
  SliderPanel* sliderPanel = nullptr;
  OffscreenBuffer* hdrTargets[3] = {nullptr, nullptr, nullptr};
  AppHost* host = nullptr;
};
