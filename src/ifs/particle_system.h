// The particle system as the shell sees it: one interface for the commands, the frame's rules
// and the drawing, and the values the sliders, keys and menus bind. The program's particle
// system (IfsSystem, ifs.h) draws with GL; the shell's unit tests put a recording one in its
// place, so the rules run without a GL context. It knows nothing of windows or GLUT.
#pragma once

#include <array>
#include <vector>

#include "flame/flame_state.h"

using TransformSet = std::vector<IfsTransform>;

class ParticleSystem {
 public:
  ParticleSystem(int width, int height) : width(width), height(height) {}
  virtual ~ParticleSystem() = default;
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // The particle grid: one particle per texel of a width x height float target.
  const int width;
  const int height;

  // Bound by the sliders, keys and menus. Transform sets: 0 current, 1 start and 2 goal of a
  // transition. NOTE: the sliders hold the addresses of set 0's floats and of alpha.
  TransformSet transformSets[3];
  float alpha = 0.2f;
  float pointSize = 1.0f;
  int paletteIndex = 3;
  // Plain points of size 1 blended additively into a float colour buffer go through an
  // accelerated accumulation where there is one; false forbids it (the benchmark compares).
  bool computeAccumulation = true;
  // Which accumulation that is: automatic takes the splat on the processor threads on software
  // renderers and the compute splat elsewhere; the others force one (tests, the benchmark).
  enum class SplatPath { automatic, compute, processor };
  SplatPath splatPath = SplatPath::automatic;
  // Who draws the smoothed lines of render mode 3: automatic takes the processor threads on
  // software renderers and the driver elsewhere; the others force one (tests, the benchmark).
  enum class LinePath { automatic, driver, processor };
  LinePath linePath = LinePath::automatic;
  // Whether points (plain or motion-blurred) can go through the accumulation in force: it
  // exists and the point programs are the ones it restates.
  virtual bool acceleratesPoints(bool motionBlur) const = 0;
  // What adds such points: "processor threads", "compute splat" or "point programs".
  virtual const char* pointSplatName(bool motionBlur) const = 0;
  // Who draws smoothed lines in force: "processor threads" or "driver".
  virtual const char* lineDrawerName() const = 0;

  // Transform sets.
  virtual void randomizeTransforms(int set, float minScale, float maxScale) = 0;
  virtual void zeroTransforms(int set) = 0;
  virtual void interpolateTransforms(float t) = 0;
  virtual void copyTransformSet(int from, int to) = 0;

  // Particle state and iteration.
  virtual void resetParticles(float sizeX, float sizeY, float sizeZ, float originX, float originY,
                              float originZ) = 0;
  virtual void uploadPositions() = 0;
  virtual void iterate(int time) = 0;
  // A pass whose positions nothing draws or reads before two more passes have run: the same
  // random choices and positions as iterate, without what only drawn positions need.
  virtual void iterateUndrawn(int time) { iterate(time); }
  // Long seeding in a block: iterateUndrawn for the particles of the grid's lower-left block
  // of columns x rows alone (the others keep stale positions), and the block copied over the
  // whole grid afterwards. Systems that cannot step a block step the whole grid and need no
  // copy.
  virtual void iterateBlockUndrawn(int time, int columns, int rows) {
    (void)columns, (void)rows;
    iterateUndrawn(time);
  }
  virtual void fillFromBlock(int columns, int rows) { (void)columns, (void)rows; }
  // Update passes since the particles were last uploaded: each pass takes the random choices
  // of its number, so a frame that goes on from earlier ones draws fresh samples.
  virtual int passesSinceUpload() const = 0;
  virtual void readBackPositions() = 0;
  virtual void copyToVertexArray() = 0;
  virtual void expandToVertexArray() = 0;

  // Draw operations. NOTE: between beginPointBatch and endPointBatch the sums of accumulated
  // points reach the colour buffer only at the end (or when the buffer changes), so nothing
  // else may draw into it in between.
  virtual void beginPointBatch() = 0;
  // A batch into the current colour buffer, which was just cleared and takes nothing but the
  // batch's point draws until endPointBatch: their sums may then be written over it.
  virtual void beginClearedPointBatch() { beginPointBatch(); }
  virtual void endPointBatch() = 0;
  virtual void drawCpuPoints() = 0;
  virtual void drawPoints(bool motionBlur) = 0;
  virtual void drawSymmetricPoints(int copies, float axisX, float axisY, float axisZ,
                                   float angleStep) = 0;
  virtual void drawLines(bool smooth) = 0;
  virtual void drawTransforms() = 0;
  virtual void drawPositionTexture() = 0;

  // The flame state: the transforms of set 0 with their attributes, and the final transform.
  // setFlameState puts the maps into all three sets (so no transition is under way) and sets
  // the active transform count; the update program takes the state at the next
  // buildUpdateProgram.
  virtual FlameState flameState() const = 0;
  virtual void setFlameState(const FlameState& state) = 0;

  // Palettes: the built-in ones that loaded, then at most one more from a scene or a picture.
  // usePalette makes or replaces that one (256 RGB entries) and selects it.
  virtual int builtInPaletteCount() const = 0;
  virtual void usePalette(const std::array<unsigned char, 768>& palette) = 0;

  // The update program for a variation and 1 to maxTransformCount active transforms.
  virtual void buildUpdateProgram(int variationIndex, int transformCount) = 0;
};
