// The compute-shader accumulation of size-1 points (see point_accumulator.h). The splat program
// restates what the point vertex and fragment programs with additive blending do to one
// particle: the motion blur's placement between two positions, the clip test and viewport
// transform of a size-1 point, the fog and the particle's opacity on alpha, the clamped primary
// alpha, the palette lookup at the colour coordinate, and the blend's source factors; the
// fingerprints of the sources it restates stand in restatedSources. Sums are fixed point with
// 12 fraction bits (a weight of 1 adds 4096 units), packed two channels to a word with their
// carries counted apart, so each channel of a pixel holds up to 2^32 - 2^17 units: 1,048,544
// units of weight, that is 5.2 million points of alpha 0.2 on one pixel. A batch resolves
// before its pending draws could pass that on any pixel, so no density overflows; a
// 1024 x 1024 high-quality frame of 2.6 million such points holds at most 524,288 units of
// weight anywhere, in one resolve.
#include "ifs/point_accumulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "gl/direct_calls.h"
#include "platform/platform.h"

namespace {

// The point program sources that the splat restates, with the FNV-1a fingerprint (64 bits) of
// the text it was written from.
// NOTE: after an edit of one of these files, restate the edit in the splat, then record the new
// fingerprint here; until then that file's draws keep to the point programs.
struct RestatedSource {
  const char* fileName;
  std::uint64_t fingerprint;
};
const RestatedSource restatedSources[] = {
    {"shaders/shader.vesk", 0x4973350638efd09aull},
    {"shaders/shader_vp.vesk", 0x60b74e807919ad69ull},
    {"shaders/shader_mb_vp.vesk", 0xf8e11adb7c9274b0ull},
};

std::uint64_t fingerprintOf(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : text) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

const char* const splatSource = R"(#version 430
layout(local_size_x = 64) in;

layout(std430, binding = 0) readonly buffer Positions { vec4 position[]; };
layout(std430, binding = 1) buffer Sums { uint sums[]; };
layout(std430, binding = 2) buffer Tiles { uint tileTouched[]; };
layout(std430, binding = 3) readonly buffer Previous { vec4 previousPosition[]; };
layout(binding = 1) uniform sampler2D palette;

uniform bool blurred;        // place the point between previousPosition and position
uniform float interp;

uniform mat4 modelViewProj;
uniform vec4 modelViewZ;     // third row of the model-view: eye z of a point
uniform vec3 fogConstants;
uniform float alpha;
uniform uint count;
uniform ivec2 viewportSize;
uniform int tileColumns;
uniform vec2 alphaFactors;   // per blend source factor, rgb then alpha: 1 for SRC_ALPHA, 0 for ONE
uniform float scale;

// Two channels share one word, 16 bits each, so that a point costs two atomic adds instead of
// four. The old value that the add returns tells exactly when a half carried over: the low
// half into the high one, the high one out of the word. The rare carries are counted in the
// word two places on (low half: low carries, high half: high carries) and put back by the
// resolve: low = field + 65536 carriesLow, high = field + 65536 carriesHigh - carriesLow.
void addPair(uint index, uint low, uint high) {
  if ((low | high) == 0u) return;
  uint old = atomicAdd(sums[index], low | (high << 16));
  uint carryLow = ((old & 0xffffu) + low) >> 16;
  uint carryHigh = ((old >> 16) + high + carryLow) >> 16;
  if ((carryLow | carryHigh) != 0u) atomicAdd(sums[index + 2u], carryLow | (carryHigh << 16));
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= count) return;
  vec4 particle = position[i];
  vec4 point = vec4(blurred ? mix(previousPosition[i].xyz, particle.xyz, interp) : particle.xyz,
                    1.0);
  vec4 clip = modelViewProj * point;
  if (!(clip.w > 0.0) || any(greaterThan(abs(clip.xyz), vec3(clip.w)))) return;
  // HACK: rasterisers snap window positions to a subpixel grid (1/256 of a pixel on llvmpipe)
  // before they decide which pixel a point covers; snapping the same way keeps points that
  // fall near a pixel edge on the same side.
  vec2 halfSize = vec2(viewportSize) * 0.5;
  vec2 window = round((clip.xy / clip.w * halfSize + halfSize) * 256.0) / 256.0;
  ivec2 pixel = ivec2(floor(window));
  if (any(lessThan(pixel, ivec2(0))) || any(greaterThanEqual(pixel, viewportSize))) return;

