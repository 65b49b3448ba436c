// Offscreen renders at any size: the caller's scene (a RenderState: pass plan, camera, display
// values) rendered into 32-bit float targets of a given size, refined until it holds the
// requested samples per pixel, tone-mapped and read back as RGB bytes. Sizes past the largest
// target are rendered in tiles, each its own slice of the same view, so the picture is the one
// the window's framing would show at that size. Also the memory check and the progress line.
// Needs the particle system and the display programs made (after start-up), the window's
// context current. It does not read the shell's state, use the window, its HDR targets or the
// GLUT callbacks, and it does not draw the glow or any overlay.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "post/display_values.h"

class ParticleSystem;
class OffscreenBuffer;

// The passes of a high-quality frame as the caller plans them: its particle system, the drawing
// passes a frame, the skip count, the symmetric copies about Z while symmetry is on, and the
// caller's iteration counter, which the passes restart and advance.
struct PassPlan {
  ParticleSystem* particles = nullptr;
  int* iterationCounter = nullptr;
  int iterations = 10;
  int skipIterations = 5;
  bool symmetry = false;
  int symmetryCount = 3;
};

// What an offscreen render draws: the passes, the camera at its target (not eased) and the
// display values (their background is the clear colour, their filter radius the render's).
struct RenderState {
  PassPlan passes;
  float translation[3] = {0, 0, -5};
  float rotation[3] = {0, 0, 0};
  // The render's vertical field of view as a share of the window's (the same camera).
  double viewShare = 1;
  DisplayValues display;
};

struct RenderRequest {
  int width = 0;
  int height = 0;
  double quality = 0;   // samples per pixel to reach; 0 or less: one high-quality frame
  int maxTileSide = 0;  // 0: the largest target the driver makes (at most 4096)
};

// Reports progress after each frame of a render: frames done of frames in all, samples drawn,
// seconds since the render began.
// The counts are 64-bit: a large size at a high quality needs more frames than an int holds.
using RenderProgress = void (*)(std::int64_t framesDone, std::int64_t framesTotal,
                                double samplesDrawn, double secondsElapsed, void* context);

// Renders the request into rgb (width x height x 3 bytes, bottom row first). False with the
// reason in error when a target cannot be made.
bool renderScene(const RenderState& state, const RenderRequest& request,
                 std::vector<unsigned char>& rgb, std::string& error,
                 RenderProgress progress = nullptr, void* progressContext = nullptr);

// The camera's view as the model-view matrix: a scene point turns about Z first (only an opened
// flame's rotate sets that angle), then about Y, then about X, then moves by the translation.
// The window and every offscreen render frame the scene through this one rule.
void loadViewMatrix(const float translation[3], const float rotation[3]);

// Passes that reseeded particles run before any of them is drawn, so that only points on the
// attractor are drawn: the field's discarded iterations (the skip count when it is larger).
constexpr int fusePasses = 15;
// Renders at a quality seed longer: each particle draws only tens of samples there, so the
// few that a flame of turns and mirrors (which move no point nearer the attractor) keeps off
// it for 15 passes would show as haze; after 100 passes no such haze is left to see.
constexpr int renderFusePasses = 100;
int seedingPasses(const PassPlan& plan);
// A long seeding runs in one block of the grid first (see runHighQualityPasses): the blocks
// across each side of a width x height grid, 1 where a block would be narrower than
// smallestSeedingBlock particles.
constexpr int smallestSeedingBlock = 64;
int seedingBlocksPerSide(int width, int height);

// The passes of one high-quality frame: each of the drawing passes draws (drawPass) and steps
// the particles once. The first frame of a picture (continueParticles false) first restarts
// the particles at the grid and runs the seeding passes; the frames that refine it go on from
// where the last left the particles, with the random choices that follow its passes. The
// window's frame and the offscreen render both run these.
void runHighQualityPasses(const PassPlan& plan, bool continueParticles,
                          const std::function<void()>& drawPass, int seeding);
void runHighQualityPasses(const PassPlan& plan, bool continueParticles,
                          const std::function<void()>& drawPass);
// One pass's points into the current target: symmetric copies about the Z axis while 'y' is
// on, else plain points.
void drawPassPoints(const PassPlan& plan);

// One high-quality frame added to the target (its context holds the projection): frame 0
// restarts and seeds the particles, every later frame goes on from the last; then `iterations`
// passes draw additively with the camera's view. Frame f takes the random choices that follow
// those of frames 0 to f - 1, so every frame brings fresh samples and frame 0 is the window's
// first high-quality frame.
void addRefinementFrame(const RenderState& state, OffscreenBuffer* target, int frame);

// The flame area (square units of the plane z = 0 facing the camera) that an image of this size
// shows with the camera at this translation: what the log-density scaling of a flame from
// another tool's file divides by.
double visibleFlameArea(const float translation[3], int width, int height, double viewShare = 1);

// High-quality frames needed to reach `quality` samples per pixel when one frame draws
// `samplesPerFrame` samples over width x height pixels; at least 1.
int framesForQuality(double quality, double samplesPerFrame, int width, int height);

// Bytes a render of this size holds at once: the finished image, one tile's targets with what
// the driver keeps to draw into them, and the tile read back.
std::uint64_t renderMemoryBytes(int width, int height);
// The bytes of memory this process may still take (0 when unknown): the machine's, or less
// where a limit on the process's address space (ulimit -v) leaves less; limited says which.
std::uint64_t availableMemoryBytes(bool& limited);
// Empty when a render of this size fits in `available` bytes (0: unknown, always fits);
// otherwise the one-line message that names the size and the memory it needs.
std::string renderMemoryError(int width, int height, std::uint64_t available, bool limited = false);

// Animations: frame names, frame ranges, timelines, their progress line and the video.
#include "render/animation.h"

// The progress line: "render: 42% 1.3 M samples/s 12 s left". One update either rewrites the
// line in place (a terminal) or is printed as a line of its own.
std::string progressText(double fraction, double samplesPerSecond, double secondsLeft);
class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* stream);
  // Prints at most one update a second, and always the last (framesDone == framesTotal) once
  // the render has taken a second or more.
  void update(std::int64_t framesDone, std::int64_t framesTotal, double samplesDrawn,
              double secondsElapsed);
  // Shows text under the same rules: at most one update a second, and the last.
  void show(const std::string& text, bool last, double secondsElapsed);

 private:
  std::FILE* stream;
  bool terminal;
  double lastShown = 0;
};
