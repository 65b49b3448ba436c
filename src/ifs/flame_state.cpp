// The flame state's plain-data helpers: the default colour of a transform and the table of
// variation names read from the update program's source. No GL.
#include "ifs/flame_state.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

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

std::vector<std::vector<VariationParameter>>& parameterLists() {
  static auto* const lists = new std::vector<std::vector<VariationParameter>>();
  return *lists;
}

bool loaded = false;

bool isPunctuation(const vesk::Token& token, const char* text) {
  return token.kind == vesk::Token::Punctuation && token.text == text;
}

// A member "float NAME() { return parameter(K, DEFAULT); }" of an implementation, its name
// token at k: a parameter named NAME in slot K. False for any other member.
bool readParameterDeclaration(const std::vector<vesk::Token>& tokens, size_t k,
                              VariationParameter& out) {
  static const char* const shape[] = {"(", ")", "{", "return", "parameter", "(",
                                      "#", ",", "#", ")",      ";",         "}"};
  std::string numbers[2];
  int read = 0;
  size_t at = k + 1;
  for (const char* expected : shape) {
    if (at >= tokens.size()) return false;
    const vesk::Token& token = tokens[at++];
    if (expected[0] != '#') {
      if (token.text != expected) return false;
      continue;
    }
    std::string& number = numbers[read++];
    if (isPunctuation(token, "-") && at < tokens.size()) {
      number = "-";
      if (tokens[at].kind != vesk::Token::Number) return false;
      number += tokens[at++].text;
    } else if (token.kind == vesk::Token::Number) {
      number = token.text;
    } else {
      return false;
    }
  }
  out.name = tokens[k].text;
  // NOTE: from_chars reads a point whatever the process's locale, as the scene's numbers do.
  out.slot = -1;
  std::from_chars(numbers[0].data(), numbers[0].data() + numbers[0].size(), out.slot);
  out.defaultValue = 0;
  std::from_chars(numbers[1].data(), numbers[1].data() + numbers[1].size(), out.defaultValue);
  return out.slot >= 0 && out.slot < maxVariationParameters;
}

// The parameters that an implementation declares, by the name of its variation.
std::vector<VariationParameter> declaredParameters(const vesk::Module& module,
                                                   const vesk::Statement& statement,
                                                   const std::string& variation) {
  std::vector<VariationParameter> list;
  for (size_t k : statement.methodNameTokens) {
    const std::string& name = module.tokens[k].text;
    VariationParameter parameter;
    if (name.compare(0, variation.size() + 1, variation + "_") == 0 &&
        readParameterDeclaration(module.tokens, k, parameter))
      list.push_back(parameter);
  }
  return list;
}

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
  parameterLists().assign(names().size(), {});
  std::string source, error;
  int errorLine = 0;
  vesk::Module module;
  if (!flameprogram::readSourceText(path, source) ||
      !vesk::parseModule(source, false, module, error, errorLine))
    return false;
  const std::string prefix = variationPrefix;
  for (const vesk::Statement& statement : module.statements) {
    if (statement.kind != vesk::Statement::Implementation) continue;
    const vesk::ImplementationDecl& implementation = module.implementations[statement.declaration];
    if (implementation.interfaceName != "Variation") continue;
    if (implementation.name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = implementation.name.substr(prefix.size());
    if (name.empty()) continue;
    int index = variationIndexByName(name);
    if (index < 0) {
      index = static_cast<int>(names().size());
      names().push_back(name);
      parameterLists().emplace_back();
    }
    parameterLists()[index] = declaredParameters(module, statement, name);
  }
  return true;
}

const std::vector<VariationParameter>& variationParameterList(int index) {
  static const std::vector<VariationParameter> none;
  variationNameList();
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
