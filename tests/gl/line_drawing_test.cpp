// The smoothed lines of render mode 3 drawn on the processor threads against the driver's
// drawing of the same line list: single segments placed in window coordinates (ends between
// pixel centres, steep, shorter than a pixel, ends hidden differently, past the viewport,
// overlapping in order, hidden under a later opaque segment) and a real flame's line pass in
// perspective, each drawn both ways over the same background into a 32-bit float target and read
// back. Tolerance: both compute the same blends in single precision but in another order of
// operations (the processor folds a pixel's blends into colour * m + k, and interpolates over
// the quad its own way), so a pixel differs by float roundings: 1e-4 per channel for the placed
// segments; a flame pixel takes up to hundreds of blends, and a segment seen nearly end-on
// magnifies the rounding of its direction, so there 1e-3 for 999 pixels in 1000 and 5e-3 for
// every pixel. Measured: 1.3e-3 largest, 1.3e-4 at 999 in 1000. A coverage rule off by a
// percent of a pixel's ramp, or a missed perspective correction (up to 0.4), shows far above.
// The processor leaves out the segments beneath a pixel that later ones let less than 1e-6
// through, which moves it by less than that; skipping while more shows through fails the
// opaque-cover case.
// Also which states keep the driver drawing, and which path serves by default.
#define GL_GLEXT_PROTOTYPES
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ifs/processor_lines.h"
#include "ifs_fixture.h"
#include "ifs/ifs_probe.h"
#include "platform/platform.h"

