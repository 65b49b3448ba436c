// The accumulation of size-1 points on the processor threads (see processor_splat.h). The
// splat restates what the compute splat restates of the point programs (point_accumulator.cpp
// names it): the motion blur's placement between two positions, the clip test, the viewport
// transform with the rasteriser's subpixel snapping, the fog and the particle's opacity on
// alpha, the clamped primary alpha, the palette lookup with linear filtering and clamping at
// its ends, and the blend's source factors. Sums are plain floats, as the float colour buffer
// adds them; one add of the sums then stands in for every point's add.
#include "ifs/processor_splat.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "gl/direct_calls.h"
#include "ifs/processor_gl.h"

namespace {

// What a draw needs to place, weigh and colour one particle, read once per draw.
struct Projection {
  const float* positions = nullptr;
  const float* previous = nullptr;  // nullptr: a plain draw
  const float* interps = nullptr;   // each pass's interp (a motion-blurred draw)
  int passes = 1;
  float clip[16];  // model-view-projection, by columns
  float eyeZ[4];   // the model-view's third row
  float fog[3];
  float alpha;
  int width, height;
  float halfWidth, halfHeight;
  float windowLimit;  // past the viewport in 256ths of a pixel, and below 2^22 (roundToWhole)
  bool rgbByAlpha, alphaByAlpha;  // the blend's source factors: SRC_ALPHA (true) or ONE
  const int* palette;             // 8-bit rgb per texel
  int paletteSize;
  // The hits' bands: 2^bandBits pixels each, bandCount in the viewport; a hit keeps its pixel
  // in the band above texelBits bits of texels.
  int bandBits, bandCount, texelBits;
};

// NOTE: adding and taking away 1.5 * 2^23 rounds a float below 2^22 in size to the nearest
// whole number, ties to even as the rasteriser's round does, without a library call.
inline float roundToWhole(float value) {
  constexpr float magic = 12582912.0f;
  return (value + magic) - magic;
}

// The palette as the software rasteriser samples an 8-bit texture with linear filtering: the
// coordinate on a grid of 1/256 of a texel (truncated), the two texels either side clamped to
// the ends, and the colours blended in 8 bits with the weight in 256ths, rounded to nearest.
// HACK: plain float filtering differs from its picture by 1/255 on a few percent of pixels.
struct Texel {
  int low, high, weight;
};
inline int texelFixed(float coordinate, int size) {
  return static_cast<int>(coordinate * static_cast<float>(size) * 256.0f) - 128;
}
inline Texel texelAt(float coordinate, int size) {
  const int fixed = texelFixed(coordinate, size);
  const int low = fixed >> 8;
  return {std::min(size - 1, std::max(0, low)), std::min(size - 1, std::max(0, low + 1)),
          fixed & 255};
}
inline int blendEightBits(int low, int high, int weight) {
  return low + (((high - low) * weight + 128) >> 8);
}

// Where one particle lands at one pass, before its colour is looked up.
struct Placed {
  int column, row;
  float a;    // the fogged, hidden, clamped alpha
  int fixed;  // the colour coordinate on the palette's grid of 1/256 of a texel (texelAt)
};

// The texels either side of a colour coordinate as a hit keeps them (ProcessorSplat::Hit).
inline std::uint32_t texelsOf(int fixed, int size) {
  const int raw = fixed >> 8;
  const int low = std::min(size - 1, std::max(0, raw));
  const int high = std::min(size - 1, std::max(0, raw + 1));
  return static_cast<std::uint32_t>(low << 9 | (high - low) << 8 | (fixed & 255));
}

// The hit of a placed particle: its pixel, alpha and palette texels, filed in its band.
template <typename ThreadHits>
inline void fileHit(const Projection& p, const Placed& placed, int pass, ThreadHits& hits) {
  const auto pixel = static_cast<std::uint32_t>(placed.row * p.width + placed.column);
  const std::uint32_t inBand = pixel & ((1u << p.bandBits) - 1);
  hits.bands[static_cast<size_t>(pass * p.bandCount) + (pixel >> p.bandBits)].emplace_back(
      inBand << p.texelBits | texelsOf(placed.fixed, p.paletteSize), placed.a);
}

// One particle at one pass interp (ignored without previous positions); false where it falls
// outside the view.
inline bool place(const Projection& p, const float* particle, const float* old, float interp,
                  Placed& placed) {
  const float* const m = p.clip;
  float x = particle[0], y = particle[1], z = particle[2];
  if (old) {
    x = old[0] * (1 - interp) + x * interp;
    y = old[1] * (1 - interp) + y * interp;
    z = old[2] * (1 - interp) + z * interp;
  }
  const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
  const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
  const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
  const float cz = m[2] * x + m[6] * y + m[10] * z + m[14];
  // NOTE: written so that a particle that ran off to infinity or NaN fails every test.
  if (!(cw > 0) || !(std::fabs(cx) <= cw) || !(std::fabs(cy) <= cw) || !(std::fabs(cz) <= cw))
    return false;
  // Window position snapped to 1/256 of a pixel, as the rasteriser does before it picks the
  // pixel; inside the clip volume it is not negative, so truncation is the floor.
  const float windowX = (cx / cw * p.halfWidth + p.halfWidth) * 256;
  const float windowY = (cy / cw * p.halfHeight + p.halfHeight) * 256;
  if (!(windowX >= 0 && windowX < p.windowLimit && windowY >= 0 && windowY < p.windowLimit))
    return false;
  placed.column = static_cast<int>(roundToWhole(windowX)) >> 8;
  placed.row = static_cast<int>(roundToWhole(windowY)) >> 8;
  if (placed.column >= p.width || placed.row >= p.height) return false;

  const float eyeDistance = -(p.eyeZ[0] * x + p.eyeZ[1] * y + p.eyeZ[2] * z + p.eyeZ[3]);
  const float fog = std::min(1.0f, std::max(0.0f, p.fog[1] * (eyeDistance - p.fog[0]))) * p.fog[2];
  // w is the colour coordinate plus 2 k, k the particle's level of hiding (0 drawn fully),
  // plus 512 j for the transform a flame with xaos took last. Far outside that range (or
  // NaN) it is no colour; it counts as 0 rather than overflow.
  const float w = std::fabs(particle[3]) <= 65536.0f ? particle[3] : 0.0f;
  float pair = static_cast<float>(static_cast<int>(0.5f * w));
  if (pair > 0.5f * w) pair -= 1;
  const float hidden = pair - 256.0f * std::floor(pair / 256.0f);
  placed.a = std::min(1.0f, std::max(0.0f, p.alpha * (1.0f - fog) * (1.0f - hidden / 255.0f)));
  placed.fixed = texelFixed(w - 2 * pair, p.paletteSize);
  return true;
}

// The hits of particles [begin, end) in every pass, one at a time.
template <typename ThreadHits>
void splatEach(const Projection& p, int begin, int end, ThreadHits& hits) {
  int firstRow = hits.firstRow, lastRow = hits.lastRow;
  for (int i = begin; i < end; ++i) {
    const float* particle = p.positions + 4 * static_cast<size_t>(i);
    const float* old = p.previous ? p.previous + 4 * static_cast<size_t>(i) : nullptr;
    for (int pass = 0; pass < p.passes; ++pass) {
      Placed placed;
      if (!place(p, particle, old, p.interps[pass], placed)) continue;
      fileHit(p, placed, pass, hits);
      firstRow = std::min(firstRow, placed.row);
      lastRow = std::max(lastRow, placed.row);
    }
  }
  hits.firstRow = firstRow;
  hits.lastRow = lastRow;
}

#if defined(__SSE2__)
// place for four particles at once, one per lane: every lane takes the same float operations
// in the same order as place (the baseline has no fused multiply-add), so the hits are the
// same to the bit.
class FourAtOnce {
 public:
  explicit FourAtOnce(const Projection& p) : p(p) {
    for (int k = 0; k < 16; ++k) clip[k] = _mm_set1_ps(p.clip[k]);
    for (int k = 0; k < 4; ++k) eyeZ[k] = _mm_set1_ps(p.eyeZ[k]);
  }

