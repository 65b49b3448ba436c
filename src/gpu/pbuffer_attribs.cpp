// Construction of a Pbuffer: its two attribute lists, before anything is created.
#include "gpu/gpu.h"

Pbuffer::Pbuffer(const char* modeText) : mode(modeText) {
  formatAttribs = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1};
  pbufferAttribs = {WGL_PBUFFER_LARGEST_ARB, 1};
  parseMode(modeText, formatAttribs, pbufferAttribs);
  formatAttribs.push_back(0);
  pbufferAttribs.push_back(0);
}
