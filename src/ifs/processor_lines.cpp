// The smoothed lines of the line pass on the processor threads (see processor_lines.h). The
// coverage restates what the driver's line smoothing was measured to give (GL test
// line_drawing_test): the segment is clipped to the view volume, then for a pixel centre at c
// across it and s along it, (1 - |c|) * clamp(0.5 + min(s, L - s), 0, 1), times 2 L / (1 + L)
// when L < 1, with s, c and the primary alpha interpolated over the two triangles of the
// driver's quad (quadAlphas). The vertex alpha is the point vertex program's: the
// primary alpha times the opacity that the particle's pair count gives (the line pass's fog
// has density 0).
#include "ifs/processor_lines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gl/direct_calls.h"
#include "ifs/point_splatter.h"
#include "ifs/processor_gl.h"
#include "platform/platform.h"

namespace {

// One segment in window coordinates of the viewport, with the alpha and 1 / w of each end, its
// direction, length and thinning, and the rows it may cover.
struct Segment {
  float x0, y0, x1, y1;
  float ux, uy, length, thinning;
  float inverseQuadLength;  // 1 / (length + 1)
  float alpha0, alpha1;
  float inverseW0, inverseW1;
  float rowLow, rowHigh;
  bool drawn;
  bool perspective;  // the ends differ in depth or alpha: interpolate over the driver's quad
};

struct Vertex {
  float clip[4];
  float alpha;
};

Vertex projectVertex(const float* position, const float* m, float primaryAlpha) {
  const float x = position[0], y = position[1], z = position[2];
  Vertex v;
  for (int row = 0; row < 4; ++row)
    v.clip[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
  const float pair = std::floor(0.5f * position[3]);
  const float hidden = pair - 256.0f * std::floor(pair / 256.0f);
  v.alpha = std::min(1.0f, std::max(0.0f, primaryAlpha * (1.0f - hidden / 255.0f)));
  return v;
}

Vertex mixVertices(const Vertex& a, const Vertex& b, float t) {
  Vertex v;
  for (int k = 0; k < 4; ++k) v.clip[k] = a.clip[k] + (b.clip[k] - a.clip[k]) * t;
  v.alpha = a.alpha + (b.alpha - a.alpha) * t;
  return v;
}

// Clips a segment to the view volume, as the driver does before it smooths the line: the ramps
// then sit at the clipped ends. False: nothing is left.
bool clipToView(Vertex& a, Vertex& b) {
  float enter = 0, leave = 1;
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {1.0f, -1.0f}) {
      const float da = a.clip[3] + side * a.clip[axis], db = b.clip[3] + side * b.clip[axis];
      if (!(da >= 0) && !(db >= 0)) return false;
      if (da < 0) enter = std::max(enter, da / (da - db));
      if (db < 0) leave = std::min(leave, da / (da - db));
    }
  if (!(enter <= leave)) return false;
  const Vertex start = a;
  if (enter > 0) a = mixVertices(start, b, enter);
  if (leave < 1) b = mixVertices(start, b, leave);
  return a.clip[3] > 0 && b.clip[3] > 0;
}

Segment makeSegment(Vertex a, Vertex b, float halfWidth, float halfHeight) {
  Segment segment{};
  if (!clipToView(a, b)) return segment;
  segment.inverseW0 = 1.0f / a.clip[3];
  segment.inverseW1 = 1.0f / b.clip[3];
  segment.x0 = (a.clip[0] * segment.inverseW0 + 1.0f) * halfWidth;
  segment.y0 = (a.clip[1] * segment.inverseW0 + 1.0f) * halfHeight;
  segment.x1 = (b.clip[0] * segment.inverseW1 + 1.0f) * halfWidth;
  segment.y1 = (b.clip[1] * segment.inverseW1 + 1.0f) * halfHeight;
  segment.alpha0 = a.alpha;
  segment.alpha1 = b.alpha;
  const float dx = segment.x1 - segment.x0, dy = segment.y1 - segment.y0;
  segment.length = std::sqrt(dx * dx + dy * dy);
  segment.drawn = segment.length > 0 && std::isfinite(segment.length) &&
                  std::isfinite(segment.x0) && std::isfinite(segment.y0) &&
                  (a.alpha > 0 || b.alpha > 0);
  if (!segment.drawn) return segment;
  segment.ux = dx / segment.length;
  segment.uy = dy / segment.length;
  segment.inverseQuadLength = 1 / (segment.length + 1);
  segment.perspective = segment.inverseW0 != segment.inverseW1 || segment.alpha0 != segment.alpha1;
  segment.thinning = segment.length < 1 ? 2 * segment.length / (1 + segment.length) : 1.0f;
  // NOTE: a pixel centre more than 1.5 beyond an end on either axis is not covered.
  segment.rowLow = std::min(segment.y0, segment.y1) - 2.0f;
  segment.rowHigh = std::max(segment.y0, segment.y1) + 1.0f;
  return segment;
}

// The whole numbers from ceil(low) to floor(high), within [lowest, highest]; empty when
// low > high. Safe for any float, NaN included.
// NOTE: after the clamp both ends fit an int, where truncation and one compare round without
// the library's floor and ceil, which cost a call each on the baseline instruction set.
struct Span {
  int first, last;
};
inline Span spanOf(float low, float high, int lowest, int highest) {
  if (!(low <= high)) return {1, 0};
  low = std::max(low, static_cast<float>(lowest) - 1.0f);
  high = std::min(high, static_cast<float>(highest) + 1.0f);
  if (!(low <= high)) return {1, 0};
  int first = static_cast<int>(low);
  first += static_cast<float>(first) < low;
  int last = static_cast<int>(high);
  last -= static_cast<float>(last) > high;
  return {std::max(first, lowest), std::min(last, highest)};
}

// The whole numbers of spanOf and at most one more at each end, with less work: for a test that
// passes over a run only where all of it is hidden. Safe for any float, NaN included.
inline Span spanAround(float low, float high, int lowest, int highest) {
  const float below = static_cast<float>(lowest) - 1.0f, above = static_cast<float>(highest) + 1.0f;
  low = std::min(low > below ? low : below, above);
  high = std::max(high < above ? high : above, below);
  return {std::max(static_cast<int>(low), lowest), std::min(static_cast<int>(high), highest)};
}

// NOTE: where the segments above a pixel let less than this through, the ones beneath change
// its colour by less than this times the colour there (the line test's tolerance is 1e-4), so
// they are not computed.
constexpr float hiddenBelow = 1e-6f;

// How many segments ahead of the one drawn a band fetches.
constexpr size_t prefetchAhead = 8;

// Rows per band that a thread takes at a time: small enough to share the work out evenly,
// large enough that each band's pass over every segment stays cheap.
// NOTE: one bit per row of a band in a 64-bit word.
constexpr int bandRows = 64;

// Columns (rows) whose hidden pixels are summed up together, so that a step of a segment over
// them is passed over at once where they are all hidden.
constexpr int groupSize = 4;

// Which pixels of a band the segments drawn so far hide, kept both ways so that the two or
// three pixels across a segment are tested with one word: per column a word with a bit per row,
// per row words with a bit per column; and per group of columns (rows) the pixels that all of
// its columns (rows) hide. Columns past the viewport and rows past the band count as hidden.
struct HiddenPixels {
  int wordsPerRow = 0;
  std::vector<uint64_t> columns, columnGroups;  // [column], [column / groupSize]
  std::vector<uint64_t> rows, rowGroups;        // [row * wordsPerRow + word], [row / groupSize ...]

