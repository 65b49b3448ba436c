// Binding and enabling: each stage has a bound program and an on/off switch; the runtime uses
// the GL program linked from the bound programs of the enabled stages. Each pair is linked
// once and cached; a stage left out runs the fixed function. Values live in the programs'
// parameters; a pair uploads only those that changed since it last saw them.
#include <algorithm>
#include <cstring>

#include "shader_runtime/gl_shader_api.h"
#include "shader_runtime/runtime_internal.h"

namespace vesk {

namespace {

uint64_t effectiveStamp(const VeskParameterObject* parameter) {
  return parameter->source ? std::max(parameter->stamp, parameter->source->stamp)
                           : parameter->stamp;
}

bool isValueKind(const ValueType& type) {
  return type.kind == ValueType::Float || type.kind == ValueType::Int ||
         type.kind == ValueType::Bool || type.kind == ValueType::Matrix;
}

void upload(const Slot& slot) {
  const VeskParameterObject* parameter = slot.parameter;
  const VeskParameterObject* data = parameter->source ? parameter->source : parameter;
  int count = 1;
  if (parameter->arrayLength != 0) {
    auto compiled = parameter->program->compiledLengths.find(parameter->name);
    int shaderLength = compiled != parameter->program->compiledLengths.end()
                           ? compiled->second
                           : parameter->arrayLength;
    count = std::min(shaderLength, data->arrayLength);
  }
  const ValueType& type = parameter->type;
  const float* values = data->values.data();
  if (type.kind == ValueType::Matrix) {
    using MatrixUpload = PFNGLUNIFORMMATRIX4FVPROC;
    const MatrixUpload byColumns[] = {nullptr, nullptr, gl.uniformMatrix2fv, gl.uniformMatrix3fv,
                                      gl.uniformMatrix4fv};
    byColumns[type.columns](slot.location, count, GL_FALSE, values);
    return;
  }
  if (type.kind == ValueType::Float) {
    const PFNGLUNIFORM4FVPROC bySize[] = {nullptr, gl.uniform1fv, gl.uniform2fv, gl.uniform3fv,
                                          gl.uniform4fv};
    bySize[type.components](slot.location, count, values);
    return;
  }
  std::vector<GLint> integers(static_cast<size_t>(count) * type.components);
  for (size_t k = 0; k < integers.size(); ++k) integers[k] = static_cast<GLint>(values[k]);
  const PFNGLUNIFORM4IVPROC bySize[] = {nullptr, gl.uniform1iv, gl.uniform2iv, gl.uniform3iv,
                                        gl.uniform4iv};
  bySize[type.components](slot.location, count, integers.data());
}

void flush(PairLink& pair) {
  for (Slot& slot : pair.slots) {
    uint64_t stamp = effectiveStamp(slot.parameter);
    if (stamp == 0 || stamp == slot.seen) continue;
    upload(slot);
    slot.seen = stamp;
  }
}

std::string pairName(const VeskProgramObject* vertex, const VeskProgramObject* fragment) {
  if (vertex && fragment) return vertex->path + " with " + fragment->path;
  return (vertex ? vertex : fragment)->path + " alone";
}

void addSlots(PairLink& pair, VeskProgramObject* program) {
  if (!program) return;
  for (auto& parameter : program->parameters) {
    GLint location = gl.getUniformLocation(pair.program, parameter->glslName.c_str());
    // NOTE: a parameter the compiler dropped has no location; setting it does nothing.
    if (location < 0) continue;
    if (parameter->type.kind == ValueType::Sampler && parameter->unit >= 0)
      gl.uniform1i(location, parameter->unit);
    else if (isValueKind(parameter->type))
      pair.slots.push_back(Slot{parameter.get(), location, 0});
  }
}

std::string sourceKeyOf(const VeskProgramObject* vertex, const VeskProgramObject* fragment) {
  std::string key = "vertex:\n";
  if (vertex) {
    key += vertex->glsl.text;
    for (const AttributeDecl& attribute : vertex->module().attributes)
      key += "\nattribute " + attribute.name + " " + std::to_string(attribute.location);
  }
  key += "\nfragment:\n";
  if (fragment) key += fragment->glsl.text;
  return key;
}

// Puts a kept program of the same sources back in use; its uniforms are set afresh.
bool reuseKeptProgram(PairLink& pair) {
  RuntimeState& s = state();
  auto kept = std::find_if(s.keptPrograms.begin(), s.keptPrograms.end(),
                           [&](const auto& entry) { return entry.first == pair.sourceKey; });
  if (kept == s.keptPrograms.end()) return false;
  pair.program = kept->second;
  s.keptPrograms.erase(kept);
  gl.useProgram(pair.program);
  addSlots(pair, pair.vertex);
  addSlots(pair, pair.fragment);
  return true;
}

std::unique_ptr<PairLink> link(VeskProgramObject* vertex, VeskProgramObject* fragment) {
  auto pair = std::make_unique<PairLink>();
  pair->vertex = vertex;
  pair->fragment = fragment;
  pair->sourceKey = sourceKeyOf(vertex, fragment);
  if (reuseKeptProgram(*pair)) return pair;
  GLuint program = gl.createProgram();
  if (vertex) {
    gl.attachShader(program, vertex->shader);
    // NOTE: attribute locations must be bound before the link to take effect.
    for (const AttributeDecl& attribute : vertex->module().attributes)
      if (attribute.location >= 0)
        gl.bindAttribLocation(program, static_cast<GLuint>(attribute.location),
                              attribute.name.c_str());
  }
  if (fragment) gl.attachShader(program, fragment->shader);
  gl.linkProgram(program);
  ++state().linkCount;
  GLint linked = GL_FALSE, logLength = 0;
  gl.getProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    gl.getProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    std::string log(static_cast<size_t>(std::max(logLength, 1)), '\0');
    gl.getProgramInfoLog(program, logLength, nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    gl.deleteProgram(program);
    GlslOutput names;
    for (VeskProgramObject* p : {vertex, fragment})
      if (p) names.spellings.insert(p->glsl.spellings.begin(), p->glsl.spellings.end());
    raise(vertex ? vertex : fragment, VESK_LINK_ERROR,
          pairName(vertex, fragment) + ": the programs failed to link\n" +
              mapDriverLog(log, "", names));
    return pair;
  }
  pair->program = program;
  // NOTE: sampler units are uniforms: they are set once, after the link, with the program in use.
  gl.useProgram(program);
  addSlots(*pair, vertex);
  addSlots(*pair, fragment);
  return pair;
}

// HACK: Mesa (llvmpipe 22.3) crashes in the next draw of a context that shares the objects
// and draws with the same program as its last draw, once a program it drew with before has
// been deleted in another context, even when no context has that program in use any more.
// Linked programs are therefore never deleted: kept, one per distinct source, until the end.
void keepProgram(const std::string& sourceKey, GLuint program) {
  state().keptPrograms.emplace_front(sourceKey, program);
}

}  // namespace

void refreshActivePair() {
  RuntimeState& s = state();
  if (!s.glReady) return;
  VeskProgramObject* vertex = s.enabled[0] ? s.bound[0] : nullptr;
  VeskProgramObject* fragment = s.enabled[1] ? s.bound[1] : nullptr;
  s.active = nullptr;
  if (!vertex && !fragment) {
    gl.useProgram(0);
    return;
  }
  PairKey key(vertex, fragment);
  auto found = s.pairs.find(key);
  if (found == s.pairs.end()) found = s.pairs.emplace(key, link(vertex, fragment)).first;
  PairLink& pair = *found->second;
  // NOTE: the runtime keeps one set of stages for the process, but glUseProgram belongs to the
  // GL context current at the call; re-issuing it at every change follows context switches.
  gl.useProgram(pair.program);
  if (!pair.program) return;
  s.active = &pair;
  flush(pair);
}

void forgetPairsOf(VeskProgramObject* program) {
  RuntimeState& s = state();
  for (auto it = s.pairs.begin(); it != s.pairs.end();) {
    PairLink& pair = *it->second;
    if (pair.vertex != program && pair.fragment != program) {
      ++it;
      continue;
    }
    if (s.active == &pair) s.active = nullptr;
    // NOTE: kept (see keepProgram) and taken up again when the same sources are paired:
    // rebuilding the update program for a variation chosen before costs no link.
    if (pair.program) keepProgram(pair.sourceKey, pair.program);
    it = s.pairs.erase(it);
  }
}

void parameterChanged(VeskParameterObject* parameter) {
  PairLink* active = state().active;
  if (!active) return;
  auto reach = [active](VeskParameterObject* target) {
    if (active->vertex != target->program && active->fragment != target->program) return;
    for (Slot& slot : active->slots) {
      if (slot.parameter != target) continue;
      gl.useProgram(active->program);
      upload(slot);
      slot.seen = effectiveStamp(target);
    }
  };
  if (parameter->program) reach(parameter);
  for (VeskParameterObject* sink : parameter->sinks) reach(sink);
}

}  // namespace vesk

