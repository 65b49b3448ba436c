// Fuzz target for the flame reader: every input is a whole document given to
// parseFlames. A document it accepts must map to a flame state and survive the
// writer: written out and read again, it reads without a word and writes the
// very same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ifs/ifs.h"
#include "scene/scene.h"

// The reader knows the variations of the shipped update program, as the program does.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loadVariationNames();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<Flame> flames;
  std::vector<std::string> warnings;
  std::string error;
  if (!parseFlames(reinterpret_cast<const char*>(data), size, flames, warnings, error)) {
    if (error.empty() || !flames.empty()) std::abort();
    return 0;
  }
  if (flames.empty()) std::abort();
  for (const Flame& flame : flames) {
    FlameState state = flameStateOf(flame);
    if (state.transforms.empty() || state.transforms.size() > maxTransformCount) std::abort();
  }
  const std::string written = formatFlames(flames);
  std::vector<Flame> again;
  std::vector<std::string> againWarnings;
  if (!parseFlames(written.data(), written.size(), again, againWarnings, error)) std::abort();
  if (!againWarnings.empty() || again.size() != flames.size()) std::abort();
  if (formatFlames(again) != written) std::abort();
  return 0;
}
