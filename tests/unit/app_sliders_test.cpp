// The slider table: the 55 rows in order (the first 51 as they always were, then the four
// tone-mapping rows) with their labels, bounds and types, the defaults
// they write into the variables they are bound to, and the binding itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fake_host.h"
#include "ui/ui.h"

namespace {

// Builds the slider panel over a set of four transforms and a fake app, then reads it back by row
// index. The two constant tables hold what each row should be; the nine transform rows repeat for
// each transform, so 4 * 9 = 36 rows come before the 19 of the program, and index 36 + i means
// programRows[i]. Each test calls build() itself, so it can set variables first: building
// overwrites some of them and keeps others. The fixture owns the panel and its rows, which write
// straight into app, set and alpha.
struct Row {
  const char* label;
  // Picks the type expectRow casts to: int for the three counts, float for the rest.
  bool isInt;
  float minValue, maxValue, step;
};

const Row transformRows[9] = {
    {"rot x", false, 0, 360, 1},      {"rot y", false, 0, 360, 1},
    {"rot z", false, 0, 360, 1},      {"trans x", false, -2, 2, 0.1f},
    {"trans y", false, -2, 2, 0.1f},  {"trans z", false, -2, 2, 0.1f},
    {"scale x", false, -2, 2, 0.01f}, {"scale y", false, -2, 2, 0.01f},
    {"scale z", false, -2, 2, 0.01f},
};

const Row programRows[19] = {
    {"min scale", false, 0, 1, 0.001f},
    {"max scale", false, 0, 1, 0.001f},
    {"alpha", false, 0, 1, 0.01f},
    {"clear color x", false, 0, 1, 0.01f},
    {"clear color y", false, 0, 1, 0.01f},
    {"clear color z", false, 0, 1, 0.01f},
    {"lerp", false, 0, 1, 0.01f},
    {"lerp speed", false, 0, 0.1f, 0.001f},
    {"rotate speed", false, 0, 20, 0.001f},
    {"exposure", false, 0, 5, 0.001f},
    {"gamma", false, 0, 10, 0.001f},
    {"glow", false, 0, 1, 0.01f},
    {"iterations", true, 1, 50, 1},
    {"skip iterations", true, 0, 20, 1},
    {"symmetry", true, 1, 10, 1},
    {"brightness", false, 0, 20, 0.01f},
    {"vibrancy", false, 0, 1, 0.01f},
    {"highlight power", false, -1, 5, 0.01f},
    {"gamma threshold", false, 0, 1, 0.001f},
};

class SliderTable : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    alpha = 0.2f;  // as the particle system starts
    // Values unlike the defaults 0, 0 and 1, so the test of defaults can tell a written row from
    // an untouched one.
    for (IfsTransform& transform : set) {
      for (int axis = 0; axis < 3; ++axis) {
        transform.rot[axis] = 33;
        transform.trans[axis] = 1.5f;
        transform.scale[axis] = 0.25f;
      }
    }
  }
  // A test may end before build() and leave panel null; the loop then runs over an empty list.
  // Rows go before the panel, because the list of them lives in it.
  void TearDown() override {
    for (Slider* row : panel ? panel->entries : std::vector<Slider*>()) delete row;
    delete panel;
    ShellTest::TearDown();
  }
  // Call it once in a test: a second call would overwrite the only pointer through which TearDown
  // frees the first panel.
  SliderPanel* build() { return panel = buildSliderPanel(app, set); }

  TransformSet set = TransformSet(4);
  float& alpha = particles.alpha;
  SliderPanel* panel = nullptr;
};

template <typename T>
void expectRow(Slider* slider, const Row& row) {
  // A row of the wrong type gives null. ASSERT_NE then leaves this helper, not the calling test,
  // so the other rows are still checked.
  auto* numeric = dynamic_cast<NumericSlider<T>*>(slider);
  ASSERT_NE(numeric, nullptr) << row.label;
  EXPECT_EQ(numeric->name, row.label);
  EXPECT_FLOAT_EQ(static_cast<float>(numeric->minValue), row.minValue) << row.label;
  EXPECT_FLOAT_EQ(static_cast<float>(numeric->maxValue), row.maxValue) << row.label;
  EXPECT_FLOAT_EQ(static_cast<float>(numeric->step), row.step) << row.label;
}

