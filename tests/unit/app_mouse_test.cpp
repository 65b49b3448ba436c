// The mouse: the button mask and its modes, the modifiers, the panel's first claim on left
// button events, and the camera targets that a drag moves.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "app_fake_host.h"

namespace {

using Calls = std::vector<std::string>;

// Adds press and release, which put the modifiers into the host before calling onMouse. The
// handler takes no modifier argument, so setting them afterwards would be too late.
class Mouse : public ShellTest {
 protected:
  // The default of 0 also clears modifiers left in the host by an earlier event.
  void press(int button, int x, int y, int modifierKeys = 0) {
    host.modifierKeys = modifierKeys;
    onMouse(app, button, GLUT_DOWN, x, y);
  }
  void release(int button, int x, int y, int modifierKeys = 0) {
    host.modifierKeys = modifierKeys;
    onMouse(app, button, GLUT_UP, x, y);
  }
};

struct MaskCase {
  const char* name;
  std::vector<int> pressed;  // buttons pressed in order
  int modifierKeys;
  // The mask expected after the last press, not after each one.
  int mask;
};

TEST_F(Mouse, PressedButtonsAndModifiersMakeTheMask) {
  // Left counts 1 and middle 2, and presses add up to 3. A modifier replaces the sum instead of
  // joining it: left with shift gives 2, not 1 + 2 = 3, and middle with ctrl gives 3.
  const MaskCase cases[] = {
      {"left rotates", {GLUT_LEFT_BUTTON}, 0, 1},
      {"middle pans", {GLUT_MIDDLE_BUTTON}, 0, 2},
      {"left and middle zoom", {GLUT_LEFT_BUTTON, GLUT_MIDDLE_BUTTON}, 0, 3},
      {"shift pans", {GLUT_LEFT_BUTTON}, GLUT_ACTIVE_SHIFT, 2},
      {"ctrl zooms", {GLUT_MIDDLE_BUTTON}, GLUT_ACTIVE_CTRL, 3},
      {"shift wins over ctrl", {GLUT_LEFT_BUTTON}, GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL, 2},
      {"alt changes nothing", {GLUT_LEFT_BUTTON}, GLUT_ACTIVE_ALT, 1},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Presses accumulate, so without this the mask of one case would leak into the next.
    app.mouseButtons = 0;
    for (int button : c.pressed) press(button, 5, 6, c.modifierKeys);
    EXPECT_EQ(app.mouseButtons, c.mask);
    EXPECT_EQ(app.lastMouseX, 5);
    EXPECT_EQ(app.lastMouseY, 6);
  }
}

TEST_F(Mouse, ReleaseEmptiesTheMaskUnlessAModifierSetsIt) {
  press(GLUT_LEFT_BUTTON, 0, 0);
  press(GLUT_MIDDLE_BUTTON, 0, 0);
  // The left button is still down here, yet the mask goes from 3 to 0: a release clears the whole
  // mask, not just the bit of its own button.
  release(GLUT_MIDDLE_BUTTON, 0, 0);
  EXPECT_EQ(app.mouseButtons, 0);
  // Ctrl sets the mask to 3 on a release as it does on a press, although no button is down any
  // more.
  release(GLUT_LEFT_BUTTON, 0, 0, GLUT_ACTIVE_CTRL);
  EXPECT_EQ(app.mouseButtons, 3);
}

// One drag with the mask set directly. The vectors are the camera targets after the drag, not the
// changes to them.
struct DragCase {
  const char* name;
  int mask;
  float translation[3];
  float rotation[3];
};

// In these cases zoom and pan move a hundredth of a unit per pixel: dy -20 takes z from -5 to
// -5.2, and dx 10 pans x by 0.1. Panning flips y, because window y grows downwards. Rotation turns
// a fifth of a degree per pixel, with dy acting on the x axis (-4) and dx on the y axis (2). Zoom
// needs a mask of exactly 3; 7 holds the same two bits but pans.
TEST_F(Mouse, DragMovesTheCameraTargetByMode) {
  // From (100, 100) to (110, 80): dx 10, dy -20.
  const DragCase cases[] = {
      {"zoom", 3, {0, 0, -5.2f}, {0, 0, 0}},
      {"pan", 2, {0.1f, 0.2f, -5}, {0, 0, 0}},
      {"pan wins over rotate", 7, {0.1f, 0.2f, -5}, {0, 0, 0}},
      {"rotate", 1, {0, 0, -5}, {-4, 2, 0}},
      {"no button", 0, {0, 0, -5}, {0, 0, 0}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected targets count from the start view with z at -5, so the drag of the case before
    // must not carry over.
    startAgain();
    app.mouseButtons = c.mask;
    app.lastMouseX = app.lastMouseY = 100;
    host.calls.clear();
    onMotion(app, 110, 80);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(app.cameraTranslation[i], c.translation[i]);
      EXPECT_FLOAT_EQ(app.cameraRotation[i], c.rotation[i]);
    }
    // Recorded even when no button is down; otherwise the next drag would begin with a jump from
    // an old position.
    EXPECT_EQ(app.lastMouseX, 110);
    EXPECT_EQ(app.lastMouseY, 80);
    EXPECT_EQ(host.calls, Calls{"postRedisplay"});
  }
}

TEST_F(Mouse, ThePanelTakesLeftButtonEventsFirstWhileShown) {
  app.keyToggles['h'] = true;
  host.panelTakes = true;
  // A position that neither event uses, so that the checks below can tell whether a handler stored
  // its own.
  app.lastMouseX = app.lastMouseY = 1;
  press(GLUT_LEFT_BUTTON, 300, 40);
  onMotion(app, 320, 45);
  // The last two numbers of panelMouse are the button and its state: 0 0 is GLUT_LEFT_BUTTON with
  // GLUT_DOWN. Events the panel takes still ask for a redraw.
  EXPECT_EQ(host.calls, (Calls{"panelMouse 300 40 0 0", "postRedisplay", "panelMotion 320 45",
                               "postRedisplay"}));
  EXPECT_EQ(app.lastMouseX, 1);
  EXPECT_EQ(app.lastMouseY, 1);
  EXPECT_FLOAT_EQ(app.cameraRotation[1], 0);
}

TEST_F(Mouse, EventsThePanelDeclinesMoveTheCamera) {
  app.keyToggles['h'] = true;
  host.panelTakes = false;
  press(GLUT_LEFT_BUTTON, 300, 900);
  onMotion(app, 310, 900);
  // The calls are the same as for a panel that accepts: it is asked first in both cases, and only
  // its answer decides whether the camera moves.
  EXPECT_EQ(host.calls, (Calls{"panelMouse 300 900 0 0", "postRedisplay", "panelMotion 310 900",
                               "postRedisplay"}));
  // 10 pixels to the right at a fifth of a degree each.
  EXPECT_FLOAT_EQ(app.cameraRotation[1], 2);
  EXPECT_EQ(app.lastMouseX, 310);
}

TEST_F(Mouse, ShiftOverThePanelPansWithoutAskingIt) {
  app.keyToggles['h'] = true;
  // The panel would accept if asked, so its absence from the calls shows that neither the press
  // nor the drag was offered to it.
  host.panelTakes = true;
  press(GLUT_LEFT_BUTTON, 300, 40, GLUT_ACTIVE_SHIFT);
  EXPECT_EQ(app.mouseButtons, 2);
  onMotion(app, 310, 40);
  EXPECT_EQ(host.calls, (Calls{"postRedisplay", "postRedisplay"}));
  EXPECT_FLOAT_EQ(app.cameraTranslation[0], 0.1f);
}

TEST_F(Mouse, HiddenPanelIsNeverAsked) {
  host.panelTakes = true;
  press(GLUT_LEFT_BUTTON, 300, 40);
  onMotion(app, 301, 40);
  // Ctrl is held because that is the release a shown panel does receive; here the hidden panel
  // must keep even this one away.
  release(GLUT_LEFT_BUTTON, 301, 40, GLUT_ACTIVE_CTRL);
  for (const std::string& call : host.calls) EXPECT_EQ(call, "postRedisplay");
}

TEST_F(Mouse, AReleaseReachesThePanelOnlyWithCtrlHeld) {
  app.keyToggles['h'] = true;
  host.panelTakes = true;
  release(GLUT_LEFT_BUTTON, 300, 40);
  EXPECT_EQ(host.calls, Calls{"postRedisplay"});
  host.calls.clear();
  release(GLUT_LEFT_BUTTON, 300, 40, GLUT_ACTIVE_CTRL);
  // The final 1 is GLUT_UP, where a press records 0.
  EXPECT_EQ(host.calls, (Calls{"panelMouse 300 40 0 1", "postRedisplay"}));
}

}  // namespace
