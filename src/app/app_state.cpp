// The process-wide state with its initial values. The keys that start switched on are set
// by main; nothing here is saved between runs.
#include "app/app_state.h"

#include "app/app.h"
#include "app/app_internal.h"
#include "post/tone_mapping.h"

// Gives the display, camera, input and drawing state its start values in variables that last the
// whole run, with the object pointers null; commandLine holds nothing parsed until main calls
// parseOptions.
bool keyToggles[256] = {};
int renderMode = 1;
int windowWidth = 1024, windowHeight = 1024;
bool varnHardware = false;
bool floatRendering = false;
bool highQuality = true;
int iterationCounter = 0;
int iterations = 10;
int skipIterations = 5;
int symmetryCount = 3;
float minScale = 0.0f, maxScale = 1.0f;
float lerp = 0.0f, lerpSpeed = 0.01f;
float rotateSpeed = 0.5f;
float exposure = 1.0f;
float displayGamma = 0.5f;
float glow = 0.5f;
float clearColor[3] = {0, 0, 0};
float brightness = 1.0f;
float vibrancy = 1.0f;
float highlightPower = 1.0f;
float gammaThreshold = defaultGammaThreshold;
float renderFilterRadius = defaultFilterRadius;
FieldToneState fieldTone;
double samplesPerPixel = 1.0;
int refinedFrames = 0;
double refinementLimit = 1000.0;
float glowSigma = 5.0f;
int variationIndex = 3;
int transformCount = 3;
float cameraTranslation[3] = {0, 0, -5};
// Share 1 fills the window's height; frameFlame gives a 2:1 picture in a square window 0.5.
double framedPictureAspect = 0, framedPictureShare = 1;
float cameraRotation[3] = {0, 0, 0};
float smoothTranslation[3] = {0, 0, -5};
float smoothRotation[3] = {0, 0, 0};
int mouseButtons = 0;
int lastMouseX = 0, lastMouseY = 0;
float lastTime = 0;
ParticleSystem* ifsSystem = nullptr;
SliderPanel* sliderPanel = nullptr;
OffscreenBuffer* hdrTargets[3] = {nullptr, nullptr, nullptr};
// Constructed before main registers saveSceneAtExit, so it is destroyed only after that handler
// has read savePath.
CommandLine commandLine;
AppHost* appHost = nullptr;
