// The flame state's plain-data helpers: the default colour of a transform and the table of
// variation names read from the update program's source. No GL.
#include "ifs/flame_state.h"

#include <cstdio>

#include "assets/assets.h"
#include "ifs/flame_program.h"
#include "ifs/ifs.h"
#include "shader_runtime/vesk_front_end.h"

namespace {

const char* const updateSourcePath = "shaders/update_ifs.vesk";
const char* const variationPrefix = "Variation_";

std::vector<std::string> builtInNames() {
  return std::vector<std::string>(IfsSystem::variationNames,
                                  IfsSystem::variationNames + IfsSystem::builtInVariationCount);
}

// NOTE: never destroyed: the scene that --save writes at exit names the variation, from an
// exit handler that may run after the statics made later than it have gone.
std::vector<std::string>& names() {
  static auto* const list = new std::vector<std::string>();
  return *list;
}

bool loaded = false;

}  // namespace

std::string flameprogram::updateSourceFile() {
  const std::string found = shaderSearchPath().findFile(updateSourcePath);
  return found.empty() ? updateSourcePath : found;
}

bool flameprogram::readSourceText(const std::string& path, std::string& text) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

float defaultTransformColour(int index, int count) {
  // NOTE: the plain update program computes the same (its transformColour), so a flame that
  // keeps the default colours can stay on it.
  return count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
}

bool loadVariationNames(const std::string& path) {
  loaded = true;
  names() = builtInNames();
  std::string source, error;
  int errorLine = 0;
  vesk::Module module;
  if (!flameprogram::readSourceText(path, source) ||
      !vesk::parseModule(source, false, module, error, errorLine))
    return false;
  const std::string prefix = variationPrefix;
  for (const vesk::ImplementationDecl& implementation : module.implementations) {
    if (implementation.interfaceName != "Variation") continue;
    if (implementation.name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = implementation.name.substr(prefix.size());
    if (name.empty() || variationIndexByName(name) >= 0) continue;
    names().push_back(name);
  }
  return true;
}

const std::vector<std::string>& variationNameList() {
  if (!loaded) loadVariationNames(flameprogram::updateSourceFile());
  return names();
}

int variationIndexByName(const std::string& name) {
  const std::vector<std::string>& list = loaded ? names() : variationNameList();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == name) return static_cast<int>(i);
  return -1;
}
