// What the post-processing files share among themselves and show nobody else.
#pragma once

#include <GL/gl.h>

#include "gpu/gpu.h"
#include "shader_runtime/shader_runtime.h"

// One blur pass: the source image through a generated fragment program into the target, over
// the target's whole viewport, the source filtered bilinearly. The texture coordinates run
// from 0 to 1 across the viewport, or over a region (s0, t0, s1, t1) when one is given.
void blurPass(GLuint program, OffscreenBuffer* source, OffscreenBuffer* target,
              const float* region = nullptr);
// A quad over the whole viewport with the region's texture coordinates at its corners.
void drawTexturedRegion(const float* region);
// The sigma that buildBlurPrograms was last given (0 before its first call).
extern float blurProgramSigma;
// A display program from its Vesk file, through the shader search (a name found nowhere goes on
// to the runtime, whose failure to read it ends the program with the runtime's report), loaded
// with the given compile options (null-terminated; may be null).
ShaderProgram loadDisplayProgram(const char* name, const char** options = nullptr);
// The display of a flame tone-mapped as other flame tools do (field_display.cpp).
void loadFieldDisplayPrograms();
void drawFieldToneMapped(OffscreenBuffer* scene, const struct ToneSettings& settings);
// The glow made at half the window's resolution (half_glow.cpp).
void renderHalfResolutionGlow(OffscreenBuffer* source, OffscreenBuffer* result);
