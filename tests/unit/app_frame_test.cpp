// The frame's rules: time step, interpolation over frames, the animation step, the clear rule,
// the high-quality pass sequence, the spin of the idle callback and the view easing.
#include <gtest/gtest.h>

#include <cmath>

#include "app_fake_host.h"
#include "render/render.h"

namespace {

using Calls = std::vector<std::string>;

// Every test starts from the state that ShellTest sets up, but within one test the record in
// host.calls keeps growing, so table loops clear it before each case.
class FrameRules : public ShellTest {};

// The last time is a float like app.lastTime, while the new time arrives as a double; the expected
// step therefore gets a small tolerance.
struct ClockCase {
  const char* name;
  float last;
  double now;
  float dt;
};

TEST_F(FrameRules, TimeStepIsClampedAndALongPauseStandsStill) {
  // A step under 0.01 s is raised to 0.01, so 0.003 and 0 both give 0.01, while 0.02 and 0.5 pass
  // unchanged. A gap of 0.75 s gives 0, so nothing jumps after a stall.
  const ClockCase cases[] = {
      {"ordinary", 10.0f, 10.02, 0.02f},          {"less than 10 ms", 10.0f, 10.003, 0.01f},
      {"clock did not move", 10.0f, 10.0, 0.01f}, {"half a second", 10.0f, 10.5, 0.5f},
      {"long pause", 10.0f, 10.75, 0.0f},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    app.lastTime = c.last;
    EXPECT_NEAR(advanceFrameClock(app, c.now), c.dt, 1e-6);
    // The clock moves on even when the returned step is 0 or was raised; otherwise a long pause
    // would be measured again in the next frame.
    EXPECT_FLOAT_EQ(app.lastTime, static_cast<float>(c.now));
  }
}

TEST_F(FrameRules, InterpolationRunsToOneThenDrawsANewGoal) {
  app.keyToggles['i'] = true;
  app.lerpSpeed = 0.1f;
  std::vector<float> lerps;
  for (int frame = 0; frame < 12; ++frame) {
    advanceInterpolation(app);
    lerps.push_back(app.lerp);
  }
  // Ten steps of 0.1 reach 1 (clamped), the next frame draws a goal and restarts.
  for (int frame = 0; frame < 9; ++frame) EXPECT_NEAR(lerps[frame], 0.1f * (frame + 1), 1e-5);
  // Compared exactly, because the clamp must store 1 itself and not a rounded sum of ten steps;
  // the restart below must likewise store a plain 0.
  EXPECT_EQ(lerps[9], 1.0f);
  EXPECT_EQ(lerps[10], 0.0f);
  EXPECT_NEAR(lerps[11], 0.1f, 1e-6);

  // Each frame first places set 0 at the smoothstep of the lerp it started with.
  Calls expected;
  // Holds the lerp at which a frame begins, which is the value the previous frame ended with:
  // frame 0 places at 0, frame 1 at 0.1.
  float before = 0;
  for (int frame = 0; frame < 12; ++frame) {
    // Smoothstep, 3x^2 - 2x^3: a start of 0.1 gives 0.01 * 2.8 = 0.028, and 0.5 gives 0.25 * 2 =
    // 0.5.
    float s = before * before * (3 - 2 * before);
    std::ostringstream line;
    // Printed through a stream just as CallRecord prints its values, so both texts round to the
    // same digits and can be compared as strings.
    line << "interpolateTransforms " << s;
    expected.push_back(line.str());
    // This frame begins at lerp 1, so set 0 is first placed fully at the old goal. Then set 2 gets
    // a new goal and set 0 is copied to set 1 as the new start. Copying before placing would start
    // the next run from an older position.
    if (frame == 10) {
      expected.push_back("randomizeTransforms 2 0 1");
      expected.push_back("copyTransformSet 0 1");
    }
    before = lerps[frame];
  }
  EXPECT_EQ(host.calls, expected);
}

// With the switch off, the call must not even place set 0 again, so sets edited by hand stay as
// they are and a half-finished lerp waits at 0.5.
TEST_F(FrameRules, InterpolationOffLeavesSetsAndLerpAlone) {
  app.lerp = 0.5f;
  advanceInterpolation(app);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(app.lerp, 0.5f);
}

// An empty call list also means that no step happened, which decides the counter value expected
// below.
struct AnimationCase {
  const char* name;
  bool animate;
  bool quality;
  int mode;
  Calls calls;
};

TEST_F(FrameRules, AnimationStepsOnceInTheOrdinaryFrame) {
  const AnimationCase cases[] = {
      {"read-back points", true, false, 0, {"iterate 4", "readBackPositions"}},
      {"points", true, false, 1, {"iterate 4", "copyToVertexArray"}},
      {"motion blur", true, false, 2, {"iterate 4", "copyToVertexArray"}},
      {"lines", true, false, 3, {"iterate 4", "expandToVertexArray"}},
      {"unknown mode iterates only", true, false, 9, {"iterate 4"}},
      {"high quality", true, true, 1, {}},
      {"animation off", false, false, 1, {}},
  };
  // The state is not renewed between rows, so each row sets every value that the step reads,
  // including the counter that the previous row advanced.
  for (const AnimationCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    app.keyToggles['a'] = c.animate;
    app.highQuality = c.quality;
    app.renderMode = c.mode;
    app.iterationCounter = 4;
    animationStep(app);
    EXPECT_EQ(host.calls, c.calls);
    // The pass is numbered with the counter before it is raised: "iterate 4" leaves 5. An unknown
    // render mode still counts its pass, although nothing is copied for drawing.
    EXPECT_EQ(app.iterationCounter, c.calls.empty() ? 4 : 5);
  }
}

TEST_F(FrameRules, ClearingFollowsTheSwitchCounterAndQuality) {
  // With the 'c' switch on, an ordinary frame clears just when the counter equals skipIterations,
  // 5 in a fresh state: 0 and 6 do not clear. High quality ignores that switch and looks at
  // refinedFrames instead, which ordinary frames ignore in turn.
  struct {
    bool noClears, quality;
    int counter, refined;
    bool clears;
  } cases[] = {
      {false, false, 0, 0, true},
      {true, false, 0, 0, false},
      {true, false, 5, 0, true},
      {true, false, 6, 0, false},
      {true, true, 6, 0, true},
      // A high-quality frame that refines the frames before it keeps their samples.
      {false, true, 5, 3, false},
      {false, false, 0, 3, true},
  };
  for (const auto& c : cases) {
    app.keyToggles['c'] = c.noClears;
    app.highQuality = c.quality;
    app.iterationCounter = c.counter;
    app.refinedFrames = c.refined;
    EXPECT_EQ(frameClears(app), c.clears) << c.noClears << c.quality << c.counter << c.refined;
  }
}

TEST_F(FrameRules, NonClearingFrameClearsOnceAfterAReset) {
  app.highQuality = false;
  // The switches are set directly because pressing 'c' would also clear the buffers, and pressing
  // 'a' would restart the clock.
  app.keyToggles['a'] = app.keyToggles['c'] = true;
  // The reset puts the counter back to 0, so the frames below see 1, 2, 3 and so on.
  onKeyboard(app, 'r', 0, 0);
  std::vector<bool> clears;
  for (int frame = 0; frame < 10; ++frame) {
    // The step must come before the question: it raises the counter that frameClears compares,
    // which puts the clear in the fifth frame and not the sixth.
    animationStep(app);
    clears.push_back(frameClears(app));
  }
  std::vector<bool> expected(10, false);
  expected[4] = true;  // the counter reaches skipIterations (5) in the fifth frame
  EXPECT_EQ(clears, expected);
}

// The expected counter equals the number of seeding passes, since accumulation passes do not raise
// it.
struct QualityCase {
  const char* name;
  int skip;
  int passes;
  Calls calls;
  int counter;
};

// The seeding passes of a restart: the skip count, but never fewer than the fuse.
std::vector<std::string> seeding(int passes) {
  // Passes are numbered from 0 after the upload, whatever the counter was before. One copy at the
  // end is enough because no seeding pass is drawn.
  std::vector<std::string> calls = {"uploadPositions"};
  for (int i = 0; i < passes; ++i) calls.push_back("iterate " + std::to_string(i));
  calls.push_back("copyToVertexArray");
  return calls;
}

// Takes the left list by value, so the caller's list stays unchanged while the copy is extended
// and returned.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(FrameRules, HighQualityRestartsSeedsThenAccumulates) {
  // The first row expects exactly this many seeding passes for a skip of 2, so the table relies on
  // the fuse being at least 2.
  const int fuse = fusePasses;
  const QualityCase cases[] = {
      {"a short skip still runs the fuse", 2, 2,
       seeding(fuse) +
           std::vector<std::string>{"draw", "iterate " + std::to_string(fuse), "copyToVertexArray",
                                    "draw", "iterate " + std::to_string(fuse), "copyToVertexArray"},
       fuse},
      {"a longer skip runs longer", fuse + 3, 1,
       seeding(fuse + 3) + std::vector<std::string>{"draw", "iterate " + std::to_string(fuse + 3),
                                                    "copyToVertexArray"},
       fuse + 3},
      {"no accumulation pass", 1, 0, seeding(fuse), fuse},
  };
  for (const QualityCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    app.skipIterations = c.skip;
    app.iterations = c.passes;
    // A stale counter, to show that a restart numbers its passes from 0 instead of going on from
    // 99.
    app.iterationCounter = 99;
    // Draw passes go into the same record as the host's calls.
    static RecordingHost* current;
    // A lambda without captures can still reach a static variable. It is set on each run because
    // every test owns a new host.
    current = &host;
    highQualityPasses(app, [] { current->calls.push_back("draw"); });
    EXPECT_EQ(host.calls, c.calls);
    // Two accumulation passes both appear as "iterate fuse" in the first row, which is why the
    // counter still equals the seeding count here.
    EXPECT_EQ(app.iterationCounter, c.counter);
  }
}

