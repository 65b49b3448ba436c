// Pixel formats and pbuffer attributes: which colour texture and depth renderbuffer back the
// format that an attribute list asks for, and wglChoosePixelFormatARB over that choice.
// A format is a colour texture (integer, or float of either kind, 1 to 4 channels) with an
// optional depth or depth-stencil renderbuffer. Aux buffers, multisampling, double
// buffering, depth textures, mipmapped and cube-map pbuffers are not backed: those lists
// get no format, as a driver without them would answer.
#include "platform/platform_internal.h"

#include <iterator>
#include <map>

namespace platform {

namespace {

// Starts out as the meaning of an empty list: RGBA, no minimum bits, no extras. Each field is an
// int, so that one member-pointer type can reach them all from the attribute table.
struct FormatRequest {
  int pixelType = WGL_TYPE_RGBA_ARB;
  int floatComponents = 0;
  int redBits = 0;
  int greenBits = 0;
  int blueBits = 0;
  int alphaBits = 0;
  int depthBits = 0;
  int stencilBits = 0;
  int auxBuffers = 0;
  int sampleBuffers = 0;
  int samples = 0;
  int doubleBuffer = 0;
  int bindDepth = 0;
  int anyValue = 0;  // attributes that every format we back satisfies
};

struct FormatAttribute {
  int attribute;
  int FormatRequest::*field;
};

// Doubles as the list of accepted attributes, since a name without a row fails the whole request.
// Rows that share anyValue are accepted and their values are not looked at again.
const FormatAttribute formatAttributes[] = {
    {WGL_DRAW_TO_PBUFFER_ARB, &FormatRequest::anyValue},
    {WGL_SUPPORT_OPENGL_ARB, &FormatRequest::anyValue},
    {WGL_BIND_TO_TEXTURE_RGB_ARB, &FormatRequest::anyValue},
    {WGL_BIND_TO_TEXTURE_RGBA_ARB, &FormatRequest::anyValue},
    {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_R_NV, &FormatRequest::anyValue},
    {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RG_NV, &FormatRequest::anyValue},
    {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGB_NV, &FormatRequest::anyValue},
    {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGBA_NV, &FormatRequest::anyValue},
    {WGL_PIXEL_TYPE_ARB, &FormatRequest::pixelType},
    {WGL_FLOAT_COMPONENTS_NV, &FormatRequest::floatComponents},
    {WGL_RED_BITS_ARB, &FormatRequest::redBits},
    {WGL_GREEN_BITS_ARB, &FormatRequest::greenBits},
    {WGL_BLUE_BITS_ARB, &FormatRequest::blueBits},
    {WGL_ALPHA_BITS_ARB, &FormatRequest::alphaBits},
    {WGL_DEPTH_BITS_ARB, &FormatRequest::depthBits},
    {WGL_STENCIL_BITS_ARB, &FormatRequest::stencilBits},
    {WGL_AUX_BUFFERS_ARB, &FormatRequest::auxBuffers},
    {WGL_SAMPLE_BUFFERS_ARB, &FormatRequest::sampleBuffers},
    {WGL_SAMPLES_ARB, &FormatRequest::samples},
    {WGL_DOUBLE_BUFFER_ARB, &FormatRequest::doubleBuffer},
    {WGL_BIND_TO_TEXTURE_DEPTH_NV, &FormatRequest::bindDepth},
};

// Candidate colour formats, best first: [float][wide][channels - 1]. "Wide" is 9 to 16 bits
// for integer channels and 17 to 32 bits for float ones. Fewer than four channels fall back
// to the four-channel format when the exact one cannot be rendered to.
const GLenum colorCandidates[2][2][4][2] = {
    {{{GL_R8, GL_RGBA8}, {GL_RG8, GL_RGBA8}, {GL_RGB8, GL_RGBA8}, {GL_RGBA8, 0}},
     {{GL_R16, GL_RGBA16}, {GL_RG16, GL_RGBA16}, {GL_RGB16, GL_RGBA16}, {GL_RGBA16, 0}}},
    {{{GL_R16F, GL_RGBA16F}, {GL_RG16F, GL_RGBA16F}, {GL_RGB16F, GL_RGBA16F}, {GL_RGBA16F, 0}},
     {{GL_R32F, GL_RGBA32F}, {GL_RG32F, GL_RGBA32F}, {GL_RGB32F, GL_RGBA32F}, {GL_RGBA32F, 0}}},
};

// Walks name/value pairs up to a zero name. A null list counts as empty and succeeds with the
// defaults, and a repeated attribute keeps its last value. After false the request may be partly
// filled, so it must not be used.
bool readFormatRequest(const int* attribs, FormatRequest& request) {
  for (const int* pair = attribs; pair && pair[0] != 0; pair += 2) {
    const FormatAttribute* known = nullptr;
    for (const auto& entry : formatAttributes)
      if (entry.attribute == pair[0]) known = &entry;
    if (!known) return false;
    request.*(known->field) = pair[1];
  }
  return true;
}

bool backable(const FormatRequest& request) {
  const bool knownType =
      request.pixelType == WGL_TYPE_RGBA_ARB || request.pixelType == WGL_TYPE_RGBA_FLOAT_ATI;
  // Both conditions must hold: one sample buffer with 1 sample, or a sample count without a sample
  // buffer, still passes as single-sampled.
  const bool multisample = request.sampleBuffers > 0 && request.samples > 1;
  return knownType && !multisample && request.auxBuffers == 0 && request.doubleBuffer == 0 &&
         request.bindDepth == 0;
}

}  // namespace

// Writes to chosen only on success. The supported callback is asked about colour candidates in
// order of preference until one passes, then about the depth format if there is one, so a costly
// check runs no more often than needed.
bool choosePixelFormat(const int* attribs, bool (*supported)(GLenum), PixelFormat& chosen) {
  FormatRequest request;
  if (!readFormatRequest(attribs, request) || !backable(request)) return false;

  const int bits[4] = {request.redBits, request.greenBits, request.blueBits, request.alphaBits};
  int channels = 0;
  int widest = 0;
  for (int i = 0; i < 4; ++i) {
    // Channels count up to the last one asked for, not how many were asked for: blue alone gives
    // 3, and red with alpha gives 4, because the formats have no gaps.
    if (bits[i] > 0) channels = i + 1;
    if (bits[i] > widest) widest = bits[i];
  }
  // With no colour bits requested, widest is 0 as well, so the request lands on the narrow
  // four-channel row: GL_RGBA8, or GL_RGBA16F for float.
  if (channels == 0) channels = 4;
  const bool isFloat = request.floatComponents != 0 || request.pixelType == WGL_TYPE_RGBA_FLOAT_ATI;
  const int narrowLimit = isFloat ? 16 : 8;
  // For integer formats 8 bits stay narrow, 10 become wide (the 16-bit row) and 17 are refused;
  // for float the same steps fall at 16, 17 and 33.
  if (widest > 2 * narrowLimit) return false;
  const bool wide = widest > narrowLimit;

  PixelFormat format;
  // The bools index the table as 0 or 1. A zero candidate marks a row without a fallback and is
  // skipped before the callback sees it.
  for (GLenum candidate : colorCandidates[isFloat][wide][channels - 1]) {
    if (candidate && supported(candidate)) {
      format.colorFormat = candidate;
      break;
    }
  }
  // Relies on a new PixelFormat starting with colorFormat 0, which then means that no candidate
  // passed.
  if (!format.colorFormat) return false;

  if (request.depthBits > 32) return false;
  if (request.stencilBits > 8) return false;
  // Stencil is tested first because only the packed format carries it, so a stencil request
  // without depth bits gets a depth buffer too. Otherwise depth rounds up: 16 bits get the 24-bit
  // format, 25 the 32-bit one.
  if (request.stencilBits > 0)
    format.depthFormat = GL_DEPTH24_STENCIL8;
  else if (request.depthBits > 24)
    format.depthFormat = GL_DEPTH_COMPONENT32;
  else if (request.depthBits > 0)
    format.depthFormat = GL_DEPTH_COMPONENT24;
  // Depth has no second candidate, unlike colour: an unsupported format fails the request.
  if (format.depthFormat && !supported(format.depthFormat)) return false;

  chosen = format;
  return true;
}

namespace {

struct PbufferAttribute {
  int attribute;
  int PbufferRequest::*field;
};

const PbufferAttribute pbufferAttributes[] = {
    {WGL_PBUFFER_LARGEST_ARB, &PbufferRequest::largest},
    {WGL_TEXTURE_FORMAT_ARB, &PbufferRequest::textureFormat},
    {WGL_TEXTURE_TARGET_ARB, &PbufferRequest::textureTarget},
    {WGL_MIPMAP_TEXTURE_ARB, &PbufferRequest::mipmapTexture},
};

const int textureFormats[] = {
    WGL_NO_TEXTURE_ARB,        WGL_TEXTURE_RGB_ARB,     WGL_TEXTURE_RGBA_ARB,
    WGL_TEXTURE_FLOAT_R_NV,    WGL_TEXTURE_FLOAT_RG_NV, WGL_TEXTURE_FLOAT_RGB_NV,
    WGL_TEXTURE_FLOAT_RGBA_NV,
};

bool oneOf(int value, const int* first, const int* last) {
  for (const int* v = first; v != last; ++v)
    if (*v == value) return true;
  return false;
}

}  // namespace

// Reads pairs by the same rules as readFormatRequest. The values are checked only after the whole
// list is read, so the order of the pairs does not matter and defaults left in place are checked
// too.
bool readPbufferAttribs(const int* attribs, PbufferRequest& request) {
  for (const int* pair = attribs; pair && pair[0] != 0; pair += 2) {
    const PbufferAttribute* known = nullptr;
    for (const auto& entry : pbufferAttributes)
      if (entry.attribute == pair[0]) known = &entry;
    if (!known) return false;
    request.*(known->field) = pair[1];
  }
  static const int targets[] = {WGL_NO_TEXTURE_ARB, WGL_TEXTURE_2D_ARB, WGL_TEXTURE_RECTANGLE_NV};
  if (!oneOf(request.textureFormat, std::begin(textureFormats), std::end(textureFormats)))
    return false;
  if (!oneOf(request.textureTarget, std::begin(targets), std::end(targets))) return false;
  // A texture format needs a target to bind to, but a target without a texture format is accepted.
  const bool bindable = request.textureFormat != WGL_NO_TEXTURE_ARB;
  if (bindable && request.textureTarget == WGL_NO_TEXTURE_ARB) return false;
  return request.mipmapTexture == 0;
}

namespace {

// Entries are only ever appended, never moved or removed, because a format number is a position
// here and callers keep those numbers.
std::vector<PixelFormat>& formatTable() {
  static std::vector<PixelFormat> formats;
  return formats;
}

// Whether a colour texture of this format can be a framebuffer attachment: the extension
// first (so that asking raises no GL error), then one 1 x 1 framebuffer object, once per format.
bool colorRenderable(GLenum internalFormat) {
  // Failures are remembered as well as successes, and the answer from the first probe serves the
  // rest of the process.
  static std::map<GLenum, bool> known;
  auto found = known.find(internalFormat);
  if (found != known.end()) return found->second;

  const DriverFunctions& f = driverFunctions();
  // Made before the first bind below, while the caller's bindings are still in place.
  SavedBindings saved(GL_TEXTURE_2D);
  GLuint texture = 0;
  GLuint framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minification filter expects mipmaps; capping the levels at 0 makes this one-level
  // texture complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  f.genFramebuffers(1, &framebuffer);
  f.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  f.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  f.deleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  known[internalFormat] = complete;
  return complete;
}

struct FormatNeed {
  GLenum format;
  bool (*available)(const DriverCaps& caps);
};

bool needsFloat(const DriverCaps& caps) { return caps.floatTextures; }
bool needsFloatRg(const DriverCaps& caps) {
  return caps.floatTextures && (caps.glAtLeast(3, 0) || caps.has("GL_ARB_texture_rg"));
}
bool needsRg(const DriverCaps& caps) {
  return caps.glAtLeast(3, 0) || caps.has("GL_ARB_texture_rg");
}
bool needsPackedDepth(const DriverCaps& caps) {
  return caps.coreFramebufferObjects || caps.has("GL_EXT_packed_depth_stencil");
}

// Formats without a row, such as GL_RGBA8 or GL_DEPTH_COMPONENT24, have no precondition and go
// straight on to the next check.
const FormatNeed formatNeeds[] = {
    {GL_R8, needsRg},
    {GL_RG8, needsRg},
    {GL_R16, needsRg},
    {GL_RG16, needsRg},
    {GL_R16F, needsFloatRg},
    {GL_RG16F, needsFloatRg},
    {GL_R32F, needsFloatRg},
    {GL_RG32F, needsFloatRg},
    {GL_RGB16F, needsFloat},
    {GL_RGBA16F, needsFloat},
    {GL_RGB32F, needsFloat},
    {GL_RGBA32F, needsFloat},
    {GL_DEPTH24_STENCIL8, needsPackedDepth},
};

bool isDepthFormat(GLenum format) {
  return format == GL_DEPTH_COMPONENT24 || format == GL_DEPTH_COMPONENT32 ||
         format == GL_DEPTH24_STENCIL8;
}

// Depth formats stop at the capability check, because colorRenderable attaches its texture as
// colour and would reject them. Their pairing with a colour texture is tested when createStorage
// builds a pbuffer.
bool driverSupports(GLenum internalFormat) {
  const DriverCaps& caps = driverCaps();
  for (const auto& need : formatNeeds)
    if (need.format == internalFormat && !need.available(caps)) return false;
  return isDepthFormat(internalFormat) || colorRenderable(internalFormat);
}

}  // namespace

// The pointer is into the table's storage, so a later wglChoosePixelFormatARB that adds a format
// can invalidate it. Copy the format to keep it, as wglCreatePbufferARB does.
const PixelFormat* pixelFormatOf(int number) {
  const auto& formats = formatTable();
  if (number < 1 || number > static_cast<int>(formats.size())) return nullptr;
  return &formats[number - 1];
}

int pixelFormatCount() { return static_cast<int>(formatTable().size()); }

// Numbers handed out are 1-based positions in a table of the formats chosen so far.
BOOL wglChoosePixelFormatARB(HDC deviceContext, const int* intAttribs, const float*,
                             unsigned maxFormats, int* formats, unsigned* formatCount) {
  // FALSE is kept for a missing count or a dead device context. A request that nothing matches
  // returns TRUE with a count of 0, so callers must check the count.
  if (!formatCount || !isLiveDeviceContext(deviceContext)) return 0;
  *formatCount = 0;
  // Must come before choosePixelFormat, whose probe calls framebuffer functions of the driver.
  if (!driverCaps().known || !driverCaps().framebufferObjects) return 1;
  PixelFormat chosen;
  if (!choosePixelFormat(intAttribs, driverSupports, chosen)) return 1;

  auto& table = formatTable();
  int number = 0;
  // An equal format keeps its first number: choosing A, B, then A again gives 1, 2, 1, and the
  // table grows only with distinct formats.
  for (size_t i = 0; i < table.size() && !number; ++i)
    if (table[i] == chosen) number = static_cast<int>(i) + 1;
  if (!number) {
    table.push_back(chosen);
    number = static_cast<int>(table.size());
  }
  if (maxFormats > 0 && formats) {
    formats[0] = number;
    *formatCount = 1;
  }
  return 1;
}

}  // namespace platform
