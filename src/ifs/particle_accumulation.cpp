// The particle system's side of the compute accumulation: when a plain point draw may skip the
// point programs, and the batch that keeps the sums of several draws pending. The accumulator
// itself lives in point_accumulator.cpp.
#include <GL/gl.h>

#include "ifs/ifs.h"
#include "ifs/point_accumulator.h"

void IfsSystem::beginPointBatch() {
  if (pointAccumulator) pointAccumulator->beginBatch();
}

void IfsSystem::endPointBatch() {
  if (pointAccumulator) pointAccumulator->endBatch();
}

// Adds the plain point draw through the accumulator when it may; false leaves it to the point
// programs. The state left behind is the point draw's: texture unit 1 active with the palette.
bool IfsSystem::accumulatePlainPoints() {
  if (!pointAccumulator || !computeAccumulation || !pointAccumulator->accepts(pointSize))
    return false;

  PointAccumulator::Draw draw;
  draw.positions = vertexArrays[currentIndex]->bufferObject;
  draw.count = width * height;
  draw.palette = paletteTextures[paletteIndex];
  float projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, draw.modelView);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // modelViewProj = projection . model-view, as the point vertex program receives it.
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * draw.modelView[column * 4 + k];
      draw.modelViewProj[column * 4 + row] = sum;
    }
  draw.alpha = alpha;
  for (int k = 0; k < 3; ++k) draw.fogConstants[k] = fogConstants[k];
  pointAccumulator->accumulate(draw);
  return true;
}
