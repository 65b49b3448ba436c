// The attributes a flame file's elements may carry, as tables of readers by
// name: <flame>'s own, our emberlace_ ones, and those of <xform> and
// <finalxform> other than variations, with the checks of each value. The reader
// (scene_reader.cpp) walks the elements and looks names up here; it does not
// know what any attribute means.
#include <algorithm>
#include <cmath>

#include "flame/flame_state.h"
#include "scene/scene_internal.h"

namespace {

// Parses into a scratch vector of doubles, since parseNumberList fills doubles, and narrows to
// float once the whole list has passed. After a failure out still holds what it held before.
bool readFloats(const std::string& text, size_t count, float* out, std::string& error) {
  std::vector<double> values(count);
  if (!parseNumberList(text, count, values.data(), error)) return false;
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(values[i]);
  return true;
}

// A number outside 0 to 1 is pulled to the nearer end instead of being refused: "1.7" gives 1 and
// "-0.2" gives 0. Text that is no number still fails.
bool readUnit(const std::string& text, double& out, std::string& error) {
  if (!parseNumber(text, out, error)) return false;
  out = std::clamp(out, 0.0, 1.0);
  return true;
}

// N is deduced from the field passed in, so the field's declaration decides how many numbers the
// text must hold. The optional is assigned after the full list has been read, so a refused text
// cannot turn an unset field into a set one.
template <size_t N>
bool readFloatArray(const std::string& text, std::optional<std::array<float, N>>& out,
                    std::string& error) {
  std::array<float, N> values{};
  if (!readFloats(text, N, values.data(), error)) return false;
  out = values;
  return true;
}

// As above, N comes from the field, but the parser writes straight into out, with no copy in
// between. Callers that must keep the old value on failure, or check the numbers first, pass a
// local array.
template <size_t N>
bool readDoubleArray(const std::string& text, std::array<double, N>& out, std::string& error) {
  return parseNumberList(text, N, out.data(), error);
}

// Anything but a whole number from 0 to 1 is refused. out is set just before returning true, so
// callers may dereference it after success and not otherwise.
bool readFlag(const std::string& t, std::optional<bool>& out, std::string& e) {
  long value = 0;
  if (!parseWhole(t, 0, 1, value, e)) return false;
  out = value != 0;
  return true;
}

// Past 2^32 times larger or smaller a picture shows nothing of the flame.
constexpr double largestZoom = 32;

// The number goes into f.zoom before its range is tested, so after a false return the flame may
// hold the refused value. The message spells out the limits by hand and has to change along with
// largestZoom.
bool readZoom(const std::string& t, Flame& f, std::string& e) {
  if (!parseNumber(t, f.zoom, e)) return false;
  if (std::fabs(f.zoom) <= largestZoom) return true;
  e = "'" + t + "' is not from -32 to 32";
  return false;
}

// Serves two table entries, "supersample" and "oversample". Both write the same field, so if an
// element carries both, the one read later decides. The range of 1 to 16 makes the cast from long
// lossless.
bool readSupersample(const std::string& t, Flame& f, std::string& e) {
  long factor = 0;
  if (!parseWhole(t, 1, 16, factor, e)) return false;
  f.supersample = static_cast<int>(factor);
  return true;
}

// The spatial filter kernels the field names; any other name means the Gaussian.
const char* const filterShapes[] = {"gaussian", "hermite",  "box",      "triangle", "bell",
                                    "bspline",  "lanczos3", "lanczos2", "mitchell", "blackman",
                                    "catrom",   "hamming",  "hanning",  "quadratic"};

// Compares the contents exactly, case included: "Gaussian" is not found, "gaussian" is.
bool isFilterShape(const std::string& name) {
  for (const char* shape : filterShapes)
    if (name == shape) return true;
  return false;
}

// Attributes of <flame>.
struct FlameAttribute {
  const char* name;
  bool (*read)(const std::string& text, Flame& flame, std::string& error);
};

// Each reader sees one attribute and cannot rely on others having been read. Rules that tie
// several together, such as estimator_minimum against estimator_radius, belong in checkWholeFlame.
const FlameAttribute flameAttributes[] = {
    {"name",
     [](const std::string& t, Flame& f, std::string&) {
       f.name = t;
       return true;
     }},
    {"size",
     [](const std::string& t, Flame& f, std::string& e) {
       std::array<double, 2> size{};
       if (!readDoubleArray(t, size, e)) return false;
       for (int i = 0; i < 2; ++i) {
         // The range tests come first, so the cast to int is reached with values that fit. The
         // last test catches fractions: 640.5 casts to 640, which differs, and is refused.
         if (size[i] < 1 || size[i] > 65536 || size[i] != static_cast<int>(size[i])) {
           e = "'" + t + "' is not two whole numbers from 1 to 65536";
           return false;
         }
         // Stored side by side as the loop goes: "800 0" has already set the width to 800 when the
         // second number is refused.
         f.size[i] = static_cast<int>(size[i]);
       }
       return true;
     }},
    {"center", [](const std::string& t, Flame& f,
                  std::string& e) { return readDoubleArray(t, f.center, e); }},
    {"scale",
     [](const std::string& t, Flame& f, std::string& e) {
       if (!parseNumber(t, f.scale, e)) return false;
       if (f.scale > 0) return true;
       e = "must be above 0";
       return false;
     }},
    {"rotate",
     [](const std::string& t, Flame& f, std::string& e) { return parseNumber(t, f.rotate, e); }},
    {"brightness", [](const std::string& t, Flame& f,
                      std::string& e) { return parseNumber(t, f.brightness, e); }},
    {"gamma",
     [](const std::string& t, Flame& f, std::string& e) { return parseNumber(t, f.gamma, e); }},
    {"vibrancy",
     [](const std::string& t, Flame& f, std::string& e) { return parseNumber(t, f.vibrancy, e); }},
    {"highlight_power", [](const std::string& t, Flame& f,
                           std::string& e) { return parseNumber(t, f.highlightPower, e); }},
    {"background",
     [](const std::string& t, Flame& f, std::string& e) {
       if (!readDoubleArray(t, f.background, e)) return false;
       // Channels out of range are clamped, not refused, so "2 0.5 -1" becomes 1, 0.5, 0.
       for (double& channel : f.background) channel = std::clamp(channel, 0.0, 1.0);
       return true;
     }},
    {"filter",
     [](const std::string& t, Flame& f, std::string& e) {
       double radius = 0;
       if (!parseNumber(t, radius, e)) return false;
       // Tested on a local, so a negative radius never reaches the flame. Zero is allowed.
       if (radius < 0) {
         e = "must be 0 or more";
         return false;
       }
       f.filter = radius;
       return true;
     }},
    {"quality",
     [](const std::string& t, Flame& f, std::string& e) { return parseNumber(t, f.quality, e); }},
    {"time",
     [](const std::string& t, Flame& f, std::string& e) { return parseNumber(t, f.time, e); }},
    {"cam_yaw",
     [](const std::string& t, Flame& f, std::string& e) { return parseNumber(t, f.camYaw, e); }},
    {"cam_pitch",
     [](const std::string& t, Flame& f, std::string& e) { return parseNumber(t, f.camPitch, e); }},
    {"cam_zpos",
     [](const std::string& t, Flame& f, std::string& e) { return parseNumber(t, f.camZpos, e); }},
    {"cam_persp",
     [](const std::string& t, Flame& f, std::string& e) { return parseNumber(t, f.camPersp, e); }},
    {"zoom", readZoom},
    {"gamma_threshold", [](const std::string& t, Flame& f,
                           std::string& e) { return parseNumber(t, f.gammaThreshold, e); }},
    {"estimator_radius",
     [](const std::string& t, Flame& f, std::string& e) {
       double radius = 0;
       if (!parseNumber(t, radius, e)) return false;
       // No sign check here: checkWholeFlame refuses a radius below 0, and applies its rules for
       // the minimum and the curve when the radius is above 0.
       f.estimatorRadius = radius;
       return true;
     }},
    {"estimator_minimum", [](const std::string& t, Flame& f,
                             std::string& e) { return parseNumber(t, f.estimatorMinimum, e); }},
    {"estimator_curve", [](const std::string& t, Flame& f,
                           std::string& e) { return parseNumber(t, f.estimatorCurve, e); }},
    {"supersample", readSupersample},
    {"oversample", readSupersample},
    {"passes",
     [](const std::string& t, Flame& f, std::string& e) {
       long passes = 0;
       if (!parseWhole(t, 1, 1000, passes, e)) return false;
       f.passes = static_cast<int>(passes);
       return true;
     }},
    {"filter_shape",
     [](const std::string& t, Flame& f, std::string&) {
       // An unknown shape does not fail the read; the name is dropped rather than stored, so later
       // code sees names from filterShapes or none.
       f.filterShape = isFilterShape(t) ? t : "";
       return true;
     }},
    {"palette_mode",
     [](const std::string& t, Flame& f, std::string&) {
       // The two comparisons together form the condition, since || binds tighter than ?:. As with
       // filter_shape, another name is dropped without an error.
       f.paletteMode = t == "step" || t == "linear" ? t : "";
       return true;
     }},
    {"emberlace_field_tone",
     [](const std::string& t, Flame& f, std::string& e) {
       std::optional<bool> flag;
       if (!readFlag(t, flag, e)) return false;
       // applyOtherToolDefaults sets this same field to true, so whichever of the two runs later
       // decides.
       f.fieldTone = *flag;
       return true;
     }},
};

// Our own attributes of <flame>, after the prefix "emberlace_".
struct ViewerAttribute {
  const char* name;
  bool (*read)(const std::string& text, ViewerState& viewer, std::string& error);
};

// NOTE: the parameters' own attributes are the table's (scene_parameters.h); "sliders" and
// "toggles" are the positional and key-code forms of files written before them.
const ViewerAttribute viewerAttributes[] = {
    {"palette",
     [](const std::string& t, ViewerState& v, std::string&) {
       // Any text is taken; whether a palette of that name exists is not checked here.
       v.paletteName = t;
       return true;
     }},
    {"camera", [](const std::string& t, ViewerState& v,
                  std::string& e) { return readFloatArray(t, v.camera, e); }},
    {"sliders",
     [](const std::string& t, ViewerState& v, std::string& e) {
       return readPositionalSliders(t, v.parameters, v.transformRows, e);
     }},
    {"transform_rows",
     [](const std::string& t, ViewerState& v, std::string& e) {
       std::vector<double> values;
       // This is an upper bound, with 64 the same limit that "transforms" has below. A shorter
       // list is accepted and replaces the former rows as a whole.
       if (!parseNumberVector(t, rowsPerTransform * 64, values, e)) return false;
       v.transformRows.assign(values.begin(), values.end());
       return true;
     }},
    {"toggles", [](const std::string& t, ViewerState& v,
                   std::string& e) { return readSwitchKeys(t, v.parameters, e); }},
    {"transforms",
     [](const std::string& t, ViewerState& v, std::string& e) {
       long value = 0;
       if (!parseWhole(t, 1, 64, value, e)) return false;
       v.transformCount = static_cast<int>(value);
       return true;
     }},
    {"grid",
     [](const std::string& t, ViewerState& v, std::string& e) {
       std::array<double, 2> grid{};
       if (!readDoubleArray(t, grid, e)) return false;
       for (double side : grid)
         if (side < 1 || side > 4096 || side != static_cast<int>(side)) {
           e = "'" + t + "' is not two whole numbers from 1 to 4096";
           return false;
         }
       // Assigned after both sides have passed, so a refused text leaves the grid as it was,
       // unlike the flame's size above.
       v.grid = std::array<int, 2>{static_cast<int>(grid[0]), static_cast<int>(grid[1])};
       return true;
     }},
};

// One number, or two of which the second is not used (older files).
bool readColor(const std::string& t, SceneTransform& x, std::string& e) {
  std::vector<double> values;
  if (!parseNumberVector(t, 2, values, e)) return false;
  // Guards values[0] below against a list without numbers.
  if (values.empty()) {
    e = "needs a number";
    return false;
  }
  // With "0.3 1" the colour is 0.3 and the 1 is dropped; "1.4" is clamped to 1.
  x.color = std::clamp(values[0], 0.0, 1.0);
  return true;
}

// A multiplier of 0 is allowed. The row's length cannot be compared with the number of xforms yet;
// checkWholeFlame does that and counts missing entries as 1. With three xforms of weight 1, the
// row "0 2" gives a total of 0 + 2 + 1 = 3.
bool readChaos(const std::string& t, SceneTransform& x, std::string& e) {
  if (!parseNumberVector(t, maxTransformCount, x.chaos, e)) return false;
  for (double multiplier : x.chaos)
    if (multiplier < 0) {
      e = "a multiplier is below 0";
      return false;
    }
  return true;
}

// Attributes of <xform> and <finalxform> other than variations.
struct TransformAttribute {
  const char* name;
  bool (*read)(const std::string& text, SceneTransform& transform, std::string& error);
};

// Two pairs of names share a field: "color_speed" and "symmetry" write colorSpeed, "opacity" and
// "plotmode" write opacity. Where both of a pair are present, the order of reading matters.
const TransformAttribute transformAttributes[] = {
    {"coefs", [](const std::string& t, SceneTransform& x,
                 std::string& e) { return readDoubleArray(t, x.coefs, e); }},
    {"post",
     [](const std::string& t, SceneTransform& x, std::string& e) {
       std::array<double, 6> post{};
       if (!readDoubleArray(t, post, e)) return false;
       // Copied from a local, so a failed read leaves x.post unchanged.
       x.post = post;
       return true;
     }},
    {"weight", [](const std::string& t, SceneTransform& x,
                  std::string& e) { return parseNumber(t, x.weight, e); }},
    {"color", readColor},
    {"color_speed", [](const std::string& t, SceneTransform& x,
                       std::string& e) { return readUnit(t, x.colorSpeed, e); }},
    {"opacity", [](const std::string& t, SceneTransform& x,
                   std::string& e) { return readUnit(t, x.opacity, e); }},
    {"symmetry",
     [](const std::string& t, SceneTransform& x, std::string& e) {
       double symmetry = 0;
       if (!parseNumber(t, symmetry, e)) return false;
       // Maps symmetry 1 to speed 0, 0 to 0.5 and -1 to 1. Values beyond are clamped: 3 would give
       // -1 and becomes 0.
       x.colorSpeed = std::clamp((1 - symmetry) / 2, 0.0, 1.0);
       return true;
     }},
    {"plotmode",
     [](const std::string& t, SceneTransform& x, std::string&) {
       // Other modes leave the opacity alone; they do not set it back to 1.
       if (t == "off") x.opacity = 0;
       return true;
     }},
    {"chaos", readChaos},
    {"emberlace_affine", [](const std::string& t, SceneTransform& x,
                            std::string& e) { return readFloatArray(t, x.affine, e); }},
    {"emberlace_post", [](const std::string& t, SceneTransform& x,
                          std::string& e) { return readFloatArray(t, x.post3d, e); }},
    {"emberlace_menu_variation",
     [](const std::string& t, SceneTransform& x, std::string& e) {
       std::optional<bool> flag;
       if (!readFlag(t, flag, e)) return false;
       x.menuVariation = *flag;
       return true;
     }},
    {"emberlace_values", [](const std::string& t, SceneTransform& x,
                            std::string& e) { return readFloatArray(t, x.values, e); }},
    {"emberlace_start", [](const std::string& t, SceneTransform& x,
                           std::string& e) { return readFloatArray(t, x.startValues, e); }},
    {"emberlace_goal", [](const std::string& t, SceneTransform& x,
                          std::string& e) { return readFloatArray(t, x.goalValues, e); }},
    {"emberlace_default_color",
     [](const std::string& t, SceneTransform& x, std::string& e) {
       std::optional<bool> flag;
       if (!readFlag(t, flag, e)) return false;
       x.defaultColor = *flag;
       return true;
     }},
};

// Transform attributes of other tools that are not variations; ignored without
// a word.
const char* const ignoredTransformAttributes[] = {
    "animate",   "symmetry",         "chaos",           "name",          "plotmode",
    "var_color", "motion_frequency", "motion_function", "motion_offset", "flatten",
};

// Works for any of the three tables, since it needs just a name member, and N follows the array,
// so a new entry needs no count updated. The first match wins. The pointer refers to a constant
// table and stays valid for the whole run.
template <typename Table, size_t N>
const Table* findEntry(const Table (&table)[N], const std::string& name) {
  for (const Table& entry : table)
    if (name == entry.name) return &entry;
  return nullptr;
}

}  // namespace

// A null result means the name is unknown, which is distinct from a reader returning false for a
// bad value.
FlameAttributeReader findFlameAttribute(const std::string& name) {
  const FlameAttribute* entry = findEntry(flameAttributes, name);
  return entry ? entry->read : nullptr;
}

// Expects the name with its "emberlace_" prefix already removed. The exception is
// "emberlace_field_tone", which sits in the flame table under its full name and is not found here.
ViewerAttributeReader findViewerAttribute(const std::string& name) {
  const ViewerAttribute* entry = findEntry(viewerAttributes, name);
  return entry ? entry->read : nullptr;
}

// Variation weights and their parameters give nullptr here; readVariationAttribute handles those.
TransformAttributeReader findTransformAttribute(const std::string& name) {
  const TransformAttribute* entry = findEntry(transformAttributes, name);
  return entry ? entry->read : nullptr;
}

// "symmetry", "chaos" and "plotmode" are in this list and also have readers in
// transformAttributes. A caller has to try findTransformAttribute first, or those three would be
// skipped instead of read.
bool isIgnoredTransformAttribute(const std::string& name) {
  for (const char* ignored : ignoredTransformAttributes)
    if (name == ignored) return true;
  return false;
}
