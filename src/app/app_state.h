// The shell's process-wide state, grouped by concern: what the GLUT callbacks share and hand
// down to the display and renders. The values it starts with are in app_state.cpp; the keys that
// start switched on are set by main. Nothing here is saved between runs.
#pragma once

#include "post/display_values.h"

class ParticleSystem;
class SliderPanel;
class OffscreenBuffer;

// Switches: each key press and main-menu choice flips its keyToggles entry.
extern bool keyToggles[256];
extern int renderMode;  // 0 CPU read-back points, 1 points, 2 motion-blurred points, 3 lines
extern bool varnHardware;
extern bool floatRendering;
extern bool highQuality;

// The window.
extern int windowWidth, windowHeight;

// Iteration: the frame counter, passes of a high-quality frame, the transform sets' shape.
extern int iterationCounter;
extern int iterations;
extern int skipIterations;
extern int symmetryCount;
extern int variationIndex;
extern int transformCount;
extern float minScale, maxScale;

// Animation: the interpolation between transform sets and the spin.
extern float lerp, lerpSpeed;
extern float rotateSpeed;

// The display: exposure, gamma, glow and the background.
extern float exposure;
extern float displayGamma;  // "gamma"; the C library already owns that name
extern float glow;
extern float glowSigma;
extern float clearColor[3];  // also the background the tone-mapped image lies on
// Flame tone mapping (the display's curve; see post/tone_mapping.h).
extern float brightness;      // scales the logarithmic density curve
extern float vibrancy;        // 1 gamma on the density only, 0 gamma per colour channel
extern float highlightPower;  // how far the densest colours roll toward white; < 0 clips
extern float gammaThreshold;  // below it the gamma curve is a straight line
// The spatial filter's radius in pixels for renders at a quality (--size, --quality, --animate);
// 0 leaves them unfiltered. The window is not filtered, but for another tool's flame (below).
extern float renderFilterRadius;
// A flame opened from another tool's file is tone-mapped as that tool does
// (post/field_tone.h): then the rows above hold the file's own brightness, gamma (not its
// inverse), gamma threshold, vibrancy and highlight power, renderFilterRadius is the file's
// filter in the window too, and these are the rest of its settings (post/display_values.h).
extern FieldToneState fieldTone;

// Progressive refinement: samples drawn into HDR target 0 since its last clear, per pixel,
// and the high-quality frames that added to it.
extern double samplesPerPixel;
extern int refinedFrames;
// Refinement stops adding once the picture holds this many samples per pixel and the frames
// then only show it; 0 turns refinement off (every high-quality frame is the same).
extern double refinementLimit;

// The camera: where the view is going (target) and where it is shown (smoothed).
extern float cameraTranslation[3], cameraRotation[3];
// The picture of the flame file the camera was framed for (frameFlame): its aspect (0: none,
// the camera is a scene's own or the start's) and its share of the window's height.
extern double framedPictureAspect, framedPictureShare;
extern float smoothTranslation[3], smoothRotation[3];

// Input: the mouse buttons held, the last pointer position and the last frame's clock.
extern int mouseButtons;
extern int lastMouseX, lastMouseY;
extern float lastTime;

// The objects every callback draws with, made at start-up.
extern ParticleSystem* ifsSystem;  // the IfsSystem, made at start-up
extern SliderPanel* sliderPanel;
extern OffscreenBuffer* hdrTargets[3];
