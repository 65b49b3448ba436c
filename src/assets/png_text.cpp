// Reading one text chunk of a PNG file with libpng: the scene a snapshot
// carries. Chunks ahead of the image data are read at once; for a chunk after
// it, the rows are decoded one at a time and dropped. Refuses pictures past
// 16384 x 16384 and chunks past 16 MB. Does not decode the picture for use
// (png_image.cpp does).
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "assets/assets.h"

namespace {

constexpr png_uint_32 largestSide = 16384;
constexpr png_alloc_size_t largestChunk = 16u << 20;

struct ReadFailure {
  char message[200];
};

void onReadError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<ReadFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "not a readable PNG: %s", message);
  png_longjmp(png, 1);
}

void onReadWarning(png_structp, png_const_charp) {}

// The chunk's text into a malloc'd copy (found stays null when absent).
void copyText(png_structp png, png_infop info, const char* key, char*& found, size_t& length) {
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count && !found; ++i) {
    if (std::strcmp(texts[i].key, key) != 0) continue;
    length = texts[i].text_length ? texts[i].text_length : std::strlen(texts[i].text);
    found = static_cast<char*>(std::malloc(length + 1));
    if (found) std::memcpy(found, texts[i].text, length + 1);
  }
}

// NOTE: nothing with a destructor lives in this frame, so the long jumps are
// safe.
bool readText(FILE* file, const char* key, char*& found, size_t& length, ReadFailure* failure) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, onReadError, onReadWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  png_bytep row = nullptr;
  if (!info) {
    if (png) png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(failure->message, sizeof failure->message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    std::free(row);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, largestSide, largestSide);
  png_set_chunk_malloc_max(png, largestChunk);
  png_init_io(png, file);
  png_read_info(png, info);
  copyText(png, info, key, found, length);
  if (!found) {
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row = static_cast<png_bytep>(std::malloc(png_get_rowbytes(png, info)));
    if (!row) png_error(png, "out of memory");
    png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
    png_read_end(png, info);
    copyText(png, info, key, found, length);
    std::free(row);
    row = nullptr;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool readPngText(const char* fileName, const char* key, std::string& text, std::string& error) {
  FILE* file = std::fopen(fileName, "rb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  ReadFailure failure{};
  char* found = nullptr;
  size_t length = 0;
  bool ok = readText(file, key, found, length, &failure);
  std::fclose(file);
  if (!ok) {
    std::free(found);
    error = failure.message;
    return false;
  }
  if (!found) {
    error = std::string("a PNG without a scene (no '") + key + "' text chunk)";
    return false;
  }
  text.assign(found, length);
  std::free(found);
  return true;
}
