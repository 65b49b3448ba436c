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
// It changes the process-wide state to set each case up and does not put it back.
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

long long pointsPerHighQualityFrame() {
  const long long copies = keyToggles['y'] ? symmetryCount : 1;
  return static_cast<long long>(iterations) * ifsSystem->width * ifsSystem->height * copies;
}

// The high-quality frame's point draws alone (no update pass), into HDR target 0 as the frame
// draws them, with the frame's additive blending.
void drawHighQualityPoints() {
  if (floatRendering) hdrTargets[0]->makeCurrent();
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  if (floatRendering)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  ifsSystem->beginPointBatch();
  for (int i = 0; i < iterations; ++i) drawPassPoints(passPlan());
  ifsSystem->endPointBatch();
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  if (floatRendering) hdrTargets[0]->restoreContext();
}

// The parts of a frame one by one, as processor milliseconds (all threads), so that a slow
// figure above can be traced whatever the load.
void printPart(const char* name, const std::function<void()>& work) {
  char line[96];
  std::snprintf(line, sizeof line, "part_%s_cpu_ms", name);
  print(line, 1e3 * measure(work).processorSeconds);
}

void printFrameParts() {
  const int savedIterations = iterations;
  printPart("update_pass", [] { ifsSystem->iterate(iterationCounter); });
  printPart("copy_to_vertex_array", [] { ifsSystem->copyToVertexArray(); });
  printPart("upload_positions", [] { ifsSystem->uploadPositions(); });
  ifsSystem->copyToVertexArray();
  // The splat alone, then the resolve alone: one draw left pending in a batch whose end is
  // timed separately.
  iterations = 1;
  std::vector<double> splats, resolves;
  for (int run = 0; run < runs; ++run) {
    glFinish();
    double start = processorSeconds();
    ifsSystem->beginPointBatch();
    drawHighQualityPoints();
    glFinish();
    splats.push_back(processorSeconds() - start);
    start = processorSeconds();
    ifsSystem->endPointBatch();
    glFinish();
    resolves.push_back(processorSeconds() - start);
  }
  std::sort(splats.begin(), splats.end());
  std::sort(resolves.begin(), resolves.end());
  print("part_point_draw_cpu_ms", 1e3 * splats[runs / 2]);
  print("part_point_resolve_cpu_ms", 1e3 * resolves[runs / 2]);
  iterations = savedIterations;
  if (floatRendering)
    printPart("display_hdr", [] {
      displayWindowHdr(visibleFlameArea(cameraTranslation, windowWidth, windowHeight),
                       ifsSystem->alpha);
    });
  if (varnHardware)
    printPart("glow", [] { renderGlow(hdrTargets[0], hdrTargets[1], hdrTargets[2]); });
  printPart("slider_panel", [] {
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    glEnable(GL_BLEND);
    sliderPanel->render(0, 0, false);
    glDisable(GL_BLEND);
  });
}

// A flame tone-mapped as another tool does (its defaults: estimator 9, Gaussian filter 0.5), on
// the refined image of the window's size: the window's two display passes, and the processor's
// finish that renders at a quality take instead.
void printFieldTone() {
  if (!floatRendering || !hdrTargets[0]) return;
  const FieldToneState saved = fieldTone;
  fieldTone = FieldToneState{};
  fieldTone.on = true;
  const double area = visibleFlameArea(cameraTranslation, windowWidth, windowHeight);
  print("display_field_ms",
        1e3 * medianSeconds([area] { displayWindowHdr(area, ifsSystem->alpha); }));
  OffscreenBuffer* scene = hdrTargets[0];
  const int width = scene->width(), height = scene->height();
  std::vector<float> image(static_cast<size_t>(width) * height * 4);
  scene->makeCurrent();
  glReadBuffer(currentFrontBuffer());
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, image.data());
  scene->restoreContext();
  const ToneSettings settings = windowToneSettings(samplesPerPixel, area, ifsSystem->alpha);
  std::vector<unsigned char> rgb;
  print("field_finish_ms",
        1e3 * medianSeconds([&] { fieldToneImage(image.data(), width, height, settings, rgb); }));
  fieldTone = saved;
}

void printOrdinaryFrames(const char* suffix, std::initializer_list<int> modes) {
  highQuality = false;
  for (int mode : modes) {
    renderMode = mode;
    char name[64];
    const Timing frame = measure(onDisplay);
    std::snprintf(name, sizeof name, "ordinary_fps_mode%d%s", mode, suffix);
    print(name, 1.0 / frame.seconds);
    std::snprintf(name, sizeof name, "ordinary_frame_cpu_ms_mode%d%s", mode, suffix);
    print(name, 1e3 * frame.processorSeconds);
  }
}

