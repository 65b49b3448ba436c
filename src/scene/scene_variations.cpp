// The variation attributes of <xform> and <finalxform>: weights of the variations the update
// program offers (and their pre_/post_ forms), their parameters under the field's names and
// the other spellings that tools write for some of them, and which unknown attributes are
// variations we lack. Learns every name from the variation catalogue; lists none itself.
#include <algorithm>

#include "flame/flame_state.h"
#include "scene/scene_internal.h"

namespace {

// Other spellings of parameters: Apophysis' mobius letters, the older oscilloscope prefix.
struct Spelling {
  const char* written;
  const char* ours;
};
const Spelling otherSpellings[] = {
    {"Re_A", "mobius_re_a"}, {"Im_A", "mobius_im_a"}, {"Re_B", "mobius_re_b"},
    {"Im_B", "mobius_im_b"}, {"Re_C", "mobius_re_c"}, {"Im_C", "mobius_im_c"},
    {"Re_D", "mobius_re_d"}, {"Im_D", "mobius_im_d"},
};
const char* const oscilloscopeOlderPrefix = "oscope_";

std::string parameterName(const std::string& written) {
  for (const Spelling& spelling : otherSpellings)
    if (written == spelling.written) return spelling.ours;
  const std::string older = oscilloscopeOlderPrefix;
  if (written.compare(0, older.size(), older) == 0)
    return "oscilloscope_" + written.substr(older.size());
  return written;
}

// Transform attributes of other tools that are neither variations nor their parameters.
const char* const otherToolAttributes[] = {"material"};
const char* const otherToolPrefixes[] = {"mod_"};

bool isOtherToolAttribute(const std::string& name) {
  for (const char* attribute : otherToolAttributes)
    if (name == attribute) return true;
  for (const char* prefix : otherToolPrefixes)
    if (name.compare(0, std::string(prefix).size(), prefix) == 0) return true;
  return false;
}

bool startsWithVariation(const std::string& name, const std::string& variation) {
  return name.size() > variation.size() + 1 && name.compare(0, variation.size(), variation) == 0 &&
         name[variation.size()] == '_';
}

}  // namespace

bool readVariationAttribute(const std::string& name, const std::string& text,
                            SceneTransform& transform, bool& ok, std::string& error) {
  ok = true;
  if (findVariationUse(name).variation >= 0) {
    double weight = 0;
    ok = parseNumber(text, weight, error);
    // NOTE: kept at weight 0 too: another tool's transform naming only such has no variation.
    if (ok) transform.variations.push_back({name, weight});
    return true;
  }
  const std::string parameter = parameterName(name);
  float defaultValue = 0;
  if (!findParameterDefault(parameter, defaultValue)) return false;
  double value = 0;
  ok = parseNumber(text, value, error);
  // NOTE: the field reads super_shape's share of randomness clamped to [0, 1].
  if (parameter == "super_shape_rnd") value = std::clamp(value, 0.0, 1.0);
  if (ok) transform.parameters[parameter] = value;
  return true;
}

std::vector<std::string> missingVariations(const std::vector<std::string>& unknown,
                                           const std::vector<std::string>& variationsThere) {
  std::vector<std::string> missing;
  for (const std::string& name : unknown) {
    if (isOtherToolAttribute(name)) continue;
    bool parameter = false;
    for (const std::string& variation : variationsThere)
      parameter = parameter || startsWithVariation(name, variation);
    for (const std::string& other : unknown)
      parameter = parameter || startsWithVariation(name, other);
    if (!parameter) missing.push_back(name);
  }
  return missing;
}

std::map<std::string, double> parametersToWrite(const SceneTransform& transform) {
  std::map<std::string, double> out = transform.parameters;
  for (const VariationWeight& variation : transform.variations) {
    const VariationUse use = findVariationUse(variation.name);
    for (const VariationParameter& parameter : variationParameterList(use.variation))
      out.emplace(use.prefix + parameter.name, parameter.defaultValue);
  }
  return out;
}

std::map<std::string, double> mixParameters(const std::map<std::string, double>& a,
                                            const std::map<std::string, double>& b, double t) {
  std::map<std::string, double> out;
  auto valueIn = [](const std::map<std::string, double>& side, const std::string& name) {
    auto found = side.find(name);
    float fallback = 0;
    findParameterDefault(name, fallback);
    return found != side.end() ? found->second : fallback;
  };
  for (const auto* side : {&a, &b})
    for (const auto& entry : *side) {
      const double from = valueIn(a, entry.first), to = valueIn(b, entry.first);
      out[entry.first] = t >= 1 ? to : from + (to - from) * t;
    }
  return out;
}
