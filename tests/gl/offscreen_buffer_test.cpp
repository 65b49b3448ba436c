// Offscreen buffers on the platform's stand-in: contexts that nest and keep their own state,
// float images drawn in one context and sampled exactly in another, texture-name
// bookkeeping, and the pixel-format choice behind the two mode strings.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/extensions.h"
#include "gl_context.h"
#include "gpu/gpu.h"
#include "platform/translation.h"

namespace {

// The texture kind in each mode string has to agree with the target passed beside it: particleMode
// goes with GL_TEXTURE_RECTANGLE_NV, hdrMode with GL_TEXTURE_2D. Values stored through hdrMode are
// expected back rounded to half precision, those through particleMode unchanged.
const char* const particleMode = "float=32 rgba textureRECT";
const char* const hdrMode = "ati_float=16 rgba texture2D";

// Writes one texel of the current draw buffer with an unclamped clear.
void fillTexel(int x, int y, const float rgba[4]) {
  // A clear obeys the scissor box but ignores the viewport, matrices, shaders and blending, so the
  // value reaches exactly this one texel with nothing computed on the way.
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, 1, 1);
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  // Left enabled, the one-texel box would also limit every later clear and draw in this context.
  glDisable(GL_SCISSOR_TEST);
}

// Reads from the context that is current, so it must run before restoreContext(). The result holds
// four floats per pixel, row by row from the bottom: channel i of pixel (x, y) is at (y * width +
// x) * 4 + i.
std::vector<float> readCurrentBuffer(int width, int height) {
  glReadBuffer(currentFrontBuffer());
  return testgl::readPixelsRgba(0, 0, width, height);
}

// A failed compile is reported with its source but does not stop the test; the shader name is
// returned either way.
GLuint compileShader(GLenum stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_TRUE(ok) << source;
  return shader;
}

// A fragment-only GLSL program that copies the texel under each fragment from unit 0.
GLuint copyProgram(bool rectangle) {
  // Rectangle textures are addressed in texels, so gl_FragCoord, which lies at pixel centres,
  // serves directly. A 2D texture wants 0 to 1, hence the division: in a 12-texel row, pixel 3
  // samples at 3.5 / 12, the centre of texel 3, where nearest filtering returns the stored value
  // unmixed.
  const char* source =
      rectangle ? "#version 120\n#extension GL_ARB_texture_rectangle : enable\n"
                  "uniform sampler2DRect source;\n"
                  "void main() { gl_FragColor = texture2DRect(source, gl_FragCoord.xy); }\n"
                : "#version 120\nuniform sampler2D source; uniform vec2 size;\n"
                  "void main() { gl_FragColor = texture2D(source, gl_FragCoord.xy / size); }\n";
  GLuint program = glCreateProgram();
  GLuint shader = compileShader(GL_FRAGMENT_SHADER, source);
  glAttachShader(program, shader);
  glLinkProgram(program);
  // The shader is still attached, so this only marks it; it goes when the program is deleted.
  glDeleteShader(shader);
  return program;
}

// One unit is one pixel here, so the quad yields one fragment for each pixel of the buffer. With
// no vertex shader in the program, the fixed matrices set here place the corners. The current
// context's viewport and both matrices are overwritten and not put back.
void drawFullQuad(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, width, height);
  glBegin(GL_QUADS);
  glVertex2f(0, 0);
  glVertex2f(static_cast<float>(width), 0);
  glVertex2f(static_cast<float>(width), static_cast<float>(height));
  glVertex2f(0, static_cast<float>(height));
  glEnd();
}

float halfPrecision(float value) {
  // Exact for the test values, which need at most 11 significant bits, except where noted.
  int exponent = 0;
  // frexp gives a mantissa of magnitude 0.5 up to 1, so scaling by 2^11 puts the 11 bits that a
  // half float keeps before the point, and nearbyint drops the rest. For 1 + 1/4096 the mantissa
  // times 2048 is 1024.25, which rounds to 1024 and scales back to 1. The half format's range
  // limits are not modelled; the test values stay well inside them.
  const float mantissa = std::frexp(value, &exponent);
  return std::ldexp(std::nearbyint(std::ldexp(mantissa, 11)), exponent - 11);
}

