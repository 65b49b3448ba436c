// Other flame tools' finish of an accumulated image, on the processor (see field_tone.h). Rows
// are shared among the machine's threads; density estimation spreads each band of rows into the
// result where no other band reaches and into a buffer of its own at its edges, which are added
// up afterwards, so no two threads write one texel. The whole finish filters and tone-maps row by
// row: besides the image and the output it holds only the filter's rows in flight (and, with
// estimation, the densities), not a whole image at each step.
#include "post/field_tone.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include "assets/assets.h"

namespace {

constexpr int largestThreadCount = 16;

int threadCount(int rows) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(std::min(cores, rows / 16), 1, largestThreadCount);
}

// Calls work(first, last) on `bands` bands of rows [0, rows), each on a thread of its own.
void forBands(int rows, int bands, const std::function<void(int, int, int)>& work) {
  std::vector<std::thread> threads;
  {
    // NOTE: a signal that ends the run is for the main thread, not the helpers.
    const EndingSignalsBlocked blocked;
    for (int band = 1; band < bands; ++band)
      threads.emplace_back(work, band, rows * band / bands, rows * (band + 1) / bands);
  }
  work(0, 0, rows / bands);
  for (std::thread& thread : threads) thread.join();
}

void forRows(int rows, const std::function<void(int, int)>& work) {
  forBands(rows, threadCount(rows), [&](int, int first, int last) { work(first, last); });
}

int supersampleOf(const ToneSettings& s) {
  return std::clamp(s.supersample, 1, largestSupersample);
}

// A texel's own densities: its colour sums and alpha sum scaled by B ln(1 + k . alpha) / alpha,
// k the density per unit of alpha of a texel (a pixel's over the supersample squared).
bool scaledTexel(const float* texel, const ToneSettings& s, float density, float out[4],
                 float& alphaSum) {
  alphaSum = texel[3] - 1;
  if (!(alphaSum > 0)) return false;
  const float scale =
      s.brightness * fieldBrightnessFactor * std::log1p(density * alphaSum) / alphaSum;
  for (int c = 0; c < 3; ++c) out[c] = scale * std::max(texel[c] - s.background[c], 0.0f);
  out[3] = scale * alphaSum;
  return true;
}

// Each kernel's weights over its (2 reach + 1)^2 offsets, row by row.
std::vector<std::vector<float>> kernelWeights(const DensityKernels& kernels) {
  std::vector<std::vector<float>> weights;
  for (const DensityKernel& kernel : kernels.kernels) {
    std::vector<float> grid;
    for (int dy = -kernel.reach; dy <= kernel.reach; ++dy)
      for (int dx = -kernel.reach; dx <= kernel.reach; ++dx)
        grid.push_back(densityWeight(kernel, dx, dy));
    weights.push_back(std::move(grid));
  }
  return weights;
}

// HSV with the hue in sixths of a turn, [0, 6).
void rgbToHsv(const float rgb[3], float& h, float& s, float& v) {
  const float largest = std::max({rgb[0], rgb[1], rgb[2]});
  const float smallest = std::min({rgb[0], rgb[1], rgb[2]});
  v = largest;
  s = largest > 0 ? (largest - smallest) / largest : 0;
  h = 0;
  if (s <= 0) return;
  const float range = largest - smallest;
  if (rgb[0] == largest)
    h = (rgb[1] - rgb[2]) / range;
  else if (rgb[1] == largest)
    h = 2 + (rgb[2] - rgb[0]) / range;
  else
    h = 4 + (rgb[0] - rgb[1]) / range;
  if (h < 0) h += 6;
}

void hsvToRgb(float h, float s, float v, float rgb[3]) {
  h = std::fmod(h, 6.0f);
  if (h < 0) h += 6;
  const int sector = std::min(static_cast<int>(h), 5);
  const float f = h - static_cast<float>(sector);
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  for (int c = 0; c < 3; ++c) rgb[c] = table[sector][c];
}

// A texel's hits for its kernel: with supersampling, those of the texels within os / 2 of it
// (scaled by (os / (os + 1))^2 where os is even), so a pixel's texels share one width.
double localHits(const float* image, int width, int height, int x, int y, int os,
                 float hitsPerAlpha) {
  const int sigma = os / 2;
  double hits = 0;
  for (int ty = std::max(y - sigma, 0); ty <= std::min(y + sigma, height - 1); ++ty)
    for (int tx = std::max(x - sigma, 0); tx <= std::min(x + sigma, width - 1); ++tx) {
      const float alphaSum = image[(static_cast<size_t>(ty) * width + tx) * 4 + 3] - 1;
      if (alphaSum > 0) hits += fieldHitCount(alphaSum, hitsPerAlpha);
    }
  if (os % 2 == 0) hits *= static_cast<double>(os * os) / ((os + 1) * (os + 1));
  return hits;
}

}  // namespace