  void begin(int width, int bandHeight) {
    wordsPerRow = (width + 63) / 64 + 1;
    const int groups = (width + groupSize - 1) / groupSize;
    const uint64_t pastBand = bandHeight >= 64 ? 0 : ~uint64_t(0) << bandHeight;
    columns.assign(static_cast<size_t>(groups) * groupSize, ~uint64_t(0));
    std::fill(columns.begin(), columns.begin() + width, pastBand);
    columnGroups.assign(groups, pastBand);
    rows.assign(static_cast<size_t>(bandRows) * wordsPerRow, ~uint64_t(0));
    for (int row = 0; row < bandHeight; ++row)
      for (int column = 0; column < width; column += 64)
        rows[static_cast<size_t>(row) * wordsPerRow + column / 64] =
            width - column >= 64 ? 0 : ~uint64_t(0) << (width - column);
    rowGroups.assign(static_cast<size_t>(bandRows / groupSize) * wordsPerRow, 0);
    for (size_t group = 0; group < bandRows / groupSize; ++group)
      for (int word = 0; word < wordsPerRow; ++word) {
        uint64_t all = ~uint64_t(0);
        for (int k = 0; k < groupSize; ++k)
          all &= rows[(group * groupSize + k) * wordsPerRow + word];
        rowGroups[group * wordsPerRow + word] = all;
      }
  }

  const uint64_t* rowWords(int row) const { return &rows[static_cast<size_t>(row) * wordsPerRow]; }
  // The words of the group of rows that holds row.
  const uint64_t* groupWords(int row) const {
    return &rowGroups[static_cast<size_t>(row / groupSize) * wordsPerRow];
  }

  // The count bits (fewer than 64) from bit first of a row of words.
  static uint64_t bits(const uint64_t* words, int first, int count) {
    const int word = first >> 6, shift = first & 63;
    uint64_t value = words[word] >> shift;
    if (shift + count > 64) value |= words[word + 1] << (64 - shift);
    return value & ((uint64_t(1) << count) - 1);
  }

