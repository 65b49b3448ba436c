// The table of scene parameters and what is done with it inside scene/: reading and writing a
// value, clamping one to its range, mixing two, and reading the positional and key-code forms
// of older files. No GL, no process-wide state.
#include "scene/scene_parameters.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include "flame/flame_state.h"
#include "post/tone_mapping.h"
#include "scene/scene_internal.h"

namespace {

// Short forms of the enumerators, so that an entry of the table stays on one or two lines.
constexpr ParameterKind real = ParameterKind::Real, whole = ParameterKind::Whole,
                        colour = ParameterKind::Colour, flag = ParameterKind::Switch,
                        named = ParameterKind::Variation;
constexpr ParameterEffect picture = ParameterEffect::Picture, display = ParameterEffect::Display,
                          indirect = ParameterEffect::Indirect;
constexpr ParameterBlend mix = ParameterBlend::Mix, step = ParameterBlend::Step;
// The two pairs fill panelRow and keepsCurrent. Both fields are plain bools, so the compiler would
// accept them swapped; the names make the mistake visible in an entry.
constexpr bool row = true, noRow = false, keeps = true, writes = false;

// One entry a parameter: name, kind, min, max, default, attribute, option, row, step, whose
// default a row takes, effect, blend.
const std::vector<SceneParameter> table = {
    {"min scale", real, 0, 1, 0, "emberlace_min_scale", nullptr, row, 0.001f, keeps, indirect, mix},
    {"max scale", real, 0, 1, 1, "emberlace_max_scale", nullptr, row, 0.001f, keeps, indirect, mix},
    {"alpha", real, 0, 1, 0.1f, "emberlace_alpha", nullptr, row, 0.01f, writes, picture, mix},
    {"clear color", colour, 0, 1, 0, "emberlace_clear_color", nullptr, row, 0.01f, writes, picture,
     mix},
    {"lerp", real, 0, 1, 0, "emberlace_lerp", nullptr, row, 0.01f, writes, indirect, mix},
    {"lerp speed", real, 0, 0.1f, 0.01f, "emberlace_lerp_speed", nullptr, row, 0.001f, writes,
     indirect, mix},
    {"rotate speed", real, 0, 20, 0.5f, "emberlace_rotate_speed", nullptr, row, 0.001f, writes,
     indirect, mix},
    {"exposure", real, 0, 5, 1, "emberlace_exposure", nullptr, row, 0.001f, keeps, display, mix},
    // NOTE: a flame from another tool's file shows its own gamma here, up to 10.
    {"gamma", real, 0, 10, 0.5f, "emberlace_gamma", nullptr, row, 0.001f, keeps, display, mix},
    {"glow", real, 0, 1, 0.5f, "emberlace_glow", nullptr, row, 0.01f, keeps, display, mix},
    {"iterations", whole, 1, 50, 10, "emberlace_iterations", nullptr, row, 1, keeps, picture, mix},
    {"skip iterations", whole, 0, 20, 5, "emberlace_skip_iterations", nullptr, row, 1, keeps,
     picture, mix},
    {"symmetry", whole, 1, 10, 3, "emberlace_symmetry", nullptr, row, 1, keeps, picture, mix},
    {"brightness", real, 0, 20, 1, "emberlace_brightness", nullptr, row, 0.01f, keeps, display,
     mix},
    {"vibrancy", real, 0, 1, 1, "emberlace_vibrancy", nullptr, row, 0.01f, keeps, display, mix},
    {"highlight power", real, -1, 5, 1, "emberlace_highlight_power", nullptr, row, 0.01f, keeps,
     display, mix},
    {"gamma threshold", real, 0, 1, defaultGammaThreshold, "emberlace_gamma_threshold", nullptr,
     row, 0.001f, keeps, display, mix},
    // The default variation is the fourth built-in one.
    {"variation", named, 0, 0, 3, "emberlace_variation", "--variation", noRow, 0, writes, picture,
     step},
    {"render mode", whole, 0, 3, 1, "emberlace_render_mode", nullptr, noRow, 0, writes, picture,
     step},
    {"point size", real, 0, 255, 1, "emberlace_point_size", nullptr, noRow, 0, writes, picture,
     mix},
    {"high quality", flag, 0, 1, 1, "emberlace_high_quality", nullptr, noRow, 0, writes, picture,
     step},
    {"float rendering", flag, 0, 1, 0, "emberlace_float_rendering", nullptr, noRow, 0, writes,
     picture, step},
    {"animation", flag, 0, 1, 1, "emberlace_animation", nullptr, noRow, 0, writes, picture, step},
    {"interpolation", flag, 0, 1, 0, "emberlace_interpolation", nullptr, noRow, 0, writes, picture,
     step},
    {"spin camera", flag, 0, 1, 0, "emberlace_spin_camera", nullptr, noRow, 0, writes, picture,
     step},
    {"symmetric copies", flag, 0, 1, 0, "emberlace_symmetric_copies", nullptr, noRow, 0, writes,
     picture, step},
    {"blending", flag, 0, 1, 1, "emberlace_blending", nullptr, noRow, 0, writes, picture, step},
    {"blend mode", flag, 0, 1, 0, "emberlace_blend_mode", nullptr, noRow, 0, writes, picture, step},
    {"keep frames", flag, 0, 1, 0, "emberlace_keep_frames", nullptr, noRow, 0, writes, picture,
     step},
    {"line smoothing", flag, 0, 1, 1, "emberlace_line_smoothing", nullptr, noRow, 0, writes,
     picture, step},
    {"point smoothing", flag, 0, 1, 0, "emberlace_point_smoothing", nullptr, noRow, 0, writes,
     picture, step},
    {"wireframe", flag, 0, 1, 0, "emberlace_wireframe", nullptr, noRow, 0, writes, picture, step},
    {"show glow", flag, 0, 1, 0, "emberlace_show_glow", nullptr, noRow, 0, writes, display, step},
    {"density estimation", flag, 0, 1, 0, "emberlace_density_estimation", "--density-estimation",
     noRow, 0, writes, display, step},
    {"show sliders", flag, 0, 1, 1, "emberlace_show_sliders", "--no-panel", noRow, 0, writes,
     display, step},
    {"show grid", flag, 0, 1, 0, "emberlace_show_grid", nullptr, noRow, 0, writes, display, step},
    {"show textures", flag, 0, 1, 0, "emberlace_show_textures", nullptr, noRow, 0, writes, display,
     step},
    {"show transforms", flag, 0, 1, 0, "emberlace_show_transforms", nullptr, noRow, 0, writes,
     display, step},
};

// NOTE: frozen file formats. Older files list the rows in the panel's order of then, after
// nine rows for each of four transforms (the transforms' own attributes carry those values
// too, and win), and the switches by the keys that toggled them then.
constexpr size_t positionalTransformRows = 36;
// Place n holds the name for number 36 + n of the old list. "clear color" stands three times
// because each of its components had a row of its own. With these 19 places a full list has 55
// numbers. Each name must be in the table: readPositionalSliders uses the result of the lookup
// without a null check.
const char* const positionalRows[] = {
    "min scale",   "max scale", "alpha",           "clear color",     "clear color",
    "clear color", "lerp",      "lerp speed",      "rotate speed",    "exposure",
    "gamma",       "glow",      "iterations",      "skip iterations", "symmetry",
    "brightness",  "vibrancy",  "highlight power", "gamma threshold"};
// The name must match a table entry exactly, since readSwitchKeys stores it as the key of a value
// without looking it up.
struct SwitchKey {
  int key;
  const char* name;
};
// Case matters: 'b' (98) is blending and 'B' (66) is blend mode. A switch that is not listed, such
// as "high quality", is left alone by readSwitchKeys rather than turned off.
const SwitchKey switchKeys[] = {
    {'a', "animation"},        {'i', "interpolation"},  {'s', "spin camera"},
    {'y', "symmetric copies"}, {'b', "blending"},       {'B', "blend mode"},
    {'c', "keep frames"},      {'l', "line smoothing"}, {'S', "point smoothing"},
    {'w', "wireframe"},        {'o', "show glow"},      {'e', "density estimation"},
    {'h', "show sliders"},     {'g', "show grid"},      {'t', "show textures"},
    {'x', "show transforms"}};

// How many numbers a complete value has. A variation has none because its value is a name. Both
// the parser and the positional reader take this as an exact count.
size_t numberCount(const SceneParameter& parameter) {
  switch (parameter.kind) {
    case ParameterKind::Colour: return 3;
    case ParameterKind::Variation: return 0;
    default: return 1;
  }
}

// The text of one clamping warning, for example "the scene's glow 1.5 is outside 0 to 1; using 1".
// The classic locale keeps the decimal point and leaves out digit grouping, whatever the global
// locale is.
std::string clampNote(const std::string& name, float value, float low, float high, float used) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << "the scene's " << name << " " << value << " is outside " << low << " to " << high
       << "; using " << used;
  return text.str();
}

}  // namespace

