// Fuzz target for the PNG text reader: every input is written to one temporary file and its
// "flam3_genome" chunk read by readPngText, as a PNG scene would be. A read either gives the
// text or a one-line reason; memory stays within the fuzzer's limit (no chunk inflated past
// what a scene may hold).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/assets.h"

namespace {

std::string temporaryPath;

void removeTemporaryFile() { unlink(temporaryPath.c_str()); }

void createTemporaryFile() {
  char pattern[] = "/tmp/emberlace-fuzz-png-text-XXXXXX";
  const int descriptor = mkstemp(pattern);
  if (descriptor < 0) std::abort();
  close(descriptor);
  temporaryPath = pattern;
  std::atexit(removeTemporaryFile);
}

void writeTemporaryFile(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(temporaryPath.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (temporaryPath.empty()) createTemporaryFile();
  writeTemporaryFile(data, size);

  std::string text, error;
  const bool read = readPngText(temporaryPath.c_str(), "flam3_genome", text, error);
  if (!read && (error.empty() || error.find('\n') != std::string::npos)) std::abort();
  return 0;
}
