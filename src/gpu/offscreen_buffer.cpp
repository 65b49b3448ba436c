// An offscreen render target: a Pbuffer and one lazily made texture object per colour buffer,
// through which the buffer's image is bound as a texture without a copy.
// Every use as a texture is bracketed by bindTexture and releaseTexture.
#include "gpu/gpu.h"

OffscreenBuffer::OffscreenBuffer(const char* mode, int width, int height, GLenum target)
    : pbuffer(mode), textureTarget(target) {
  pbuffer.create(width, height);
}

// NOTE: the texture names go before the Pbuffer (members die after this body); both are
// deleted in the current context, which shares objects with the buffer's.
OffscreenBuffer::~OffscreenBuffer() {
  for (GLuint& name : textureNames) {
    if (name) glDeleteTextures(1, &name);
    name = 0;
  }
}

void OffscreenBuffer::createTextureObject(int slot) {
  glGenTextures(1, &textureNames[slot]);
  glBindTexture(textureTarget, textureNames[slot]);
  glTexParameteri(textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(textureTarget, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(textureTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

namespace {

// The slot of a WGL colour buffer identifier; -1 for any other value.
int slotOf(int buffer) {
  const int slot = buffer - WGL_FRONT_LEFT_ARB;
  return slot >= 0 && slot < OffscreenBuffer::colorBufferCount ? slot : -1;
}

}  // namespace

bool OffscreenBuffer::bindTexture(int buffer) {
  const int slot = slotOf(buffer);
  if (slot < 0) return false;
  if (textureNames[slot] == 0) createTextureObject(slot);
  glBindTexture(textureTarget, textureNames[slot]);
  return pbuffer.bindTexImage(buffer);
}

void OffscreenBuffer::releaseTexture(int buffer) {
  const int slot = slotOf(buffer);
  if (slot < 0) return;
  glBindTexture(textureTarget, textureNames[slot]);
  pbuffer.releaseTexImage(buffer);
}
