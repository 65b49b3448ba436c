// What the stand-in advertises and hands out: the WGL extension string (GLX's extensions
// followed by the stand-in names in force) and wglGetProcAddress, which serves the
// stand-in's own functions by name before asking GLX.
// NOTE: Mesa's glXGetProcAddressARB returns a pointer for any name at all, so only the
// advertised names tell what is really there.
#include "platform/platform_internal.h"

#include <cstring>

#include <X11/Xlib.h>

namespace {

using platform::DriverCaps;

bool offscreenBuffers(const DriverCaps& caps) { return caps.framebufferObjects; }

bool floatBuffers(const DriverCaps& caps) {
  return caps.framebufferObjects && caps.has("GL_ARB_texture_float") &&
         caps.has("GL_ARB_texture_rectangle");
}

bool vertexProgramStandIn(const DriverCaps& caps) {
  return !caps.has("GL_NV_vertex_program") && caps.has("GL_ARB_fragment_program");
}

bool fragmentProgramStandIn(const DriverCaps& caps) { return caps.fragmentStandIn; }

// What the HDR path needs: rendering into 16-bit float targets and
// GLSL fragment shaders.
bool fragmentProgram2StandIn(const DriverCaps& caps) {
  const bool halfFloatTargets =
      caps.has("GL_ARB_texture_float") || caps.has("GL_ARB_half_float_pixel");
  const bool glslFragments = caps.has("GL_ARB_fragment_shader") || caps.glAtLeast(2, 0);
  return !caps.has("GL_NV_fragment_program2") && caps.framebufferObjects && halfFloatTargets &&
         glslFragments;
}

struct StandInName {
  const char* name;
  bool (*inForce)(const DriverCaps& caps);
};

const StandInName standInNames[] = {
    {"WGL_ARB_pixel_format", offscreenBuffers},
    {"WGL_ARB_pbuffer", offscreenBuffers},
    {"WGL_ARB_render_texture", offscreenBuffers},
    {"GL_NV_float_buffer", floatBuffers},
    {"GL_NV_vertex_program", vertexProgramStandIn},
    {"GL_NV_fragment_program", fragmentProgramStandIn},
    {"GL_NV_fragment_program2", fragmentProgram2StandIn},
};

bool always(const DriverCaps&) { return true; }

struct StandInFunction {
  const char* name;
  WglProc function;
  bool (*served)(const DriverCaps& caps);
};

template <typename Function>
WglProc proc(Function function) {
  return reinterpret_cast<WglProc>(function);
}

const StandInFunction standInFunctions[] = {
    {"wglGetExtensionsStringARB", proc(platform::wglGetExtensionsStringARB), always},
    {"wglGetPixelFormatAttribivARB", proc(platform::wglGetPixelFormatAttribivARB), always},
    {"wglGetPixelFormatAttribfvARB", proc(platform::wglGetPixelFormatAttribfvARB), always},
    {"wglChoosePixelFormatARB", proc(platform::wglChoosePixelFormatARB), always},
    {"wglCreatePbufferARB", proc(platform::wglCreatePbufferARB), always},
    {"wglGetPbufferDCARB", proc(platform::wglGetPbufferDCARB), always},
    {"wglReleasePbufferDCARB", proc(platform::wglReleasePbufferDCARB), always},
    {"wglDestroyPbufferARB", proc(platform::wglDestroyPbufferARB), always},
    {"wglQueryPbufferARB", proc(platform::wglQueryPbufferARB), always},
    {"wglBindTexImageARB", proc(platform::wglBindTexImageARB), always},
    {"wglReleaseTexImageARB", proc(platform::wglReleaseTexImageARB), always},
    {"wglSetPbufferAttribARB", proc(platform::wglSetPbufferAttribARB), always},
    // NOTE: the same decision as enabling and the error position (fp_programs.cpp), so that
    // programs live in the objects of the target they are enabled on.
    {"glGenProgramsNV", proc(platform::standInGenProgramsNV), fragmentProgramStandIn},
    {"glDeleteProgramsNV", proc(platform::standInDeleteProgramsNV), fragmentProgramStandIn},
    {"glBindProgramNV", proc(platform::standInBindProgramNV), fragmentProgramStandIn},
    {"glLoadProgramNV", proc(platform::standInLoadProgramNV), fragmentProgramStandIn},
};

std::string buildExtensionString(Display* display) {
  std::string text;
  if (const char* glx = glXQueryExtensionsString(display, DefaultScreen(display))) text = glx;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const DriverCaps& caps = platform::driverCaps();
  for (const auto& standIn : standInNames) {
    if (!standIn.inForce(caps)) continue;
    if (!text.empty()) text += ' ';
    text += standIn.name;
  }
  return text;
}

}  // namespace

namespace platform {

// Built once, from the first call made with a current context.
const char* wglGetExtensionsStringARB(HDC) {
  static std::string text;
  static bool built = false;
  if (!built) {
    Display* display = glXGetCurrentDisplay();
    if (!display || !driverCaps().known) return "";
    text = buildExtensionString(display);
    built = true;
  }
  return text.c_str();
}

WglProc standInFunction(const char* name, const DriverCaps& caps) {
  if (!name) return nullptr;
  for (const auto& function : standInFunctions)
    if (std::strcmp(function.name, name) == 0 && function.served(caps)) return function.function;
  return nullptr;
}

}  // namespace platform

WglProc wglGetProcAddress(const char* name) {
  if (!name) return nullptr;
  if (WglProc own = platform::standInFunction(name, platform::driverCaps())) return own;
  return reinterpret_cast<WglProc>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}
