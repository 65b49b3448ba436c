// The accelerated accumulations of points (the compute splat and the splat on the processor
// threads) against the point programs: the same particles, iterated for real, drawn each way
// into the same kind of float target with the same view, blending, copies, fog and motion blur,
// and the read-back images compared (sums equal within float error, the lit pixels nearly all
// the same). Also which states keep the point programs, that an edited point program source
// shows in the picture whichever accumulation is in force, batches that resolve into a target
// that is no longer current, the compute splat's fixed-point budget, and which accumulation
// serves by default.
#define GL_GLEXT_PROTOTYPES
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "ifs/point_accumulator.h"
#include "ifs/processor_splat.h"
#include "ifs_fixture.h"
#include "ifs/ifs_probe.h"

namespace {

constexpr int gridSize = 96;
constexpr int targetSize = 192;

struct Image {
  std::vector<float> rgba;
  double sum[4] = {0, 0, 0, 0};
  int lit = 0;
};

Image summarise(std::vector<float> rgba) {
  Image image;
  image.rgba = std::move(rgba);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) image.sum[c] += image.rgba[i + c];
    if (image.rgba[i + 3] > 0) ++image.lit;
  }
  return image;
}

struct DrawCase {
  const char* name;
  const char* mode;  // the target's mode string
  GLenum sourceRgb, sourceAlpha;
  int copies;  // 1: drawPoints, more: drawSymmetricPoints about z
  float fog[3];
  bool batch;               // draw inside a batch and end it from the window's context
  double pixelTolerance;    // relative, per channel of a pixel lit in both images
  bool motionBlur = false;  // drawPoints(true): five passes between the last two steps
};

// The accelerated accumulations, each forced in turn.
struct SplatPathCase {
  const char* name;
  IfsSystem::SplatPath path;
};
const SplatPathCase splatPaths[] = {
    {"compute splat", IfsSystem::SplatPath::compute},
    {"processor threads", IfsSystem::SplatPath::processor},
};

PointSplatter* splatterOf(IfsSystem* system, IfsSystem::SplatPath path) {
  if (path == IfsSystem::SplatPath::processor) return inside(system).processorSplat;
  return inside(system).pointAccumulator;
}

class PointAccumulationTest : public testing::Test {
 protected:
  void SetUp() override {
    ifs = &ifstest::system(gridSize, gridSize);
    if (!inside(ifs).pointAccumulator) GTEST_SKIP() << "the driver has no compute shaders";
    ASSERT_NE(inside(ifs).processorSplat, nullptr);
    prepare(*ifs);
  }

