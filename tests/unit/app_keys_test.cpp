// The key table: what each key does to the shell's state and asks of the particle system,
// the special keys, and the main menu's entries as keys.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <functional>

#include "app_fake_host.h"

namespace {

using Calls = std::vector<std::string>;

// The functions capture the fixture, not a copy of its state, so they act on whatever startAgain
// has just put into app.
struct KeyCase {
  const char* name;
  unsigned char key;
  std::function<void()> before;  // state to press the key in
  Calls calls;                   // asked of the host, in order
  std::function<void()> check;   // state afterwards
};

// The recording host does not call back into the shell, so a key's whole effect can be read from
// app, the particles and the call list.
class KeyTable : public ShellTest {};

// The redraw request closes each expected list because it follows the key's action. Actions see
// the switch after the flip: 'w' pressed while on selects GL_FILL, and 'i' draws a goal only when
// it turns interpolation on.
TEST_F(KeyTable, EachKeyFlipsItsSwitchThenActsThenRedraws) {
  // One entry a line, as the table reads.
  // clang-format off
  const KeyCase cases[] = {
      {"step", ' ', [this] { app.iterationCounter = 7; app.renderMode = 1; },
       {"iterate 7", "copyToVertexArray", "postRedisplay"},
       [this] { EXPECT_EQ(app.iterationCounter, 8); }},
      {"step in read-back mode", ' ', [this] { app.renderMode = 0; },
       {"iterate 0", "readBackPositions", "postRedisplay"}, [this] {}},
      {"step in line mode", ' ', [this] { app.renderMode = 3; },
       {"iterate 0", "expandToVertexArray", "postRedisplay"}, [this] {}},
      {"mode 1", '1', [this] {}, {"postRedisplay"}, [this] { EXPECT_EQ(app.renderMode, 0); }},
      {"mode 2", '2', [this] { app.renderMode = 0; }, {"postRedisplay"}, [this] { EXPECT_EQ(app.renderMode, 1); }},
      {"mode 3", '3', [this] {}, {"postRedisplay"}, [this] { EXPECT_EQ(app.renderMode, 2); }},
      {"mode 4", '4', [this] {}, {"postRedisplay"}, [this] { EXPECT_EQ(app.renderMode, 3); }},
      {"reset in a cube", 'r', [this] { app.iterationCounter = 9; },
       {"clearBuffers", "resetParticles 2 2 2 -1 -1 -1", "postRedisplay"},
       [this] { EXPECT_EQ(app.iterationCounter, 0); }},
      {"reset in a square", 'R', [this] { app.iterationCounter = 9; },
       {"clearBuffers", "resetParticles 2 2 0 -1 -1 0", "postRedisplay"},
       [this] { EXPECT_EQ(app.iterationCounter, 0); }},
      {"randomize the current set", 'z', [this] { app.lerp = 0.4f; app.iterationCounter = 3; app.minScale = 0.25f; },
       {"randomizeTransforms 0 0.25 1", "postRedisplay"},
       [this] { EXPECT_EQ(app.lerp, 0); EXPECT_EQ(app.iterationCounter, 0); }},
      {"randomize the goal while interpolating", 'z', [this] { app.keyToggles['i'] = true; app.lerp = 0.4f; },
       {"randomizeTransforms 2 0 1", "copyTransformSet 0 1", "postRedisplay"},
       [this] { EXPECT_EQ(app.lerp, 0); }},
      {"zero", 'Z', [this] { app.iterationCounter = 3; }, {"zeroTransforms 0", "postRedisplay"},
       [this] { EXPECT_EQ(app.iterationCounter, 0); }},
      {"interpolation on draws a goal, lerp goes on", 'i', [this] { app.lerp = 0.3f; },
       {"randomizeTransforms 2 0 1", "copyTransformSet 0 1", "postRedisplay"},
       [this] { EXPECT_FLOAT_EQ(app.lerp, 0.3f); EXPECT_TRUE(app.keyToggles['i']); }},
      {"interpolation off", 'i', [this] { app.keyToggles['i'] = true; }, {"postRedisplay"},
       [this] { EXPECT_FALSE(app.keyToggles['i']); }},
      {"clear now", 'c', [this] {}, {"clearBuffers", "postRedisplay"},
       [this] { EXPECT_TRUE(app.keyToggles['c']); }},
      {"high quality off", 'u', [this] {}, {"postRedisplay"}, [this] { EXPECT_FALSE(app.highQuality); }},
      {"high quality on", 'u', [this] { app.highQuality = false; }, {"postRedisplay"},
       [this] { EXPECT_TRUE(app.highQuality); }},
      {"float rendering off on Varn", 'f', [this] { app.varnHardware = app.floatRendering = true; },
       {"postRedisplay"}, [this] { EXPECT_FALSE(app.floatRendering); }},
      {"fewer skip passes", '[', [this] {}, {"postRedisplay"}, [this] { EXPECT_EQ(app.skipIterations, 4); }},
      {"no skip pass below 0", '[', [this] { app.skipIterations = 0; }, {"postRedisplay"},
       [this] { EXPECT_EQ(app.skipIterations, 0); }},
      {"more skip passes", ']', [this] {}, {"postRedisplay"}, [this] { EXPECT_EQ(app.skipIterations, 6); }},
      {"wireframe on", 'w', [this] {}, {"setPolygonMode GL_LINE", "postRedisplay"}, [this] {}},
      {"wireframe off", 'w', [this] { app.keyToggles['w'] = true; },
       {"setPolygonMode GL_FILL", "postRedisplay"}, [this] {}},
      {"a key without an action", 'p', [this] {}, {"postRedisplay"},
       [this] { EXPECT_TRUE(app.keyToggles['p']); }},
      {"save the scene", 'k', [this] {}, {"saveScene", "postRedisplay"}, [this] {}},
      {"open the latest scene", 'K', [this] {}, {"openLatestScene", "postRedisplay"}, [this] {}},
      {"glow switch only", 'o', [this] {}, {"postRedisplay"}, [this] { EXPECT_TRUE(app.keyToggles['o']); }},
      {"sliders hidden", 'h', [this] { app.keyToggles['h'] = true; }, {"postRedisplay"},
       [this] { EXPECT_FALSE(app.keyToggles['h']); }},
  };
  // clang-format on
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the row's own preparation, which it would otherwise wipe. It renews app but
    // not the particles, so a row must not count on untouched particle values.
    startAgain();
    host.calls.clear();
    c.before();
    // Read after the preparation, since some rows turn the switch on there.
    bool switchBefore = app.keyToggles[c.key];
    onKeyboard(app, c.key, 10, 20);
    // Holds for every row, also for keys such as 'u' or '[' whose real effect lives in another
    // member of app.
    EXPECT_NE(app.keyToggles[c.key], switchBefore);
    EXPECT_EQ(host.calls, c.calls);
    c.check();
  }
}

