// WGL contexts and device contexts on GLX 1.3. A rendering context is a GLX context made
// with the window's frame-buffer configuration; GLX shares objects only at creation, so the
// GLX context is made when wglShareLists names its partner, or at the first wglMakeCurrent.
// Making a context current with a pbuffer's device context puts it on the window's drawable
// and binds that context's framebuffer object for the pbuffer.
// Does not create or destroy the window or its context: freeglut owns both.
#include "platform/platform_internal.h"

#include <algorithm>

#include <X11/Xlib.h>

namespace {

// NOTE: the lists are never destroyed. The objects in them live until the process ends, and
// a list destroyed by an exit handler would leave them unreferenced before the exit is done.
std::vector<WglContextObject*>& contexts = *new std::vector<WglContextObject*>;
std::vector<WglDeviceContextObject*>& windowDeviceContexts =
    *new std::vector<WglDeviceContextObject*>;
std::vector<WglPbufferObject*>& pbuffers = *new std::vector<WglPbufferObject*>;

// What our own wglMakeCurrent made current last; trusted only while its GLX context is still
// the current one (freeglut may switch behind our back).
HGLRC madeCurrentContext = nullptr;
HDC madeCurrentDeviceContext = nullptr;

template <typename T>
bool contains(const std::vector<T*>& list, const void* item) {
  return item && std::find(list.begin(), list.end(), item) != list.end();
}

GLXFBConfig configOfContext(Display* display, GLXContext context) {
  int id = 0;
  int screen = 0;
  glXQueryContext(display, context, GLX_FBCONFIG_ID, &id);
  glXQueryContext(display, context, GLX_SCREEN, &screen);
  const int attribs[] = {GLX_FBCONFIG_ID, id, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attribs, &count);
  GLXFBConfig config = count > 0 ? configs[0] : nullptr;
  if (configs) XFree(configs);
  return config;
}

bool realise(HGLRC context, HGLRC shareWith) {
  if (context->glx) return true;
  if (!context->config) return false;
  context->glx = glXCreateNewContext(context->display, context->config, GLX_RGBA_TYPE,
                                     shareWith ? shareWith->glx : nullptr, True);
  return context->glx != nullptr;
}

bool madeCurrentIsCurrent() {
  return madeCurrentContext && madeCurrentContext->glx &&
         madeCurrentContext->glx == glXGetCurrentContext();
}

// The window device context of a drawable, made once.
HDC windowDeviceContext(Display* display, GLXDrawable drawable, GLXFBConfig config) {
  for (HDC dc : windowDeviceContexts)
    if (dc->display == display && dc->drawable == drawable) return dc;
  auto* dc = new WglDeviceContextObject;
  dc->display = display;
  dc->drawable = drawable;
  dc->config = config;
  windowDeviceContexts.push_back(dc);
  return dc;
}

GLuint makeFramebuffer(const WglPbufferObject& pbuffer) {
  const platform::DriverFunctions& f = platform::driverFunctions();
  GLuint framebuffer = 0;
  f.genFramebuffers(1, &framebuffer);
  f.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  platform::attachStorage(pbuffer);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  return framebuffer;
}

// NOTE: called right after the context became current on the device context's drawable.
void bindDrawTarget(HGLRC context, WglPbufferObject* pbuffer) {
  const platform::DriverFunctions& f = platform::driverFunctions();
  if (!context->staleFramebuffers.empty()) {
    f.deleteFramebuffers(static_cast<GLsizei>(context->staleFramebuffers.size()),
                         context->staleFramebuffers.data());
    context->staleFramebuffers.clear();
  }
  if (!pbuffer) {
    if (context->drawnPbuffer) f.bindFramebuffer(GL_FRAMEBUFFER, 0);
    context->drawnPbuffer = nullptr;
    return;
  }
  GLuint framebuffer = 0;
  for (const auto& entry : context->framebuffers)
    if (entry.first == pbuffer) framebuffer = entry.second;
  if (framebuffer) {
    f.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  } else {
    framebuffer = makeFramebuffer(*pbuffer);
    context->framebuffers.emplace_back(pbuffer, framebuffer);
  }
  context->drawnPbuffer = pbuffer;
}

}  // namespace