  // A swirl flame of three maps, from particles spread over the cube, after 12 steps, the last
  // two in the vertex arrays (as the motion blur draws them).
  static void prepare(IfsSystem& system) {
    system.pointSize = 1;
    system.alpha = 0.2f;
    ifstest::setTransforms(system, 77, 0.3f, 0.9f);
    system.buildUpdateProgram(3, 3);
    unsigned seed = 5;
    for (float& value : inside(system).positions) {
      seed = seed * 1664525u + 1013904223u;
      value = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    system.uploadPositions();
    for (int t = 0; t < 12; ++t) {
      system.iterate(t);
      if (t >= 10) system.copyToVertexArray();
    }
  }
  void TearDown() override {
    if (ifs) {
      ifs->computeAccumulation = true;
      ifs->splatPath = IfsSystem::SplatPath::automatic;
      for (float& f : inside(ifs).fogConstants) f = 1;
      inside(ifs).fogConstants[1] = 0;
    }
    EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
  }

  // Clears the target, looks at the flame from z = 3 and draws the particles with the case's
  // blending; returns the read-back.
  Image draw(const DrawCase& c, bool accelerated, OffscreenBuffer& target) {
    ifs->computeAccumulation = accelerated;
    for (int k = 0; k < 3; ++k) inside(ifs).fogConstants[k] = c.fog[k];
    if (c.batch) ifs->beginPointBatch();
    target.makeCurrent();
    glViewport(0, 0, targetSize, targetSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    glRotatef(30, 1, 0, 0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(c.sourceRgb, GL_ONE, c.sourceAlpha, GL_ONE);
    if (c.copies > 1)
      ifs->drawSymmetricPoints(c.copies, 0, 0, 1, 360.0f / c.copies);
    else
      ifs->drawPoints(c.motionBlur);
    glDisable(GL_BLEND);
    target.restoreContext();
    if (c.batch) ifs->endPointBatch();
    return summarise(ifstest::readBuffer(&target, targetSize, targetSize));
  }

  IfsSystem* ifs = nullptr;
};

const DrawCase drawCases[] = {
    {"frame blend into 32-bit float",
     "float=32 rgba textureRECT",
     GL_SRC_ALPHA,
     GL_ONE,
     1,
     {1, 0, 1},
     false,
     1e-4},
    {"alpha blended with itself",
     "float=32 rgba textureRECT",
     GL_SRC_ALPHA,
     GL_SRC_ALPHA,
     1,
     {1, 0, 1},
     false,
     1e-4},
    {"source not weighted", "float=32 rgba textureRECT", GL_ONE, GL_ONE, 1, {1, 0, 1}, false, 1e-4},
    {"fog on alpha",
     "float=32 rgba textureRECT",
     GL_SRC_ALPHA,
     GL_ONE,
     1,
     {2.5f, 0.8f, 0.9f},
     false,
     1e-4},
    {"three copies in one batch",
     "float=32 rgba textureRECT",
     GL_SRC_ALPHA,
     GL_ONE,
     3,
     {1, 0, 1},
     true,
     1e-4},
    // Half floats round every point's addition on the point path, so they agree less closely.
    {"HDR target, three copies",
     "ati_float=16 rgba texture2D",
     GL_SRC_ALPHA,
     GL_ONE,
     3,
     {1, 0, 1},
     true,
     2e-2},
    // Fog constants as a frame may leave them: the motion blur has no fog.
    {"motion blur",
     "float=32 rgba textureRECT",
     GL_SRC_ALPHA,
     GL_ONE,
     1,
     {2.5f, 0.8f, 0.9f},
     false,
     1e-4,
     true},
    {"motion blur into an HDR target",
     "ati_float=16 rgba texture2D",
     GL_SRC_ALPHA,
     GL_ONE,
     1,
     {1, 0, 1},
     true,
     2e-2,
     true},
};

// The accumulation's read-back against the point programs', for a case of this many motion-blur
// passes.
void expectSameImage(const DrawCase& c, int blurPasses, const Image& points,
                     const Image& accumulated) {
  ASSERT_GT(points.lit, 500) << "the flame should cover many pixels";
  // Fixed point rounds each point's share to half a unit of 1/4096 at most.
  const int draws = c.copies * (c.motionBlur ? blurPasses : 1);
  const double rounding =
      gridSize * gridSize * draws * 0.5 / (1 << PointAccumulator::defaultFractionBits);
  for (int channel = 0; channel < 4; ++channel)
    EXPECT_NEAR(accumulated.sum[channel], points.sum[channel],
                std::fabs(points.sum[channel]) * c.pixelTolerance + rounding)
        << "channel " << channel;

  // A point within a rounding of a pixel edge may land on the neighbour; nearly none do.
  int differing = 0;
  for (size_t i = 0; i < points.rgba.size(); i += 4) {
    bool same = true;
    for (int channel = 0; channel < 4; ++channel) {
      float a = points.rgba[i + channel], b = accumulated.rgba[i + channel];
      if (std::fabs(a - b) > c.pixelTolerance * std::fabs(a) + 2e-3f) same = false;
    }
    if (!same) ++differing;
  }
  EXPECT_LE(differing, points.lit / 200) << "of " << points.lit << " lit pixels";
}

TEST_F(PointAccumulationTest, SameImageAsThePointPrograms) {
  for (const SplatPathCase& path : splatPaths)
    for (const DrawCase& c : drawCases) {
      SCOPED_TRACE(std::string(path.name) + ", " + c.name);
      ifs->splatPath = path.path;
      PointSplatter* const splatter = splatterOf(ifs, path.path);
      OffscreenBuffer target(c.mode, targetSize, targetSize,
                             std::string(c.mode).find("RECT") != std::string::npos
                                 ? GL_TEXTURE_RECTANGLE_NV
                                 : GL_TEXTURE_2D);
      const Image points = draw(c, false, target);
      const int resolvesBefore = splatter->resolveCount();
      const Image accumulated = draw(c, true, target);
      const int resolves = splatter->resolveCount() - resolvesBefore;
      EXPECT_EQ(resolves, c.batch ? 1 : c.copies) << "the accumulation was not used as expected";
      expectSameImage(c, inside(ifs).motionBlurPasses, points, accumulated);
    }
}

// A state setter for the acceptance table, applied on top of the frame's additive blend into
// a float target; undo puts the frame's state back.
struct StateCase {
  const char* name;
  float pointSize;
  std::function<void()> apply;
  bool accepted;
};

TEST_F(PointAccumulationTest, OnlyAdditiveSizeOnePointsIntoFloatSkipThePointPrograms) {
  const StateCase cases[] = {
      {"additive into float", 1, [] {}, true},
      {"blending over the image ('B')", 1,
       [] { glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE); }, false},
      {"blending off, depth test on", 1,
       [] {
         glDisable(GL_BLEND);
         glEnable(GL_DEPTH_TEST);
       },
       false},
      {"depth test with blending", 1, [] { glEnable(GL_DEPTH_TEST); }, false},
      {"larger points", 2, [] {}, false},
      {"smoothed points", 1, [] { glEnable(GL_POINT_SMOOTH); }, false},
      {"subtractive equation", 1, [] { glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); }, false},
      {"masked channel", 1, [] { glColorMask(GL_TRUE, GL_TRUE, GL_FALSE, GL_TRUE); }, false},
      {"scissor", 1, [] { glEnable(GL_SCISSOR_TEST); }, false},
  };
  OffscreenBuffer floatTarget("float=32 rgba textureRECT", 8, 8, GL_TEXTURE_RECTANGLE_NV);
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    floatTarget.makeCurrent();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
    c.apply();
    EXPECT_EQ(inside(ifs).pointAccumulator->accepts(c.pointSize), c.accepted);
    glPopAttrib();
    floatTarget.restoreContext();
  }

