// The --benchmark mode: frames of the real program, drawn through onDisplay into the real
// window, timed and printed as "name: value" lines, one per figure, each the median of several
// runs; then the program ends with status 0. The figures: the machine's load when it starts,
// whether an accelerated accumulation may stand in for the point programs as loaded and which
// one ("point_splat": processor threads, compute splat or point programs) and who draws
// smoothed lines ("line_drawer"); frames per second and processor milliseconds of the ordinary
// frame in each render mode (slider panel as at start-up) and, for the modes it serves,
// without the accumulation, and for the lines with the driver drawing them; for the
// high-quality frame its rate, the points it accumulates per second, and the rate of its point
// draws alone, with the accumulation in force, with each one forced, and without; the glow at the
// window size (as in force, then at full and at half resolution); the progressive refinement's
// samples per second; a flame tone-mapped as another tool does, through the window's display
// and through the processor's finish of renders at a quality; and the parts of a frame one by one.
// It changes the shell's state to set each case up and does not put it back.
#include <GL/freeglut.h>

#include "gl/direct_calls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/app_internal.h"
#include "render/render.h"
#include "gpu/gpu.h"
#include "platform/platform.h"
#include "post/field_tone.h"
#include "post/post.h"
#include "ui/ui.h"

namespace {

constexpr int runs = 5;

double seconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Processor time of the whole process, the driver's worker threads included: what a figure
// costs whatever else the machine runs.
double processorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

struct Timing {
  double seconds;           // wall clock, median
  double processorSeconds;  // processor time, median
};

// Medians over runs of the time that one call of work takes. A warm-up call first; each run
// then repeats the work for about a quarter of a second (at least once).
Timing measure(const std::function<void()>& work) {
  double start = seconds();
  work();
  glFinish();
  const int calls = std::max(1, std::min(50, static_cast<int>(0.25 / (seconds() - start))));
  std::vector<double> wall, processor;
  for (int run = 0; run < runs; ++run) {
    start = seconds();
    const double processorStart = processorSeconds();
    for (int call = 0; call < calls; ++call) work();
    glFinish();
    wall.push_back((seconds() - start) / calls);
    processor.push_back((processorSeconds() - processorStart) / calls);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(processor.begin(), processor.end());
  return {wall[wall.size() / 2], processor[processor.size() / 2]};
}

double medianSeconds(const std::function<void()>& work) { return measure(work).seconds; }

void print(const char* name, double value) {
  std::printf("%s: %.*f\n", name, value >= 1000 ? 0 : 2, value);
  std::fflush(stdout);
}

double loadAverage() {
  double load = -1;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
  }
  return load;
}

long long pointsPerHighQualityFrame(AppState& app) {
  const long long copies = app.keyToggles['y'] ? app.symmetryCount : 1;
  return static_cast<long long>(app.iterations) * app.ifsSystem->width * app.ifsSystem->height *
         copies;
}

// The high-quality frame's point draws alone (no update pass), into HDR target 0 as the frame
// draws them, with the frame's additive blending.
void drawHighQualityPoints(AppState& app) {
  if (app.floatRendering) app.hdrTargets[0]->makeCurrent();
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  if (app.floatRendering)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  app.ifsSystem->beginPointBatch();
  for (int i = 0; i < app.iterations; ++i) drawPassPoints(passPlan(app));
  app.ifsSystem->endPointBatch();
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  if (app.floatRendering) app.hdrTargets[0]->restoreContext();
}

// The parts of a frame one by one, as processor milliseconds (all threads), so that a slow
// figure above can be traced whatever the load.
void printPart(const char* name, const std::function<void()>& work) {
  char line[96];
  std::snprintf(line, sizeof line, "part_%s_cpu_ms", name);
  print(line, 1e3 * measure(work).processorSeconds);
}

void printFrameParts(AppState& app) {
  const int savedIterations = app.iterations;
  printPart("update_pass", [&app] { app.ifsSystem->iterate(app.iterationCounter); });
  printPart("copy_to_vertex_array", [&app] { app.ifsSystem->copyToVertexArray(); });
  printPart("upload_positions", [&app] { app.ifsSystem->uploadPositions(); });
  app.ifsSystem->copyToVertexArray();
  // The splat alone, then the resolve alone: one draw left pending in a batch whose end is
  // timed separately.
  app.iterations = 1;
  std::vector<double> splats, resolves;
  for (int run = 0; run < runs; ++run) {
    glFinish();
    double start = processorSeconds();
    app.ifsSystem->beginPointBatch();
    drawHighQualityPoints(app);
    glFinish();
    splats.push_back(processorSeconds() - start);
    start = processorSeconds();
    app.ifsSystem->endPointBatch();
    glFinish();
    resolves.push_back(processorSeconds() - start);
  }
  std::sort(splats.begin(), splats.end());
  std::sort(resolves.begin(), resolves.end());
  print("part_point_draw_cpu_ms", 1e3 * splats[runs / 2]);
  print("part_point_resolve_cpu_ms", 1e3 * resolves[runs / 2]);
  app.iterations = savedIterations;
  if (app.floatRendering)
    printPart("display_hdr", [&app] {
      displayWindowHdr(app,
                       visibleFlameArea(app.cameraTranslation, app.windowWidth, app.windowHeight),
                       app.ifsSystem->alpha);
    });
  if (app.varnHardware)
    printPart("glow",
              [&app] { renderGlow(app.hdrTargets[0], app.hdrTargets[1], app.hdrTargets[2]); });
  printPart("slider_panel", [&app] {
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    glEnable(GL_BLEND);
    app.sliderPanel->render(0, 0, false);
    glDisable(GL_BLEND);
  });
}

// A flame tone-mapped as another tool does (its defaults: estimator 9, Gaussian filter 0.5), on
// the refined image of the window's size: the window's two display passes, and the processor's
// finish that renders at a quality take instead.
void printFieldTone(AppState& app) {
  if (!app.floatRendering || !app.hdrTargets[0]) return;
  const FieldToneState saved = app.fieldTone;
  app.fieldTone = FieldToneState{};
  app.fieldTone.on = true;
  const double area = visibleFlameArea(app.cameraTranslation, app.windowWidth, app.windowHeight);
  print("display_field_ms",
        1e3 * medianSeconds([&app, area] { displayWindowHdr(app, area, app.ifsSystem->alpha); }));
  OffscreenBuffer* scene = app.hdrTargets[0];
  const int width = scene->width(), height = scene->height();
  std::vector<float> image(static_cast<size_t>(width) * height * 4);
  scene->makeCurrent();
  glReadBuffer(currentFrontBuffer());
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, image.data());
  scene->restoreContext();
  const ToneSettings settings =
      windowToneSettings(app, app.samplesPerPixel, area, app.ifsSystem->alpha);
  std::vector<unsigned char> rgb;
  print("field_finish_ms",
        1e3 * medianSeconds([&] { fieldToneImage(image.data(), width, height, settings, rgb); }));
  app.fieldTone = saved;
}

