// The real driver through the platform layer: on a driver with framebuffer objects, float
// textures and GLSL (llvmpipe included) the program's required list and the optional pair load,
// and the stand-in itself serves every entry point of the WGL names it advertises.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "gl/extension_table.h"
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

// Mesa's lookup hands out a stub for any name; a libGL whose lookup returns null for names it
// does not know would leave these unloaded and start-up would fail. So each must be ours.
TEST(ExtensionDriver, StandInServesEveryEntryPointOfItsWglNames) {
  Dl_info own{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&wglGetProcAddress), &own), 0);
  for (const char* name : {"WGL_ARB_extensions_string", "WGL_ARB_pixel_format", "WGL_ARB_pbuffer",
                           "WGL_ARB_render_texture"}) {
    const KnownName* known = findKnownName(name);
    ASSERT_NE(known, nullptr) << name;
    for (const EntryPoint* entry : known->entryPoints) {
      SCOPED_TRACE(entry->name);
      const WglProc proc = wglGetProcAddress(entry->name);
      Dl_info found{};
      ASSERT_NE(proc, nullptr);
      ASSERT_NE(dladdr(reinterpret_cast<void*>(proc), &found), 0);
      EXPECT_EQ(found.dli_fbase, own.dli_fbase) << "served from " << found.dli_fname;
    }
  }
}

TEST(ExtensionDriver, PixelFormatAttributesAndPbufferSettingsAnswer) {
  using GetAttribiv = BOOL (*)(HDC, int, int, unsigned, const int*, int*);
  using GetAttribfv = BOOL (*)(HDC, int, int, unsigned, const int*, float*);
  using SetPbufferAttrib = BOOL (*)(HPBUFFERARB, const int*);
  const auto getAttribiv =
      reinterpret_cast<GetAttribiv>(wglGetProcAddress("wglGetPixelFormatAttribivARB"));
  const auto getAttribfv =
      reinterpret_cast<GetAttribfv>(wglGetProcAddress("wglGetPixelFormatAttribfvARB"));
  const auto setPbufferAttrib =
      reinterpret_cast<SetPbufferAttrib>(wglGetProcAddress("wglSetPbufferAttribARB"));
  const HDC deviceContext = wglGetCurrentDC();
  const int attribs[] = {WGL_FLOAT_COMPONENTS_NV,
                         1,
                         WGL_RED_BITS_ARB,
                         32,
                         WGL_GREEN_BITS_ARB,
                         32,
                         WGL_BLUE_BITS_ARB,
                         32,
                         WGL_ALPHA_BITS_ARB,
                         32,
                         0};
  int format = 0;
  unsigned count = 0;
  ASSERT_TRUE(ext::wglChoosePixelFormatARB(deviceContext, attribs, nullptr, 1, &format, &count));
  ASSERT_EQ(count, 1u);

  const int asked[] = {WGL_RED_BITS_ARB, WGL_FLOAT_COMPONENTS_NV, WGL_DEPTH_BITS_ARB};
  int values[3] = {-1, -1, -1};
  EXPECT_TRUE(getAttribiv(deviceContext, format, 0, 3, asked, values));
  EXPECT_EQ(values[0], 32);
  EXPECT_EQ(values[1], 1);
  EXPECT_EQ(values[2], 0);
  float floats[3] = {-1, -1, -1};
  EXPECT_TRUE(getAttribfv(deviceContext, format, 0, 3, asked, floats));
  EXPECT_EQ(floats[0], 32.0f);
  const int unknown[] = {0x2001};
  EXPECT_FALSE(getAttribiv(deviceContext, format, 0, 1, unknown, values));
  EXPECT_FALSE(getAttribiv(deviceContext, format + 1000, 0, 3, asked, values));

  const int pbufferAttribs[] = {0};
  const HPBUFFERARB pbuffer = ext::wglCreatePbufferARB(deviceContext, format, 4, 4, pbufferAttribs);
  ASSERT_NE(pbuffer, nullptr);
  const int levelZero[] = {0x207B, 0, 0};      // WGL_MIPMAP_LEVEL_ARB
  const int cubeFace[] = {0x207C, 0x207D, 0};  // WGL_CUBE_MAP_FACE_ARB: no cube maps here
  EXPECT_TRUE(setPbufferAttrib(pbuffer, levelZero));
  EXPECT_FALSE(setPbufferAttrib(pbuffer, cubeFace));
  ext::wglDestroyPbufferARB(pbuffer);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
