// The platform layer: the WGL facilities that the offscreen buffers and the extension loader
// call, implemented on GLX 1.3 and framebuffer objects, plus the FP1.0 fragment-program
// stand-in. Only this folder includes GLX or X11 headers and knows that framebuffer objects
// stand behind the offscreen buffers. It does not create the window: freeglut does.
#pragma once

#include <GL/gl.h>

// Opaque handles, our own types.
struct WglContextObject;
struct WglDeviceContextObject;
struct WglPbufferObject;
using HGLRC = WglContextObject*;
using HDC = WglDeviceContextObject*;
using HPBUFFERARB = WglPbufferObject*;
using BOOL = int;
using WglProc = void (*)();

// WGL attribute names and values, with their registry values.
enum : int {
  WGL_DRAW_TO_PBUFFER_ARB = 0x202D,
  WGL_SUPPORT_OPENGL_ARB = 0x2010,
  WGL_DOUBLE_BUFFER_ARB = 0x2011,
  WGL_PIXEL_TYPE_ARB = 0x2013,
  WGL_RED_BITS_ARB = 0x2015,
  WGL_GREEN_BITS_ARB = 0x2017,
  WGL_BLUE_BITS_ARB = 0x2019,
  WGL_ALPHA_BITS_ARB = 0x201B,
  WGL_DEPTH_BITS_ARB = 0x2022,
  WGL_STENCIL_BITS_ARB = 0x2023,
  WGL_AUX_BUFFERS_ARB = 0x2024,
  WGL_TYPE_RGBA_ARB = 0x202B,
  WGL_PBUFFER_LARGEST_ARB = 0x2033,
  WGL_PBUFFER_WIDTH_ARB = 0x2034,
  WGL_PBUFFER_HEIGHT_ARB = 0x2035,
  WGL_SAMPLE_BUFFERS_ARB = 0x2041,
  WGL_SAMPLES_ARB = 0x2042,
  WGL_BIND_TO_TEXTURE_RGB_ARB = 0x2070,
  WGL_BIND_TO_TEXTURE_RGBA_ARB = 0x2071,
  WGL_TEXTURE_FORMAT_ARB = 0x2072,
  WGL_TEXTURE_TARGET_ARB = 0x2073,
  WGL_MIPMAP_TEXTURE_ARB = 0x2074,
  WGL_TEXTURE_RGB_ARB = 0x2075,
  WGL_TEXTURE_RGBA_ARB = 0x2076,
  WGL_NO_TEXTURE_ARB = 0x2077,
  WGL_TEXTURE_CUBE_MAP_ARB = 0x2078,
  WGL_TEXTURE_2D_ARB = 0x207A,
  WGL_FRONT_LEFT_ARB = 0x2083,
  WGL_FRONT_RIGHT_ARB = 0x2084,
  WGL_BACK_LEFT_ARB = 0x2085,
  WGL_BACK_RIGHT_ARB = 0x2086,
  WGL_AUX0_ARB = 0x2087,
  WGL_AUX9_ARB = 0x2090,
  WGL_TEXTURE_RECTANGLE_NV = 0x20A2,
  WGL_BIND_TO_TEXTURE_DEPTH_NV = 0x20A3,
  WGL_DEPTH_TEXTURE_FORMAT_NV = 0x20A5,
  WGL_TEXTURE_DEPTH_COMPONENT_NV = 0x20A6,
  WGL_FLOAT_COMPONENTS_NV = 0x20B0,
  WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_R_NV = 0x20B1,
  WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RG_NV = 0x20B2,
  WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGB_NV = 0x20B3,
  WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGBA_NV = 0x20B4,
  WGL_TEXTURE_FLOAT_R_NV = 0x20B5,
  WGL_TEXTURE_FLOAT_RG_NV = 0x20B6,
  WGL_TEXTURE_FLOAT_RGB_NV = 0x20B7,
  WGL_TEXTURE_FLOAT_RGBA_NV = 0x20B8,
  WGL_TYPE_RGBA_FLOAT_ATI = 0x21A0,
};

// WGL core.
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
BOOL wglMakeCurrent(HDC deviceContext, HGLRC context);
HGLRC wglCreateContext(HDC deviceContext);
BOOL wglDeleteContext(HGLRC context);
BOOL wglShareLists(HGLRC first, HGLRC second);
// Serves the stand-in's own functions by name first, then the driver's.
WglProc wglGetProcAddress(const char* name);

// Prototypes of the WGL extension functions that wglGetProcAddress serves.
using PFNWGLGETEXTENSIONSSTRINGARBPROC = const char* (*)(HDC);
using PFNWGLCHOOSEPIXELFORMATARBPROC = BOOL (*)(HDC, const int* intAttribs,
                                                const float* floatAttribs, unsigned maxFormats,
                                                int* formats, unsigned* formatCount);
using PFNWGLCREATEPBUFFERARBPROC = HPBUFFERARB (*)(HDC, int pixelFormat, int width, int height,
                                                   const int* attribs);
using PFNWGLGETPBUFFERDCARBPROC = HDC (*)(HPBUFFERARB);
using PFNWGLRELEASEPBUFFERDCARBPROC = int (*)(HPBUFFERARB, HDC);
using PFNWGLDESTROYPBUFFERARBPROC = BOOL (*)(HPBUFFERARB);
using PFNWGLQUERYPBUFFERARBPROC = BOOL (*)(HPBUFFERARB, int attribute, int* value);
using PFNWGLBINDTEXIMAGEARBPROC = BOOL (*)(HPBUFFERARB, int buffer);
using PFNWGLRELEASETEXIMAGEARBPROC = BOOL (*)(HPBUFFERARB, int buffer);

// Whether `name` is a whole name of the blank-separated extension list `list` (null: false).
bool extensionListHas(const char* list, const char* name);
// Whether the current context's driver offers the extension itself (glGetString's list,
// without the stand-in's names).
bool driverHasExtension(const char* name);
// Whether the current context's renderer rasterises on the processor (by the names that
// software drivers give as the renderer).
bool softwareRenderer();

// The colour buffer to name where a pass would say GL_FRONT: GL_COLOR_ATTACHMENT0 while an
// offscreen buffer backed by a framebuffer object is current, GL_FRONT otherwise.
GLenum currentFrontBuffer();

// FP1.0 fragment programs: enable or disable GL_FRAGMENT_PROGRAM_NV natively, or its
// ARB_fragment_program translation under the stand-in.
void enableFragmentProgramNV(bool enable);
// GL_PROGRAM_ERROR_POSITION_NV of the last program load: a byte of the FP1.0 text, -1 on success.
GLint fragmentProgramErrorPositionNV();