// Refinement: frames add up while nothing changes; any change that shapes the samples starts
// again, display-only values do not; each refining frame goes on where the last ended.
class Refinement : public ShellTest {
 protected:
  // Meets every condition for refinement and then runs one frame, so each test begins with
  // refinedFrames at 1. The sizes make one frame worth exactly one sample per pixel.
  void SetUp() override {
    ShellTest::SetUp();
    app.highQuality = app.floatRendering = true;
    app.keyToggles['b'] = true;
    app.hdrTargets[0] = reinterpret_cast<OffscreenBuffer*>(&host);  // only tested for null
    app.windowWidth = app.windowHeight = 1000;
    app.skipIterations = 5;
    app.iterations = 10;
    beginRefinementFrame(app);
    endRefinementFrame(app, 100000);
  }
  void TearDown() override {
    // The pointer is the host in disguise and not a real buffer, so it is withdrawn before the
    // fixture is destroyed.
    app.hdrTargets[0] = nullptr;
    ShellTest::TearDown();
  }
  // One frame: whether it added to the frames before.
  bool frame() {
    // The step is decided before drawing and the particle count reported after it. A held frame
    // draws nothing, so it reports 0, and it still returns true because the earlier samples
    // remain.
    const RefinementStep step = beginRefinementFrame(app);
    endRefinementFrame(app, step == RefinementStep::Hold ? 0 : 100000);
    return step != RefinementStep::Restart;
  }
};

