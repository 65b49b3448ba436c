// Reading one text chunk of a PNG file: the scene a snapshot carries, in a tEXt, zTXt or iTXt
// chunk before or after the image data. Walks the chunks by their headers without decoding
// the picture: text chunks under other keys are skipped unread, and the one wanted is
// refused past 16 MB, compressed or not, so a file cannot make the reader hold more than
// that. Checks the wanted chunk's CRC; does not check the picture's own chunks (png_image.cpp
// decodes pictures).
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/png_chunks.h"

namespace {

constexpr size_t largestText = 16u << 20;
constexpr size_t longestKey = 79;

bool isTextChunk(const PngChunk& chunk) {
  return std::strcmp(chunk.type, "tEXt") == 0 || std::strcmp(chunk.type, "zTXt") == 0 ||
         std::strcmp(chunk.type, "iTXt") == 0;
}

// Whether the chunk's keyword (up to its NUL) is key; reads at most the keyword.
bool hasKey(std::FILE* file, const PngChunk& chunk, const char* key) {
  const size_t keyLength = std::strlen(key);
  if (keyLength > longestKey || chunk.length <= keyLength) return false;
  char head[longestKey + 1];
  if (std::fseek(file, chunk.dataOffset, SEEK_SET) != 0 ||
      std::fread(head, 1, keyLength + 1, file) != keyLength + 1)
    return false;
  return std::memcmp(head, key, keyLength) == 0 && head[keyLength] == '\0';
}

// zlib data into text, refused past largestText.
bool inflateText(const unsigned char* data, size_t size, std::string& text, std::string& reason) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    reason = "out of memory";
    return false;
  }
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);
  text.clear();
  int status = Z_OK;
  unsigned char buffer[1 << 16];
  while (status == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    text.append(reinterpret_cast<char*>(buffer), sizeof buffer - stream.avail_out);
    if (text.size() > largestText) status = Z_MEM_ERROR;
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) status = Z_DATA_ERROR;
  }
  inflateEnd(&stream);
  if (status == Z_STREAM_END) return true;
  reason = text.size() > largestText ? "its scene text is larger than 16 MB"
                                     : "not a readable PNG: its scene text does not inflate";
  return false;
}

// The text of a chunk whose data (keyword included) is data.
bool chunkText(const PngChunk& chunk, const std::vector<unsigned char>& data, std::string& text,
               std::string& reason) {
  size_t at = std::strlen(reinterpret_cast<const char*>(data.data())) + 1;
  bool compressed = std::strcmp(chunk.type, "zTXt") == 0;
  if (std::strcmp(chunk.type, "iTXt") == 0) {
    // Compression flag and method, then the language tag and translated keyword.
    compressed = at < data.size() && data[at] != 0;
    at += 2;
    for (int field = 0; field < 2 && at < data.size(); ++field)
      at += std::strlen(reinterpret_cast<const char*>(data.data() + at)) + 1;
  } else if (compressed) {
    at += 1;  // the compression method
  }
  if (at > data.size() - 1) {  // data ends with our own NUL
    reason = "not a readable PNG: its scene chunk is cut short";
    return false;
  }
  const size_t size = data.size() - 1 - at;
  if (compressed) return inflateText(data.data() + at, size, text, reason);
  text.assign(reinterpret_cast<const char*>(data.data() + at), size);
  return true;
}

// The chunk's data, with a NUL after it, when its CRC holds.
bool readChunk(std::FILE* file, const PngChunk& chunk, std::vector<unsigned char>& data,
               std::string& reason) {
  data.assign(chunk.length + size_t{1}, 0);
  unsigned char crc[4];
  if (std::fseek(file, chunk.dataOffset, SEEK_SET) != 0 ||
      std::fread(data.data(), 1, chunk.length, file) != chunk.length ||
      std::fread(crc, 1, 4, file) != 4) {
    reason = "not a readable PNG: the file ends in its scene chunk";
    return false;
  }
  uLong sum = crc32(0, reinterpret_cast<const Bytef*>(chunk.type), 4);
  sum = crc32(sum, data.data(), static_cast<uInt>(chunk.length));
  const uLong stored = static_cast<uLong>(crc[0]) << 24 | static_cast<uLong>(crc[1]) << 16 |
                       static_cast<uLong>(crc[2]) << 8 | crc[3];
  if (sum != stored) {
    reason = "not a readable PNG: its scene chunk is damaged (CRC error)";
    return false;
  }
  return true;
}

}  // namespace

bool readPngText(const char* fileName, const char* key, std::string& text, std::string& error) {
  std::FILE* file = std::fopen(fileName, "rb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  bool found = false, failed = false;
  std::string reason;
  auto visit = [&](const PngChunk& chunk) {
    if (!isTextChunk(chunk) || !hasKey(file, chunk, key)) return true;
    found = true;
    if (chunk.length > largestText) {
      reason = "its scene chunk is larger than 16 MB";
      failed = true;
      return false;
    }
    std::vector<unsigned char> data;
    failed = !readChunk(file, chunk, data, reason) || !chunkText(chunk, data, text, reason);
    return false;
  };
  const bool walked = walkPngChunks(file, visit, reason);
  std::fclose(file);
  if (!walked || failed) {
    error = reason;
    return false;
  }
  if (!found) {
    error = std::string("a PNG without a scene (no '") + key + "' text chunk)";
    return false;
  }
  return true;
}
