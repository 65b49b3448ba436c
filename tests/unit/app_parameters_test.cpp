// The scene parameters bound to the program: each has its variable; a change of a picture
// parameter restarts refinement and a change of a display parameter does not; and a scene
// captured with every parameter away from its default, from views other than the start view,
// written, read and applied to a program back at its start gives the same program again.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app_fake_host.h"
#include "scene/scene.h"

namespace {

// A value of the parameter that is neither current nor its default, inside its range.
ParameterValue otherValue(const SceneParameter& parameter, const ParameterValue& current) {
  ParameterValue other = current;
  if (parameter.kind == ParameterKind::Variation) {
    const int now = variationIndexByName(current.name);
    other.name = IfsSystem::variationName(now == 5 || parameter.defaultValue == 5 ? 6 : 5);
    return other;
  }
  for (size_t i = 0; i < other.numbers.size(); ++i) {
    float& number = other.numbers[i];
    const float low = parameter.minValue, span = parameter.maxValue - parameter.minValue;
    for (float fraction : {0.3f + 0.1f * i, 0.7f + 0.1f * i}) {
      number = low + span * fraction;
      if (parameter.kind != ParameterKind::Real && parameter.kind != ParameterKind::Colour)
        number = std::round(number);
      if (number != current.numbers[i] && number != parameter.defaultValue) break;
    }
  }
  return other;
}

using Parameters = ShellTest;

TEST_F(Parameters, EachHasTheVariableOfItsKind) {
  for (const SceneParameter& parameter : sceneParameters()) {
    SCOPED_TRACE(parameter.name);
    const ParameterVariable variable = parameterVariable(app, parameter);
    const bool real =
        parameter.kind == ParameterKind::Real || parameter.kind == ParameterKind::Colour;
    const bool whole =
        parameter.kind == ParameterKind::Whole || parameter.kind == ParameterKind::Variation;
    EXPECT_EQ(variable.real != nullptr, real);
    EXPECT_EQ(variable.whole != nullptr, whole);
    EXPECT_EQ(variable.flag != nullptr, parameter.kind == ParameterKind::Switch);
  }
}

// NOTE: leaving a picture parameter out of the fingerprint (the variation, the point size)
// would let refinement add samples of the old picture to the new one.
TEST_F(Parameters, PictureParametersRestartRefinementAndDisplayOnesDoNot) {
  // What the display re-reads from the accumulated image, and nothing else.
  const std::set<std::string> display = {
      "exposure",        "gamma",           "glow",           "brightness",         "vibrancy",
      "highlight power", "gamma threshold", "show glow",      "density estimation", "show sliders",
      "show grid",       "show textures",   "show transforms"};
  std::set<std::string> displayInTable;
  for (const SceneParameter& parameter : sceneParameters())
    if (parameter.effect == ParameterEffect::Display) displayInTable.insert(parameter.name);
  EXPECT_EQ(displayInTable, display);

  for (const SceneParameter& parameter : sceneParameters()) {
    SCOPED_TRACE(parameter.name);
    const ParameterValue before = parameterValue(app, parameter);
    const std::uint64_t print = sceneFingerprint(app);
    setParameterValue(app, parameter, otherValue(parameter, before));
    ASSERT_NE(parameterValue(app, parameter), before);
    EXPECT_EQ(sceneFingerprint(app) != print, parameter.effect == ParameterEffect::Picture);
    setParameterValue(app, parameter, before);
    EXPECT_EQ(sceneFingerprint(app), print);
  }
}

struct View {
  const char* what;
  float translation[3], rotation[3];
};
const View views[] = {
    {"orbited", {0, 0, -5}, {35, -120, 10}},
    {"zoomed close to the plane", {0, 0, -0.25f}, {0, 0, 0}},
    {"panned", {1.25f, -0.75f, -4}, {0, 0, 0}},
};

TEST_F(Parameters, AScenesCaptureAndApplyRoundTripFromAnyView) {
  app.varnHardware = true;  // so that float rendering may be on
  for (const View& view : views) {
    SCOPED_TRACE(view.what);
    std::map<std::string, ParameterValue> set;
    for (const SceneParameter& parameter : sceneParameters()) {
      ParameterValue start = parameterValue(app, parameter);
      start.numbers.assign(start.numbers.size(), parameter.defaultValue);
      set[parameter.name] = otherValue(parameter, start);
      setParameterValue(app, parameter, set[parameter.name]);
    }
    for (int i = 0; i < 3; ++i) {
      app.cameraTranslation[i] = view.translation[i];
      app.cameraRotation[i] = view.rotation[i];
    }
    app.transformCount = 4;  // the stand-in's set holds four, and opening a scene counts them
    const std::string text = formatFlames({captureScene(app)});

    startAgain();
    app.varnHardware = true;
    particles.alpha = 0.2f;
    particles.pointSize = 1;
    std::vector<Flame> flames;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(parseFlames(text.data(), text.size(), flames, warnings, error)) << error;
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    applyScene(app, flames[0]);

    for (const SceneParameter& parameter : sceneParameters())
      EXPECT_EQ(parameterValue(app, parameter), set[parameter.name]) << parameter.name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(app.cameraTranslation[i], view.translation[i]);
      EXPECT_EQ(app.cameraRotation[i], view.rotation[i]);
    }
    EXPECT_EQ(formatFlames({captureScene(app)}), text);
    startAgain();
  }
}

}  // namespace
