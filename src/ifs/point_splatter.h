// What the two accumulations of plain size-1 points share, the compute splat on the graphics
// processor (point_accumulator.h) and the splat on the processor threads (processor_splat.h):
// the point draw they restate, the state test that says when the picture is the same as the
// point programs', the batch that keeps the sums of consecutive draws into one colour buffer
// pending, and the additive pass that adds the sums to that colour buffer.
// It does not splat: each accumulation adds the points in its own way.
#pragma once

#include <GL/gl.h>

#include <initializer_list>
#include <string>

#include "platform/platform.h"

class PointSplatter {
 public:
  // One draw of the point programs, restated: the vertex array (xyz position, w colour
  // coordinate per particle), the palette on texture unit 1, the matrices of the moment, the
  // primary alpha and the fog constants of the point vertex program. A motion-blurred draw
  // also names the previous positions: each point then lies at mix(previous, newest, interp),
  // as the motion-blur vertex program places it (which has no fog: give density 0).
  struct Draw {
    GLuint positions = 0;
    GLuint previousPositions = 0;  // 0: a plain draw
    float interp = 1;
    int count = 0;
    GLuint palette = 0;
    float modelView[16] = {};
    float modelViewProj[16] = {};
    float alpha = 1;
    float fogConstants[3] = {1, 0, 1};
  };

  virtual ~PointSplatter() = default;
  PointSplatter() = default;
  PointSplatter(const PointSplatter&) = delete;
  PointSplatter& operator=(const PointSplatter&) = delete;

  // Whether the current context's state draws points of this size the way accumulate adds them:
  // additive blending into a float colour buffer, no depth, stencil, scissor or alpha test,
  // points of size 1 without smoothing.
  static bool accepts(float pointSize);

  // Adds the draw's points to the pending sums of the current colour buffer. Outside a batch
  // they reach the colour buffer at once.
  virtual void accumulate(const Draw& draw) = 0;
  // Adds a motion-blurred draw as `passes` draws (at least 2) at interp = i / (passes - 1) for
  // i = 0 .. passes - 1, the sums of each pass added before the next's, within one batch. This
  // one draws them one by one; an accumulation may take them together.
  virtual void accumulatePasses(Draw draw, int passes);

  // Inside a batch the sums of consecutive draws into one colour buffer stay pending until
  // endBatch, another colour buffer, or the accumulation's own limits call for a resolve.
  // Batches nest: the outermost endBatch resolves.
  // NOTE: nothing else may draw into or clear that colour buffer before endBatch.
  void beginBatch() { ++batchDepth; }
  void endBatch();
  // Adds the pending sums to their colour buffer, making its context current for the pass.
  virtual void resolve() = 0;

  // Resolves so far (each adds one batch of sums to its colour buffer).
  int resolveCount() const { return resolves; }

  // A compiled shader (0 where it fails) and a linked program (0 where it fails; the shaders
  // are released either way).
  static GLuint compileShader(GLenum stage, const std::string& source);
  static GLuint linkProgram(std::initializer_list<GLuint> shaders);

 protected:
  // The colour buffer that pending sums belong to, as it was current at the draw.
  struct Destination {
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;
    GLint viewport[4] = {0, 0, 0, 0};
    bool operator==(const Destination& other) const;
    static Destination current();
  };

  // For its lifetime: the destination's context current, its viewport, and a plain additive
  // blend (one, one) into all channels with every per-fragment test off; the state before it
  // comes back at the end.
  class AdditivePass {
   public:
    explicit AdditivePass(const Destination& destination);
    ~AdditivePass();
    AdditivePass(const AdditivePass&) = delete;
    AdditivePass& operator=(const AdditivePass&) = delete;

   private:
    HDC savedDeviceContext;
    HGLRC savedContext;
    bool switching;
    GLint savedProgram = 0;
  };

  // 1 where a blend source factor multiplies by the source alpha, 0 for GL_ONE, -1 otherwise.
  static float alphaFactorOf(GLint factor);

  int batchDepth = 0;  // batches nest; the outermost end resolves
  bool pending = false;
  Destination destination;
  int resolves = 0;
};