  // The particles' colour coordinates, the part of them that no pass changes, and their
  // positions; previous: nullptr for a plain draw.
  void load(const float* particles, const float* previous) {
    x = _mm_loadu_ps(particles);
    y = _mm_loadu_ps(particles + 4);
    z = _mm_loadu_ps(particles + 8);
    __m128 w = _mm_loadu_ps(particles + 12);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    if (previous) {
      oldX = _mm_loadu_ps(previous);
      oldY = _mm_loadu_ps(previous + 4);
      oldZ = _mm_loadu_ps(previous + 8);
      __m128 oldW = _mm_loadu_ps(previous + 12);
      _MM_TRANSPOSE4_PS(oldX, oldY, oldZ, oldW);
    }
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    w = _mm_and_ps(_mm_cmple_ps(absolute(w), _mm_set1_ps(65536.0f)), w);
    const __m128 halfW = _mm_mul_ps(half, w);
    __m128 pair = _mm_cvtepi32_ps(_mm_cvttps_epi32(halfW));
    pair = _mm_sub_ps(pair, _mm_and_ps(_mm_cmpgt_ps(pair, halfW), one));
    // pair / 256 is exact, and its whole part the floor less one where truncation rounded up.
    const __m128 quotient = _mm_div_ps(pair, _mm_set1_ps(256.0f));
    __m128 floor = _mm_cvtepi32_ps(_mm_cvttps_epi32(quotient));
    floor = _mm_sub_ps(floor, _mm_and_ps(_mm_cmpgt_ps(floor, quotient), one));
    const __m128 hidden = _mm_sub_ps(pair, _mm_mul_ps(_mm_set1_ps(256.0f), floor));
    shown = _mm_sub_ps(one, _mm_div_ps(hidden, _mm_set1_ps(255.0f)));
    const __m128 coordinate = _mm_sub_ps(w, _mm_mul_ps(_mm_set1_ps(2.0f), pair));
    const __m128 scaled = _mm_mul_ps(
        _mm_mul_ps(coordinate, _mm_set1_ps(static_cast<float>(p.paletteSize))), _mm_set1_ps(256));
    const __m128i fixed = _mm_sub_epi32(_mm_cvttps_epi32(scaled), _mm_set1_epi32(128));
    // texelsOf, lane by lane.
    const __m128i raw = _mm_srai_epi32(fixed, 8), last = _mm_set1_epi32(p.paletteSize - 1);
    const __m128i low = clamp(raw, last);
    const __m128i high = clamp(_mm_add_epi32(raw, _mm_set1_epi32(1)), last);
    texels = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(low, 9), _mm_slli_epi32(_mm_sub_epi32(high, low), 8)),
        _mm_and_si128(fixed, _mm_set1_epi32(255)));
  }

  // The loaded particles at one pass interp (ignored for a plain draw): a bit per lane that
  // lands, and its hit in the arrays; bands of the pass from firstBand on.
  int place(bool blurred, float interp, int firstBand) {
    __m128 px = x, py = y, pz = z;
    if (blurred) {
      const __m128 keep = _mm_set1_ps(1 - interp), take = _mm_set1_ps(interp);
      px = _mm_add_ps(_mm_mul_ps(oldX, keep), _mm_mul_ps(px, take));
      py = _mm_add_ps(_mm_mul_ps(oldY, keep), _mm_mul_ps(py, take));
      pz = _mm_add_ps(_mm_mul_ps(oldZ, keep), _mm_mul_ps(pz, take));
    }
    const __m128 cw = transform(3, px, py, pz);
    const __m128 cx = transform(0, px, py, pz);
    const __m128 cy = transform(1, px, py, pz);
    const __m128 cz = transform(2, px, py, pz);
    __m128 inside = _mm_and_ps(_mm_cmpgt_ps(cw, _mm_setzero_ps()), _mm_cmple_ps(absolute(cx), cw));
    inside = _mm_and_ps(inside, _mm_cmple_ps(absolute(cy), cw));
    inside = _mm_and_ps(inside, _mm_cmple_ps(absolute(cz), cw));
    if (!_mm_movemask_ps(inside)) return 0;
    const __m128 halfWidth = _mm_set1_ps(p.halfWidth), halfHeight = _mm_set1_ps(p.halfHeight);
    const __m128 subpixels = _mm_set1_ps(256), limit = _mm_set1_ps(p.windowLimit);
    const __m128 windowX =
        _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_div_ps(cx, cw), halfWidth), halfWidth), subpixels);
    const __m128 windowY =
        _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_div_ps(cy, cw), halfHeight), halfHeight), subpixels);
    inside = _mm_and_ps(inside, _mm_cmpge_ps(windowX, _mm_setzero_ps()));
    inside = _mm_and_ps(inside, _mm_cmplt_ps(windowX, limit));
    inside = _mm_and_ps(inside, _mm_cmpge_ps(windowY, _mm_setzero_ps()));
    inside = _mm_and_ps(inside, _mm_cmplt_ps(windowY, limit));
    const __m128i column = _mm_srai_epi32(_mm_cvttps_epi32(round(windowX)), 8);
    const __m128i row = _mm_srai_epi32(_mm_cvttps_epi32(round(windowY)), 8);
    __m128i within = _mm_and_si128(_mm_cmplt_epi32(column, _mm_set1_epi32(p.width)),
                                   _mm_cmplt_epi32(row, _mm_set1_epi32(p.height)));
    inside = _mm_and_ps(inside, _mm_castsi128_ps(within));
    const int lanes = _mm_movemask_ps(inside);
    if (!lanes) return 0;

    const __m128 eyeDistance = _mm_xor_ps(
        _mm_set1_ps(-0.0f),
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(eyeZ[0], px), _mm_mul_ps(eyeZ[1], py)),
                              _mm_mul_ps(eyeZ[2], pz)),
                   eyeZ[3]));
    const __m128 one = _mm_set1_ps(1.0f);
    // max(v, 0) and min(v, 1) pick as std::max(0, v) and std::min(1, v) do, NaN included.
    const __m128 fog =
        _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_set1_ps(p.fog[1]),
                                                    _mm_sub_ps(eyeDistance, _mm_set1_ps(p.fog[0]))),
                                         _mm_setzero_ps()),
                              one),
                   _mm_set1_ps(p.fog[2]));
    const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(p.alpha), _mm_sub_ps(one, fog)), shown);
    _mm_store_ps(alpha, _mm_min_ps(_mm_max_ps(a, _mm_setzero_ps()), one));
    const __m128i pixel = _mm_add_epi32(multiply(row, _mm_set1_epi32(p.width)), column);
    const __m128i inBand = _mm_and_si128(pixel, _mm_set1_epi32((1 << p.bandBits) - 1));
    _mm_store_si128(reinterpret_cast<__m128i*>(spot),
                    _mm_or_si128(_mm_sll_epi32(inBand, _mm_cvtsi32_si128(p.texelBits)), texels));
    _mm_store_si128(reinterpret_cast<__m128i*>(band),
                    _mm_add_epi32(_mm_srl_epi32(pixel, _mm_cvtsi32_si128(p.bandBits)),
                                  _mm_set1_epi32(firstBand)));
    // The rows reached: lanes that miss count as the first lane that lands.
    const __m128i landed = _mm_castps_si128(inside);
    const __m128i some = _mm_set1_epi32(rowOf(row, __builtin_ctz(static_cast<unsigned>(lanes))));
    const __m128i rows = _mm_or_si128(_mm_and_si128(landed, row), _mm_andnot_si128(landed, some));
    firstRow = select(_mm_cmplt_epi32(rows, firstRow), rows, firstRow);
    lastRow = select(_mm_cmpgt_epi32(rows, lastRow), rows, lastRow);
    return lanes;
  }

  // The rows that hits reached so far, from first to last (first > last: none).
  void rowsReached(int& first, int& last) const {
    alignas(16) int firsts[4], lasts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(firsts), firstRow);
    _mm_store_si128(reinterpret_cast<__m128i*>(lasts), lastRow);
    for (int lane = 0; lane < 4; ++lane) {
      first = std::min(first, firsts[lane]);
      last = std::max(last, lasts[lane]);
    }
  }

  // Each lane's hit: kept apart so that a lane is read as one value from one store.
  alignas(16) int band[4];
  alignas(16) std::uint32_t spot[4];
  alignas(16) float alpha[4];

 private:
  static __m128 absolute(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
  static __m128i select(__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
  }
  // min(last, max(0, v)) per lane.
  static __m128i clamp(__m128i v, __m128i last) {
    v = _mm_and_si128(v, _mm_cmpgt_epi32(v, _mm_setzero_si128()));
    return select(_mm_cmpgt_epi32(v, last), last, v);
  }
  // The low 32 bits of each lane's product.
  static __m128i multiply(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  static int rowOf(__m128i rows, int lane) {
    alignas(16) int each[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(each), rows);
    return each[lane];
  }
  static __m128 round(__m128 v) {
    const __m128 magic = _mm_set1_ps(12582912.0f);
    return _mm_sub_ps(_mm_add_ps(v, magic), magic);
  }
  // Row k of the clip transform, summed left to right as place sums it.
  __m128 transform(int k, __m128 px, __m128 py, __m128 pz) const {
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(clip[k], px), _mm_mul_ps(clip[4 + k], py)),
                                 _mm_mul_ps(clip[8 + k], pz)),
                      clip[12 + k]);
  }

  const Projection& p;
  __m128 clip[16], eyeZ[4];
  __m128 x, y, z, oldX = _mm_setzero_ps(), oldY = _mm_setzero_ps(), oldZ = _mm_setzero_ps();
  __m128 shown;    // 1 - hidden / 255 per lane
  __m128i texels;  // texelsOf per lane
  __m128i firstRow = _mm_set1_epi32(std::numeric_limits<int>::max());
  __m128i lastRow = _mm_set1_epi32(-1);
};
#endif

