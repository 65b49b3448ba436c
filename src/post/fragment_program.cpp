// Loading of "!!FP1.0" fragment programs through the NV program entry points, with the
// driver's error position turned into a short excerpt of the text on stderr. A program that
// fails stays loaded and bound all the same: the caller uses it as it is.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gl/extensions.h"
#include "platform/platform.h"
#include "post/post.h"

GLuint loadFragmentProgram(GLenum target, const char* text) {
  GLuint name = 0;
  ext::glGenProgramsNV(1, &name);
  ext::glBindProgramNV(target, name);
  const GLsizei length = static_cast<GLsizei>(std::strlen(text));
  ext::glLoadProgramNV(target, name, length, reinterpret_cast<const GLubyte*>(text));
  const GLint errorPosition = fragmentProgramErrorPositionNV();
  if (errorPosition != -1) printProgramError(stderr, text, errorPosition);
  return name;
}

// NOTE: the excerpt starts ten characters before the error, holds at most thirty and never
// the last character of the text (the final newline of a generated program).
void printProgramError(std::FILE* stream, const char* text, int errorPosition) {
  std::fputs("program error:\n", stream);
  const int length = static_cast<int>(std::strlen(text));
  const int start = std::max(errorPosition - 10, 0);
  for (int i = start; i < start + 30 && i < length - 1; ++i) std::fprintf(stream, "%c", text[i]);
  std::fputs("\n", stream);
}
