// The particle system's state and update pass: construction, the particle reset and upload,
// one iteration into the other buffer of the ping-pong pair, the read-back into `positions`,
// and the GPU-side copies of the newest positions into the vertex arrays. Needs the window's
// context current on entry to every operation and leaves it current on return. The draw
// operations live in particle_draw.cpp, the programs in ifs_shaders.cpp.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>

#include "assets/assets.h"
#include "gl/extensions.h"
#include "ifs/ifs.h"
#include "ifs/point_accumulator.h"
#include "ifs/processor_lines.h"
#include "ifs/processor_splat.h"
#include "platform/platform.h"

namespace {

const char* const particleMode = "float=32 rgba textureRECT";

}  // namespace

IfsSystem::IfsSystem(int width, int height, int transformCount)
    : ParticleSystem(width, height), transformCount(transformCount) {
  positions.assign(static_cast<size_t>(width) * height * 3, 0.0f);

  particleBuffers[0] = createParticleBuffer(width, height, particleMode);
  particleBuffers[1] = createParticleBuffer(width, height, particleMode);

  loadShaders();
  pointAccumulator = PointAccumulator::create();
  processorSplat = ProcessorSplat::create();
  processorLines = ProcessorLines::create();
  onSoftwareRenderer = softwareRenderer();

  // Modes 1 to 3 and the render draw from these: a vertex a particle for the points,
  // trailLength a particle for the lines.
  for (RenderVertexArray*& array : vertexArrays)
    array = new RenderVertexArray(trailLength * width * height, 4, GL_FLOAT);

  // HACK: the NV float format exists only on NVIDIA drivers; elsewhere (Mesa) the same
  // three-float texture is GL_RGB32F_ARB.
  uploadFormat = driverHasExtension("GL_NV_float_buffer") ? GL_FLOAT_RGB_NV : GL_RGB32F_ARB;
  glGenTextures(1, &uploadTexture);
  glBindTexture(GL_TEXTURE_RECTANGLE_NV, uploadTexture);
  glTexParameteri(GL_TEXTURE_RECTANGLE_NV, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE_NV, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_RECTANGLE_NV, 0);

  uploadPositions();

  for (const char* name : paletteNames) {
    RgbImage image(1, 1);
    char fileName[256];
    snprintf(fileName, sizeof fileName, "textures/%s.png", name);
    read_png_rgb(fileName, image);
    paletteTextures.push_back(createPaletteTexture(image));
  }

  randomTexture = createRandomTexture(width, height);

  for (TransformSet& set : transformSets) set.reserve(maxTransformCount);
  transformSets[0].resize(4);
  copyTransformSet(0, 1);
  copyTransformSet(0, 2);
}

// A W x H float target whose context draws one fragment per texel with window coordinates
// equal to texel coordinates.
OffscreenBuffer* IfsSystem::createParticleBuffer(int w, int h, const char* mode) {
  OffscreenBuffer* buffer = new OffscreenBuffer(mode, w, h, GL_TEXTURE_RECTANGLE_NV);
  buffer->makeCurrent();
  glDisable(GL_DITHER);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, w, h);
  buffer->restoreContext();
  return buffer;
}

GLuint IfsSystem::createRandomTexture(int w, int h) {
  std::vector<unsigned char> bytes(static_cast<size_t>(w) * h * 4);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(rand() & 0xFF);

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  return texture;
}

void IfsSystem::resetParticles(float sizeX, float sizeY, float sizeZ, float originX, float originY,
                               float originZ) {
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i) {
    // NOTE: x takes the second draw and y the first.
    float u1 = randomUnit();
    float u2 = randomUnit();
    float u3 = randomUnit();
    positions[3 * i + 0] = originX + sizeX * u2;
    positions[3 * i + 1] = originY + sizeY * u1;
    positions[3 * i + 2] = originZ + sizeZ * u3;
  }
  uploadPositions();
}

void IfsSystem::uploadPositions() {
  uploadPositionsTo(particleBuffers[previousIndex]);
  uploadPositionsTo(particleBuffers[currentIndex]);

  particleBuffers[0]->makeCurrent();
  vertexArrays[0]->readPixels(currentFrontBuffer(), width, height);
  particleBuffers[0]->restoreContext();

  currentIndex = 0;
  previousIndex = 1;
  passesDone = 0;
}

// Draws `positions` into the buffer through the pass-through program: (x, y, z, 1) per texel.
void IfsSystem::uploadPositionsTo(OffscreenBuffer* buffer) {
  buffer->makeCurrent();
  glDrawBuffer(currentFrontBuffer());
  ShaderRuntime::bindProgram(passthruProgram);
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  ShaderRuntime::setParameter4f(passthruScale, 1, 1, 1, 1);
  ShaderRuntime::setParameter4f(passthruBias, 0, 0, 0, 0);
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_RECTANGLE_NV, uploadTexture);
  glTexImage2D(GL_TEXTURE_RECTANGLE_NV, 0, uploadFormat, width, height, 0, GL_RGB, GL_FLOAT,
               positions.data());
  drawQuad(width, height, width, height);
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  glDrawBuffer(currentFrontBuffer());
  buffer->restoreContext();
}

void IfsSystem::drawQuad(int w, int h, int textureWidth, int textureHeight) {
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(tw, 0);
  glVertex2f(fw, 0);
  glTexCoord2f(tw, th);
  glVertex2f(fw, fh);
  glTexCoord2f(0, th);
  glVertex2f(0, fh);
  glEnd();
}

// NOTE: updateProgram must exist (buildUpdateProgram) before the first call.
void IfsSystem::iterate(int time) {
  const int pass = runUpdatePass(time, width, height);
  if (finalProgram) finalTransformPass(time, pass);
}

