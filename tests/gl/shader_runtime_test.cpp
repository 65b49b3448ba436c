// Tests of the Vesk shader runtime on a real GL context: programs from tests/fixtures/vesk
// draw into a small float framebuffer, and the pixels are compared with the same maths done
// on the CPU. The front end alone is tested in tests/unit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "gl/extensions.h"
#include "gl_context.h"
#include "platform/platform.h"
#include "shader_runtime/runtime_internal.h"
#include "shader_runtime/shader_runtime.h"
#include "shader_runtime/vesk_front_end.h"

namespace {

constexpr int size = 16;
// A relative path: the tests have to run from the directory that contains tests/.
const std::string fixtures = "tests/fixtures/vesk/";

// One error as the callback saw it. The listing is copied at that moment, so later runtime calls
// cannot change what a test inspects.
struct RecordedError {
  int error;
  std::string listing;
};

// The callback takes no arguments, so the errors and the context to ask for the listing are shared
// through these two variables. SetUp resets both for each test of the fixture.
std::vector<RecordedError> recorded;
ShaderContext recordingContext = nullptr;

// getError also clears the error, so it is called once and its result kept. The tests count
// entries in recorded, which makes one misuse that reports twice as visible as one that reports
// nothing.
void recordError() {
  int error = ShaderRuntime::getError();
  if (error) recorded.push_back({error, ShaderRuntime::getLastListing(recordingContext)});
}

// Framebuffer functions fetched at run time instead of linked; they stay null until framebufferApi
// fills them.
struct FramebufferApi {
  PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bind = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC attach = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC status = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC remove = nullptr;
};

// The lookup runs on the first call and is kept for the rest of the run, so that first call has to
// come when a GL context is current.
const FramebufferApi& framebufferApi() {
  static FramebufferApi api = [] {
    FramebufferApi a;
    a.gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(wglGetProcAddress("glGenFramebuffers"));
    a.bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(wglGetProcAddress("glBindFramebuffer"));
    a.attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(
        wglGetProcAddress("glFramebufferTexture2D"));
    a.status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(
        wglGetProcAddress("glCheckFramebufferStatus"));
    a.remove =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(wglGetProcAddress("glDeleteFramebuffers"));
    return a;
  }();
  return api;
}

// Column-major 4x4 helpers for the CPU side.
struct Mat4 {
  // Starts as the identity. Element (row, column) is m[column * 4 + row], the layout
  // setMatrixParameterColumnMajor takes, so a translation sits in m[12] to m[14].
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The result applies b first and then a, as GL does when a call such as glRotatef multiplies onto
// the current matrix.
Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = sum;
    }
  return r;
}

// v needs four components. There is no division by w here; callers that want window positions do
// it themselves.
std::vector<float> transformPoint(const Mat4& a, const std::vector<float>& v) {
  std::vector<float> r(4, 0.0f);
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k) r[row] += a.m[k * 4 + row] * v[k];
  return r;
}

Mat4 translation(float x, float y, float z) {
  Mat4 t;
  t.m[12] = x;
  t.m[13] = y;
  t.m[14] = z;
  return t;
}

