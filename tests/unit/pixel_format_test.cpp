// The stand-in's pixel-format choice, without GL: WGL attribute lists into the texture and
// renderbuffer formats that back them, and the pbuffer attributes that cannot be backed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/translation.h"

namespace {

// The predicates take the place of asking GL which formats can be rendered to, so each row fixes
// the answer itself. This one accepts every format, while noRgb32f refuses just GL_RGB32F.
bool anyFormat(GLenum) { return true; }
bool noRgb32f(GLenum format) { return format != GL_RGB32F; }

// A row passes only attribs.data() and no length, so the list must carry its own terminating 0.
struct FormatCase {
  std::vector<int> attribs;
  bool (*supported)(GLenum);
  GLenum color;  // 0: no format
  // 0 here means a format without a depth buffer; it is compared only when color is not 0.
  GLenum depth;
};

}  // namespace

TEST(PixelFormatChoice, AttributeListsMapToBackingFormats) {
  const int base[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1};
  // Puts the two base pairs in front and the terminating 0 behind, so list({}) gives five ints:
  // the base pairs and the 0.
  auto list = [&](std::vector<int> pairs) {
    std::vector<int> all(std::begin(base), std::end(base));
    all.insert(all.end(), pairs.begin(), pairs.end());
    all.push_back(0);
    return all;
  };
  const int rgba32[] = {WGL_RED_BITS_ARB,  32, WGL_GREEN_BITS_ARB, 32,
                        WGL_BLUE_BITS_ARB, 32, WGL_ALPHA_BITS_ARB, 32};
  // count is in ints, not in pairs: the four channel pairs of rgba32 make 8.
  auto with = [&](std::vector<int> head, const int* bits, int count) {
    head.insert(head.end(), bits, bits + count);
    return head;
  };
  // The number of channels follows from the bits asked for: red alone gives GL_R8, red and green
  // GL_RG16, and no bits at all GL_RGBA8. Either WGL_FLOAT_COMPONENTS_NV or the ATI float pixel
  // type makes the format a float one. Stencil bits without depth bits still bring a combined
  // depth and stencil format.
  const FormatCase cases[] = {
      // The two mode strings of the program.
      {list(with({WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_FLOAT_COMPONENTS_NV, 1,
                  WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGBA_NV, 1},
                 rgba32, 8)),
       anyFormat, GL_RGBA32F, 0},
      {list({WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_FLOAT_ATI, WGL_BIND_TO_TEXTURE_RGBA_ARB, 1,
             WGL_RED_BITS_ARB, 16, WGL_GREEN_BITS_ARB, 16, WGL_BLUE_BITS_ARB, 16,
             WGL_ALPHA_BITS_ARB, 16}),
       anyFormat, GL_RGBA16F, 0},
      // Integer channels, depth and stencil.
      {list({}), anyFormat, GL_RGBA8, 0},
      {list({WGL_RED_BITS_ARB, 8, WGL_GREEN_BITS_ARB, 8, WGL_BLUE_BITS_ARB, 8, WGL_DEPTH_BITS_ARB,
             24}),
       anyFormat, GL_RGB8, GL_DEPTH_COMPONENT24},
      {list({WGL_RED_BITS_ARB, 8, WGL_STENCIL_BITS_ARB, 8}), anyFormat, GL_R8, GL_DEPTH24_STENCIL8},
      {list({WGL_RED_BITS_ARB, 16, WGL_GREEN_BITS_ARB, 16}), anyFormat, GL_RG16, 0},
      // Three float channels fall back to four when three cannot be rendered to.
      {list({WGL_FLOAT_COMPONENTS_NV, 1, WGL_RED_BITS_ARB, 32, WGL_GREEN_BITS_ARB, 32,
             WGL_BLUE_BITS_ARB, 32}),
       noRgb32f, GL_RGBA32F, 0},
      // What a colour texture cannot back.
      {list({WGL_AUX_BUFFERS_ARB, 2}), anyFormat, 0, 0},
      {list({WGL_DOUBLE_BUFFER_ARB, 1}), anyFormat, 0, 0},
      {list({WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 4}), anyFormat, 0, 0},
      {list({WGL_BIND_TO_TEXTURE_DEPTH_NV, 1}), anyFormat, 0, 0},
      {list({WGL_PIXEL_TYPE_ARB, 0x202C}), anyFormat, 0, 0},  // colour index
      {list({WGL_FLOAT_COMPONENTS_NV, 1, WGL_RED_BITS_ARB, 64}), anyFormat, 0, 0},
      {list({0x2001, 1}), anyFormat, 0, 0},  // an attribute the stand-in does not know
  };
  int row = 0;
  for (const auto& c : cases) {
    // Fresh for each row, so a format left by the row before cannot satisfy the checks.
    platform::PixelFormat chosen;
    const bool ok = platform::choosePixelFormat(c.attribs.data(), c.supported, chosen);
    EXPECT_EQ(ok, c.color != 0) << "row " << row;
    // For a refused list only the return value counts; what is left in chosen is not examined.
    if (ok) {
      EXPECT_EQ(chosen.colorFormat, c.color) << "row " << row;
      EXPECT_EQ(chosen.depthFormat, c.depth) << "row " << row;
    }
    // Counts refused rows too, so the number in a message is the zero-based place in cases: row 2
    // is list({}).
    ++row;
  }
}

