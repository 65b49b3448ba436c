// Fuzz target for mode strings: every input is a mode text given to the Pbuffer constructor,
// whose two attribute lists then go through the platform's translation into backing formats,
// as an offscreen buffer's creation would. Checks the shape of the lists, not their meaning.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gpu/gpu.h"
#include "platform/translation.h"

namespace {

bool everyFormatSupported(GLenum) { return true; }

// (attribute, value) pairs closed by a single 0.
void checkList(const AttribList& list) {
  if (list.empty() || list.size() % 2 != 1 || list.back() != 0) std::abort();
  for (size_t i = 0; i + 1 < list.size(); i += 2)
    if (list[i] == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string mode(reinterpret_cast<const char*>(data), size);  // stops at a NUL byte
  Pbuffer pbuffer(mode.c_str());
  checkList(pbuffer.formatAttribs);
  checkList(pbuffer.pbufferAttribs);
  if (pbuffer.channelCount < 0 || pbuffer.channelCount > 4) std::abort();

  platform::PixelFormat format;
  platform::choosePixelFormat(pbuffer.formatAttribs.data(), everyFormatSupported, format);
  platform::PbufferRequest request;
  platform::readPbufferAttribs(pbuffer.pbufferAttribs.data(), request);

  for (size_t start = 0; start < mode.size(); start = mode.find(' ', start) + 1) {
    const std::string token = mode.substr(start, mode.find(' ', start) - start);
    modeValue(token.c_str());
    modeValueText(token.c_str());
    if (mode.find(' ', start) == std::string::npos) break;
  }
  return 0;
}