  void hide(int column, int row) {
    columns[column] |= uint64_t(1) << row;
    const int first = column - column % groupSize;
    uint64_t all = ~uint64_t(0);
    for (int k = 0; k < groupSize; ++k) all &= columns[first + k];
    columnGroups[column / groupSize] = all;
    const int word = column / 64;
    rows[static_cast<size_t>(row) * wordsPerRow + word] |= uint64_t(1) << (column & 63);
    // Only the one word of the row's group can change.
    uint64_t rowAll = ~uint64_t(0);
    const int firstRow = row - row % groupSize;
    for (int k = 0; k < groupSize; ++k)
      rowAll &= rows[static_cast<size_t>(firstRow + k) * wordsPerRow + word];
    rowGroups[static_cast<size_t>(firstRow / groupSize) * wordsPerRow + word] = rowAll;
  }
};

// What one thread draws into its rows [rowBegin, rowEnd) of a viewport of the given width.
// spare: m and k of a pixel outside the picture, which takes the blends of alpha 0.
struct Band {
  int rowBegin, rowEnd, width;
  float* factors;
  HiddenPixels& hidden;
  long long blends = 0;
  float spare[2] = {1, 0};
};

// The coverage and alpha of a pixel centre at s along the segment and c across it (c = 1 on
// the left edge of the widened line, -1 on the right). The driver draws the line as a quad,
// from half a pixel before one end to half a pixel past the other and one pixel to each side,
// split into two triangles by the diagonal from the first end's right corner to the second
// end's left corner, and interpolates s, c and the alpha over each triangle with perspective
// correction: where the ends lie at different depths, that bends the ramps.
// Over both triangles of the quad the weights of the first end's corners sum to (1 - u) / w0
// and those of the second end's to u / w1, so s and the alpha are the same on either side of the
// diagonal; only c, which tells the left corners from the right ones, changes with the triangle.
// quadAlphas gives alpha times coverage for four pixels, at (columns[k], rows[k]), in a[k], 0
// where the pixel is not covered or bit k of open is clear; bit k of its result: pixel k is
// covered and open. The four are computed side by side, each as one pixel would be.
struct PixelQuad {
  int columns[4], rows[4];
};
#if defined(__SSE2__)
__attribute__((always_inline)) inline unsigned quadAlphas(const Segment& g, const PixelQuad& quad,
                                                          unsigned open, float* a) {
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1);
  const __m128 zero = _mm_setzero_ps(), two = _mm_set1_ps(2);
  const __m128 columns = _mm_cvtepi32_ps(
      _mm_setr_epi32(quad.columns[0], quad.columns[1], quad.columns[2], quad.columns[3]));
  const __m128 rows =
      _mm_cvtepi32_ps(_mm_setr_epi32(quad.rows[0], quad.rows[1], quad.rows[2], quad.rows[3]));
  const __m128 rx = _mm_sub_ps(_mm_add_ps(columns, half), _mm_set1_ps(g.x0));
  const __m128 ry = _mm_sub_ps(_mm_add_ps(rows, half), _mm_set1_ps(g.y0));
  const __m128 ux = _mm_set1_ps(g.ux), uy = _mm_set1_ps(g.uy), length = _mm_set1_ps(g.length);
  __m128 c = _mm_sub_ps(_mm_mul_ps(ry, ux), _mm_mul_ps(rx, uy));
  __m128 s = _mm_add_ps(_mm_mul_ps(rx, ux), _mm_mul_ps(ry, uy));
  __m128 alpha = _mm_set1_ps(g.alpha0);
  const __m128i bits = _mm_setr_epi32(1, 2, 4, 8);
  __m128 valid = _mm_castsi128_ps(
      _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(open)), bits), bits));
  if (g.perspective) {
    const __m128 u = _mm_mul_ps(_mm_add_ps(s, half), _mm_set1_ps(g.inverseQuadLength));
    const __m128 v = _mm_mul_ps(half, _mm_sub_ps(one, c));
    valid = _mm_and_ps(valid, _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(u, zero), _mm_cmple_ps(u, one)),
                                         _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmple_ps(v, one))));
    const __m128 inverseW0 = _mm_set1_ps(g.inverseW0), inverseW1 = _mm_set1_ps(g.inverseW1);
    const __m128 first = _mm_mul_ps(_mm_sub_ps(one, u), inverseW0);
    const __m128 second = _mm_mul_ps(u, inverseW1);
    const __m128 inverseSum = _mm_div_ps(one, _mm_add_ps(first, second));
    s = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.5f), first),
                              _mm_mul_ps(_mm_add_ps(length, half), second)),
                   inverseSum);
    alpha = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(first, _mm_set1_ps(g.alpha0)),
                                  _mm_mul_ps(second, _mm_set1_ps(g.alpha1))),
                       inverseSum);
    // First triangle: corners first end left and right, second end left; second triangle:
    // first end right, second end right and left.
    const __m128 firstTriangle = _mm_cmple_ps(_mm_add_ps(u, v), one);
    const __m128 cFirst =
        _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(two, v), inverseW0), inverseSum));
    const __m128 cSecond = _mm_sub_ps(
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(two, _mm_sub_ps(one, v)), inverseW1), inverseSum), one);
    c = _mm_or_ps(_mm_and_ps(firstTriangle, cFirst), _mm_andnot_ps(firstTriangle, cSecond));
  }
  const __m128 across = _mm_sub_ps(one, _mm_andnot_ps(_mm_set1_ps(-0.0f), c));
  const __m128 along = _mm_min_ps(_mm_add_ps(half, _mm_min_ps(_mm_sub_ps(length, s), s)), one);
  valid = _mm_and_ps(valid, _mm_and_ps(_mm_cmpgt_ps(across, zero), _mm_cmpgt_ps(along, zero)));
  const __m128 value =
      _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(alpha, across), along), _mm_set1_ps(g.thinning));
  _mm_storeu_ps(a, _mm_and_ps(valid, value));
  return static_cast<unsigned>(_mm_movemask_ps(valid));
}
#else
// Processors without SSE2: the same sums, one pixel after another.
inline unsigned quadAlphas(const Segment& g, const PixelQuad& quad, unsigned open, float* a) {
  unsigned valid = 0;
  for (int k = 0; k < 4; ++k) {
    a[k] = 0;
    if (!(open >> k & 1)) continue;
    const float rx = static_cast<float>(quad.columns[k]) + 0.5f - g.x0;
    const float ry = static_cast<float>(quad.rows[k]) + 0.5f - g.y0;
    float c = ry * g.ux - rx * g.uy, s = rx * g.ux + ry * g.uy, alpha = g.alpha0;
    if (g.perspective) {
      const float u = (s + 0.5f) * g.inverseQuadLength, v = 0.5f * (1 - c);
      if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) continue;
      const float first = (1 - u) * g.inverseW0, second = u * g.inverseW1;
      const float inverseSum = 1 / (first + second);
      s = (-0.5f * first + (g.length + 0.5f) * second) * inverseSum;
      alpha = (first * g.alpha0 + second * g.alpha1) * inverseSum;
      c = u + v <= 1 ? 1 - 2 * v * g.inverseW0 * inverseSum
                     : 2 * (1 - v) * g.inverseW1 * inverseSum - 1;
    }
    const float across = 1 - std::fabs(c);
    const float along = std::min(0.5f + std::min(g.length - s, s), 1.0f);
    if (!(across > 0) || !(along > 0)) continue;
    a[k] = alpha * across * along * g.thinning;
    valid |= 1u << k;
  }
  return valid;
}
#endif

