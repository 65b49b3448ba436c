// The CPU reference splatter: the particles of the program's default high-quality frame (512 x
// 512, three transforms, swirl, the start-up view of a 1024 x 1024 window), iterated on the GPU
// as the program does, read back, then accumulated by a plain C++ loop on one thread: project,
// clip, fog, palette colour, add alpha x colour and alpha into a float RGBA image. Only the
// loop is timed. Prints `cpu_points_per_second: N` (the median of several frames) and the sum
// of alpha it accumulated, as a check that the points landed. Needs an X display and runs
// from the repository root (shaders/, textures/).
#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "assets/assets.h"
#include "gl/extensions.h"
#include "ifs/ifs.h"
#include "ifs/ifs_probe.h"

namespace {

constexpr int windowSize = 1024;
constexpr int gridSize = 512;
constexpr int skipPasses = 5;
constexpr int drawPasses = 10;
constexpr int runs = 5;

double seconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

struct Palette {
  std::vector<float> rgb;  // the middle row, 3 floats per texel
  int width = 0;
};

Palette loadPalette(const char* name) {
  RgbImage image(1, 1);
  char fileName[256];
  std::snprintf(fileName, sizeof fileName, "textures/%s.png", name);
  read_png_rgb(fileName, image);
  Palette palette;
  palette.width = image.width;
  const int row = image.height / 2;
  for (int x = 0; x < image.width; ++x)
    for (int c = 0; c < 3; ++c)
      palette.rgb.push_back(image.pixels[(static_cast<size_t>(row) * image.width + x) * 3 + c] /
                            255.0f);
  return palette;
}

// Column-major perspective(60 degrees, aspect 1, 0.1, 100) . translate(0, 0, -5).
void viewMatrices(float modelViewProj[16], float modelView[16]) {
  const double f = 1.0 / std::tan(30.0 * M_PI / 180.0), nearPlane = 0.1, farPlane = 100;
  float projection[16] = {};
  projection[0] = projection[5] = static_cast<float>(f);
  projection[10] = static_cast<float>((farPlane + nearPlane) / (nearPlane - farPlane));
  projection[11] = -1;
  projection[14] = static_cast<float>(2 * farPlane * nearPlane / (nearPlane - farPlane));
  for (int k = 0; k < 16; ++k) modelView[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  modelView[14] = -5;
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * modelView[column * 4 + k];
      modelViewProj[column * 4 + row] = sum;
    }
}

// The loop under test: every particle of one pass into the image.
void splat(const std::vector<float>& particles, const float* m, const float* modelView,
           const Palette& palette, float alpha, const float fog[3], std::vector<float>& image) {
  const size_t count = particles.size() / 4;
  const float half = windowSize * 0.5f;
  for (size_t i = 0; i < count; ++i) {
    const float* p = &particles[4 * i];
    const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    const float z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
    if (!(w > 0) || std::fabs(x) > w || std::fabs(y) > w || std::fabs(z) > w) continue;
    const int px = static_cast<int>(std::floor(x / w * half + half));
    const int py = static_cast<int>(std::floor(y / w * half + half));
    if (px < 0 || py < 0 || px >= windowSize || py >= windowSize) continue;

    const float eyeDistance =
        -(modelView[2] * p[0] + modelView[6] * p[1] + modelView[10] * p[2] + modelView[14]);
    const float fogAmount = std::clamp(fog[1] * (eyeDistance - fog[0]), 0.0f, 1.0f) * fog[2];
    const float a = std::clamp(alpha * (1 - fogAmount), 0.0f, 1.0f);

    const float u = std::clamp(p[3] * palette.width - 0.5f, 0.0f, palette.width - 1.0f);
    const int left = static_cast<int>(u);
    const int right = std::min(left + 1, palette.width - 1);
    const float t = u - left;
    float* pixel = &image[(static_cast<size_t>(py) * windowSize + px) * 4];
    for (int c = 0; c < 3; ++c)
      pixel[c] += a * (palette.rgb[left * 3 + c] * (1 - t) + palette.rgb[right * 3 + c] * t);
    pixel[3] += a;
  }
}

std::vector<float> readParticles(IfsSystem& ifs) {
  std::vector<float> particles(static_cast<size_t>(ifs.width) * ifs.height * 4);
  OffscreenBuffer* buffer = inside(ifs).particleBuffers[inside(ifs).currentIndex];
  buffer->makeCurrent();
  glReadBuffer(currentFrontBuffer());
  glReadPixels(0, 0, ifs.width, ifs.height, GL_RGBA, GL_FLOAT, particles.data());
  buffer->restoreContext();
  return particles;
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(windowSize, windowSize);
  glutCreateWindow("emberlace cpu splat");
  initExtensions(
      "GL_ARB_multitexture GL_NV_vertex_program GL_NV_fragment_program WGL_ARB_pbuffer "
      "WGL_ARB_pixel_format WGL_ARB_render_texture GL_NV_float_buffer GL_ARB_vertex_program "
      "GL_ARB_vertex_buffer_object GL_ARB_fragment_program GL_EXT_pixel_buffer_object "
      "GL_ARB_point_sprite GL_ARB_point_parameters ");

  // The start-up of the program: the same particles, transforms and update program.
  IfsSystem ifs(gridSize, gridSize, 4);
  ifs.resetParticles(2, 2, 2, -1, -1, -1);
  for (int set = 0; set < 3; ++set) ifs.randomizeTransforms(set, 0.0f, 1.0f);
  ifs.buildUpdateProgram(3, 3);
  const Palette palette = loadPalette(IfsSystem::paletteNames[ifs.paletteIndex]);
  float modelViewProj[16], modelView[16];
  viewMatrices(modelViewProj, modelView);

  // The frame's particles: skip passes, then one read-back per draw pass.
  ifs.uploadPositions();
  int time = 0;
  for (; time < skipPasses; ++time) ifs.iterate(time);
  std::vector<std::vector<float>> passes;
  for (int pass = 0; pass < drawPasses; ++pass) {
    passes.push_back(readParticles(ifs));
    ifs.iterate(time);
  }

  std::vector<float> image(static_cast<size_t>(windowSize) * windowSize * 4);
  std::vector<double> rates;
  double alphaSum = 0;
  for (int run = 0; run < runs; ++run) {
    std::fill(image.begin(), image.end(), 0.0f);
    const double start = seconds();
    for (const std::vector<float>& particles : passes)
      splat(particles, modelViewProj, modelView, palette, ifs.alpha, inside(ifs).fogConstants,
            image);
    rates.push_back(static_cast<double>(drawPasses) * gridSize * gridSize / (seconds() - start));
    alphaSum = 0;
    for (size_t i = 3; i < image.size(); i += 4) alphaSum += image[i];
  }
  std::sort(rates.begin(), rates.end());
  std::printf("cpu_points_per_second: %.0f\n", rates[runs / 2]);
  std::printf("cpu_alpha_sum: %.1f\n", alphaSum);
  return 0;
}