// The hits of particles [begin, end) in every pass, sorted into one thread's bands: four at a
// time where the processor has SSE2, the rest one by one. Each band takes its hits in the order
// of the particles.
template <typename ThreadHits>
void splatRange(const Projection& p, int begin, int end, ThreadHits& hits) {
#if defined(__SSE2__)
  constexpr std::uintptr_t prefetchBytes = 768;
  FourAtOnce four(p);
  const bool blurred = p.previous != nullptr;
  for (; begin + 4 <= end; begin += 4) {
    four.load(p.positions + 4 * static_cast<size_t>(begin),
              blurred ? p.previous + 4 * static_cast<size_t>(begin) : nullptr);
    for (int pass = 0; pass < p.passes; ++pass) {
      for (int lanes = four.place(blurred, p.interps[pass], pass * p.bandCount); lanes;
           lanes &= lanes - 1) {
        const int lane = __builtin_ctz(static_cast<unsigned>(lanes));
        auto& band = hits.bands[static_cast<size_t>(four.band[lane])];
        band.emplace_back(four.spot[lane], four.alpha[lane]);
        // Each band writes a stream of its own, more than the processor follows: the hits a
        // few lines on are fetched ahead.
        __builtin_prefetch(
            reinterpret_cast<const void*>(
                reinterpret_cast<std::uintptr_t>(band.data() + band.size()) + prefetchBytes),
            1);
      }
    }
  }
  four.rowsReached(hits.firstRow, hits.lastRow);
#endif
  splatEach(p, begin, end, hits);
}

