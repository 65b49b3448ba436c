// Placeholder loader: fetches the called entry points by name. Replaced by the table-driven
// loader.
#include <cstring>

#include "gl/extensions.h"

char* extensionString = nullptr;
char* unsupportedExtensions = nullptr;

namespace ext {
PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
PFNGLGENPROGRAMSNVPROC glGenProgramsNV;
PFNGLLOADPROGRAMNVPROC glLoadProgramNV;
PFNGLBINDPROGRAMNVPROC glBindProgramNV;
PFNGLDELETEPROGRAMSNVPROC glDeleteProgramsNV;
PFNGLENABLEVERTEXATTRIBARRAYARBPROC glEnableVertexAttribArrayARB;
PFNGLDISABLEVERTEXATTRIBARRAYARBPROC glDisableVertexAttribArrayARB;
PFNGLVERTEXATTRIBPOINTERARBPROC glVertexAttribPointerARB;
PFNGLGENBUFFERSARBPROC glGenBuffersARB;
PFNGLBINDBUFFERARBPROC glBindBufferARB;
PFNGLBUFFERDATAARBPROC glBufferDataARB;
PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
PFNWGLCREATEPBUFFERARBPROC wglCreatePbufferARB;
PFNWGLGETPBUFFERDCARBPROC wglGetPbufferDCARB;
PFNWGLRELEASEPBUFFERDCARBPROC wglReleasePbufferDCARB;
PFNWGLDESTROYPBUFFERARBPROC wglDestroyPbufferARB;
PFNWGLQUERYPBUFFERARBPROC wglQueryPbufferARB;
PFNWGLCHOOSEPIXELFORMATARBPROC wglChoosePixelFormatARB;
PFNWGLBINDTEXIMAGEARBPROC wglBindTexImageARB;
PFNWGLRELEASETEXIMAGEARBPROC wglReleaseTexImageARB;
}  // namespace ext

#define FETCH(name) ext::name = reinterpret_cast<decltype(ext::name)>(wglGetProcAddress(#name))

bool initExtensions(const char*) {
  FETCH(glActiveTextureARB);
  FETCH(glGenProgramsNV);
  FETCH(glLoadProgramNV);
  FETCH(glBindProgramNV);
  FETCH(glDeleteProgramsNV);
  FETCH(glEnableVertexAttribArrayARB);
  FETCH(glDisableVertexAttribArrayARB);
  FETCH(glVertexAttribPointerARB);
  FETCH(glGenBuffersARB);
  FETCH(glBindBufferARB);
  FETCH(glBufferDataARB);
  FETCH(glDeleteBuffersARB);
  FETCH(wglCreatePbufferARB);
  FETCH(wglGetPbufferDCARB);
  FETCH(wglReleasePbufferDCARB);
  FETCH(wglDestroyPbufferARB);
  FETCH(wglQueryPbufferARB);
  FETCH(wglChoosePixelFormatARB);
  FETCH(wglBindTexImageARB);
  FETCH(wglReleaseTexImageARB);
  return true;
}
