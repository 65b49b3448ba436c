// The pure translations of the platform stand-in, without GL calls or window-system headers:
// WGL attribute lists into the formats that back a pbuffer, and FP1.0 fragment programs into
// ARB_fragment_program text. Used by the platform layer; reachable by tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/platform.h"

namespace platform {

// ---- Pixel formats ------------------------------------------------------------------------

// What backs one pixel format: the colour texture's internal format, and the depth (or
// depth-stencil) renderbuffer's format, 0 for none.
struct PixelFormat {
  GLenum colorFormat = 0;
  GLenum depthFormat = 0;
  bool operator==(const PixelFormat& other) const {
    return colorFormat == other.colorFormat && depthFormat == other.depthFormat;
  }
};

// Turns a pixel-format attribute list into the formats that back it. False when the list asks
// for something that a colour texture with an optional depth renderbuffer cannot give
// (aux or multisample or double buffers, depth textures, a colour-index type, an unknown
// attribute) or when `supported` refuses every candidate format.
bool choosePixelFormat(const int* attribs, bool (*supported)(GLenum internalFormat),
                       PixelFormat& chosen);

// The answer of wglGetPixelFormatAttribivARB for one attribute of a format we back; false for
// an attribute it does not answer.
bool pixelFormatAttribute(const PixelFormat& format, int attribute, int& value);

// What a pbuffer attribute list asks for.
struct PbufferRequest {
  int largest = 0;
  int textureFormat = WGL_NO_TEXTURE_ARB;
  int textureTarget = WGL_NO_TEXTURE_ARB;
  int mipmapTexture = 0;
};

// False for an unknown attribute or a combination that cannot be backed (mipmaps, cube maps,
// a texture format without a target).
bool readPbufferAttribs(const int* attribs, PbufferRequest& request);

// ---- FP1.0 --------------------------------------------------------------------------------

// An FP1.0 text turned into "!!ARBfp1.0". On failure, errorPosition is the byte of the FP1.0
// text where translation stopped. Each instruction's start in both texts is kept so that an
// error that the driver finds in the ARB text can be reported at the FP1.0 instruction.
struct FpTranslation {
  bool ok = false;
  std::string arbText;
  int errorPosition = -1;
  std::vector<std::pair<int, int>> instructionStarts;  // (FP1.0 byte, ARB byte)
  int fpPositionOfArbByte(int arbByte) const;
};

FpTranslation translateFp10(const char* text, int length);

}  // namespace platform
