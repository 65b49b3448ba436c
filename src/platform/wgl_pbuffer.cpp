// WGL pbuffers on framebuffer objects: a pbuffer is one colour texture (plus a depth
// renderbuffer when depth bits were asked for), made in the current context's shared object
// space; each context that draws into it gets its own framebuffer object (wgl_context.cpp).
// Render-to-texture binds that colour texture in place of the caller's texture object.
// Needs a current context sharing objects with the pbuffer's for every call but the queries.
#include "platform/platform_internal.h"

#include <algorithm>

namespace {

constexpr int WGL_PBUFFER_LOST_ARB = 0x2036;

bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

// The largest width and height that a colour texture of this target, a renderbuffer and the
// viewport all allow.
void maximumSize(GLenum target, int& width, int& height) {
  GLint textureSize = 0;
  GLint renderbufferSize = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(
      target == GL_TEXTURE_RECTANGLE ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE,
      &textureSize);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  width = std::min({textureSize, renderbufferSize, viewport[0]});
  height = std::min({textureSize, renderbufferSize, viewport[1]});
}

// Whether a framebuffer object of the pbuffer's storage is complete (made and deleted here).
bool storageComplete(const WglPbufferObject& pbuffer) {
  const platform::DriverFunctions& f = platform::driverFunctions();
  GLuint framebuffer = 0;
  f.genFramebuffers(1, &framebuffer);
  f.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  platform::attachStorage(pbuffer);
  const bool complete = f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  f.deleteFramebuffers(1, &framebuffer);
  return complete;
}

void deleteStorage(WglPbufferObject& pbuffer) {
  if (pbuffer.colorTexture) glDeleteTextures(1, &pbuffer.colorTexture);
  if (pbuffer.depthRenderbuffer)
    platform::driverFunctions().deleteRenderbuffers(1, &pbuffer.depthRenderbuffer);
  pbuffer.colorTexture = 0;
  pbuffer.depthRenderbuffer = 0;
}

// False, with nothing left made, when the driver cannot hold the storage (out of memory, or a
// framebuffer of it would be incomplete).
bool createStorage(WglPbufferObject& pbuffer) {
  const GLenum target = pbuffer.textureTarget;
  const platform::DriverFunctions& f = platform::driverFunctions();
  platform::SavedBindings saved(target);
  // NOTE: errors raised before are not ours to report; only what the allocations raise counts.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glGenTextures(1, &pbuffer.colorTexture);
  glBindTexture(target, pbuffer.colorTexture);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // One level only, so that a mipmap filter carried over from the caller still samples it.
  if (target == GL_TEXTURE_2D) glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(target, 0, pbuffer.format.colorFormat, pbuffer.width, pbuffer.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  if (pbuffer.format.depthFormat) {
    f.genRenderbuffers(1, &pbuffer.depthRenderbuffer);
    f.bindRenderbuffer(GL_RENDERBUFFER, pbuffer.depthRenderbuffer);
    f.renderbufferStorage(GL_RENDERBUFFER, pbuffer.format.depthFormat, pbuffer.width,
                          pbuffer.height);
  }
  if (glGetError() == GL_NO_ERROR && storageComplete(pbuffer)) return true;
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  deleteStorage(pbuffer);
  return false;
}

// The sampling state that render-to-texture carries from the caller's texture object to the
// colour texture and back.
struct SamplingState {
  GLint minFilter = 0;
  GLint magFilter = 0;
  GLint wrapS = 0;
  GLint wrapT = 0;
};

const std::pair<GLenum, GLint SamplingState::*> samplingParameters[] = {
    {GL_TEXTURE_MIN_FILTER, &SamplingState::minFilter},
    {GL_TEXTURE_MAG_FILTER, &SamplingState::magFilter},
    {GL_TEXTURE_WRAP_S, &SamplingState::wrapS},
    {GL_TEXTURE_WRAP_T, &SamplingState::wrapT},
};

SamplingState readSampling(GLenum target) {
  SamplingState state;
  for (const auto& parameter : samplingParameters)
    glGetTexParameteriv(target, parameter.first, &(state.*parameter.second));
  return state;
}

void writeSampling(GLenum target, const SamplingState& state) {
  for (const auto& parameter : samplingParameters)
    glTexParameteri(target, parameter.first, state.*parameter.second);
}

GLuint boundTexture(GLenum target) {
  GLint name = 0;
  glGetIntegerv(platform::textureBindingQuery(target), &name);
  return static_cast<GLuint>(name);
}

}  // namespace

namespace platform {

HPBUFFERARB wglCreatePbufferARB(HDC deviceContext, int pixelFormat, int width, int height,
                                const int* attribs) {
  const PixelFormat* format = pixelFormatOf(pixelFormat);
  PbufferRequest request;
  if (!isLiveDeviceContext(deviceContext) || !format || !glXGetCurrentContext()) return nullptr;
  if (!readPbufferAttribs(attribs, request) || width <= 0 || height <= 0) return nullptr;
  const DriverCaps& caps = driverCaps();
  const bool rectangle = request.textureTarget == WGL_TEXTURE_RECTANGLE_NV;
  if (rectangle && !caps.rectangleTextures) return nullptr;
  const GLenum target = rectangle ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;

  int maxWidth = 0;
  int maxHeight = 0;
  maximumSize(target, maxWidth, maxHeight);
  if ((width > maxWidth || height > maxHeight) && !request.largest) return nullptr;
  width = std::min(width, maxWidth);
  height = std::min(height, maxHeight);
  const bool anySize =
      rectangle || caps.glAtLeast(2, 0) || caps.has("GL_ARB_texture_non_power_of_two");
  if (!anySize && !(isPowerOfTwo(width) && isPowerOfTwo(height))) return nullptr;

  auto* pbuffer = new WglPbufferObject;
  pbuffer->deviceContext = *deviceContext;
  pbuffer->deviceContext.pbuffer = pbuffer;
  pbuffer->width = width;
  pbuffer->height = height;
  pbuffer->textureFormat = request.textureFormat;
  pbuffer->wglTextureTarget = request.textureTarget;
  pbuffer->textureTarget = target;
  pbuffer->format = *format;
  if (!createStorage(*pbuffer)) {
    delete pbuffer;
    return nullptr;
  }
  registerPbuffer(pbuffer);
  return pbuffer;
}

HDC wglGetPbufferDCARB(HPBUFFERARB pbuffer) {
  return isLivePbuffer(pbuffer) ? &pbuffer->deviceContext : nullptr;
}

int wglReleasePbufferDCARB(HPBUFFERARB pbuffer, HDC deviceContext) {
  return isLivePbuffer(pbuffer) && deviceContext == &pbuffer->deviceContext ? 1 : 0;
}

// NOTE: the colour texture and depth renderbuffer are deleted in the current context, which
// must share objects with the one that made them.
BOOL wglDestroyPbufferARB(HPBUFFERARB pbuffer) {
  if (!isLivePbuffer(pbuffer)) return 0;
  unregisterPbuffer(pbuffer);
  if (glXGetCurrentContext()) deleteStorage(*pbuffer);
  delete pbuffer;
  return 1;
}

BOOL wglQueryPbufferARB(HPBUFFERARB pbuffer, int attribute, int* value) {
  if (!isLivePbuffer(pbuffer) || !value) return 0;
  const std::pair<int, int> answers[] = {
      {WGL_PBUFFER_WIDTH_ARB, pbuffer->width},
      {WGL_PBUFFER_HEIGHT_ARB, pbuffer->height},
      {WGL_TEXTURE_FORMAT_ARB, pbuffer->textureFormat},
      {WGL_TEXTURE_TARGET_ARB, pbuffer->wglTextureTarget},
      {WGL_MIPMAP_TEXTURE_ARB, 0},
      {WGL_PBUFFER_LOST_ARB, 0},
  };
  for (const auto& answer : answers) {
    if (answer.first == attribute) {
      *value = answer.second;
      return 1;
    }
  }
  return 0;
}

// Puts the colour texture on the active unit in place of the caller's texture object, with
// the caller's filters and wrapping. Only the front-left buffer exists.
BOOL wglBindTexImageARB(HPBUFFERARB pbuffer, int buffer) {
  if (!isLivePbuffer(pbuffer) || pbuffer->textureFormat == WGL_NO_TEXTURE_ARB) return 0;
  if (buffer != WGL_FRONT_LEFT_ARB || pbuffer->bound || !glXGetCurrentContext()) return 0;
  const GLenum target = pbuffer->textureTarget;
  GLint unit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  pbuffer->callerTexture = boundTexture(target);
  const SamplingState sampling = readSampling(target);
  glBindTexture(target, pbuffer->colorTexture);
  writeSampling(target, sampling);
  pbuffer->bound = true;
  pbuffer->boundContext = glXGetCurrentContext();
  pbuffer->boundUnit = static_cast<GLenum>(unit);
  return 1;
}

// Gives the unit that the bind used its caller's texture object back (unless the caller has
// bound another one there since), with the sampling state set while the image was bound.
BOOL wglReleaseTexImageARB(HPBUFFERARB pbuffer, int buffer) {
  if (!isLivePbuffer(pbuffer) || !pbuffer->bound || buffer != WGL_FRONT_LEFT_ARB) return 0;
  pbuffer->bound = false;
  if (pbuffer->boundContext != glXGetCurrentContext()) return 1;
  const GLenum target = pbuffer->textureTarget;
  GLint activeUnit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  if (static_cast<GLenum>(activeUnit) != pbuffer->boundUnit) glActiveTexture(pbuffer->boundUnit);
  const GLuint onUnit = boundTexture(target);
  const GLuint keep = onUnit == pbuffer->colorTexture ? pbuffer->callerTexture : onUnit;
  glBindTexture(target, pbuffer->colorTexture);
  const SamplingState sampling = readSampling(target);
  glBindTexture(target, pbuffer->callerTexture);
  writeSampling(target, sampling);
  glBindTexture(target, keep);
  if (static_cast<GLenum>(activeUnit) != pbuffer->boundUnit) glActiveTexture(activeUnit);
  return 1;
}

void attachStorage(const WglPbufferObject& pbuffer) {
  const DriverFunctions& f = driverFunctions();
  f.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, pbuffer.textureTarget,
                         pbuffer.colorTexture, 0);
  if (pbuffer.depthRenderbuffer) {
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              pbuffer.depthRenderbuffer);
    if (pbuffer.format.depthFormat == GL_DEPTH24_STENCIL8)
      f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                pbuffer.depthRenderbuffer);
  }
}

}  // namespace platform
