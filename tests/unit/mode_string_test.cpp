// Mode strings to attribute lists, through the Pbuffer constructor (no GL is touched before
// create). Each expected list is written out whole, constructor pairs and closing 0 included.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/gpu.h"

namespace {

// Puts the constructor's own pairs and the closing 0 around a case's parsed pairs, so the table
// holds only what the mode string adds.
std::vector<int> formatList(std::vector<int> parsed) {
  std::vector<int> list = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1};
  list.insert(list.end(), parsed.begin(), parsed.end());
  list.push_back(0);
  return list;
}

// The same for the second list, which opens with a different pair.
std::vector<int> pbufferList(std::vector<int> parsed) {
  std::vector<int> list = {WGL_PBUFFER_LARGEST_ARB, 1};
  list.insert(list.end(), parsed.begin(), parsed.end());
  list.push_back(0);
  return list;
}

// Pairs for the first channels in the order red, green, blue, alpha; channels must be at most 4.
// The channels go by count and not by keyword: "r r alpha" adds up to 3 and so asks for red, green
// and blue, with no alpha.
std::vector<int> colorBits(int channels, int bits) {
  const int names[4] = {WGL_RED_BITS_ARB, WGL_GREEN_BITS_ARB, WGL_BLUE_BITS_ARB,
                        WGL_ALPHA_BITS_ARB};
  std::vector<int> pairs;
  for (int i = 0; i < channels; ++i) pairs.insert(pairs.end(), {names[i], bits});
  return pairs;
}

// Flattens the parts in the order given. The order matters, as the lists are compared element by
// element.
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<int> rgbaType = {WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB};
const std::vector<int> atiType = {WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_FLOAT_ATI};
// Stands after the pixel type for "float", while "ati_float" changes the pixel type itself and
// adds no such pair.
const std::vector<int> nvFloat = {WGL_FLOAT_COMPONENTS_NV, 1};

// A mode string with the pairs it must add to each list and the two numbers the buffer keeps
// beside them.
struct ModeCase {
  const char* mode;
  std::vector<int> format;   // parsed pairs only
  std::vector<int> pbuffer;  // parsed pairs only
  // 0 when the string names no colour, except that a texture keyword after a float keyword counts
  // as four.
  int channels;
  // 8 unless a float keyword says otherwise: its value, 1 when it has none, and 0 when the value
  // is not a number, as in "float=x".
  int bits;
};

}  // namespace

