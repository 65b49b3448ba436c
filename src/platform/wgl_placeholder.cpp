// Placeholder until the GLX stand-in lands: entry points straight from GLX.
#include <GL/glx.h>

#include "platform/platform.h"

WglProc wglGetProcAddress(const char* name) {
  return reinterpret_cast<WglProc>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}
