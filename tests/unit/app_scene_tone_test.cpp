// Opening a flame sets the tone rows: from another tool's file tone-mapped as that tool does,
// the file's own values (brightness 4 and gamma 4 stay 4) with its estimator and filter; from
// one of ours, our own curve again, whatever was open before; saving writes them back alike.
#include <gtest/gtest.h>

#include "app_fake_host.h"
#include "post/field_kernels.h"
#include "post/tone_mapping.h"
#include "scene/scene.h"
#include "ui/ui.h"

namespace {

class SceneTone : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    app.sliderPanel = buildSliderPanel(app, particles.transformSets[0]);
  }
  void TearDown() override {
    for (Slider* row : app.sliderPanel->entries) delete row;
    delete app.sliderPanel;
    app.sliderPanel = nullptr;
    ShellTest::TearDown();
  }
  static Flame fieldFlame() {
    Flame flame;
    flame.fieldTone = true;
    flame.brightness = 4;
    flame.gamma = 4;
    flame.gammaThreshold = 0.05;
    flame.vibrancy = 0.5;
    flame.highlightPower = 1;
    flame.filterShape = "bspline";
    return flame;
  }
};

TEST_F(SceneTone, AnotherToolsFileKeepsItsOwnValues) {
  applyScene(app, fieldFlame());
  EXPECT_TRUE(app.fieldTone.on);
  EXPECT_FLOAT_EQ(app.brightness, 4);
  EXPECT_FLOAT_EQ(app.displayGamma, 4);
  EXPECT_FLOAT_EQ(app.gammaThreshold, 0.05f);
  EXPECT_FLOAT_EQ(app.vibrancy, 0.5f);
  EXPECT_FLOAT_EQ(app.highlightPower, 1);
  // Absent attributes take the other tool's defaults: its estimator on, its filter.
  EXPECT_FLOAT_EQ(app.fieldTone.estimatorRadius, 9);
  EXPECT_FLOAT_EQ(app.fieldTone.estimatorCurve, 0.4f);
  EXPECT_FLOAT_EQ(app.renderFilterRadius, 0.5f);
  EXPECT_EQ(app.fieldTone.filterShape, filterShapeIndex("bspline"));
  EXPECT_EQ(app.sliderPanel->byName["gamma"]->valueText(), "4");
  EXPECT_EQ(app.sliderPanel->byName["brightness"]->valueText(), "4");

  const Flame saved = captureScene(app);
  EXPECT_TRUE(saved.fieldTone);
  EXPECT_DOUBLE_EQ(saved.brightness, 4);
  EXPECT_DOUBLE_EQ(saved.gamma, 4);
  EXPECT_NEAR(saved.gammaThreshold, 0.05, 1e-7);
  EXPECT_EQ(saved.filterShape, "bspline");
  EXPECT_EQ(saved.estimatorRadius, 9.0);

  Flame estimatorOff = fieldFlame();
  estimatorOff.estimatorRadius = 0;
  applyScene(app, estimatorOff);
  EXPECT_FLOAT_EQ(app.fieldTone.estimatorRadius, 0);
}

TEST_F(SceneTone, OurOwnScenesGetOurCurveBack) {
  applyScene(app, fieldFlame());
  Flame ours;  // written before the gamma threshold had a row
  for (const SceneParameter& parameter : sceneParameters())
    if (parameter.panelRow && std::string(parameter.name) != "gamma threshold")
      ours.viewer.parameters[parameter.name].numbers.assign(
          parameter.kind == ParameterKind::Colour ? 3 : 1, 0.5f);
  applyScene(app, ours);
  EXPECT_FALSE(app.fieldTone.on);
  EXPECT_FLOAT_EQ(app.gammaThreshold, defaultGammaThreshold);
  EXPECT_FLOAT_EQ(app.renderFilterRadius, defaultFilterRadius);

  Flame theirs;  // another tool's, on our own curve
  theirs.brightness = 2;
  theirs.gamma = 2;
  applyScene(app, theirs);
  EXPECT_FLOAT_EQ(app.brightness, 0.5f);
  EXPECT_FLOAT_EQ(app.displayGamma, 0.5f);
}

}  // namespace
