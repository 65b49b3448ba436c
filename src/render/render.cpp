// The offscreen render (see render.h): for each tile, a 32-bit float target with the slice of
// the view's frustum that the tile covers, as many high-quality frames as the quality needs
// (each restarting the particles with fresh random choices and adding its passes), then the
// display's tone mapping into an 8-bit target whose pixels go into the image (for a flame from
// another tool's file, read back as floats and finished on the processor as that tool finishes
// it, supersampled as it says). Every tile runs
// the same frames with the same random choices, and each is drawn with a margin as wide as the
// filter and density estimation reach, so the texels they average at a tile's edge are the
// neighbouring tile's own: the tiles join without a seam.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include "gl/direct_calls.h"
#include "gl/extensions.h"
#include "gpu/gpu.h"
#include "ifs/ifs.h"
#include "post/field_tone.h"
#include "post/post.h"
#include "post/tone_mapping.h"
#include "render/render.h"

namespace {

const char* const accumulationMode = "ati_float=32 rgba texture2D";
const char* const outputMode = "rgba texture2D";
constexpr int largestTileSide = 4096;
constexpr double fieldOfView = 60.0, nearPlane = 0.1, farPlane = 100.0;
// Our own tone mapping's reach; a flame tone-mapped as another tool does reaches as far as its
// estimator and filter do.
constexpr int ownMargin = std::max(estimationReach, filterReach);

struct Tile {
  int x, y, width, height;
  // The tile with its margin: what its targets hold.
  Tile drawn(int margin) const {
    return {x - margin, y - margin, width + 2 * margin, height + 2 * margin};
  }
};

int tileSideLimit(int requested, int margin) {
  GLint viewport[2] = {0, 0}, texture = 0;
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  int side = std::min({largestTileSide, static_cast<int>(viewport[0]),
                       static_cast<int>(viewport[1]), static_cast<int>(texture)});
  if (requested > 0) side = std::min(side, requested);
  return std::max(side - 2 * margin, 1);
}

// The rasteriser rounds a point's window position to 1/256 of a pixel before it takes the pixel
// the point lies in, so a point within 1/512 pixel of an edge would land on either side. The
// field takes the pixel of the exact position, a point exactly on an edge going to the right
// column and the lower row (its rows run down); stray hits on the wrong side of a flame's edges
// that lie on pixel edges spread into density estimation's widest discs. Moving the picture
// left and down by half a step, less and more by a margin above the float rounding of window
// positions, turns the rounding into that rule.
constexpr double snapStep = 1.0 / 256;

// The window's projection (60 degrees high, the image's aspect) cut to the tile's pixels.
void loadTileProjection(const Tile& tile, int width, int height, double viewShare) {
  const double top =
      viewShare * nearPlane * std::tan(fieldOfView * 0.5 * 3.14159265358979323846 / 180.0);
  const double right = top * static_cast<double>(width) / height;
  auto across = [](double edge, double pixel, int size) {
    return -edge + 2.0 * edge * pixel / size;
  };
  // Four float steps of the image's side (no tile is wider than the largest tile): 1/32 of a
  // snap step for a 256-pixel image, 1/4 from 2048 up. Every tile moves alike, so they join.
  const int side = std::min(std::max(width, height), largestTileSide - 1);
  const double margin = std::ldexp(1.0, std::ilogb(side) - 21);
  const double left = snapStep / 2 - margin, down = snapStep / 2 + margin;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(across(right, tile.x + left, width), across(right, tile.x + tile.width + left, width),
            across(top, tile.y + down, height), across(top, tile.y + tile.height + down, height),
            nearPlane, farPlane);
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

double visibleFlameArea(const float translation[3], int width, int height, double viewShare) {
  const double distance = std::fabs(translation[2]);
  const double across =
      2 * distance * viewShare * std::tan(fieldOfView * 0.5 * 3.14159265358979323846 / 180.0);
  return height > 0 ? across * across * width / height : 0;
}

void loadViewMatrix(const float translation[3], const float rotation[3]) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(translation[0], translation[1], translation[2]);
  glRotatef(rotation[0], 1, 0, 0);
  glRotatef(rotation[1], 0, 1, 0);
  if (rotation[2] != 0) glRotatef(rotation[2], 0, 0, 1);
}

void drawPassPoints(const PassPlan& plan) {
  ParticleSystem* ifsSystem = plan.particles;
  if (plan.symmetry)
    ifsSystem->drawSymmetricPoints(plan.symmetryCount, 0, 0, 1,
                                   static_cast<float>(360.0 / plan.symmetryCount));
  else
    ifsSystem->drawPoints(false);
}

int seedingPasses(const PassPlan& plan) { return std::max(plan.skipIterations, fusePasses); }

int seedingBlocksPerSide(int width, int height) {
  int blocks = 4;
  while (blocks > 1 &&
         (width / blocks < smallestSeedingBlock || height / blocks < smallestSeedingBlock))
    blocks /= 2;
  return blocks;
}

void runHighQualityPasses(const PassPlan& plan, bool continueParticles,
                          const std::function<void()>& drawPass) {
  runHighQualityPasses(plan, continueParticles, drawPass, seedingPasses(plan));
}

void runHighQualityPasses(const PassPlan& plan, bool continueParticles,
                          const std::function<void()>& drawPass, int seeding) {
  ParticleSystem* ifsSystem = plan.particles;
  int& iterationCounter = *plan.iterationCounter;
  // NOTE: particles uploaded since the last frame (a reset) are seeded again before any draws.
  if (!continueParticles || ifsSystem->passesSinceUpload() < seeding) {
    // The upload starts the random choices at pass 0.
    ifsSystem->uploadPositions();
    iterationCounter = 0;
    // NOTE: a long seeding (a render's) steps one block of the particles alone up to its
    // last fusePasses, copies the block over the grid and steps the whole grid from there:
    // every particle has as long a history behind it, and the copies, which take their own
    // random choices from the copy on, part in those last passes as far as any particle's
    // start would. The block being a sixteenth of the grid, seeding costs a fifth as much.
    const int blockPasses = seeding >= 2 * fusePasses ? seeding - fusePasses : 0;
    const int blocks = seedingBlocksPerSide(ifsSystem->width, ifsSystem->height);
    const int columns = (ifsSystem->width + blocks - 1) / blocks;
    const int rows = (ifsSystem->height + blocks - 1) / blocks;
    if (blocks > 1 && blockPasses > 0) {
      for (int i = 0; i < blockPasses; ++i)
        ifsSystem->iterateBlockUndrawn(iterationCounter++, columns, rows);
      ifsSystem->fillFromBlock(columns, rows);
    }
    // The final transform acts only on drawn positions: the two passes before the first draw
    // (motion blur reads both) are the only ones that need it.
    for (int i = blocks > 1 ? blockPasses : 0; i < seeding; ++i) {
      if (i < seeding - 2)
        ifsSystem->iterateUndrawn(iterationCounter++);
      else
        ifsSystem->iterate(iterationCounter++);
    }
    ifsSystem->copyToVertexArray();
  }
  // NOTE: the counter stays at the seeding passes for every drawing pass; the pass count goes
  // on, so every drawing pass takes fresh random choices.
  for (int i = 0; i < plan.iterations; ++i) {
    drawPass();
    ifsSystem->iterate(iterationCounter);
    ifsSystem->copyToVertexArray();
  }
}

void addRefinementFrame(const RenderState& state, OffscreenBuffer* target, int frame) {
  ParticleSystem* ifsSystem = state.passes.particles;
  ifsSystem->beginPointBatch();
  runHighQualityPasses(
      state.passes, frame > 0,
      [&state, target] {
        target->makeCurrent();
        // The camera as the high-quality window frame holds it: at its target, not eased.
        loadViewMatrix(state.translation, state.rotation);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        drawPassPoints(state.passes);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        target->restoreContext();
      },
      std::max(seedingPasses(state.passes), renderFusePasses));
  ifsSystem->endPointBatch();
}

namespace {

OffscreenBuffer* makeTarget(const char* mode, const Tile& tile, std::string& error) {
  auto* target = new OffscreenBuffer(mode, tile.width, tile.height, GL_TEXTURE_2D);
  if (!target->pbuffer.renderContext) {
    delete target;
    error = "cannot make a " + std::to_string(tile.width) + "x" + std::to_string(tile.height) +
            " render target";
    return nullptr;
  }
  target->makeCurrent();
  glViewport(0, 0, tile.width, tile.height);
  glDisable(GL_DITHER);
  target->restoreContext();
  return target;
}

// The drawn tile's pixels of one kind (GL_RGB bytes, GL_RGBA floats), rows bottom first, into
// `pixels`, which holds width x height of them.
void readPixels(OffscreenBuffer* target, int x, int y, int width, int height, GLenum format,
                GLenum type, void* pixels) {
  target->makeCurrent();
  if (ext::glBindBufferARB) ext::glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
  glReadBuffer(currentFrontBuffer());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, format, type, pixels);
  target->restoreContext();
}

// The tile without its margin, tone-mapped: by the display programs into the output target,
// or, for a flame tone-mapped as another tool does, from the float image on the processor with
// that tool's estimator and filter in full, its supersampled texels filtered down to pixels.
std::vector<unsigned char> finishTile(OffscreenBuffer* scene, OffscreenBuffer* output,
                                      const Tile& tile, int margin, const ToneSettings& settings) {
  std::vector<unsigned char> pixels;
  if (!settings.field) {
    output->makeCurrent();
    drawToneMapped(scene, nullptr, settings);
    output->restoreContext();
    pixels.resize(static_cast<size_t>(tile.width) * tile.height * 3);
    readPixels(output, margin, margin, tile.width, tile.height, GL_RGB, GL_UNSIGNED_BYTE,
               pixels.data());
    return pixels;
  }
  const int drawnWidth = scene->width(), drawnHeight = scene->height();
  // NOTE: left unset, not zeroed: the read fills it whole (17 MB at 1024^2).
  const std::unique_ptr<float[]> image(
      new float[static_cast<size_t>(drawnWidth) * drawnHeight * 4]);
  readPixels(scene, 0, 0, drawnWidth, drawnHeight, GL_RGBA, GL_FLOAT, image.get());
  fieldToneImage(image.get(), drawnWidth, drawnHeight, settings, pixels, margin);
  return pixels;
}

}  // namespace