// The colour of hits, as the point programs' blend weighs it, and where they are.
struct Colouring {
  const int* palette;  // 8-bit rgb per texel
  bool rgbByAlpha, alphaByAlpha;
  int texelBits;  // the bits of a hit's spot below its pixel in the band
};

// Adds a hit to its pixel's sums: its palette colour blended in 8 bits and weighed by alpha,
// then four single adds, in one instruction where there is one.
template <typename Hit>
inline void addHit(const Hit& hit, const Colouring& c, float* sums) {
  const std::uint32_t texels = hit.spot & ((1u << c.texelBits) - 1);
  const int* low = c.palette + 3 * (texels >> 9);
  const int* high = low + 3 * ((texels >> 8) & 1);
  const int weight = static_cast<int>(texels & 255);
  const float rgbWeight = c.rgbByAlpha ? hit.a : 1.0f;
  const float alphaWeight = c.alphaByAlpha ? hit.a : 1.0f;
  const float colourWeight = rgbWeight / 255.0f;
  const float rgba[4] = {static_cast<float>(blendEightBits(low[0], high[0], weight)) * colourWeight,
                         static_cast<float>(blendEightBits(low[1], high[1], weight)) * colourWeight,
                         static_cast<float>(blendEightBits(low[2], high[2], weight)) * colourWeight,
                         hit.a * alphaWeight};
  float* pixel = sums + 4 * static_cast<size_t>(hit.spot >> c.texelBits);
#if defined(__SSE__)
  _mm_storeu_ps(pixel, _mm_add_ps(_mm_loadu_ps(pixel), _mm_loadu_ps(rgba)));
#else
  for (int channel = 0; channel < 4; ++channel) pixel[channel] += rgba[channel];
#endif
}