// The refinement adds a high-quality frame's samples to the picture while nothing that shapes
// them changes: interpolation and spin are held still for it.
void printRefinementRate() {
  const bool savedInterpolation = keyToggles['i'], savedSpin = keyToggles['s'];
  const double savedLimit = refinementLimit;
  keyToggles['i'] = keyToggles['s'] = false;
  refinementLimit = 1e15;
  highQuality = true;
  for (int i = 0; i < 3; ++i) onDisplay();
  const int framesBefore = refinedFrames;
  const double frame = medianSeconds(onDisplay);
  print("refinement_samples_per_second", pointsPerHighQualityFrame() / frame);
  // Every measured frame should have added to the picture; a restart shows here.
  print("refinement_frames_added", refinedFrames - framesBefore);
  keyToggles['i'] = savedInterpolation;
  keyToggles['s'] = savedSpin;
  refinementLimit = savedLimit;
}

}  // namespace

void runBenchmark() {
  // Let the window appear and take its size (the reshape rebuilds the HDR targets).
  for (int i = 0; i < 10; ++i) glutMainLoopEvent();
  print("load_average", loadAverage());

  print("accelerated_plain_points", ifsSystem->acceleratesPoints(false));
  print("accelerated_blurred_points", ifsSystem->acceleratesPoints(true));
  std::printf("point_splat: %s\n", ifsSystem->pointSplatName(false));
  std::printf("line_drawer: %s\n", ifsSystem->lineDrawerName());

  printOrdinaryFrames("", {0, 1, 2, 3});
  ifsSystem->computeAccumulation = false;
  printOrdinaryFrames("_point_programs", {1, 2});
  ifsSystem->computeAccumulation = true;
  ifsSystem->linePath = ParticleSystem::LinePath::driver;
  printOrdinaryFrames("_driver_lines", {3});
  ifsSystem->linePath = ParticleSystem::LinePath::automatic;
  renderMode = 1;

  highQuality = true;
  const Timing highQualityFrame = measure(onDisplay);
  const double frame = highQualityFrame.seconds;
  print("hq_fps", 1.0 / frame);
  print("hq_frame_cpu_ms", 1e3 * highQualityFrame.processorSeconds);
  print("hq_points_per_second", pointsPerHighQualityFrame() / frame);
  print("hq_draw_points_per_second",
        pointsPerHighQualityFrame() / medianSeconds(drawHighQualityPoints));
  // The same with each accelerated accumulation forced, where it exists.
  for (const auto& forced :
       {std::make_pair("compute_splat", ParticleSystem::SplatPath::compute),
        std::make_pair("processor_splat", ParticleSystem::SplatPath::processor)}) {
    ifsSystem->splatPath = forced.second;
    if (!ifsSystem->acceleratesPoints(false)) continue;
    char name[96];
    const Timing forcedFrame = measure(onDisplay);
    std::snprintf(name, sizeof name, "hq_points_per_second_%s", forced.first);
    print(name, pointsPerHighQualityFrame() / forcedFrame.seconds);
    std::snprintf(name, sizeof name, "hq_frame_cpu_ms_%s", forced.first);
    print(name, 1e3 * forcedFrame.processorSeconds);
    std::snprintf(name, sizeof name, "hq_draw_points_per_second_%s", forced.first);
    print(name, pointsPerHighQualityFrame() / medianSeconds(drawHighQualityPoints));
  }
  ifsSystem->splatPath = ParticleSystem::SplatPath::automatic;

  if (varnHardware) {
    auto glowMilliseconds = [] {
      return 1e3 * medianSeconds([] { renderGlow(hdrTargets[0], hdrTargets[1], hdrTargets[2]); });
    };
    print("glow_ms", glowMilliseconds());
    const GlowResolution inForce = glowResolution;
    glowResolution = GlowResolution::full;
    print("glow_ms_full_resolution", glowMilliseconds());
    glowResolution = GlowResolution::half;
    print("glow_ms_half_resolution", glowMilliseconds());
    glowResolution = inForce;
  }
  printRefinementRate();
  printFieldTone();

  printFrameParts();

  ifsSystem->computeAccumulation = false;
  print("hq_points_per_second_point_programs",
        pointsPerHighQualityFrame() / medianSeconds(onDisplay));
  print("hq_draw_points_per_second_point_programs",
        pointsPerHighQualityFrame() / medianSeconds(drawHighQualityPoints));
  std::exit(0);
}