// Gives each test a fresh runtime context and a cleared 16 by 16 target of 32-bit floats, so
// results below 0 or above 1 can be read back as they are. Tests load programs, set parameters,
// draw a quad and compare single pixels; the error callback fills recorded, which a test without
// mistakes expects to find empty.
class VeskTest : public testing::Test {
 protected:
  void SetUp() override {
    recorded.clear();
    ShaderRuntime::setErrorCallback(recordError);
    context = ShaderRuntime::createContext();
    // Has to be set before a runtime call can fail, because recordError asks this context for the
    // listing.
    recordingContext = context;
    ASSERT_NE(context, nullptr);
    const FramebufferApi& fb = framebufferApi();
    glGenTextures(1, &colorTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    // The texture has one level only, while the default minifying filter expects mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, size, size, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    fb.gen(1, &framebuffer);
    fb.bind(GL_FRAMEBUFFER, framebuffer);
    fb.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    ASSERT_EQ(fb.status(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // The draw and read buffers belong to the bound framebuffer object, so they are chosen after
    // binding it.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, size, size);
    // With identity matrices the corners of drawQuad, at -1 and 1, cover the whole target even
    // when the fixed vertex stage transforms them. The texture matrix is not reset here, so tests
    // that change it put it back themselves.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // Turns both profiles off while the context still exists, then goes back to the window's
  // framebuffer before deleting the test's own. The viewport is restored for the tests that draw
  // in the window. The last check makes any GL error left over by the test fail it.
  void TearDown() override {
    ShaderRuntime::disableProfile(VESK_PROFILE_VERTEX);
    ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
    ShaderRuntime::destroyContext(context);
    framebufferApi().bind(GL_FRAMEBUFFER, 0);
    framebufferApi().remove(1, &framebuffer);
    glDeleteTextures(1, &colorTexture);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glViewport(0, 0, testgl::windowSize, testgl::windowSize);
    EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
  }

  // Relies on the context compiling at creation, which is how a fresh one starts. It returns null
  // when creation fails, and skips loadProgram then, so that the failure leaves one entry in
  // recorded and not a second for the null handle. Programs with interfaces or unsized arrays need
  // connecting first and are created by hand.
  ShaderProgram load(const char* name, int profile) {
    ShaderProgram program = ShaderRuntime::createProgramFromFile(
        context, VESK_SOURCE, (fixtures + name).c_str(), profile, nullptr, nullptr);
    if (program) ShaderRuntime::loadProgram(program);
    return program;
  }

  // A quad over the whole viewport, texture coordinates 0..1; its corners go to the
  // conventional vertex array, or to a generic attribute when one is named. (GL draws only
  // when attribute 0 or the vertex array is on, so attributes above 0 get both.)
  void drawQuad(int attribute = -1) {
    static const float corners[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
    static const float coords[] = {0, 0, 1, 0, 1, 1, 0, 1};
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The arrays are plain memory, so no GL_ARRAY_BUFFER may be bound here: GL would take the
    // pointers as offsets into it.
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    if (attribute != 0) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(4, GL_FLOAT, 0, corners);
    }
    if (attribute >= 0) {
      ext::glVertexAttribPointerARB(attribute, 4, GL_FLOAT, GL_FALSE, 0, corners);
      ext::glEnableVertexAttribArrayARB(attribute);
    }
    glDrawArrays(GL_QUADS, 0, 4);
    // Undoes just what this call switched on, so a following drawQuad with another attribute does
    // not inherit an array.
    if (attribute != 0) glDisableClientState(GL_VERTEX_ARRAY);
    if (attribute >= 0) ext::glDisableVertexAttribArrayARB(attribute);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }

  std::vector<float> pixel(int x, int y) { return testgl::readPixelsRgba(x, y, 1, 1); }

  // expected needs four values. The tolerance is absolute, and it is widened where 8-bit colours
  // are involved.
  void expectPixel(int x, int y, std::vector<float> expected, float tolerance = 1e-5f) {
    std::vector<float> got = pixel(x, y);
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(got[c], expected[c], tolerance)
          << "pixel (" << x << ", " << y << ") channel " << c;
  }

  ShaderContext context = nullptr;
  GLuint framebuffer = 0;
  GLuint colorTexture = 0;
};

// The expected values follow color * scale + offset, with offset touching x and y. In the first
// case x is 0.1 * 2 + 0.5 = 0.7 and y is 0.2 * 2 - 0.25 = 0.15.
TEST_F(VeskTest, ParametersOfEverySizeReachTheFragmentProgram) {
  ShaderProgram program = load("params.vesk", VESK_PROFILE_FRAGMENT);
  ASSERT_NE(program, nullptr);
  ShaderParameter color = ShaderRuntime::getNamedParameter(program, "color");
  ShaderParameter offset = ShaderRuntime::getNamedParameter(program, "offset");
  ShaderParameter scale = ShaderRuntime::getNamedParameter(program, "scale");
  ShaderParameter unused = ShaderRuntime::getNamedParameter(program, "unused");
  // The handle must exist although the uniform has no effect on the drawing; setting it later must
  // be harmless instead of an error.
  ASSERT_NE(unused, nullptr);

  struct Case {
    const char* what;
    // The setters capture the handles by reference and run when the loop reaches them, not when
    // the table is built.
    std::function<void()> set;
    std::vector<float> expected;
  };
  // Each case builds on the values of the one before: values hold until set again.
  const Case cases[] = {
      {"all three set",
       [&] {
         ShaderRuntime::setParameter4f(color, 0.1f, 0.2f, 0.3f, 0.4f);
         ShaderRuntime::setParameter2f(offset, 0.5f, -0.25f);
         ShaderRuntime::setParameter1f(scale, 2.0f);
       },
       {0.7f, 0.15f, 0.6f, 0.8f}},
      {"1f on a vec4 sets x only",
       [&] { ShaderRuntime::setParameter1f(color, 0.3f); },
       {1.1f, 0.15f, 0.6f, 0.8f}},
      {"4f on a float takes x",
       [&] { ShaderRuntime::setParameter4f(scale, 1.0f, 9.0f, 9.0f, 9.0f); },
       {0.8f, -0.05f, 0.3f, 0.4f}},
      {"a dropped uniform is a no-op",
       [&] { ShaderRuntime::setParameter1f(unused, 5.0f); },
       {0.8f, -0.05f, 0.3f, 0.4f}},
  };
  ShaderRuntime::bindProgram(program);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // Alternately set before enabling and while enabled, which must take effect at once.
    if (i % 2 == 0) {
      // Cases 0 and 2 take this branch. Case 2 switches off what case 0 left on, and case 1 runs
      // with the profile still enabled from case 0.
      ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
      c.set();
      ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
    } else {
      c.set();
    }
    // The quad replaces the pixels of the case before, so no clear is needed in between.
    drawQuad();
    expectPixel(3, 7, c.expected);
  }
  // With the offset gone the colour shows unshifted: 0.3 in x from the second case, the rest still
  // from the first, and the scale of 1 from the third.
  ShaderRuntime::setParameter2f(offset, 0.0f, 0.0f);  // while enabled
  drawQuad();
  expectPixel(8, 8, {0.3f, 0.2f, 0.3f, 0.4f});
  EXPECT_TRUE(recorded.empty());
}

// Sets up a projection and a model view, captures them, then wipes them before drawing. Pixels
// land in the right place with the right colour only if the program uses the captured copies.
TEST_F(VeskTest, StateMatricesAreCapturedAtTheCall) {
  ShaderProgram program = load("state_matrix_vp.vesk", VESK_PROFILE_VERTEX);
  ASSERT_NE(program, nullptr);
  ShaderParameter modelViewProj = ShaderRuntime::getNamedParameter(program, "modelViewProj");
  ShaderParameter modelView = ShaderRuntime::getNamedParameter(program, "modelView");

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -2, 2, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // GL multiplies each call onto the right, so points are rotated first and then moved. The CPU
  // product below keeps that order; swapping it would move the expected pixels.
  glTranslatef(0.5f, 0.25f, 0.0f);
  glRotatef(90, 0, 0, 1);
  ShaderRuntime::setStateMatrixParameter(modelViewProj, VESK_MODELVIEW_PROJECTION_MATRIX,
                                         VESK_MATRIX_IDENTITY);
  ShaderRuntime::setStateMatrixParameter(modelView, VESK_MODELVIEW_MATRIX, VESK_MATRIX_IDENTITY);
  // The GL matrices change after the capture; the program keeps what it captured.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  Mat4 rotation;  // 90 degrees about z
  // The x axis turns into y and the y axis into -x.
  rotation.m[0] = 0, rotation.m[1] = 1, rotation.m[4] = -1, rotation.m[5] = 0;
  Mat4 view = translation(0.5f, 0.25f, 0.0f) * rotation;
  Mat4 projection;
  // What glOrtho(-2, 2, -2, 2, -1, 1) gives: 2 / 4 = 0.5 for x and y, and -2 / 2 = -1 for z.
  projection.m[0] = 0.5f, projection.m[5] = 0.5f, projection.m[10] = -1.0f;
  const std::vector<std::vector<float>> points = {
      {0.3f, 0.9f, 0.0f, 1.0f}, {-0.6f, -1.1f, 0.0f, 1.0f}, {1.3f, 0.2f, 0.5f, 1.0f}};
  // GL wants the points in one block, and reads it at the draw call, so flat has to stay alive
  // until then.
  std::vector<float> flat;
  for (const auto& p : points) flat.insert(flat.end(), p.begin(), p.end());

  ShaderRuntime::bindProgram(program);
  ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX);
  ext::glVertexAttribPointerARB(0, 4, GL_FLOAT, GL_FALSE, 0, flat.data());
  ext::glEnableVertexAttribArrayARB(0);
  glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points.size()));
  ext::glDisableVertexAttribArrayARB(0);
  ShaderRuntime::disableProfile(VESK_PROFILE_VERTEX);

