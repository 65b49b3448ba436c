// The slider panel drawn into the test window: the bar fills must cover exactly the pixel
// columns whose centres lie left of min + position x width, in the row colour, with the gaps
// between rows left empty, and the caller's matrices must come back unchanged.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gl_context.h"
#include "ui/ui.h"

namespace {

TEST(SliderRender, BarFillsCoverTheirFractionOfTheBar) {
  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  // Small enough for the window; the texts stay left of the bars.
  float values[3] = {};
  int count = 0;
  FloatSlider half("a", &values[0], 0.5f, 0, 1, 0.1f);
  FloatSlider sliver("b", &values[1], 0.123f, 0, 1, 0.1f);
  FloatSlider full("c", &values[2], 360, 0, 360, 1);
  IntSlider quarter("d", &count, 5, 0, 20, 1);
  SliderPanel panel("");
  for (Slider* row : std::vector<Slider*>{&half, &sliver, &full, &quarter}) panel.add(row);
  panel.barX = 100;
  panel.barWidth = 120;
  panel.valueX = 40;
  panel.current = 1;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-3, 3, -2, 2, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.25f, 0.5f, 0);
  GLfloat modelViewBefore[16], modelViewAfter[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelViewBefore);

  const int top = 20;
  panel.render(0, top, false);

  GLint matrixMode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  EXPECT_EQ(matrixMode, GL_MODELVIEW);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelViewAfter);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(modelViewAfter[i], modelViewBefore[i]);
  EXPECT_EQ(panel.originY, top);

  glReadBuffer(GL_BACK);
  const std::vector<float> pixels = testgl::readPixelsRgba(0, 0, width, height);
  auto red = [&](int column, int row) { return pixels[(row * width + column) * 4]; };

  const float positions[4] = {0.5f, 0.123f, 1, 0.25f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const float shade = i == panel.current ? 1.0f : 0.75f;
    const float fillEnd = panel.barX + positions[i] * panel.barWidth;
    // Panel row y maps to window row height - 1 - y; the bar spans panel rows r+5 .. r+15,
    // so its inner window rows (clear of the outline) are these.
    const int r = top + i * panel.rowHeight;
    const int lowestInner = height - 15 - r, highestInner = height - 8 - r;
    for (int row = lowestInner; row <= highestInner; ++row) {
      for (int column = panel.barX + 2; column <= panel.barX + panel.barWidth - 2; ++column) {
        const bool covered = column + 0.5f < fillEnd;
        ASSERT_NEAR(red(column, row), covered ? shade : 0.0f, 0.01f)
            << "column " << column << " row " << row;
      }
    }
    // Between this bar's bottom and the next row's bar nothing is drawn.
    for (int row = height - 20 - r; row <= height - 18 - r; ++row)
      for (int column = panel.barX + 2; column <= panel.barX + panel.barWidth - 2; ++column)
        ASSERT_EQ(red(column, row), 0.0f) << "column " << column << " row " << row;
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// Draws texts in window pixels (y down) in the given order: {x, y, text, white or black}.
struct PlacedText {
  float x, y;
  const char* text;
  bool white;
};
std::vector<float> drawTextsByHand(const std::vector<PlacedText>& texts, int width, int height) {
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, static_cast<float>(height - 1), 0);
  glScalef(1, -1, 1);
  for (const PlacedText& text : texts) {
    glColor3f(text.white, text.white, text.white);
    glRasterPos2f(text.x, text.y);
    for (const char* c = text.text; *c; ++c)
      glutBitmapCharacter(GLUT_BITMAP_9_BY_15, static_cast<unsigned char>(*c));
  }
  return testgl::readPixelsRgba(0, 0, width, height);
}

// With shadow, the name is drawn whole (shadow, then colour) before the value's shadow, so
// where the two texts overlap the value's shadow darkens the name.
TEST(SliderRender, ShadowedTextsAreDrawnOneAfterTheOther) {
  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glClearColor(0, 0, 1, 1);
  glReadBuffer(GL_BACK);

  int count = 0;
  IntSlider row("8888", &count, 1111, 0, 2000, 1);
  SliderPanel panel("");
  panel.add(&row);
  panel.valueX = panel.nameX + 2;  // the value text lies over the name
  panel.barX = 150;

  const float baseline = 20 + static_cast<float>(panel.textY);
  const float name = static_cast<float>(panel.nameX), value = static_cast<float>(panel.valueX);
  const std::vector<float> expected = drawTextsByHand({{name - 1, baseline - 1, "8888", false},
                                                       {name, baseline, "8888", true},
                                                       {value - 1, baseline - 1, "1111", false},
                                                       {value, baseline, "1111", true}},
                                                      width, height);
  const std::vector<float> shadowsFirst = drawTextsByHand({{name - 1, baseline - 1, "8888", false},
                                                           {value - 1, baseline - 1, "1111", false},
                                                           {name, baseline, "8888", true},
                                                           {value, baseline, "1111", true}},
                                                          width, height);

  glClear(GL_COLOR_BUFFER_BIT);
  panel.render(0, 20, true);
  const std::vector<float> drawn = testgl::readPixelsRgba(0, 0, width, height);

  // Left of the bar only; the two hand-drawn orders must differ there for the test to tell.
  int differences = 0, mismatches = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < panel.barX - 2; ++x) {
      for (int c = 0; c < 3; ++c) {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4 + c;
        differences += expected[i] != shadowsFirst[i];
        mismatches += std::fabs(drawn[i] - expected[i]) > 0.01f;
      }
    }
  }
  EXPECT_GT(differences, 0);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

}  // namespace
