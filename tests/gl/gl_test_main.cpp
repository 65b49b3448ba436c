// Test main for the GL tests: one freeglut window whose context stays current.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "gl/extensions.h"
#include "gl_context.h"
#include "ifs/ifs.h"

namespace testgl {

void pumpEvents() {
  // A fixed number of rounds handles what is pending without waiting for more, so this returns
  // even when no event comes.
  for (int i = 0; i < 5; ++i) glutMainLoopEvent();
}

bool loadRequiredExtensions() {
  return initExtensions(
      "GL_ARB_multitexture GL_NV_vertex_program GL_NV_fragment_program WGL_ARB_pbuffer "
      "WGL_ARB_pixel_format WGL_ARB_render_texture GL_NV_float_buffer GL_ARB_vertex_program "
      "GL_ARB_vertex_buffer_object GL_ARB_fragment_program GL_EXT_pixel_buffer_object "
      "GL_ARB_point_sprite GL_ARB_point_parameters ");
}

std::vector<float> readPixelsRgba(int x, int y, int width, int height) {
  // Widening the first factor makes the whole product size_t, so a large area does not overflow
  // int.
  std::vector<float> pixels(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_FLOAT, pixels.data());
  return pixels;
}

// Returns the oldest error, or 0 when there is none, and clears the rest so that the next check
// starts fresh.
GLenum drainErrors() {
  GLenum first = 0;
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
    if (!first) first = e;
  return first;
}

}  // namespace testgl

int main(int argc, char** argv) {
  // Takes the gtest flags out of argv before glutInit reads what remains.
  testing::InitGoogleTest(&argc, argv);
  // The tests read flames against the shipped update program's variations, as the program does.
  loadVariationNames();
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(testgl::windowSize, testgl::windowSize);
  glutCreateWindow("emberlace tests");
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  // freeglut stops the program if it handles events for a window without a display callback, so
  // this must precede pumpEvents().
  glutDisplayFunc([] {});
  testgl::pumpEvents();
  // Needs the current context that glutCreateWindow made.
  testgl::loadRequiredExtensions();
  return RUN_ALL_TESTS();
}
