// The offscreen render (see render.h): for each tile, a 32-bit float target with the slice of
// the view's frustum that the tile covers, as many high-quality frames as the quality needs
// (each restarting the particles with fresh random choices and adding its passes), then the
// display's tone mapping into an 8-bit target whose pixels go into the image. Every tile runs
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

#include "app/app_state.h"
#include "gl/direct_calls.h"
#include "gl/extensions.h"
#include "gpu/gpu.h"
#include "ifs/ifs.h"
#include "post/post.h"
#include "post/tone_mapping.h"
#include "render/render.h"

namespace {

const char* const accumulationMode = "ati_float=32 rgba texture2D";
const char* const outputMode = "rgba texture2D";
constexpr int largestTileSide = 4096;
constexpr double fieldOfView = 60.0, nearPlane = 0.1, farPlane = 100.0;
constexpr int margin = std::max(estimationReach, filterReach);

struct Tile {
  int x, y, width, height;
  // The tile with its margin: what its targets hold.
  Tile drawn() const { return {x - margin, y - margin, width + 2 * margin, height + 2 * margin}; }
};

int tileSideLimit(int requested) {
  GLint viewport[2] = {0, 0}, texture = 0;
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  int side = std::min({largestTileSide, static_cast<int>(viewport[0]),
                       static_cast<int>(viewport[1]), static_cast<int>(texture)});
  if (requested > 0) side = std::min(side, requested);
  return std::max(side - 2 * margin, 1);
}

// The window's projection (60 degrees high, the image's aspect) cut to the tile's pixels.
void loadTileProjection(const Tile& tile, int width, int height) {
  const double top = nearPlane * std::tan(fieldOfView * 0.5 * 3.14159265358979323846 / 180.0);
  const double right = top * static_cast<double>(width) / height;
  auto across = [](double edge, int pixel, int size) {
    return -edge + 2.0 * edge * static_cast<double>(pixel) / size;
  };
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(across(right, tile.x, width), across(right, tile.x + tile.width, width),
            across(top, tile.y, height), across(top, tile.y + tile.height, height), nearPlane,
            farPlane);
  glMatrixMode(GL_MODELVIEW);
}

// The camera as the high-quality window frame holds it: at its target, not eased.
void loadView() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(cameraTranslation[0], cameraTranslation[1], cameraTranslation[2]);
  glRotatef(cameraRotation[0], 1, 0, 0);
  glRotatef(cameraRotation[1], 0, 1, 0);
}

}  // namespace

void drawPassPoints() {
  if (keyToggles['y'])
    ifsSystem->drawSymmetricPoints(symmetryCount, 0, 0, 1,
                                   static_cast<float>(360.0 / symmetryCount));
  else
    ifsSystem->drawPoints(false);
}

void runHighQualityPasses(int firstPass, const std::function<void()>& drawPass) {
  ifsSystem->uploadPositions();
  // NOTE: the upload itself starts the random choices at pass 0.
  if (firstPass > 0) ifsSystem->startPassesAt(firstPass);
  iterationCounter = 0;
  if (skipIterations > 0) {
    for (int i = 0; i < skipIterations; ++i) ifsSystem->iterate(iterationCounter++);
    ifsSystem->copyToVertexArray();
  }
  // NOTE: the counter stays at skipIterations for every drawing pass.
  for (int i = 0; i < iterations; ++i) {
    drawPass();
    ifsSystem->iterate(iterationCounter);
    ifsSystem->copyToVertexArray();
  }
}

void addRefinementFrame(OffscreenBuffer* target, int frame) {
  const int passesPerFrame = std::max(skipIterations, 0) + std::max(iterations, 0);
  ifsSystem->beginPointBatch();
  runHighQualityPasses(frame * passesPerFrame, [target] {
    target->makeCurrent();
    loadView();
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    drawPassPoints();
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    target->restoreContext();
  });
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

// The tone-mapped tile, without its margin, into its place in the image (rows bottom first).
void readTile(OffscreenBuffer* output, const Tile& tile, int imageWidth,
              std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> pixels(static_cast<size_t>(tile.width) * tile.height * 3);
  output->makeCurrent();
  if (ext::glBindBufferARB) ext::glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
  glReadBuffer(currentFrontBuffer());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(margin, margin, tile.width, tile.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  output->restoreContext();
  const size_t rowBytes = static_cast<size_t>(tile.width) * 3;
  for (int row = 0; row < tile.height; ++row)
    std::copy_n(pixels.data() + row * rowBytes, rowBytes,
                rgb.data() + ((static_cast<size_t>(tile.y) + row) * imageWidth + tile.x) * 3);
}

}  // namespace

bool renderScene(const RenderRequest& request, std::vector<unsigned char>& rgb, std::string& error,
                 RenderProgress progress, void* progressContext) {
  const int width = request.width, height = request.height;
  if (width <= 0 || height <= 0 || !ifsSystem) {
    error = "nothing to render";
    return false;
  }
  const int side = tileSideLimit(request.maxTileSide);
  const double particles = static_cast<double>(ifsSystem->width) * ifsSystem->height;
  const double copies = keyToggles['y'] && symmetryCount > 0 ? symmetryCount : 1;
  const double samplesPerFrame = particles * copies * std::max(iterations, 0);
  const int frames = framesForQuality(request.quality, samplesPerFrame, width, height);
  const double samplesPerPixel =
      samplesPerFrame * frames / (static_cast<double>(width) * static_cast<double>(height));
  ToneSettings settings = displayToneSettings(samplesPerPixel);
  settings.filterRadius = settings.additive ? std::max(renderFilterRadius, 0.0f) : 0.0f;

  std::vector<Tile> tiles;
  for (int y = 0; y < height; y += side)
    for (int x = 0; x < width; x += side)
      tiles.push_back({x, y, std::min(side, width - x), std::min(side, height - y)});

  rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t framesTotal = std::int64_t{frames} * static_cast<std::int64_t>(tiles.size());
  std::int64_t framesDone = 0;
  for (const Tile& tile : tiles) {
    const Tile drawn = tile.drawn();
    std::unique_ptr<OffscreenBuffer> scene(makeTarget(accumulationMode, drawn, error));
    std::unique_ptr<OffscreenBuffer> output(scene ? makeTarget(outputMode, drawn, error) : nullptr);
    if (!output) return false;
    scene->makeCurrent();
    loadTileProjection(drawn, width, height);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->restoreContext();

    for (int frame = 0; frame < frames; ++frame) {
      addRefinementFrame(scene.get(), frame);
      ++framesDone;
      if (progress) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        progress(framesDone, framesTotal, samplesPerFrame * static_cast<double>(framesDone),
                 elapsed.count(), progressContext);
      }
    }
    output->makeCurrent();
    drawToneMapped(scene.get(), nullptr, settings);
    output->restoreContext();
    readTile(output.get(), tile, width, rgb);
  }
  return true;
}