// Adds a band's hits in order; sums: the band's first pixel. The sums of a band stay in the cache
// once read, but reading them the first time waits on memory: the pixels of hits further on are
// fetched ahead.
template <typename Hit>
void addHits(const std::vector<Hit>& hits, const Colouring& c, float* sums) {
  constexpr size_t ahead = 48;
  const size_t count = hits.size();
  for (size_t k = 0; k < count; ++k) {
#if defined(__SSE__)
    if (k + ahead < count)
      _mm_prefetch(reinterpret_cast<const char*>(
                       sums + 4 * static_cast<size_t>(hits[k + ahead].spot >> c.texelBits)),
                   _MM_HINT_T0);
#endif
    addHit(hits[k], c, sums);
  }
}

const char* const resolveVertexSource = R"(#version 130
void main() { gl_Position = gl_Vertex; }
)";

const char* const resolveFragmentSource = R"(#version 130
uniform sampler2D sums;
uniform ivec2 origin;
out vec4 sum;
void main() { sum = texelFetch(sums, ivec2(gl_FragCoord.xy) - origin, 0); }
)";

// Holds each thread that reaches it until all the threads of a draw have.
class Barrier {
 public:
  explicit Barrier(int threads) : threads(threads) {}
  void arriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex);
    if (++arrived == threads) {
      lock.unlock();
      allArrived.notify_all();
      return;
    }
    allArrived.wait(lock, [this] { return arrived == threads; });
  }

 private:
  std::mutex mutex;
  std::condition_variable allArrived;
  const int threads;
  int arrived = 0;
};

}  // namespace

ProcessorSplat* ProcessorSplat::create() {
  // NOTE: float textures, texelFetch and the shader entry points all come with OpenGL 3.0.
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetError();  // a driver before GL 3.0 does not know the version query
  if (major < 3) return nullptr;
  GLuint vertex = compileShader(GL_VERTEX_SHADER, resolveVertexSource);
  GLuint fragment = compileShader(GL_FRAGMENT_SHADER, resolveFragmentSource);
  if (!vertex || !fragment) {
    for (GLuint shader : {vertex, fragment})
      if (shader) glDeleteShader(shader);
    return nullptr;
  }
  GLuint program = linkProgram({vertex, fragment});
  if (!program) return nullptr;
  ProcessorSplat* splat = new ProcessorSplat();
  splat->resolveProgram = program;
  splat->resolveOrigin = glGetUniformLocation(program, "origin");
  GLint minor = 0;
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  splat->directUpload = major > 4 || (major == 4 && minor >= 5);
  return splat;
}