  for (const auto& p : points) {
    // The point (0.3, 0.9) turns to (-0.9, 0.3) and moves to (-0.4, 0.55) in eye space. Halved by
    // the projection it is (-0.2, 0.275), which falls in pixel (6, 10). The three points fall in
    // different pixels, so none covers another.
    std::vector<float> eye = transformPoint(view, p);
    std::vector<float> clip = transformPoint(projection, eye);
    int x = static_cast<int>(std::floor((clip[0] / clip[3] + 1) * 0.5f * size));
    int y = static_cast<int>(std::floor((clip[1] / clip[3] + 1) * 0.5f * size));
    SCOPED_TRACE(testing::Message() << "point at pixel " << x << ", " << y);
    // The colour carries the eye position scaled so that -2 to 2 becomes 0 to 1. The first point
    // gives red -0.4 * 0.25 + 0.5 = 0.4. This checks the model view matrix apart from the combined
    // one, which decides the pixel.
    expectPixel(x, y, {eye[0] * 0.25f + 0.5f, eye[1] * 0.25f + 0.5f, eye[2] * 0.25f + 0.5f, 1.0f});
  }
  EXPECT_TRUE(recorded.empty());
}

// Compiles each shader once per implementation of its interface, checks that the generated text
// lacks the other one's body, and checks the drawn colour, so both the choice and the dropping are
// covered.
TEST_F(VeskTest, ConnectedImplementationIsTheOnlyOneCompiled) {
  struct Case {
    const char* type;
    const char* otherBody;        // text only the other implementation has
    // Pixel centres give the half: 4.5 / 16 = 0.28125 and 12.5 / 16 = 0.78125. The expected
    // 0.140625 and 0.390625 are half of these.
    std::vector<float> expected;  // at pixel (4, 12): uv = (0.28125, 0.78125)
  };
  const Case cases[] = {
      {"Shade_red", "return 0.25;", {1.0f, 0.140625f, 0.0f, 1.0f}},
      {"Shade_blue", "return 1.0;", {0.0f, 0.25f, 1.0f, 0.390625f}},
  };
  // Compiling a program whose interface is not connected is an error, so creation must not compile
  // at once; the test does it after connecting.
  ShaderRuntime::setAutoCompile(context, VESK_COMPILE_MANUAL);
  // The second file declares the same things in an order that GLSL alone would refuse.
  for (const char* file : {"shade.vesk", "shade_any_order.vesk"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + " " + c.type);
      ShaderProgram program = ShaderRuntime::createProgramFromFile(
          context, VESK_SOURCE, (fixtures + file).c_str(), VESK_PROFILE_FRAGMENT, nullptr, nullptr);
      ASSERT_NE(program, nullptr);
      // The order matters: the type is looked up in the program, an instance of it is made in the
      // context and connected to the interface parameter, and only then can the program compile
      // and load.
      ShaderType type = ShaderRuntime::getNamedUserType(program, c.type);
      ShaderParameter instance = ShaderRuntime::createParameter(context, type);
      ShaderRuntime::connectParameter(instance, ShaderRuntime::getNamedParameter(program, "shade"));
      ShaderRuntime::compileProgram(program);
      ShaderRuntime::loadProgram(program);
      EXPECT_EQ(program->glsl.text.find(c.otherBody), std::string::npos) << program->glsl.text;
      ShaderRuntime::bindProgram(program);
      ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
      drawQuad();
      ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
      expectPixel(4, 12, c.expected);
      ShaderRuntime::destroyProgram(program);
    }
  }
  EXPECT_TRUE(recorded.empty());
}