  float eyeDistance = -dot(modelViewZ, point);
  float fog = clamp(fogConstants.y * (eyeDistance - fogConstants.x), 0.0, 1.0) * fogConstants.z;
  // w is the colour coordinate plus 2 k, k the particle's level of hiding (0 drawn fully), plus
  // 512 j for the transform a flame with xaos took last.
  float pair = floor(0.5 * particle.w);
  float a = clamp(alpha * (1.0 - fog) * (1.0 - mod(pair, 256.0) / 255.0), 0.0, 1.0);
  vec3 colour = textureLod(palette, vec2(particle.w - 2.0 * pair, 0.5), 0.0).rgb;

  vec4 weighted = vec4(colour, a) * mix(vec2(1.0), vec2(a), alphaFactors).xxxy;
  uvec4 add = uvec4(weighted * scale + 0.5);
  uint base = uint(pixel.y * viewportSize.x + pixel.x) * 4u;
  addPair(base, add.r, add.g);
  addPair(base + 1u, add.b, add.a);
  // NOTE: every writer stores the same 1, so the plain store needs no atomic.
  tileTouched[(pixel.y / TILE) * tileColumns + pixel.x / TILE] = 1u;
}
)";

// The resolve draws two triangles per tile of the viewport (corners in normalised device
// coordinates, six vertices per tile in tile order) and folds the tiles that no point touched
// into a point outside the view, so only touched tiles cost fragments.
const char* const resolveVertexSource = R"(#version 430 compatibility
layout(std430, binding = 2) readonly buffer Tiles { uint tileTouched[]; };
void main() {
  bool touched = tileTouched[gl_VertexID / 6] != 0u;
  gl_Position = touched ? vec4(gl_Vertex.xy, 0.0, 1.0) : vec4(-2.0, -2.0, 0.0, 1.0);
}
)";

const char* const resolveFragmentSource = R"(#version 430
layout(std430, binding = 1) buffer Sums { uvec4 sums[]; };
uniform ivec4 viewport;
uniform float inverseScale;
out vec4 sum;

void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy) - viewport.xy;
  int index = pixel.y * viewport.z + pixel.x;
  uvec4 packedSum = sums[index];
  if (packedSum == uvec4(0u)) discard;
  // NOTE: each fragment owns its pixel, so clearing here leaves the sums zero for the next batch.
  sums[index] = uvec4(0u);
  uvec2 lowCarries = packedSum.zw & 0xffffu, highCarries = packedSum.zw >> 16;
  uvec2 low = (packedSum.xy & 0xffffu) + (lowCarries << 16);
  uvec2 high = (packedSum.xy >> 16) + (highCarries << 16) - lowCarries;
  uvec4 fixedSum = uvec4(low.x, high.x, low.y, high.y);
  sum = vec4(fixedSum) * inverseScale;
}
)";

bool computeAvailable() {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetError();  // a driver before GL 3.0 does not know the version queries
  const bool hasVersion = major > 4 || (major == 4 && minor >= 3);
  if (!hasVersion && !(driverHasExtension("GL_ARB_compute_shader") &&
                       driverHasExtension("GL_ARB_shader_storage_buffer_object")))
    return false;
  GLint fragmentBlocks = 0, vertexBlocks = 0;
  glGetIntegerv(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, &fragmentBlocks);
  glGetIntegerv(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, &vertexBlocks);
  glGetError();
  return fragmentBlocks >= 1 && vertexBlocks >= 1;
}

// The splat's source names the tile edge TILE; this defines it.
std::string withTileSize(const char* source) {
  const std::string text(source);
  return std::string(text).insert(
      text.find('\n') + 1, "#define TILE " + std::to_string(PointAccumulator::tileSize) + "\n");
}

}  // namespace