ProcessorSplat::ProcessorSplat()
    : threads(static_cast<int>(
          std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(maxThreads)))),
      hits(threads) {}

ProcessorSplat::~ProcessorSplat() {
  if (resolveProgram) glDeleteProgram(resolveProgram);
  if (sumsTexture) glDeleteTextures(1, &sumsTexture);
  if (drawnQuery) glDeleteQueries(1, &drawnQuery);
}

void ProcessorSplat::beginClearedTarget() {
  endClearedTarget();
  if (!directUpload || pending) return;
  GLint framebuffer = 0, drawBuffer = GL_NONE, secondBuffer = GL_NONE;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
  glGetIntegerv(GL_DRAW_BUFFER1, &secondBuffer);
  if (!framebuffer || drawBuffer < GL_COLOR_ATTACHMENT0 || drawBuffer > GL_COLOR_ATTACHMENT15 ||
      secondBuffer != GL_NONE)
    return;
  auto attachment = [drawBuffer](GLenum name) {
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, static_cast<GLenum>(drawBuffer),
                                          name, &value);
    return value;
  };
  if (attachment(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) != GL_TEXTURE) return;
  if (attachment(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL) != 0) return;
  if (attachment(GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) != GL_FLOAT) return;
  static const GLenum channelSizes[] = {
      GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
      GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
  for (GLenum size : channelSizes)
    if (attachment(size) != 32) return;
  const auto texture = static_cast<GLuint>(attachment(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
  // NOTE: a face of a cube or a layer of an array takes no two-dimensional upload.
  if (attachment(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE) != 0 ||
      attachment(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER) != 0 ||
      attachment(GL_FRAMEBUFFER_ATTACHMENT_LAYERED) != GL_FALSE)
    return;
  GLint width = 0, height = 0;
  glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &width);
  glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &height);

  // NOTE: the clear reached every texel with its colour unchanged only without a scissor and
  // with every channel written; a colour within [0, 1] is the same whether clamped or not.
  const Destination here = Destination::current();
  const GLint* viewport = here.viewport;
  if (viewport[0] < 0 || viewport[1] < 0 || viewport[0] + viewport[2] > width ||
      viewport[1] + viewport[3] > height || glIsEnabled(GL_SCISSOR_TEST))
    return;
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) return;
  float colour[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  for (float channel : colour)
    if (!(channel >= 0 && channel <= 1)) return;

  // Any sample drawn from here to the resolve, by whatever draw, keeps the blended path.
  static const GLenum sampleQueries[] = {GL_SAMPLES_PASSED, GL_ANY_SAMPLES_PASSED,
                                         GL_ANY_SAMPLES_PASSED_CONSERVATIVE};
  for (GLenum target : sampleQueries) {
    GLint running = 0;
    glGetQueryiv(target, GL_CURRENT_QUERY, &running);
    if (running) return;
  }
  if (!drawnQuery) glGenQueries(1, &drawnQuery);
  glBeginQuery(GL_ANY_SAMPLES_PASSED, drawnQuery);
  cleared.armed = true;
  cleared.destination = here;
  cleared.texture = texture;
  std::copy_n(colour, 4, cleared.colour);
}

void ProcessorSplat::endClearedTarget() {
  if (!cleared.armed) return;
  cleared.armed = false;
  const HDC savedDeviceContext = wglGetCurrentDC();
  const HGLRC savedContext = wglGetCurrentContext();
  const bool switching = savedDeviceContext != cleared.destination.deviceContext ||
                         savedContext != cleared.destination.context;
  if (switching) wglMakeCurrent(cleared.destination.deviceContext, cleared.destination.context);
  glEndQuery(GL_ANY_SAMPLES_PASSED);
  if (switching) wglMakeCurrent(savedDeviceContext, savedContext);
}

