// Accumulation of plain size-1 points without rasterising them: a compute pass projects every
// particle of a vertex array, looks up its palette colour and adds its blended contribution in
// fixed point to one buffer of integers per pixel; a resolve pass then adds those sums to the
// current colour buffer in one go. It stands in for the point programs only where the picture
// is the same: additive blending into a float colour buffer, no depth, stencil, scissor or
// alpha test, points of size 1 without smoothing. Needs a driver with compute shaders and
// shader storage buffers (GL 4.3); create returns nullptr elsewhere.
// The splat restates the point programs of the shader files; restates() tells whether a
// file's text is the one it was written from, so that an edited file keeps its draws on the
// point programs. It does not do lines, wide or smoothed points, or blending over the image.
#pragma once

#include <string>

#include "ifs/point_splatter.h"

class PointAccumulator : public PointSplatter {
 public:
  // The resolve works on square tiles of this many pixels a side, only where points landed.
  static constexpr int tileSize = 16;

  // Fixed point: every sum carries this many fraction bits (a weight of 1 adds 4096), 15 at most.
  static constexpr int defaultFractionBits = 12;

  // nullptr where the driver lacks compute shaders or a program fails to build.
  static PointAccumulator* create(int fractionBits = defaultFractionBits);

  // Whether the splat restates this point program source ("shaders/shader.vesk",
  // "shaders/shader_vp.vesk" or "shaders/shader_mb_vp.vesk") as it reads: the text must be the
  // one the splat was written from, byte for byte. Any other name or text: false.
  static bool restates(const std::string& fileName, const std::string& text);
  ~PointAccumulator() override;

  // Inside a batch the fixed-point budget may also call for a resolve.
  void accumulate(const Draw& draw) override;
  void resolve() override;

 private:
  explicit PointAccumulator(int fractionBits);
  bool buildPrograms();
  void ensureSums(int width, int height);

  float scale;
  GLuint splatProgram = 0;
  GLuint resolveProgram = 0;
  GLuint sums = 0;  // 4 x uint per pixel of the viewport: rg and ba packed, and their carries
  int sumsPixels = 0;
  GLuint tiles = 0;        // 1 per tile that a point touched since the last resolve
  GLuint tileCorners = 0;  // array buffer: two triangles per tile, in tile order
  int tileViewport[2] = {0, 0};
  int tileColumns = 0;
  int tileCount = 0;
  // What one channel may gather: a uint, less the margin that its carry count needs.
  static constexpr double maxUnits = 4294967295.0 - 131072.0;
  double pendingUnits = 0;  // the most fixed-point units any one pixel can hold now
  float pendingScale = 1;   // the scale of the pending sums

  // Uniform locations of the two programs.
  GLint splatModelViewProj = -1, splatModelViewZ = -1, splatFog = -1, splatAlpha = -1,
        splatCount = -1, splatViewport = -1, splatTileColumns = -1, splatFactors = -1,
        splatScale = -1, splatBlurred = -1, splatInterp = -1;
  GLint resolveViewport = -1, resolveInverseScale = -1;
};