// The low count bits, count 0 to 64.
inline uint64_t lowBits(int count) {
  return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
}

// How many places along a segment's longer axis a step takes, and the most pixels across it
// that lie within one pixel of it at one place (the reach across is at most the square root of
// two to each side).
constexpr int stepLength = groupSize, stepAcross = 3;

// One step of a segment: at the four places major + k along its longer axis (columns, or rows
// when steep), the pixels from first[k] on across it; bit 4 j + k of open: pixel j across at
// place k lies in the band and is not hidden yet.
struct Step {
  int major;
  int first[stepLength];
  unsigned open;
};

// Puts a step's pixels beneath the segments already blended there (they come in reverse order):
// each pixel's alpha times its coverage passes through what lies above it. Without branches on
// the pixels: one that is not blended takes alpha 0 at a spare pixel of the band's own.
template <bool steep>
__attribute__((always_inline)) inline void blendStep(const Segment& g, const Step& step,
                                                     Band& band) {
  for (int j = 0; j < stepAcross; ++j) {
    const unsigned open = step.open >> (4 * j) & 15;
    if (!open) continue;
    PixelQuad quad;
    for (int k = 0; k < stepLength; ++k) {
      quad.columns[k] = steep ? step.first[k] + j : step.major + k;
      quad.rows[k] = steep ? step.major + k : step.first[k] + j;
    }
    float a[4];
    const unsigned blended = quadAlphas(g, quad, open, a);
    band.blends += (0x4332322132212110ull >> (4 * blended)) & 15;  // bits set in blended
    for (int k = 0; k < stepLength; ++k) {
      const size_t index = static_cast<size_t>(quad.rows[k]) * band.width + quad.columns[k];
      float* pixel = blended >> k & 1 ? band.factors + 2 * index : band.spare;
      const float m = pixel[0];
      pixel[1] += m * a[k] * a[k];
      pixel[0] = m * (1 - a[k]);
      if (pixel[0] < hiddenBelow && m >= hiddenBelow)
        band.hidden.hide(quad.columns[k], quad.rows[k] - band.rowBegin);
    }
  }
}

// A segment seen along its longer axis: major the coordinate along it (x, or y when steep),
// minor the one across; the places along it within the band, and the pixels across that the
// band holds.
struct SegmentAxis {
  float major0, minor0;  // the first end
  float slope;           // minor per major
  float reach;           // how far across, in pixels, the widened line covers a pixel centre
  Span places;           // along the major axis
  int lowest, highest;   // across

  float centre(int place) const {
    return minor0 + (static_cast<float>(place) + 0.5f - major0) * slope;
  }
  // The pixels across that the step from place major may take, a few more at most.
  Span stepRun(int major) const {
    const float a = centre(std::max(major, places.first));
    const float b = centre(std::min(major + stepLength - 1, places.last));
    return spanAround(std::min(a, b) - reach - 0.5f, std::max(a, b) + reach - 0.5f, lowest,
                      highest);
  }
};

// The open pixels across a segment at one place: of count from the first, those whose bits are
// clear, spread to bits 0, 4 and 8.
inline unsigned openAcross(uint64_t hiddenBits, int count) {
  static const unsigned spread[8] = {0, 1, 16, 17, 256, 257, 272, 273};
  return spread[~hiddenBits & ((1u << count) - 1)];
}

