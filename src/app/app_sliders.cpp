// The one slider panel and its rows: nine per transform of the current set, then the
// program's parameters. Each row is bound to the variable it edits, and making a row writes
// its default into that variable.
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_internal.h"
#include "ui/ui.h"

namespace {

enum class RowKind { Float, Int, Vector };

// A program row. Rows marked keepCurrent take the variable's value as their default, so
// making them leaves the variable as it was.
struct ProgramRow {
  const char* label;
  RowKind kind;
  void* variable;
  bool keepCurrent;
  float defaultValue, minValue, maxValue, step;
};

void addProgramRow(SliderPanel* panel, const ProgramRow& row) {
  switch (row.kind) {
    case RowKind::Float: {
      float* variable = static_cast<float*>(row.variable);
      float initial = row.keepCurrent ? *variable : row.defaultValue;
      panel->add(
          new FloatSlider(row.label, variable, initial, row.minValue, row.maxValue, row.step));
      break;
    }
    case RowKind::Int: {
      int* variable = static_cast<int*>(row.variable);
      int initial = row.keepCurrent ? *variable : static_cast<int>(row.defaultValue);
      panel->add(new IntSlider(row.label, variable, initial, static_cast<int>(row.minValue),
                               static_cast<int>(row.maxValue), static_cast<int>(row.step)));
      break;
    }
    case RowKind::Vector:
      addVectorSliders(panel, row.label, row.defaultValue, row.defaultValue, row.defaultValue,
                       row.minValue, row.maxValue, row.step, static_cast<float*>(row.variable));
      break;
  }
}

}  // namespace

void addVectorSliders(SliderPanel* panel, const char* name, float x, float y, float z, float min,
                      float max, float step, float* values) {
  const float defaults[3] = {x, y, z};
  const char* const axes[3] = {" x", " y", " z"};
  for (int i = 0; i < 3; ++i)
    panel->add(
        new FloatSlider(std::string(name) + axes[i], &values[i], defaults[i], min, max, step));
}

void addTransformSliders(SliderPanel* panel, IfsTransform& transform) {
  addVectorSliders(panel, "rot", 0, 0, 0, 0, 360, 1, transform.rot);
  addVectorSliders(panel, "trans", 0, 0, 0, -2, 2, 0.1f, transform.trans);
  addVectorSliders(panel, "scale", 1, 1, 1, -2, 2, 0.01f, transform.scale);
}

SliderPanel* buildSliderPanel(TransformSet& currentSet, float* alpha) {
  SliderPanel* panel = new SliderPanel("");
  // NOTE: rows bind to set 0's transforms by address; the set is never reallocated.
  for (IfsTransform& transform : currentSet) addTransformSliders(panel, transform);

  const ProgramRow programRows[] = {
      {"min scale", RowKind::Float, &minScale, true, 0, 0, 1, 0.001f},
      {"max scale", RowKind::Float, &maxScale, true, 0, 0, 1, 0.001f},
      {"alpha", RowKind::Float, alpha, false, 0.1f, 0, 1, 0.01f},
      {"clear color", RowKind::Vector, clearColor, false, 0, 0, 1, 0.01f},
      {"lerp", RowKind::Float, &lerp, false, 0, 0, 1, 0.01f},
      {"lerp speed", RowKind::Float, &lerpSpeed, false, 0.01f, 0, 0.1f, 0.001f},
      {"rotate speed", RowKind::Float, &rotateSpeed, false, 0.5f, 0, 20, 0.001f},
      {"exposure", RowKind::Float, &exposure, true, 0, 0, 5, 0.001f},
      // NOTE: a flame from another tool's file shows its own gamma here, up to 10.
      {"gamma", RowKind::Float, &displayGamma, true, 0, 0, 10, 0.001f},
      {"glow", RowKind::Float, &glow, true, 0, 0, 1, 0.01f},
      {"iterations", RowKind::Int, &iterations, true, 0, 1, 50, 1},
      {"skip iterations", RowKind::Int, &skipIterations, true, 0, 0, 20, 1},
      {"symmetry", RowKind::Int, &symmetryCount, true, 0, 1, 10, 1},
      // Flame tone mapping; these follow the rows above so that those keep their places.
      {"brightness", RowKind::Float, &brightness, true, 0, 0, 20, 0.01f},
      {"vibrancy", RowKind::Float, &vibrancy, true, 0, 0, 1, 0.01f},
      {"highlight power", RowKind::Float, &highlightPower, true, 0, -1, 5, 0.01f},
      {"gamma threshold", RowKind::Float, &gammaThreshold, true, 0, 0, 1, 0.001f},
  };
  for (const ProgramRow& row : programRows) addProgramRow(panel, row);
  return panel;
}

namespace {

template <typename T>
bool clampToRow(const Slider* row, float& value, std::vector<std::string>& warnings) {
  const auto* numeric = dynamic_cast<const NumericSlider<T>*>(row);
  if (!numeric) return false;
  const float low = static_cast<float>(numeric->minValue);
  const float high = static_cast<float>(numeric->maxValue);
  if (value >= low && value <= high) return true;
  const float clamped = value < low ? low : high;
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << "the scene's " << row->name << " " << value << " is outside " << low << " to " << high
       << "; using " << clamped;
  warnings.push_back(text.str());
  value = clamped;
  return true;
}

}  // namespace

std::vector<float> clampToRowRanges(const SliderPanel& panel, std::vector<float> values,
                                    std::vector<std::string>& warnings) {
  size_t next = 0;
  for (const Slider* row : panel.entries) {
    if (next == values.size()) break;
    if (clampToRow<float>(row, values[next], warnings) ||
        clampToRow<int>(row, values[next], warnings))
      ++next;
  }
  return values;
}

void createSliders() {
  sliderPanel = buildSliderPanel(ifsSystem->transformSets[0], &ifsSystem->alpha);
}
