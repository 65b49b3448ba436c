// Slider logic without GL: value text, steps and clamps, fractions of the range, the list's
// selection, and the panel's hit tests, drags and special keys against a small panel.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "ui/ui.h"

namespace {

// Three significant digits means that 20/3 shows as 6.67, and that 1234.5 no longer fits in plain
// notation and turns into 1.23e+03. Integers bypass that limit, so 123456 comes out whole.
TEST(NumericSlider, ValueTextHasThreeSignificantDigits) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {{0.5f, "0.5"},       {360, "360"}, {0.001f, "0.001"},
                        {20.0f / 3, "6.67"}, {-2, "-2"},   {1234.5f, "1.23e+03"}};
  for (const Case& c : cases) {
    FloatSlider slider("f", nullptr, c.value, -10000, 10000, 1);
    EXPECT_EQ(slider.valueText(), c.text) << c.value;
  }
  IntSlider ten("i", nullptr, 10, 0, 100, 1);
  EXPECT_EQ(ten.valueText(), "10");
  IntSlider large("i", nullptr, 123456, 0, 1000000, 1);
  EXPECT_EQ(large.valueText(), "123456");
}

// The default replaces whatever the variable held, here 42. With a null variable the slider points
// value at its own ownValue, so reading through value works either way.
TEST(NumericSlider, ConstructionWritesTheDefaultIntoTheVariable) {
  float bound = 42;
  FloatSlider slider("alpha", &bound, 0.1f, 0, 1, 0.01f);
  EXPECT_EQ(slider.value, &bound);
  EXPECT_FLOAT_EQ(bound, 0.1f);

  IntSlider unbound("n", nullptr, 7, 0, 9, 1);
  EXPECT_EQ(unbound.value, &unbound.ownValue);
  EXPECT_EQ(unbound.ownValue, 7);
}

TEST(NumericSlider, StepsStopAtTheEndsOfTheRange) {
  struct Case {
    float start;
    bool up;
    float expected;
  };
  const Case cases[] = {
      {0.995f, true, 1}, {0.5f, true, 0.51f}, {0, false, 0}, {0.005f, false, 0}, {1, true, 1},
  };
  // The constructor writes its default into the variable, so the starting value has to be assigned
  // after the slider is built. From 0.995 a step of 0.01 would reach 1.005, and the clamp makes it
  // 1.
  for (const Case& c : cases) {
    float value = 0;
    FloatSlider slider("f", &value, 0, 0, 1, 0.01f);
    value = c.start;
    c.up ? slider.increment() : slider.decrement();
    EXPECT_FLOAT_EQ(value, c.expected) << c.start << (c.up ? " up" : " down");
  }

  int count = 0;
  IntSlider slider("i", &count, 49, 1, 50, 1);
  // The first step reaches 50, and the second must leave it there.
  slider.increment();
  slider.increment();
  EXPECT_EQ(count, 50);
  count = 2;
  slider.decrement();
  slider.decrement();
  EXPECT_EQ(count, 1);
}

TEST(NumericSlider, ResetRestoresTheDefault) {
  float value = 0;
  FloatSlider slider("f", &value, 0.25f, 0, 1, 0.01f);
  value = 0.9f;
  slider.reset();
  EXPECT_FLOAT_EQ(value, 0.25f);
}

TEST(NumericSlider, IntPositionTruncatesTowardZeroAndIsNotClamped) {
  struct Case {
    int min, max;
    float t;
    int expected;
  };
  const Case cases[] = {
      {1, 50, 0, 1},     {1, 50, 0.97f, 48},  {1, 50, 0.98f, 49}, {1, 50, 0.9999f, 49},
      {1, 50, 1, 50},    {-5, 5, 0.46f, 0},   {-5, 5, 0.44f, 0},  {-5, 5, 0.39f, -1},
      {0, 10, 1.5f, 15}, {0, 10, -0.25f, -2},
  };
  for (const Case& c : cases) {
    int value = 0;
    IntSlider slider("i", &value, c.min, c.min, c.max, 1);
    slider.setPosition(c.t);
    EXPECT_EQ(value, c.expected) << c.min << ".." << c.max << " at " << c.t;
  }
}