float fieldHitCount(float alphaSum, float hitsPerAlpha) {
  return std::floor(alphaSum * hitsPerAlpha * fieldHitScale + 0.5f) / fieldHitScale;
}

void useFieldTone(ToneSettings& s, double samplesPerPixel, double flameArea, float alphaPerSample,
                  float brightness, float gamma, float filterRadius) {
  s.field = true;
  // NOTE: the density is of samples per unit of flame area over all samples drawn, whatever
  // the image's size or how many of them landed in it.
  const double samples = std::max(samplesPerPixel, 1e-9) * flameArea;
  s.density = static_cast<float>(1 / (samples * alphaPerSample));
  s.hitsPerAlpha = 1 / alphaPerSample;
  s.brightness = std::max(brightness, 0.0f);
  s.gamma = 1 / std::max(gamma, 1e-3f);
  s.filterRadius = std::max(filterRadius, 0.0f);
  s.glow = 0;
}

DensityKernels fieldDensityKernels(const ToneSettings& s, float widest) {
  if (!(s.estimationRadius > 0)) return {};
  // NOTE: the radii are in output pixels; the kernels work on the supersampled texels.
  const int os = supersampleOf(s);
  const float minimum = s.estimationMinimum > 0 ? s.estimationMinimum : 0;
  return densityKernels(s.estimationRadius * os, minimum * os, s.estimationCurve, widest);
}

std::vector<float> fieldFilterWeights(const ToneSettings& s, int widestReach) {
  return filterWeights(s.filterShape, s.filterRadius, widestReach, supersampleOf(s));
}

int fieldReach(const ToneSettings& s) {
  const int overhang = (static_cast<int>(fieldFilterWeights(s).size()) - supersampleOf(s)) / 2;
  return fieldDensityKernels(s).widestReach() + std::max(overhang, 0);
}

std::vector<float> fieldDensities(const float* image, int width, int height, const ToneSettings& s,
                                  const DensityKernels& kernels) {
  const size_t texels = static_cast<size_t>(width) * height;
  std::vector<float> densities(texels * 4, 0.0f);
  const int os = supersampleOf(s);
  const float density = s.density * static_cast<float>(os * os);
  if (kernels.kernels.empty()) {
    forRows(height, [&](int first, int last) {
      for (size_t i = static_cast<size_t>(first) * width; i < static_cast<size_t>(last) * width;
           ++i) {
        float alphaSum = 0;
        scaledTexel(image + i * 4, s, density, &densities[i * 4], alphaSum);
      }
    });
    return densities;
  }

  const std::vector<std::vector<float>> weights = kernelWeights(kernels);
  const int reach = kernels.widestReach();
  const int bands = threadCount(height);
  // Band b spreads its rows [first, last) over the rows [top, bottom) within `reach` of them.
  // The rows no other band reaches, [first + reach, last - reach), go straight into the zeroed
  // result; the edge rows, which the neighbours reach too, go into a buffer of the band's own.
  struct EdgeRows {
    int top, ownFirst, ownLast, bottom;
    std::vector<float> rows;  // [top, ownFirst) then [ownLast, bottom)
    size_t offset(int y, int width) const {
      return static_cast<size_t>(y < ownFirst ? y - top : ownFirst - top + y - ownLast) * width * 4;
    }
  };
  std::vector<EdgeRows> edges(bands);
  forBands(height, bands, [&](int band, int first, int last) {
    EdgeRows& edge = edges[band];
    const int top = std::max(first - reach, 0), bottom = std::min(last + reach, height);
    edge.top = top;
    edge.bottom = bottom;
    edge.ownFirst = std::clamp(first + reach, top, bottom);
    edge.ownLast = std::clamp(last - reach, edge.ownFirst, bottom);
    edge.rows.assign(static_cast<size_t>(edge.ownFirst - top + bottom - edge.ownLast) * width * 4,
                     0.0f);
    for (int y = first; y < last; ++y)
      for (int x = 0; x < width; ++x) {
        float value[4], alphaSum = 0;
        if (!scaledTexel(image + (static_cast<size_t>(y) * width + x) * 4, s, density, value,
                         alphaSum))
          continue;
        const int k = kernels.index(localHits(image, width, height, x, y, os, s.hitsPerAlpha));
        const int r = kernels.kernels[k].reach;
        const float* w = weights[k].data();
        for (int dy = -r; dy <= r; ++dy) {
          const int ty = y + dy;
          if (ty < top || ty >= bottom) {
            w += 2 * r + 1;
            continue;
          }
          float* row = ty >= edge.ownFirst && ty < edge.ownLast
                           ? &densities[static_cast<size_t>(ty) * width * 4]
                           : &edge.rows[edge.offset(ty, width)];
          for (int dx = -r; dx <= r; ++dx, ++w) {
            const int tx = x + dx;
            if (tx < 0 || tx >= width || *w == 0) continue;
            for (int c = 0; c < 4; ++c) row[tx * 4 + c] += *w * value[c];
          }
        }
      }
  });
  // NOTE: a row that a band holds as its own is in no other band's reach, so it has its one sum
  // already; the edge rows add up band by band, in the order of the bands.
  forRows(height, [&](int first, int last) {
    for (const EdgeRows& edge : edges)
      for (int y = std::max(first, edge.top); y < std::min(last, edge.bottom); ++y) {
        if (y >= edge.ownFirst && y < edge.ownLast) continue;
        const float* source = &edge.rows[edge.offset(y, width)];
        float* target = &densities[static_cast<size_t>(y) * width * 4];
        for (int i = 0; i < width * 4; ++i) target[i] += source[i];
      }
  });
  return densities;
}

