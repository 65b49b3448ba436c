// The GL entry points beyond OpenGL 1.3 that the program calls by name, linked from libGL
// rather than fetched: the one list of what a driver's library must export for them. The
// extension entry points of the known-name table go through the loader (extensions.h) and the
// platform layer fetches its own; neither is listed here.
// It does not check that the driver offers them: the callers ask for the version or extension
// first (framebuffer objects, GLSL, compute shaders).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

extern "C" {

// OpenGL 1.4: blending of colour and alpha apart.
GLAPI void APIENTRY glBlendFuncSeparate(GLenum sourceRgb, GLenum destinationRgb, GLenum sourceAlpha,
                                        GLenum destinationAlpha);

// OpenGL 3.0 framebuffer objects.
GLAPI void APIENTRY glGenFramebuffers(GLsizei count, GLuint* framebuffers);
GLAPI void APIENTRY glBindFramebuffer(GLenum target, GLuint framebuffer);
GLAPI void APIENTRY glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget,
                                           GLuint texture, GLint level);

// OpenGL 2.0 shaders and programs.
GLAPI GLuint APIENTRY glCreateShader(GLenum type);
GLAPI void APIENTRY glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                   const GLint* lengths);
GLAPI void APIENTRY glCompileShader(GLuint shader);
GLAPI void APIENTRY glGetShaderiv(GLuint shader, GLenum name, GLint* value);
GLAPI void APIENTRY glDeleteShader(GLuint shader);
GLAPI GLuint APIENTRY glCreateProgram(void);
GLAPI void APIENTRY glAttachShader(GLuint program, GLuint shader);
GLAPI void APIENTRY glLinkProgram(GLuint program);
GLAPI void APIENTRY glGetProgramiv(GLuint program, GLenum name, GLint* value);
GLAPI void APIENTRY glGetAttachedShaders(GLuint program, GLsizei capacity, GLsizei* count,
                                         GLuint* shaders);
GLAPI void APIENTRY glUseProgram(GLuint program);
GLAPI void APIENTRY glDeleteProgram(GLuint program);
GLAPI GLint APIENTRY glGetUniformLocation(GLuint program, const GLchar* name);
GLAPI void APIENTRY glUniform1f(GLint location, GLfloat x);
GLAPI void APIENTRY glUniform2f(GLint location, GLfloat x, GLfloat y);
GLAPI void APIENTRY glUniform4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
GLAPI void APIENTRY glUniform1i(GLint location, GLint x);
GLAPI void APIENTRY glUniform2i(GLint location, GLint x, GLint y);
GLAPI void APIENTRY glUniform4i(GLint location, GLint x, GLint y, GLint z, GLint w);
GLAPI void APIENTRY glUniform1ui(GLint location, GLuint x);
GLAPI void APIENTRY glUniform3fv(GLint location, GLsizei count, const GLfloat* values);
GLAPI void APIENTRY glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                       const GLfloat* values);

// OpenGL 1.5 / 3.0 / 4.3 buffers and compute.
GLAPI void APIENTRY glGenBuffers(GLsizei count, GLuint* buffers);
GLAPI void APIENTRY glDeleteBuffers(GLsizei count, const GLuint* buffers);
GLAPI void APIENTRY glBindBuffer(GLenum target, GLuint buffer);
GLAPI void APIENTRY glBindBufferBase(GLenum target, GLuint index, GLuint buffer);
GLAPI void APIENTRY glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
GLAPI void* APIENTRY glMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length,
                                      GLbitfield access);
GLAPI GLboolean APIENTRY glUnmapBuffer(GLenum target);
GLAPI void APIENTRY glClearBufferData(GLenum target, GLenum internalFormat, GLenum format,
                                      GLenum type, const void* data);
GLAPI void APIENTRY glDispatchCompute(GLuint groupsX, GLuint groupsY, GLuint groupsZ);
GLAPI void APIENTRY glMemoryBarrier(GLbitfield barriers);

// OpenGL 1.5 / 3.0 / 4.5 queries, the framebuffer attachment query and the upload that names
// a texture rather than a binding.
GLAPI void APIENTRY glGenQueries(GLsizei count, GLuint* queries);
GLAPI void APIENTRY glDeleteQueries(GLsizei count, const GLuint* queries);
GLAPI void APIENTRY glBeginQuery(GLenum target, GLuint query);
GLAPI void APIENTRY glEndQuery(GLenum target);
GLAPI void APIENTRY glGetQueryiv(GLenum target, GLenum name, GLint* value);
GLAPI void APIENTRY glGetQueryObjectuiv(GLuint query, GLenum name, GLuint* value);
GLAPI void APIENTRY glGetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment,
                                                          GLenum name, GLint* value);
GLAPI void APIENTRY glGetTextureLevelParameteriv(GLuint texture, GLint level, GLenum name,
                                                 GLint* value);
GLAPI void APIENTRY glTextureSubImage2D(GLuint texture, GLint level, GLint x, GLint y,
                                        GLsizei width, GLsizei height, GLenum format, GLenum type,
                                        const void* pixels);
}