namespace platform {

bool isLiveContext(HGLRC context) { return contains(contexts, context); }

bool isLiveDeviceContext(HDC deviceContext) {
  if (contains(windowDeviceContexts, deviceContext)) return true;
  for (HPBUFFERARB pbuffer : pbuffers)
    if (&pbuffer->deviceContext == deviceContext) return true;
  return false;
}

bool isLivePbuffer(HPBUFFERARB pbuffer) { return contains(pbuffers, pbuffer); }

void registerPbuffer(HPBUFFERARB pbuffer) { pbuffers.push_back(pbuffer); }

void unregisterPbuffer(HPBUFFERARB pbuffer) {
  pbuffers.erase(std::remove(pbuffers.begin(), pbuffers.end(), pbuffer), pbuffers.end());
  const GLXContext current = glXGetCurrentContext();
  for (HGLRC context : contexts) {
    auto& list = context->framebuffers;
    for (auto entry = list.begin(); entry != list.end();) {
      if (entry->first != pbuffer) {
        ++entry;
        continue;
      }
      if (context->glx == current)
        driverFunctions().deleteFramebuffers(1, &entry->second);  // binding falls back to 0
      else
        context->staleFramebuffers.push_back(entry->second);
      entry = list.erase(entry);
    }
    if (context->drawnPbuffer == pbuffer) context->drawnPbuffer = nullptr;
  }
  if (madeCurrentDeviceContext == &pbuffer->deviceContext) madeCurrentDeviceContext = nullptr;
}

HGLRC currentContextObject() {
  const GLXContext glx = glXGetCurrentContext();
  if (!glx) return nullptr;
  for (HGLRC context : contexts)
    if (context->glx == glx) return context;
  // A context we did not make (the window's): wrap it once, never destroy it.
  auto* context = new WglContextObject;
  context->display = glXGetCurrentDisplay();
  context->config = configOfContext(context->display, glx);
  context->glx = glx;
  context->owned = false;
  context->everCurrent = true;
  contexts.push_back(context);
  return context;
}

}  // namespace platform

HGLRC wglGetCurrentContext() { return platform::currentContextObject(); }

HDC wglGetCurrentDC() {
  HGLRC context = platform::currentContextObject();
  if (!context) return nullptr;
  if (madeCurrentIsCurrent() && madeCurrentDeviceContext) return madeCurrentDeviceContext;
  return windowDeviceContext(glXGetCurrentDisplay(), glXGetCurrentDrawable(), context->config);
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC context) {
  if (!context) {
    if (Display* display = glXGetCurrentDisplay())
      glXMakeContextCurrent(display, None, None, nullptr);
    madeCurrentContext = nullptr;
    madeCurrentDeviceContext = nullptr;
    return 1;
  }
  if (!platform::isLiveContext(context) || !platform::isLiveDeviceContext(deviceContext)) return 0;
  if (deviceContext->pbuffer && !platform::driverCaps().framebufferObjects) return 0;
  if (!realise(context, nullptr)) return 0;
  if (!glXMakeContextCurrent(deviceContext->display, deviceContext->drawable,
                             deviceContext->drawable, context->glx))
    return 0;
  madeCurrentContext = context;
  madeCurrentDeviceContext = deviceContext;
  WglPbufferObject* pbuffer = deviceContext->pbuffer;
  if (!context->everCurrent) {
    context->everCurrent = true;
    // A new context starts with the size of its drawable, which for a pbuffer is not the
    // window's.
    if (pbuffer) {
      glViewport(0, 0, pbuffer->width, pbuffer->height);
      glScissor(0, 0, pbuffer->width, pbuffer->height);
    }
  }
  bindDrawTarget(context, pbuffer);
  return 1;
}

HGLRC wglCreateContext(HDC deviceContext) {
  if (!platform::isLiveDeviceContext(deviceContext) || !deviceContext->config) return nullptr;
  auto* context = new WglContextObject;
  context->display = deviceContext->display;
  context->config = deviceContext->config;
  contexts.push_back(context);
  return context;
}

BOOL wglDeleteContext(HGLRC context) {
  if (!platform::isLiveContext(context) || !context->owned) return 0;
  if (context->glx) {
    if (context->glx == glXGetCurrentContext()) {
      glXMakeContextCurrent(context->display, None, None, nullptr);
      madeCurrentContext = nullptr;
      madeCurrentDeviceContext = nullptr;
    }
    glXDestroyContext(context->display, context->glx);  // its framebuffer objects go with it
  }
  contexts.erase(std::remove(contexts.begin(), contexts.end(), context), contexts.end());
  if (madeCurrentContext == context) madeCurrentContext = nullptr;
  delete context;
  return 1;
}

// NOTE: the second context must not have been current yet: GLX shares only at creation.
BOOL wglShareLists(HGLRC first, HGLRC second) {
  if (!platform::isLiveContext(first) || !platform::isLiveContext(second)) return 0;
  if (second->glx || first == second) return 0;
  if (!realise(first, nullptr)) return 0;
  return realise(second, first) ? 1 : 0;
}

GLenum currentFrontBuffer() {
  if (madeCurrentIsCurrent() && madeCurrentDeviceContext && madeCurrentDeviceContext->pbuffer)
    return GL_COLOR_ATTACHMENT0;
  return GL_FRONT;
}
