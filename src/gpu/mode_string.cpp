// Mode strings: space-separated keywords ("float=32 rgba textureRECT") turned into the two
// WGL attribute lists of a pixel buffer, its pixel-format list and its pbuffer list. Pure
// text work, no GL or WGL call. It does not check the keywords for consistency: an
// impossible combination only makes the pixel-format choice fail later.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"

namespace {

// What one parse knows besides the two lists.
struct ModeParse {
  Pbuffer& buffer;
  AttribList& formatList;
  AttribList& pbufferList;
  bool atiFloat = false;
  bool nvFloat = false;
  bool wantsTexture = false;
};

void appendPair(AttribList& list, int attribute, int value) {
  list.push_back(attribute);
  list.push_back(value);
}

void appendColorBits(ModeParse& parse) {
  static const int colorBits[4] = {WGL_RED_BITS_ARB, WGL_GREEN_BITS_ARB, WGL_BLUE_BITS_ARB,
                                   WGL_ALPHA_BITS_ARB};
  for (int i = 0; i < 4 && i < parse.buffer.channelCount; ++i)
    appendPair(parse.formatList, colorBits[i], parse.buffer.bitsPerChannel);
}

bool startsWith(const char* token, const char* prefix) {
  return std::strncmp(token, prefix, std::strlen(prefix)) == 0;
}

// Texture format pairs by channel count: (bind attribute for the format list, value of
// WGL_TEXTURE_FORMAT_ARB for the pbuffer list); a zero attribute appends nothing.
struct TextureFormat {
  int bindAttribute;
  int formatValue;
};

const TextureFormat nvFloatFormats[5] = {
    {0, 0},
    {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_R_NV, WGL_TEXTURE_FLOAT_R_NV},
    {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RG_NV, WGL_TEXTURE_FLOAT_RG_NV},
    {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGB_NV, WGL_TEXTURE_FLOAT_RGB_NV},
    {WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGBA_NV, WGL_TEXTURE_FLOAT_RGBA_NV},
};

const TextureFormat fixedFormats[5] = {
    {0, 0},
    {0, 0},
    {0, 0},
    {WGL_BIND_TO_TEXTURE_RGB_ARB, WGL_TEXTURE_RGB_ARB},
    {WGL_BIND_TO_TEXTURE_RGBA_ARB, WGL_TEXTURE_RGBA_ARB},
};

// NOTE: the keyword sees channelCount as it stands when the keyword is reached, so a colour
// keyword written after it does not choose the texture format.
void applyTexture(ModeParse& parse, const char* token) {
  Pbuffer& buffer = parse.buffer;
  int target = WGL_TEXTURE_2D_ARB;
  if (startsWith(token, "textureRECT") || parse.nvFloat)
    target = WGL_TEXTURE_RECTANGLE_NV;
  else if (startsWith(token, "textureCUBE"))
    target = WGL_TEXTURE_CUBE_MAP_ARB;
  appendPair(parse.pbufferList, WGL_TEXTURE_TARGET_ARB, target);

  if ((parse.nvFloat || parse.atiFloat) && buffer.channelCount == 0) {
    buffer.channelCount = 4;
    appendColorBits(parse);
  }

  const TextureFormat* formats = parse.nvFloat ? nvFloatFormats : fixedFormats;
  if (buffer.channelCount >= 0 && buffer.channelCount <= 4) {
    const TextureFormat& format = formats[buffer.channelCount];
    if (format.bindAttribute != 0) {
      appendPair(parse.formatList, format.bindAttribute, 1);
      appendPair(parse.pbufferList, WGL_TEXTURE_FORMAT_ARB, format.formatValue);
    }
  }

  if (std::strcmp(modeValueText(token), "depth") == 0) {
    appendPair(parse.formatList, WGL_BIND_TO_TEXTURE_DEPTH_NV, 1);
    appendPair(parse.pbufferList, WGL_DEPTH_TEXTURE_FORMAT_NV, WGL_TEXTURE_DEPTH_COMPONENT_NV);
  }
}

// One keyword rule: the keyword matches the whole token (exact) or its start, and the rule
// applies only when its condition holds; otherwise the next rule is tried.
struct ModeRule {
  const char* keyword;
  bool exact;
  bool (*condition)(const ModeParse& parse);
  void (*apply)(ModeParse& parse, const char* token);
};

bool always(const ModeParse&) { return true; }

const ModeRule modeRules[] = {
    {"rgb", true, [](const ModeParse& p) { return p.buffer.channelCount <= 1; },
     [](ModeParse& p, const char*) { p.buffer.channelCount += 3; }},
    {"rgba", true, [](const ModeParse& p) { return p.buffer.channelCount == 0; },
     [](ModeParse& p, const char*) { p.buffer.channelCount = 4; }},
    {"alpha", true, [](const ModeParse& p) { return p.buffer.channelCount <= 3; },
     [](ModeParse& p, const char*) { p.buffer.channelCount += 1; }},
    {"r", true, [](const ModeParse& p) { return p.buffer.channelCount <= 1; },
     [](ModeParse& p, const char*) { p.buffer.channelCount += 1; }},
    {"rg", true, [](const ModeParse& p) { return p.buffer.channelCount <= 1; },
     [](ModeParse& p, const char*) { p.buffer.channelCount += 2; }},
    {"depth", false, always,
     [](ModeParse& p, const char* t) {
       appendPair(p.formatList, WGL_DEPTH_BITS_ARB, modeValue(t));
     }},
    // The stencil depth is always 8; a value after "=" is not read.
    {"stencil", false, always,
     [](ModeParse& p, const char*) { appendPair(p.formatList, WGL_STENCIL_BITS_ARB, 8); }},
    {"samples", false, always,
     [](ModeParse& p, const char* t) {
       appendPair(p.formatList, WGL_SAMPLE_BUFFERS_ARB, 1);
       appendPair(p.formatList, WGL_SAMPLES_ARB, modeValue(t));
     }},
    {"aux", false, always,
     [](ModeParse& p, const char* t) {
       appendPair(p.formatList, WGL_AUX_BUFFERS_ARB, modeValue(t));
     }},
    {"double", true, always,
     [](ModeParse& p, const char*) { appendPair(p.formatList, WGL_DOUBLE_BUFFER_ARB, 1); }},
    // The pixel type was already chosen by the pre-scan.
    {"ati_float", false, always,
     [](ModeParse& p, const char* t) { p.buffer.bitsPerChannel = modeValue(t); }},
    {"float", false, always,
     [](ModeParse& p, const char* t) {
       p.buffer.bitsPerChannel = modeValue(t);
       appendPair(p.formatList, WGL_FLOAT_COMPONENTS_NV, 1);
     }},
    {"texture", false, always, applyTexture},
    {"mipmap", false, [](const ModeParse& p) { return p.wantsTexture; },
     [](ModeParse& p, const char*) { appendPair(p.pbufferList, WGL_MIPMAP_TEXTURE_ARB, 1); }},
};

// Only the space character separates keywords; runs of spaces count as one.
std::vector<std::string> splitKeywords(const char* mode) {
  std::vector<std::string> tokens;
  std::string text(mode);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

void applyFirstMatchingRule(ModeParse& parse, const char* token) {
  for (const ModeRule& rule : modeRules) {
    const bool matches =
        rule.exact ? std::strcmp(token, rule.keyword) == 0 : startsWith(token, rule.keyword);
    if (matches && rule.condition(parse)) {
      rule.apply(parse, token);
      return;
    }
  }
}

}  // namespace

int modeValue(const char* token) {
  const char* equals = std::strchr(token, '=');
  if (equals == nullptr || equals[1] == '\0') return 1;
  const long value = std::strtol(equals + 1, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

const char* modeValueText(const char* token) {
  const char* equals = std::strchr(token, '=');
  return equals == nullptr ? "" : equals + 1;
}

void Pbuffer::parseMode(const char* modeText, AttribList& formatList, AttribList& pbufferList) {
  if (modeText == nullptr || modeText[0] == '\0') return;
  bitsPerChannel = 8;
  channelCount = 0;

  ModeParse parse{*this, formatList, pbufferList};
  const std::vector<std::string> tokens = splitKeywords(modeText);
  for (const std::string& token : tokens) {
    if (token.find("ati_float") != std::string::npos)
      parse.atiFloat = true;
    else if (token.find("float") != std::string::npos)
      parse.nvFloat = true;
    if (token.find("texture") != std::string::npos) parse.wantsTexture = true;
  }

  appendPair(formatList, WGL_PIXEL_TYPE_ARB,
             parse.atiFloat ? WGL_TYPE_RGBA_FLOAT_ATI : WGL_TYPE_RGBA_ARB);
  for (const std::string& token : tokens) applyFirstMatchingRule(parse, token.c_str());
  appendColorBits(parse);
}