// The pixels across the segment at the step's four places (spanOf of each place's reach):
// first[k] and how many, 0 past the places.
#if defined(__SSE2__)
__attribute__((always_inline)) inline void placesAcross(const SegmentAxis& axis, int major,
                                                        int* first, int* count) {
  const __m128i majors = _mm_add_epi32(_mm_set1_epi32(major), _mm_setr_epi32(0, 1, 2, 3));
  const __m128 centre =
      _mm_add_ps(_mm_set1_ps(axis.minor0),
                 _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(majors), _mm_set1_ps(0.5f)),
                                       _mm_set1_ps(axis.major0)),
                            _mm_set1_ps(axis.slope)));
  const __m128 reach = _mm_set1_ps(axis.reach), half = _mm_set1_ps(0.5f);
  __m128 low = _mm_sub_ps(_mm_sub_ps(centre, reach), half);
  __m128 high = _mm_sub_ps(_mm_add_ps(centre, reach), half);
  __m128 valid = _mm_cmple_ps(low, high);
  low = _mm_max_ps(low, _mm_set1_ps(static_cast<float>(axis.lowest) - 1.0f));
  high = _mm_min_ps(high, _mm_set1_ps(static_cast<float>(axis.highest) + 1.0f));
  valid = _mm_and_ps(valid, _mm_cmple_ps(low, high));
  // NOTE: where valid, both ends fit an int; a compare's all-ones lane is -1.
  __m128i firsts = _mm_cvttps_epi32(low), lasts = _mm_cvttps_epi32(high);
  firsts = _mm_sub_epi32(firsts, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(firsts), low)));
  lasts = _mm_add_epi32(lasts, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(lasts), high)));
  const __m128i lowest = _mm_set1_epi32(axis.lowest), highest = _mm_set1_epi32(axis.highest);
  const __m128i belowLowest = _mm_cmplt_epi32(firsts, lowest);
  firsts = _mm_or_si128(_mm_and_si128(belowLowest, lowest), _mm_andnot_si128(belowLowest, firsts));
  const __m128i aboveHighest = _mm_cmpgt_epi32(lasts, highest);
  lasts = _mm_or_si128(_mm_and_si128(aboveHighest, highest), _mm_andnot_si128(aboveHighest, lasts));
  const __m128i inPlaces =
      _mm_and_si128(_mm_cmpgt_epi32(majors, _mm_set1_epi32(axis.places.first - 1)),
                    _mm_cmplt_epi32(majors, _mm_set1_epi32(axis.places.last + 1)));
  __m128i counts = _mm_sub_epi32(lasts, _mm_sub_epi32(firsts, _mm_set1_epi32(1)));
  counts = _mm_and_si128(counts, _mm_cmpgt_epi32(counts, _mm_setzero_si128()));
  counts = _mm_and_si128(counts, _mm_and_si128(inPlaces, _mm_castps_si128(valid)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first), firsts);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(count), counts);
}
#else
inline void placesAcross(const SegmentAxis& axis, int major, int* first, int* count) {
  for (int k = 0; k < stepLength; ++k) {
    const int place = major + k;
    const float centre =
        axis.minor0 + (static_cast<float>(place) + 0.5f - axis.major0) * axis.slope;
    const Span span =
        spanOf(centre - axis.reach - 0.5f, centre + axis.reach - 0.5f, axis.lowest, axis.highest);
    first[k] = span.first;
    const bool inPlaces = place >= axis.places.first && place <= axis.places.last;
    count[k] = inPlaces ? std::max(0, span.last - span.first + 1) : 0;
  }
}
#endif

