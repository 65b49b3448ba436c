// The runtime's own objects behind the opaque handles, and the process-wide state they share:
// the live-handle registry, the error slot, the bound and enabled stages and the cache of
// linked vertex/fragment pairs. Only the files of this folder include it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <GL/gl.h>

#include "shader_runtime/shader_runtime.h"
#include "shader_runtime/vesk_front_end.h"

struct VeskParameterObject {
  VeskContextObject* context = nullptr;
  VeskProgramObject* program = nullptr;   // a program's own parameter, or one of its elements
  VeskParameterObject* parent = nullptr;  // an array element: its array
  int index = 0;                          // an array element: its index
  std::string name;
  std::string glslName;
  vesk::ValueType type;                     // of one element for arrays
  int arrayLength = 0;                      // 0 not an array, -1 unsized, otherwise the length
  int unit = -1;                            // samplers
  std::vector<float> values;                // type.components floats per element
  uint64_t stamp = 0;                       // runtime clock at the last change, 0 never set
  VeskParameterObject* source = nullptr;    // the shared parameter connected to this one
  std::vector<VeskParameterObject*> sinks;  // program parameters connected to this shared one
  std::string implementation;               // a shared parameter of a user type
  std::string interfaceName;                // of that user type, or of an interface parameter
  std::vector<std::unique_ptr<VeskParameterObject>> elements;
};

struct VeskTypeObject {
  VeskProgramObject* program = nullptr;
  std::string name;
  std::string interfaceName;
};

struct VeskProgramObject {
  VeskContextObject* context = nullptr;
  std::string path;
  int profile = 0;
  std::vector<std::string> defines;
  // Shared with other programs of the same source text (see parsedModule): never changed.
  std::shared_ptr<const vesk::Module> parsed;
  std::vector<std::unique_ptr<VeskParameterObject>> parameters;
  std::vector<std::unique_ptr<VeskTypeObject>> types;
  GLuint shader = 0;  // 0 until compiled
  bool loaded = false;
  std::map<std::string, int> compiledLengths;  // unsized arrays: the length in the shader
  vesk::GlslOutput glsl;                       // of the last successful compile

  bool isVertex() const { return profile == VESK_PROFILE_VERTEX; }
  const vesk::Module& module() const { return *parsed; }
};

struct VeskContextObject {
  int compileMode = VESK_COMPILE_IMMEDIATE;
  std::string listing;
  std::vector<std::unique_ptr<VeskProgramObject>> programs;
  std::vector<std::unique_ptr<VeskParameterObject>> sharedParameters;
  // The last few sources parsed, most recent first: the update program is rebuilt from the
  // same text whenever the variation or the transform count changes.
  struct ParsedSource {
    bool vertexStage;
    std::string text;
    std::shared_ptr<const vesk::Module> module;
  };
  std::list<ParsedSource> parsedSources;
};

namespace vesk {

enum class ObjectKind { Context, Program, Parameter, Type };

// A value slot of a linked pair: where one parameter lives in it and what it last received.
struct Slot {
  VeskParameterObject* parameter;
  GLint location;
  uint64_t seen;
};

struct PairLink {
  VeskProgramObject* vertex = nullptr;
  VeskProgramObject* fragment = nullptr;
  GLuint program = 0;  // 0 when the link failed
  std::vector<Slot> slots;
  std::string sourceKey;  // what was linked: both stages' GLSL and attribute bindings
};

using PairKey = std::pair<VeskProgramObject*, VeskProgramObject*>;

struct RuntimeState {
  ShaderErrorCallback callback = nullptr;
  int error = VESK_NO_ERROR;
  std::string orphanListing;  // the listing of an error that names no live context
  std::unordered_map<const void*, ObjectKind> live;
  VeskContextObject* lastContext = nullptr;
  VeskProgramObject* bound[2] = {nullptr, nullptr};  // vertex, fragment
  bool enabled[2] = {false, false};
  std::map<PairKey, std::unique_ptr<PairLink>> pairs;
  PairLink* active = nullptr;
  // Linked programs of forgotten pairs with their source keys, for the next pair of the same
  // sources; the most recently forgotten first. Never deleted (the HACK at keepProgram).
  std::list<std::pair<std::string, GLuint>> keptPrograms;
  uint64_t clock = 0;
  bool glReady = false;
  bool inCallback = false;
  int linkCount = 0;  // pairs linked so far, for measurements
};

RuntimeState& state();

void registerObject(const void* object, ObjectKind kind);
void forgetObject(const void* object);
bool isLive(const void* object, ObjectKind kind);

// Records the error, puts the listing where getLastListing finds it and calls the callback.
void raise(const void* owner, int error, const std::string& listing);
VeskContextObject* contextOf(const void* owner);
// A handle as text for listings: "0x55d0c0a2b4f0".
std::string handleText(const void* handle);

// 0 for the vertex profile, 1 for the fragment profile, -1 otherwise.
int stageOf(int profile);
const char* stageName(int profile);

// Uses the pair of the bound and enabled stages, linking it the first time it is met, and
// uploads what changed since the pair last saw it.
void refreshActivePair();
// Drops every cached pair that uses the program.
void forgetPairsOf(VeskProgramObject* program);
// A value changed: reaches the active pair at once when the parameter is part of it.
void parameterChanged(VeskParameterObject* parameter);

bool compileProgramObject(VeskProgramObject* program);
void destroyProgramObject(VeskProgramObject* program);

}  // namespace vesk