  // The window's colour buffer rounds every point to 8 bits: the point programs draw there.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
  EXPECT_FALSE(inside(ifs).pointAccumulator->accepts(1)) << "the window";
  glPopAttrib();
}

std::string readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A user's edited copy of one point program source, found first in the working directory,
// halves every point's alpha. The draws that the edited program shapes must show the edit with
// the accumulation allowed: the same picture as the point programs give, half as bright as the
// shipped sources give, and no resolve of the accumulator.
TEST_F(PointAccumulationTest, AnEditedPointSourceShowsInThePicture) {
  struct EditCase {
    const char* name;
    const char* file;
    const char* from;
    const char* to;
    bool motionBlur;
  };
  const EditCase cases[] = {
      {"point vertex program, plain points", "shader_vp.vesk", "gl_Color.a * (1.0 - fog)",
       "0.5 * gl_Color.a * (1.0 - fog)", false},
      {"motion-blur vertex program", "shader_mb_vp.vesk", "gl_Color.a * (1.0 - mod(pair",
       "0.5 * gl_Color.a * (1.0 - mod(pair", true},
      {"point fragment program, plain points", "shader.vesk", "vec4(colour, gl_Color.a)",
       "vec4(colour, 0.5 * gl_Color.a)", false},
      {"point fragment program, motion blur", "shader.vesk", "vec4(colour, gl_Color.a)",
       "vec4(colour, 0.5 * gl_Color.a)", true},
  };
  EXPECT_TRUE(inside(ifs).plainPointsRestated && inside(ifs).blurredPointsRestated)
      << "the shipped sources must be the ones the accumulation restates";
  char home[4096];
  ASSERT_TRUE(getcwd(home, sizeof home));
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string directory =
        testing::TempDir() + "edited_point_source-" + std::to_string(getpid());
    mkdir(directory.c_str(), 0755);
    mkdir((directory + "/shaders").c_str(), 0755);
    std::string source = readText(std::string("shaders/") + c.file);
    const size_t at = source.find(c.from);
    ASSERT_NE(at, std::string::npos);
    source.replace(at, std::string(c.from).size(), c.to);
    std::ofstream(directory + "/shaders/" + c.file) << source;

    ASSERT_EQ(chdir(directory.c_str()), 0);
    srand(ifstest::systemSeed);
    // NOTE: never destroyed, like the fixture's systems, and kept reachable as they are, so
    // that the leak checker does not count it.
    static auto& editedSystems = *new std::vector<IfsSystem*>;
    IfsSystem* edited = new IfsSystem(gridSize, gridSize, 4);
    editedSystems.push_back(edited);
    ASSERT_EQ(chdir(home), 0);
    std::remove((directory + "/shaders/" + c.file).c_str());
    rmdir((directory + "/shaders").c_str());
    rmdir(directory.c_str());
    ASSERT_NE(inside(edited).pointAccumulator, nullptr);
    EXPECT_FALSE(c.motionBlur ? inside(edited).blurredPointsRestated
                              : inside(edited).plainPointsRestated);
    prepare(*edited);

    const DrawCase drawCase = {
        "",          "float=32 rgba textureRECT", GL_SRC_ALPHA, GL_ONE, 1, {1, 0, 1}, false, 1e-4,
        c.motionBlur};
    OffscreenBuffer target(drawCase.mode, targetSize, targetSize, GL_TEXTURE_RECTANGLE_NV);
    for (const SplatPathCase& path : splatPaths) {
      SCOPED_TRACE(path.name);
      ifs->splatPath = edited->splatPath = path.path;
      const Image shipped = draw(drawCase, true, target);
      IfsSystem* const shippedSystem = ifs;
      ifs = edited;
      const Image points = draw(drawCase, false, target);
      const int resolvesBefore = splatterOf(edited, path.path)->resolveCount();
      const Image allowed = draw(drawCase, true, target);
      EXPECT_EQ(splatterOf(edited, path.path)->resolveCount(), resolvesBefore);
      ifs = shippedSystem;

      ASSERT_GT(shipped.lit, 500);
      for (int channel = 0; channel < 4; ++channel) {
        EXPECT_DOUBLE_EQ(allowed.sum[channel], points.sum[channel]) << "channel " << channel;
        EXPECT_NEAR(allowed.sum[channel], 0.5 * shipped.sum[channel], 1e-3 * shipped.sum[channel])
            << "channel " << channel;
      }
    }
  }
}

