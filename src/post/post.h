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
OffscreenBuffer* createHdrTarget(int width, int height);
void renderGlow(OffscreenBuffer* source, OffscreenBuffer* result, OffscreenBuffer* temporary);
void displayHdr();
// The exposure displayHdr passes to its shader: exposure / iterations in high quality.
float hdrDisplayExposure();
void drawTexturedQuad(int width, int height);
void loadDisplayShaders();

extern ShaderProgram hdrDisplayProgram;
extern ShaderParameter hdrExposure, hdrGamma;
extern ShaderProgram glowDisplayProgram;
extern ShaderParameter glowExposure, glowGamma, glowStrength;