using namespace vesk;

void ShaderRuntime::bindProgram(ShaderProgram program) {
  if (!isLive(program, ObjectKind::Program)) {
    raise(nullptr, VESK_INVALID_PROGRAM,
          "bindProgram: invalid program handle " + handleText(program));
    return;
  }
  if (!program->loaded) {
    raise(program, VESK_PROGRAM_NOT_READY,
          program->path +
              ": bindProgram before loadProgram (a program is compiled, then loaded, "
              "then bound)");
    return;
  }
  RuntimeState& s = state();
  int stage = stageOf(program->profile);
  s.bound[stage] = program;
  if (s.enabled[stage]) refreshActivePair();
}

void ShaderRuntime::enableProfile(int profile) {
  int stage = stageOf(profile);
  if (stage < 0) {
    raise(nullptr, VESK_INVALID_ENUMERANT,
          "enableProfile: profile " + std::to_string(profile) +
              " is neither 6146 (vertex) nor 6149 (fragment)");
    return;
  }
  state().enabled[stage] = true;
  refreshActivePair();
}

void ShaderRuntime::disableProfile(int profile) {
  int stage = stageOf(profile);
  if (stage < 0) {
    raise(nullptr, VESK_INVALID_ENUMERANT,
          "disableProfile: profile " + std::to_string(profile) +
              " is neither 6146 (vertex) nor 6149 (fragment)");
    return;
  }
  state().enabled[stage] = false;
  refreshActivePair();
}