// Blends a segment's pixels within the band: along its longer axis four places at a time, at
// each the two or three pixels across it that lie within one pixel of it, skipping those hidden
// already.
void drawSegment(const Segment& segment, Band& band) {
  // NOTE: a copy, which the stores to the factors cannot alias, so that its fields stay in
  // registers across the steps.
  const Segment g = segment;
  const int lastColumn = band.width - 1, lastRow = band.rowEnd - 1;
  const HiddenPixels& hidden = band.hidden;
  Step step;
  int count[stepLength];
  if (std::fabs(g.ux) >= std::fabs(g.uy)) {
    SegmentAxis axis{g.x0, g.y0, g.uy / g.ux, 1.0f / std::fabs(g.ux), {}, band.rowBegin, lastRow};
    float low = std::min(g.x0, g.x1) - 2.0f, high = std::max(g.x0, g.x1) + 1.0f;
    if (axis.slope != 0) {
      const float xa =
          g.x0 + (static_cast<float>(band.rowBegin) - axis.reach - 1.0f - g.y0) / axis.slope;
      const float xb =
          g.x0 + (static_cast<float>(band.rowEnd) + axis.reach + 1.0f - g.y0) / axis.slope;
      low = std::max(low, std::min(xa, xb) - 1.0f);
      high = std::min(high, std::max(xa, xb) + 1.0f);
    }
    axis.places = spanOf(low, high, 0, lastColumn);
    for (step.major = axis.places.first & -groupSize; step.major <= axis.places.last;
         step.major += stepLength) {
      // The rows that the step may take, all hidden already in its group of columns: passed.
      const Span run = axis.stepRun(step.major);
      if (run.first > run.last) continue;
      const uint64_t runWant = lowBits(run.last - run.first + 1);
      if (((hidden.columnGroups[step.major / groupSize] >> (run.first - band.rowBegin)) &
           runWant) == runWant)
        continue;
      placesAcross(axis, step.major, step.first, count);
      step.open = 0;
      for (int k = 0; k < stepLength; ++k)
        if (count[k])
          step.open |= openAcross(hidden.columns[step.major + k] >> (step.first[k] - band.rowBegin),
                                  count[k])
                       << k;
      if (step.open) blendStep<false>(g, step, band);
    }
  } else {
    SegmentAxis axis{g.y0, g.x0, g.ux / g.uy, 1.0f / std::fabs(g.uy), {}, 0, lastColumn};
    axis.places = spanOf(g.rowLow, g.rowHigh, band.rowBegin, lastRow);
    // NOTE: the band starts at a whole number of groups.
    for (step.major = axis.places.first & -groupSize; step.major <= axis.places.last;
         step.major += stepLength) {
      const Span run = axis.stepRun(step.major);
      if (run.first > run.last) continue;
      const int runCount = run.last - run.first + 1;
      if (runCount < 64 && HiddenPixels::bits(hidden.groupWords(step.major - band.rowBegin),
                                              run.first, runCount) == lowBits(runCount))
        continue;
      placesAcross(axis, step.major, step.first, count);
      step.open = 0;
      for (int k = 0; k < stepLength; ++k)
        if (count[k])
          step.open |=
              openAcross(HiddenPixels::bits(hidden.rowWords(step.major + k - band.rowBegin),
                                            step.first[k], count[k]),
                         count[k])
              << k;
      if (step.open) blendStep<true>(g, step, band);
    }
  }
}

const char* const resolveVertexSource = R"(#version 130
void main() { gl_Position = gl_Vertex; }
)";

// One pass: the second source colour is the factor of the destination (blend GL_ONE,
// GL_SRC1_COLOR), so the image becomes colour * m + k at once, as the two passes make it.
const char* const resolveOnePassSource = R"(#version 330
uniform sampler2D factors;
uniform ivec2 origin;
layout(location = 0, index = 0) out vec4 colour;
layout(location = 0, index = 1) out vec4 factor;
void main() {
  vec2 f = texelFetch(factors, ivec2(gl_FragCoord.xy) - origin, 0).rg;
  colour = vec4(vec3(1.0 - f.r), f.g);
  factor = vec4(f.r);
}
)";

// Two passes: stage 0 multiplies the image by m (blend GL_ZERO, GL_SRC_COLOR), stage 1 adds k
// (GL_ONE, GL_ONE).
const char* const resolveTwoPassSource = R"(#version 130
uniform sampler2D factors;
uniform ivec2 origin;
uniform int stage;
out vec4 colour;
void main() {
  vec2 f = texelFetch(factors, ivec2(gl_FragCoord.xy) - origin, 0).rg;
  colour = stage == 0 ? vec4(f.r) : vec4(vec3(1.0 - f.r), f.g);
}
)";

// The resolve program of the given fragment source; 0 where it does not build.
GLuint buildResolveProgram(const char* fragmentSource) {
  GLuint vertex = PointSplatter::compileShader(GL_VERTEX_SHADER, resolveVertexSource);
  GLuint fragment = PointSplatter::compileShader(GL_FRAGMENT_SHADER, fragmentSource);
  if (!vertex || !fragment) {
    for (GLuint shader : {vertex, fragment})
      if (shader) glDeleteShader(shader);
    return 0;
  }
  return PointSplatter::linkProgram({vertex, fragment});
}

}  // namespace

struct ProcessorLines::Scratch {
  std::vector<Segment> segments;
};

ProcessorLines* ProcessorLines::create() {
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetError();  // a driver before GL 3.0 does not know the version query
  if (major < 3) return nullptr;
  const GLuint twoPass = buildResolveProgram(resolveTwoPassSource);
  if (!twoPass) return nullptr;
  ProcessorLines* lines = new ProcessorLines();
  lines->twoPassProgram = twoPass;
  lines->twoPassOrigin = glGetUniformLocation(twoPass, "origin");
  lines->twoPassStage = glGetUniformLocation(twoPass, "stage");
  // NOTE: the one-pass program needs GLSL 3.30 (a second output of one location); where it does
  // not build, the two passes serve.
  if (driverHasExtension("GL_ARB_blend_func_extended")) {
    lines->onePassProgram = buildResolveProgram(resolveOnePassSource);
    if (lines->onePassProgram)
      lines->onePassOrigin = glGetUniformLocation(lines->onePassProgram, "origin");
  }
  return lines;
}

ProcessorLines::ProcessorLines()
    : threads(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u))),
      scratch(new Scratch) {}