// By default software renderers splat on the processor threads and other drivers with compute
// shaders in the compute splat; both are there to force on either.
TEST_F(PointAccumulationTest, SoftwareRenderersSplatOnTheProcessorThreads) {
  EXPECT_STREQ(ifs->pointSplatName(false),
               softwareRenderer() ? "processor threads" : "compute splat");
  for (const SplatPathCase& path : splatPaths) {
    ifs->splatPath = path.path;
    EXPECT_STREQ(ifs->pointSplatName(false), path.name);
    EXPECT_STREQ(ifs->pointSplatName(true), path.name);
  }
  ifs->computeAccumulation = false;
  EXPECT_STREQ(ifs->pointSplatName(false), "point programs");
}

// An array buffer holding these floats.
GLuint arrayBufferOf(const std::vector<float>& values) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, values.size() * sizeof(float), values.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return buffer;
}

// A white palette: every point adds (1, 1, 1) times its weight.
GLuint whitePalette() {
  GLuint palette = 0;
  const unsigned char white[4 * 3] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  glGenTextures(1, &palette);
  glBindTexture(GL_TEXTURE_2D, palette);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 4, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, white);
  return palette;
}

// Particles of weight 1 on the white palette, seen through identity matrices, so that (0, 0)
// lands on pixel (2, 2) of a 4 x 4 float target.
struct UnitPoints {
  explicit UnitPoints(const std::vector<float>& particles)
      : positions(arrayBufferOf(particles)), palette(whitePalette()) {
    draw.positions = positions;
    draw.count = static_cast<int>(particles.size() / 4);
    draw.palette = palette;
    draw.alpha = 1;
    for (int k = 0; k < 16; k += 5) draw.modelView[k] = draw.modelViewProj[k] = 1;
  }
  ~UnitPoints() {
    glDeleteTextures(1, &palette);
    glDeleteBuffers(1, &positions);
  }
  UnitPoints(const UnitPoints&) = delete;
  UnitPoints& operator=(const UnitPoints&) = delete;