void IfsSystem::iterateUndrawn(int time) { runUpdatePass(time, width, height); }

void IfsSystem::iterateBlockUndrawn(int time, int columns, int rows) {
  runUpdatePass(time, std::min(columns, width), std::min(rows, height));
}

// The block of the newest buffer drawn into the other one as often as it fits across and up
// the grid (cut at the edges), which then becomes the newest. Not a pass: the pass count stays.
void IfsSystem::fillFromBlock(int columns, int rows) {
  columns = std::clamp(columns, 1, width);
  rows = std::clamp(rows, 1, height);
  OffscreenBuffer* block = particleBuffers[currentIndex];
  OffscreenBuffer* grid = particleBuffers[previousIndex];
  grid->makeCurrent();
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  block->bindTexture(WGL_FRONT_LEFT_ARB);
  ShaderRuntime::bindProgram(passthruProgram);
  ShaderRuntime::setParameter4f(passthruScale, 1, 1, 1, 1);
  ShaderRuntime::setParameter4f(passthruBias, 0, 0, 0, 0);
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  const float tw = static_cast<float>(columns), th = static_cast<float>(rows);
  glBegin(GL_QUADS);
  for (int y = 0; y < height; y += rows)
    for (int x = 0; x < width; x += columns) {
      const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
      glTexCoord2f(0, 0);
      glVertex2f(x0, y0);
      glTexCoord2f(tw, 0);
      glVertex2f(x0 + tw, y0);
      glTexCoord2f(tw, th);
      glVertex2f(x0 + tw, y0 + th);
      glTexCoord2f(0, th);
      glVertex2f(x0, y0 + th);
    }
  glEnd();
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  block->releaseTexture(WGL_FRONT_LEFT_ARB);
  grid->restoreContext();
  std::swap(currentIndex, previousIndex);
}

int IfsSystem::runUpdatePass(int time, int columns, int rows) {
  std::swap(currentIndex, previousIndex);
  const int pass = passesDone++;
  gridPass(
      particleBuffers[currentIndex], particleBuffers[previousIndex], updateProgram,
      [&] {
        setStepParameters(updateTime, updatePass, updateTexScale, time, pass);
        setTransformParameters();
      },
      columns, rows);
  return pass;
}

// One pass of a program over the lower-left columns x rows of the grid into `destination`,
// reading `source`'s positions on unit 0 and the random texture on unit 1; setParameters runs
// with the program bound.
void IfsSystem::gridPass(OffscreenBuffer* destination, OffscreenBuffer* source,
                         ShaderProgram program, const std::function<void()>& setParameters,
                         int columns, int rows) {
  destination->makeCurrent();
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  source->bindTexture(WGL_FRONT_LEFT_ARB);
  ext::glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, randomTexture);

  ShaderRuntime::bindProgram(program);
  setParameters();
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  drawQuad(columns, rows, columns, rows);
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);

  // NOTE: released on the unit it was bound to, so no unit keeps it after the pass.
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  source->releaseTexture(WGL_FRONT_LEFT_ARB);
  destination->restoreContext();
}

void IfsSystem::setStepParameters(ShaderParameter timeParameter, ShaderParameter passParameter,
                                  ShaderParameter texScaleParameter, int time, int pass) {
  ShaderRuntime::setParameter1f(timeParameter, static_cast<float>(time));
  if (passParameter) ShaderRuntime::setParameter1f(passParameter, static_cast<float>(pass));
  ShaderRuntime::setParameter2f(texScaleParameter, static_cast<float>(1.0 / width),
                                static_cast<float>(1.0 / height));
}

void IfsSystem::readBackPositions() {
  OffscreenBuffer* buffer = particleBuffers[currentIndex];
  buffer->makeCurrent();
  glReadBuffer(currentFrontBuffer());
  glReadPixels(0, 0, width, height, GL_RGB, GL_FLOAT, positions.data());
  buffer->restoreContext();
}

void IfsSystem::copyToVertexArray() {
  OffscreenBuffer* buffer = drawnBuffer(currentIndex);
  buffer->makeCurrent();
  vertexArrays[currentIndex]->readPixels(currentFrontBuffer(), width, height);
  buffer->restoreContext();
}

void IfsSystem::expandPass() {
  // Render mode 3 reads its line vertices from here, trailLength columns per particle; made the
  // first time the mode draws, so that the other modes and the render never hold it.
  if (!expandBuffer) expandBuffer = createParticleBuffer(trailLength * width, height, particleMode);
  OffscreenBuffer* newest = drawnBuffer(currentIndex);
  OffscreenBuffer* previous = drawnBuffer(previousIndex);

  expandBuffer->makeCurrent();
  ShaderRuntime::bindProgram(expandProgram);
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  newest->bindTexture(WGL_FRONT_LEFT_ARB);
  ext::glActiveTextureARB(GL_TEXTURE1_ARB);
  previous->bindTexture(WGL_FRONT_LEFT_ARB);
  drawQuad(trailLength * width, height, width, height);
  // NOTE: each released on the unit it was bound to, newest first.
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  newest->releaseTexture(WGL_FRONT_LEFT_ARB);
  ext::glActiveTextureARB(GL_TEXTURE1_ARB);
  previous->releaseTexture(WGL_FRONT_LEFT_ARB);
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  expandBuffer->restoreContext();
}

void IfsSystem::expandToVertexArray() {
  expandPass();
  expandBuffer->makeCurrent();
  vertexArrays[currentIndex]->readPixels(currentFrontBuffer(), trailLength * width, height);
  expandBuffer->restoreContext();
}
