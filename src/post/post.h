// Display post-processing: the HDR targets, their display with exposure, gamma and glow, and the
// blur program generator ("!!FP1.0"). Its callers hand it the display values and the targets.
#pragma once

#include <cstdio>

#include <GL/gl.h>

#include "gpu/gpu.h"
#include "post/display_values.h"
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
// Tone-maps targets[0] (with the glow of targets[1] while glow is on) into the window.
void displayHdr(OffscreenBuffer* const targets[3], const struct ToneSettings& settings, bool glow);
// The tone mapping of the caller's display values for an image of so many samples per pixel
// (density estimation while the values ask for it and the points add up). A flame from another
// tool's file (values.fieldTone) is tone-mapped as that tool does where the image's flame area
// and the alpha a sample adds are known: its own estimator and filter, and no glow.
struct ToneSettings displayToneSettings(const DisplayValues& values, double samplesPerPixel,
                                        double flameArea = 0, float alphaPerSample = 0);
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
