// The table of scene parameters as files see it: names and attributes that tell parameters
// apart, values past a range clamped on load with one line each, and the positional and
// key-code forms of older files read into the same named values (the named ones winning).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "scene/scene.h"
#include "scene_text.h"

namespace {

TEST(SceneParameters, NamesAndAttributesAreOneEachAndDefaultsLieInTheirRanges) {
  std::set<std::string> names, attributes;
  for (const SceneParameter& parameter : sceneParameters()) {
    SCOPED_TRACE(parameter.name);
    EXPECT_TRUE(names.insert(parameter.name).second);
    EXPECT_TRUE(attributes.insert(parameter.attribute).second);
    EXPECT_EQ(std::string(parameter.attribute).rfind("emberlace_", 0), 0u);
    EXPECT_EQ(findParameterAttribute(parameter.attribute), &parameter);
    if (parameter.kind == ParameterKind::Variation) continue;
    EXPECT_GE(parameter.defaultValue, parameter.minValue);
    EXPECT_LE(parameter.defaultValue, parameter.maxValue);
    EXPECT_EQ(parameter.panelRow, parameter.step > 0);
  }
  // The viewer's other attributes are not parameters.
  for (const char* other : {"palette", "camera", "transforms", "grid", "sliders", "toggles"})
    EXPECT_EQ(findParameterAttribute(std::string("emberlace_") + other), nullptr) << other;
}

TEST(SceneParameters, TheFileFormatsPageNamesEveryAttribute) {
  std::ifstream in(std::string(EMBERLACE_SOURCE_DIR) + "/docs/flame-files.md");
  std::stringstream page;
  page << in.rdbuf();
  ASSERT_FALSE(page.str().empty());
  for (const SceneParameter& parameter : sceneParameters())
    EXPECT_NE(page.str().find(std::string("`") + parameter.attribute + "`"), std::string::npos)
        << parameter.attribute;
}

// One rule on load: each number past its parameter's range becomes the nearest end of it,
// with one line naming it (a million iterations would stall the viewer).
TEST(SceneParameters, ValuesPastTheirRangesAreClampedWithOneLineEach) {
  const Parsed parsed = parse(flameWith(
      "emberlace_iterations=\"1000000\" emberlace_lerp_speed=\"-0.5\" "
      "emberlace_clear_color=\"0.5 2 0\" emberlace_render_mode=\"9\" emberlace_alpha=\"0.5\"",
      "<xform coefs=\"1 0 0 1 0 0\"/>"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const ViewerState& viewer = parsed.flames[0].viewer;
  EXPECT_EQ(viewer.find("iterations")->numbers, std::vector<float>{50});
  EXPECT_EQ(viewer.find("lerp speed")->numbers, std::vector<float>{0});
  EXPECT_EQ(viewer.find("clear color")->numbers, (std::vector<float>{0.5f, 1, 0}));
  EXPECT_EQ(viewer.find("render mode")->numbers, std::vector<float>{3});
  EXPECT_EQ(viewer.find("alpha")->numbers, std::vector<float>{0.5f});
  const std::set<std::string> warnings(parsed.warnings.begin(), parsed.warnings.end());
  EXPECT_EQ(warnings, (std::set<std::string>{
                          "the scene's iterations 1e+06 is outside 1 to 50; using 50",
                          "the scene's lerp speed -0.5 is outside 0 to 0.1; using 0",
                          "the scene's clear color y 2 is outside 0 to 1; using 1",
                          "the scene's render mode 9 is outside 0 to 3; using 3",
                      }));
}

TEST(SceneParameters, AValueThatIsNoneOfItsKindIsRefusedWithItsAttribute) {
  const std::pair<const char*, const char*> cases[] = {
      {"emberlace_iterations=\"2.5\"", "emberlace_iterations"},
      {"emberlace_clear_color=\"0.5 0.5\"", "emberlace_clear_color"},
      {"emberlace_show_grid=\"yes\"", "emberlace_show_grid"},
      {"emberlace_variation=\"no_such_variation\"", "emberlace_variation"},
  };
  for (const auto& [attribute, name] : cases) {
    SCOPED_TRACE(attribute);
    const Parsed parsed = parse(flameWith(attribute, "<xform coefs=\"1 0 0 1 0 0\"/>"));
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.error.find(name), std::string::npos) << parsed.error;
  }
}

// Older files: nine rows for each of four transforms, then the program's rows in the panel's
// order of then (a file written before the gamma threshold had a row has one fewer); the
// switches by the key codes that were on.
TEST(SceneParameters, OldPositionalAndKeyCodeFormsStillRead) {
  std::string rows;
  for (int i = 0; i < 36; ++i) rows += std::to_string(i % 9) + " ";
  rows += "0.25 0.75 0.3 0.1 0.2 0.3 0.5 0.05 2 1.5 0.4 0.6 12 4 5 2 0.5 3";
  const Parsed parsed = parse(
      flameWith("emberlace_sliders=\"" + rows + "\" emberlace_toggles=\"27 97 104 108 111 122\"",
                "<xform coefs=\"1 0 0 1 0 0\"/>"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.warnings.size(), 6u);  // trans 3 4 5 and scale 6 7 8 past 2, one line each
  const ViewerState& viewer = parsed.flames[0].viewer;
  const std::pair<const char*, std::vector<float>> expected[] = {
      {"min scale", {0.25f}},     {"max scale", {0.75f}},
      {"alpha", {0.3f}},          {"clear color", {0.1f, 0.2f, 0.3f}},
      {"lerp", {0.5f}},           {"lerp speed", {0.05f}},
      {"rotate speed", {2}},      {"exposure", {1.5f}},
      {"gamma", {0.4f}},          {"glow", {0.6f}},
      {"iterations", {12}},       {"skip iterations", {4}},
      {"symmetry", {5}},          {"brightness", {2}},
      {"vibrancy", {0.5f}},       {"highlight power", {3}},
      {"animation", {1}},         {"show sliders", {1}},
      {"line smoothing", {1}},    {"show glow", {1}},
      {"blending", {0}},          {"interpolation", {0}},
      {"density estimation", {0}}};
  for (const auto& [name, numbers] : expected) {
    SCOPED_TRACE(name);
    ASSERT_NE(viewer.find(name), nullptr);
    EXPECT_EQ(viewer.find(name)->numbers, numbers);
  }
  EXPECT_EQ(viewer.find("gamma threshold"), nullptr);
  ASSERT_EQ(viewer.transformRows.size(), 36u);
  EXPECT_EQ(viewer.transformRows[8 + 9], 2);  // scale z of the second transform, clamped
}

TEST(SceneParameters, NamedValuesWinOverTheOldFormsInEitherOrder) {
  std::string rows;
  for (int i = 0; i < 36 + 3; ++i) rows += "0.5 ";  // up to alpha
  for (const std::string& attributes :
       {"emberlace_alpha=\"0.25\" emberlace_sliders=\"" + rows + "\"",
        "emberlace_sliders=\"" + rows + "\" emberlace_alpha=\"0.25\"",
        std::string("emberlace_toggles=\"97\" emberlace_animation=\"0\" emberlace_alpha=\"0.25\""),
        std::string(
            "emberlace_animation=\"0\" emberlace_toggles=\"97\" emberlace_alpha=\"0.25\"")}) {
    SCOPED_TRACE(attributes);
    const Parsed parsed = parse(flameWith(attributes, "<xform coefs=\"1 0 0 1 0 0\"/>"));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const ViewerState& viewer = parsed.flames[0].viewer;
    EXPECT_EQ(viewer.find("alpha")->numbers, std::vector<float>{0.25f});
    if (const ParameterValue* animation = viewer.find("animation"))
      EXPECT_EQ(animation->numbers, std::vector<float>{0});
  }
}

}  // namespace