TEST_F(KeyTable, QuitKeysEndWithStatusZero) {
  // Key 27 is Escape. Both values are cast so that the list has a single element type.
  for (unsigned char key : {static_cast<unsigned char>(27), static_cast<unsigned char>('q')}) {
    host.calls.clear();
    // The recording host throws where the real program would end, so control leaves onKeyboard at
    // that point. Returning normally means that the key did not quit.
    try {
      onKeyboard(app, key, 0, 0);
      ADD_FAILURE() << "key " << int(key) << " did not end the program";
    } catch (const ProgramExited& exited) {
      EXPECT_EQ(exited.status, 0);
    }
    // No "postRedisplay" follows, unlike for the other keys, because the exit cuts the handler
    // short.
    EXPECT_EQ(host.calls, Calls{"exitProgram 0"});
  }
}

// The first press turns the animation on, the second off, and both store the current time. Without
// that, the first step after switching on would measure the whole time spent standing still. Both
// times are exact as floats.
TEST_F(KeyTable, AnimationSwitchRestartsTheClockBothWays) {
  host.now = 12.5;
  onKeyboard(app, 'a', 0, 0);
  EXPECT_FLOAT_EQ(app.lastTime, 12.5f);
  host.now = 20.25;
  onKeyboard(app, 'a', 0, 0);
  EXPECT_FLOAT_EQ(app.lastTime, 20.25f);
}