// Values with both signs, above 1, and one that only full precision keeps (1 + 2^-12).
void testValue(int x, int y, float rgba[4]) {
  // Depends on x and y alone, so the same call serves for drawing and for the expected value. Red
  // differs in every column and green in every row, so a shifted, flipped or transposed image
  // cannot match. Texel (1, 2) gets -6, -300.75, 1 + 1/4096 and 1001.
  rgba[0] = (x - 5) * 1.5f;
  rgba[1] = -(y + 1) * 100.25f;
  rgba[2] = (x + y) % 3 == 0 ? 1.0f + 1.0f / 4096.0f : x * y * 0.125f;
  rgba[3] = 1000.0f + x;
}

}  // namespace

TEST(WglStandIn, AdvertisesItsNamesOnThisDriver) {
  auto getString = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
      wglGetProcAddress("wglGetExtensionsStringARB"));
  ASSERT_NE(getString, nullptr);
  // The spaces around the list and around each name make the search match whole names. Without
  // them GL_NV_fragment_program would be found inside GL_NV_fragment_program2.
  const std::string names = std::string(" ") + getString(wglGetCurrentDC()) + " ";
  for (const char* name :
       {"WGL_ARB_pixel_format", "WGL_ARB_pbuffer", "WGL_ARB_render_texture", "GL_NV_float_buffer",
        "GL_NV_vertex_program", "GL_NV_fragment_program", "GL_NV_fragment_program2"})
    EXPECT_NE(names.find(std::string(" ") + name + " "), std::string::npos) << name;
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST(OffscreenBuffer, MakeCurrentTwiceThenRestoreOnceReturnsToTheWindow) {
  const HGLRC window = wglGetCurrentContext();
  const HDC windowDc = wglGetCurrentDC();
  OffscreenBuffer outer(particleMode, 8, 8, GL_TEXTURE_RECTANGLE_NV);
  OffscreenBuffer inner(particleMode, 8, 8, GL_TEXTURE_RECTANGLE_NV);
  EXPECT_EQ(wglGetCurrentContext(), window) << "construction leaves the caller's context";

  // The second makeCurrent() below must not record the buffer's own context as the one to return
  // to, or the single restoreContext() would never reach the window.
  outer.makeCurrent();
  const HGLRC outerContext = wglGetCurrentContext();
  EXPECT_NE(outerContext, window);
  EXPECT_EQ(currentFrontBuffer(), GLenum(GL_COLOR_ATTACHMENT0));
  outer.makeCurrent();
  EXPECT_EQ(wglGetCurrentContext(), outerContext);

  inner.makeCurrent();  // nests like a stack
  EXPECT_NE(wglGetCurrentContext(), outerContext);
  inner.restoreContext();
  EXPECT_EQ(wglGetCurrentContext(), outerContext);

  outer.restoreContext();
  EXPECT_EQ(wglGetCurrentContext(), window);
  EXPECT_EQ(wglGetCurrentDC(), windowDc);
  // currentFrontBuffer() follows the current context: the colour attachment inside a buffer, the
  // real front buffer in the window. readCurrentBuffer relies on this.
  EXPECT_EQ(currentFrontBuffer(), GLenum(GL_FRONT));
  outer.restoreContext();  // not current: nothing happens
  EXPECT_EQ(wglGetCurrentContext(), window);

  // The window's framebuffer is drawn again, not the buffer's.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(GL_BACK);
  EXPECT_NEAR(testgl::readPixelsRgba(3, 3, 1, 1)[1], 1.0f, 0.01f);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST(OffscreenBuffer, EachBufferKeepsItsOwnViewportMatricesAndEnables) {
  GLint windowViewport[4];
  glGetIntegerv(GL_VIEWPORT, windowViewport);
  OffscreenBuffer a(particleMode, 16, 8, GL_TEXTURE_RECTANGLE_NV);
  OffscreenBuffer b(hdrMode, 32, 4, GL_TEXTURE_2D);
  GLint viewport[4];

  a.makeCurrent();
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 16) << "a new buffer starts with its own size";
  EXPECT_EQ(viewport[3], 8);
  glMatrixMode(GL_PROJECTION);
  // An unusual viewport and projection are left behind in this buffer, to be looked for after the
  // other buffer and the window have been current.
  glLoadIdentity();
  glOrtho(0, 16, 0, 8, -1, 1);
  glViewport(1, 2, 3, 4);
  a.restoreContext();

  b.makeCurrent();
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 32);
  EXPECT_EQ(viewport[3], 4);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glEnable(GL_BLEND);
  b.restoreContext();

  a.makeCurrent();
  GLfloat projection[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_EQ(viewport[0], 1);
  EXPECT_EQ(viewport[3], 4);
  // glOrtho scales x by 2 / (right - left) and y by 2 / (top - bottom); these are elements 0 and 5
  // of the matrix, here 2/16 and 2/8.
  EXPECT_FLOAT_EQ(projection[0], 2.0f / 16.0f);
  EXPECT_FLOAT_EQ(projection[5], 2.0f / 8.0f);
  // Blending was enabled in b alone, so neither this context nor the window's may show it.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  a.restoreContext();

  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], windowViewport[i]);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