// The table is built during static initialisation, so no initialiser of a global in another source
// file may depend on it.
const std::vector<SceneParameter>& sceneParameters() { return table; }

// A linear search by exact, case-sensitive name; null when there is none. The pointer leads into
// the constant table, so it stays valid while the program runs and is not the caller's to free.
const SceneParameter* findSceneParameter(const std::string& name) {
  for (const SceneParameter& parameter : table)
    if (name == parameter.name) return &parameter;
  return nullptr;
}

// The same search by the attribute's full name, prefix included, as the reader meets it on a
// flame.
const SceneParameter* findParameterAttribute(const std::string& attribute) {
  for (const SceneParameter& parameter : table)
    if (attribute == parameter.attribute) return &parameter;
  return nullptr;
}

// Checks the form of the text but not the parameter's own range: a number outside minValue and
// maxValue is accepted here and left to clampParameterValues, which warns instead of refusing the
// file. After a failure value holds nothing of what it had before.
bool readParameterValue(const SceneParameter& parameter, const std::string& text,
                        ParameterValue& value, std::string& error) {
  value = ParameterValue();
  switch (parameter.kind) {
    case ParameterKind::Variation:
      // The name itself is kept, not its index, so the value does not depend on the order of the
      // variations.
      if (variationIndexByName(text) < 0) {
        error = "unknown variation '" + text + "'";
        return false;
      }
      value.name = text;
      return true;
    case ParameterKind::Switch: {
      long flag = 0;
      // A switch is the exception to late clamping, as its bounds of 0 and 1 are given to the
      // parser at once.
      if (!parseWhole(text, 0, 1, flag, error)) return false;
      value.numbers = {static_cast<float>(flag)};
      return true;
    }
    case ParameterKind::Whole: {
      long whole = 0;
      // A float holds each whole number up to 16,777,216 exactly, so within a million either way
      // the cast below loses nothing.
      if (!parseWhole(text, -1000000, 1000000, whole, error)) return false;
      value.numbers = {static_cast<float>(whole)};
      return true;
    }
    // Real and Colour come here, with a count of 1 or 3. The array has room for three, so a kind
    // with more components would need a larger one.
    default: {
      double numbers[3] = {};
      const size_t count = numberCount(parameter);
      if (!parseNumberList(text, count, numbers, error)) return false;
      for (size_t i = 0; i < count; ++i) value.numbers.push_back(static_cast<float>(numbers[i]));
      return true;
    }
  }
}