TEST_F(SliderTable, FiftyFiveRowsInOrderWithTheirBounds) {
  build();
  // Fatal, since the loops below index up to 36 + 18 = 54.
  ASSERT_EQ(panel->entries.size(), 55u);
  for (int i = 0; i < 36; ++i) expectRow<float>(panel->entries[i], transformRows[i % 9]);
  for (int i = 0; i < 19; ++i) {
    const Row& row = programRows[i];
    if (row.isInt)
      expectRow<int>(panel->entries[36 + i], row);
    else
      expectRow<float>(panel->entries[36 + i], row);
  }
  EXPECT_EQ(panel->current, 0);
}

TEST_F(SliderTable, RowsWriteTheirDefaultsOrKeepTheCurrentValue) {
  app.minScale = 0.2f;
  app.maxScale = 0.9f;
  app.lerp = 0.7f;
  app.lerpSpeed = 0.05f;
  app.rotateSpeed = 3;
  app.exposure = 2;
  app.displayGamma = 0.4f;
  app.glow = 0.3f;
  app.iterations = 12;
  app.skipIterations = 25;  // past the row's maximum: kept all the same
  app.symmetryCount = 4;
  app.clearColor[1] = 0.5f;
  app.brightness = 2.5f;  // as a flame file may have set them before the panel is made
  app.vibrancy = 0.25f;
  app.highlightPower = -1;
  build();
  for (const IfsTransform& transform : set) {
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(transform.rot[axis], 0);
      EXPECT_EQ(transform.trans[axis], 0);
      EXPECT_EQ(transform.scale[axis], 1);
    }
  }
  EXPECT_FLOAT_EQ(alpha, 0.1f);
  EXPECT_FLOAT_EQ(app.clearColor[1], 0);
  EXPECT_FLOAT_EQ(app.lerp, 0);
  EXPECT_FLOAT_EQ(app.lerpSpeed, 0.01f);
  EXPECT_FLOAT_EQ(app.rotateSpeed, 0.5f);
  // From here on the values set before build() survive, unlike those above, which the build
  // replaced with the rows' own defaults.
  EXPECT_FLOAT_EQ(app.minScale, 0.2f);
  EXPECT_FLOAT_EQ(app.maxScale, 0.9f);
  EXPECT_FLOAT_EQ(app.exposure, 2);
  EXPECT_FLOAT_EQ(app.displayGamma, 0.4f);
  EXPECT_FLOAT_EQ(app.glow, 0.3f);
  EXPECT_EQ(app.iterations, 12);
  EXPECT_EQ(app.skipIterations, 25);
  EXPECT_EQ(app.symmetryCount, 4);
  EXPECT_FLOAT_EQ(app.brightness, 2.5f);
  EXPECT_FLOAT_EQ(app.vibrancy, 0.25f);
  EXPECT_FLOAT_EQ(app.highlightPower, -1);
  // A kept value is also the row's default.
  panel->entries[36]->reset();
  EXPECT_FLOAT_EQ(app.minScale, 0.2f);
}

TEST_F(SliderTable, StartValuesShownOnTheFirstFrame) {
  build();
  const std::pair<int, const char*> shown[] = {{38, "0.1"}, {43, "0.01"}, {44, "0.5"},
                                               {48, "10"},  {49, "5"},    {50, "3"}};
  for (const auto& [index, text] : shown)
    EXPECT_EQ(panel->entries[index]->valueText(), text) << panel->entries[index]->name;
}

TEST_F(SliderTable, RowsEditTheVariablesThemselves) {
  build();
  panel->entries[9 + 6]->setPosition(1);  // "scale x" of transform 1
  // A position from 0 to 1 spans the row's range: -2 + 1 * 4 = 2.
  EXPECT_FLOAT_EQ(set[1].scale[0], 2);
  panel->entries[46]->setPosition(0.4f);  // "gamma": a file's own gamma 4 fits
  EXPECT_FLOAT_EQ(app.displayGamma, 4);
  panel->entries[38]->increment();  // "alpha"
  EXPECT_FLOAT_EQ(alpha, 0.11f);
  panel->entries[49]->setPosition(0);  // "skip iterations"
  EXPECT_EQ(app.skipIterations, 0);
  panel->entries[52]->setPosition(0.5f);  // "vibrancy"
  EXPECT_FLOAT_EQ(app.vibrancy, 0.5f);
  panel->entries[54]->setPosition(0.5f);  // "gamma threshold"
  EXPECT_FLOAT_EQ(app.gammaThreshold, 0.5f);
  // Repeated transform labels name the last transform's row.
  panel->byName["rot x"]->setPosition(0.5f);
  // Halfway along 0 to 360; transform 0 keeps the 0 that the build gave it.
  EXPECT_FLOAT_EQ(set[3].rot[0], 180);
  EXPECT_FLOAT_EQ(set[0].rot[0], 0);
}

}  // namespace
