// Fuzz target for the Vesk front end: every input is a shader source, parsed for both stages;
// what parses is written out as GLSL with each interface parameter connected to an
// implementation and each unsized array given a length, and a driver log naming the output's
// lines is mapped back to the source. Checks that line maps stay inside the source.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shader_runtime/vesk_front_end.h"

namespace {

size_t lineCount(const std::string& text) {
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Connects every interface parameter to an implementation chosen by `pick` (any of the
// source's, not only of the right interface: the writer must refuse a mismatch cleanly).
vesk::Specialisation specialise(const vesk::Module& module, size_t pick) {
  vesk::Specialisation specialisation;
  for (const vesk::UniformDecl& uniform : module.uniforms) {
    if (uniform.type.kind == vesk::ValueType::Interface && !module.implementations.empty())
      specialisation.implementations[uniform.name] =
          module.implementations[(pick + uniform.line) % module.implementations.size()].name;
    if (uniform.arrayLength < 0)
      specialisation.arrayLengths[uniform.name] = static_cast<int>(pick % 5);
  }
  return specialisation;
}

void checkStage(const std::string& source, bool vertexStage, size_t pick) {
  vesk::Module module;
  std::string error;
  int errorLine = 0;
  const size_t sourceLines = lineCount(source);
  if (!vesk::parseModule(source, vertexStage, module, error, errorLine)) {
    if (error.empty()) std::abort();
    return;
  }
  vesk::GlslOutput output;
  if (!vesk::writeGlsl(module, vertexStage, specialise(module, pick), output, error, errorLine)) {
    if (error.empty()) std::abort();
    return;
  }
  for (int line : output.lineMap)
    if (line < 0 || static_cast<size_t>(line) > sourceLines) std::abort();

  const size_t outputLines = lineCount(output.text);
  const std::string log = "0:1(1): error: first\n0:" + std::to_string(outputLines) +
                          "(3): error: last\n0:" + std::to_string(outputLines + 7) +
                          "(1): warning: beyond\n" + source.substr(0, 64);
  vesk::mapDriverLog(log, "shaders/fuzz.vesk", output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string source(reinterpret_cast<const char*>(data), size);
  checkStage(source, true, size);
  checkStage(source, false, size / 3);
  return 0;
}