// The source leaves the array size open; connecting an array of a given length settles it at
// compile time. The program returns the sum of the matrices applied to (1, 2, 3, 1), with the
// length in alpha.
TEST_F(VeskTest, ArrayTakesItsLengthFromTheConnectedArray) {
  ShaderRuntime::setAutoCompile(context, VESK_COMPILE_MANUAL);
  for (int length : {1, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    ShaderProgram program = ShaderRuntime::createProgramFromFile(
        context, VESK_SOURCE, (fixtures + "matrix_array.vesk").c_str(), VESK_PROFILE_FRAGMENT,
        nullptr, nullptr);
    // Created and connected before compileProgram, because the compiled text depends on the
    // length.
    ShaderParameter array = ShaderRuntime::createParameterArray(context, VESK_FLOAT4x4, length);
    ShaderRuntime::connectParameter(array, ShaderRuntime::getNamedParameter(program, "matrix"));
    ShaderRuntime::compileProgram(program);
    ShaderRuntime::loadProgram(program);
    std::vector<float> sum(4, 0.0f);
    for (int i = 0; i < length; ++i) {
      Mat4 m = translation(i + 1.0f, 2.0f * i, -0.5f * i);
      // Matrix i maps (1, 2, 3, 1) to (2 + 2i, 2 + 2i, 3 - 0.5i, 1). For length 3 the sums are 12,
      // 12 and 7.5. Each element contributes differently and the translation makes the matrices
      // asymmetric, so a swapped or transposed element would show.
      m.m[0] = 1.0f + i;  // and a scale of x
      ShaderRuntime::setMatrixParameterColumnMajor(ShaderRuntime::getArrayParameter(array, i), m.m);
      std::vector<float> r = transformPoint(m, {1, 2, 3, 1});
      for (int c = 0; c < 4; ++c) sum[c] += r[c];
    }
    ShaderRuntime::bindProgram(program);
    ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
    drawQuad();
    expectPixel(5, 5, {sum[0], sum[1], sum[2], float(length)});
    // An element set while the program is in use reaches it at once.
    ShaderRuntime::setMatrixParameterColumnMajor(ShaderRuntime::getArrayParameter(array, 0),
                                                 translation(0, 0, 0).m);
    std::vector<float> first = transformPoint(Mat4(), {1, 2, 3, 1});
    // This equals the matrix element 0 had from the loop, where i = 0 gives a scale of 1 and a
    // shift of 1 in x. Replacing it by the identity lowers red by 1, from 12 to 11 for length 3.
    Mat4 old = translation(1.0f, 0.0f, 0.0f);
    std::vector<float> before = transformPoint(old, {1, 2, 3, 1});
    drawQuad();
    ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
    expectPixel(5, 5, {sum[0] - before[0] + first[0], sum[1], sum[2], float(length)});
    ShaderRuntime::destroyProgram(program);
  }
  EXPECT_TRUE(recorded.empty());
}

// One array is connected to two programs, and its values are set once, through the array's own
// elements. Each program has to pick them up without a setter call of its own.
TEST_F(VeskTest, SharedArrayReachesEveryConnectedProgram) {
  ShaderRuntime::setAutoCompile(context, VESK_COMPILE_MANUAL);
  ShaderParameter array = ShaderRuntime::createParameterArray(context, VESK_FLOAT4x4, 2);
  ShaderProgram programs[2];
  for (ShaderProgram& program : programs) {
    program = ShaderRuntime::createProgramFromFile(context, VESK_SOURCE,
                                                   (fixtures + "matrix_array.vesk").c_str(),
                                                   VESK_PROFILE_FRAGMENT, nullptr, nullptr);
    ShaderRuntime::connectParameter(array, ShaderRuntime::getNamedParameter(program, "matrix"));
    ShaderRuntime::compileProgram(program);
    ShaderRuntime::loadProgram(program);
  }
  // The first matrix turns (1, 2, 3) into (2, 3, 4) and the second into (1, 2, 5), so the sum is
  // (3, 5, 9) with the length 2 in alpha. When the second becomes the identity below, it gives (1,
  // 2, 3) and blue falls to 7.
  ShaderRuntime::setMatrixParameterColumnMajor(ShaderRuntime::getArrayParameter(array, 0),
                                               translation(1, 1, 1).m);
  ShaderRuntime::setMatrixParameterColumnMajor(ShaderRuntime::getArrayParameter(array, 1),
                                               translation(0, 0, 2).m);
  // Enabled before either program is bound and left on through both loops, so each bindProgram has
  // to switch programs while the profile is in use.
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  for (ShaderProgram program : programs) {
    ShaderRuntime::bindProgram(program);
    drawQuad();
    expectPixel(0, 0, {3.0f, 5.0f, 9.0f, 2.0f});
  }
  // Changed after both pairs saw it: each sees the change on its next use.
  ShaderRuntime::setMatrixParameterColumnMajor(ShaderRuntime::getArrayParameter(array, 1),
                                               Mat4().m);
  for (ShaderProgram program : programs) {
    ShaderRuntime::bindProgram(program);
    drawQuad();
    expectPixel(15, 15, {3.0f, 5.0f, 7.0f, 2.0f});
  }
  EXPECT_TRUE(recorded.empty());
}

// Draws without a fragment program, so the colour written by the vertex program must travel
// through the fixed stage to the pixel.
TEST_F(VeskTest, VertexProgramAloneFeedsTheFixedFragmentStage) {
  ShaderProgram program = load("tint_vp.vesk", VESK_PROFILE_VERTEX);
  ASSERT_NE(program, nullptr);
  glMatrixMode(GL_PROJECTION);
  // This projection leaves x and y as they are, so the scale of 0.5 alone decides the size: the
  // quad covers pixels 4 to 11 in both directions. Pixels (8, 8) and (5, 10) are inside; (1, 1)
  // and (14, 8) must keep the clear colour.
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glScalef(0.5f, 0.5f, 1.0f);  // the quad covers the middle half
  ShaderRuntime::setParameter4f(ShaderRuntime::getNamedParameter(program, "tint"), 0.25f, 0.5f,
                                0.75f, 1.0f);
  ShaderRuntime::bindProgram(program);
  ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX);
  // The corners go to attribute 1 and also to the vertex array, without which GL would draw
  // nothing.
  drawQuad(1);
  ShaderRuntime::disableProfile(VESK_PROFILE_VERTEX);
  expectPixel(8, 8, {0.25f, 0.5f, 0.75f, 1.0f});
  expectPixel(5, 10, {0.25f, 0.5f, 0.75f, 1.0f});
  expectPixel(1, 1, {0, 0, 0, 0});
  expectPixel(14, 8, {0, 0, 0, 0});
  EXPECT_TRUE(recorded.empty());
}

