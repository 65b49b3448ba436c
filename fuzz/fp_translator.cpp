// Fuzz target for the FP1.0 stand-in's translation into ARB fragment-program text. Every input
// is a program text (not NUL-terminated, as glLoadProgramNV hands it over). A translation
// either succeeds with an ARB text or stops at a byte inside the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // A copy of exactly the input's size, so reading past its end is caught.
  std::vector<char> text(data, data + size);
  const int length = static_cast<int>(size);
  const platform::FpTranslation translation = platform::translateFp10(text.data(), length);

  if (translation.ok) {
    if (translation.errorPosition != -1) std::abort();
    if (translation.arbText.compare(0, 10, "!!ARBfp1.0") != 0) std::abort();
    const int arbLength = static_cast<int>(translation.arbText.size());
    for (int arbByte = -1; arbByte <= arbLength; ++arbByte) {
      const int position = translation.fpPositionOfArbByte(arbByte);
      if (position < -1 || position > length) std::abort();
    }
  } else if (translation.errorPosition < 0 || translation.errorPosition > length) {
    std::abort();
  }
  return 0;
}
