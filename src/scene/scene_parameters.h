// The scene's parameters as one table: every value of the viewer that a scene file carries by
// name, with its kind, range, default, file attribute, command-line option, whether it has a
// slider row, what changing it does and how animations carry it from one flame to the next.
// The panel's rows, the reader and writer, the clamping on load, the interpolation and the
// refinement fingerprint all walk this table. It holds no variable: the shell binds each
// parameter to the variable it edits (app_parameters.cpp). Transforms, camera, palette and the
// field's own settings are not parameters; the flame carries them in their own attributes.
#pragma once

#include <map>
#include <string>
#include <vector>

enum class ParameterKind {
  Real,       // one float
  Whole,      // one int
  Colour,     // three floats from 0 to 1, one slider row each ("name x", "name y", "name z")
  Switch,     // on or off
  Variation,  // a variation's name
};

// What a change does to the picture being refined.
enum class ParameterEffect {
  Picture,   // shapes the samples: refinement starts again
  Display,   // only how the accumulated samples are shown: they are kept
  Indirect,  // acts only through the transforms or the camera, which restart it themselves
};

// How an animation carries it between two flames.
enum class ParameterBlend {
  Mix,   // (1 - t)·a + t·b where both flames have it; a whole number is truncated when applied
  Step,  // a's until the animation reaches b
};

struct SceneParameter {
  const char* name;  // the slider row's label where it has a row
  ParameterKind kind;
  float minValue, maxValue;  // values read from a file are clamped to these
  float defaultValue;        // the program's value at start
  const char* attribute;     // on <flame>
  const char* option;        // the command-line option that sets it, or nullptr
  bool panelRow;             // has a slider row (in table order)
  float step;                // the row's step
  // NOTE: such a row takes its variable's value as its default when it is made, so that a
  // value set before the panel exists is kept.
  bool keepsCurrent;
  ParameterEffect effect;
  ParameterBlend blend;
};

// The rows of each transform of the current set, ahead of the parameters' rows: three each
// ("rot x", "rot y", "rot z", ...), nine a transform. A scene carries their values for every
// transform of the set, the ones the flame does not use too.
struct TransformRowGroup {
  const char* name;
  float minValue, maxValue, defaultValue, step;
};
constexpr TransformRowGroup transformRowGroups[3] = {
    {"rot", 0, 360, 0, 1}, {"trans", -2, 2, 0, 0.1f}, {"scale", -2, 2, 1, 0.01f}};
constexpr size_t rowsPerTransform = 9;

// In panel order for the rows; the parameters without a row follow.
const std::vector<SceneParameter>& sceneParameters();
const SceneParameter* findSceneParameter(const std::string& name);
const SceneParameter* findParameterAttribute(const std::string& attribute);

// A parameter's value: numbers (one; three for a colour; 0 or 1 for a switch) or a name.
struct ParameterValue {
  std::vector<float> numbers;
  std::string name;
  bool operator==(const ParameterValue& other) const {
    return numbers == other.numbers && name == other.name;
  }
  bool operator!=(const ParameterValue& other) const { return !(*this == other); }
};
// By parameter name.
using ParameterValues = std::map<std::string, ParameterValue>;

// The attribute's text as parameter's value; false with the reason in error.
bool readParameterValue(const SceneParameter& parameter, const std::string& text,
                        ParameterValue& value, std::string& error);
std::string formatParameterValue(const SceneParameter& parameter, const ParameterValue& value);
// Each number within its parameter's range; one line in warnings for each that was not.
void clampParameterValues(ParameterValues& values, std::vector<std::string>& warnings);
// The same for the transforms' rows.
void clampTransformRows(std::vector<float>& rows, std::vector<std::string>& warnings);
// The values a fraction t of the way from a to b (0 < t < 1).
ParameterValues mixParameterValues(const ParameterValues& a, const ParameterValues& b, double t);

// The forms that files written before the parameters had names carry: the slider rows'
// values in the panel's order of then (nine per transform of four, then the program's rows),
// and the key codes of the switches that were on (every other switch was off). Either adds to
// values (and rows) what it gives and they lack, so that the named attributes win.
bool readPositionalSliders(const std::string& text, ParameterValues& values,
                           std::vector<float>& transformRows, std::string& error);
bool readSwitchKeys(const std::string& text, ParameterValues& values, std::string& error);