// Draws without a vertex program: the colour, the texture coordinate and a texture on unit 1 must
// reach the fragment program from fixed-function state.
TEST_F(VeskTest, FragmentProgramAloneReadsTheFixedVertexStage) {
  ShaderProgram program = load("fixed_inputs_fp.vesk", VESK_PROFILE_FRAGMENT);
  ASSERT_NE(program, nullptr);
  const unsigned char texel[] = {255, 51, 102};
  GLuint texture;
  glGenTextures(1, &texture);
  // Selecting a unit affects the glBindTexture and glTexImage2D calls that follow, so unit 0 is
  // made active again as soon as the upload is done.
  ext::glActiveTextureARB(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A row is three bytes long, which does not fit the default row alignment of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
  ext::glActiveTextureARB(GL_TEXTURE0);

  glColor4f(0.5f, 1.0f, 0.25f, 1.0f);
  ShaderRuntime::bindProgram(program);
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  drawQuad();
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  // The current colour outlives the test, so it goes back to white for whatever draws next.
  glColor4f(1, 1, 1, 1);
  for (int x : {0, 6, 15}) {
    SCOPED_TRACE(x);
    // The texel is (1, 0.2, 0.4) as fractions of 255; times the colour (0.5, 1, 0.25) it gives
    // (0.5, 0.2, 0.1). Alpha is the horizontal texture coordinate, 6.5 / 16 = 0.40625 at x = 6.
    // The wider tolerance leaves room for 8-bit steps.
    expectPixel(x, 9, {0.5f, 0.2f, 0.1f, (x + 0.5f) / size}, 2e-3f);
  }
  ext::glActiveTextureARB(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  ext::glActiveTextureARB(GL_TEXTURE0);
  glDeleteTextures(1, &texture);
  EXPECT_TRUE(recorded.empty());
}

TEST_F(VeskTest, VertexAndFragmentProgramsKeepTheirOwnValues) {
  ShaderProgram vertex = load("pair_vp.vesk", VESK_PROFILE_VERTEX);
  ShaderProgram fragment = load("pair_fp.vesk", VESK_PROFILE_FRAGMENT);
  ASSERT_NE(vertex, nullptr);
  ASSERT_NE(fragment, nullptr);
  ShaderRuntime::setParameter4f(ShaderRuntime::getNamedParameter(vertex, "value"), 0.125f, 0.25f,
                                0.5f, 1.0f);
  ShaderRuntime::setParameter4f(ShaderRuntime::getNamedParameter(fragment, "value"), 1.0f, 2.0f,
                                3.0f, 4.0f);
  ShaderRuntime::bindProgram(vertex);
  ShaderRuntime::bindProgram(fragment);
  ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX);
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  drawQuad(0);
  expectPixel(7, 3, {1.125f, 2.25f, 3.5f, 5.0f});
  EXPECT_TRUE(recorded.empty());
}

// Counts links while the same fragment program is used alone and together with a vertex program,
// frame after frame. Linking is slow, so a pair must be linked when first met and kept after that,
// with its parameter values in force in each pairing.
TEST_F(VeskTest, ValuesSurviveRelinksAndRecompilesWithoutRelinkingPerFrame) {
  ShaderProgram vertex = load("pair_vp.vesk", VESK_PROFILE_VERTEX);
  ShaderProgram fragment = load("params.vesk", VESK_PROFILE_FRAGMENT);
  ShaderParameter color = ShaderRuntime::getNamedParameter(fragment, "color");
  ShaderRuntime::setParameter4f(color, 0.5f, 0.25f, 0.125f, 1.0f);
  ShaderRuntime::setParameter1f(ShaderRuntime::getNamedParameter(fragment, "scale"), 2.0f);
  ShaderRuntime::bindProgram(vertex);
  ShaderRuntime::bindProgram(fragment);
  // color times the scale of 2. offset is never set and so counts as zero.
  const std::vector<float> expected = {1.0f, 0.5f, 0.25f, 2.0f};

  // The count is kept in state shared by the whole run, so only differences from this start mean
  // anything.
  int linksBefore = vesk::state().linkCount, linksAfterFirstFrame = 0;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);  // fragment alone
    drawQuad();
    expectPixel(2, 2, expected);
    ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX);  // then with the vertex program
    drawQuad(0);
    expectPixel(9, 9, expected);
    // The vertex profile goes off first, so the next frame again starts with the fragment program
    // alone.
    ShaderRuntime::disableProfile(VESK_PROFILE_VERTEX);
    ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
    if (frame == 0) linksAfterFirstFrame = vesk::state().linkCount;
  }
  // Each pair links at most once (not at all when an earlier test left one of these sources).
  EXPECT_LE(linksAfterFirstFrame - linksBefore, 2);
  EXPECT_EQ(vesk::state().linkCount, linksAfterFirstFrame) << "no link after the first frame";

  // A rebuild: a new shader, and the pairs are met again; with unchanged sources they take up
  // the programs they had instead of linking anew.
  ShaderRuntime::compileProgram(fragment);
  // No setter and no loadProgram is called after the recompile: the earlier color and scale must
  // carry over to the rebuilt program by themselves, in both pairings.
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  drawQuad();
  expectPixel(4, 4, expected);
  ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX);
  drawQuad(0);
  expectPixel(12, 4, expected);
  EXPECT_EQ(vesk::state().linkCount, linksAfterFirstFrame);
  EXPECT_TRUE(recorded.empty());
}

// The source brings its own version line. The two text checks together say that the generated text
// starts with a #version and holds no second one, which GLSL would reject.
TEST_F(VeskTest, OwnVersionLineAndRectangleSamplerOnItsUnit) {
  ShaderProgram program = load("own_version.vesk", VESK_PROFILE_FRAGMENT);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->glsl.text.rfind("#version", 0), 0u);
  EXPECT_EQ(program->glsl.text.find("#version", 1), std::string::npos);
  std::vector<float> texels(size * size * 4);
  for (int i = 0; i < size * size; ++i) {
    // Each texel stores its own column and row, so the pixel tells which texel was read. The
    // constant blue of -3.5 shows that negative values pass through; the bias of 1 turns it into
    // -2.5.
    texels[i * 4 + 0] = float(i % size);
    texels[i * 4 + 1] = float(i / size);
    texels[i * 4 + 2] = -3.5f;
    texels[i * 4 + 3] = 1.0f;
  }
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA32F, size, size, 0, GL_RGBA, GL_FLOAT,
               texels.data());
  ShaderRuntime::setParameter4f(ShaderRuntime::getNamedParameter(program, "bias"), 0, 0, 1, 0);
  ShaderRuntime::bindProgram(program);
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  glMatrixMode(GL_TEXTURE);
  // Rectangle textures are addressed in texels, not in 0 to 1. Scaling by 16 puts pixel (3, 11) at
  // (3.5, 11.5), the centre of texel (3, 11).
  glScalef(size, size, 1);  // texel coordinates for the rectangle texture
  drawQuad();
  // SetUp does not touch the texture matrix, so a scale left here would reach the next test.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  expectPixel(3, 11, {3.0f, 11.0f, -2.5f, 1.0f});
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  glDeleteTextures(1, &texture);
  EXPECT_TRUE(recorded.empty());
}