namespace {

constexpr int segmentTargetSize = 32;
constexpr int flameGridSize = 64;
constexpr int flameTargetSize = 160;
const float background[4] = {0.2f, 0.3f, 0.4f, 0.5f};

struct Difference {
  double largest = 0;
  double nearlyAll = 0;  // the largest difference of 999 pixels in 1000
  int covered = 0;       // pixels that either drawing changed
};

Difference compare(const std::vector<float>& driver, const std::vector<float>& processor) {
  Difference difference;
  std::vector<double> perPixel;
  for (size_t i = 0; i < driver.size(); i += 4) {
    double largest = 0;
    bool changed = false;
    for (int c = 0; c < 4; ++c) {
      largest = std::max(largest, static_cast<double>(std::fabs(driver[i + c] - processor[i + c])));
      changed = changed || driver[i + c] != background[c] || processor[i + c] != background[c];
    }
    perPixel.push_back(largest);
    if (changed) ++difference.covered;
  }
  std::sort(perPixel.begin(), perPixel.end());
  difference.largest = perPixel.back();
  difference.nearlyAll = perPixel[perPixel.size() * 999 / 1000];
  return difference;
}

// Clears a float target to the background, sets the view and draws the system's line list
// with smoothing, by the given path; returns the read-back.
std::vector<float> drawLines(IfsSystem& ifs, IfsSystem::LinePath path, OffscreenBuffer& target,
                             int size, const std::function<void()>& setView) {
  ifs.linePath = path;
  target.makeCurrent();
  glViewport(0, 0, size, size);
  glClearColor(background[0], background[1], background[2], background[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  setView();
  glDisable(GL_DEPTH_TEST);
  ifs.drawLines(true);
  target.restoreContext();
  ifs.linePath = IfsSystem::LinePath::automatic;
  return ifstest::readBuffer(&target, size, size);
}

// Up to four segments in window coordinates; w is the colour coordinate plus twice the level
// of hiding.
struct Point {
  float x, y, w;
};
struct SegmentCase {
  const char* name;
  std::vector<std::pair<Point, Point>> segments;
};

const SegmentCase segmentCases[] = {
    {"horizontal, ends between pixel centres", {{{4.25f, 10.25f, 0.5f}, {14.25f, 10.25f, 0.5f}}}},
    {"steep", {{{5.3f, 3.1f, 0.2f}, {7.9f, 26.6f, 0.2f}}}},
    {"diagonal through pixel corners", {{{4, 4, 0.7f}, {12, 12, 0.7f}}}},
    {"shorter than a pixel", {{{10.2f, 9.7f, 0.5f}, {10.6f, 10.1f, 0.5f}}}},
    {"ends hidden differently", {{{3.5f, 5.5f, 0.5f}, {25.3f, 14.2f, 200.5f}}}},
    {"past the viewport's edges", {{{-10.5f, 7.3f, 0.5f}, {40.2f, 20.1f, 0.5f}}}},
    {"zero length", {{{9, 9, 0.5f}, {9, 9, 0.5f}}}},
    {"an earlier segment under a later opaque one",
     {{{3, 5, 0.5f}, {28, 20, 0.5f}}, {{1, 12.5f, 0.5f}, {31, 12.5f, 0.5f}}}},
    {"overlapping, in order",
     {{{2, 2, 0.5f}, {30, 29, 0.5f}},
      {{2.5f, 29, 60.5f}, {29, 3, 0.5f}},
      {{16.2f, 1, 0.5f}, {16.7f, 31, 120.5f}},
      {{3, 15.6f, 0.5f}, {28, 16.1f, 0.5f}}}},
};

class LineDrawingTest : public testing::Test {
 protected:
  void SetUp() override {
    ifs = &ifstest::system(8, 1);
    if (!inside(ifs).processorLines) GTEST_SKIP() << "the driver lacks OpenGL 3.0";
    ASSERT_TRUE(inside(ifs).linesRestated);
  }
  void TearDown() override { EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR)); }

  // Puts the case's segments into the vertex array that the line pass draws; segments left
  // over have zero length.
  void placeSegments(const SegmentCase& c) {
    std::vector<float> vertices(8 * 4, 0.0f);
    for (size_t k = 0; k < c.segments.size(); ++k)
      for (int end = 0; end < 2; ++end) {
        const Point& p = end ? c.segments[k].second : c.segments[k].first;
        float* v = &vertices[(2 * k + end) * 4];
        v[0] = p.x;
        v[1] = p.y;
        v[2] = 0;
        v[3] = p.w;
      }
    glBindBuffer(GL_ARRAY_BUFFER, inside(ifs).vertexArrays[inside(ifs).currentIndex]->bufferObject);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                    vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  IfsSystem* ifs = nullptr;
};

void pixelView() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, segmentTargetSize, 0, segmentTargetSize, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

TEST_F(LineDrawingTest, PlacedSegmentsMatchTheDriver) {
  OffscreenBuffer target("float=32 rgba textureRECT", segmentTargetSize, segmentTargetSize,
                         GL_TEXTURE_RECTANGLE_NV);
  for (const SegmentCase& c : segmentCases) {
    SCOPED_TRACE(c.name);
    placeSegments(c);
    const std::vector<float> driver =
        drawLines(*ifs, IfsSystem::LinePath::driver, target, segmentTargetSize, pixelView);
    const std::vector<float> processor =
        drawLines(*ifs, IfsSystem::LinePath::processor, target, segmentTargetSize, pixelView);
    const Difference difference = compare(driver, processor);
    EXPECT_LE(difference.largest, 1e-4);
    if (std::string(c.name) != "zero length") EXPECT_GT(difference.covered, 0);
  }
}

// A swirl flame's particles after a few steps, paired into segments by the line pass's layout,
// seen in perspective from z = 3 as the point tests see them; through the one-pass resolve where
// the driver has it and through the two-pass one.
TEST_F(LineDrawingTest, FlameLinePassMatchesTheDriver) {
  IfsSystem& flame = ifstest::system(flameGridSize, flameGridSize);
  flame.alpha = 0.2f;
  ifstest::setTransforms(flame, 77, 0.3f, 0.9f);
  flame.buildUpdateProgram(3, 3);
  unsigned seed = 5;
  for (float& value : inside(flame).positions) {
    seed = seed * 1664525u + 1013904223u;
    value = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  flame.uploadPositions();
  for (int t = 0; t < 6; ++t) flame.iterate(t);
  flame.expandToVertexArray();

  auto perspective = [] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    glRotatef(30, 1, 0, 0);
  };
  OffscreenBuffer exact("float=32 rgba textureRECT", flameTargetSize, flameTargetSize,
                        GL_TEXTURE_RECTANGLE_NV);
  const std::vector<float> driver =
      drawLines(flame, IfsSystem::LinePath::driver, exact, flameTargetSize, perspective);
  ProcessorLines& lines = *inside(flame).processorLines;
  EXPECT_EQ(lines.hasOnePassResolve(), driverHasExtension("GL_ARB_blend_func_extended") &&
                                           driverHasExtension("GL_ARB_explicit_attrib_location"));
  for (bool onePass : {true, false}) {
    SCOPED_TRACE(onePass ? "one-pass resolve" : "two-pass resolve");
    lines.onePassResolve = onePass;
    const std::vector<float> processor =
        drawLines(flame, IfsSystem::LinePath::processor, exact, flameTargetSize, perspective);
    const Difference difference = compare(driver, processor);
    EXPECT_LE(difference.largest, 5e-3);
    EXPECT_LE(difference.nearlyAll, 1e-3);
    EXPECT_GT(difference.covered, flameTargetSize * flameTargetSize / 2);
  }
  lines.onePassResolve = true;
}

// States in which the driver's line differs from the processor's: each keeps the driver.
TEST_F(LineDrawingTest, OnlyTheLinePassStateGoesToTheProcessor) {
  struct StateCase {
    const char* name;
    std::function<void()> change;
    bool accepted;
  };
  const StateCase cases[] = {
      {"the line pass's state", [] {}, true},
      {"not smoothed", [] { glDisable(GL_LINE_SMOOTH); }, false},
      {"wide", [] { glLineWidth(2); }, false},
      {"stippled", [] { glEnable(GL_LINE_STIPPLE); }, false},
      {"depth tested", [] { glEnable(GL_DEPTH_TEST); }, false},
      {"added, not blended over", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE); }, false},
      {"textured", [] { glEnable(GL_TEXTURE_2D); }, false},
      {"red not written", [] { glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE); }, false},
  };
  OffscreenBuffer floatTarget("float=32 rgba textureRECT", 16, 16, GL_TEXTURE_RECTANGLE_NV);
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    floatTarget.makeCurrent();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    c.change();
    EXPECT_EQ(ProcessorLines::accepts(), c.accepted);
    glPopAttrib();
    floatTarget.restoreContext();
  }
  // The window's 8-bit colour buffer rounds every blend: the driver draws there.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_FALSE(ProcessorLines::accepts());
  glPopAttrib();
}

TEST_F(LineDrawingTest, ProcessorServesSoftwareRenderersAndTheDriverStaysSelectable) {
  EXPECT_STREQ(ifs->lineDrawerName(), softwareRenderer() ? "processor threads" : "driver");
  ifs->linePath = IfsSystem::LinePath::driver;
  EXPECT_STREQ(ifs->lineDrawerName(), "driver");
  ifs->linePath = IfsSystem::LinePath::processor;
  EXPECT_STREQ(ifs->lineDrawerName(), "processor threads");
  // An edited line vertex program keeps the driver drawing.
  inside(ifs).linesRestated = false;
  EXPECT_STREQ(ifs->lineDrawerName(), "driver");
  inside(ifs).linesRestated = true;
  ifs->linePath = IfsSystem::LinePath::automatic;
}

}  // namespace
