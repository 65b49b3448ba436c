// Shared helpers of the particle-system GL tests: one IfsSystem per grid size for the whole
// run (construction compiles five programs), read-backs of its buffers, textures and vertex
// arrays, deterministic transforms, and a float render target with a plain 2D view.
// Needs the test window's context current. Runs from the repository root (shaders/).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "gl/extensions.h"
#include "gl_context.h"
#include "ifs/ifs.h"
#include "ifs_reference.h"
#include "platform/platform.h"
#include "ifs/ifs_probe.h"

namespace ifstest {

// The generator is seeded with this right before each system is built, so its random texture
// holds the low bytes of the draws that follow srand(systemSeed).
constexpr unsigned systemSeed = 4242;

inline IfsSystem& system(int width, int height) {
  // NOTE: never destroyed, so the systems stay reachable until the process has ended.
  static auto& systems = *new std::map<std::pair<int, int>, IfsSystem*>;
  IfsSystem*& slot = systems[{width, height}];
  if (!slot) {
    srand(systemSeed);
    slot = new IfsSystem(width, height, 4);
  }
  return *slot;
}

inline std::vector<uint8_t> randomBytes(const IfsSystem& ifs) {
  std::vector<uint8_t> bytes(static_cast<size_t>(ifs.width) * ifs.height * 4);
  glBindTexture(GL_TEXTURE_2D, inside(ifs).randomTexture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return bytes;
}

// RGBA floats of an offscreen buffer's colour buffer, rows bottom first.
inline std::vector<float> readBuffer(OffscreenBuffer* buffer, int width, int height) {
  buffer->makeCurrent();
  glReadBuffer(currentFrontBuffer());
  std::vector<float> pixels = testgl::readPixelsRgba(0, 0, width, height);
  buffer->restoreContext();
  return pixels;
}

inline std::vector<ifsref::Particle> particlesOf(const std::vector<float>& rgba) {
  std::vector<ifsref::Particle> particles(rgba.size() / 4);
  for (size_t i = 0; i < particles.size(); ++i)
    particles[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
  return particles;
}

// The floats of a vertex array's buffer object.
inline std::vector<float> readVertexArray(const RenderVertexArray* array) {
  using GetBufferSubData = void (*)(GLenum, GLintptr, GLsizeiptr, void*);
  static auto getBufferSubData =
      reinterpret_cast<GetBufferSubData>(wglGetProcAddress("glGetBufferSubDataARB"));
  std::vector<float> values(static_cast<size_t>(array->elementCount) * array->components);
  ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, array->bufferObject);
  getBufferSubData(GL_ARRAY_BUFFER_ARB, 0, values.size() * sizeof(float), values.data());
  ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  return values;
}

// Fills the four transforms of set 0 with values from a small generator of the test's own.
inline void setTransforms(IfsSystem& ifs, unsigned seed, float minScale = 0.3f,
                          float maxScale = 1.0f) {
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (IfsTransform& t : ifs.transformSets[0])
    for (int k = 0; k < 3; ++k) {
      t.rot[k] = 360 * next();
      t.trans[k] = 2 * next() - 1;
      t.scale[k] = minScale + (maxScale - minScale) * next();
    }
}

// Particles spread over the cube [-1, 1]^3 by a small generator of the test's own, uploaded.
inline void scatterPositions(IfsSystem& ifs, unsigned seed) {
  for (float& v : inside(ifs).positions) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  ifs.uploadPositions();
}

// Translation-only transforms (identity rotation and scale).
inline void setTranslations(IfsSystem& ifs, const std::vector<std::vector<float>>& translations) {
  for (size_t i = 0; i < ifs.transformSets[0].size(); ++i) {
    IfsTransform& t = ifs.transformSets[0][i];
    t = IfsTransform();
    if (i < translations.size())
      for (int k = 0; k < 3; ++k) t.trans[k] = translations[i][k];
  }
}

// A square float render target with its own context, cleared to black, viewing the square
// [-1, 1]^2 (z in [-1, 1]) with an identity model-view.
class DrawTarget {
 public:
  static constexpr int size = 64;

  DrawTarget() : buffer("float=32 rgba textureRECT", size, size, GL_TEXTURE_RECTANGLE_NV) {}

  void begin(int viewportWidth = size, int viewportHeight = size) {
    buffer.makeCurrent();
    glViewport(0, 0, viewportWidth, viewportHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  std::vector<float> read() {
    glReadBuffer(currentFrontBuffer());
    return testgl::readPixelsRgba(0, 0, size, size);
  }
  void end() { buffer.restoreContext(); }

  // Window coordinate of a view coordinate in [-1, 1].
  static double window(double v) { return (v + 1) * 0.5 * size; }
  // The view coordinate at the centre of pixel i.
  static float pixelCentre(int i) { return static_cast<float>(2.0 * (i + 0.5) / size - 1.0); }

  OffscreenBuffer buffer;
};

}  // namespace ifstest