// The particle system rebuilds its update program for each variation and transform count:
// manual compile, a new shared array and variation instance each time, the old program
// destroyed while still the bound fragment program.
TEST_F(VeskTest, UpdateProgramRebuildsForVariationAndCount) {
  std::vector<float> texels(size * size * 4);
  for (int i = 0; i < size * size; ++i) {
    texels[i * 4 + 0] = float(i % size) * 0.125f;
    texels[i * 4 + 1] = float(i / size) * -0.25f;
    texels[i * 4 + 2] = 0.5f;
    texels[i * 4 + 3] = 1.0f;
  }
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA32F, size, size, 0, GL_RGBA, GL_FLOAT,
               texels.data());
  glMatrixMode(GL_TEXTURE);
  glScalef(size, size, 1);
  glMatrixMode(GL_MODELVIEW);

  // build replaces the program and the handles together. The old handles die with the old program,
  // so they must be fetched again after each rebuild. elements has four places, so count may not
  // go above 4.
  ShaderProgram update = nullptr;
  ShaderParameter time = nullptr, texScale = nullptr, elements[4] = {};
  auto build = [&](const char* variation, int count) {
    // The new program starts with an open array and an unconnected interface, so it cannot compile
    // on creation. Immediate compiling comes back once it is complete.
    ShaderRuntime::setAutoCompile(context, VESK_COMPILE_MANUAL);
    // From the second step on, this program is still the bound one; destroying it must neither
    // report an error nor disturb the program that takes its place.
    if (update) ShaderRuntime::destroyProgram(update);
    update = ShaderRuntime::createProgramFromFile(context, VESK_SOURCE,
                                                  (fixtures + "update_like.vesk").c_str(),
                                                  VESK_PROFILE_FRAGMENT, nullptr, nullptr);
    time = ShaderRuntime::getNamedParameter(update, "time");
    texScale = ShaderRuntime::getNamedParameter(update, "texScale");
    ShaderParameter array = ShaderRuntime::createParameterArray(context, VESK_FLOAT4x4, count);
    for (int i = 0; i < count; ++i) elements[i] = ShaderRuntime::getArrayParameter(array, i);
    ShaderRuntime::connectParameter(array, ShaderRuntime::getNamedParameter(update, "matrix"));
    ShaderType type = ShaderRuntime::getNamedUserType(update, variation);
    ShaderRuntime::connectParameter(ShaderRuntime::createParameter(context, type),
                                    ShaderRuntime::getNamedParameter(update, "variation"));
    ShaderRuntime::compileProgram(update);
    ShaderRuntime::loadProgram(update);
    ShaderRuntime::setAutoCompile(context, VESK_COMPILE_IMMEDIATE);
  };
  struct Step {
    const char* variation;
    int count;
    float time;
    float factor;  // what the variation multiplies by
  };
  const Step steps[] = {{"Variation_doubled", 3, 4.0f, 2.0f},
                        {"Variation_linear", 1, 7.0f, 1.0f},
                        {"Variation_doubled", 4, 2.0f, 2.0f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.variation << " with " << step.count);
    build(step.variation, step.count);
    ShaderRuntime::bindProgram(update);
    ShaderRuntime::setParameter1f(time, step.time);
    ShaderRuntime::setParameter2f(texScale, 1.0f / size, 1.0f / size);
    for (int i = 0; i < step.count; ++i)
      ShaderRuntime::setMatrixParameterColumnMajor(elements[i],
                                                   translation(float(i), 0.0f, -float(i)).m);
    ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
    drawQuad();
    ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
    // The program picks the element by time modulo count: 4 mod 3 is 1, 7 mod 1 is 0 and 2 mod 4
    // is 2.
    int chosen = static_cast<int>(std::fmod(step.time, float(step.count)));
    for (int x : {0, 9}) {
      int y = 13;
      // In the first step, pixel (9, 13) holds red 1.125. The chosen shift of 1 and the factor of
      // 2 make it 4.25; green is -3.25 * 2 = -6.5 and blue (0.5 - 1) * 2 = -1. Alpha is the count
      // times the texture scale, 3 / 16.
      expectPixel(x, y,
                  {(x * 0.125f + chosen) * step.factor, (y * -0.25f) * step.factor,
                   (0.5f - chosen) * step.factor, step.count / float(size)});
    }
  }
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  glDeleteTextures(1, &texture);
  EXPECT_TRUE(recorded.empty());
}

// ---- Errors: each reaches the callback with a listing that says what and where.

TEST_F(VeskTest, MissingFileNamesThePath) {
  // Creation returns null and reports once. The listing has to hold the path as it was passed in,
  // so that a wrong working directory can be recognised.
  ShaderProgram program =
      ShaderRuntime::createProgramFromFile(context, VESK_SOURCE, "tests/fixtures/vesk/absent.vesk",
                                           VESK_PROFILE_FRAGMENT, nullptr, nullptr);
  EXPECT_EQ(program, nullptr);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].error, VESK_FILE_NOT_FOUND);
  EXPECT_NE(recorded[0].listing.find("tests/fixtures/vesk/absent.vesk"), std::string::npos);
}

// Each broken file must give one compile error that names the line in the file as written, not in
// the GLSL made from it.
TEST_F(VeskTest, CompileErrorsPointAtTheVeskSourceLine) {
  struct Case {
    const char* file;
    const char* where;  // file:line in the listing
    const char* word;   // something the message must name
  };
  const Case cases[] = {
      {"compile_error.vesk", "compile_error.vesk:6", "missingName"},
      {"bad_annotation.vesk", "bad_annotation.vesk:3", "weight"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The record is emptied for each case, so that the count of 1 below refers to this file alone.
    recorded.clear();
    EXPECT_EQ(load(c.file, VESK_PROFILE_FRAGMENT), nullptr);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].error, VESK_COMPILE_ERROR);
    EXPECT_NE(recorded[0].listing.find(c.where), std::string::npos) << recorded[0].listing;
    EXPECT_NE(recorded[0].listing.find(c.word), std::string::npos) << recorded[0].listing;
    EXPECT_EQ(recorded[0].listing.find("vesk_f_"), std::string::npos) << recorded[0].listing;
  }
}

