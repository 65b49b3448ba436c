// Questions asked of a pixel format or a pbuffer after the fact: wglGetPixelFormatAttribivARB
// and wglGetPixelFormatAttribfvARB answer from the formats that back a format number, and
// wglSetPbufferAttribARB takes the one setting our single-level, non-cube pbuffers have.
// Attributes we back nothing for are refused (FALSE), as a driver refuses what it lacks.
#include "platform/platform_internal.h"

namespace {

constexpr int WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000;
constexpr int WGL_MIPMAP_LEVEL_ARB = 0x207B;

struct ColorBits {
  GLenum format;
  int red, green, blue, alpha;
  bool isFloat;
};

const ColorBits colorBits[] = {
    {GL_R8, 8, 0, 0, 0, false},       {GL_RG8, 8, 8, 0, 0, false},
    {GL_RGB8, 8, 8, 8, 0, false},     {GL_RGBA8, 8, 8, 8, 8, false},
    {GL_R16, 16, 0, 0, 0, false},     {GL_RG16, 16, 16, 0, 0, false},
    {GL_RGB16, 16, 16, 16, 0, false}, {GL_RGBA16, 16, 16, 16, 16, false},
    {GL_R16F, 16, 0, 0, 0, true},     {GL_RG16F, 16, 16, 0, 0, true},
    {GL_RGB16F, 16, 16, 16, 0, true}, {GL_RGBA16F, 16, 16, 16, 16, true},
    {GL_R32F, 32, 0, 0, 0, true},     {GL_RG32F, 32, 32, 0, 0, true},
    {GL_RGB32F, 32, 32, 32, 0, true}, {GL_RGBA32F, 32, 32, 32, 32, true},
};

const ColorBits* bitsOf(GLenum format) {
  for (const ColorBits& bits : colorBits)
    if (bits.format == format) return &bits;
  return nullptr;
}

int depthBits(GLenum format) {
  if (format == GL_DEPTH_COMPONENT32) return 32;
  return format ? 24 : 0;
}

// Whether a float format with this many channels binds to the rectangle target.
bool bindsFloatChannels(const ColorBits& bits, int channels) {
  const int present = (bits.red > 0) + (bits.green > 0) + (bits.blue > 0) + (bits.alpha > 0);
  return bits.isFloat && present == channels;
}

template <typename Value>
BOOL answer(HDC deviceContext, int pixelFormat, int layerPlane, unsigned count,
            const int* attributes, Value* values) {
  if (!platform::isLiveDeviceContext(deviceContext) || layerPlane != 0 || !attributes || !values)
    return 0;
  const platform::PixelFormat* format = platform::pixelFormatOf(pixelFormat);
  for (unsigned i = 0; i < count; ++i) {
    int value = 0;
    if (attributes[i] == WGL_NUMBER_PIXEL_FORMATS_ARB)
      value = platform::pixelFormatCount();
    else if (!format || !platform::pixelFormatAttribute(*format, attributes[i], value))
      return 0;
    values[i] = static_cast<Value>(value);
  }
  return 1;
}

}  // namespace

namespace platform {

bool pixelFormatAttribute(const PixelFormat& format, int attribute, int& value) {
  const ColorBits* bits = bitsOf(format.colorFormat);
  if (!bits) return false;
  const bool stencil = format.depthFormat == GL_DEPTH24_STENCIL8;
  const struct {
    int attribute;
    int value;
  } answers[] = {
      {WGL_DRAW_TO_PBUFFER_ARB, 1},
      {WGL_SUPPORT_OPENGL_ARB, 1},
      {WGL_DOUBLE_BUFFER_ARB, 0},
      {WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB},
      {WGL_FLOAT_COMPONENTS_NV, bits->isFloat},
      {WGL_RED_BITS_ARB, bits->red},
      {WGL_GREEN_BITS_ARB, bits->green},
      {WGL_BLUE_BITS_ARB, bits->blue},
      {WGL_ALPHA_BITS_ARB, bits->alpha},
      {WGL_DEPTH_BITS_ARB, depthBits(format.depthFormat)},
      {WGL_STENCIL_BITS_ARB, stencil ? 8 : 0},
      {WGL_AUX_BUFFERS_ARB, 0},
      {WGL_SAMPLE_BUFFERS_ARB, 0},
      {WGL_SAMPLES_ARB, 0},
      {WGL_BIND_TO_TEXTURE_RGB_ARB, 1},
      {WGL_BIND_TO_TEXTURE_RGBA_ARB, 1},
      {WGL_BIND_TO_TEXTURE_DEPTH_NV, 0},
      {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_R_NV, bindsFloatChannels(*bits, 1)},
      {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RG_NV, bindsFloatChannels(*bits, 2)},
      {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGB_NV, bindsFloatChannels(*bits, 3)},
      {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGBA_NV, bindsFloatChannels(*bits, 4)},
  };
  for (const auto& known : answers) {
    if (known.attribute != attribute) continue;
    value = known.value;
    return true;
  }
  return false;
}

BOOL wglGetPixelFormatAttribivARB(HDC deviceContext, int pixelFormat, int layerPlane,
                                  unsigned count, const int* attributes, int* values) {
  return answer(deviceContext, pixelFormat, layerPlane, count, attributes, values);
}

BOOL wglGetPixelFormatAttribfvARB(HDC deviceContext, int pixelFormat, int layerPlane,
                                  unsigned count, const int* attributes, float* values) {
  return answer(deviceContext, pixelFormat, layerPlane, count, attributes, values);
}

// Level 0 is the only level of our pbuffers' textures and none is a cube map, so the one
// setting that means something is WGL_MIPMAP_LEVEL_ARB 0; anything else is refused.
BOOL wglSetPbufferAttribARB(HPBUFFERARB pbuffer, const int* attributes) {
  if (!isLivePbuffer(pbuffer)) return 0;
  for (const int* pair = attributes; pair && pair[0] != 0; pair += 2)
    if (pair[0] != WGL_MIPMAP_LEVEL_ARB || pair[1] != 0) return 0;
  return 1;
}

}  // namespace platform
