// Fuzz target for the PNG loader: every input is written to one temporary file and loaded by
// read_png_rgb through the texture search path, as a palette image would be. A load must
// either leave the image exactly as it was or replace it with a whole picture.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/assets.h"

namespace {

std::string temporaryPath;

void removeTemporaryFile() { unlink(temporaryPath.c_str()); }

// An absolute path: the texture search path tries "/" + name first, which names the same file.
void createTemporaryFile() {
  char pattern[] = "/tmp/emberlace-fuzz-png-XXXXXX";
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

  RgbImage image(1, 1);
  image.pixels = {11, 22, 33};
  read_png_rgb(temporaryPath.c_str(), image);

  const bool unchanged = image.width == 1 && image.height == 1 && image.pixels.size() == 3 &&
                         image.pixels[0] == 11 && image.pixels[1] == 22 && image.pixels[2] == 33;
  const bool wholePicture =
      image.width > 0 && image.height > 0 &&
      image.pixels.size() == static_cast<size_t>(image.width) * image.height * 3;
  if (!unchanged && !wholePicture) std::abort();
  return 0;
}
