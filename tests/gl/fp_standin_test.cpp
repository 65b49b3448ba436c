// FP1.0 fragment programs through the extension entry points: a blur-like program of a few
// weighted taps applied to an impulse gives back its weights where the taps say, on a
// rectangle target with nearest sampling and on a 2D half-float target with bilinear taps;
// texts outside the language report the byte where they stop.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl/extensions.h"
#include "gl_context.h"
#include "gpu/gpu.h"
#include "platform/translation.h"

namespace {

struct Tap {
  float x;
  float y;  // texels
  float weight;
};

// Prints at most six significant digits and turns to exponent form for very small values, so a
// weight of 0.00001 enters the program text as "1e-05".
std::string formatted(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The text the blur generator would write for these taps.
std::string blurText(const std::vector<Tap>& taps, bool normalised, int size) {
  std::string text = "!!FP1.0\n";
  // A 2D target is addressed from 0 to 1 and a rectangle target in texels, so only the normalised
  // case divides the offset by the size: -1.25 texels of 16 become -0.078125.
  const float scale = normalised ? 1.0f / size : 1.0f;
  for (size_t i = 0; i < taps.size(); ++i) {
    text += "ADD R0, f[TEX0], {" + formatted(taps[i].x * scale) + ", " +
            formatted(taps[i].y * scale) + "};\n";
    text += normalised ? "TEX  H1, R0, TEX0, 2D;\n" : "TEX  H1, R0, TEX0, RECT;\n";
    // The first tap starts the sum in H2 with a multiply, and each later one adds to it. H2 has no
    // value before that, so the list of taps must not be empty. The .x spreads the single weight
    // over the components.
    text += (i == 0 ? "MULH H2, H1, {" : "MADH H2, H1, {") + formatted(taps[i].weight) +
            (i == 0 ? "}.x;\n" : "}.x, H2;\n");
  }
  // Only xyz is written from the sum; the test relies on alpha coming out as 1 whatever the
  // source's alpha holds.
  return text + "MOVH o[COLH].xyz, H2;\nEND\n";
}

// Leaves the new program bound, and the caller must delete it. A refused text is not reported
// here: callers ask fragmentProgramErrorPositionNV() straight after, before another load changes
// the answer.
GLuint loadProgram(const std::string& text) {
  GLuint program = 0;
  ext::glGenProgramsNV(1, &program);
  ext::glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, program);
  ext::glLoadProgramNV(GL_FRAGMENT_PROGRAM_NV, program, static_cast<GLsizei>(text.size()),
                       reinterpret_cast<const GLubyte*>(text.c_str()));
  return program;
}

// Weight of texel (tx, ty) when sampling at texel-space point (u, v).
float sampleWeight(bool linear, float u, float v, int tx, int ty) {
  // Nearest sampling takes the texel whose square holds the point: u = 8.5 belongs to texel 8 and
  // gives it the whole weight.
  if (!linear) return std::floor(u) == tx && std::floor(v) == ty ? 1.0f : 0.0f;
  // Bilinear weight falls linearly from the texel's centre to nothing one texel away. For texel 8,
  // centred at 8.5, u = 8.75 gives 0.75, and the other 0.25 goes to texel 9.
  const float wx = std::max(0.0f, 1.0f - std::fabs(u - (tx + 0.5f)));
  const float wy = std::max(0.0f, 1.0f - std::fabs(v - (ty + 0.5f)));
  return wx * wy;
}

struct BlurCase {
  const char* mode;
  GLenum target;
  bool linear;  // normalised offsets, 2D target, bilinear taps
  std::vector<Tap> taps;
};

class FpBlur : public testing::TestWithParam<BlurCase> {};

// As many taps as the glow's blur uses (fifteen, each between two texels), so that the
// driver's limits on program length and dependent fetches are met.
std::vector<Tap> fifteenTaps() {
  std::vector<Tap> taps;
  // Offsets run -13.5, -11.5 and so on to 12.5, each read halfway between two texel centres and so
  // giving 1/32 to both; the last, at 14, falls on a centre and gives its 1/16 to one texel.
  for (int j = 0; j < 15; ++j)
    taps.push_back({2.0f * j - 14 + (j < 14 ? 0.5f : 0.0f), 0, 1.0f / 16});
  return taps;
}

}  // namespace

