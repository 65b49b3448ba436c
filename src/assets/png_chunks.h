// Inside assets/: the chunk list of a PNG file walked without libpng, so that a length in a
// chunk header is checked against the file before anyone allocates for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct PngChunk {
  std::uint32_t length = 0;  // of the data, without the header and the CRC
  char type[5] = {};
  long dataOffset = 0;  // where the data starts in the file
};

// Walks the chunks after the signature, from IHDR up to IEND, and leaves the file where it
// was. Each chunk goes to visit, which may read its data and returns false to stop the walk
// early. False with a one-line reason when the file is not a PNG, a chunk is longer than the
// rest of the file or the file ends before IEND.
bool walkPngChunks(std::FILE* file, const std::function<bool(const PngChunk&)>& visit,
                   std::string& reason);
