// The OpenGL 2.0 shader-object entry points that the runtime calls, fetched by name through
// the platform's entry-point query when a runtime context is created.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace vesk {

struct GlShaderApi {
  PFNGLCREATESHADERPROC createShader;
  PFNGLSHADERSOURCEPROC shaderSource;
  PFNGLCOMPILESHADERPROC compileShader;
  PFNGLGETSHADERIVPROC getShaderiv;
  PFNGLGETSHADERINFOLOGPROC getShaderInfoLog;
  PFNGLDELETESHADERPROC deleteShader;
  PFNGLCREATEPROGRAMPROC createProgram;
  PFNGLATTACHSHADERPROC attachShader;
  PFNGLBINDATTRIBLOCATIONPROC bindAttribLocation;
  PFNGLLINKPROGRAMPROC linkProgram;
  PFNGLGETPROGRAMIVPROC getProgramiv;
  PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog;
  PFNGLDELETEPROGRAMPROC deleteProgram;
  PFNGLUSEPROGRAMPROC useProgram;
  PFNGLGETUNIFORMLOCATIONPROC getUniformLocation;
  PFNGLUNIFORM1FVPROC uniform1fv;
  PFNGLUNIFORM2FVPROC uniform2fv;
  PFNGLUNIFORM3FVPROC uniform3fv;
  PFNGLUNIFORM4FVPROC uniform4fv;
  PFNGLUNIFORM1IVPROC uniform1iv;
  PFNGLUNIFORM2IVPROC uniform2iv;
  PFNGLUNIFORM3IVPROC uniform3iv;
  PFNGLUNIFORM4IVPROC uniform4iv;
  PFNGLUNIFORM1IPROC uniform1i;
  PFNGLUNIFORMMATRIX2FVPROC uniformMatrix2fv;
  PFNGLUNIFORMMATRIX3FVPROC uniformMatrix3fv;
  PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv;
};

extern GlShaderApi gl;

// Fetches every entry point; on failure names the first missing one in `missing`. Needs a
// current GL context of version 2.0 or later.
bool loadGlShaderApi(std::string& missing);

}  // namespace vesk