TEST_F(Refinement, FramesAddUpWhileNothingChanges) {
  EXPECT_EQ(app.refinedFrames, 1);
  EXPECT_DOUBLE_EQ(app.samplesPerPixel, 1.0);  // 100000 particles x 10 passes over 10^6 pixels
  EXPECT_TRUE(frame());
  EXPECT_TRUE(frame());
  EXPECT_EQ(app.refinedFrames, 3);
  EXPECT_DOUBLE_EQ(app.samplesPerPixel, 3.0);
  EXPECT_EQ(host.calls.back(), "setWindowTitle Emberlace (3.0 samples per pixel)");

  // A refining frame goes on with the particles where the last frame left them: no upload, no
  // seeding, only the drawing passes; after a reset (an upload) it seeds them again first.
  static RecordingHost* current;
  current = &host;
  // Stands for particles that have run many passes since their upload; the fake returns this
  // number from passesSinceUpload.
  particles.passes = 40;
  host.calls.clear();
  highQualityPasses(app, [] { current->calls.push_back("draw"); });
  // Ten passes with three calls each: draw, iterate, copyToVertexArray.
  ASSERT_EQ(host.calls.size(), 30u);
  EXPECT_EQ(host.calls[0], "draw");
  // Sets the fake's pass count back to 0, as a reset would. No frame begins or ends between the
  // two runs, so the upload alone brings the seeding back. The record is cleared afterwards, so
  // the upload found below comes from highQualityPasses itself.
  particles.uploadPositions();
  host.calls.clear();
  highQualityPasses(app, [] { current->calls.push_back("draw"); });
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls[0], "uploadPositions");
}

