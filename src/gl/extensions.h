// The extension loader: which OpenGL and WGL extensions the driver offers, and the
// process-wide entry-point pointers of the 120 known names. Needs a current GL context.
// It does not decide what is required: the callers pass their lists and print the failures.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/platform.h"

// The GL extension string, one blank, the WGL extension string, one blank. Built by the first
// initExtensions call and kept for the whole run.
extern char* extensionString;
// After each initExtensions call with a list: the names that failed, each followed by a blank.
extern char* unsupportedExtensions;

// True when every name of the blank-, tab- or newline-separated list is advertised and complete.
bool initExtensions(const char* names);
bool isExtensionAdvertised(const char* name, const char* extensionString);
bool loadExtensionEntryPoints(const char* name);

// Where the loader asks the driver. Tests replace it with a fake; the default asks GL and the
// platform layer.
struct ExtensionDriver {
  const char* (*getString)(GLenum name);        // glGetString
  WglProc (*getProcAddress)(const char* name);  // wglGetProcAddress
};
void setExtensionDriver(const ExtensionDriver& driver);
// The driver that asks GL and the platform layer; tests put it back with setExtensionDriver.
const ExtensionDriver& defaultExtensionDriver();
// Forget extensionString and unsupportedExtensions (for tests only).
void resetExtensionLoader();

// The entry points that the system calls, typed as the registry gives them. The other entry
// points of the table are kept as untyped pointers inside the loader.
namespace ext {
extern PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
extern PFNGLGENPROGRAMSNVPROC glGenProgramsNV;
extern PFNGLLOADPROGRAMNVPROC glLoadProgramNV;
extern PFNGLBINDPROGRAMNVPROC glBindProgramNV;
extern PFNGLDELETEPROGRAMSNVPROC glDeleteProgramsNV;
extern PFNGLENABLEVERTEXATTRIBARRAYARBPROC glEnableVertexAttribArrayARB;
extern PFNGLDISABLEVERTEXATTRIBARRAYARBPROC glDisableVertexAttribArrayARB;
extern PFNGLVERTEXATTRIBPOINTERARBPROC glVertexAttribPointerARB;
extern PFNGLGENBUFFERSARBPROC glGenBuffersARB;
extern PFNGLBINDBUFFERARBPROC glBindBufferARB;
extern PFNGLBUFFERDATAARBPROC glBufferDataARB;
extern PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
extern PFNWGLCREATEPBUFFERARBPROC wglCreatePbufferARB;
extern PFNWGLGETPBUFFERDCARBPROC wglGetPbufferDCARB;
extern PFNWGLRELEASEPBUFFERDCARBPROC wglReleasePbufferDCARB;
extern PFNWGLDESTROYPBUFFERARBPROC wglDestroyPbufferARB;
extern PFNWGLQUERYPBUFFERARBPROC wglQueryPbufferARB;
extern PFNWGLCHOOSEPIXELFORMATARBPROC wglChoosePixelFormatARB;
extern PFNWGLBINDTEXIMAGEARBPROC wglBindTexImageARB;
extern PFNWGLRELEASETEXIMAGEARBPROC wglReleaseTexImageARB;
}  // namespace ext
