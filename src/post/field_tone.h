// The tone mapping of other flame tools, for flames opened from their files (ToneSettings with
// field set): each texel's alpha sum scaled by the logarithm of the sample density over the
// visible flame area, spread by density estimation, filtered by the spatial filter, then the
// curve (gamma with its linear threshold, vibrancy, highlight power, background) into 8-bit
// channels. Whole images, on the processor's threads; the window's display shaders
// (display_field_*.vesk) take the same steps with the kernels capped for speed. Needs no GL.
#pragma once

#include <array>
#include <vector>

#include "post/field_kernels.h"
#include "post/tone_mapping.h"

// Renders at a quality accumulate at most this many texels along an output pixel's side.
constexpr int largestSupersample = 4;

// The curve's constants of the tools whose files we read: the scale of one hit (255), the
// output scale (256) and the brightness factor 268 / 256.
constexpr float fieldHitScale = 255, fieldOutputScale = 256;
constexpr float fieldBrightnessFactor = 268.0f / 256.0f;

// The window's display caps density estimation's kernels at fieldDisplayReach texels (their
// width at one more) and the filter at fieldDisplayFilterReach, for speed.
constexpr int fieldDisplayReach = 2;
constexpr float fieldDisplayKernelWidth = fieldDisplayReach + 1;
constexpr int fieldDisplayFilterReach = 3;

// Makes settings another tool's for an image of so many samples per pixel, showing `flameArea`
// units of flame area, each sample adding alphaPerSample, with the file's brightness, gamma
// (as the file writes it) and filter radius in pixels. The rest (estimator, filter shape,
// threshold, vibrancy, highlight power, background) is the caller's to set.
void useFieldTone(ToneSettings& settings, double samplesPerPixel, double flameArea,
                  float alphaPerSample, float brightness, float gamma, float filterRadius);

// Density estimation's table for the settings (empty where estimation is off), with every
// kernel's width capped at `widest` texels when widest > 0.
DensityKernels fieldDensityKernels(const ToneSettings& settings, float widest = 0);
// The filter's one-dimensional weights for the settings, at most 2 * widestReach + 1 of them
// when widestReach > 0.
std::vector<float> fieldFilterWeights(const ToneSettings& settings, int widestReach = 0);

// A texel's hits, in 255ths of a hit as the tools count them: a sum of float alphas that lies a
// rounding error past a whole count does not take the next, narrower, kernel.
float fieldHitCount(float alphaSum, float hitsPerAlpha);

// The texels (rgb = background + sum(alpha . colour), a = 1 + sum(alpha)) scaled to densities
// and spread by density estimation: per texel (r, g, b, D), D = brightness . 268/256 .
// ln(1 + density . supersample^2 . alpha sum) summed over the kernels that reach it, rgb its
// colour times D. With supersampling a texel's kernel is that of the hits around it.
std::vector<float> fieldDensities(const float* image, int width, int height,
                                  const ToneSettings& settings, const DensityKernels& kernels);
// The separable filter from texels to output pixels: pixel (i, j) is the weighted sum of the
// window centred on its supersample x supersample texels, which start `margin` texels in from
// the image's corner; nothing lies outside the image. Returns (width - 2 margin) / supersample
// by (height - 2 margin) / supersample pixels of (r, g, b, D).
std::vector<float> filterToPixels(const std::vector<float>& densities, int width, int height,
                                  int supersample, int margin, const std::vector<float>& weights);
// One pixel's channels (0 to 255, before truncation) from its filtered (r, g, b, D).
std::array<float, 3> fieldToneTexel(const float filtered[4], const ToneSettings& settings);

// The whole finish: densities, estimation, filter and curve into rgb, 3 bytes a pixel of the
// image within `margin` texels of its edges, supersample texels a pixel, rows in the image's
// order. widestKernel and widestFilterReach cap the kernels as the display does (0: as the
// file asks).
void fieldToneImage(const float* image, int width, int height, const ToneSettings& settings,
                    std::vector<unsigned char>& rgb, int margin = 0, float widestKernel = 0,
                    int widestFilterReach = 0);

// Texels beyond a tile's edge that reach into it through estimation and the filter: the
// margin a tile needs so that its pixels come out as the whole image's.
int fieldReach(const ToneSettings& settings);
