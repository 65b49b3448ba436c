// Shared between the files of the platform layer and nothing else: what the driver offers,
// the driver entry points the layer calls through pointers, and the objects behind the WGL
// handles. Needs GLX 1.3. Callers outside src/platform/ include platform.h only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include "platform/platform.h"
#include "platform/translation.h"

namespace platform {

// ---- The driver ---------------------------------------------------------------------------

// What the driver behind the current context offers, read once from the first context seen.
struct DriverCaps {
  bool known = false;  // false while no context has been current
  int glxMajor = 0;
  int glxMinor = 0;
  int glMajor = 0;
  int glMinor = 0;
  std::string glExtensions;  // the driver's own list, as glGetString gives it

  bool has(const char* name) const;
  bool glxAtLeast13() const { return glxMajor > 1 || (glxMajor == 1 && glxMinor >= 3); }
  bool glAtLeast(int major, int minor) const {
    return glMajor > major || (glMajor == major && glMinor >= minor);
  }
  // Derived once when the caps are read, since some are asked at every make-current.
  bool framebufferObjects = false;
  bool coreFramebufferObjects = false;  // unsuffixed entry points and a separate read binding
  bool floatTextures = false;
  bool rectangleTextures = false;
  bool pixelBufferObjects = false;
  bool fragmentStandIn = false;  // FP1.0 programs go through ARB_fragment_program
};

// Reads the caps from the current context the first time one is current.
const DriverCaps& driverCaps();
// The caps of a driver with this version and extension list (no GL call).
DriverCaps capsOf(const char* version, const char* extensions, int glxMajor, int glxMinor);

// Entry points beyond OpenGL 1.3, fetched once with glXGetProcAddressARB. The framebuffer
// functions are the unsuffixed ones or the EXT ones, whichever the driver offers.
struct DriverFunctions {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLBINDBUFFERARBPROC bindBuffer = nullptr;
  PFNGLGENPROGRAMSARBPROC genProgramsArb = nullptr;
  PFNGLDELETEPROGRAMSARBPROC deleteProgramsArb = nullptr;
  PFNGLBINDPROGRAMARBPROC bindProgramArb = nullptr;
  PFNGLPROGRAMSTRINGARBPROC programStringArb = nullptr;
  PFNGLGETPROGRAMIVARBPROC getProgramivArb = nullptr;
  PFNGLGENPROGRAMSNVPROC genProgramsNv = nullptr;
  PFNGLDELETEPROGRAMSNVPROC deleteProgramsNv = nullptr;
  PFNGLBINDPROGRAMNVPROC bindProgramNv = nullptr;
  PFNGLLOADPROGRAMNVPROC loadProgramNv = nullptr;
};

// NOTE: needs a current context the first time (to choose between unsuffixed and EXT names).
const DriverFunctions& driverFunctions();

// Saves the object bindings that creating textures, renderbuffers and framebuffers disturbs
// in the current context (texture of one target on the active unit, renderbuffer, draw and
// read framebuffer, pixel-unpack buffer) and puts them back when it goes out of scope.
class SavedBindings {
 public:
  explicit SavedBindings(GLenum textureTarget);
  ~SavedBindings();
  SavedBindings(const SavedBindings&) = delete;
  SavedBindings& operator=(const SavedBindings&) = delete;

 private:
  GLenum textureTarget;
  GLint texture = 0;
  GLint renderbuffer = 0;
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint unpackBuffer = 0;
};

// The texture-binding query that belongs to a texture target.
GLenum textureBindingQuery(GLenum target);

// ---- Handles ------------------------------------------------------------------------------

}  // namespace platform

// A drawable: the window's, or a pbuffer's (which draws through the window's drawable with
// the pbuffer's framebuffer object bound).
struct WglDeviceContextObject {
  Display* display = nullptr;
  GLXDrawable drawable = 0;
  GLXFBConfig config = nullptr;
  WglPbufferObject* pbuffer = nullptr;
};

struct WglPbufferObject {
  WglDeviceContextObject deviceContext;
  int width = 0;
  int height = 0;
  int textureFormat = WGL_NO_TEXTURE_ARB;  // as the attribute list asked
  int wglTextureTarget = WGL_NO_TEXTURE_ARB;
  GLenum textureTarget = GL_TEXTURE_2D;  // where the colour texture lives
  platform::PixelFormat format;
  GLuint colorTexture = 0;
  GLuint depthRenderbuffer = 0;
  // While wglBindTexImageARB holds the colour texture on a unit: which unit of which
  // context, and the caller's texture object it displaced there.
  bool bound = false;
  GLXContext boundContext = nullptr;
  GLenum boundUnit = GL_TEXTURE0;
  GLuint callerTexture = 0;
};