  // Clears a target of size x size, calls add with it current and blending (one, one) on, then
  // afterwards with the window's context current again; returns the target's read-back.
  std::vector<float> render(const std::function<void()>& add,
                            const std::function<void()>& afterwards, int size = 4) {
    OffscreenBuffer target("float=32 rgba textureRECT", size, size, GL_TEXTURE_RECTANGLE_NV);
    target.makeCurrent();
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    add();
    glDisable(GL_BLEND);
    target.restoreContext();
    afterwards();
    return ifstest::readBuffer(&target, size, size);
  }

  GLuint positions, palette;
  PointAccumulator::Draw draw;
};

// With 15 fraction bits one pixel holds less than 131,072 units of weight, so a batch of
// draws that each put 65,536 particles of weight 1 on one pixel must resolve before every draw
// after the first; the sums come out whole, where a missed resolve would wrap around. Each
// draw also carries both halves of every packed word out thousands of times.
TEST_F(PointAccumulationTest, BatchesResolveBeforeThePixelSumsCouldOverflow) {
  PointAccumulator* accumulator = PointAccumulator::create(15);
  ASSERT_NE(accumulator, nullptr);
  constexpr int count = 65536;
  std::vector<float> particles;
  for (int i = 0; i < count; ++i) particles.insert(particles.end(), {0, 0, 0, 0.5f});
  UnitPoints points(particles);
  const std::vector<float> pixels = points.render(
      [&] {
        ASSERT_TRUE(accumulator->accepts(1));
        accumulator->beginBatch();
        for (int i = 0; i < 5; ++i) accumulator->accumulate(points.draw);
      },
      [&] { accumulator->endBatch(); });
  EXPECT_EQ(accumulator->resolveCount(), 5);
  const float* centre = &pixels[4 * (2 * 4 + 2)];
  for (int channel = 0; channel < 4; ++channel) EXPECT_FLOAT_EQ(centre[channel], 5.0f * count);

  delete accumulator;
}

// Particles that ran off to infinity, to NaN or far outside the view, or whose colour
// coordinate is NaN or huge, must neither reach outside the sums nor turn a float out of an
// integer's range into an index (the sanitized build checks the conversions): the processor
// splat leaves out the first and counts the last with colour coordinate 0, so the pixel of the
// sound particle holds its own share and those two.
TEST_F(PointAccumulationTest, ProcessorSplatLeavesOutParticlesAtInfinityOrNaN) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> particles = {
      0,     0,     0, 0.5f, nan, 0, 0,   0.5f, infinity, 0, 0, 0.5f, 0, -infinity, 0, 0.5f,
      1e30f, 1e30f, 0, 0.5f, 0,   0, nan, 0.5f, 0,        0, 0, nan,  0, 0,         0, 1e38f};
  UnitPoints points(particles);
  const std::vector<float> pixels =
      points.render([&] { inside(ifs).processorSplat->accumulate(points.draw); }, [] {});
  for (int pixel = 0; pixel < 16; ++pixel)
    EXPECT_FLOAT_EQ(pixels[4 * pixel + 3], pixel == 2 * 4 + 2 ? 3.0f : 0.0f) << "pixel " << pixel;
}

// The processor splat takes a motion blur's passes in one go, each particle read once; every
// pixel must still take its hits in the order one draw per pass adds them, so the two give the
// same floats to the bit. Random particles and steps put several passes' hits of unequal weight
// (alpha sums) on most pixels, where another order of the adds would round differently.
TEST_F(PointAccumulationTest, ProcessorSplatTakesMotionBlurPassesInOneGoWithTheSameSums) {
  ProcessorSplat* const splat = inside(ifs).processorSplat;
  ASSERT_NE(splat, nullptr);
  constexpr int size = 32, count = 20000, passes = 5;
  std::vector<float> newest, previous;
  srand(ifstest::systemSeed);
  auto random = [] { return static_cast<float>(rand()) / static_cast<float>(RAND_MAX); };
  for (int i = 0; i < count; ++i) {
    // A level of hiding (2 k on the colour coordinate) gives each particle its own weight.
    const float hiding = 2.0f * static_cast<float>(rand() % 200);
    newest.insert(newest.end(), {2 * random() - 1, 2 * random() - 1, 0, random() + hiding});
    previous.insert(previous.end(), {2 * random() - 1, 2 * random() - 1, 0, random()});
  }
  UnitPoints points(newest);
  const GLuint previousBuffer = arrayBufferOf(previous);
  points.draw.previousPositions = previousBuffer;
  points.draw.alpha = 0.37f / passes;

  const std::vector<float> together =
      points.render([&] { splat->accumulatePasses(points.draw, passes); }, [] {}, size);
  const std::vector<float> oneByOne = points.render(
      [&] { splat->PointSplatter::accumulatePasses(points.draw, passes); }, [] {}, size);
  glDeleteBuffers(1, &previousBuffer);

  int lit = 0;
  for (int pixel = 0; pixel < size * size; ++pixel)
    if (together[4 * pixel + 3] > 2 * points.draw.alpha) ++lit;
  EXPECT_GT(lit, size * size * 3 / 4) << "most pixels should take several hits";
  ASSERT_EQ(together.size(), oneByOne.size());
  EXPECT_EQ(std::memcmp(together.data(), oneByOne.data(), together.size() * sizeof(float)), 0);
}

}  // namespace

