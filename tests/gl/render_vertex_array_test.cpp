// Render vertex arrays: the buffer layout per component count and type with the two error
// messages, the pixel-pack read out of an offscreen buffer (bit for bit, tightly packed),
// and points drawn from the array landing where a CPU projection puts them.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gl/extensions.h"
#include "gl_context.h"
#include "gpu/gpu.h"

namespace {

// The tests below compare what they read back with == or to the exact pixel, so the offscreen
// buffer holds 32-bit floats; a narrower format could round the values before they reach the
// array.
const char* const particleMode = "float=32 rgba textureRECT";

// Writes one texel by clearing with the scissor box shrunk to it, so the value bypasses matrices,
// shaders and blending. It acts on whatever drawing surface is current, and it leaves the clear
// colour changed, which is why later clears set their own.
void fillTexel(int x, int y, const float rgba[4]) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, 1, 1);
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// Starts from -1 because a rejected query leaves the variable untouched: the caller can then tell
// that failure from 0, which means nothing is bound.
GLint binding(GLenum query) {
  GLint name = -1;
  glGetIntegerv(query, &name);
  return name;
}

// Asks GL for the size instead of taking it from the caller, so the layout test measures what was
// really allocated. It leaves GL_ARRAY_BUFFER unbound, which the later check for binding 0 after
// setVertexAttribPointer depends on.
std::vector<unsigned char> bufferContents(GLuint buffer) {
  GLint size = 0;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, bytes.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return bytes;
}

// Splits a half float into 1 sign bit, 5 exponent bits and 10 mantissa bits. For example 0x3C00
// has exponent 15 and mantissa 0, giving 1024 * 2^(15 - 25) = 1. Infinities and NaN (exponent 31)
// are not singled out, so pass finite values.
float fromHalf(uint16_t half) {
  const int exponent = (half >> 10) & 0x1F;
  const int mantissa = half & 0x3FF;
  // Exponent 0 means a subnormal, without the implied leading bit, in steps of 2^-24. Otherwise
  // 0x400 puts that bit back, and 25 is the exponent bias of 15 plus the 10 mantissa bits.
  const float magnitude = exponent == 0
                              ? std::ldexp(static_cast<float>(mantissa), -24)
                              : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  return (half & 0x8000) ? -magnitude : magnitude;
}

// Texel values that half floats hold exactly, of both signs and above 1.
void texelValue(int x, int y, float rgba[4]) {
  // For the 5 by 3 image used below, texel (4, 2) becomes (1, -6, 120, 0.75). Each value is a
  // small multiple of 1/8, so the halves can be compared with == too.
  rgba[0] = x * 0.5f - 1.0f;
  rgba[1] = -y * 3.0f;
  rgba[2] = 100.0f + x + 8 * y;
  rgba[3] = 0.125f * (x + y);
}

}  // namespace