// Within the destination's context: when it is the cleared target and no sample reached any
// colour buffer since the clear, writes clear colour + sums of the rows over the target, the
// same floats as the blend (destination + source) gives; false leaves the rows to the blend.
bool ProcessorSplat::writeClearedTarget(int firstRow, int rows) {
  if (!cleared.armed || !(cleared.destination == destination)) return false;
  cleared.armed = false;
  glEndQuery(GL_ANY_SAMPLES_PASSED);
  GLuint drawn = 1;
  glGetQueryObjectuiv(drawnQuery, GL_QUERY_RESULT, &drawn);
  if (drawn) return false;

  // NOTE: the rows of sums become the target's colours in place; they are stale from here on
  // and go back to 0 in the next draw's threads.
  const size_t rowFloats = static_cast<size_t>(sumsWidth) * 4;
  float* const first = sums.data() + static_cast<size_t>(firstRow) * rowFloats;
  const float* const colour = cleared.colour;
  onEveryThread(threads, [&](int thread) {
    float* begin = first + rowFloats * (static_cast<size_t>(rows) * thread / threads);
    float* const end = first + rowFloats * (static_cast<size_t>(rows) * (thread + 1) / threads);
#if defined(__SSE__)
    const __m128 clear = _mm_loadu_ps(colour);
    for (; begin < end; begin += 4) _mm_storeu_ps(begin, _mm_add_ps(clear, _mm_loadu_ps(begin)));
#else
    for (; begin < end; begin += 4)
      for (int channel = 0; channel < 4; ++channel) begin[channel] = colour[channel] + begin[channel];
#endif
  });
  PlainPixelStore store(GL_PIXEL_UNPACK_BUFFER);
  glTextureSubImage2D(cleared.texture, 0, destination.viewport[0],
                      destination.viewport[1] + firstRow, sumsWidth, rows, GL_RGBA, GL_FLOAT,
                      first);
  ++directResolves;
  return true;
}

// The point programs sample the palette's first level at height 0.5, between its two middle
// rows (or on its one row) with linear filtering: that row of colours, from the texture bound
// to the active unit. Returns its width (0: no palette).
int ProcessorSplat::readPaletteRow() {
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  if (width <= 0 || height <= 0) return 0;
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  std::vector<unsigned char> level(rowBytes * height);
  {
    PlainPixelStore store(GL_PIXEL_PACK_BUFFER);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, level.data());
  }

  // Height 0.5 falls on the texel grid at height * 256 / 2 - 128 in steps of 1/256.
  const Texel row = texelAt(0.5f, height);
  palette.resize(rowBytes);
  for (size_t k = 0; k < rowBytes; ++k)
    palette[k] =
        blendEightBits(level[row.low * rowBytes + k], level[row.high * rowBytes + k], row.weight);
  return width;
}

void ProcessorSplat::accumulatePasses(Draw draw, int passes) {
  const Destination here = Destination::current();
  if (pending && !(here == destination)) resolve();
  const int width = here.viewport[2], height = here.viewport[3];
  if (width <= 0 || height <= 0 || draw.count <= 0 || passes < 1) return;
  if (width != sumsWidth || height != sumsHeight) {
    sums.assign(static_cast<size_t>(width) * height * 4, 0);
    staleFirstRow = noRow;
    staleLastRow = -1;
    sumsWidth = width;
    sumsHeight = height;
  }
  destination = here;

  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, draw.palette);
  const int paletteSize = readPaletteRow();
  if (paletteSize <= 0) return;
  // A hit's spot holds the texels (the low one, a bit for the step to the high one, the weight
  // in 8 bits) below its pixel in the band.
  int texelBits = 9;
  while ((paletteSize - 1) >> (texelBits - 9)) ++texelBits;
  // NOTE: a band of 16384 pixels keeps its 256 kB of sums in the cache while it adds.
  const int bandBits = std::min(14, 32 - texelBits);
  const int bands = static_cast<int>((static_cast<long long>(width) * height - 1) >> bandBits) + 1;
  for (ThreadHits& threadHits : hits)
    if (threadHits.bands.size() < static_cast<size_t>(passes * bands))
      threadHits.bands.resize(static_cast<size_t>(passes * bands));

  GLint sourceRgb = 0, sourceAlpha = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &sourceRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &sourceAlpha);
  Projection projection;
  std::copy_n(draw.modelViewProj, 16, projection.clip);
  for (int k = 0; k < 4; ++k) projection.eyeZ[k] = draw.modelView[4 * k + 2];
  std::copy_n(draw.fogConstants, 3, projection.fog);
  projection.alpha = draw.alpha;
  projection.width = width;
  projection.height = height;
  projection.halfWidth = static_cast<float>(width) * 0.5f;
  projection.halfHeight = static_cast<float>(height) * 0.5f;
  projection.windowLimit =
      std::min(4194304.0f, 256.0f * static_cast<float>(std::max(width, height) + 1));
  projection.rgbByAlpha = alphaFactorOf(sourceRgb) > 0;
  projection.alphaByAlpha = alphaFactorOf(sourceAlpha) > 0;
  projection.palette = palette.data();
  projection.paletteSize = paletteSize;
  projection.bandBits = bandBits;
  projection.bandCount = bands;
  projection.texelBits = texelBits;
  std::vector<float> interps(static_cast<size_t>(passes), draw.interp);
  if (passes > 1)
    for (int i = 0; i < passes; ++i)
      interps[i] = static_cast<float>(i) / static_cast<float>(passes - 1);
  projection.interps = interps.data();
  projection.passes = passes;

  const size_t bytes = static_cast<size_t>(draw.count) * 4 * sizeof(float);
  MappedBuffer positions(draw.positions, bytes);
  MappedBuffer previous(draw.previousPositions, draw.previousPositions ? bytes : 0);
  if (!positions.data || (draw.previousPositions && !previous.data)) return;
  projection.positions = positions.data;
  projection.previous = previous.data;

  const int count = draw.count;
  // NOTE: one start of the threads per draw: each sorts its share of the points, and once all
  // have, adds the hits of its bands, pass after pass, so that every pixel takes its hits in
  // the order that one draw per pass gives them.
  const Colouring colouring{palette.data(), projection.rgbByAlpha, projection.alphaByAlpha,
                            texelBits};
  Barrier sorted(threads);
  onEveryThread(threads, [&](int thread) {
    splatRange(projection, static_cast<int>(static_cast<long long>(count) * thread / threads),
               static_cast<int>(static_cast<long long>(count) * (thread + 1) / threads),
               hits[thread]);
    sorted.arriveAndWait();
    for (int band = bands * thread / threads; band < bands * (thread + 1) / threads; ++band) {
      const std::ptrdiff_t bandStart = static_cast<std::ptrdiff_t>(band) << bandBits;
      const std::ptrdiff_t firstStale =
          std::max(bandStart, static_cast<std::ptrdiff_t>(staleFirstRow) * width);
      const std::ptrdiff_t endStale =
          std::min(bandStart + (std::ptrdiff_t{1} << bandBits),
                   (static_cast<std::ptrdiff_t>(staleLastRow) + 1) * width);
      if (firstStale < endStale)
        std::fill(sums.begin() + firstStale * 4, sums.begin() + endStale * 4, 0.0f);
      for (int pass = 0; pass < passes; ++pass)
        for (ThreadHits& threadHits : hits) {
          std::vector<Hit>& bandHits = threadHits.bands[static_cast<size_t>(pass * bands + band)];
          addHits(bandHits, colouring, sums.data() + 4 * bandStart);
          bandHits.clear();
        }
    }
  });
  staleFirstRow = noRow;
  staleLastRow = -1;
  pending = true;
  if (batchDepth == 0) resolve();
}