// The counterpart of readParameterValue: a name as it is, or the numbers with one space between
// them, which gives a colour three fields.
std::string formatParameterValue(const SceneParameter& parameter, const ParameterValue& value) {
  if (parameter.kind == ParameterKind::Variation) return value.name;
  std::string text;
  for (float number : value.numbers) {
    if (!text.empty()) text += ' ';
    text += formatFloat(number);
  }
  return text;
}

void clampParameterValues(ParameterValues& values, std::vector<std::string>& warnings) {
  static const char* const axes[3] = {" x", " y", " z"};
  // Names that the table lacks pass through untouched, and so do variations, whose range in the
  // table is an unused 0 to 0.
  for (auto& [name, value] : values) {
    const SceneParameter* parameter = findSceneParameter(name);
    if (!parameter || parameter->kind == ParameterKind::Variation) continue;
    const float low = parameter->minValue, high = parameter->maxValue;
    for (size_t i = 0; i < value.numbers.size(); ++i) {
      float& number = value.numbers[i];
      // The test asks whether the number is inside, not outside. A NaN fails both comparisons, so
      // it would not be skipped, and the next line would turn it into the upper bound.
      if (number >= low && number <= high) continue;
      const float used = number < low ? low : high;
      // A colour's warning names the component as its slider row does: 0.2 1.5 0 for "clear color"
      // gives a warning for "clear color y" alone, and only that number is changed.
      const std::string shownName =
          parameter->kind == ParameterKind::Colour ? name + axes[i % 3] : name;
      warnings.push_back(clampNote(shownName, number, low, high, used));
      number = used;
    }
  }
}