bool PointAccumulator::restates(const std::string& fileName, const std::string& text) {
  for (const RestatedSource& source : restatedSources)
    if (fileName == source.fileName) return fingerprintOf(text) == source.fingerprint;
  return false;
}

PointAccumulator* PointAccumulator::create(int fractionBits) {
  if (!computeAvailable()) return nullptr;
  PointAccumulator* accumulator = new PointAccumulator(fractionBits);
  if (!accumulator->buildPrograms()) {
    delete accumulator;
    return nullptr;
  }
  return accumulator;
}

// NOTE: one point must add less than 2^16 units to a channel (it adds at most the scale).
PointAccumulator::PointAccumulator(int fractionBits)
    : scale(static_cast<float>(std::ldexp(1.0, std::min(fractionBits, 15)))) {}

PointAccumulator::~PointAccumulator() {
  if (splatProgram) glDeleteProgram(splatProgram);
  if (resolveProgram) glDeleteProgram(resolveProgram);
  if (sums) glDeleteBuffers(1, &sums);
  if (tiles) glDeleteBuffers(1, &tiles);
  if (tileCorners) glDeleteBuffers(1, &tileCorners);
}

bool PointAccumulator::buildPrograms() {
  GLuint splat = compileShader(GL_COMPUTE_SHADER, withTileSize(splatSource));
  GLuint vertex = compileShader(GL_VERTEX_SHADER, withTileSize(resolveVertexSource));
  GLuint fragment = compileShader(GL_FRAGMENT_SHADER, withTileSize(resolveFragmentSource));
  if (!splat || !vertex || !fragment) {
    for (GLuint shader : {splat, vertex, fragment})
      if (shader) glDeleteShader(shader);
    return false;
  }
  splatProgram = linkProgram({splat});
  resolveProgram = linkProgram({vertex, fragment});
  if (!splatProgram || !resolveProgram) return false;

  splatModelViewProj = glGetUniformLocation(splatProgram, "modelViewProj");
  splatModelViewZ = glGetUniformLocation(splatProgram, "modelViewZ");
  splatFog = glGetUniformLocation(splatProgram, "fogConstants");
  splatAlpha = glGetUniformLocation(splatProgram, "alpha");
  splatCount = glGetUniformLocation(splatProgram, "count");
  splatViewport = glGetUniformLocation(splatProgram, "viewportSize");
  splatTileColumns = glGetUniformLocation(splatProgram, "tileColumns");
  splatFactors = glGetUniformLocation(splatProgram, "alphaFactors");
  splatScale = glGetUniformLocation(splatProgram, "scale");
  splatBlurred = glGetUniformLocation(splatProgram, "blurred");
  splatInterp = glGetUniformLocation(splatProgram, "interp");
  resolveViewport = glGetUniformLocation(resolveProgram, "viewport");
  resolveInverseScale = glGetUniformLocation(resolveProgram, "inverseScale");
  return true;
}