void printOrdinaryFrames(AppState& app, const char* suffix, std::initializer_list<int> modes) {
  app.highQuality = false;
  for (int mode : modes) {
    app.renderMode = mode;
    char name[64];
    const Timing frame = measure([&app] { onDisplay(app); });
    std::snprintf(name, sizeof name, "ordinary_fps_mode%d%s", mode, suffix);
    print(name, 1.0 / frame.seconds);
    std::snprintf(name, sizeof name, "ordinary_frame_cpu_ms_mode%d%s", mode, suffix);
    print(name, 1e3 * frame.processorSeconds);
  }
}

// The refinement adds a high-quality frame's samples to the picture while nothing that shapes
// them changes: interpolation and spin are held still for it.
void printRefinementRate(AppState& app) {
  const bool savedInterpolation = app.keyToggles['i'], savedSpin = app.keyToggles['s'];
  const double savedLimit = app.refinementLimit;
  app.keyToggles['i'] = app.keyToggles['s'] = false;
  app.refinementLimit = 1e15;
  app.highQuality = true;
  for (int i = 0; i < 3; ++i) onDisplay(app);
  const int framesBefore = app.refinedFrames;
  const double frame = medianSeconds([&app] { onDisplay(app); });
  print("refinement_samples_per_second", pointsPerHighQualityFrame(app) / frame);
  // Every measured frame should have added to the picture; a restart shows here.
  print("refinement_frames_added", app.refinedFrames - framesBefore);
  app.keyToggles['i'] = savedInterpolation;
  app.keyToggles['s'] = savedSpin;
  app.refinementLimit = savedLimit;
}

}  // namespace