struct WglContextObject {
  Display* display = nullptr;
  GLXFBConfig config = nullptr;
  GLXContext glx = nullptr;  // made at wglShareLists or at first wglMakeCurrent
  bool owned = true;         // false for a context that freeglut made (the window's)
  bool everCurrent = false;
  WglPbufferObject* drawnPbuffer = nullptr;  // whose framebuffer object is bound in it
  std::vector<std::pair<WglPbufferObject*, GLuint>> framebuffers;  // one per pbuffer drawn
  std::vector<GLuint> staleFramebuffers;  // of destroyed pbuffers, deleted when next current
};

namespace platform {

// Registry of live handles, so that a stale or foreign handle is refused instead of followed.
bool isLiveContext(HGLRC context);
bool isLiveDeviceContext(HDC deviceContext);
bool isLivePbuffer(HPBUFFERARB pbuffer);
void registerPbuffer(HPBUFFERARB pbuffer);
// Removes the pbuffer from the registry and from every context's framebuffer list; the
// framebuffer names of contexts other than the current one are deleted when they next become
// current.
void unregisterPbuffer(HPBUFFERARB pbuffer);
// The handle of the current GLX context, null when none.
HGLRC currentContextObject();
// Attaches the pbuffer's colour texture (and depth renderbuffer) to the framebuffer object
// bound in the current context.
void attachStorage(const WglPbufferObject& pbuffer);

// The stand-in's WGL extension functions, served by wglGetProcAddress.
const char* wglGetExtensionsStringARB(HDC deviceContext);
BOOL wglChoosePixelFormatARB(HDC deviceContext, const int* intAttribs, const float* floatAttribs,
                             unsigned maxFormats, int* formats, unsigned* formatCount);
HPBUFFERARB wglCreatePbufferARB(HDC deviceContext, int pixelFormat, int width, int height,
                                const int* attribs);
HDC wglGetPbufferDCARB(HPBUFFERARB pbuffer);
int wglReleasePbufferDCARB(HPBUFFERARB pbuffer, HDC deviceContext);
BOOL wglDestroyPbufferARB(HPBUFFERARB pbuffer);
BOOL wglQueryPbufferARB(HPBUFFERARB pbuffer, int attribute, int* value);
BOOL wglBindTexImageARB(HPBUFFERARB pbuffer, int buffer);
BOOL wglReleaseTexImageARB(HPBUFFERARB pbuffer, int buffer);

BOOL wglGetPixelFormatAttribivARB(HDC deviceContext, int pixelFormat, int layerPlane,
                                  unsigned count, const int* attributes, int* values);
BOOL wglGetPixelFormatAttribfvARB(HDC deviceContext, int pixelFormat, int layerPlane,
                                  unsigned count, const int* attributes, float* values);
BOOL wglSetPbufferAttribARB(HPBUFFERARB pbuffer, const int* attributes);

// The pixel format of a number handed out by wglChoosePixelFormatARB; null for any other.
const PixelFormat* pixelFormatOf(int number);
// How many format numbers have been handed out so far.
int pixelFormatCount();

// The stand-in's own function of that name on a driver with these caps; null where the
// driver's is used.
WglProc standInFunction(const char* name, const DriverCaps& caps);

// ---- FP1.0 programs ----

// Where FP1.0 programs are enabled and bound: GL_FRAGMENT_PROGRAM_NV on a driver that has
// them, GL_FRAGMENT_PROGRAM_ARB under the stand-in.
GLenum fragmentProgramTarget(const DriverCaps& caps);

// The stand-in's entry points of the program-object functions.
void APIENTRY standInGenProgramsNV(GLsizei count, GLuint* programs);
void APIENTRY standInDeleteProgramsNV(GLsizei count, const GLuint* programs);
void APIENTRY standInBindProgramNV(GLenum target, GLuint program);
void APIENTRY standInLoadProgramNV(GLenum target, GLuint program, GLsizei length,
                                   const GLubyte* text);

}  // namespace platform
