// A buffer object that receives a render target's pixels (pixel-pack read) and feeds them to
// a generic vertex attribute, so that positions go from a float target to vertex fetch
// without leaving the graphics memory. Needs the extension loader's buffer-object and
// vertex-program entry points. The pack and array-buffer targets are left unbound after
// every operation.
#include <cstdio>

#include "gpu/gpu.h"
#include "gl/extensions.h"

namespace {

struct ComponentType {
  GLenum type;
  int bytes;
};

const ComponentType componentTypes[] = {{GL_FLOAT, 4}, {GL_HALF_FLOAT_NV, 2}};

struct ComponentLayout {
  int components;
  GLenum pixelFormat;
};

const ComponentLayout componentLayouts[] = {{1, GL_LUMINANCE}, {3, GL_RGB}, {4, GL_RGBA}};

}  // namespace

RenderVertexArray::RenderVertexArray(int count, int componentCount, GLenum type)
    : elementCount(count), components(componentCount), componentType(type) {
  for (const auto& known : componentTypes)
    if (known.type == type) bytesPerComponent = known.bytes;
  if (bytesPerComponent == 0) {
    std::fprintf(stderr, "Error: unsupported RenderVertexArray type\n");
    return;
  }

  ext::glGenBuffersARB(1, &bufferObject);
  ext::glBindBufferARB(GL_PIXEL_PACK_BUFFER_EXT, bufferObject);
  ext::glBufferDataARB(GL_PIXEL_PACK_BUFFER_EXT,
                       static_cast<GLsizeiptrARB>(elementCount) * components * bytesPerComponent,
                       nullptr, usage);
  ext::glBindBufferARB(GL_PIXEL_PACK_BUFFER_EXT, 0);

  for (const auto& layout : componentLayouts)
    if (layout.components == components) pixelFormat = layout.pixelFormat;
  if (pixelFormat == 0) std::fprintf(stderr, "Error: unsupported RenderVertexArray size\n");
}

RenderVertexArray::~RenderVertexArray() {
  if (bufferObject) ext::glDeleteBuffersARB(1, &bufferObject);
}

// NOTE: GL_FRONT of an offscreen buffer is whatever colour buffer the platform puts there.
// Rows are packed with alignment 1 (restored after), so that odd rows of half floats stay
// tightly packed like every other element.
void RenderVertexArray::readPixels(GLenum readBuffer, int width, int height) {
  if (!bufferObject || !pixelFormat) return;
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  ext::glBindBufferARB(GL_PIXEL_PACK_BUFFER_EXT, bufferObject);
  glReadBuffer(readBuffer == GL_FRONT ? currentFrontBuffer() : readBuffer);
  glReadPixels(0, 0, width, height, pixelFormat, componentType, nullptr);
  ext::glBindBufferARB(GL_PIXEL_PACK_BUFFER_EXT, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

void RenderVertexArray::setVertexAttribPointer(GLuint index) {
  if (!bufferObject) return;
  ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, bufferObject);
  ext::glVertexAttribPointerARB(index, components, componentType, GL_FALSE, 0, nullptr);
  ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}
