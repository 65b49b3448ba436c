// The real driver through the platform layer: on a driver with framebuffer objects, float
// textures and GLSL (llvmpipe included) the program's required list and the optional pair load.
#include <gtest/gtest.h>

#include "gl/extensions.h"
#include "gl_context.h"

TEST(ExtensionDriver, RequiredListAndOptionalPairLoad) {
  EXPECT_TRUE(testgl::loadRequiredExtensions()) << "unsupported: " << unsupportedExtensions;
  EXPECT_TRUE(initExtensions("GL_NV_fragment_program2 GL_ATI_draw_buffers "))
      << "unsupported: " << unsupportedExtensions;
  EXPECT_NE(ext::wglCreatePbufferARB, nullptr);
  EXPECT_NE(ext::glGenProgramsNV, nullptr);
  EXPECT_NE(ext::glVertexAttribPointerARB, nullptr);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