// Sums for every pixel and flags for every tile of a viewport of this size, all zero, and the
// corners of its tiles.
void PointAccumulator::ensureSums(int width, int height) {
  const GLuint zero = 0;
  if (width * height > sumsPixels) {
    if (!sums) glGenBuffers(1, &sums);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, sums);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(width) * height * 16, nullptr,
                 GL_DYNAMIC_COPY);
    glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    sumsPixels = width * height;
  }
  if (width == tileViewport[0] && height == tileViewport[1]) {
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return;
  }
  tileViewport[0] = width;
  tileViewport[1] = height;
  tileColumns = (width + tileSize - 1) / tileSize;
  tileCount = tileColumns * ((height + tileSize - 1) / tileSize);
  if (!tiles) glGenBuffers(1, &tiles);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, tiles);
  glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(tileCount) * 4, nullptr,
               GL_DYNAMIC_COPY);
  glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);

  std::vector<float> corners;
  corners.reserve(static_cast<size_t>(tileCount) * 12);
  auto ndc = [](int pixel, int size) {
    return 2.0f * static_cast<float>(pixel) / static_cast<float>(size) - 1.0f;
  };
  for (int y = 0; y < height; y += tileSize)
    for (int x = 0; x < width; x += tileSize) {
      const float left = ndc(x, width), right = ndc(std::min(x + tileSize, width), width);
      const float bottom = ndc(y, height), top = ndc(std::min(y + tileSize, height), height);
      corners.insert(corners.end(), {left, bottom, right, bottom, right, top, left, bottom, right,
                                     top, left, top});
    }
  if (!tileCorners) glGenBuffers(1, &tileCorners);
  glBindBuffer(GL_ARRAY_BUFFER, tileCorners);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)),
               corners.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void PointAccumulator::accumulate(const Draw& draw) {
  const Destination here = Destination::current();
  const double maxWeight =
      std::fmin(1.0, std::fmax(0.0, draw.alpha) * (1.0 + std::fmax(0.0, -draw.fogConstants[2])));
  // NOTE: a point adds at most maxWeight * scale rounded, so the pending units bound every
  // pixel's sum; a draw heavier than the budget gets a coarser scale of its own.
  auto unitsAt = [&](float s) { return static_cast<double>(draw.count) * (maxWeight * s + 0.5); };
  if (pending && (!(here == destination) || pendingUnits + unitsAt(pendingScale) > maxUnits))
    resolve();

  const int width = here.viewport[2], height = here.viewport[3];
  if (width <= 0 || height <= 0 || draw.count <= 0) return;
  ensureSums(width, height);
  if (!pending) {
    destination = here;
    pendingUnits = 0;
    pendingScale = scale;
    while (pendingScale > 1 && unitsAt(pendingScale) > maxUnits) pendingScale *= 0.5f;
  }

  GLint sourceRgb = 0, sourceAlpha = 0, savedProgram = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &sourceRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &sourceAlpha);
  glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);

  glUseProgram(splatProgram);
  glUniformMatrix4fv(splatModelViewProj, 1, GL_FALSE, draw.modelViewProj);
  glUniform4f(splatModelViewZ, draw.modelView[2], draw.modelView[6], draw.modelView[10],
              draw.modelView[14]);
  glUniform3fv(splatFog, 1, draw.fogConstants);
  glUniform1f(splatAlpha, draw.alpha);
  glUniform1ui(splatCount, static_cast<GLuint>(draw.count));
  glUniform2i(splatViewport, width, height);
  glUniform1i(splatTileColumns, tileColumns);
  glUniform2f(splatFactors, alphaFactorOf(sourceRgb), alphaFactorOf(sourceAlpha));
  glUniform1f(splatScale, pendingScale);
  glUniform1i(splatBlurred, draw.previousPositions != 0);
  glUniform1f(splatInterp, draw.interp);

  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, draw.palette);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, draw.positions);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sums);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, tiles);
  // NOTE: a plain draw never reads binding 3, but binds a buffer there all the same.
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3,
                   draw.previousPositions ? draw.previousPositions : draw.positions);
  glDispatchCompute((static_cast<GLuint>(draw.count) + 63) / 64, 1, 1);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, 0);
  glUseProgram(static_cast<GLuint>(savedProgram));

  pending = true;
  pendingUnits += unitsAt(pendingScale);
  if (batchDepth == 0) resolve();
}

void PointAccumulator::resolve() {
  if (!pending) return;
  pending = false;
  ++resolves;

  AdditivePass pass(destination);
  const GLint* viewport = destination.viewport;
  glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
  glUseProgram(resolveProgram);
  glUniform4i(resolveViewport, viewport[0], viewport[1], viewport[2], viewport[3]);
  glUniform1f(resolveInverseScale, 1.0f / pendingScale);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sums);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, tiles);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glBindBuffer(GL_ARRAY_BUFFER, tileCorners);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDrawArrays(GL_TRIANGLES, 0, tileCount * 6);
  glPopClientAttrib();
  glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
  const GLuint zero = 0;
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, tiles);
  glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, 0);

  pendingUnits = 0;
}
