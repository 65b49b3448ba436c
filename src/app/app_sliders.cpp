// The one slider panel and its rows: nine per transform of the current set, then a row for each
// scene parameter that has one (scene/scene_parameters.h), in the table's order. Each row is
// bound to the variable it edits, and making a row writes its default into that variable.
#include <string>

#include "app/app_internal.h"
#include "scene/scene_parameters.h"
#include "ui/ui.h"

namespace {

void addParameterRow(AppState& app, SliderPanel* panel, const SceneParameter& parameter) {
  const ParameterVariable variable = parameterVariable(app, parameter);
  const float low = parameter.minValue, high = parameter.maxValue, step = parameter.step;
  switch (parameter.kind) {
    case ParameterKind::Real: {
      const float initial = parameter.keepsCurrent ? *variable.real : parameter.defaultValue;
      panel->add(new FloatSlider(parameter.name, variable.real, initial, low, high, step));
      break;
    }
    case ParameterKind::Whole: {
      const int initial =
          parameter.keepsCurrent ? *variable.whole : static_cast<int>(parameter.defaultValue);
      panel->add(new IntSlider(parameter.name, variable.whole, initial, static_cast<int>(low),
                               static_cast<int>(high), static_cast<int>(step)));
      break;
    }
    case ParameterKind::Colour: {
      const float initial = parameter.defaultValue;
      addVectorSliders(panel, parameter.name, initial, initial, initial, low, high, step,
                       variable.real);
      break;
    }
    default: break;  // switches and names have no row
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
  float* const values[3] = {transform.rot, transform.trans, transform.scale};
  for (int i = 0; i < 3; ++i) {
    const TransformRowGroup& group = transformRowGroups[i];
    const float initial = group.defaultValue;
    addVectorSliders(panel, group.name, initial, initial, initial, group.minValue, group.maxValue,
                     group.step, values[i]);
  }
}

SliderPanel* buildSliderPanel(AppState& app, TransformSet& currentSet) {
  SliderPanel* panel = new SliderPanel("");
  // NOTE: rows bind to set 0's transforms by address; the set is never reallocated.
  for (IfsTransform& transform : currentSet) addTransformSliders(panel, transform);
  for (const SceneParameter& parameter : sceneParameters())
    if (parameter.panelRow) addParameterRow(app, panel, parameter);
  return panel;
}

void createSliders(AppState& app) {
  app.sliderPanel = buildSliderPanel(app, app.ifsSystem->transformSets[0]);
}
