// The tone mapping of the accumulated flame image, as plain arithmetic: what the display
// shaders compute for one pixel, written once more on the CPU so that it can be tested and
// reasoned about without GL. The shaders take the same numbers through their uniforms
// (toneUniforms); this file has no GL and draws nothing.
#pragma once

#include <array>

// The display's settings for one frame. `density` turns a pixel's alpha sum into the density
// the curve reads; toneUniforms fills it from the exposure and the samples per pixel.
struct ToneSettings {
  float density = 1;     // curve input per unit of alpha sum
  float brightness = 1;  // curve output scale (already divided by the curve's decades)
  float gamma = 0.5f;    // exponent applied to the density's curve
  float gammaThreshold = 0.01f;
  float vibrancy = 1;        // 1: gamma on the density only; 0: gamma per channel
  float highlightPower = 1;  // < 0 clips per channel; >= 0 keeps the hue, rolls toward white
  bool additive = true;      // false: the image is already a colour (blending over, no blend)
  float glow = 0;
  float background[3] = {0, 0, 0};
  // Density estimation: 0 off, otherwise the blur radius in pixels where nothing has landed;
  // it shrinks as (1 + density . alpha sum) ^ -estimationCurve.
  float estimationRadius = 0;
  float estimationCurve = 0.4f;
  // Spatial filter: 0 off, otherwise the radius in pixels of the Gaussian that antialiases the
  // image before the curve (where density estimation leaves a texel as it is).
  float filterRadius = 0;
  // Tone-mapped as other flame tools do (field_tone.h), for a flame from their files. Then
  // density is the sample density per unit of flame area, per sample drawn, per unit of alpha
  // sum; brightness, gamma threshold, vibrancy and highlight power are the file's, gamma is the
  // exponent 1 / the file's gamma; estimationRadius, estimationMinimum and estimationCurve are
  // the file's estimator (radius 0: off) and filterRadius with filterShape its filter.
  bool field = false;
  float hitsPerAlpha = 10;  // samples per unit of alpha sum: 1 / the alpha a sample adds
  float estimationMinimum = 0;
  int filterShape = 0;  // index into filterShapeNames
  int supersample = 1;  // texels of the image along a side of an output pixel
};

// The density estimation's largest radius in pixels (the display samples this far around a
// pixel) and how fast it shrinks with density.
constexpr int estimationReach = 3;
constexpr float estimationCurve = 0.4f;

// The spatial filter: a Gaussian of standard deviation radius / 2 over the texels within the
// radius rounded up, at most filterReach texels away. Renders at a quality use defaultFilterRadius
// unless told otherwise; it spreads a lone sample over its neighbours instead of leaving a speck.
constexpr int filterReach = 3;
constexpr float defaultFilterRadius = 1.0f;
// Below this radius the Gaussian is the texel itself (its neighbours' weight is under e^-200).
constexpr float smallestFilterRadius = 0.1f;

// The curve spans this many decades of density, from densityFloor up to where brightness 1
// reaches full coverage. A density of samples per pixel is scaled by 1 / densityFloor.
constexpr float toneDecades = 3.5f;
// Below this our own curve is a straight line (a flame from another tool's file brings its own).
constexpr float defaultGammaThreshold = 0.2f;
constexpr float densityFloor = 1.0e-3f;

// The settings for an image that holds `samplesPerPixel` samples per pixel so far (counted as
// 1 when below).
ToneSettings toneSettings(float exposure, double samplesPerPixel, float brightness, float gamma,
                          float gammaThreshold, float vibrancy, float highlightPower, bool additive,
                          float glow, const float background[3]);

// The gamma curve with its linear ramp: x^gamma above the threshold, the straight line through
// the origin that meets it at the threshold below it.
float gammaCurve(float x, float gamma, float threshold);

// Coverage of a pixel: brightness . log10(1 + density . alpha sum), before gamma.
float toneCoverage(float alphaSum, const ToneSettings& settings);

// The texel that the curve reads at (x, y) of an image of width x height RGBA texels (rows
// bottom first). Density estimation: the texels within the pixel's radius, less the cleared
// value (background, 1), averaged with weights 1 - d^2 / r^2, plus the cleared value again.
// Where estimation is off or its radius is below half a pixel, the spatial filter averages the
// same way with the Gaussian's weights; without either, the texel itself. Outside the image
// the edge texels repeat.
std::array<float, 4> estimateTexel(const float* image, int width, int height, int x, int y,
                                   const ToneSettings& settings);
float estimationRadius(float alphaSum, const ToneSettings& settings);

// One display pixel from one texel of the image (rgb = background + sum(alpha . colour),
// a = 1 + sum(alpha)) and, with glow, the blurred texel of the same layout.
std::array<float, 3> toneMapTexel(const float texel[4], const float* glowTexel,
                                  const ToneSettings& settings);