TEST(RenderVertexArray, LayoutFollowsComponentsAndType) {
  // An empty message means that the constructor must print nothing. The two failures differ: an
  // unsupported component count still has 4 bytes per component and gets a buffer, while an
  // unsupported type has 0 and gets none.
  struct Case {
    int components;
    GLenum type;
    GLenum pixelFormat;
    int bytesPerComponent;
    const char* message;
  };
  const Case cases[] = {
      {4, GL_FLOAT, GL_RGBA, 4, ""},
      {3, GL_FLOAT, GL_RGB, 4, ""},
      {1, GL_FLOAT, GL_LUMINANCE, 4, ""},
      {4, GL_HALF_FLOAT_NV, GL_RGBA, 2, ""},
      {2, GL_FLOAT, 0, 4, "Error: unsupported RenderVertexArray size\n"},
      {4, GL_UNSIGNED_BYTE, 0, 0, "Error: unsupported RenderVertexArray type\n"},
  };
  const int elementCount = 24;
  for (const auto& c : cases) {
    // The constructor prints the message, so the capture has to start before the array is made.
    testing::internal::CaptureStderr();
    RenderVertexArray array(elementCount, c.components, c.type);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(array.pixelFormat, c.pixelFormat);
    EXPECT_EQ(array.bytesPerComponent, c.bytesPerComponent);
    EXPECT_EQ(array.usage, GLenum(GL_STREAM_COPY));
    EXPECT_EQ(binding(GL_PIXEL_PACK_BUFFER_BINDING), 0);
    if (c.bytesPerComponent == 0) {
      EXPECT_EQ(array.bufferObject, 0u) << "no buffer for an unknown type";
      continue;
    }
    ASSERT_NE(array.bufferObject, 0u);
    // Four floats for 24 elements make 384 bytes and four halves make 192; the unsupported
    // two-component array is still allocated, also with 192.
    EXPECT_EQ(bufferContents(array.bufferObject).size(),
              size_t(elementCount * c.components * c.bytesPerComponent));
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// Read with odd rows (5 texels of three half floats make 30 bytes) so that row padding shows.
TEST(RenderVertexArray, ReadPixelsCopiesTheImageTightlyPackedAndUnbinds) {
  // With GL's default pack alignment of 4 the 30-byte half rows would be stored 32 bytes apart,
  // shifting row 1 by 2 bytes and row 2 by 4. The float rows are 80 bytes and need no padding, so
  // it is the halves that catch this.
  const int width = 5;
  const int height = 3;
  OffscreenBuffer buffer(particleMode, width, height, GL_TEXTURE_RECTANGLE_NV);
  RenderVertexArray floats(width * height, 4, GL_FLOAT);
  RenderVertexArray halves(width * height, 3, GL_HALF_FLOAT_NV);
  float value[4];

  buffer.makeCurrent();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      texelValue(x, y, value);
      fillTexel(x, y, value);
    }
  // Both reads have to happen before restoreContext, while the offscreen buffer is still the
  // surface that pixels are read from.
  floats.readPixels(GL_FRONT, width, height);
  halves.readPixels(GL_FRONT, width, height);
  // A pack buffer left bound would turn the pointer of a later glReadPixels into an offset within
  // that buffer.
  EXPECT_EQ(binding(GL_PIXEL_PACK_BUFFER_BINDING), 0);
  buffer.restoreContext();

  const std::vector<unsigned char> floatBytes = bufferContents(floats.bufferObject);
  const std::vector<unsigned char> halfBytes = bufferContents(halves.bufferObject);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      texelValue(x, y, value);
      // Elements run along a row, then up to the next. Texel (2, 1) is element 7, so its green
      // value starts at byte (7 * 4 + 1) * 4 = 116 of the floats and (7 * 3 + 1) * 2 = 44 of the
      // halves.
      const int element = y * width + x;
      for (int i = 0; i < 4; ++i) {
        float stored = 0;
        std::memcpy(&stored, &floatBytes[(element * 4 + i) * 4], 4);
        EXPECT_EQ(stored, value[i]) << x << "," << y << " float channel " << i;
      }
      for (int i = 0; i < 3; ++i) {
        uint16_t stored = 0;
        std::memcpy(&stored, &halfBytes[(element * 3 + i) * 2], 2);
        EXPECT_EQ(fromHalf(stored), value[i]) << x << "," << y << " half channel " << i;
      }
    }

  // GL stores the buffer with the attribute when the pointer is set, so the array can unbind
  // GL_ARRAY_BUFFER at once and attribute 1 still refers to its buffer.
  floats.setVertexAttribPointer(1);
  EXPECT_EQ(binding(GL_ARRAY_BUFFER_BINDING), 0);
  GLint attributeBuffer = 0;
  GLint attributeType = 0;
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attributeBuffer);
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_TYPE, &attributeType);
  EXPECT_EQ(GLuint(attributeBuffer), floats.bufferObject);
  EXPECT_EQ(attributeType, GL_FLOAT);
  halves.setVertexAttribPointer(1);
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_TYPE, &attributeType);
  EXPECT_EQ(attributeType, GL_HALF_FLOAT_NV);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