namespace {

// Where the separable filter takes its texels: pixel (i, j) weighs texel columns start + os i + n
// and rows start + os j + n, n < count; texels outside the image are left out.
struct FilterWindow {
  int width, height, os, pixelsWide, pixelsHigh, count, start;
};

FilterWindow filterWindow(int width, int height, int supersample, int margin, int count) {
  FilterWindow w;
  w.width = width;
  w.height = height;
  w.os = std::max(supersample, 1);
  w.pixelsWide = std::max((width - 2 * margin) / w.os, 0);
  w.pixelsHigh = std::max((height - 2 * margin) / w.os, 0);
  w.count = count;
  // NOTE: the window's first texel for pixel i; (count - os) is even by the weights' parity.
  w.start = margin - (count - w.os) / 2;
  return w;
}

// A texel row's (width x 4 floats) weighted sums at each pixel's columns into `out`.
void filterAcross(const float* row, const FilterWindow& w, const std::vector<float>& weights,
                  float* out) {
  std::fill(out, out + static_cast<size_t>(w.pixelsWide) * 4, 0.0f);
  for (int i = 0; i < w.pixelsWide; ++i, out += 4)
    for (int n = 0; n < w.count; ++n) {
      const int x = w.start + w.os * i + n;
      if (x < 0 || x >= w.width) continue;
      const float* in = row + static_cast<size_t>(x) * 4;
      for (int c = 0; c < 4; ++c) out[c] += weights[n] * in[c];
    }
}

// The texel row y (width x 4 floats), which may be written into `scratch`.
using TexelRow = std::function<const float*(int y, float* scratch)>;
// Takes pixel row j (pixelsWide x 4 floats) once it is filtered.
using PixelRow = std::function<void(int j, const float* pixels)>;

// Filters pixel rows [first, last): the rows filtered across go round a ring of `count` rows,
// where texel row y keeps slot y mod count while the windows of the next pixel rows need it.
void filterRows(int first, int last, const FilterWindow& w, const std::vector<float>& weights,
                const TexelRow& texelRow, const PixelRow& pixelRow) {
  const size_t rowFloats = static_cast<size_t>(w.pixelsWide) * 4;
  std::vector<float> ring(rowFloats * w.count), scratch(static_cast<size_t>(w.width) * 4);
  std::vector<int> ringRow(w.count, -1);
  std::vector<float> pixels(rowFloats);
  for (int j = first; j < last; ++j) {
    std::fill(pixels.begin(), pixels.end(), 0.0f);
    for (int n = 0; n < w.count; ++n) {
      const int y = w.start + w.os * j + n;
      if (y < 0 || y >= w.height) continue;
      float* across = &ring[static_cast<size_t>(y % w.count) * rowFloats];
      if (ringRow[y % w.count] != y) {
        filterAcross(texelRow(y, scratch.data()), w, weights, across);
        ringRow[y % w.count] = y;
      }
      for (size_t k = 0; k < rowFloats; ++k) pixels[k] += weights[n] * across[k];
    }
    pixelRow(j, pixels.data());
  }
}

// The filter over every pixel row, the rows shared among the threads.
void filterImage(const FilterWindow& w, const std::vector<float>& weights, const TexelRow& texelRow,
                 const PixelRow& pixelRow) {
  forRows(w.pixelsHigh,
          [&](int first, int last) { filterRows(first, last, w, weights, texelRow, pixelRow); });
}

}  // namespace