// Some rules the rows fix: a colour keyword that would bring the channels above four is ignored,
// so "rgb rg" stays at 3 and is not cut to 4. Keywords are case-sensitive, and an unknown one is
// skipped. Any string that is not empty, even three spaces, asks for a pixel type. "stencil=4"
// still asks for 8 bits, while "depth=-3" passes its number on unchanged.
TEST(ModeString, AttributeListsChannelsAndBits) {
  // Also expected for "float=32 rgba texture2D": with the float components pair the target becomes
  // the rectangle whatever the keyword says. "ati_float" keeps the 2D target.
  const std::vector<int> rectFloatRgba = {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_RECTANGLE_NV,
                                          WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_FLOAT_RGBA_NV};
  // When a texture keyword follows a float keyword with no colour named yet, four channels are
  // assumed and the colour pairs appear twice, before and after this bind pair. With the colour
  // named first they appear once, after it.
  const std::vector<int> bindRectFloatRgba = {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGBA_NV, 1};
  const std::vector<int> bindRgba = {WGL_BIND_TO_TEXTURE_RGBA_ARB, 1};
  // The format pair depends on the channels: "r texture" without float gets the target pair alone,
  // with no format and no bind pair.
  const std::vector<int> rgba2D = {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB,
                                   WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB};

  // One entry a line, as the table reads.
  // clang-format off
  const ModeCase cases[] = {
      // The two mode strings the program uses.
      {"float=32 rgba textureRECT", join({rgbaType, nvFloat, bindRectFloatRgba, colorBits(4, 32)}),
       rectFloatRgba, 4, 32},
      {"ati_float=16 rgba texture2D", join({atiType, bindRgba, colorBits(4, 16)}), rgba2D, 4, 16},
      // Nothing asked: not even a pixel type.
      {nullptr, {}, {}, 0, 8},
      {"", {}, {}, 0, 8},
      {"   ", rgbaType, {}, 0, 8},
      // Colour keywords.
      {"rgba", join({rgbaType, colorBits(4, 8)}), {}, 4, 8},
      {"rgb alpha", join({rgbaType, colorBits(4, 8)}), {}, 4, 8},
      {"r r alpha", join({rgbaType, colorBits(3, 8)}), {}, 3, 8},
      {"rgba rgba", join({rgbaType, colorBits(4, 8)}), {}, 4, 8},
      {"rgb rg", join({rgbaType, colorBits(3, 8)}), {}, 3, 8},
      {"r rg", join({rgbaType, colorBits(3, 8)}), {}, 3, 8},
      {"rgba alpha", join({rgbaType, colorBits(4, 8)}), {}, 4, 8},
      {"  rgb   alpha  ", join({rgbaType, colorBits(4, 8)}), {}, 4, 8},
      {"RGBA", rgbaType, {}, 0, 8},
      // Only the space separates: the tab glues two keywords into one unknown one, which
      // still counts as a float keyword in the pre-scan.
      {"rgba\tfloat=16", rgbaType, {}, 0, 8},
      // Buffers besides colour.
      {"depth", join({rgbaType, {WGL_DEPTH_BITS_ARB, 1}}), {}, 0, 8},
      {"depth=24", join({rgbaType, {WGL_DEPTH_BITS_ARB, 24}}), {}, 0, 8},
      {"depth=", join({rgbaType, {WGL_DEPTH_BITS_ARB, 1}}), {}, 0, 8},
      {"depth=-3", join({rgbaType, {WGL_DEPTH_BITS_ARB, -3}}), {}, 0, 8},
      {"stencil=4", join({rgbaType, {WGL_STENCIL_BITS_ARB, 8}}), {}, 0, 8},
      {"samples=4", join({rgbaType, {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 4}}), {}, 0, 8},
      {"aux=2", join({rgbaType, {WGL_AUX_BUFFERS_ARB, 2}}), {}, 0, 8},
      {"double", join({rgbaType, {WGL_DOUBLE_BUFFER_ARB, 1}}), {}, 0, 8},
      {"doubled", rgbaType, {}, 0, 8},
      // Float keywords: values, order against colours.
      {"float=x rgba", join({rgbaType, nvFloat, colorBits(4, 0)}), {}, 4, 0},
      {"float rgba", join({rgbaType, nvFloat, colorBits(4, 1)}), {}, 4, 1},
      {"rgba float=32", join({rgbaType, nvFloat, colorBits(4, 32)}), {}, 4, 32},
      {"ati_float=16 rgb", join({atiType, colorBits(3, 16)}), {}, 3, 16},
      // Texture keywords.
      {"float=32 rgba texture2D", join({rgbaType, nvFloat, bindRectFloatRgba, colorBits(4, 32)}),
       rectFloatRgba, 4, 32},
      {"float=16 textureRECT rgba",
       join({rgbaType, nvFloat, colorBits(4, 16), bindRectFloatRgba, colorBits(4, 16)}),
       rectFloatRgba, 4, 16},
      {"float=32 r textureRECT",
       join({rgbaType, nvFloat, {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_R_NV, 1}, colorBits(1, 32)}),
       {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_RECTANGLE_NV, WGL_TEXTURE_FORMAT_ARB,
        WGL_TEXTURE_FLOAT_R_NV},
       1, 32},
      {"ati_float=16 texture2D",
       join({atiType, colorBits(4, 16), bindRgba, colorBits(4, 16)}), rgba2D, 4, 16},
      {"rgb texture", join({rgbaType, {WGL_BIND_TO_TEXTURE_RGB_ARB, 1}, colorBits(3, 8)}),
       {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB, WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGB_ARB},
       3, 8},
      {"r texture", join({rgbaType, colorBits(1, 8)}),
       {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB}, 1, 8},
      {"rgba textureCUBE", join({rgbaType, bindRgba, colorBits(4, 8)}),
       {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_CUBE_MAP_ARB, WGL_TEXTURE_FORMAT_ARB,
        WGL_TEXTURE_RGBA_ARB},
       4, 8},
      {"rgba textureRECT", join({rgbaType, bindRgba, colorBits(4, 8)}),
       {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_RECTANGLE_NV, WGL_TEXTURE_FORMAT_ARB,
        WGL_TEXTURE_RGBA_ARB},
       4, 8},
      {"rgba texture=depth",
       join({rgbaType, bindRgba, {WGL_BIND_TO_TEXTURE_DEPTH_NV, 1}, colorBits(4, 8)}),
       join({rgba2D, {WGL_DEPTH_TEXTURE_FORMAT_NV, WGL_TEXTURE_DEPTH_COMPONENT_NV}}), 4, 8},
      {"textureRECT=depth",
       join({rgbaType, {WGL_BIND_TO_TEXTURE_DEPTH_NV, 1}}),
       {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_RECTANGLE_NV, WGL_DEPTH_TEXTURE_FORMAT_NV,
        WGL_TEXTURE_DEPTH_COMPONENT_NV},
       0, 8},
      // A mipmap keyword counts wherever the texture keyword stands, and only with one.
      {"mipmap rgba texture", join({rgbaType, bindRgba, colorBits(4, 8)}),
       join({{WGL_MIPMAP_TEXTURE_ARB, 1}, rgba2D}), 4, 8},
      {"rgba mipmap", join({rgbaType, colorBits(4, 8)}), {}, 4, 8},
  };
  // clang-format on

  for (const ModeCase& c : cases) {
    // A null mode needs its own branch, since appending a null char pointer to a std::string is
    // undefined.
    SCOPED_TRACE(c.mode ? std::string("mode \"") + c.mode + "\"" : std::string("null mode"));
    // The constructor does all the parsing, so the buffer can be checked without create.
    Pbuffer buffer(c.mode);
    // The whole list is compared, so a pair too many or out of order fails as well as a missing
    // one.
    EXPECT_EQ(buffer.formatAttribs, formatList(c.format));
    EXPECT_EQ(buffer.pbufferAttribs, pbufferList(c.pbuffer));
    EXPECT_EQ(buffer.channelCount, c.channels);
    EXPECT_EQ(buffer.bitsPerChannel, c.bits);
  }
}
