// Benchmark of the line pass's smoothed lines (render mode 3) on the processor threads: the
// start-up grid of 512 x 512 particles with random transforms, iterated a few steps, drawn as
// its line list into a 1024 x 1024 float target seen from five units back, as the ordinary frame
// draws it. Prints `name: value` lines: the median milliseconds of a draw, wall clock and
// processor (and of the driver's drawing with --driver), the pixel blends of a draw, and a sum of
// the picture's channels. --runs N times N draws instead of 7; with --save FILE it writes the
// picture's floats, rows bottom first, for comparing two builds. Needs an X display (xvfb-run)
// and runs from the repository root (shaders/).
#include <GL/freeglut.h>

#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "gl/extensions.h"
#include "gpu/gpu.h"
#include "ifs/ifs.h"
#include "ifs/ifs_probe.h"
#include "ifs/processor_lines.h"
#include "platform/platform.h"

namespace {

constexpr int gridSide = 512;
constexpr int targetSize = 1024;
int runs = 7;

double seconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Processor time of the whole process, all threads: what a draw costs whatever else runs.
double processorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

struct Timing {
  double milliseconds, processorMilliseconds;  // medians
};

void drawFrame(IfsSystem& ifs, OffscreenBuffer& target) {
  target.makeCurrent();
  glViewport(0, 0, targetSize, targetSize);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60, 1, 0.1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -5);
  glDisable(GL_DEPTH_TEST);
  ifs.drawLines(true);
  glFinish();
  target.restoreContext();
}

// Median milliseconds, wall clock and processor, of a frame's line draw by the given path.
Timing measure(IfsSystem& ifs, OffscreenBuffer& target, IfsSystem::LinePath path) {
  ifs.linePath = path;
  drawFrame(ifs, target);
  std::vector<double> wall, processor;
  for (int run = 0; run < runs; ++run) {
    const double start = seconds(), processorStart = processorSeconds();
    drawFrame(ifs, target);
    wall.push_back(1e3 * (seconds() - start));
    processor.push_back(1e3 * (processorSeconds() - processorStart));
  }
  std::sort(wall.begin(), wall.end());
  std::sort(processor.begin(), processor.end());
  return {wall[runs / 2], processor[runs / 2]};
}

void print(const char* name, const Timing& timing) {
  std::printf("%s_ms: %.2f\n%s_cpu_ms: %.2f\n", name, timing.milliseconds, name,
              timing.processorMilliseconds);
}

}  // namespace

int main(int argc, char** argv) {
  loadVariationNames();
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(256, 256);
  glutCreateWindow("emberlace lines bench");
  glutDisplayFunc([] {});
  for (int i = 0; i < 5; ++i) glutMainLoopEvent();
  if (!initExtensions(
          "GL_ARB_multitexture GL_NV_vertex_program GL_NV_fragment_program WGL_ARB_pbuffer "
          "WGL_ARB_pixel_format WGL_ARB_render_texture GL_NV_float_buffer GL_ARB_vertex_program "
          "GL_ARB_vertex_buffer_object GL_ARB_fragment_program GL_EXT_pixel_buffer_object "
          "GL_ARB_point_sprite GL_ARB_point_parameters ")) {
    std::fprintf(stderr, "missing extensions: %s\n", unsupportedExtensions);
    return 1;
  }
  bool driver = false;
  const char* savePath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--driver")) driver = true;
    if (!std::strcmp(argv[i], "--save") && i + 1 < argc) savePath = argv[++i];
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }

  std::srand(1);
  IfsSystem ifs(gridSide, gridSide, 4);
  ifs.resetParticles(2, 2, 2, -1, -1, -1);
  for (int set = 0; set < 3; ++set) ifs.randomizeTransforms(set, 0.3f, 1.0f);
  ifs.buildUpdateProgram(3, 3);
  for (int time = 0; time < 8; ++time) ifs.iterate(time);
  ifs.copyToVertexArray();
  if (!inside(ifs).processorLines) {
    std::fprintf(stderr, "the driver lacks OpenGL 3.0\n");
    return 1;
  }

  OffscreenBuffer target("float=32 rgba textureRECT", targetSize, targetSize,
                         GL_TEXTURE_RECTANGLE_NV);
  print("lines_processor", measure(ifs, target, IfsSystem::LinePath::processor));
  std::printf("lines_processor_blends: %lld\n", inside(ifs).processorLines->lastBlends());
  target.makeCurrent();
  glReadBuffer(currentFrontBuffer());
  std::vector<float> picture(static_cast<size_t>(targetSize) * targetSize * 4);
  glReadPixels(0, 0, targetSize, targetSize, GL_RGBA, GL_FLOAT, picture.data());
  target.restoreContext();
  double sum = 0;
  for (float value : picture) sum += value;
  std::printf("lines_picture_sum: %.4f\n", sum);
  if (savePath)
    if (FILE* file = std::fopen(savePath, "wb")) {
      std::fwrite(picture.data(), sizeof(float), picture.size(), file);
      std::fclose(file);
    }
  if (driver) print("lines_driver", measure(ifs, target, IfsSystem::LinePath::driver));
  return 0;
}
