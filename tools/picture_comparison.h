// The figures by which our picture of a flame is judged against another renderer's: the
// Spearman rank correlation of luminance over the pixels lit in either picture, the share of
// each picture that is lit, and the circular mean hue of each one's lit pixels. Pure functions
// of two RGB pictures; reading files is the caller's (tools/flame_compare.cpp).
// Does not: align, scale or blur the pictures; two renders of one flame differ by sampling
// noise, which the rank correlation tolerates and a pixel difference would not.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <vector>

#include "assets/assets.h"

namespace pictureComparison {

// A pixel is lit when its luminance, on the 0..255 scale, is above this.
constexpr double litLuminance = 8.0;

inline double luminance(const unsigned char* rgb) {
  return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

inline std::vector<double> luminances(const RgbImage& image) {
  std::vector<double> values(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < values.size(); ++i) values[i] = luminance(&image.pixels[i * 3]);
  return values;
}

// Ranks from 1 up; equal values share the average of the ranks they span.
inline std::vector<double> averageRanks(const std::vector<double>& values) {
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (size_t first = 0; first < order.size();) {
    size_t last = first;
    while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]]) ++last;
    const double shared = 0.5 * static_cast<double>(first + last) + 1.0;
    for (size_t k = first; k <= last; ++k) ranks[order[k]] = shared;
    first = last + 1;
  }
  return ranks;
}

inline std::optional<double> pearsonCorrelation(const std::vector<double>& a,
                                                const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  if (a.empty()) return std::nullopt;
  const double meanA = std::accumulate(a.begin(), a.end(), 0.0) / n;
  const double meanB = std::accumulate(b.begin(), b.end(), 0.0) / n;
  double covariance = 0, varianceA = 0, varianceB = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    covariance += (a[i] - meanA) * (b[i] - meanB);
    varianceA += (a[i] - meanA) * (a[i] - meanA);
    varianceB += (b[i] - meanB) * (b[i] - meanB);
  }
  if (varianceA <= 0 || varianceB <= 0) return std::nullopt;
  return covariance / std::sqrt(varianceA * varianceB);
}

// Spearman's rank correlation of the two pictures' luminance over the pixels lit in either.
// None when nothing is lit, or when one picture holds a single level over those pixels (no
// order to compare). The pictures must have the same size.
inline std::optional<double> rankCorrelation(const RgbImage& reference, const RgbImage& ours) {
  const std::vector<double> a = luminances(reference), b = luminances(ours);
  std::vector<double> litA, litB;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] > litLuminance || b[i] > litLuminance) {
      litA.push_back(a[i]);
      litB.push_back(b[i]);
    }
  return pearsonCorrelation(averageRanks(litA), averageRanks(litB));
}

// The share of the picture's pixels that are lit, in percent (0 for an empty picture).
inline double litPercent(const RgbImage& image) {
  const std::vector<double> values = luminances(image);
  if (values.empty()) return 0;
  const auto lit = std::count_if(values.begin(), values.end(),
                                 [](double value) { return value > litLuminance; });
  return 100.0 * static_cast<double>(lit) / static_cast<double>(values.size());
}

// The hexcone hue of a pixel in degrees [0, 360) and its saturation (max - min) / max.
struct HueAndSaturation {
  double hue = 0;
  double saturation = 0;
};

inline HueAndSaturation hueAndSaturation(const unsigned char* rgb) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double top = std::max({r, g, b}), chroma = top - std::min({r, g, b});
  if (chroma <= 0) return {};
  double sextant;
  if (top == r)
    sextant = (g - b) / chroma;
  else if (top == g)
    sextant = 2 + (b - r) / chroma;
  else
    sextant = 4 + (r - g) / chroma;
  if (sextant < 0) sextant += 6;
  return {60.0 * sextant, chroma / top};
}

// The circular mean hue in degrees [0, 360) of the lit pixels, each weighted by its
// saturation. None when the lit pixels are grey, or their hues cancel out (the mean vector is
// shorter than a thousandth of the lit count).
inline std::optional<double> meanHue(const RgbImage& image) {
  const double radiansPerDegree = std::acos(-1.0) / 180.0;
  double sumX = 0, sumY = 0;
  long lit = 0;
  const size_t count = static_cast<size_t>(image.width) * image.height;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* rgb = &image.pixels[i * 3];
    if (luminance(rgb) <= litLuminance) continue;
    ++lit;
    const HueAndSaturation hs = hueAndSaturation(rgb);
    sumX += hs.saturation * std::cos(hs.hue * radiansPerDegree);
    sumY += hs.saturation * std::sin(hs.hue * radiansPerDegree);
  }
  if (lit == 0 || std::hypot(sumX, sumY) < 1e-3 * static_cast<double>(lit)) return std::nullopt;
  const double degrees = std::atan2(sumY, sumX) / radiansPerDegree;
  return degrees < 0 ? degrees + 360 : degrees;
}

// How far apart two mean hues are round the colour circle, 0 to 180 degrees: 0 when both are
// grey, none when only one is.
inline std::optional<double> hueDifference(std::optional<double> a, std::optional<double> b) {
  if (!a && !b) return 0.0;
  if (!a || !b) return std::nullopt;
  const double apart = std::fmod(std::fabs(*a - *b), 360.0);
  return std::min(apart, 360.0 - apart);
}

}  // namespace pictureComparison