// A batch into a target that was just cleared may write clear colour + sums straight into its
// texture instead of blending the sums in: the read-back floats must be the very same as the
// blend's, and the write taken only into a 32-bit float texture that nothing else drew into.
TEST_F(PointAccumulationTest, ProcessorSplatWritesOverAClearedTargetTheSameFloats) {
  struct ClearedCase {
    const char* name;
    const char* mode;
    float clear[4];
    bool quadBefore;  // a quad drawn into the target between the clear and the points
    bool direct;
  };
  const ClearedCase cases[] = {
      {"32-bit float rectangle, black", "float=32 rgba textureRECT", {0, 0, 0, 0}, false, true},
      {"32-bit float texture, coloured",
       "float=32 rgba texture2D",
       {0.3f, 0.1f, 0.7f, 1},
       false,
       true},
      {"a quad drawn before the points",
       "float=32 rgba texture2D",
       {0.3f, 0.1f, 0.7f, 1},
       true,
       false},
      {"half floats", "ati_float=16 rgba texture2D", {0.3f, 0.1f, 0.7f, 1}, false, false},
  };
  ifs->splatPath = IfsSystem::SplatPath::processor;
  ProcessorSplat* const splat = inside(ifs).processorSplat;
  for (const ClearedCase& c : cases) {
    SCOPED_TRACE(c.name);
    OffscreenBuffer target(c.mode, targetSize, targetSize,
                           std::string(c.mode).find("RECT") != std::string::npos
                               ? GL_TEXTURE_RECTANGLE_NV
                               : GL_TEXTURE_2D);
    auto frame = [&](bool cleared) {
      target.makeCurrent();
      glViewport(0, 0, targetSize, targetSize);
      glClearColor(c.clear[0], c.clear[1], c.clear[2], c.clear[3]);
      glClear(GL_COLOR_BUFFER_BIT);
      if (cleared)
        ifs->beginClearedPointBatch();
      else
        ifs->beginPointBatch();
      glDisable(GL_DEPTH_TEST);
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
      if (c.quadBefore) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(0.5f, 0.25f, 0.125f, 1);
        glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
      }
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      gluPerspective(60, 1, 0.1, 100);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glTranslatef(0, 0, -3);
      glRotatef(30, 1, 0, 0);
      ifs->drawPoints(false);
      ifs->endPointBatch();
      glDisable(GL_BLEND);
      target.restoreContext();
      return ifstest::readBuffer(&target, targetSize, targetSize);
    };
    const std::vector<float> blended = frame(false);
    const int directBefore = splat->directResolveCount();
    const int resolvesBefore = splat->resolveCount();
    const std::vector<float> written = frame(true);
    EXPECT_EQ(splat->resolveCount() - resolvesBefore, 1);
    EXPECT_EQ(splat->directResolveCount() - directBefore, c.direct ? 1 : 0);
    ASSERT_EQ(written.size(), blended.size());
    EXPECT_EQ(std::memcmp(written.data(), blended.data(), blended.size() * sizeof(float)), 0);
    int drawn = 0;
    for (size_t i = 0; i < written.size(); i += 4)
      if (std::memcmp(&written[i], c.clear, sizeof c.clear) != 0) ++drawn;
    EXPECT_GT(drawn, 500) << "the flame should cover many pixels";
  }
}
