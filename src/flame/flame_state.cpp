// The flame state's plain-data helpers: the default colour of a transform and the table of
// variation names and parameters that whoever loaded the update program hands over. No GL, no
// files.
#include "flame/flame_state.h"

namespace {

// NOTE: never destroyed: the scene that --save writes at exit names the variation, from an
// exit handler that may run after the statics made later than it have gone.
std::vector<std::string>& names() {
  static auto* const list = new std::vector<std::string>();
  return *list;
}

std::vector<std::vector<VariationParameter>>& parameterLists() {
  static auto* const lists = new std::vector<std::vector<VariationParameter>>();
  return *lists;
}

}  // namespace

float defaultTransformColour(int index, int count) {
  // NOTE: the plain update program computes the same (its transformColour), so a flame that
  // keeps the default colours can stay on it.
  return count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
}

void setVariationCatalogue(const std::vector<std::string>& variationNames,
                           const std::vector<std::vector<VariationParameter>>& parameters) {
  names() = variationNames;
  parameterLists() = parameters;
  parameterLists().resize(names().size());
}

const std::vector<VariationParameter>& variationParameterList(int index) {
  static const std::vector<VariationParameter> none;
  return index >= 0 && index < static_cast<int>(parameterLists().size()) ? parameterLists()[index]
                                                                         : none;
}

VariationUse findVariationUse(const std::string& name) {
  VariationUse use;
  use.variation = variationIndexByName(name);
  if (use.variation >= 0) {
    // NOTE: pre_blur is a variation of its own (a displacement), not the pre_ form of blur.
    if (name.compare(0, 4, "pre_") == 0) use.place = VariationPlace::Pre;
    return use;
  }
  for (const char* prefix : {"pre_", "post_"}) {
    const std::string p = prefix;
    if (name.compare(0, p.size(), p) != 0) continue;
    use.variation = variationIndexByName(name.substr(p.size()));
    if (use.variation < 0) continue;
    use.place = p == "pre_" ? VariationPlace::Pre : VariationPlace::Post;
    use.prefix = p;
    return use;
  }
  return VariationUse{};
}

bool findParameterDefault(const std::string& name, float& defaultValue) {
  const size_t count = variationNameList().size();
  for (const char* prefix : {"", "pre_", "post_"}) {
    const std::string p = prefix;
    if (name.compare(0, p.size(), p) != 0) continue;
    const std::string rest = name.substr(p.size());
    for (size_t v = 0; v < count; ++v)
      for (const VariationParameter& parameter : parameterLists()[v])
        if (parameter.name == rest) {
          defaultValue = parameter.defaultValue;
          return true;
        }
  }
  return false;
}

const std::vector<std::string>& variationNameList() { return names(); }

int variationIndexByName(const std::string& name) {
  const std::vector<std::string>& list = names();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == name) return static_cast<int>(i);
  return -1;
}
