// Programs: reading a Vesk file, making its parameters from the declarations, compiling it
// (front end to GLSL, then the driver's shader compiler) and releasing it. Linking vertex and
// fragment programs into pairs happens in runtime_binding.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shader_runtime/gl_shader_api.h"
#include "shader_runtime/runtime_internal.h"

namespace vesk {

namespace {

// Reads in binary mode, so the text arrives byte for byte with its line ends unchanged. On failure
// the text may already hold part of the file and must not be used.
bool readFile(const char* path, std::string& text) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  // Has to be asked before fclose, which ends the stream. It catches a path that opens but cannot
  // be read, such as a directory on Linux.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

// Gives the "path:line" prefix that the compile listings start with.
std::string location(const VeskProgramObject* program, int line) {
  return program->path + ":" + std::to_string(line);
}

// Accepts "-DNAME" and "-DNAME=VALUE"; anything else is named in `bad`.
bool readOptions(const char** options, std::vector<std::string>& defines, std::string& bad) {
  // A null list means no options; otherwise the list has to end with a null pointer.
  for (const char** option = options; option && *option; ++option) {
    // The prefix test comes first, so index 2 is read only when two characters precede it. A bare
    // "-D" and "-D=4" are refused because they name nothing.
    if (std::strncmp(*option, "-D", 2) != 0 || (*option)[2] == '\0' || (*option)[2] == '=') {
      bad = *option;
      return false;
    }
    // Skips the "-D", so "-DCOUNT=4" is kept as "COUNT=4".
    defines.push_back(*option + 2);
  }
  return true;
}

// The parse of `source`, shared with the programs made from the same text before. A parse
// takes far longer than comparing texts, and the front end never changes a module once made.
std::shared_ptr<const Module> parsedModule(VeskContextObject* context, const std::string& source,
                                           bool vertexStage, std::string& error, int& errorLine) {
  auto& cache = context->parsedSources;
  for (auto at = cache.begin(); at != cache.end(); ++at) {
    // The stage is part of the key because the parser is given it too: the same text parsed as a
    // vertex and as a fragment program makes two entries.
    if (at->vertexStage != vertexStage || at->text != source) continue;
    // Moves the entry to the front without copying it, which keeps the list in order of last use.
    // The function returns right away, so the loop does not go on from the moved position.
    cache.splice(cache.begin(), cache, at);
    return cache.front().module;
  }
  auto module = std::make_shared<Module>();
  // A failed parse is not cached, so trying the same text again parses it again and reports the
  // error with its line.
  if (!parseModule(source, vertexStage, *module, error, errorLine)) return nullptr;
  constexpr size_t kept = 4;
  cache.push_front({vertexStage, source, module});
  // The fifth different source pushes out the one unused for longest. Programs made from that
  // source keep their module alive through their own shared pointer.
  if (cache.size() > kept) cache.pop_back();
  return module;
}

// Needs the parsed module and the profile in place, since the GLSL name depends on the stage. The
// parameters exist from here on, before any compile, so they can be looked up and connected first.
void makeParameters(VeskProgramObject* program) {
  for (const UniformDecl& decl : program->module().uniforms) {
    auto parameter = std::make_unique<VeskParameterObject>();
    parameter->context = program->context;
    parameter->program = program;
    parameter->name = decl.name;
    parameter->glslName = glslUniformName(decl.name, program->isVertex());
    parameter->type = decl.type;
    parameter->arrayLength = decl.arrayLength;
    parameter->unit = decl.unit;
    if (decl.type.kind == ValueType::Interface) parameter->interfaceName = decl.typeName;
    // A plain value (length 0) and an unsized array (length -1) both get room for one element,
    // while a mat4[3] gets 3 * 16 = 48 floats. All start at zero.
    parameter->values.assign(
        static_cast<size_t>(decl.type.components) * std::max(1, decl.arrayLength), 0.0f);
    registerObject(parameter.get(), ObjectKind::Parameter);
    program->parameters.push_back(std::move(parameter));
  }
}

// Used for error listings, to name what could be connected to an interface parameter.
std::string implementationList(const Module& module, const std::string& interfaceName) {
  std::string list;
  for (const ImplementationDecl& impl : module.implementations) {
    if (!interfaceName.empty() && impl.interfaceName != interfaceName) continue;
    list += (list.empty() ? "" : ", ") + impl.name;
  }
  return list.empty() ? "none" : list;
}

// What the connections give this compile; raises and returns false when one is missing.
bool gatherSpecialisation(VeskProgramObject* program, Specialisation& specialisation) {
  specialisation.defines = program->defines;
  for (auto& parameter : program->parameters) {
    // The parameters were made from this same module's uniforms, so the lookup finds the
    // declaration, whose line number the errors need.
    const UniformDecl* decl = program->module().findUniform(parameter->name);
    if (parameter->type.kind == ValueType::Interface) {
      if (!parameter->source) {
        raise(program, VESK_UNCONNECTED_PARAMETER,
              location(program, decl->line) + ": interface parameter '" + parameter->name +
                  "' is not connected; connect a parameter made from one of its implementations (" +
                  implementationList(program->module(), parameter->interfaceName) + ")");
        return false;
      }
      // The shared parameter may come from another program's user type, and connecting compared
      // only the interface names. So this source is asked whether it has the implementation
      // itself.
      const std::string& implementation = parameter->source->implementation;
      if (!program->module().findImplementation(implementation)) {
        raise(program, VESK_INVALID_USER_TYPE,
              program->path + ": no implementation named '" + implementation + "' for parameter '" +
                  parameter->name + "' (the source has " +
                  implementationList(program->module(), parameter->interfaceName) + ")");
        return false;
      }
      specialisation.implementations[parameter->name] = implementation;
    } else if (parameter->arrayLength < 0) {
      if (!parameter->source) {
        raise(program, VESK_UNCONNECTED_PARAMETER,
              location(program, decl->line) + ": array parameter '" + parameter->name +
                  "[]' is not connected; its length comes from the shared array connected to it");
        return false;
      }
      // The length is fixed for this compile; connecting an array of another length later needs a
      // new compile to change the shader. Arrays declared with a length need no entry here.
      specialisation.arrayLengths[parameter->name] = parameter->source->arrayLength;
    }
  }
  return true;
}

}  // namespace

// Builds everything aside and changes the program only after the driver has accepted the shader. A
// failed recompile therefore leaves the earlier shader, GLSL and array lengths in use. Each false
// return has already raised its error.
bool compileProgramObject(VeskProgramObject* program) {
  Specialisation specialisation;
  if (!gatherSpecialisation(program, specialisation)) return false;
  GlslOutput output;
  std::string error;
  int errorLine = 0;
  if (!writeGlsl(program->module(), program->isVertex(), specialisation, output, error,
                 errorLine)) {
    raise(program, VESK_COMPILE_ERROR, location(program, errorLine) + ": error: " + error);
    return false;
  }
  GLuint shader = gl.createShader(program->isVertex() ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* text = output.text.c_str();
  // The null length array tells GL that the text ends at its terminator. GL copies the text, so
  // the output can be moved into the program later.
  gl.shaderSource(shader, 1, &text, nullptr);
  gl.compileShader(shader);
  GLint compiled = GL_FALSE, logLength = 0;
  gl.getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  gl.getShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
  // Some compiles leave no log and report length 0; one character is kept so that the buffer is
  // not empty, and its zeros end the string if nothing is written.
  std::string log(static_cast<size_t>(std::max(logLength, 1)), '\0');
  gl.getShaderInfoLog(shader, logLength, nullptr, &log[0]);
  // The reported length counts the terminator, so a length of 120 leaves at most 119 characters of
  // text. Cutting at the first zero removes the padding.
  log.resize(std::strlen(log.c_str()));
  std::string listing = mapDriverLog(log, program->path, output);
  if (!compiled) {
    // The new shader belongs to nobody yet, so it has to be released here.
    gl.deleteShader(shader);
    raise(program, VESK_COMPILE_ERROR,
          program->path + ": the " + stageName(program->profile) + " program failed to compile\n" +
              listing);
    return false;
  }
  // NOTE: the pairs that hold the old shader are relinked when next met; parameter values stay
  // with the program and reach the new pairs.
  forgetPairsOf(program);
  // GL only marks a shader that is still attached to a linked program and frees it once it is
  // detached.
  if (program->shader) gl.deleteShader(program->shader);
  program->shader = shader;
  // The output is moved only now because mapDriverLog above still needed it.
  program->glsl = std::move(output);
  program->compiledLengths = specialisation.arrayLengths;
  // A successful compile replaces the context's listing too, so driver warnings can be read there
  // and an older error text does not linger.
  program->context->listing = listing;
  RuntimeState& s = state();
  int stage = stageOf(program->profile);
  // Comes last because the refresh links with the shader and GLSL stored above. A program that is
  // not both bound and enabled waits until it is used.
  if (s.bound[stage] == program && s.enabled[stage]) refreshActivePair();
  return true;
}

// Expects a live program. Everything that points at the program or its parameters is detached
// first, and the memory is released in the last statement.
void destroyProgramObject(VeskProgramObject* program) {
  RuntimeState& s = state();
  // Cached pairs hold plain pointers to the program and, in their slots, to its parameters, so
  // they must go before either is freed.
  forgetPairsOf(program);
  int stage = stageOf(program->profile);
  if (s.bound[stage] == program) {
    // Cleared before the refresh, which would otherwise pick the dying program again.
    s.bound[stage] = nullptr;
    if (s.enabled[stage]) refreshActivePair();
  }
  for (auto& parameter : program->parameters) {
    // The shared parameter outlives this program and later writes through its list of sinks, so an
    // entry left behind would point to freed memory.
    if (parameter->source) {
      auto& sinks = parameter->source->sinks;
      sinks.erase(std::remove(sinks.begin(), sinks.end(), parameter.get()), sinks.end());
    }
    for (auto& element : parameter->elements)
      if (element) forgetObject(element.get());
    forgetObject(parameter.get());
  }
  for (auto& type : program->types) forgetObject(type.get());
  if (program->shader) gl.deleteShader(program->shader);
  forgetObject(program);
  // Fetched while the program can still be read. The erase below frees it with its parameters and
  // types, and the pointer is dead after that.
  auto& programs = program->context->programs;
  programs.erase(std::find_if(programs.begin(), programs.end(),
                              [program](const auto& p) { return p.get() == program; }));
}

}  // namespace vesk

using namespace vesk;

namespace {

// What both ways of creating a program share: the checks of the arguments, then the parse of
// the source text, which `read` supplies (false when it cannot).
template <typename ReadSource>
ShaderProgram createProgram(ShaderContext context, int kind, const char* path, int profile,
                            const char* entry, const char** options, const char* operation,
                            ReadSource read) {
  // The error is raised without an owner, as the context itself is in doubt. The later argument
  // errors name the live context, so their listing is found there.
  if (!isLive(context, ObjectKind::Context)) {
    raise(nullptr, VESK_INVALID_CONTEXT,
          std::string(operation) + ": invalid context handle " + handleText(context));
    return nullptr;
  }
  std::string name = path ? path : "(no path)";
  if (kind != VESK_SOURCE) {
    raise(context, VESK_INVALID_ENUMERANT,
          name + ": program kind " + std::to_string(kind) + " is not 4112 (source text)");
    return nullptr;
  }
  if (stageOf(profile) < 0) {
    raise(context, VESK_INVALID_ENUMERANT,
          name + ": profile " + std::to_string(profile) +
              " is neither 6146 (vertex) nor 6149 (fragment)");
    return nullptr;
  }
  if (!path) {
    raise(context, VESK_INVALID_VALUE, std::string(operation) + ": no path given");
    return nullptr;
  }
  // A null entry counts as main.
  if (entry && std::strcmp(entry, "main") != 0) {
    raise(context, VESK_COMPILE_ERROR,
          name + ": entry point '" + entry + "': a Vesk program always starts at main");
    return nullptr;
  }
  std::vector<std::string> defines;
  std::string badOption;
  if (!readOptions(options, defines, badOption)) {
    raise(context, VESK_COMPILE_ERROR,
          name + ": unknown compile option '" + badOption + "' (only -DNAME or -DNAME=VALUE)");
    return nullptr;
  }
  std::string source;
  // The reader raises its own error, so nothing is added here. It runs after the argument checks,
  // so a bad option is reported before a missing file.
  if (!read(source)) return nullptr;
  auto program = std::make_unique<VeskProgramObject>();
  program->context = context;
  program->path = name;
  program->profile = profile;
  program->defines = defines;
  std::string error;
  int errorLine = 0;
  // The profile must already be set, because isVertex() reads it to choose how the text is parsed.
  program->parsed = parsedModule(context, source, program->isVertex(), error, errorLine);
  if (!program->parsed) {
    raise(context, VESK_COMPILE_ERROR,
          name + ":" + std::to_string(errorLine) + ": error: " + error);
    return nullptr;
  }
  // The plain pointer is kept because the owning one is moved into the context's list below.
  VeskProgramObject* created = program.get();
  registerObject(created, ObjectKind::Program);
  makeParameters(created);
  // The program joins the list before it is compiled, since destroyProgramObject looks for it
  // there if the compile fails.
  context->programs.push_back(std::move(program));
  // A new program has no connections yet, so a source with an interface or unsized array parameter
  // fails here in immediate mode. It needs manual mode: create, connect, then compileProgram. The
  // error callback may itself destroy the program, hence the check for a live handle before the
  // cleanup.
  if (context->compileMode == VESK_COMPILE_IMMEDIATE && !compileProgramObject(created)) {
    // NOTE: the error reached the callback already; a program that failed to compile at
    // creation is not handed out.
    if (isLive(created, ObjectKind::Program)) destroyProgramObject(created);
    return nullptr;
  }
  return created;
}

}  // namespace

ShaderProgram ShaderRuntime::createProgramFromFile(ShaderContext context, int kind,
                                                   const char* path, int profile, const char* entry,
                                                   const char** options) {
  return createProgram(context, kind, path, profile, entry, options, "createProgramFromFile",
                       [&](std::string& source) {
                         // The path is not null at this point, because createProgram refuses a
                         // null one before it calls the reader.
                         if (readFile(path, source)) return true;
                         raise(context, VESK_FILE_NOT_FOUND,
                               "cannot open the shader source file '" + std::string(path) + "'");
                         return false;
                       });
}

ShaderProgram ShaderRuntime::createProgramFromText(ShaderContext context, int kind,
                                                   const char* name, const char* text, int profile,
                                                   const char* entry, const char** options) {
  // The name takes the place of the path: it labels the listings and is never opened as a file,
  // but it is still required.
  return createProgram(context, kind, name, profile, entry, options, "createProgramFromText",
                       [&](std::string& source) {
                         if (text)
                           source = text;
                         else
                           raise(context, VESK_INVALID_VALUE,
                                 "createProgramFromText: no source text given");
                         return text != nullptr;
                       });
}

void ShaderRuntime::compileProgram(ShaderProgram program) {
  if (!isLive(program, ObjectKind::Program)) {
    raise(nullptr, VESK_INVALID_PROGRAM,
          "compileProgram: invalid program handle " + handleText(program));
    return;
  }
  // The result can be dropped because a failure has already been raised. Unlike a failure at
  // creation, the program and its handle survive, so the caller can connect what was missing and
  // try again.
  compileProgramObject(program);
}

void ShaderRuntime::loadProgram(ShaderProgram program) {
  if (!isLive(program, ObjectKind::Program)) {
    raise(nullptr, VESK_INVALID_PROGRAM,
          "loadProgram: invalid program handle " + handleText(program));
    return;
  }
  // The shader is 0 only until the first successful compile, so a program whose later recompile
  // failed can still be loaded with its earlier shader.
  if (!program->shader) {
    raise(program, VESK_PROGRAM_NOT_READY,
          program->path +
              ": loadProgram before the program compiled (in manual mode, call "
              "compileProgram first)");
    return;
  }
  // Loading makes no GL call here; it records that the program may be used.
  program->loaded = true;
}

void ShaderRuntime::destroyProgram(ShaderProgram program) {
  if (!isLive(program, ObjectKind::Program)) {
    raise(nullptr, VESK_INVALID_PROGRAM,
          "destroyProgram: invalid program handle " + handleText(program));
    return;
  }
  // All handles to the program's parameters, their elements and its user types become stale along
  // with the program's own.
  destroyProgramObject(program);
}
