// What the post-processing files share among themselves and show nobody else.
#pragma once

#include <GL/gl.h>

#include "gpu/gpu.h"

// One blur pass: the source image through a generated fragment program into the target, over
// the target's whole viewport, the source filtered bilinearly. The texture coordinates run
// from 0 to 1 across the viewport, or over a region (s0, t0, s1, t1) when one is given.
void blurPass(GLuint program, OffscreenBuffer* source, OffscreenBuffer* target,
              const float* region = nullptr);
// A quad over the whole viewport with the region's texture coordinates at its corners.
void drawTexturedRegion(const float* region);
// The sigma that buildBlurPrograms was last given (0 before its first call).
extern float blurProgramSigma;
// The glow made at half the window's resolution (half_glow.cpp).
void renderHalfResolutionGlow(OffscreenBuffer* source, OffscreenBuffer* result);
