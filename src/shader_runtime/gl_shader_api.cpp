// Fetches the shader-object entry points by name, from a table, and checks that the driver
// offers OpenGL 2.0 (GLSL) at all: on Mesa every name yields a pointer, so the version decides.
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "shader_runtime/gl_shader_api.h"

namespace vesk {

// One table for the whole process, which the binding code calls through. As a global it starts out
// zeroed, so its pointers are null until loadGlShaderApi has filled them.
GlShaderApi gl;

namespace {

struct EntryPoint {
  const char* name;
  void** slot;
};

// Drops the function's signature so that pointers of different types fit one table; writing
// through the result sets the member of gl itself.
template <typename T>
void** slotOf(T& pointer) {
  return reinterpret_cast<void**>(&pointer);
}

}  // namespace

// Needs a current GL context. It stops at the first failure, leaving the slots fetched before it
// filled, and sets missing only when it returns false.
bool loadGlShaderApi(std::string& missing) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  // Only the leading integer counts: "4.5" gives 4 and passes, "1.4" gives 1 and fails. Text that
  // doesn't begin with a number fails too, and a null version is reported as no context.
  if (!version || std::sscanf(version, "%d", &major) != 1 || major < 2) {
    missing =
        std::string("OpenGL 2.0 (the driver offers ") + (version ? version : "no context") + ")";
    return false;
  }
  // A function added to GlShaderApi needs a row here as well, or its pointer stays null.
  const EntryPoint table[] = {
      {"glCreateShader", slotOf(gl.createShader)},
      {"glShaderSource", slotOf(gl.shaderSource)},
      {"glCompileShader", slotOf(gl.compileShader)},
      {"glGetShaderiv", slotOf(gl.getShaderiv)},
      {"glGetShaderInfoLog", slotOf(gl.getShaderInfoLog)},
      {"glDeleteShader", slotOf(gl.deleteShader)},
      {"glCreateProgram", slotOf(gl.createProgram)},
      {"glAttachShader", slotOf(gl.attachShader)},
      {"glBindAttribLocation", slotOf(gl.bindAttribLocation)},
      {"glLinkProgram", slotOf(gl.linkProgram)},
      {"glGetProgramiv", slotOf(gl.getProgramiv)},
      {"glGetProgramInfoLog", slotOf(gl.getProgramInfoLog)},
      {"glDeleteProgram", slotOf(gl.deleteProgram)},
      {"glUseProgram", slotOf(gl.useProgram)},
      {"glGetUniformLocation", slotOf(gl.getUniformLocation)},
      {"glUniform1fv", slotOf(gl.uniform1fv)},
      {"glUniform2fv", slotOf(gl.uniform2fv)},
      {"glUniform3fv", slotOf(gl.uniform3fv)},
      {"glUniform4fv", slotOf(gl.uniform4fv)},
      {"glUniform1iv", slotOf(gl.uniform1iv)},
      {"glUniform2iv", slotOf(gl.uniform2iv)},
      {"glUniform3iv", slotOf(gl.uniform3iv)},
      {"glUniform4iv", slotOf(gl.uniform4iv)},
      {"glUniform1i", slotOf(gl.uniform1i)},
      {"glUniformMatrix2fv", slotOf(gl.uniformMatrix2fv)},
      {"glUniformMatrix3fv", slotOf(gl.uniformMatrix3fv)},
      {"glUniformMatrix4fv", slotOf(gl.uniformMatrix4fv)},
  };
  for (const EntryPoint& entry : table) {
    *entry.slot = reinterpret_cast<void*>(wglGetProcAddress(entry.name));
    if (!*entry.slot) {
      missing = entry.name;
      return false;
    }
  }
  return true;
}

}  // namespace vesk
