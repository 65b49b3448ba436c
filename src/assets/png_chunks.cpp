// The chunk list of a PNG file, walked by its headers: a length in a header is believed only
// when the file holds that many bytes. Reads nothing but the headers itself.
#include "assets/png_chunks.h"

#include <algorithm>
#include <cstring>

namespace {

const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t bigEndian(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool walk(std::FILE* file, const std::function<bool(const PngChunk&)>& visit, std::string& reason) {
  if (std::fseek(file, 0, SEEK_END) != 0) {
    reason = "not a regular file";
    return false;
  }
  const long size = std::ftell(file);
  unsigned char header[8];
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8 ||
      std::memcmp(header, signature, 8) != 0) {
    reason = "not a PNG";
    return false;
  }
  for (long offset = 8;;) {
    if (std::fseek(file, offset, SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8) {
      reason = "not a readable PNG: the file ends before its last chunk";
      return false;
    }
    PngChunk chunk;
    chunk.length = bigEndian(header);
    std::memcpy(chunk.type, header + 4, 4);
    chunk.dataOffset = offset + 8;
    // NOTE: PNG lengths stop at 2^31 - 1; the data and its CRC must be in the file.
    if (chunk.length > 0x7fffffffu || static_cast<std::uint64_t>(chunk.length) + 4 >
                                          static_cast<std::uint64_t>(size - chunk.dataOffset)) {
      // NOTE: the type is the file's: named only when it is four letters, as types are.
      const bool letters = std::all_of(chunk.type, chunk.type + 4, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      });
      reason = std::string("not a readable PNG: ") +
               (letters ? std::string("its chunk ") + chunk.type : std::string("a chunk")) +
               " is longer than the rest of the file";
      return false;
    }
    if (offset == 8 && std::strcmp(chunk.type, "IHDR") != 0) {
      reason = "not a readable PNG: it does not start with IHDR";
      return false;
    }
    if (!visit(chunk) || std::strcmp(chunk.type, "IEND") == 0) return true;
    offset = chunk.dataOffset + static_cast<long>(chunk.length) + 4;
  }
}

}  // namespace

bool walkPngChunks(std::FILE* file, const std::function<bool(const PngChunk&)>& visit,
                   std::string& reason) {
  const long start = std::ftell(file);
  const bool ok = walk(file, visit, reason);
  std::fseek(file, start, SEEK_SET);
  return ok;
}
