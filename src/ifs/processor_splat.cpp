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
#include <cstring>
#include <mutex>
#if defined(__SSE__)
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
inline Texel texelAt(float coordinate, int size) {
  const int fixed = static_cast<int>(coordinate * static_cast<float>(size) * 256.0f) - 128;
  const int low = fixed >> 8;
  return {std::min(size - 1, std::max(0, low)), std::min(size - 1, std::max(0, low + 1)),
          fixed & 255};
}
inline int blendEightBits(int low, int high, int weight) {
  return low + (((high - low) * weight + 128) >> 8);
}

// The hits of particles [begin, end) in every pass, sorted into one thread's bands.
template <typename ThreadHits>
void splatRange(const Projection& p, int begin, int end, int bandShift, int bandCount,
                ThreadHits& hits) {
  int firstRow = hits.firstRow, lastRow = hits.lastRow;
  const float* const m = p.clip;
  for (int i = begin; i < end; ++i) {
    const float* particle = p.positions + 4 * static_cast<size_t>(i);
    const float* old = p.previous ? p.previous + 4 * static_cast<size_t>(i) : nullptr;
    for (int pass = 0; pass < p.passes; ++pass) {
      float x = particle[0], y = particle[1], z = particle[2];
      if (old) {
        const float interp = p.interps[pass];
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
        continue;
      // Window position snapped to 1/256 of a pixel, as the rasteriser does before it picks the
      // pixel; inside the clip volume it is not negative, so truncation is the floor.
      const float windowX = (cx / cw * p.halfWidth + p.halfWidth) * 256;
      const float windowY = (cy / cw * p.halfHeight + p.halfHeight) * 256;
      if (!(windowX >= 0 && windowX < p.windowLimit && windowY >= 0 && windowY < p.windowLimit))
        continue;
      const int column = static_cast<int>(roundToWhole(windowX)) >> 8;
      const int row = static_cast<int>(roundToWhole(windowY)) >> 8;
      if (column >= p.width || row >= p.height) continue;

      const float eyeDistance = -(p.eyeZ[0] * x + p.eyeZ[1] * y + p.eyeZ[2] * z + p.eyeZ[3]);
      const float fog =
          std::min(1.0f, std::max(0.0f, p.fog[1] * (eyeDistance - p.fog[0]))) * p.fog[2];
      // w is the colour coordinate plus 2 k, k the particle's level of hiding (0 drawn fully),
      // plus 512 j for the transform a flame with xaos took last. Far outside that range (or
      // NaN) it is no colour; it counts as 0 rather than overflow.
      const float w = std::fabs(particle[3]) <= 65536.0f ? particle[3] : 0.0f;
      float pair = static_cast<float>(static_cast<int>(0.5f * w));
      if (pair > 0.5f * w) pair -= 1;
      const float hidden = pair - 256.0f * std::floor(pair / 256.0f);
      const float a =
          std::min(1.0f, std::max(0.0f, p.alpha * (1.0f - fog) * (1.0f - hidden / 255.0f)));
      const Texel texel = texelAt(w - 2 * pair, p.paletteSize);
      const int* low = p.palette + 3 * texel.low;
      const int* high = p.palette + 3 * texel.high;
      const float rgbWeight = p.rgbByAlpha ? a : 1.0f;
      const float alphaWeight = p.alphaByAlpha ? a : 1.0f;

      const float colourWeight = rgbWeight / 255.0f;
      hits.bands[static_cast<size_t>(pass * bandCount + (row >> bandShift))].emplace_back(
          static_cast<std::uint32_t>(row * p.width + column),
          static_cast<float>(blendEightBits(low[0], high[0], texel.weight)) * colourWeight,
          static_cast<float>(blendEightBits(low[1], high[1], texel.weight)) * colourWeight,
          static_cast<float>(blendEightBits(low[2], high[2], texel.weight)) * colourWeight,
          a * alphaWeight);
      firstRow = std::min(firstRow, row);
      lastRow = std::max(lastRow, row);
    }
  }
  hits.firstRow = firstRow;
  hits.lastRow = lastRow;
}

// Adds a hit to its pixel's sums: four single adds, in one instruction where there is one.
template <typename Hit>
inline void addHit(const Hit& hit, float* sums) {
  float* pixel = sums + 4 * static_cast<size_t>(hit.pixel);
#if defined(__SSE__)
  _mm_storeu_ps(pixel, _mm_add_ps(_mm_loadu_ps(pixel), _mm_loadu_ps(hit.rgba)));
#else
  for (int channel = 0; channel < 4; ++channel) pixel[channel] += hit.rgba[channel];
#endif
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
  return splat;
}

ProcessorSplat::ProcessorSplat()
    : threads(static_cast<int>(
          std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(maxThreads)))),
      hits(threads) {}

ProcessorSplat::~ProcessorSplat() {
  if (resolveProgram) glDeleteProgram(resolveProgram);
  if (sumsTexture) glDeleteTextures(1, &sumsTexture);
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
    // NOTE: a band of about 16384 pixels keeps its 256 kB of sums in the cache while it adds.
    bandShift = 0;
    while ((2 << bandShift) * width <= 16384) ++bandShift;
    bandCount = ((height - 1) >> bandShift) + 1;
  }
  for (ThreadHits& threadHits : hits)
    if (threadHits.bands.size() < static_cast<size_t>(passes * bandCount))
      threadHits.bands.resize(static_cast<size_t>(passes * bandCount));
  destination = here;

  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, draw.palette);
  const int paletteSize = readPaletteRow();
  if (paletteSize <= 0) return;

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
  const int bands = bandCount;
  // NOTE: one start of the threads per draw: each sorts its share of the points, and once all
  // have, adds the hits of its bands, pass after pass, so that every pixel takes its hits in
  // the order that one draw per pass gives them.
  Barrier sorted(threads);
  onEveryThread(threads, [&](int thread) {
    splatRange(projection, static_cast<int>(static_cast<long long>(count) * thread / threads),
               static_cast<int>(static_cast<long long>(count) * (thread + 1) / threads), bandShift,
               bandCount, hits[thread]);
    sorted.arriveAndWait();
    for (int band = bands * thread / threads; band < bands * (thread + 1) / threads; ++band) {
      const int firstStale = std::max(band << bandShift, staleFirstRow);
      const int lastStale = std::min(((band + 1) << bandShift) - 1, staleLastRow);
      if (firstStale <= lastStale)
        std::fill(sums.begin() + static_cast<std::ptrdiff_t>(firstStale) * width * 4,
                  sums.begin() + static_cast<std::ptrdiff_t>(lastStale + 1) * width * 4, 0.0f);
      for (int pass = 0; pass < passes; ++pass)
        for (ThreadHits& threadHits : hits) {
          std::vector<Hit>& bandHits = threadHits.bands[static_cast<size_t>(pass * bands + band)];
          for (const Hit& hit : bandHits) addHit(hit, sums.data());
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

  {
    AdditivePass pass(destination);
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