TEST(NumericSlider, FloatPositionIsTheFractionOfTheRange) {
  float value = 0;
  FloatSlider slider("rot", &value, 0, 0, 360, 1);
  slider.setPosition(0.5f);
  EXPECT_FLOAT_EQ(value, 180);
  EXPECT_FLOAT_EQ(slider.position(), 0.5f);
  slider.setPosition(1.25f);
  EXPECT_FLOAT_EQ(value, 450);
  EXPECT_FLOAT_EQ(slider.position(), 1.25f);

  // Construction sets the shared value back to 0, which is the middle of -2..2.
  FloatSlider trans("trans", &value, 0, -2, 2, 0.1f);
  EXPECT_FLOAT_EQ(trans.position(), 0.5f);

  int count = 0;
  IntSlider iterations("iterations", &count, 25, 1, 50, 1);
  EXPECT_FLOAT_EQ(iterations.position(), 24.0f / 49);

  // With min equal to max the fraction would be 0 / 0, so position must answer 0 instead.
  FloatSlider empty("empty", &value, 3, 3, 3, 1);
  EXPECT_FLOAT_EQ(empty.position(), 0);
}

// An empty list has selection -1. Each add moves the selection back to row 0, even after the user
// has moved it to row 1. Rows sharing a name all stay in entries, but byName keeps the one added
// last.
TEST(SliderList, AddSelectsTheFirstEntryAndIndexesByName) {
  float a = 0, b = 0, c = 0;
  FloatSlider first("x", &a, 0, 0, 1, 1), second("y", &b, 0, 0, 1, 1), third("x", &c, 0, 0, 1, 1);
  SliderList list("list");
  EXPECT_EQ(list.current, -1);
  list.add(&first);
  list.add(&second);
  list.increment();
  EXPECT_EQ(list.current, 1);
  list.add(&third);
  EXPECT_EQ(list.current, 0);
  EXPECT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.byName.at("x"), &third);
  EXPECT_EQ(list.byName.at("y"), &second);
  EXPECT_EQ(list.valueText(), "list");
  EXPECT_TRUE(list.isList());
}

TEST(SliderList, SelectionWrapsAtBothEnds) {
  FloatSlider rows[3] = {
      {"a", nullptr, 0, 0, 1, 1}, {"b", nullptr, 0, 0, 1, 1}, {"c", nullptr, 0, 0, 1, 1}};
  SliderList list("list");
  for (FloatSlider& row : rows) list.add(&row);
  list.decrement();
  EXPECT_EQ(list.current, 2);
  list.increment();
  EXPECT_EQ(list.current, 0);
  list.increment();
  list.increment();
  list.reset();
  EXPECT_EQ(list.current, 0);

  // With no rows there is nothing to wrap around to, so all three calls must leave the selection
  // at -1.
  SliderList empty("empty");
  empty.increment();
  empty.decrement();
  empty.reset();
  EXPECT_EQ(empty.current, -1);
}

// Row names as the panel has them: with blanks, and the panel's own name empty.
TEST(SliderList, WriteThenReadRestoresNamesAndValues) {
  float f = 0;
  int i = 0;
  FloatSlider floatRow("lerp speed", &f, 0.075f, 0, 1, 0.01f);
  IntSlider intRow("skip iterations", &i, 12, 0, 20, 1);
  SliderList list("");
  list.add(&floatRow);
  list.add(&intRow);
  std::ostringstream out;
  list.write(out);
  EXPECT_EQ(out.str(), "\nlerp speed 0.075\nskip iterations 12\n");

  // The second list has the same row types in the same order but placeholder names: read fills
  // rows by position and overwrites their names, rather than looking rows up by name.
  float g = 0;
  int j = 0;
  FloatSlider otherFloat("?", &g, 0, 0, 1, 0.01f);
  IntSlider otherInt("?", &j, 0, 0, 20, 1);
  SliderList other("?");
  other.add(&otherFloat);
  other.add(&otherInt);
  std::istringstream in(out.str());
  other.read(in);
  EXPECT_EQ(other.name, "");
  EXPECT_EQ(otherFloat.name, "lerp speed");
  EXPECT_FLOAT_EQ(g, 0.075f);
  EXPECT_EQ(otherInt.name, "skip iterations");
  EXPECT_EQ(j, 12);
}