namespace {

// A perspective projection as glFrustum (-1, 1, -1, 1, 1, 10) builds it, column-major.
void frustum(float m[16]) {
  // The volume is symmetric, so the off-centre terms stay 0. Here m[10] is -11/9 and m[14] is
  // -20/9, and m[11] = -1 makes clip w equal to the depth in front of the eye.
  const float n = 1, f = 10;
  for (int i = 0; i < 16; ++i) m[i] = 0;
  m[0] = n;
  m[5] = n;
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * f * n / (f - n);
}

// Reads the fixed-function matrices, so the ones loaded with glLoadMatrixf apply, and paints
// white. A stage that fails to compile shows up as a failed link. The caller owns the program.
GLuint pointProgram() {
  const char* vertex =
      "#version 120\nattribute vec4 position;\n"
      "void main() { gl_Position = gl_ModelViewProjectionMatrix * position; }\n";
  const char* fragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  GLuint program = glCreateProgram();
  for (auto stage :
       {std::make_pair(GL_VERTEX_SHADER, vertex), std::make_pair(GL_FRAGMENT_SHADER, fragment)}) {
    GLuint shader = glCreateShader(stage.first);
    glShaderSource(shader, 1, &stage.second, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // This only marks the shader: being attached, it lives until the program is deleted.
    glDeleteShader(shader);
  }
  // Must come before the link, which fixes the locations. The test feeds attribute 0, and
  // compatibility GL draws only with attribute 0 or the vertex array enabled.
  glBindAttribLocation(program, 0, "position");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_TRUE(linked);
  return program;
}

}  // namespace

TEST(RenderVertexArray, PointsDrawnFromTheArrayLandWhereTheProjectionSays) {
  const int width = 8;
  const int height = 4;
  const int view = 64;
  // Eye-space positions aimed at pixel centres at several depths.
  std::vector<std::array<float, 4>> positions;
  for (int i = 0; i < width * height; ++i) {
    // Depths run from 2 to 6.5, within the near and far planes at 1 and 10. For i = 0 the aim is
    // pixel (3, 2), where ndcX is 3.5 / 64 * 2 - 1 = -0.890625; times depth 2 it is -1.78125,
    // which the perspective divide undoes. Aiming at centres keeps rounding from moving a point
    // into a neighbouring pixel.
    const float depth = 2.0f + (i % 4) * 1.5f;
    const float ndcX = (3 + (i * 7) % 58 + 0.5f) / view * 2 - 1;
    const float ndcY = (2 + (i * 13) % 60 + 0.5f) / view * 2 - 1;
    positions.push_back({ndcX * depth, ndcY * depth, -depth, 1.0f});
  }

  OffscreenBuffer buffer(particleMode, width, height, GL_TEXTURE_RECTANGLE_NV);
  RenderVertexArray array(width * height, 4, GL_FLOAT);
  buffer.makeCurrent();
  // Position i goes to the texel that readPixels stores as element i, so vertex i of the array is
  // positions[i].
  for (int i = 0; i < width * height; ++i) fillTexel(i % width, i / width, positions[i].data());
  array.readPixels(GL_FRONT, width, height);
  buffer.restoreContext();

  float projection[16];
  frustum(projection);
  std::set<std::pair<int, int>> expected;
  for (const auto& p : positions) {
    float clip[4] = {};
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) clip[row] += projection[k * 4 + row] * p[k];
    const float windowX = (clip[0] / clip[3] + 1) * 0.5f * view;
    const float windowY = (clip[1] / clip[3] + 1) * 0.5f * view;
    // The 32 aims have 32 different columns, because 7 and 58 share no factor, so no two points
    // merge in the set.
    expected.insert({static_cast<int>(std::floor(windowX)), static_cast<int>(std::floor(windowY))});
  }

  const GLuint program = pointProgram();
  GLint savedViewport[4];
  glGetIntegerv(GL_VIEWPORT, savedViewport);
  glViewport(0, 0, view, view);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Depth is cleared as well, so that depths from earlier drawing cannot reject a point if the
  // depth test is on.
  glDrawBuffer(GL_BACK);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(program);
  array.setVertexAttribPointer(0);
  ext::glEnableVertexAttribArrayARB(0);
  glDrawArrays(GL_POINTS, 0, width * height);
  ext::glDisableVertexAttribArrayARB(0);
  glUseProgram(0);
  glDeleteProgram(program);

  glReadBuffer(GL_BACK);
  const std::vector<float> pixels = testgl::readPixelsRgba(0, 0, view, view);
  std::set<std::pair<int, int>> lit;
  for (int y = 0; y < view; ++y)
    for (int x = 0; x < view; ++x)
      if (pixels[(y * view + x) * 4] > 0.5f) lit.insert({x, y});
  // Comparing whole sets catches stray points as well as missing ones.
  EXPECT_EQ(lit, expected);
  glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
