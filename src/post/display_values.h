// The values the display tone-maps with, as its caller holds them: exposure, the curve, glow,
// the background, what the caller's switches decide (additive blending, density estimation)
// and, for a flame from another tool's file, that tool's settings. Plain data, no GL.
#pragma once

// A flame opened from another tool's file is tone-mapped as that tool does
// (post/field_tone.h): then brightness, gamma (not its inverse), gamma threshold, vibrancy and
// highlight power are the file's own, the filter radius is the file's filter in the window too,
// and these are the rest of its settings.
struct FieldToneState {
  bool on = false;
  float estimatorRadius = 9, estimatorMinimum = 0, estimatorCurve = 0.4f;
  int filterShape = 0;  // index into filterShapeNames
  int supersample = 1;  // renders at a quality accumulate this many texels a pixel's side
};

struct DisplayValues {
  float exposure = 1;
  float brightness = 1;
  float gamma = 0.5f;
  float gammaThreshold = 0.2f;
  float vibrancy = 1;
  float highlightPower = 1;
  float glow = 0;
  float background[3] = {0, 0, 0};
  bool additive = true;     // the points' alphas add up (no blending over the image)
  bool estimation = false;  // density estimation on our own tone mapping
  float filterRadius = 0;   // the spatial filter of renders at a quality, in pixels
  FieldToneState fieldTone;
};