// A target may come without a format, but a format without a target is refused.
TEST(PixelFormatChoice, PbufferAttributesRefuseWhatCannotBeBacked) {
  // These lists do not go through a helper, so each one ends in its own 0.
  struct Case {
    std::vector<int> attribs;
    bool ok;
  };
  const Case cases[] = {
      {{WGL_PBUFFER_LARGEST_ARB, 1, WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_RECTANGLE_NV,
        WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_FLOAT_RGBA_NV, 0},
       true},
      {{WGL_PBUFFER_LARGEST_ARB, 1, WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB,
        WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, 0},
       true},
      {{WGL_PBUFFER_LARGEST_ARB, 1, WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB, 0}, true},
      {{WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, 0}, false},  // a format without a target
      {{WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_CUBE_MAP_ARB, 0}, false},
      {{WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB, WGL_MIPMAP_TEXTURE_ARB, 1, 0}, false},
      {{WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_DEPTH_COMPONENT_NV, 0}, false},
      {{0x2001, 1, 0}, false},
  };
  int row = 0;
  for (const auto& c : cases) {
    // Only the verdict is tested here, not the values read into the request.
    platform::PbufferRequest request;
    EXPECT_EQ(platform::readPbufferAttribs(c.attribs.data(), request), c.ok) << "row " << row++;
  }
}

// What wglGetPixelFormatAttribivARB answers for the formats behind a number: the bits the
// attribute list asked for come back; what no format of ours has is refused.
TEST(PixelFormatChoice, ChosenFormatsAnswerTheAttributesTheyWereChosenBy) {
  struct Case {
    std::vector<int> attribs;
    // Pairs of attribute and expected value.
    std::vector<std::pair<int, int>> answers;
  };
  // The answers also cover attributes that the lists leave out: the first list never mentions
  // pbuffers or depth, yet must report 1 and 0 for them.
  const Case cases[] = {
      {{WGL_FLOAT_COMPONENTS_NV, 1, WGL_RED_BITS_ARB, 32, WGL_GREEN_BITS_ARB, 32, WGL_BLUE_BITS_ARB,
        32, WGL_ALPHA_BITS_ARB, 32, 0},
       {{WGL_RED_BITS_ARB, 32},
        {WGL_ALPHA_BITS_ARB, 32},
        {WGL_FLOAT_COMPONENTS_NV, 1},
        {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGBA_NV, 1},
        {WGL_DEPTH_BITS_ARB, 0},
        {WGL_DRAW_TO_PBUFFER_ARB, 1}}},
      {{WGL_RED_BITS_ARB, 8, WGL_GREEN_BITS_ARB, 8, WGL_BLUE_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 24,
        0},
       {{WGL_GREEN_BITS_ARB, 8},
        {WGL_ALPHA_BITS_ARB, 0},
        {WGL_FLOAT_COMPONENTS_NV, 0},
        {WGL_DEPTH_BITS_ARB, 24},
        {WGL_STENCIL_BITS_ARB, 0},
        {WGL_DOUBLE_BUFFER_ARB, 0}}},
      {{WGL_RED_BITS_ARB, 8, WGL_STENCIL_BITS_ARB, 8, 0},
       {{WGL_RED_BITS_ARB, 8}, {WGL_GREEN_BITS_ARB, 0}, {WGL_STENCIL_BITS_ARB, 8}}},
  };
  for (const Case& c : cases) {
    // The count includes the terminating 0 and tells the cases apart: 11, 9 and 5 values.
    SCOPED_TRACE(testing::Message() << "list of " << c.attribs.size() << " values");
    platform::PixelFormat format;
    // Stops the test on failure, since without a chosen format the queries below would mean
    // nothing.
    ASSERT_TRUE(platform::choosePixelFormat(c.attribs.data(), anyFormat, format));
    for (const auto& answer : c.answers) {
      // No expected answer is -1, so a query that returns true without storing a value is caught.
      int value = -1;
      EXPECT_TRUE(platform::pixelFormatAttribute(format, answer.first, value)) << answer.first;
      EXPECT_EQ(value, answer.second) << std::hex << answer.first;
    }
    int value = -1;
    // The same number makes an attribute list fail in both tests above.
    EXPECT_FALSE(platform::pixelFormatAttribute(format, 0x2001, value));  // not one we answer
  }
}