struct FloatImageCase {
  const char* mode;
  GLenum target;
  bool halfPrecision;
};

class FloatImage : public testing::TestWithParam<FloatImageCase> {};

// Drawn in the buffer's context, sampled through bindTexture in another buffer's context,
// read back as floats: every value comes back as the format keeps it.
TEST_P(FloatImage, DrawnValuesAreSampledExactlyFromAnotherContext) {
  const FloatImageCase& c = GetParam();
  // Width and height differ, so exchanged axes would show.
  const int width = 12;
  const int height = 6;
  OffscreenBuffer source(c.mode, width, height, c.target);
  OffscreenBuffer copy(particleMode, width, height, GL_TEXTURE_RECTANGLE_NV);
  ASSERT_EQ(source.width(), width);
  ASSERT_EQ(source.height(), height);

  source.makeCurrent();
  float value[4];
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      testValue(x, y, value);
      fillTexel(x, y, value);
    }
  // Drawing into the source ends before its image is bound as a texture, since a pbuffer must not
  // be rendered to while it is bound.
  source.restoreContext();

  const bool rectangle = c.target == GL_TEXTURE_RECTANGLE_NV;
  // Made in the caller's context but used in the copy's, which works only while the contexts share
  // their objects.
  const GLuint program = copyProgram(rectangle);
  copy.makeCurrent();
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "source"), 0);
  // Only the 2D variant of the program declares size.
  if (!rectangle) glUniform2f(glGetUniformLocation(program, "size"), width, height);
  glActiveTexture(GL_TEXTURE0);
  ASSERT_TRUE(source.bindTexture(WGL_FRONT_LEFT_ARB));
  drawFullQuad(width, height);
  source.releaseTexture(WGL_FRONT_LEFT_ARB);
  glUseProgram(0);
  const std::vector<float> pixels = readCurrentBuffer(width, height);
  copy.restoreContext();
  glDeleteProgram(program);

  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      testValue(x, y, value);
      for (int i = 0; i < 4; ++i) {
        // The copy is a 32-bit target, so any rounding comes from the source's format; that is why
        // the comparison can be exact.
        const float expected = c.halfPrecision ? halfPrecision(value[i]) : value[i];
        EXPECT_EQ(pixels[(y * width + x) * 4 + i], expected) << x << "," << y << " channel " << i;
      }
    }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Modes, FloatImage,
                         testing::Values(FloatImageCase{particleMode, GL_TEXTURE_RECTANGLE_NV,
                                                        false},
                                         FloatImageCase{hdrMode, GL_TEXTURE_2D, true}));