// Expects nine values for each transform, one transform after the other; the length itself is not
// checked.
void clampTransformRows(std::vector<float>& rows, std::vector<std::string>& warnings) {
  static const char* const axes[3] = {" x", " y", " z"};
  for (size_t i = 0; i < rows.size(); ++i) {
    // Evaluated from left to right as (i % 9) / 3. For i = 14 that is 5 / 3 = 1, the "trans"
    // group, and 14 % 3 = 2 makes it "trans z" of the second transform.
    const TransformRowGroup& group = transformRowGroups[i % rowsPerTransform / 3];
    if (rows[i] >= group.minValue && rows[i] <= group.maxValue) continue;
    const float used = rows[i] < group.minValue ? group.minValue : group.maxValue;
    // The warning does not say which transform it means, so the same bad value in two transforms
    // gives two equal texts, which the scene reader's note() reduces to one.
    warnings.push_back(clampNote(std::string(group.name) + axes[i % 3], rows[i], group.minValue,
                                 group.maxValue, used));
    rows[i] = used;
  }
}

// The result has exactly the names of a; a parameter that only b has does not appear. What cannot
// be mixed keeps a's value, which is also how Step parameters hold still until b is reached.
ParameterValues mixParameterValues(const ParameterValues& a, const ParameterValues& b, double t) {
  ParameterValues out = a;
  for (auto& [name, value] : out) {
    const SceneParameter* parameter = findSceneParameter(name);
    const auto other = b.find(name);
    // The order of these tests matters: other may be dereferenced only once it is known not to be
    // the end. Equal sizes keep the loop below from reading past the other vector.
    if (!parameter || parameter->blend != ParameterBlend::Mix || other == b.end() ||
        other->second.numbers.size() != value.numbers.size())
      continue;
    // With a = 1, b = 3 and t = 0.25 this gives 0.75 + 0.75 = 1.5. Whole parameters become
    // fractional here too: iterations of 10 and 15 give 12.5 halfway.
    for (size_t i = 0; i < value.numbers.size(); ++i)
      value.numbers[i] =
          static_cast<float>((1 - t) * value.numbers[i] + t * other->second.numbers[i]);
  }
  return out;
}

bool readPositionalSliders(const std::string& text, ParameterValues& values,
                           std::vector<float>& transformRows, std::string& error) {
  std::vector<double> numbers;
  if (!parseNumberVector(text, 1024, numbers, error)) return false;
  // The first 36 numbers are taken only when no rows are there yet, so existing rows are never
  // partly overwritten. A shorter list gives as many as it has.
  if (transformRows.empty())
    for (size_t i = 0; i < numbers.size() && i < positionalTransformRows; ++i)
      transformRows.push_back(static_cast<float>(numbers[i]));
  ParameterValues given;
  // Number 45, for example, has place 9, which is "exposure". Numbers past the last place are
  // ignored.
  for (size_t i = positionalTransformRows; i < numbers.size(); ++i) {
    const size_t place = i - positionalTransformRows;
    if (place >= std::size(positionalRows)) break;
    // A repeated name appends to the same value, which is how three neighbouring places become one
    // colour. Collecting in given keeps these numbers apart from any already in values.
    given[positionalRows[place]].numbers.push_back(static_cast<float>(numbers[i]));
  }
  // A list that ends within the colour leaves it incomplete: 40 numbers give "clear color" one
  // component of three, and it is dropped. emplace does nothing when the name is already there.
  for (auto& [name, value] : given)
    if (value.numbers.size() == numberCount(*findSceneParameter(name))) values.emplace(name, value);
  return true;
}

bool readSwitchKeys(const std::string& text, ParameterValues& values, std::string& error) {
  std::vector<double> numbers;
  if (!parseNumberVector(text, 256, numbers, error)) return false;
  // The range is tested first because converting a double that does not fit an int is undefined
  // behaviour.
  for (double number : numbers)
    if (number < 0 || number > 255 || number != static_cast<int>(number)) {
      error = "a key code is not a whole number from 0 to 255";
      return false;
    }
  // The loop goes over the table, not over the codes, so a listed switch whose key is absent gets
  // an explicit 0. "97 105" turns on animation and interpolation and the rest off; a code with no
  // entry has no effect.
  for (const SwitchKey& entry : switchKeys) {
    const bool on = std::find(numbers.begin(), numbers.end(), entry.key) != numbers.end();
    values.emplace(entry.name, ParameterValue{{on ? 1.0f : 0.0f}, ""});
  }
  return true;
}