void runBenchmark(AppState& app) {
  // Let the window appear and take its size (the reshape rebuilds the HDR targets).
  for (int i = 0; i < 10; ++i) glutMainLoopEvent();
  print("load_average", loadAverage());

  print("accelerated_plain_points", app.ifsSystem->acceleratesPoints(false));
  print("accelerated_blurred_points", app.ifsSystem->acceleratesPoints(true));
  std::printf("point_splat: %s\n", app.ifsSystem->pointSplatName(false));
  std::printf("line_drawer: %s\n", app.ifsSystem->lineDrawerName());

  printOrdinaryFrames(app, "", {0, 1, 2, 3});
  app.ifsSystem->computeAccumulation = false;
  printOrdinaryFrames(app, "_point_programs", {1, 2});
  app.ifsSystem->computeAccumulation = true;
  app.ifsSystem->linePath = ParticleSystem::LinePath::driver;
  printOrdinaryFrames(app, "_driver_lines", {3});
  app.ifsSystem->linePath = ParticleSystem::LinePath::automatic;
  app.renderMode = 1;

  app.highQuality = true;
  const Timing highQualityFrame = measure([&app] { onDisplay(app); });
  const double frame = highQualityFrame.seconds;
  print("hq_fps", 1.0 / frame);
  print("hq_frame_cpu_ms", 1e3 * highQualityFrame.processorSeconds);
  print("hq_points_per_second", pointsPerHighQualityFrame(app) / frame);
  print("hq_draw_points_per_second",
        pointsPerHighQualityFrame(app) / medianSeconds([&app] { drawHighQualityPoints(app); }));
  // The same with each accelerated accumulation forced, where it exists.
  for (const auto& forced :
       {std::make_pair("compute_splat", ParticleSystem::SplatPath::compute),
        std::make_pair("processor_splat", ParticleSystem::SplatPath::processor)}) {
    app.ifsSystem->splatPath = forced.second;
    if (!app.ifsSystem->acceleratesPoints(false)) continue;
    char name[96];
    const Timing forcedFrame = measure([&app] { onDisplay(app); });
    std::snprintf(name, sizeof name, "hq_points_per_second_%s", forced.first);
    print(name, pointsPerHighQualityFrame(app) / forcedFrame.seconds);
    std::snprintf(name, sizeof name, "hq_frame_cpu_ms_%s", forced.first);
    print(name, 1e3 * forcedFrame.processorSeconds);
    std::snprintf(name, sizeof name, "hq_draw_points_per_second_%s", forced.first);
    print(name,
          pointsPerHighQualityFrame(app) / medianSeconds([&app] { drawHighQualityPoints(app); }));
  }
  app.ifsSystem->splatPath = ParticleSystem::SplatPath::automatic;

  if (app.varnHardware) {
    auto glowMilliseconds = [&app] {
      return 1e3 * medianSeconds([&app] {
               renderGlow(app.hdrTargets[0], app.hdrTargets[1], app.hdrTargets[2]);
             });
    };
    print("glow_ms", glowMilliseconds());
    const GlowResolution inForce = glowResolution;
    glowResolution = GlowResolution::full;
    print("glow_ms_full_resolution", glowMilliseconds());
    glowResolution = GlowResolution::half;
    print("glow_ms_half_resolution", glowMilliseconds());
    glowResolution = inForce;
  }
  printRefinementRate(app);
  printFieldTone(app);

  printFrameParts(app);

  app.ifsSystem->computeAccumulation = false;
  print("hq_points_per_second_point_programs",
        pointsPerHighQualityFrame(app) / medianSeconds([&app] { onDisplay(app); }));
  print("hq_draw_points_per_second_point_programs",
        pointsPerHighQualityFrame(app) / medianSeconds([&app] { drawHighQualityPoints(app); }));
  std::exit(0);
}