// Five rows over 0..1 at 0.25, laid out as the program's panel: bars from x 250 to 500.
class SliderPanelInput : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) {
      rows.push_back(std::make_unique<FloatSlider>("row", &values[i], 0.25f, 0, 1, 0.1f));
      panel.add(rows.back().get());
    }
  }
  // Rows are 15 pixels high, so 7 pixels below the top edge is the middle. With the panel at 0,
  // row 3 starts at 45 and its centre is 52.
  int rowCenter(int row) const { return panel.originY + row * panel.rowHeight + 7; }

  // The sliders write into this array and the panel is given plain pointers to them, so the panel
  // is declared last and destroyed first.
  float values[5] = {};
  std::vector<std::unique_ptr<FloatSlider>> rows;
  SliderPanel panel{""};
};

// A left press strictly inside the bar sets (x - 250) / 250, so 375 gives 0.5 and 300 gives 0.2.
// At exactly 250 or 500 it only selects the row. Right clicks and releases over a row are taken
// but change nothing. Five rows end at y 74, so 75 is already outside.
TEST_F(SliderPanelInput, MouseSelectsRowsAndSetsValuesFromTheBar) {
  struct Case {
    const char* what;
    int x, y, button, state;
    bool taken;
    int selected;
    float row3Value;
  };
  const Case cases[] = {
      {"click on the name of row 3", 20, rowCenter(3), GLUT_LEFT_BUTTON, GLUT_DOWN, true, 3, 0.25f},
      {"click exactly at the bar's left edge", 250, rowCenter(3), GLUT_LEFT_BUTTON, GLUT_DOWN, true,
       3, 0.25f},
      {"click exactly at the bar's right edge", 500, rowCenter(3), GLUT_LEFT_BUTTON, GLUT_DOWN,
       true, 3, 0.25f},
      {"click in the middle of the bar", 375, rowCenter(3), GLUT_LEFT_BUTTON, GLUT_DOWN, true, 3,
       0.5f},
      {"click on the bar, top pixel of row 3", 300, 45, GLUT_LEFT_BUTTON, GLUT_DOWN, true, 3, 0.2f},
      {"right click on the bar", 375, rowCenter(3), GLUT_RIGHT_BUTTON, GLUT_DOWN, true, 0, 0.25f},
      {"release on the bar", 375, rowCenter(3), GLUT_LEFT_BUTTON, GLUT_UP, true, 0, 0.25f},
      {"click below the last row", 375, 75, GLUT_LEFT_BUTTON, GLUT_DOWN, false, 0, 0.25f},
      {"click above the panel", 375, -1, GLUT_LEFT_BUTTON, GLUT_DOWN, false, 0, 0.25f},
  };
  for (const Case& c : cases) {
    for (float& v : values) v = 0.25f;
    panel.current = 0;
    EXPECT_EQ(panel.mouse(c.x, c.y, c.button, c.state), c.taken) << c.what;
    EXPECT_EQ(panel.current, c.selected) << c.what;
    EXPECT_FLOAT_EQ(values[3], c.row3Value) << c.what;
    for (int i : {0, 1, 2, 4}) EXPECT_FLOAT_EQ(values[i], 0.25f) << c.what;
  }
}

// Moved to 30, the rows cover y 30 to 104, and 105 is the first pixel below them.
TEST_F(SliderPanelInput, HitTestsFollowTheLatestDrawingPosition) {
  panel.originY = 30;
  EXPECT_FALSE(panel.mouse(20, 29, GLUT_LEFT_BUTTON, GLUT_DOWN));
  EXPECT_TRUE(panel.mouse(20, 30 + 5 * 15 - 1, GLUT_LEFT_BUTTON, GLUT_DOWN));
  EXPECT_EQ(panel.current, 4);
  EXPECT_FALSE(panel.mouse(20, 30 + 5 * 15, GLUT_LEFT_BUTTON, GLUT_DOWN));
  EXPECT_FALSE(panel.motion(300, 29));
}

