// The --snapshot option: after the requested frames, the finished picture in the window's
// back buffer (tone mapping and overlays included) is written as an RGB PNG, carrying the
// scene in its "flam3_genome" text chunk, and the program ends. With --size or --quality the
// picture is rendered offscreen instead, at that size (the window's by default) and quality,
// without overlays, at the start of the frame that would have shown it. Called by the frame.
#include <GL/freeglut.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "assets/assets.h"
#include "gl/extensions.h"
#include "render/render.h"
#include "scene/scene.h"

namespace {

int framesDrawn = 0;

void writeSnapshot(AppState& app, int width, int height, const unsigned char* pixels) {
  std::string error;
  const PngText scene{"flam3_genome", formatFlames({captureScene(app)}, true)};
  if (!writePngRgb(commandLine.snapshotPath, width, height, pixels, error, &scene)) {
    std::fprintf(stderr, "emberlace: cannot write snapshot '%s': %s\n", commandLine.snapshotPath,
                 error.c_str());
    std::exit(1);
  }
  std::fflush(stdout);
  std::exit(0);
}

void showProgress(std::int64_t framesDone, std::int64_t framesTotal, double samplesDrawn,
                  double secondsElapsed, void* line) {
  static_cast<ProgressLine*>(line)->update(framesDone, framesTotal, samplesDrawn, secondsElapsed);
}

void renderSnapshot(AppState& app) {
  RenderRequest request;
  request.width = commandLine.renderWidth > 0 ? commandLine.renderWidth : app.windowWidth;
  request.height = commandLine.renderHeight > 0 ? commandLine.renderHeight : app.windowHeight;
  request.quality = commandLine.quality;
  std::vector<unsigned char> pixels;
  std::string error;
  ProgressLine line(stderr);
  if (!renderScene(renderState(app, request.width, request.height), request, pixels, error,
                   showProgress, &line)) {
    std::fprintf(stderr, "emberlace: cannot render the snapshot: %s\n", error.c_str());
    std::exit(1);
  }
  writeSnapshot(app, request.width, request.height, pixels.data());
}

bool rendersOffscreen() {
  return commandLine.snapshotPath && (commandLine.renderWidth > 0 || commandLine.quality > 0);
}

}  // namespace

bool offscreenSnapshotOnly() {
  return rendersOffscreen() && commandLine.frames <= 1 && !commandLine.benchmark &&
         commandLine.animateFrames <= 0;
}

// NOTE: the render restarts the particles and reads the camera's target, so the window's own
// drawing of this frame would change nothing in it.
void renderDueOffscreenSnapshot(AppState& app) {
  if (rendersOffscreen() && framesDrawn + 1 >= commandLine.frames) renderSnapshot(app);
}

void snapshotAfterFrame(AppState& app) {
  if (!commandLine.snapshotPath || ++framesDrawn < commandLine.frames) return;
  if (rendersOffscreen()) renderSnapshot(app);

  int width = glutGet(GLUT_WINDOW_WIDTH);
  int height = glutGet(GLUT_WINDOW_HEIGHT);
  std::vector<unsigned char> pixels(static_cast<size_t>(width > 0 ? width : 0) *
                                    static_cast<size_t>(height > 0 ? height : 0) * 3);
  if (ext::glBindBufferARB) ext::glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!pixels.empty()) glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

  writeSnapshot(app, width, height, pixels.data());
}