// A fresh state has varnHardware off. The key then reports on stderr and leaves floatRendering as
// it was; the table above covers the same key with the hardware present.
TEST_F(KeyTable, FloatRenderingWithoutVarnHardwareIsRefused) {
  testing::internal::CaptureStderr();
  onKeyboard(app, 'f', 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error - not supported on pre-Varn hardware\n");
  EXPECT_FALSE(app.floatRendering);
}

TEST_F(KeyTable, SkipPassesHaveNoUpperBound) {
  // Starts at 5, so sixteen presses give 21.
  for (int i = 0; i < 16; ++i) onKeyboard(app, ']', 0, 0);
  EXPECT_EQ(app.skipIterations, 21);
}

TEST_F(KeyTable, PointSizeKeysPrintTheNewSizeWithoutLowerBound) {
  // Capturing has to begin before the first press. The size starts at 1 and moves by 1 per key,
  // printing 0, -1 and 0 again.
  testing::internal::CaptureStdout();
  onKeyboard(app, '-', 0, 0);
  onKeyboard(app, '-', 0, 0);
  onKeyboard(app, '=', 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pointsize: 0.000000\npointsize: -1.000000\npointsize: 0.000000\n");
  // The size belongs to the particle system and not to app, so startAgain would not restore it.
  EXPECT_EQ(particles.pointSize, 0.0f);
}

TEST_F(KeyTable, PressingTheSameSwitchTwiceLeavesItAsItWas) {
  // Starts from on, so the two presses pass through off and the final value cannot be mistaken for
  // the fresh state.
  app.keyToggles['h'] = true;
  onKeyboard(app, 'h', 0, 0);
  onKeyboard(app, 'h', 0, 0);
  EXPECT_TRUE(app.keyToggles['h']);
}

class SpecialKeys : public ShellTest {};

TEST_F(SpecialKeys, GoToThePanelWhileItIsShown) {
  app.keyToggles['h'] = true;
  // The preset would write 1 here, so a surviving 7 shows that F1 went to the panel alone.
  particles.transformSets[0][1].trans[0] = 7;
  onSpecialKey(app, GLUT_KEY_F1, 3, 4);
  onSpecialKey(app, GLUT_KEY_UP, 3, 4);
  // The codes are GLUT's own: 1 for F1 and 101 for the up arrow. No redraw request is recorded
  // from the shell.
  EXPECT_EQ(host.calls, (Calls{"panelSpecial 1 3 4", "panelSpecial 101 3 4"}));
  EXPECT_EQ(particles.transformSets[0][1].trans[0], 7);  // no preset
}

TEST_F(SpecialKeys, F1LoadsThePresetIntoTheCurrentSet) {
  TransformSet& set = particles.transformSets[0];
  // Fills every field with values that the preset does not write, so the checks below can tell a
  // written field from one left alone.
  for (int i = 0; i < 4; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      set[i].rot[axis] = 10.0f * i + axis;
      set[i].trans[axis] = -3;
      set[i].reserved[axis] = 4;
      set[i].scale[axis] = 2;
    }
  }
  onSpecialKey(app, GLUT_KEY_F1, 0, 0);
  // The first transform keeps its -3 because the preset sets no translation for it; the other
  // three each move by 1 along their own axis.
  const float expectedTrans[4][3] = {{-3, -3, -3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(set[i].scale[axis], 0.5f);
      EXPECT_EQ(set[i].trans[axis], expectedTrans[i][axis]);
      EXPECT_EQ(set[i].rot[axis], 10.0f * i + axis);
      EXPECT_EQ(set[i].reserved[axis], 4);
    }
  }
  // The preset is written straight into the set, without going through the particle system's
  // commands or requesting a redraw.
  EXPECT_TRUE(host.calls.empty());
  // A preset copied here too would have left a 1.
  EXPECT_EQ(particles.transformSets[1][1].trans[0], 0);  // only set 0
}

TEST_F(SpecialKeys, OtherKeysDoNothingWhileThePanelIsHidden) {
  onSpecialKey(app, GLUT_KEY_F2, 0, 0);
  onSpecialKey(app, GLUT_KEY_LEFT, 0, 0);
  EXPECT_TRUE(host.calls.empty());
  // The preset would have made this 0.5, so neither F2 nor the left arrow loads it.
  EXPECT_EQ(particles.transformSets[0][0].scale[0], 1);
}

}  // namespace