// Text held in memory compiles as a file would; its errors name the given name and line, and
// no text at all is refused.
TEST_F(VeskTest, ProgramsFromTextCompileAndReportUnderTheirName) {
  const char* good = "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";
  ShaderProgram program = ShaderRuntime::createProgramFromText(
      context, VESK_SOURCE, "held.vesk", good, VESK_PROFILE_FRAGMENT, nullptr, nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(recorded.empty());
  ShaderRuntime::destroyProgram(program);

  const char* bad = "void main() {\n  gl_FragColor = vec4(missingName);\n}\n";
  EXPECT_EQ(ShaderRuntime::createProgramFromText(context, VESK_SOURCE, "held.vesk", bad,
                                                 VESK_PROFILE_FRAGMENT, nullptr, nullptr),
            nullptr);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].error, VESK_COMPILE_ERROR);
  // missingName stands on the second line of the string, so lines are counted from 1 within the
  // text that was passed.
  EXPECT_NE(recorded[0].listing.find("held.vesk:2"), std::string::npos) << recorded[0].listing;

  recorded.clear();
  // A null text is an invalid value, not a compile error, since there is nothing to compile.
  EXPECT_EQ(ShaderRuntime::createProgramFromText(context, VESK_SOURCE, "held.vesk", nullptr,
                                                 VESK_PROFILE_FRAGMENT, nullptr, nullptr),
            nullptr);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].error, VESK_INVALID_VALUE);
}

// Programs made from one text share its parse, which outlives the program that made it; an
// edited text under the same name is read anew, so an edited shader is never ignored.
TEST_F(VeskTest, ProgramsOfOneTextShareItsParseAndAnEditedTextIsReadAnew) {
  auto make = [&](const char* text) {
    ShaderProgram program = ShaderRuntime::createProgramFromText(
        context, VESK_SOURCE, "update.vesk", text, VESK_PROFILE_FRAGMENT, nullptr, nullptr);
    if (program) ShaderRuntime::loadProgram(program);
    return program;
  };
  auto drawWith = [&](ShaderProgram program) {
    ShaderRuntime::bindProgram(program);
    ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
    drawQuad();
    ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  };
  const char* first = "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n";
  const char* edited = "void main() { gl_FragColor = vec4(0.75, 0.5, 0.25, 1.0); }\n";
  ShaderProgram a = make(first);
  ShaderProgram b = make(first);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both handles have to point at the same parse object, not at equal copies.
  EXPECT_EQ(a->parsed.get(), b->parsed.get());
  // Destroying the first program before the second one draws shows that the shared parse does not
  // belong to the program that made it.
  ShaderRuntime::destroyProgram(a);
  drawWith(b);
  expectPixel(4, 12, {0.25f, 0.5f, 0.75f, 1.0f});
  ShaderProgram c = make(edited);
  ASSERT_NE(c, nullptr);
  // b is still alive here, so its parse still occupies its address and a new parse cannot reuse
  // it; otherwise comparing the pointers would prove little.
  EXPECT_NE(b->parsed.get(), c->parsed.get());
  drawWith(c);
  expectPixel(4, 12, {0.75f, 0.5f, 0.25f, 1.0f});
  ShaderRuntime::destroyProgram(b);
  ShaderRuntime::destroyProgram(c);
  EXPECT_TRUE(recorded.empty());
}

// The two programs compile on their own and clash only when linked, so the error arrives when the
// pair comes into use, not at loading.
TEST_F(VeskTest, LinkErrorNamesBothProgramsAndTheDriverLog) {
  ShaderProgram vertex = load("link_vp.vesk", VESK_PROFILE_VERTEX);
  ShaderProgram fragment = load("link_fp.vesk", VESK_PROFILE_FRAGMENT);
  ASSERT_TRUE(vertex && fragment);
  ShaderRuntime::bindProgram(vertex);
  ShaderRuntime::bindProgram(fragment);
  ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX);
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].error, VESK_LINK_ERROR);
  EXPECT_NE(recorded[0].listing.find("link_vp.vesk with tests/fixtures/vesk/link_fp.vesk"),
            std::string::npos)
      << recorded[0].listing;
  // Besides the two file names, the listing must carry this word from the link failure, so that
  // the reader learns what did not match.
  EXPECT_NE(recorded[0].listing.find("carried"), std::string::npos) << recorded[0].listing;
  // The failed pair is reported once, not at every use.
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  // Switching the profile off and on makes the same pair current again. The count must stay at 1,
  // since a failure repeated for each use would flood the log.
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  EXPECT_EQ(recorded.size(), 1u);
}

