// The runtime's error slot and texts, and the live-handle registry that lets every operation
// refuse a stale or foreign handle instead of touching freed memory. A leaf of the runtime:
// it calls nothing in the other runtime files, which all call into it.
#include <cstdio>

#include "shader_runtime/runtime_internal.h"

namespace vesk {

RuntimeState& state() {
  static RuntimeState runtime;
  return runtime;
}

void registerObject(const void* object, ObjectKind kind) { state().live[object] = kind; }

void forgetObject(const void* object) { state().live.erase(object); }

bool isLive(const void* object, ObjectKind kind) {
  if (!object) return false;
  auto it = state().live.find(object);
  return it != state().live.end() && it->second == kind;
}

VeskContextObject* contextOf(const void* owner) {
  auto it = state().live.find(owner);
  if (!owner || it == state().live.end()) return state().lastContext;
  switch (it->second) {
    case ObjectKind::Context: return static_cast<VeskContextObject*>(const_cast<void*>(owner));
    case ObjectKind::Program: return static_cast<const VeskProgramObject*>(owner)->context;
    case ObjectKind::Parameter: return static_cast<const VeskParameterObject*>(owner)->context;
    case ObjectKind::Type: return static_cast<const VeskTypeObject*>(owner)->program->context;
  }
  return state().lastContext;
}

void raise(const void* owner, int error, const std::string& listing) {
  RuntimeState& s = state();
  s.error = error;
  VeskContextObject* context = contextOf(owner);
  if (context)
    context->listing = listing;
  else
    s.orphanListing = listing;
  // NOTE: an error raised while the callback runs (say, by its own cleanup) is recorded but
  // does not call the callback again.
  if (s.callback && !s.inCallback) {
    s.inCallback = true;
    s.callback();
    s.inCallback = false;
  }
}

int stageOf(int profile) {
  if (profile == VESK_PROFILE_VERTEX) return 0;
  if (profile == VESK_PROFILE_FRAGMENT) return 1;
  return -1;
}

const char* stageName(int profile) {
  return profile == VESK_PROFILE_VERTEX ? "vertex" : "fragment";
}

namespace {

struct ErrorText {
  int error;
  const char* text;
};

const ErrorText errorTexts[] = {
    {VESK_NO_ERROR, "no error"},
    {VESK_FILE_NOT_FOUND, "shader source file not found"},
    {VESK_COMPILE_ERROR, "the program failed to compile"},
    {VESK_LINK_ERROR, "a vertex and fragment program pair failed to link"},
    {VESK_INVALID_PARAMETER, "invalid parameter"},
    {VESK_INVALID_USER_TYPE, "no such user type"},
    {VESK_UNCONNECTED_PARAMETER, "a parameter must be connected before the program is compiled"},
    {VESK_INVALID_PROGRAM, "invalid program handle"},
    {VESK_PROGRAM_NOT_READY, "the program is not compiled or not loaded"},
    {VESK_INVALID_ENUMERANT, "invalid enumerant"},
    {VESK_TYPE_MISMATCH, "parameter type mismatch"},
    {VESK_INVALID_CONTEXT, "invalid context handle"},
    {VESK_INVALID_VALUE, "invalid value"},
    {VESK_NO_SHADING_LANGUAGE, "the OpenGL driver cannot run shading-language programs"},
};

}  // namespace

std::string handleText(const void* handle) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", handle);
  return text;
}

}  // namespace vesk

using namespace vesk;

void ShaderRuntime::setErrorCallback(ShaderErrorCallback callback) { state().callback = callback; }

int ShaderRuntime::getError() {
  int error = state().error;
  state().error = VESK_NO_ERROR;
  return error;
}

const char* ShaderRuntime::getErrorString(int error) {
  for (const ErrorText& row : errorTexts)
    if (row.error == error) return row.text;
  return "unknown error";
}

const char* ShaderRuntime::getLastListing(ShaderContext context) {
  if (isLive(context, ObjectKind::Context)) return context->listing.c_str();
  return state().orphanListing.c_str();
}
