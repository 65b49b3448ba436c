// Benchmark of the particle system on the current driver: update passes (also of a flame of
// twelve blended transforms with post maps and a final transform), copies into the
// vertex arrays, each draw operation and the high-quality frame (15 passes, 10 draws), at
// 512 x 512 and 1024 x 1024 particles, plus the CPU reference's update rate for comparison.
// Prints one `name: value` line per figure, each the median of several timed runs (every run
// ends with glFinish). Needs an X display (xvfb-run) and runs from the repository root.
#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../tests/ifs_reference.cpp"
#include "gl/extensions.h"
#include "ifs/ifs.h"
#include "ifs/ifs_probe.h"

namespace {

constexpr int windowSize = 512;
constexpr int runs = 5;

double seconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Median over `runs` of (work items per second) for `repeats` calls of work.
double medianRate(int repeats, double itemsPerCall, const std::function<void()>& work) {
  std::vector<double> rates;
  work();  // warm-up: first use compiles and allocates
  glFinish();
  for (int run = 0; run < runs; ++run) {
    double start = seconds();
    for (int i = 0; i < repeats; ++i) work();
    glFinish();
    rates.push_back(repeats * itemsPerCall / (seconds() - start));
  }
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

void report(const std::string& name, double value) { printf("%s: %.6g\n", name.c_str(), value); }

// The frame's view: perspective camera five units back, additive blending.
void beginFrame() {
  glViewport(0, 0, windowSize, windowSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60, 1, 0.1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -5);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

void benchGrid(int side) {
  const std::string prefix = std::to_string(side) + "x" + std::to_string(side) + "_";
  const double particles = double(side) * side;
  IfsSystem ifs(side, side, 4);
  ifs.resetParticles(2, 2, 2, -1, -1, -1);
  for (int set = 0; set < 3; ++set) ifs.randomizeTransforms(set, 0, 1);
  ifs.buildUpdateProgram(3, 3);
  int time = 0;

  report(prefix + "update_passes_per_s", medianRate(20, 1, [&] { ifs.iterate(time++); }));
  // A flame of twelve transforms, each a blend of two variations with a post map, and a
  // final transform: the update pass and the final pass together.
  FlameState flame;
  const char* const pairs[][2] = {
      {"swirl", "julia"}, {"sinusoidal", "spherical"}, {"linear", "polar"}, {"heart", "disc"}};
  for (int i = 0; i < 12; ++i) {
    FlameTransform t;
    t.map.scale[0] = t.map.scale[1] = t.map.scale[2] = 0.6f;
    t.map.rot[2] = 30.0f * i;
    t.weight = 1.0f + i;
    t.variationWeights = {{pairs[i % 4][0], 0.7f}, {pairs[i % 4][1], 0.3f}};
    t.hasPost = true;
    flame.transforms.push_back(t);
  }
  flame.hasFinal = true;
  flame.finalTransform.variationWeights = {{"sinusoidal", 1}};
  const FlameState plain = ifs.flameState();
  ifs.setFlameState(flame);
  ifs.buildUpdateProgram(3, 12);
  report(prefix + "flame12_update_passes_per_s", medianRate(20, 1, [&] { ifs.iterate(time++); }));
  ifs.setFlameState(plain);
  ifs.buildUpdateProgram(3, 3);
  report(prefix + "copies_per_s", medianRate(20, 1, [&] { ifs.copyToVertexArray(); }));
  report(prefix + "expand_copies_per_s", medianRate(20, 1, [&] { ifs.expandToVertexArray(); }));
  report(prefix + "readbacks_per_s", medianRate(5, 1, [&] { ifs.readBackPositions(); }));
  ifs.iterate(time++);
  ifs.copyToVertexArray();

  beginFrame();
  struct DrawOperation {
    const char* name;
    double pointsPerCall;
    std::function<void()> draw;
  };
  const DrawOperation draws[] = {
      {"points", particles, [&] { ifs.drawPoints(false); }},
      {"motion_blur_points", particles * inside(ifs).motionBlurPasses,
       [&] { ifs.drawPoints(true); }},
      {"symmetric_points_x3", particles * 3, [&] { ifs.drawSymmetricPoints(3, 0, 0, 1, 120); }},
      {"lines", particles, [&] { ifs.drawLines(false); }},
      {"cpu_points", particles, [&] { ifs.drawCpuPoints(); }},
  };
  for (const DrawOperation& op : draws) {
    double pointsPerSecond = medianRate(2, op.pointsPerCall, op.draw);
    report(prefix + op.name + "_draws_per_s", pointsPerSecond / op.pointsPerCall);
    report(prefix + op.name + "_points_per_s", pointsPerSecond);
  }

  // The high-quality frame: restart, 5 skip passes and a copy, then 10 draws each followed by
  // a pass and a copy.
  const int skipPasses = 5, drawPasses = 10;
  double frames = medianRate(1, 1, [&] {
    beginFrame();
    ifs.uploadPositions();
    int counter = 0;
    for (int i = 0; i < skipPasses; ++i) ifs.iterate(counter++);
    ifs.copyToVertexArray();
    for (int i = 0; i < drawPasses; ++i) {
      ifs.drawPoints(false);
      ifs.iterate(counter);
      ifs.copyToVertexArray();
    }
  });
  glDisable(GL_BLEND);
  report(prefix + "high_quality_frames_per_s", frames);
  report(prefix + "high_quality_points_per_s", frames * drawPasses * particles);

  std::vector<ifsref::Particle> cpu(static_cast<size_t>(particles),
                                    ifsref::Particle{0.1, 0.2, 0.3, 1});
  std::vector<uint8_t> bytes(cpu.size() * 4);
  for (uint8_t& b : bytes) b = rand() & 0xFF;
  report(prefix + "cpu_reference_updates_per_s", medianRate(1, 1, [&] {
           cpu = ifsref::iterateGrid(cpu, side, side, bytes, ifs.transformSets[0], 3, 3, time++);
         }));
}

}  // namespace

int main(int argc, char** argv) {
  // The flame below names its variations: the update program's catalogue knows them.
  loadVariationNames();
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(windowSize, windowSize);
  glutCreateWindow("emberlace ifs bench");
  glutDisplayFunc([] {});
  for (int i = 0; i < 5; ++i) glutMainLoopEvent();
  if (!initExtensions(
          "GL_ARB_multitexture GL_NV_vertex_program GL_NV_fragment_program WGL_ARB_pbuffer "
          "WGL_ARB_pixel_format WGL_ARB_render_texture GL_NV_float_buffer GL_ARB_vertex_program "
          "GL_ARB_vertex_buffer_object GL_ARB_fragment_program GL_EXT_pixel_buffer_object "
          "GL_ARB_point_sprite GL_ARB_point_parameters ")) {
    fprintf(stderr, "missing extensions: %s\n", unsupportedExtensions);
    return 1;
  }
  printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  for (int side : {512, 1024}) benchGrid(side);
  return 0;
}
