// Accumulation of plain size-1 points on the processor threads, for software renderers, where
// the compute splat's atomic adds cost more than plain adds into memory: the points of a vertex
// array are read through a mapping of its buffer, projected, fogged and coloured as the point
// programs do it, and added in float to per-pixel sums: each thread first sorts the hits of its
// share of the points by band of pixels, then each adds the hits of its own bands, so that the
// adds stay within a band that the cache holds. A resolve adds the sums to the colour buffer
// with one textured quad; into a float texture that was just cleared and takes nothing else
// before the resolve, it writes clear colour + sums straight into the texture instead, which
// gives the same floats as the quad's blend (beginClearedTarget). The maths restates the same point
// program sources as the compute splat does, so the same fingerprints guard it
// (PointAccumulator::restates). Needs OpenGL 3.0 (GLSL 1.30, float textures); create returns
// nullptr elsewhere. It does not do lines, wide or smoothed points, or blending over the image.
#pragma once

#include <cstdint>
#include <vector>

#include "ifs/point_splatter.h"

class ProcessorSplat : public PointSplatter {
 public:
  // nullptr before OpenGL 3.0 or where the resolve program fails to build.
  static ProcessorSplat* create();
  ~ProcessorSplat() override;

  void accumulate(const Draw& draw) override { accumulatePasses(draw, 1); }
  // All the passes in one start of the threads: each particle is read once and placed at every
  // pass's interp, its hits kept by pass, and the passes' hits added in pass order. One pass is
  // the draw alone, at its own interp.
  void accumulatePasses(Draw draw, int passes) override;
  void resolve() override;

  // The current colour buffer holds nothing but its clear colour: until endClearedTarget, the
  // next resolve into it may write clear colour + sums over it instead of blending the sums in.
  // It does so only where that is provably the same: a level-0 texture of 32-bit floats behind
  // a framebuffer object, the clear colour within [0, 1] reached everywhere (no scissor, every
  // channel written), and an occlusion query that saw no sample drawn in between.
  void beginClearedTarget();
  void endClearedTarget();
  // Resolves that wrote the sums straight into a cleared target.
  int directResolveCount() const { return directResolves; }

  // The threads that share a draw's points: one per core, at most maxThreads.
  static constexpr int maxThreads = 16;
  const int threads;

 private:
  ProcessorSplat();
  int readPaletteRow();

  static constexpr int noRow = 1 << 30;
  // One point's share of a pixel, as the first pass finds it: its colour is looked up and
  // weighed when the hit is added, which keeps the hits that wait between the passes small.
  // NOTE: built in place in its band; a hit assembled elsewhere and copied in stalled every
  // point on a store that the copy's wider load could not take over.
  struct Hit {
    Hit(std::uint32_t spot, float a) : spot(spot), a(a) {}
    // The pixel in its band, above the palette texels either side as low << 9 | (high - low)
    // << 8 | weight in 256ths.
    std::uint32_t spot;
    float a;  // the point's alpha
  };
  // What one thread's points hit, by pass and band of pixels (pass p's band b at p * bands + b,
  // in bands of 2^14 pixels or fewer), and the rows they reached (first > last: none).
  struct ThreadHits {
    std::vector<std::vector<Hit>> bands;
    int firstRow = noRow, lastRow = -1;
  };
  std::vector<ThreadHits> hits;  // one per thread
  // The pending sums: rgba floats per pixel of the destination's viewport.
  std::vector<float> sums;
  int sumsWidth = 0, sumsHeight = 0;
  // Rows whose sums a resolve has taken but not yet set back to 0 (first > last: none): the
  // next draw's threads clear them band by band, just before they add there.
  int staleFirstRow = noRow, staleLastRow = -1;
  std::vector<int> palette;  // 8-bit rgb per texel of the row of the palette that points sample

  bool writeClearedTarget(int firstRow, int rows);

  // The cleared target that beginClearedTarget found, while its query runs.
  struct ClearedTarget {
    bool armed = false;
    Destination destination;
    GLuint texture = 0;
    float colour[4] = {0, 0, 0, 0};
  } cleared;
  bool directUpload = false;  // OpenGL 4.5: uploads by texture name, and occlusion queries
  GLuint drawnQuery = 0;
  int directResolves = 0;

  GLuint resolveProgram = 0;
  GLint resolveOrigin = -1;
  GLuint sumsTexture = 0;
  int textureWidth = 0, textureHeight = 0;
};