// Runs a table of wrong calls, each of which must report one error with the right code and a text
// that names the culprit.
TEST_F(VeskTest, MisuseOfHandlesAndNamesIsReported) {
  // shade.vesk and matrix_array.vesk stay unconnected on purpose, which creation could not accept
  // if it compiled at once.
  ShaderRuntime::setAutoCompile(context, VESK_COMPILE_MANUAL);
  ShaderProgram shade =
      ShaderRuntime::createProgramFromFile(context, VESK_SOURCE, (fixtures + "shade.vesk").c_str(),
                                           VESK_PROFILE_FRAGMENT, nullptr, nullptr);
  ShaderProgram array = ShaderRuntime::createProgramFromFile(
      context, VESK_SOURCE, (fixtures + "matrix_array.vesk").c_str(), VESK_PROFILE_FRAGMENT,
      nullptr, nullptr);
  ShaderProgram doomed =
      ShaderRuntime::createProgramFromFile(context, VESK_SOURCE, (fixtures + "params.vesk").c_str(),
                                           VESK_PROFILE_FRAGMENT, nullptr, nullptr);
  // Taken while the program is alive and used after it is gone. Handles are addresses, so the
  // cases that use stale and doomed come before those that create new arrays, which might take
  // over the same address.
  ShaderParameter stale = ShaderRuntime::getNamedParameter(doomed, "color");
  ShaderRuntime::destroyProgram(doomed);
  ASSERT_TRUE(recorded.empty());

  struct Case {
    const char* what;
    std::function<void()> call;
    int error;
    const char* listing;  // text the listing must hold
  };
  const Case cases[] = {
      {"unknown user type", [&] { ShaderRuntime::getNamedUserType(shade, "Shade_green"); },
       VESK_INVALID_USER_TYPE, "Shade_green' (the source declares Shade_red, Shade_blue)"},
      {"unknown parameter name", [&] { ShaderRuntime::getNamedParameter(shade, "nope"); },
       VESK_INVALID_PARAMETER, "shade.vesk: no parameter named 'nope'"},
      {"null parameter", [&] { ShaderRuntime::setParameter1f(nullptr, 1.0f); },
       VESK_INVALID_PARAMETER, "setParameter1f: invalid parameter handle"},
      {"parameter of a destroyed program",
       [&] { ShaderRuntime::setParameter4f(stale, 1, 2, 3, 4); }, VESK_INVALID_PARAMETER,
       "setParameter4f: invalid parameter handle"},
      {"destroyed program", [&] { ShaderRuntime::bindProgram(doomed); }, VESK_INVALID_PROGRAM,
       "bindProgram: invalid program handle"},
      {"interface not connected", [&] { ShaderRuntime::compileProgram(shade); },
       VESK_UNCONNECTED_PARAMETER, "shade.vesk:19: interface parameter 'shade' is not connected"},
      {"array not connected", [&] { ShaderRuntime::compileProgram(array); },
       VESK_UNCONNECTED_PARAMETER,
       "matrix_array.vesk:3: array parameter 'matrix[]' is not connected"},
      {"bind before compile and load", [&] { ShaderRuntime::bindProgram(shade); },
       VESK_PROGRAM_NOT_READY, "shade.vesk: bindProgram before loadProgram"},
      {"vector setter on an interface",
       [&] {
         ShaderRuntime::setParameter1f(ShaderRuntime::getNamedParameter(shade, "shade"), 1.0f);
       },
       VESK_TYPE_MISMATCH, "'shade' is an interface parameter"},
      {"array element out of range",
       [&] {
         // The array has two elements, so 2 is the first index past the end.
         ShaderRuntime::getArrayParameter(
             ShaderRuntime::createParameterArray(context, VESK_FLOAT4x4, 2), 2);
       },
       VESK_INVALID_VALUE, "index 2 is outside"},
      {"array to an interface",
       [&] {
         ShaderRuntime::connectParameter(
             ShaderRuntime::createParameterArray(context, VESK_FLOAT4x4, 2),
             ShaderRuntime::getNamedParameter(shade, "shade"));
       },
       VESK_TYPE_MISMATCH, "does not fit"},
      {"unknown profile", [&] { ShaderRuntime::enableProfile(1234); }, VESK_INVALID_ENUMERANT,
       "profile 1234"},
      {"destroying a program's parameter",
       [&] { ShaderRuntime::destroyParameter(ShaderRuntime::getNamedParameter(shade, "shade")); },
       VESK_INVALID_PARAMETER, "'shade' belongs to a program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorded.clear();
    // The cases share shade and run in order: its compile has failed by the time bindProgram is
    // tried, so it is still not ready to bind.
    c.call();
    // One error exactly: a call that reports a fault must stop there and not go on to a second
    // one.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].error, c.error);
    EXPECT_NE(recorded[0].listing.find(c.listing), std::string::npos) << recorded[0].listing;
  }
}

// A destroyed array takes its elements with it. NOTE: handles are addresses, so the stale one
// is used at once, before anything new could be made at the same address.
TEST_F(VeskTest, DestroyedParameterReleasesItsElements) {
  ShaderParameter array = ShaderRuntime::createParameterArray(context, VESK_FLOAT4x4, 2);
  ShaderParameter element = ShaderRuntime::getArrayParameter(array, 1);
  ShaderRuntime::destroyParameter(array);
  ASSERT_TRUE(recorded.empty());
  ShaderRuntime::setMatrixParameterColumnMajor(element, Mat4().m);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].error, VESK_INVALID_PARAMETER);
}

TEST_F(VeskTest, ErrorIsClearedByReadingIt) {
  // With recordError in place the callback would read the error first and clear it, leaving
  // nothing for the getError calls here.
  ShaderRuntime::setErrorCallback(nullptr);
  ShaderRuntime::getNamedParameter(nullptr, "x");
  EXPECT_EQ(ShaderRuntime::getError(), VESK_INVALID_PROGRAM);
  EXPECT_EQ(ShaderRuntime::getError(), VESK_NO_ERROR);
  EXPECT_STREQ(ShaderRuntime::getErrorString(VESK_NO_ERROR), "no error");
  // With an error pending this would print a report and end the process, so it comes after the
  // error has been read.
  onShaderError();  // no error pending: returns at once
}

// Checks the handler a program installs to stop at the first shader fault: it prints the report
// and exits. A plain TEST is enough, because the child process makes its own runtime context.
TEST(VeskDeathTest, ShaderErrorPrintsTheReportAndExits) {
  // This style starts the test binary afresh for the child instead of continuing in a bare fork,
  // which matters when a GL driver may have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* path;
    // A regular expression for the start of the output: the ^ allows nothing to be printed before
    // the report.
    const char* report;
  } cases[] = {
      {"tests/fixtures/vesk/compile_error.vesk",
       "^Vesk error:\nthe program failed to compile\n"
       "tests/fixtures/vesk/compile_error.vesk: the fragment program failed to compile\n"
       "tests/fixtures/vesk/compile_error.vesk:6.*missingName"},
      // A '#line' far past any int: the report as for any other fault, never an exception.
      {"tests/fixtures/vesk/line_directive.vesk",
       "^Vesk error:\nthe program failed to compile\n"
       "tests/fixtures/vesk/line_directive.vesk:2: error: '#line' is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The block runs in the child process only, so the redirected output, the callback and the
    // assigned shaderContext do not reach the tests that follow.
    EXPECT_EXIT(
        {
          dup2(2, 1);  // the report goes to standard output; let the death test see it
          ShaderRuntime::setErrorCallback(onShaderError);
          shaderContext = ShaderRuntime::createContext();
          ShaderRuntime::createProgramFromFile(shaderContext, VESK_SOURCE, c.path,
                                               VESK_PROFILE_FRAGMENT, nullptr, nullptr);
        },
        testing::ExitedWithCode(255), c.report);
  }
}

}  // namespace