ProcessorLines::~ProcessorLines() {
  for (GLuint program : {twoPassProgram, onePassProgram})
    if (program) glDeleteProgram(program);
  if (factorsTexture) glDeleteTextures(1, &factorsTexture);
}

// Table: capabilities that must be off for the driver's smoothed line to be the one drawn.
bool ProcessorLines::accepts() {
  static const GLenum mustBeOff[] = {GL_DEPTH_TEST,  GL_STENCIL_TEST, GL_SCISSOR_TEST,
                                     GL_ALPHA_TEST,  GL_LINE_STIPPLE, GL_COLOR_LOGIC_OP,
                                     GL_DEPTH_CLAMP, GL_CLIP_PLANE0,  GL_RASTERIZER_DISCARD,
                                     GL_FOG,         GL_COLOR_SUM};
  static const GLenum textureTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D,
                                          GL_TEXTURE_RECTANGLE, GL_TEXTURE_CUBE_MAP};
  if (!glIsEnabled(GL_LINE_SMOOTH) || !glIsEnabled(GL_BLEND)) return false;
  for (GLenum capability : mustBeOff)
    if (glIsEnabled(capability)) return false;
  if (driverHasExtension("GL_ARB_fragment_program") && glIsEnabled(GL_FRAGMENT_PROGRAM_ARB))
    return false;
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  GLint sampleBuffers = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  if (width != 1.0f || sampleBuffers != 0) return false;

  GLint equationRgb = 0, equationAlpha = 0, factors[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &equationRgb);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equationAlpha);
  glGetIntegerv(GL_BLEND_SRC_RGB, &factors[0]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &factors[1]);
  glGetIntegerv(GL_BLEND_DST_RGB, &factors[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &factors[3]);
  if (equationRgb != GL_FUNC_ADD || equationAlpha != GL_FUNC_ADD) return false;
  if (factors[0] != GL_SRC_ALPHA || factors[1] != GL_SRC_ALPHA ||
      factors[2] != GL_ONE_MINUS_SRC_ALPHA || factors[3] != GL_ONE_MINUS_SRC_ALPHA)
    return false;
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) return false;
  // NOTE: only a float colour buffer keeps each blend unrounded, as the sums here are.
  GLboolean floatMode = GL_FALSE;
  glGetBooleanv(GL_RGBA_FLOAT_MODE_ARB, &floatMode);
  if (floatMode != GL_TRUE) return false;

  // A fragment shader of the current program would colour the line its own way.
  GLint program = 0, attached = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program) {
    glGetProgramiv(static_cast<GLuint>(program), GL_ATTACHED_SHADERS, &attached);
    std::vector<GLuint> shaders(static_cast<size_t>(std::max(attached, 0)));
    if (attached > 0)
      glGetAttachedShaders(static_cast<GLuint>(program), attached, nullptr, shaders.data());
    for (GLuint shader : shaders) {
      GLint type = 0;
      glGetShaderiv(shader, GL_SHADER_TYPE, &type);
      if (type == GL_FRAGMENT_SHADER) return false;
    }
  }

  // Fixed-function texturing on any unit would too.
  GLint units = 0, active = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  bool textured = false;
  for (int unit = 0; unit < units && !textured; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    for (GLenum target : textureTargets) textured = textured || glIsEnabled(target);
  }
  glActiveTexture(static_cast<GLenum>(active));
  return !textured;
}