TEST_F(SliderPanelInput, DragEditsTheSelectedRowClampedToTheBar) {
  // Pressing on the name selects row 1 without touching its value. The drags then edit that row
  // whichever row the pointer is over, and unlike a press they do set 0 and 1 at the bar's edges.
  panel.mouse(20, rowCenter(1), GLUT_LEFT_BUTTON, GLUT_DOWN);
  struct Case {
    int x, y;
    float expected;
  };
  const Case drags[] = {
      {250, rowCenter(1), 0},    {100, rowCenter(1), 0}, {600, rowCenter(4), 1},
      {300, rowCenter(0), 0.2f}, {500, rowCenter(2), 1}, {437, rowCenter(1), 0.748f},
  };
  for (const Case& d : drags) {
    EXPECT_TRUE(panel.motion(d.x, d.y));
    EXPECT_FLOAT_EQ(values[1], d.expected) << d.x << "," << d.y;
    EXPECT_EQ(panel.current, 1);
  }
  // Below the rows the drag is refused and the last value, (437 - 250) / 250 = 0.748, stays.
  EXPECT_FALSE(panel.motion(300, 75));
  EXPECT_FLOAT_EQ(values[1], 0.748f);
  for (int i : {0, 2, 3, 4}) EXPECT_FLOAT_EQ(values[i], 0.25f);
}

// Up and Down wrap around the five rows, Left and Right step by 0.1, and End jumps to the maximum.
// Page Up, Page Down and F1 change nothing.
TEST_F(SliderPanelInput, SpecialKeysMoveTheSelectionOrEditTheSelectedRow) {
  struct Case {
    int selected;
    int key;
    int selectedAfter;
    float valueAfter;  // of the row selected before the key
  };
  const Case cases[] = {
      {0, GLUT_KEY_UP, 4, 0.25f},        {2, GLUT_KEY_UP, 1, 0.25f},
      {4, GLUT_KEY_DOWN, 0, 0.25f},      {1, GLUT_KEY_DOWN, 2, 0.25f},
      {2, GLUT_KEY_LEFT, 2, 0.15f},      {2, GLUT_KEY_RIGHT, 2, 0.35f},
      {2, GLUT_KEY_END, 2, 1},           {2, GLUT_KEY_PAGE_UP, 2, 0.25f},
      {2, GLUT_KEY_PAGE_DOWN, 2, 0.25f}, {2, GLUT_KEY_F1, 2, 0.25f},
  };
  for (const Case& c : cases) {
    for (float& v : values) v = 0.25f;
    panel.current = c.selected;
    panel.applySpecialKey(c.key);
    EXPECT_EQ(panel.current, c.selectedAfter) << "key " << c.key;
    EXPECT_FLOAT_EQ(values[c.selected], c.valueAfter) << "key " << c.key;
  }

  // Home restores the default of 0.25, not the minimum. It is tested from 0.9 because the table
  // starts its rows at 0.25, where the reset would not show.
  panel.current = 3;
  values[3] = 0.9f;
  panel.applySpecialKey(GLUT_KEY_HOME);
  EXPECT_FLOAT_EQ(values[3], 0.25f);
}

// Without rows no point can hit anything, and the keys must cope with a selection of -1.
TEST(SliderPanel, EmptyPanelTakesNoEvents) {
  SliderPanel panel("");
  EXPECT_FALSE(panel.mouse(300, 0, GLUT_LEFT_BUTTON, GLUT_DOWN));
  EXPECT_FALSE(panel.motion(300, 0));
  for (int key :
       {GLUT_KEY_UP, GLUT_KEY_DOWN, GLUT_KEY_LEFT, GLUT_KEY_RIGHT, GLUT_KEY_HOME, GLUT_KEY_END})
    panel.applySpecialKey(key);
  EXPECT_EQ(panel.current, -1);
}

}  // namespace