TEST_P(FpBlur, ImpulseThroughTheProgramGivesTheTapWeights) {
  const BlurCase& c = GetParam();
  const int size = 16;
  const int impulse = 8;
  // A different value in each channel shows up swapped channels, and the 8 in alpha would be
  // noticed if it reached the result.
  const float impulseValue[4] = {1.0f, 2.0f, 4.0f, 8.0f};
  OffscreenBuffer source(c.mode, size, size, c.target);
  OffscreenBuffer result("float=32 rgba textureRECT", size, size, GL_TEXTURE_RECTANGLE_NV);

  source.makeCurrent();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // A clear obeys the scissor box, so the second clear writes exactly one texel, (8, 8), with no
  // drawing or shader involved.
  glEnable(GL_SCISSOR_TEST);
  glScissor(impulse, impulse, 1, 1);
  glClearColor(impulseValue[0], impulseValue[1], impulseValue[2], impulseValue[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  source.restoreContext();

  const GLuint program = loadProgram(blurText(c.taps, c.linear, size));
  // -1 means the whole text was accepted. Drawing with a refused program would only bury the cause
  // under wrong pixels, so the test ends here otherwise.
  ASSERT_EQ(fragmentProgramErrorPositionNV(), -1);

  result.makeCurrent();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit per pixel, so the quad below covers the target exactly and each fragment lies at a
  // pixel centre.
  glOrtho(0, size, 0, size, -1, 1);
  glViewport(0, 0, size, size);
  // Grey in all four channels makes a pixel that the quad missed fail, even where the expected
  // colour is black.
  glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The binding is state of the current context, so it is made again after the switch to the
  // result's context.
  ext::glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, program);
  enableFragmentProgramNV(true);
  glActiveTexture(GL_TEXTURE0);
  ASSERT_TRUE(source.bindTexture(WGL_FRONT_LEFT_ARB));
  if (c.linear) {
    glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  // Both ranges put pixel x at texel position x + 0.5: 16 * (x + 0.5) / 16 directly on the
  // rectangle, (x + 0.5) / 16 in normalised coordinates.
  const float t = c.linear ? 1.0f : static_cast<float>(size);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(t, 0);
  glVertex2f(size, 0);
  glTexCoord2f(t, t);
  glVertex2f(size, size);
  glTexCoord2f(0, t);
  glVertex2f(0, size);
  glEnd();
  source.releaseTexture(WGL_FRONT_LEFT_ARB);
  enableFragmentProgramNV(false);
  glReadBuffer(currentFrontBuffer());
  const std::vector<float> pixels = testgl::readPixelsRgba(0, 0, size, size);
  result.restoreContext();
  ext::glDeleteProgramsNV(1, &program);

  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Each pixel looks from its own centre through every tap, so the impulse appears mirrored:
      // the tap at -2 with weight 0.125 shows at x = 10, since 10.5 - 2 = 8.5 lies in texel 8.
      float weight = 0;
      for (const Tap& tap : c.taps)
        weight += tap.weight *
                  sampleWeight(c.linear, x + 0.5f + tap.x, y + 0.5f + tap.y, impulse, impulse);
      const float* pixel = &pixels[(y * size + x) * 4];
      // The fixed part allows for noise where nothing should arrive, yet it is a tenth of the
      // smallest weight, 1e-05, so losing that tap still fails.
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(pixel[i], weight * impulseValue[i], 1e-6f + 1e-5f * weight) << x << "," << y;
      EXPECT_EQ(pixel[3], 1.0f) << "alpha is written as 1";
    }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// The first case uses whole-texel offsets, one of them vertical, and a weight that needs exponent
// notation; the second uses fractional offsets in both directions; the third is about length.
INSTANTIATE_TEST_SUITE_P(
    Targets, FpBlur,
    testing::Values(BlurCase{"float=32 rgba textureRECT",
                             GL_TEXTURE_RECTANGLE_NV,
                             false,
                             {{-2, 0, 0.125f}, {0, 0, 0.5f}, {1, 0, 0.25f}, {0, 3, 1e-05f}}},
                    BlurCase{"ati_float=16 rgba texture2D",
                             GL_TEXTURE_2D,
                             true,
                             {{-1.25f, 0, 0.25f}, {0.5f, 0, 0.5f}, {0, -0.75f, 0.0625f}}},
                    BlurCase{"ati_float=16 rgba texture2D", GL_TEXTURE_2D, true, fifteenTaps()}));

TEST(FpStandIn, FaultyTextsReportWhereTheyStopWithoutAGlError) {
  struct Case {
    const char* text;
    const char* stopsAt;  // the error position is this text's first occurrence; "" = the end
  };
  // The last three cases concern the ending: a missing END is reported at the text's length,
  // anything after END at the place where it begins, and a program that writes no output register
  // at END itself.
  const Case cases[] = {
      {"!!FP2.0\nEND\n", "!!FP2.0"},
      {"!!FP1.0\nSUB R0, f[TEX0], {1, 2};\nMOVH o[COLH], R0;\nEND\n", "SUB"},
      {"!!FP1.0\nTEX  H1, f[TEX0], TEX0, CUBE;\nMOVH o[COLH], H1;\nEND\n", "CUBE"},
      {"!!FP1.0\nMOVH o[COLX].xyz, H2;\nEND\n", "COLX"},
      {"!!FP1.0\nMOVH o[COLH].zyx, H2;\nEND\n", ".zyx"},
      {"!!FP1.0\nMULH H2, H1, {0.5}.xy;\nMOVH o[COLH], H2;\nEND\n", ".xy;"},
      {"!!FP1.0\nADD R0, f[TEX0], {1, 2, 3, 4, 5};\nMOVH o[COLH], R0;\nEND\n", "5}"},
      {"!!FP1.0\nADD R0, f[TEX0], {nan, 0};\nMOVH o[COLH], R0;\nEND\n", "nan"},
      {"!!FP1.0\nADD R32, f[TEX0], {1, 0};\nMOVH o[COLH], R0;\nEND\n", "R32"},
      {"!!FP1.0\nADD R0, f[TEX0] {1, 0};\nMOVH o[COLH], R0;\nEND\n", "{1, 0}"},
      {"!!FP1.0\nMOVH o[COLH], f[TEX0];\n", ""},
      {"!!FP1.0\nMOVH o[COLH], f[TEX0];\nEND\nMOV", "MOV"},
      {"!!FP1.0\nMOVH H0, f[TEX0];\nEND\n", "END"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    // The search runs from the back, which matters where the marker occurs twice: in the text with
    // a trailing MOV, the one meant is at byte 35, not the MOVH at byte 8.
    const int expected =
        *c.stopsAt ? static_cast<int>(text.rfind(c.stopsAt)) : static_cast<int>(text.size());
    const GLuint program = loadProgram(text);
    EXPECT_EQ(fragmentProgramErrorPositionNV(), expected) << text;
    EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR)) << text;
    ext::glDeleteProgramsNV(1, &program);
  }
  // A later good load clears the position again.
  const GLuint program = loadProgram("!!FP1.0\n# copy\nMOVH o[COLH], f[TEX0];\nEND\n");
  EXPECT_EQ(fragmentProgramErrorPositionNV(), -1);
  ext::glDeleteProgramsNV(1, &program);
  // Later tests share this context, so no program is left bound.
  ext::glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, 0);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
