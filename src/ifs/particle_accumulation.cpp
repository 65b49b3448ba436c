// The particle system's side of the accelerated accumulations: which one serves (the splat on
// the processor threads on software renderers, the compute splat elsewhere), when a point draw
// may skip the point programs (the state allows it and the program sources are the ones the
// splats restate), the draws it makes (one for plain points, one per pass for motion blur),
// and the batch that keeps the sums of several draws pending; likewise for the smoothed lines
// on the processor threads. The accumulations themselves live in point_accumulator.cpp,
// processor_splat.cpp and processor_lines.cpp.
#include <GL/gl.h>

#include <fstream>
#include <sstream>
#include <string>

#include "assets/assets.h"
#include "ifs/ifs.h"
#include "ifs/point_accumulator.h"
#include "ifs/processor_lines.h"
#include "ifs/processor_splat.h"

namespace {

// The text of a program source as the search path finds it; "" where it does not.
std::string sourceText(const char* fileName, SearchPath& path) {
  const std::string found = path.findFile(fileName);
  if (found.empty()) return "";
  std::ifstream file(found, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The GL model-view matrix and projection . model-view, as the vertex programs receive them.
void readViewMatrices(float modelView[16], float modelViewProj[16]) {
  float projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * modelView[column * 4 + k];
      modelViewProj[column * 4 + row] = sum;
    }
}

}  // namespace

void IfsSystem::findRestatedSources(SearchPath& path) {
  auto restated = [&path](const char* fileName) {
    return PointAccumulator::restates(fileName, sourceText(fileName, path));
  };
  const bool fragmentRestated = restated("shaders/shader.vesk");
  plainPointsRestated = fragmentRestated && restated("shaders/shader_vp.vesk");
  blurredPointsRestated = fragmentRestated && restated("shaders/shader_mb_vp.vesk");
  // NOTE: the line pass binds no fragment program; its vertex program is the points' one.
  linesRestated = restated("shaders/shader_vp.vesk");
}

bool IfsSystem::linesOnProcessor() const {
  if (!processorLines || !linesRestated) return false;
  switch (linePath) {
    case LinePath::driver: return false;
    case LinePath::processor: return true;
    case LinePath::automatic: break;
  }
  // NOTE: a software renderer widens and shades every smoothed segment one by one.
  return onSoftwareRenderer;
}

const char* IfsSystem::lineDrawerName() const {
  return linesOnProcessor() ? "processor threads" : "driver";
}

// Draws the line pass's segments on the processor threads when they are in force and the state
// is the one they restate; false leaves them to the driver.
bool IfsSystem::drawLinesOnProcessor() {
  if (!linesOnProcessor() || !ProcessorLines::accepts()) return false;
  ProcessorLines::Draw draw;
  draw.vertices = vertexArrays[currentIndex]->bufferObject;
  draw.vertexCount = trailLength * width * height;
  readViewMatrices(draw.modelView, draw.modelViewProj);
  GLfloat colour[4] = {1, 1, 1, 1};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  if (colour[0] != 1 || colour[1] != 1 || colour[2] != 1) return false;
  draw.alpha = colour[3];
  processorLines->draw(draw);
  return true;
}

PointSplatter* IfsSystem::splatterInForce() const {
  switch (splatPath) {
    case SplatPath::compute: return pointAccumulator;
    case SplatPath::processor: return processorSplat;
    case SplatPath::automatic: break;
  }
  // NOTE: a software renderer runs the compute splat on the same processor threads, where its
  // atomic adds cost more than the plain adds of the processor splat.
  if (onSoftwareRenderer && processorSplat) return processorSplat;
  return pointAccumulator;
}

const char* IfsSystem::pointSplatName(bool motionBlur) const {
  if (!computeAccumulation || !acceleratesPoints(motionBlur)) return "point programs";
  return splatterInForce() == processorSplat ? "processor threads" : "compute splat";
}

// Both accumulations keep the batch, so that one forced in the middle of it still resolves.
void IfsSystem::beginPointBatch() {
  for (PointSplatter* splatter :
       {static_cast<PointSplatter*>(pointAccumulator), static_cast<PointSplatter*>(processorSplat)})
    if (splatter) splatter->beginBatch();
}

// Only the splat on the processor threads writes its sums over a cleared target.
void IfsSystem::beginClearedPointBatch() {
  beginPointBatch();
  if (processorSplat && splatterInForce() == processorSplat) processorSplat->beginClearedTarget();
}

void IfsSystem::endPointBatch() {
  for (PointSplatter* splatter :
       {static_cast<PointSplatter*>(pointAccumulator), static_cast<PointSplatter*>(processorSplat)})
    if (splatter) splatter->endBatch();
  if (processorSplat) processorSplat->endClearedTarget();
}

// Adds the point draw through the accumulation in force when it may; false leaves it to the
// point programs. The state left behind is the point draw's: texture unit 1 active with the
// palette.
bool IfsSystem::accumulatePoints(bool motionBlur) {
  const bool restated = motionBlur ? blurredPointsRestated : plainPointsRestated;
  PointSplatter* const splatter = splatterInForce();
  if (!splatter || !computeAccumulation || !restated || !PointSplatter::accepts(pointSize))
    return false;

  PointSplatter::Draw draw;
  draw.positions = vertexArrays[currentIndex]->bufferObject;
  draw.count = width * height;
  draw.palette = paletteTextures[paletteIndex];
  readViewMatrices(draw.modelView, draw.modelViewProj);
  if (!motionBlur) {
    draw.alpha = alpha;
    for (int k = 0; k < 3; ++k) draw.fogConstants[k] = fogConstants[k];
    splatter->accumulate(draw);
    return true;
  }

  // The passes of drawMotionBlurredPoints: a share of alpha each, at even steps of interp.
  const int passes = motionBlurPasses;
  draw.previousPositions = vertexArrays[previousIndex]->bufferObject;
  draw.alpha = alpha / passes;
  draw.fogConstants[1] = 0;
  splatter->accumulatePasses(draw, passes);
  return true;
}
