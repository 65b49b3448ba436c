// A pixel buffer with its own context: creation over the WGL pbuffer extensions, the
// save-and-restore of the context that was current, and render-to-texture of its colour
// buffers. The constructor (the attribute lists) lives with the mode strings.
// Needs the extension loader's WGL entry points; creation needs the window's context current.
#include "gpu/gpu.h"
#include "gl/extensions.h"

bool Pbuffer::create(int requestedWidth, int requestedHeight) {
  if (!ext::wglChoosePixelFormatARB || !ext::wglCreatePbufferARB) return false;
  HDC windowDeviceContext = wglGetCurrentDC();
  HGLRC windowContext = wglGetCurrentContext();

  int pixelFormat = 0;
  unsigned formatCount = 0;
  ext::wglChoosePixelFormatARB(windowDeviceContext, formatAttribs.data(), nullptr, 1, &pixelFormat,
                               &formatCount);
  if (formatCount == 0) return false;

  pbufferHandle = ext::wglCreatePbufferARB(windowDeviceContext, pixelFormat, requestedWidth,
                                           requestedHeight, pbufferAttribs.data());
  if (!pbufferHandle) return false;
  deviceContext = ext::wglGetPbufferDCARB(pbufferHandle);
  if (!deviceContext) return false;
  renderContext = wglCreateContext(deviceContext);
  if (!renderContext) return false;
  if (!wglShareLists(windowContext, renderContext)) return false;

  int textureFormat = WGL_NO_TEXTURE_ARB;
  ext::wglQueryPbufferARB(pbufferHandle, WGL_TEXTURE_FORMAT_ARB, &textureFormat);
  renderToTexture = textureFormat != WGL_NO_TEXTURE_ARB;
  ext::wglQueryPbufferARB(pbufferHandle, WGL_PBUFFER_WIDTH_ARB, &width);
  ext::wglQueryPbufferARB(pbufferHandle, WGL_PBUFFER_HEIGHT_ARB, &height);
  return true;
}

void Pbuffer::makeCurrent() {
  if (isCurrent) return;
  savedContext = wglGetCurrentContext();
  savedDeviceContext = wglGetCurrentDC();
  wglMakeCurrent(deviceContext, renderContext);
  isCurrent = true;
}

void Pbuffer::restoreContext() {
  if (!isCurrent) return;
  wglMakeCurrent(savedDeviceContext, savedContext);
  savedContext = nullptr;
  savedDeviceContext = nullptr;
  isCurrent = false;
}

bool Pbuffer::bindTexImage(int buffer) {
  if (!renderToTexture) return false;
  return ext::wglBindTexImageARB(pbufferHandle, buffer) != 0;
}

bool Pbuffer::releaseTexImage(int buffer) {
  if (!renderToTexture) return false;
  return ext::wglReleaseTexImageARB(pbufferHandle, buffer) != 0;
}

// NOTE: a buffer still current when it goes is restored first, so that deleting its context
// does not leave the thread without one.
Pbuffer::~Pbuffer() {
  restoreContext();
  if (!pbufferHandle) return;
  wglDeleteContext(renderContext);
  ext::wglReleasePbufferDCARB(pbufferHandle, deviceContext);
  ext::wglDestroyPbufferARB(pbufferHandle);
}
