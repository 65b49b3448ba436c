// Fuzz target for the extension loader's name walk: a fake driver answers with a GL version,
// a GL and a WGL extension string taken from the input, and leaves out the entry points of
// some names; then two lists of names from the input go through initExtensions. Checks that
// the result agrees with the recorded failures and that every recorded name came from the list.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gl/extensions.h"

namespace {

std::string versionText, glText, wglText;
uint8_t missingMask = 0;

void dummyEntryPoint() {}

const char* fakeWglExtensions(HDC) { return wglText.c_str(); }

const char* fakeGetString(GLenum name) {
  if (name == GL_VERSION) return versionText.c_str();
  if (name == GL_EXTENSIONS) return glText.c_str();
  return nullptr;
}

// Entry points are missing where a cheap hash of the name meets the input's mask.
WglProc fakeGetProcAddress(const char* name) {
  if (std::strcmp(name, "wglGetExtensionsStringARB") == 0)
    return reinterpret_cast<WglProc>(&fakeWglExtensions);
  unsigned hash = 0;
  for (const char* c = name; *c; ++c) hash = hash * 31 + static_cast<unsigned char>(*c);
  return (hash & 0xFF & missingMask) == missingMask && missingMask ? nullptr : &dummyEntryPoint;
}

void checkWalk(const std::string& list, bool result) {
  const std::string failed = unsupportedExtensions ? unsupportedExtensions : "";
  if (result != failed.empty()) std::abort();
  if (failed.size() > list.size() + 1) std::abort();
  for (size_t start = 0; start < failed.size();) {
    const size_t end = failed.find(' ', start);
    if (end == std::string::npos || end == start) std::abort();  // each name ends in a blank
    if (list.find(failed.substr(start, end - start)) == std::string::npos) std::abort();
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  missingMask = input.ConsumeIntegral<uint8_t>();
  versionText = input.ConsumeRandomLengthString(16);
  glText = input.ConsumeRandomLengthString(4096);
  wglText = input.ConsumeRandomLengthString(1024);
  const std::string firstList = input.ConsumeRandomLengthString(4096);
  const std::string secondList = input.ConsumeRemainingBytesAsString();

  resetExtensionLoader();
  setExtensionDriver({&fakeGetString, &fakeGetProcAddress});
  const bool first = initExtensions(firstList.c_str());
  checkWalk(firstList, first);
  const bool second = initExtensions(secondList.c_str());
  checkWalk(secondList, second);
  if (!initExtensions(nullptr)) std::abort();
  return 0;
}