TEST(OffscreenBuffer, SamplingStateSetWhileBoundStaysWithTheBuffersTexture) {
  OffscreenBuffer buffer(hdrMode, 4, 4, GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE1);
  GLuint own = 0;
  glGenTextures(1, &own);
  glBindTexture(GL_TEXTURE_2D, own);
  glActiveTexture(GL_TEXTURE0);

  ASSERT_TRUE(buffer.bindTexture(WGL_FRONT_LEFT_ARB));
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_NEAREST) << "the buffer's texture object is created nearest";
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  EXPECT_FALSE(buffer.bindTexture(WGL_FRONT_LEFT_ARB)) << "already bound";
  buffer.releaseTexture(WGL_FRONT_LEFT_ARB);

  // Releasing gives up the buffer's image but leaves its texture object bound to the unit, with
  // the filters set above.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), buffer.textureName(WGL_FRONT_LEFT_ARB));
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR);
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), own) << "another unit is not touched";
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &own);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST(OffscreenBuffer, DestructorDeletesExactlyTheTextureNamesItMade) {
  GLuint bystander = 0;
  glGenTextures(1, &bystander);
  // glGenTextures only reserves a name. The first bind creates the object, and without it
  // glIsTexture would be false for the bystander from the start.
  glBindTexture(GL_TEXTURE_RECTANGLE_NV, bystander);
  glBindTexture(GL_TEXTURE_RECTANGLE_NV, 0);

  auto neverBound = std::make_unique<OffscreenBuffer>(particleMode, 4, 4, GL_TEXTURE_RECTANGLE_NV);
  // A texture name is made on the first bindTexture() for that buffer, so all are still 0 here.
  for (int buffer = WGL_FRONT_LEFT_ARB; buffer <= WGL_AUX9_ARB; ++buffer)
    EXPECT_EQ(neverBound->textureName(buffer), 0u);
  neverBound.reset();
  EXPECT_TRUE(glIsTexture(bystander));

  auto bound = std::make_unique<OffscreenBuffer>(particleMode, 4, 4, GL_TEXTURE_RECTANGLE_NV);
  EXPECT_TRUE(bound->bindTexture(WGL_FRONT_LEFT_ARB));
  bound->releaseTexture(WGL_FRONT_LEFT_ARB);
  EXPECT_FALSE(bound->bindTexture(WGL_BACK_LEFT_ARB)) << "a single-buffered pbuffer has no back";
  // The refused bind has still made a texture name, which the destructor must delete as well; the
  // checks on back cover that.
  bound->releaseTexture(WGL_BACK_LEFT_ARB);
  const GLuint front = bound->textureName(WGL_FRONT_LEFT_ARB);
  const GLuint back = bound->textureName(WGL_BACK_LEFT_ARB);
  EXPECT_TRUE(glIsTexture(front));
  EXPECT_TRUE(glIsTexture(back));
  glBindTexture(GL_TEXTURE_RECTANGLE_NV, 0);
  bound.reset();
  EXPECT_FALSE(glIsTexture(front));
  EXPECT_FALSE(glIsTexture(back));
  EXPECT_TRUE(glIsTexture(bystander));
  glDeleteTextures(1, &bystander);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// Buffers that cannot be made, or cannot be bound, are harmless: nothing to bind, no GL error.
TEST(OffscreenBuffer, UnbackedOrUnbindableModesFailQuietly) {
  const HGLRC window = wglGetCurrentContext();
  for (const char* mode :
       {"rgba aux=2 texture2D", "rgba double texture2D", "rgba samples=4 texture2D",
        "rgba textureCUBE", "rgba mipmap texture2D", "r texture"}) {
    OffscreenBuffer buffer(mode, 8, 8, GL_TEXTURE_2D);
    EXPECT_FALSE(buffer.bindTexture(WGL_FRONT_LEFT_ARB)) << mode;
    buffer.releaseTexture(WGL_FRONT_LEFT_ARB);
    // Even for these modes the pair of calls must end in the window's context.
    buffer.makeCurrent();
    buffer.restoreContext();
    EXPECT_EQ(wglGetCurrentContext(), window) << mode;
    // Drops any texture binding the attempt left, so that the next mode starts from none.
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST(OffscreenBuffer, LargestClampsTheSizeToWhatTheDriverAllows) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  const int limit = std::min(maxSize, maxTexture);
  // Twice the limit cannot be granted, so the width has to come back reduced, while the height,
  // already small enough, stays as asked.
  OffscreenBuffer buffer("rgba texture2D", 2 * limit, 4, GL_TEXTURE_2D);
  EXPECT_LE(buffer.width(), limit);
  EXPECT_EQ(buffer.height(), 4);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
