/*
 * Clears the window's back buffer to a known colour and reads one pixel back to show that drawing
 * works.
 */
#include <gtest/gtest.h>

#include "gl_context.h"

TEST(GlContext, WindowContextIsCurrentAndClears) {
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(GL_BACK);
  auto pixel = testgl::readPixelsRgba(10, 10, 1, 1);
  EXPECT_NEAR(pixel[0], 0.25f, 0.01f);
  EXPECT_NEAR(pixel[2], 0.75f, 0.01f);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
