// For the GL tests and the measuring tools only: a look inside an IfsSystem at the state its
// public interface keeps to itself (positions, buffers, programs), to compare with an
// independent CPU computation. The program itself never includes it.
#pragma once

#include <vector>

#include "ifs/ifs.h"

struct IfsSystemProbe {
  explicit IfsSystemProbe(IfsSystem& ifs)
      : positions(ifs.positions),
        currentIndex(ifs.currentIndex),
        previousIndex(ifs.previousIndex),
        transformCount(ifs.transformCount),
        particleBuffers(ifs.particleBuffers),
        finalBuffers(ifs.finalBuffers),
        expandBuffer(ifs.expandBuffer),
        vertexArrays(ifs.vertexArrays),
        randomTexture(ifs.randomTexture),
        paletteTextures(ifs.paletteTextures),
        fogConstants(ifs.fogConstants),
        flameMain(ifs.flameMain),
        motionBlurPasses(ifs.motionBlurPasses),
        plainPointsRestated(ifs.plainPointsRestated),
        blurredPointsRestated(ifs.blurredPointsRestated),
        pointAccumulator(ifs.pointAccumulator),
        processorSplat(ifs.processorSplat),
        processorLines(ifs.processorLines),
        linesRestated(ifs.linesRestated) {}

  std::vector<float>& positions;
  int& currentIndex;
  int& previousIndex;
  int& transformCount;
  OffscreenBuffer* (&particleBuffers)[2];
  OffscreenBuffer* (&finalBuffers)[2];
  OffscreenBuffer*& expandBuffer;
  RenderVertexArray* (&vertexArrays)[2];
  GLuint& randomTexture;
  std::vector<GLuint>& paletteTextures;
  float (&fogConstants)[3];
  bool& flameMain;
  int& motionBlurPasses;
  bool& plainPointsRestated;
  bool& blurredPointsRestated;
  class PointAccumulator*& pointAccumulator;
  class ProcessorSplat*& processorSplat;
  class ProcessorLines*& processorLines;
  bool& linesRestated;
};

inline IfsSystemProbe inside(IfsSystem& ifs) { return IfsSystemProbe(ifs); }
inline IfsSystemProbe inside(IfsSystem* ifs) { return IfsSystemProbe(*ifs); }
// Read-only callers hold a const system; the probe reads through the same references.
inline IfsSystemProbe inside(const IfsSystem& ifs) {
  return IfsSystemProbe(const_cast<IfsSystem&>(ifs));
}