bool renderScene(const RenderState& state, const RenderRequest& request,
                 std::vector<unsigned char>& rgb, std::string& error, RenderProgress progress,
                 void* progressContext) {
  const PassPlan& plan = state.passes;
  ParticleSystem* ifsSystem = plan.particles;
  const int width = request.width, height = request.height;
  if (width <= 0 || height <= 0 || !ifsSystem) {
    error = "nothing to render";
    return false;
  }
  const double particles = static_cast<double>(ifsSystem->width) * ifsSystem->height;
  const double copies = plan.symmetry && plan.symmetryCount > 0 ? plan.symmetryCount : 1;
  const double samplesPerFrame = particles * copies * std::max(plan.iterations, 0);
  const int frames = framesForQuality(request.quality, samplesPerFrame, width, height);
  const double samplesPerPixel =
      samplesPerFrame * frames / (static_cast<double>(width) * static_cast<double>(height));
  ToneSettings settings = displayToneSettings(
      state.display, samplesPerPixel,
      visibleFlameArea(state.translation, width, height, state.viewShare), ifsSystem->alpha);
  if (!settings.field)
    settings.filterRadius = settings.additive ? std::max(state.display.filterRadius, 0.0f) : 0.0f;
  const int margin = settings.field ? fieldReach(settings) : ownMargin;
  // Another tool's flame may accumulate several texels along a pixel's side: the tiles are cut
  // from that grid, at whole pixels.
  const int os = settings.field ? std::clamp(settings.supersample, 1, largestSupersample) : 1;
  const int gridWidth = width * os, gridHeight = height * os;
  const int side = std::max(tileSideLimit(request.maxTileSide, margin) / os * os, os);

  std::vector<Tile> tiles;
  for (int y = 0; y < gridHeight; y += side)
    for (int x = 0; x < gridWidth; x += side)
      tiles.push_back({x, y, std::min(side, gridWidth - x), std::min(side, gridHeight - y)});

  // NOTE: every tile runs the same frames from restarted particles, so their order does not
  // change the picture; tiles of one size follow each other and share one pair of targets,
  // made again only when the size changes (at most four times: inner tiles, the right and
  // bottom edges, the corner). Targets made for every tile stayed in the driver long after
  // they were deleted.
  std::stable_sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) {
    return a.width != b.width ? a.width > b.width : a.height > b.height;
  });

  rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t framesTotal = std::int64_t{frames} * static_cast<std::int64_t>(tiles.size());
  std::int64_t framesDone = 0;
  std::unique_ptr<OffscreenBuffer> scene, output;
  for (const Tile& tile : tiles) {
    const Tile drawn = tile.drawn(margin);
    if (!scene || scene->width() != drawn.width || scene->height() != drawn.height) {
      // The old pair goes before the new one is made.
      output.reset();
      scene.reset(makeTarget(accumulationMode, drawn, error));
      if (!scene) return false;
      // A flame tone-mapped as another tool does is finished on the processor: no output target.
      if (!settings.field) {
        output.reset(makeTarget(outputMode, drawn, error));
        if (!output) return false;
      }
    }
    scene->makeCurrent();
    loadTileProjection(drawn, gridWidth, gridHeight, state.viewShare);
    const float* clearColor = state.display.background;
    glClearColor(clearColor[0], clearColor[1], clearColor[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->restoreContext();

    for (int frame = 0; frame < frames; ++frame) {
      addRefinementFrame(state, scene.get(), frame);
      ++framesDone;
      if (progress) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        progress(framesDone, framesTotal, samplesPerFrame * static_cast<double>(framesDone),
                 elapsed.count(), progressContext);
      }
    }
    const std::vector<unsigned char> pixels =
        finishTile(scene.get(), output.get(), tile, margin, settings);
    const size_t rowBytes = static_cast<size_t>(tile.width / os) * 3;
    for (int row = 0; row < tile.height / os; ++row)
      std::copy_n(
          pixels.data() + row * rowBytes, rowBytes,
          rgb.data() + ((static_cast<size_t>(tile.y / os) + row) * width + tile.x / os) * 3);
  }
  return true;
}
