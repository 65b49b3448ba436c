// Program objects of FP1.0 fragment programs. Where the driver has them natively the program
// uses them as they are; otherwise the four program-object entry points below stand in,
// loading the FP1.0 text translated into ARB_fragment_program. Only fragment programs are
// translated: loading a vertex program through the stand-in is refused.
// NOTE: a text that the translator refuses raises no GL error; the error position says it.
// A translated text that the driver refuses leaves the driver's GL_INVALID_OPERATION, as a
// native load would.
#include "platform/platform_internal.h"

namespace {

// GL_PROGRAM_ERROR_POSITION_NV of the last load through the stand-in.
GLint standInErrorPosition = -1;

// Fragment programs of the stand-in live on the ARB target; other targets keep their value
// (the vertex program targets of both extensions are the same).
GLenum arbTarget(GLenum target) {
  return target == GL_FRAGMENT_PROGRAM_NV ? GL_FRAGMENT_PROGRAM_ARB : target;
}

}  // namespace

namespace platform {

void APIENTRY standInGenProgramsNV(GLsizei count, GLuint* programs) {
  driverFunctions().genProgramsArb(count, programs);
}

void APIENTRY standInDeleteProgramsNV(GLsizei count, const GLuint* programs) {
  driverFunctions().deleteProgramsArb(count, programs);
}

void APIENTRY standInBindProgramNV(GLenum target, GLuint program) {
  driverFunctions().bindProgramArb(arbTarget(target), program);
}

// Loads into the named program without disturbing the program bound to the target.
void APIENTRY standInLoadProgramNV(GLenum target, GLuint program, GLsizei length,
                                   const GLubyte* text) {
  if (target != GL_FRAGMENT_PROGRAM_NV) {
    standInErrorPosition = 0;
    return;
  }
  const FpTranslation translation = translateFp10(reinterpret_cast<const char*>(text), length);
  if (!translation.ok) {
    standInErrorPosition = translation.errorPosition;
    return;
  }
  const DriverFunctions& f = driverFunctions();
  GLint previous = 0;
  f.getProgramivArb(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &previous);
  f.bindProgramArb(GL_FRAGMENT_PROGRAM_ARB, program);
  f.programStringArb(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                     static_cast<GLsizei>(translation.arbText.size()), translation.arbText.data());
  GLint arbPosition = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &arbPosition);
  standInErrorPosition = arbPosition < 0 ? -1 : translation.fpPositionOfArbByte(arbPosition);
  f.bindProgramArb(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(previous));
}

GLenum fragmentProgramTarget(const DriverCaps& caps) {
  return caps.fragmentStandIn ? GL_FRAGMENT_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_NV;
}

}  // namespace platform

void enableFragmentProgramNV(bool enable) {
  const GLenum target = platform::fragmentProgramTarget(platform::driverCaps());
  if (enable)
    glEnable(target);
  else
    glDisable(target);
}

GLint fragmentProgramErrorPositionNV() {
  if (platform::driverCaps().fragmentStandIn) return standInErrorPosition;
  GLint position = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_NV, &position);
  return position;
}
