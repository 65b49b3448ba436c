// The GPU resource layer: offscreen render targets with their own contexts, described by
// mode strings, and the array that turns a target's pixels into vertex data. It speaks WGL;
// the platform layer supplies WGL on this system.
#pragma once

#include <vector>

#include <GL/gl.h>

#include "platform/platform.h"

using AttribList = std::vector<int>;

// Keyword values of a mode string: "float=32" reads 32, "depth" reads 1.
int modeValue(const char* token);
const char* modeValueText(const char* token);  // points into token; "" when there is no "="

// A pixel buffer with its own context, configured by a mode string.
class Pbuffer {
 public:
  explicit Pbuffer(const char* mode);
  ~Pbuffer();
  Pbuffer(const Pbuffer&) = delete;
  Pbuffer& operator=(const Pbuffer&) = delete;

  // Appends the attribute pairs that the mode text asks for and sets channelCount and
  // bitsPerChannel. The constructor calls it between its fixed pairs and the closing zeros.
  void parseMode(const char* mode, AttribList& formatList, AttribList& pbufferList);

  bool create(int width, int height);
  void makeCurrent();
  void restoreContext();
  bool bindTexImage(int buffer);
  bool releaseTexImage(int buffer);

  HDC deviceContext = nullptr;
  HGLRC renderContext = nullptr;
  HPBUFFERARB pbufferHandle = nullptr;
  HGLRC savedContext = nullptr;
  HDC savedDeviceContext = nullptr;
  AttribList formatAttribs;
  AttribList pbufferAttribs;
  bool renderToTexture = false;
  int width = 0;
  int height = 0;
  int channelCount = 0;
  int bitsPerChannel = 8;
  const char* mode = nullptr;
  bool isCurrent = false;
};

// An offscreen render target whose colour buffers can be bound as textures without a copy.
class OffscreenBuffer {
 public:
  static constexpr int colorBufferCount = 14;  // WGL_FRONT_LEFT_ARB .. WGL_AUX9_ARB

  OffscreenBuffer(const char* mode, int width, int height, GLenum textureTarget);
  ~OffscreenBuffer();
  OffscreenBuffer(const OffscreenBuffer&) = delete;
  OffscreenBuffer& operator=(const OffscreenBuffer&) = delete;

  void makeCurrent() { pbuffer.makeCurrent(); }
  void restoreContext() { pbuffer.restoreContext(); }
  bool bindTexture(int buffer);
  void releaseTexture(int buffer);
  GLuint textureName(int buffer) const { return textureNames[buffer - WGL_FRONT_LEFT_ARB]; }
  int width() const { return pbuffer.width; }
  int height() const { return pbuffer.height; }

  Pbuffer pbuffer;
  GLuint textureNames[colorBufferCount] = {};
  GLenum textureTarget;

 private:
  void createTextureObject(int slot);
};

// A buffer object filled from a render target's pixels and drawn as a vertex attribute array.
class RenderVertexArray {
 public:
  RenderVertexArray(int elementCount, int components, GLenum componentType);
  ~RenderVertexArray();
  RenderVertexArray(const RenderVertexArray&) = delete;
  RenderVertexArray& operator=(const RenderVertexArray&) = delete;

  void readPixels(GLenum readBuffer, int width, int height);
  void setVertexAttribPointer(GLuint index);

  GLenum usage = 0x88E2;  // GL_STREAM_COPY
  GLuint bufferObject = 0;
  int elementCount = 0;
  int components = 0;
  GLenum pixelFormat = 0;
  GLenum componentType = 0;
  int bytesPerComponent = 0;
};
