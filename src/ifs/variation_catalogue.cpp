// The variation catalogue of the update program: the sixteen built-in variations, then every
// `implementation Variation_<name>` of its Vesk source with the parameters it declares, read
// with the Vesk front end and handed to the flame layer (setVariationCatalogue). No GL.
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "assets/assets.h"
#include "flame/flame_state.h"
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

bool loadVariationNames(const std::string& path) {
  std::vector<std::string> names = builtInNames();
  std::vector<std::vector<VariationParameter>> parameterLists(names.size());
  std::string source, error;
  int errorLine = 0;
  vesk::Module module;
  if (!flameprogram::readSourceText(path, source) ||
      !vesk::parseModule(source, false, module, error, errorLine)) {
    setVariationCatalogue(names, parameterLists);
    return false;
  }
  const std::string prefix = variationPrefix;
  for (const vesk::Statement& statement : module.statements) {
    if (statement.kind != vesk::Statement::Implementation) continue;
    const vesk::ImplementationDecl& implementation = module.implementations[statement.declaration];
    if (implementation.interfaceName != "Variation") continue;
    if (implementation.name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = implementation.name.substr(prefix.size());
    if (name.empty()) continue;
    int index = -1;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) index = static_cast<int>(i);
    if (index < 0) {
      index = static_cast<int>(names.size());
      names.push_back(name);
      parameterLists.emplace_back();
    }
    parameterLists[index] = declaredParameters(module, statement, name);
  }
  setVariationCatalogue(names, parameterLists);
  return true;
}

bool loadVariationNames() { return loadVariationNames(flameprogram::updateSourceFile()); }