void ProcessorLines::draw(const Draw& draw) {
  blends = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int width = viewport[2], height = viewport[3];
  const int segmentCount = draw.vertexCount / 2;
  if (width <= 0 || height <= 0 || segmentCount <= 0) return;
  const int bandCount = (height + bandRows - 1) / bandRows;
  if (width != factorsWidth || height != factorsHeight) {
    factors.resize(static_cast<size_t>(width) * height * 2);
    factorsWidth = width;
    factorsHeight = height;
    bandBlended.assign(static_cast<size_t>(bandCount), 1);
  }

  MappedBuffer vertices(draw.vertices, static_cast<size_t>(segmentCount) * 2 * 4 * sizeof(float));
  if (!vertices.data) return;
  // NOTE: kept from the last draw, so that its pages are neither cleared nor faulted in again.
  std::vector<Segment>& segments = scratch->segments;
  if (segments.size() < static_cast<size_t>(segmentCount)) segments.resize(segmentCount);
  const float halfWidth = static_cast<float>(width) * 0.5f;
  const float halfHeight = static_cast<float>(height) * 0.5f;
  onEveryThread(threads, [&](int thread) {
    const int begin = static_cast<int>(static_cast<long long>(segmentCount) * thread / threads);
    const int end = static_cast<int>(static_cast<long long>(segmentCount) * (thread + 1) / threads);
    for (int k = begin; k < end; ++k) {
      const float* ends = vertices.data + 8 * static_cast<size_t>(k);
      segments[k] = makeSegment(projectVertex(ends, draw.modelViewProj, draw.alpha),
                                projectVertex(ends + 4, draw.modelViewProj, draw.alpha), halfWidth,
                                halfHeight);
    }
  });

  // Bands of rows go to whichever thread is free; each draws its segments from the last to the
  // first, so every pixel takes its segments in reverse order and stops once they hide it.
  if (static_cast<int>(bandSegments.size()) < bandCount) bandSegments.resize(bandCount);
  for (std::vector<int>& list : bandSegments) list.clear();
  for (int k = 0; k < segmentCount; ++k) {
    const Segment& segment = segments[k];
    if (!segment.drawn || segment.rowHigh < 0 || !(segment.rowLow < static_cast<float>(height)))
      continue;
    const int first = std::max(0, static_cast<int>(std::max(segment.rowLow, 0.0f)) / bandRows);
    const int last = std::min(bandCount - 1, static_cast<int>(segment.rowHigh) / bandRows);
    for (int band = first; band <= last; ++band) bandSegments[band].push_back(k);
  }
  std::atomic<int> nextBand{0};
  std::vector<long long> threadBlends(static_cast<size_t>(threads), 0);
  onEveryThread(threads, [&](int thread) {
    HiddenPixels hidden;
    for (int index = nextBand++; index < bandCount; index = nextBand++) {
      const int rowBegin = index * bandRows, rowEnd = std::min(height, rowBegin + bandRows);
      // The band's factors back to m 1 and k 0, on the thread that draws there next.
      if (bandBlended[index]) {
        float* row = factors.data() + static_cast<size_t>(rowBegin) * width * 2;
        float* const end = factors.data() + static_cast<size_t>(rowEnd) * width * 2;
        for (; row < end; row += 2) {
          row[0] = 1;
          row[1] = 0;
        }
      }
      hidden.begin(width, rowEnd - rowBegin);
      Band band{rowBegin, rowEnd, width, factors.data(), hidden};
      const std::vector<int>& list = bandSegments[index];
      // NOTE: the band's segments lie scattered through the list; each is fetched a few
      // segments before it is drawn.
      for (size_t i = list.size(); i-- > 0;) {
        if (i >= prefetchAhead) __builtin_prefetch(&segments[list[i - prefetchAhead]]);
        drawSegment(segments[list[i]], band);
      }
      bandBlended[index] = band.blends > 0;
      threadBlends[thread] += band.blends;
    }
  });
  int firstRow = 1 << 30, lastRow = -1;
  for (int index = 0; index < bandCount; ++index)
    if (bandBlended[index]) {
      firstRow = std::min(firstRow, index * bandRows);
      lastRow = std::max(lastRow, std::min(height, (index + 1) * bandRows) - 1);
    }
  for (long long count : threadBlends) blends += count;
  if (firstRow <= lastRow) resolve(firstRow, lastRow);
}

// Applies the factors of rows [firstRow, lastRow] to the colour buffer.
void ProcessorLines::resolve(int firstRow, int lastRow) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const size_t rowFloats = static_cast<size_t>(factorsWidth) * 2;
  const int rows = lastRow - firstRow + 1;
  GLint savedProgram = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
  {
    PlainPixelStore store(GL_PIXEL_UNPACK_BUFFER);
    glActiveTexture(GL_TEXTURE0);
    if (!factorsTexture) glGenTextures(1, &factorsTexture);
    glBindTexture(GL_TEXTURE_2D, factorsTexture);
    if (textureWidth != factorsWidth || textureHeight != factorsHeight) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, factorsWidth, factorsHeight, 0, GL_RG, GL_FLOAT,
                   nullptr);
      textureWidth = factorsWidth;
      textureHeight = factorsHeight;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, factorsWidth, rows, GL_RG, GL_FLOAT,
                    factors.data() + firstRow * rowFloats);
  }
  // Table: the blend of each pass, and its stage in the two-pass program.
  struct Pass {
    GLenum source, destination;
    int stage;
  };
  static const Pass onePass[] = {{GL_ONE, GL_SRC1_COLOR, 0}};
  static const Pass twoPasses[] = {{GL_ZERO, GL_SRC_COLOR, 0}, {GL_ONE, GL_ONE, 1}};
  const bool single = onePassResolve && onePassProgram;
  glUseProgram(single ? onePassProgram : twoPassProgram);
  glUniform2i(single ? onePassOrigin : twoPassOrigin, viewport[0], viewport[1]);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  const float bottom = 2.0f * static_cast<float>(firstRow) / static_cast<float>(factorsHeight) - 1;
  const float top = 2.0f * static_cast<float>(lastRow + 1) / static_cast<float>(factorsHeight) - 1;
  const Pass* const passes = single ? onePass : twoPasses;
  const int passCount = single ? 1 : 2;
  for (int index = 0; index < passCount; ++index) {
    const Pass& pass = passes[index];
    glBlendFunc(pass.source, pass.destination);
    if (!single) glUniform1i(twoPassStage, pass.stage);
    glBegin(GL_QUADS);
    glVertex2f(-1, bottom);
    glVertex2f(1, bottom);
    glVertex2f(1, top);
    glVertex2f(-1, top);
    glEnd();
  }
  glUseProgram(static_cast<GLuint>(savedProgram));
  glPopAttrib();
}
