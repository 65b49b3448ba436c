// The slider panel's texts from the texture cache against the same panel drawn text by text:
// over a shaded background with the inverting blend of the program, every pixel must be the
// same, for rows whose texts stand apart and rows whose value runs into the bar, with a
// nested list and a selected row, again after a value changes, and in wireframe.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <vector>

#include "gl_context.h"
#include "ui/slider_text_cache.h"
#include "ui/ui.h"

namespace {

class SliderTextCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    width = glutGet(GLUT_WINDOW_WIDTH);
    height = glutGet(GLUT_WINDOW_HEIGHT);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glReadBuffer(GL_BACK);
    for (Slider* row : std::vector<Slider*>{&apartRow, &intoBarRow, &selectedRow}) panel.add(row);
    nested.add(&nestedRow);
    panel.add(&nested);
    panel.barX = 100;
    panel.barWidth = 120;
    panel.valueX = 40;
    panel.current = 2;
    nested.barX = 100;
    nested.barWidth = 120;
    nested.valueX = 40;
  }

  // A background that differs from pixel to pixel, so that inverting it shows every pixel.
  void drawBackground() {
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glColor3f(0.1f, 0.9f, 0.3f);
    glVertex2f(-1, -1);
    glColor3f(0.8f, 0.2f, 0.6f);
    glVertex2f(1, -1);
    glColor3f(0.4f, 0.5f, 1.0f);
    glVertex2f(1, 1);
    glColor3f(1.0f, 0.0f, 0.2f);
    glVertex2f(-1, 1);
    glEnd();
  }

  // `polygonMode` is what the scene left: GL_LINE while the wireframe switch is on.
  std::vector<float> drawPanel(bool cached, GLenum polygonMode = GL_FILL) {
    drawBackground();
    panel.cacheText = nested.cacheText = cached;
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    glEnable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    panel.render(0, 20, false);
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], static_cast<GLint>(polygonMode)) << "the panel keeps the caller's mode";
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);
    return testgl::readPixelsRgba(0, 0, width, height);
  }

  int countDifferences(const std::vector<float>& a, const std::vector<float>& b) {
    int differences = 0;
    for (size_t i = 0; i < a.size(); ++i) differences += a[i] != b[i];
    return differences;
  }

  int width = 0, height = 0;
  float values[3] = {};
  int count = 0;
  FloatSlider apartRow{"alpha", &values[0], 0.5f, 0, 1, 0.1f};
  FloatSlider intoBarRow{"beta", &values[1], -0.123456f, -1, 1, 0.1f};
  IntSlider selectedRow{"gamma", &count, 7, 0, 20, 1};
  FloatSlider nestedRow{"delta", &values[2], 0.25f, 0, 1, 0.1f};
  SliderPanel panel{""};
  SliderPanel nested{"inner"};
};

TEST_F(SliderTextCacheTest, CachedTextsMatchTextsDrawnOneByOne) {
  intoBarRow.reset();
  panel.valueX = 70;  // "-0.123" from column 70 runs into the bar at column 100
  const int rebuildsBefore = sliderTextCache::rebuildCount();
  const std::vector<float> direct = drawPanel(false);
  const std::vector<float> cached = drawPanel(true);
  EXPECT_EQ(countDifferences(direct, cached), 0);
  EXPECT_EQ(sliderTextCache::rebuildCount(), rebuildsBefore + 1);

  // The same texts again: drawn from the texture as it is.
  EXPECT_EQ(countDifferences(direct, drawPanel(true)), 0);
  EXPECT_EQ(sliderTextCache::rebuildCount(), rebuildsBefore + 1);

  // A new value and a new selection must reach the screen.
  values[0] = 0.875f;
  panel.current = 0;
  const std::vector<float> changedDirect = drawPanel(false);
  EXPECT_GT(countDifferences(direct, changedDirect), 0);
  EXPECT_EQ(countDifferences(changedDirect, drawPanel(true)), 0);
  EXPECT_EQ(sliderTextCache::rebuildCount(), rebuildsBefore + 2);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(SliderTextCacheTest, CachedTextsMatchInWireframe) {
  values[0] = 0.625f;
  panel.valueX = nested.valueX = 70;  // names and values apart: the cache draws them
  const int rebuildsBefore = sliderTextCache::rebuildCount();
  const std::vector<float> direct = drawPanel(false, GL_LINE);
  EXPECT_EQ(countDifferences(direct, drawPanel(true, GL_LINE)), 0);
  EXPECT_EQ(sliderTextCache::rebuildCount(), rebuildsBefore + 1);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(SliderTextCacheTest, DepthTestedTextsAreDrawnOneByOne) {
  glEnable(GL_DEPTH_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  const int rebuildsBefore = sliderTextCache::rebuildCount();
  values[0] = 0.3f;  // texts the cache has not seen
  drawPanel(true);
  glDisable(GL_DEPTH_TEST);
  EXPECT_EQ(sliderTextCache::rebuildCount(), rebuildsBefore);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

}  // namespace
