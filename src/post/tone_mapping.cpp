// The tone mapping of the accumulated image on the CPU (see tone_mapping.h). The display
// shaders follow these lines step for step; a change here is a change there.
#include "post/tone_mapping.h"

#include <algorithm>
#include <cmath>

ToneSettings toneSettings(float exposure, double samplesPerPixel, float brightness, float gamma,
                          float gammaThreshold, float vibrancy, float highlightPower, bool additive,
                          float glow, const float background[3]) {
  ToneSettings settings;
  // NOTE: dividing by the samples per pixel makes the picture converge instead of brightening
  // as refinement adds samples. Below one sample per pixel (a small grid's ordinary frame) a
  // lone hit says little about the density, so it is not made to saturate.
  const double samples = samplesPerPixel > 1 ? samplesPerPixel : 1;
  settings.density =
      static_cast<float>(std::max(exposure, 0.0f) / (samples * static_cast<double>(densityFloor)));
  settings.brightness = std::max(brightness, 0.0f) / toneDecades;
  settings.gamma = std::max(gamma, 1.0e-3f);
  settings.gammaThreshold = std::max(gammaThreshold, 0.0f);
  settings.vibrancy = std::clamp(vibrancy, 0.0f, 1.0f);
  settings.highlightPower = highlightPower;
  settings.additive = additive;
  settings.glow = glow;
  for (int i = 0; i < 3; ++i) settings.background[i] = background[i];
  return settings;
}

float gammaCurve(float x, float gamma, float threshold) {
  if (x <= 0) return 0;
  if (x < threshold) return x * std::pow(threshold, gamma - 1.0f);
  return std::pow(x, gamma);
}

float toneCoverage(float alphaSum, const ToneSettings& settings) {
  return settings.brightness * std::log10(1.0f + settings.density * std::max(alphaSum, 0.0f));
}

std::array<float, 3> toneMapTexel(const float texel[4], const float* glowTexel,
                                  const ToneSettings& s) {
  std::array<float, 3> colour{};
  if (!s.additive) {
    for (int i = 0; i < 3; ++i) colour[i] = std::clamp(texel[i], 0.0f, 1.0f);
    return colour;
  }
  const float alphaSum = std::max(texel[3] - 1.0f, 0.0f);
  const float coverage = toneCoverage(alphaSum, s);
  const float gammaCoverage = gammaCurve(coverage, s.gamma, s.gammaThreshold);
  for (int i = 0; i < 3; ++i) {
    const float average =
        alphaSum > 0 ? std::max(texel[i] - s.background[i], 0.0f) / alphaSum : 0.0f;
    const float vibrant = average * gammaCoverage;
    const float perChannel = gammaCurve(average * coverage, s.gamma, s.gammaThreshold);
    colour[i] = s.vibrancy * vibrant + (1 - s.vibrancy) * perChannel;
  }
  if (glowTexel && s.glow > 0) {
    for (int i = 0; i < 3; ++i) {
      const float sum = std::max(glowTexel[i] - s.background[i], 0.0f);
      colour[i] += s.glow * gammaCurve(toneCoverage(sum, s), s.gamma, s.gammaThreshold);
    }
  }

  const float peak = std::max({colour[0], colour[1], colour[2]});
  if (peak > 1) {
    if (s.highlightPower < 0) {
      for (float& c : colour) c = std::min(c, 1.0f);
    } else {
      // NOTE: the hue stays; the further past 1, the more of the way toward white.
      const float white = 1 - std::pow(peak, -s.highlightPower);
      for (float& c : colour) c = c / peak + (1 - c / peak) * white;
    }
  }
  const float cover = std::min(gammaCoverage, 1.0f);
  for (int i = 0; i < 3; ++i)
    colour[i] = std::clamp(colour[i] + (1 - cover) * s.background[i], 0.0f, 1.0f);
  return colour;
}

float estimationRadius(float alphaSum, const ToneSettings& s) {
  if (s.estimationRadius <= 0) return 0;
  const float scaled = 1 + s.density * std::max(alphaSum, 0.0f);
  return std::min(s.estimationRadius, static_cast<float>(estimationReach)) /
         std::pow(scaled, s.estimationCurve);
}

std::array<float, 4> estimateTexel(const float* image, int width, int height, int x, int y,
                                   const ToneSettings& s) {
  auto texel = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, width - 1);
    ty = std::clamp(ty, 0, height - 1);
    return image + (static_cast<size_t>(ty) * width + tx) * 4;
  };
  const float* centre = texel(x, y);
  const float radius = estimationRadius(centre[3] - 1, s);
  const bool estimating = radius >= 0.5f;
  if (!estimating && !(s.filterRadius >= smallestFilterRadius))
    return {centre[0], centre[1], centre[2], centre[3]};

  // The kernel: density estimation's, or the spatial filter's Gaussian within its reach.
  const float filterRadius = std::min(s.filterRadius, static_cast<float>(filterReach));
  const int reach = estimating ? estimationReach : static_cast<int>(std::ceil(filterRadius));
  const float falloff = estimating ? 0 : 2 / (filterRadius * filterRadius);
  auto weightAt = [&](int dx, int dy) {
    const float distance2 = static_cast<float>(dx * dx + dy * dy);
    return estimating ? 1 - distance2 / (radius * radius) : std::exp(-falloff * distance2);
  };

  const float cleared[4] = {s.background[0], s.background[1], s.background[2], 1};
  std::array<float, 4> sum{};
  float weights = 0;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const float weight = weightAt(dx, dy);
      if (weight <= 0) continue;
      const float* t = texel(x + dx, y + dy);
      for (int i = 0; i < 4; ++i) sum[i] += weight * (t[i] - cleared[i]);
      weights += weight;
    }
  for (int i = 0; i < 4; ++i) sum[i] = cleared[i] + sum[i] / weights;
  return sum;
}
