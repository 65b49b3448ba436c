// Runtime contexts: creating one (which loads the GL shading-language entry points the first
// time), destroying one with every program and shared parameter it owns, and its compile mode.
// Errors go through the error slot (runtime_errors.cpp); programs are made and compiled in
// runtime_program.cpp.
#include "shader_runtime/gl_shader_api.h"
#include "shader_runtime/runtime_internal.h"

using namespace vesk;

ShaderContext ShaderRuntime::createContext() {
  RuntimeState& s = state();
  if (!s.glReady) {
    std::string missing;
    if (!loadGlShaderApi(missing)) {
      raise(nullptr, VESK_NO_SHADING_LANGUAGE, "createContext: the runtime needs " + missing);
      return nullptr;
    }
    s.glReady = true;
  }
  auto* context = new VeskContextObject;
  registerObject(context, ObjectKind::Context);
  s.lastContext = context;
  return context;
}

void ShaderRuntime::destroyContext(ShaderContext context) {
  RuntimeState& s = state();
  if (!context) return;
  if (!isLive(context, ObjectKind::Context)) {
    raise(nullptr, VESK_INVALID_CONTEXT,
          "destroyContext: invalid context handle " + handleText(context));
    return;
  }
  while (!context->programs.empty()) destroyProgramObject(context->programs.back().get());
  for (auto& shared : context->sharedParameters) {
    for (VeskParameterObject* sink : shared->sinks) sink->source = nullptr;
    for (auto& element : shared->elements)
      if (element) forgetObject(element.get());
    forgetObject(shared.get());
  }
  forgetObject(context);
  if (s.lastContext == context) {
    s.lastContext = nullptr;
    for (auto& entry : s.live)
      if (entry.second == ObjectKind::Context)
        s.lastContext = static_cast<VeskContextObject*>(const_cast<void*>(entry.first));
  }
  delete context;
}

void ShaderRuntime::setAutoCompile(ShaderContext context, int mode) {
  if (!isLive(context, ObjectKind::Context)) {
    raise(nullptr, VESK_INVALID_CONTEXT,
          "setAutoCompile: invalid context handle " + handleText(context));
    return;
  }
  if (mode != VESK_COMPILE_MANUAL && mode != VESK_COMPILE_IMMEDIATE) {
    raise(context, VESK_INVALID_ENUMERANT,
          "setAutoCompile: mode " + std::to_string(mode) +
              " is neither 4114 (manual) nor 4115 (immediate)");
    return;
  }
  context->compileMode = mode;
}