TEST_F(Refinement, ChangesStartAgainDisplayValuesDoNot) {
  struct Change {
    const char* name;
    void (*apply)(AppState& app, RecordingParticles& particles);
    bool keeps;
  } changes[] = {
      {"exposure", [](AppState& app, RecordingParticles&) { app.exposure = 3; }, true},
      {"brightness", [](AppState& app, RecordingParticles&) { app.brightness = 2; }, true},
      {"gamma", [](AppState& app, RecordingParticles&) { app.displayGamma = 0.3f; }, true},
      {"a key",
       [](AppState& app, RecordingParticles&) { app.keyToggles['y'] = !app.keyToggles['y']; },
       false},
      {"the panel key",
       [](AppState& app, RecordingParticles&) { app.keyToggles['h'] = !app.keyToggles['h']; },
       true},
      {"density estimation",
       [](AppState& app, RecordingParticles&) { app.keyToggles['e'] = !app.keyToggles['e']; },
       true},
      {"spin", [](AppState& app, RecordingParticles&) { app.cameraRotation[1] += 0.5f; }, false},
      {"alpha slider", [](AppState&, RecordingParticles& h) { h.alpha = 0.2f; }, false},
      {"a transform",
       [](AppState&, RecordingParticles& h) { h.transformSets[0][2].trans[1] = 0.3f; }, false},
      {"clear colour", [](AppState& app, RecordingParticles&) { app.clearColor[2] = 0.1f; }, false},
      {"palette", [](AppState&, RecordingParticles& h) { h.paletteIndex = 1; }, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Changes are not undone between rows. Starting the count again and running two frames absorbs
    // the previous row's change and leaves refinedFrames at 2, so the frame after the new change
    // gives 3 if it keeps the samples and 1 if it restarts.
    app.refinedFrames = 0;
    frame();
    frame();
    change.apply(app, particles);
    EXPECT_EQ(frame(), change.keeps);
    EXPECT_EQ(app.refinedFrames, change.keeps ? 3 : 1);
  }
}

TEST_F(Refinement, HoldsAtTheLimitAndLimitZeroTurnsItOff) {
  // The frame from SetUp counts as well: 1 + 2 more reaches the limit of 3.
  app.refinementLimit = 3;
  frame();
  frame();  // 3 samples per pixel
  EXPECT_EQ(beginRefinementFrame(app), RefinementStep::Hold);
  endRefinementFrame(app, 0);
  EXPECT_DOUBLE_EQ(app.samplesPerPixel, 3.0);
  // A held frame must not clear, or the finished image would vanish with nothing drawn to replace
  // it.
  EXPECT_FALSE(frameClears(app));
  // Zero does not mean "hold at once": every frame restarts, refinedFrames stays 0 so that each
  // frame clears, and the title loses its sample count.
  app.refinementLimit = 0;
  EXPECT_EQ(beginRefinementFrame(app), RefinementStep::Restart);
  endRefinementFrame(app, 100000);
  EXPECT_EQ(app.refinedFrames, 0);
  EXPECT_TRUE(frameClears(app));
  EXPECT_EQ(host.calls.back(), "setWindowTitle Emberlace");
}

TEST_F(Refinement, OnlyAdditiveFloatHighQualityRefines) {
  // Each row breaks one condition of the fixture's state. The first shows that the 'B' switch
  // rules out refinement even while 'b' is on.
  struct {
    const char* name;
    bool quality, floating, blend, over;
  } cases[] = {
      {"blending over the image", true, true, true, true},
      {"no blending", true, true, false, false},
      {"window rendering", true, false, true, false},
      {"ordinary frames", false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.highQuality = c.quality;
    app.floatRendering = c.floating;
    app.keyToggles['b'] = c.blend;
    app.keyToggles['B'] = c.over;
    // The first frame may restart merely because a switch changed, so its result is ignored; the
    // second, with nothing changed, is the one that proves the rule.
    frame();
    EXPECT_FALSE(frame());
    EXPECT_EQ(app.refinedFrames, 0);
  }
}

// The angle grows by rotateSpeed per call, not per second: two calls at 1.5 give 3. A redraw is
// requested with the spin off too, hence three requests for three calls.
TEST_F(FrameRules, IdleSpinsTheCameraOncePerCall) {
  app.rotateSpeed = 1.5f;
  onIdle(app);
  EXPECT_EQ(app.cameraRotation[1], 0);
  app.keyToggles['s'] = true;
  onIdle(app);
  onIdle(app);
  EXPECT_FLOAT_EQ(app.cameraRotation[1], 3.0f);
  EXPECT_EQ(host.calls, Calls(3, "postRedisplay"));
}

class ViewEasing : public ShellTest {
 protected:
  // High quality is on in a fresh state and would copy the target at once, so it is switched off
  // to see the easing.
  void SetUp() override {
    ShellTest::SetUp();
    app.highQuality = false;
    app.cameraTranslation[0] = 1;
    app.cameraRotation[1] = 90;
    app.smoothTranslation[0] = 0;
    app.smoothRotation[1] = 0;
  }
};

// The fraction covered is five times the step: 0.01 gives 0.05. The second call covers 5% of the
// remaining 0.95, so the position is 0.05 + 0.0475 = 0.0975 and the angle 90 * 0.0975 = 8.775.
TEST_F(ViewEasing, SmallStepMovesFivePercentPerCall) {
  easeView(app, 0.01f);
  EXPECT_NEAR(app.smoothTranslation[0], 0.05f, 1e-6);
  easeView(app, 0.01f);
  EXPECT_NEAR(app.smoothTranslation[0], 0.0975f, 1e-6);  // a frame's two calls
  EXPECT_NEAR(app.smoothRotation[1], 8.775f, 1e-4);
  EXPECT_FLOAT_EQ(app.smoothTranslation[2], -5);  // already at its target
}

// The fraction is not limited to 1: 0.4 * 5 = 2 carries the view to twice the distance, 2 and 180.
TEST_F(ViewEasing, LargeStepOvershoots) {
  easeView(app, 0.4f);
  EXPECT_NEAR(app.smoothTranslation[0], 2.0f, 1e-6);
  EXPECT_NEAR(app.smoothRotation[1], 180.0f, 1e-4);
}

// This is the step the frame clock returns after a long pause, so the view does not leap then.
TEST_F(ViewEasing, ZeroStepStandsStill) {
  easeView(app, 0);
  EXPECT_EQ(app.smoothTranslation[0], 0);
  EXPECT_EQ(app.smoothRotation[1], 0);
}

TEST_F(ViewEasing, HighQualityShowsTheTargetAtOnce) {
  app.highQuality = true;
  app.cameraRotation[2] = 3;  // every component is copied
  // A step of 0 would move nothing by easing, so reaching the target here proves a plain copy.
  easeView(app, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(app.smoothTranslation[i], app.cameraTranslation[i]);
    EXPECT_EQ(app.smoothRotation[i], app.cameraRotation[i]);
  }
  // Leaving high quality resumes easing from there.
  app.highQuality = false;
  // The shown position is 1 and a step of 0.1 covers half of the way to 2, which gives 1.5.
  app.cameraTranslation[0] = 2;
  easeView(app, 0.1f);
  EXPECT_NEAR(app.smoothTranslation[0], 1.5f, 1e-6);
}

}  // namespace