void ProcessorSplat::resolve() {
  if (!pending) return;
  pending = false;
  ++resolves;

  int firstRow = noRow, lastRow = -1;
  for (const ThreadHits& threadHits : hits) {
    firstRow = std::min(firstRow, threadHits.firstRow);
    lastRow = std::max(lastRow, threadHits.lastRow);
  }
  if (firstRow > lastRow) return;
  const size_t rowFloats = static_cast<size_t>(sumsWidth) * 4;
  const int rows = lastRow - firstRow + 1;

  AdditivePass pass(destination);
  if (!writeClearedTarget(firstRow, rows)) {
    glPushAttrib(GL_TEXTURE_BIT);
    PlainPixelStore store(GL_PIXEL_UNPACK_BUFFER);
    glActiveTexture(GL_TEXTURE0);
    if (!sumsTexture) glGenTextures(1, &sumsTexture);
    glBindTexture(GL_TEXTURE_2D, sumsTexture);
    if (textureWidth != sumsWidth || textureHeight != sumsHeight) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, sumsWidth, sumsHeight, 0, GL_RGBA, GL_FLOAT,
                   nullptr);
      textureWidth = sumsWidth;
      textureHeight = sumsHeight;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, sumsWidth, rows, GL_RGBA, GL_FLOAT,
                    sums.data() + firstRow * rowFloats);
    glUseProgram(resolveProgram);
    glUniform2i(resolveOrigin, destination.viewport[0], destination.viewport[1]);
    // The band of rows that points reached, in normalised device coordinates.
    const float bottom = 2.0f * static_cast<float>(firstRow) / static_cast<float>(sumsHeight) - 1;
    const float top = 2.0f * static_cast<float>(lastRow + 1) / static_cast<float>(sumsHeight) - 1;
    glBegin(GL_QUADS);
    glVertex2f(-1, bottom);
    glVertex2f(1, bottom);
    glVertex2f(1, top);
    glVertex2f(-1, top);
    glEnd();
    glPopAttrib();
  }
  // NOTE: the rows go back to 0 in the next draw's threads, which add there next.
  staleFirstRow = std::min(staleFirstRow, firstRow);
  staleLastRow = std::max(staleLastRow, lastRow);
  for (ThreadHits& threadHits : hits) {
    threadHits.firstRow = noRow;
    threadHits.lastRow = -1;
  }
}
