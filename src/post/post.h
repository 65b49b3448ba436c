// Display post-processing: the window-sized HDR targets, their display with exposure, gamma
// and glow, and the generator of the separable Gaussian blur programs ("!!FP1.0").
#pragma once

#include <cstdio>

#include <GL/gl.h>

#include "gpu/gpu.h"
#include "shader_runtime/shader_runtime.h"

// Blur program generator. Arrays and texts are allocated with new[]; the caller deletes them.
float* gaussianWeights(float sigma, int& radius);
char* generateBlurProgram(const float* kernel, int radius, bool vertical, bool normalisedCoords,
                          int width, int height);
GLuint loadFragmentProgram(GLenum target, const char* text);
// What loadFragmentProgram writes when the driver rejects a text: "program error:\n", the
// text around the error position, "\n".
void printProgramError(std::FILE* stream, const char* text, int errorPosition);
void buildBlurPrograms(float sigma, int width, int height);
extern GLuint horizontalBlurProgram;
extern GLuint verticalBlurProgram;

// HDR display and glow.
// A 16-bit float target, or one of the given mode.
OffscreenBuffer* createHdrTarget(int width, int height, const char* mode = nullptr);
// The three targets of the display: 0 the scene, in 32-bit floats because refinement adds to
// it frame after frame; 1 and 2 for the glow, in 16-bit floats.
void createHdrTargets(OffscreenBuffer* targets[3], int width, int height);
// Where the glow is blurred: at the window's resolution through the two generated passes, or
// at half of it (about a fifth of the work, within 1.5 % of the glow's peak); automatic takes
// half on software renderers, where the full passes cost most of a frame.
enum class GlowResolution { automatic, full, half };
extern GlowResolution glowResolution;
void renderGlow(OffscreenBuffer* source, OffscreenBuffer* result, OffscreenBuffer* temporary);
// Tone-maps hdrTargets[0] (with the glow of hdrTargets[1] when it is on) into the window, which
// shows flameArea units of flame area (0: unknown) drawn with alphaPerSample a sample.
void displayHdr(double flameArea = 0, float alphaPerSample = 0);
// The tone mapping of the process-wide display values for an image of so many samples per
// pixel: additive unless blending is off ('b'), over the image ('B') or smoothed lines draw;
// density estimation while 'e' is on. A flame from another tool's file (fieldTone) is
// tone-mapped as that tool does where the image's flame area and the alpha a sample adds are
// known: its own estimator and filter, 'e' aside, and no glow.
struct ToneSettings displayToneSettings(double samplesPerPixel, double flameArea = 0,
                                        float alphaPerSample = 0);
// Draws the tone-mapped scene (plus the glow image, when given) over the current viewport.
void drawToneMapped(OffscreenBuffer* scene, OffscreenBuffer* glowImage,
                    const struct ToneSettings& settings);
void drawTexturedQuad(int width, int height);
void loadDisplayShaders();

extern ShaderProgram hdrDisplayProgram;
extern ShaderProgram glowDisplayProgram;
// Frames without density estimation, or without gamma per channel (vibrancy 1), take display
// programs compiled without those parts (the same picture for less work); false keeps the full
// programs (the tests compare the two).
extern bool displaySkipsIdleBranches;
