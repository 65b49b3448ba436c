// Start-up helpers that main runs in order: the extension check, which ends the program when a
// required extension is missing, and the initial GL state with the HDR targets on Varn
// hardware.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "gl/extensions.h"
#include "gpu/gpu.h"
#include "post/post.h"

namespace {

const char* const requiredExtensions =
    "GL_ARB_multitexture GL_NV_vertex_program GL_NV_fragment_program WGL_ARB_pbuffer "
    "WGL_ARB_pixel_format WGL_ARB_render_texture GL_NV_float_buffer GL_ARB_vertex_program "
    "GL_ARB_vertex_buffer_object GL_ARB_fragment_program GL_EXT_pixel_buffer_object "
    "GL_ARB_point_sprite GL_ARB_point_parameters ";

const char* const varnExtensions = "GL_NV_fragment_program2 GL_ATI_draw_buffers ";

}  // namespace

void checkExtensions(AppState& app) {
  const GLubyte* extensions = glGetString(GL_EXTENSIONS);
  std::printf("%s\n", extensions ? reinterpret_cast<const char*>(extensions) : "");
  // NOTE: flushed now, so that a redirected stdout still shows the string before any error.
  std::fflush(stdout);

  if (!initExtensions(requiredExtensions)) {
    std::fprintf(stderr, "Error - required extensions were not supported: %s",
                 unsupportedExtensions ? unsupportedExtensions : "");
    std::fprintf(stderr, "\nPress <enter> to quit.\n");
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
    std::exit(-1);
  }

  if (initExtensions(varnExtensions)) {
    std::fprintf(stderr, "Varn hardware detected\n");
    app.varnHardware = true;
    app.floatRendering = true;
  }
}

void initGraphics(AppState& app) {
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_DITHER);
  glClearColor(0, 0, 0, 1);
  if (app.varnHardware && !offscreenSnapshotOnly()) {
    createHdrTargets(app.hdrTargets, app.windowWidth, app.windowHeight);
    buildBlurPrograms(app.glowSigma, app.windowWidth, app.windowHeight);
  }
  glutReportErrors();
}
