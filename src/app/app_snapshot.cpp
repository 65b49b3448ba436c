// The --snapshot option: after the requested frames, the finished picture in the window's
// back buffer (tone mapping and overlays included) is written as an RGB PNG, carrying the
// scene in its "flam3_genome" text chunk, and the program ends. Called by the frame just
// before the buffer swap.
#include <GL/freeglut.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "assets/assets.h"
#include "gl/extensions.h"
#include "scene/scene.h"

namespace {

int framesDrawn = 0;

}  // namespace

void snapshotAfterFrame() {
  if (!commandLine.snapshotPath || ++framesDrawn < commandLine.frames) return;

  int width = glutGet(GLUT_WINDOW_WIDTH);
  int height = glutGet(GLUT_WINDOW_HEIGHT);
  std::vector<unsigned char> pixels(static_cast<size_t>(width > 0 ? width : 0) *
                                    static_cast<size_t>(height > 0 ? height : 0) * 3);
  if (ext::glBindBufferARB) ext::glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!pixels.empty()) glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

  std::string error;
  const PngText scene{"flam3_genome", formatFlames({captureScene()}, true)};
  if (!writePngRgb(commandLine.snapshotPath, width, height, pixels.data(), error, &scene)) {
    std::fprintf(stderr, "emberlace: cannot write snapshot '%s': %s\n", commandLine.snapshotPath,
                 error.c_str());
    std::exit(1);
  }
  std::fflush(stdout);
  std::exit(0);
}
