// The scene parameters bound to the program's variables: which variable (or key switch) each
// parameter of the table (scene/scene_parameters.h) is, its value read from there as a scene
// holds it, and a scene's value written back. Knows nothing of files or of the panel.
#include <algorithm>
#include <string>

#include "app/app_internal.h"
#include "flame/flame_state.h"
#include "scene/scene_parameters.h"

namespace {

// Wraps a float as the first of the three pointers, leaving the other two null. Callers pick the
// type by testing which pointer is set, so each wrapper fills exactly one.
ParameterVariable real(float* variable) { return {variable, nullptr, nullptr}; }
ParameterVariable whole(int* variable) { return {nullptr, variable, nullptr}; }
ParameterVariable onOff(bool* variable) { return {nullptr, nullptr, variable}; }
// Has the same signature as the table's function pointer, so switch rows name it directly, and the
// row's key arrives here as the index into keyToggles.
ParameterVariable keySwitch(AppState& app, int key) { return onOff(&app.keyToggles[key]); }

struct Binding {
  const char* name;
  // A plain function pointer, so the table's lambdas must stay without captures: all they may use
  // is the app they are given.
  ParameterVariable (*variable)(AppState& app, int key);
  int key;  // the key whose switch it is, or -1
};

// NOTE: alpha and the point size live in the one particle system, so they are looked up each
// time rather than once.
// clang-format off
const Binding bindings[] = {
    {"min scale",          [](AppState& app, int) { return real(&app.minScale); }, -1},
    {"max scale",          [](AppState& app, int) { return real(&app.maxScale); }, -1},
    {"alpha",              [](AppState& app, int) { return real(&app.ifsSystem->alpha); }, -1},
    {"clear color",        [](AppState& app, int) { return real(app.clearColor); }, -1},
    {"lerp",               [](AppState& app, int) { return real(&app.lerp); }, -1},
    {"lerp speed",         [](AppState& app, int) { return real(&app.lerpSpeed); }, -1},
    {"rotate speed",       [](AppState& app, int) { return real(&app.rotateSpeed); }, -1},
    {"exposure",           [](AppState& app, int) { return real(&app.exposure); }, -1},
    {"gamma",              [](AppState& app, int) { return real(&app.displayGamma); }, -1},
    {"glow",               [](AppState& app, int) { return real(&app.glow); }, -1},
    {"iterations",         [](AppState& app, int) { return whole(&app.iterations); }, -1},
    {"skip iterations",    [](AppState& app, int) { return whole(&app.skipIterations); }, -1},
    {"symmetry",           [](AppState& app, int) { return whole(&app.symmetryCount); }, -1},
    {"brightness",         [](AppState& app, int) { return real(&app.brightness); }, -1},
    {"vibrancy",           [](AppState& app, int) { return real(&app.vibrancy); }, -1},
    {"highlight power",    [](AppState& app, int) { return real(&app.highlightPower); }, -1},
    {"gamma threshold",    [](AppState& app, int) { return real(&app.gammaThreshold); }, -1},
    {"variation",          [](AppState& app, int) { return whole(&app.variationIndex); }, -1},
    {"render mode",        [](AppState& app, int) { return whole(&app.renderMode); }, -1},
    {"point size",         [](AppState& app, int) { return real(&app.ifsSystem->pointSize); }, -1},
    {"high quality",       [](AppState& app, int) { return onOff(&app.highQuality); }, -1},
    {"float rendering",    [](AppState& app, int) { return onOff(&app.floatRendering); }, -1},
    {"animation",          keySwitch, 'a'},
    {"interpolation",      keySwitch, 'i'},
    {"spin camera",        keySwitch, 's'},
    {"symmetric copies",   keySwitch, 'y'},
    {"blending",           keySwitch, 'b'},
    {"blend mode",         keySwitch, 'B'},
    {"keep frames",        keySwitch, 'c'},
    {"line smoothing",     keySwitch, 'l'},
    {"point smoothing",    keySwitch, 'S'},
    {"wireframe",          keySwitch, 'w'},
    {"show glow",          keySwitch, 'o'},
    {"density estimation", keySwitch, 'e'},
    {"show sliders",       keySwitch, 'h'},
    {"show grid",          keySwitch, 'g'},
    {"show textures",      keySwitch, 't'},
    {"show transforms",    keySwitch, 'x'},
};
// clang-format on

const Binding* findBinding(const SceneParameter& parameter) {
  // Matches on the text of the name, so a row's spelling must equal the scene table's exactly. If
  // two rows shared a name, the first would win.
  for (const Binding& binding : bindings)
    if (std::string(binding.name) == parameter.name) return &binding;
  return nullptr;
}

// How many floats may be read or written through a real pointer. A parameter of kind Colour must
// therefore be bound to an array of at least three, as clearColor is.
size_t realCount(const SceneParameter& parameter) {
  return parameter.kind == ParameterKind::Colour ? 3 : 1;
}

}  // namespace

// Gives a pointer to the live variable, so writing through it changes the program at once. A
// parameter with no row gets three null pointers, which the callers below pass over.
ParameterVariable parameterVariable(AppState& app, const SceneParameter& parameter) {
  const Binding* binding = findBinding(parameter);
  return binding ? binding->variable(app, binding->key) : ParameterVariable{};
}

// Gives -1 both for a row that is no switch and for a name with no row, so callers test for zero
// or above before indexing keyToggles.
int parameterKey(const SceneParameter& parameter) {
  const Binding* binding = findBinding(parameter);
  return binding ? binding->key : -1;
}

// At most one of the three pointers is set, so a single branch fills the value. An unbound
// parameter comes back with no numbers and no name.
ParameterValue parameterValue(AppState& app, const SceneParameter& parameter) {
  const ParameterVariable variable = parameterVariable(app, parameter);
  ParameterValue value;
  if (variable.real) value.numbers.assign(variable.real, variable.real + realCount(parameter));
  if (variable.flag) value.numbers = {*variable.flag ? 1.0f : 0.0f};
  if (!variable.whole) return value;
  // A variation is held by name, not by index. An index outside the variation list leaves the
  // value empty instead of reading past the names.
  if (parameter.kind != ParameterKind::Variation)
    value.numbers = {static_cast<float>(*variable.whole)};
  else if (*variable.whole >= 0 && *variable.whole < IfsSystem::variationCount())
    value.name = IfsSystem::variationName(*variable.whole);
  return value;
}

void setParameterValue(AppState& app, const SceneParameter& parameter,
                       const ParameterValue& value) {
  const ParameterVariable variable = parameterVariable(app, parameter);
  // Must come before the check for empty numbers, since a variation's value carries only a name
  // and would be dropped there.
  if (parameter.kind == ParameterKind::Variation) {
    const int index = variationIndexByName(value.name);
    // A negative index leaves the current variation as it is.
    if (variable.whole && index >= 0) *variable.whole = index;
    return;
  }
  // Guards the reads of numbers[0] below; an empty value leaves the variable unchanged.
  if (value.numbers.empty()) return;
  // A value of the wrong length is ignored whole: two numbers for a colour change none of its
  // three channels.
  if (variable.real && value.numbers.size() == realCount(parameter))
    std::copy(value.numbers.begin(), value.numbers.end(), variable.real);
  // NOTE: a whole number mixed by an animation is truncated, as a slider row does.
  if (variable.whole) *variable.whole = static_cast<int>(value.numbers[0]);
  // Anything but zero switches on, so a mixed 0.25 counts as on, while the same 0.25 written to a
  // whole number becomes 0.
  if (variable.flag) *variable.flag = value.numbers[0] != 0;
}