std::vector<float> filterToPixels(const std::vector<float>& densities, int width, int height,
                                  int supersample, int margin, const std::vector<float>& weights) {
  const FilterWindow w =
      filterWindow(width, height, supersample, margin, static_cast<int>(weights.size()));
  std::vector<float> pixels(static_cast<size_t>(w.pixelsWide) * w.pixelsHigh * 4);
  filterImage(
      w, weights, [&](int y, float*) { return &densities[static_cast<size_t>(y) * width * 4]; },
      [&](int j, const float* row) {
        std::copy_n(row, static_cast<size_t>(w.pixelsWide) * 4,
                    &pixels[static_cast<size_t>(j) * w.pixelsWide * 4]);
      });
  return pixels;
}

std::array<float, 3> fieldToneTexel(const float t[4], const ToneSettings& s) {
  const float density = t[3], g = s.gamma, v = s.vibrancy;
  float alpha0 = 0, light = 0;
  if (density > 0) {
    const float threshold = s.gammaThreshold;
    if (density >= threshold) {
      alpha0 = std::pow(density, g);
    } else {
      // NOTE: below the threshold a straight line through the origin blends into the power.
      const float x = density / threshold;
      alpha0 = (1 - x) * density * std::pow(threshold, g - 1) + x * std::pow(density, g);
    }
    light = fieldOutputScale * v * alpha0 / density;
  }
  const float alpha = std::clamp(alpha0, 0.0f, 1.0f);

  float core[3] = {0, 0, 0};
  const float channels[3] = {std::max(t[0], 0.0f), std::max(t[1], 0.0f), std::max(t[2], 0.0f)};
  int m = 0;
  for (int c = 1; c < 3; ++c)
    if (channels[c] > channels[m]) m = c;
  const float largest = channels[m];
  if (light > 0 && largest > 0) {
    const float peak = light * largest;
    const float h = s.highlightPower;
    if (peak > fieldHitScale && h >= 0) {
      float unit[3], hue, saturation, value;
      for (int c = 0; c < 3; ++c) unit[c] = channels[c] / largest;
      rgbToHsv(unit, hue, saturation, value);
      saturation *= std::pow(fieldHitScale / peak, h);
      hsvToRgb(hue, saturation, value, unit);
      for (int c = 0; c < 3; ++c) core[c] = fieldHitScale * unit[c];
    } else {
      const float beta = peak <= fieldHitScale ? 1 : std::min(-h, 1.0f);
      for (int c = 0; c < 3; ++c)
        core[c] = ((1 - beta) * fieldHitScale / largest + beta * light) * channels[c];
    }
  }
  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const float perChannel = (1 - v) * fieldOutputScale * std::pow(channels[c], g);
    const float background = (1 - alpha) * fieldOutputScale * s.background[c];
    out[c] = std::clamp(core[c] + perChannel + background, 0.0f, fieldHitScale);
  }
  return out;
}

void fieldToneImage(const float* image, int width, int height, const ToneSettings& s,
                    std::vector<unsigned char>& rgb, int margin, float widestKernel,
                    int widestFilterReach) {
  const int os = supersampleOf(s);
  const DensityKernels kernels = fieldDensityKernels(s, widestKernel);
  const std::vector<float> weights = fieldFilterWeights(s, widestFilterReach);
  const FilterWindow w = filterWindow(width, height, os, margin, static_cast<int>(weights.size()));
  // Without estimation a texel's densities are its own alone: each row is scaled as the filter
  // takes it, and no image of densities is made.
  std::vector<float> densities;
  if (!kernels.kernels.empty()) densities = fieldDensities(image, width, height, s, kernels);
  const float density = s.density * static_cast<float>(os * os);
  auto texelRow = [&](int y, float* scratch) -> const float* {
    const size_t first = static_cast<size_t>(y) * width * 4;
    if (!densities.empty()) return &densities[first];
    for (int x = 0; x < width; ++x) {
      float* out = scratch + static_cast<size_t>(x) * 4;
      float alphaSum = 0;
      if (!scaledTexel(image + first + static_cast<size_t>(x) * 4, s, density, out, alphaSum))
        std::fill(out, out + 4, 0.0f);
    }
    return scratch;
  };
  rgb.resize(static_cast<size_t>(w.pixelsWide) * w.pixelsHigh * 3);
  filterImage(w, weights, texelRow, [&](int j, const float* pixels) {
    unsigned char* out = &rgb[static_cast<size_t>(j) * w.pixelsWide * 3];
    for (int i = 0; i < w.pixelsWide; ++i) {
      const std::array<float, 3> colour = fieldToneTexel(pixels + static_cast<size_t>(i) * 4, s);
      for (int c = 0; c < 3; ++c) out[i * 3 + c] = static_cast<unsigned char>(colour[c]);
    }
  });
}
