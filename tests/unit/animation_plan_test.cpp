// The animation's plan without GL: frame name patterns and ranges, where each frame stands on
// its timeline (orbit phase, a second scene there and back, keyframes in time order with the
// loop back to the first) and the progress text.
#include <gtest/gtest.h>

#include <cmath>

#include "render/animation.h"

namespace {

TEST(FramePattern, OneIntegerFieldInAPngName) {
  struct {
    const char* text;
    bool valid;
    const char* frame7;  // the name of frame 7, or the start of the reason
  } cases[] = {
      {"frames/f%04d.png", true, "frames/f0007.png"},
      {"%d.png", true, "7.png"},
      {"a%%b%3i.PNG", true, "a%b  7.PNG"},
      {"/tmp/x/%u-100%%.png", true, "/tmp/x/7-100%.png"},
      {"frames/f.png", false, "it has no integer field"},
      {"f%d_%d.png", false, "it has 2 integer fields"},
      {"f%s.png", false, "'%s' is not an integer field"},
      {"f%04x.png", false, "'%04x' is not an integer field"},
      {"f%123d.png", false, "'%123d' is not an integer field"},
      {"f%", false, "'%' is not an integer field"},
      {"run%d/f.png", false, "the integer field must be in the file name"},
      {"f%04d.jpg", false, "frames are PNG files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FramePattern pattern;
    std::string reason;
    ASSERT_EQ(parseFramePattern(c.text, pattern, reason), c.valid) << reason;
    if (c.valid)
      EXPECT_EQ(frameFileName(pattern, 7), c.frame7);
    else
      EXPECT_EQ(reason.rfind(c.frame7, 0), 0u) << reason;
  }
  FramePattern pattern;
  std::string reason;
  ASSERT_TRUE(parseFramePattern("f%02d.png", pattern, reason));
  EXPECT_EQ(frameFileName(pattern, 123), "f123.png");  // wider numbers are not cut
  // Fields wider than any fixed buffer keep every digit, so frames do not share a name.
  ASSERT_TRUE(parseFramePattern("f%040d.png", pattern, reason));
  EXPECT_EQ(frameFileName(pattern, 2), "f" + std::string(39, '0') + "2.png");
  ASSERT_TRUE(parseFramePattern("f%99d.png", pattern, reason));
  EXPECT_EQ(frameFileName(pattern, 12345), "f" + std::string(94, ' ') + "12345.png");
  EXPECT_EQ(frameFolder(pattern), ".");
  ASSERT_TRUE(parseFramePattern("/out/f%d.png", pattern, reason));
  EXPECT_EQ(frameFolder(pattern), "/out");
}

TEST(FrameRange, FirstToLastOrOneFrame) {
  struct {
    const char* text;
    bool valid;
    int first, last;
  } cases[] = {
      {"0-9", true, 0, 9},   {"5", true, 5, 5},           {"3-3", true, 3, 3},
      {"3-2", false, 0, 0},  {"-1", false, 0, 0},         {"1-", false, 0, 0},
      {"", false, 0, 0},     {"a-b", false, 0, 0},        {"1-2-3", false, 0, 0},
      {"+1-2", false, 0, 0}, {"9999999999", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int first = -1, last = -1;
    ASSERT_EQ(parseFrameRange(c.text, first, last), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

TEST(AnimationTimeline, LoopsNeverRepeatTheFirstFrame) {
  EXPECT_EQ(animationPhase(0, 4, true), 0);
  EXPECT_EQ(animationPhase(3, 4, true), 0.75);  // frame 4 would be frame 0 again
  EXPECT_EQ(animationPhase(3, 4, false), 1);    // without the loop the last frame ends it
  EXPECT_EQ(animationPhase(0, 1, false), 0);
  // There and back: the second scene at half way, eased; one way without the loop.
  EXPECT_EQ(secondSceneWeight(0, true), 0);
  EXPECT_EQ(secondSceneWeight(0.5, true), 1);
  EXPECT_EQ(secondSceneWeight(0.25, true), 0.5);
  EXPECT_EQ(secondSceneWeight(0.75, true), secondSceneWeight(0.25, true));
  EXPECT_EQ(secondSceneWeight(1, false), 1);
  EXPECT_NEAR(secondSceneWeight(0.1, true), 0.104, 1e-12);  // smoothstep(0.2)
}

TEST(AnimationTimeline, KeyframesTakeTheirTimesInOrder) {
  std::vector<int> order;
  std::vector<double> times;
  std::string note, reason;
  ASSERT_TRUE(orderKeyframes({0, 2, 1}, order, times, note, reason));
  EXPECT_EQ(order, (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(times, (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(note, "");
  // No times at all: file order, one unit apart, said so.
  ASSERT_TRUE(orderKeyframes({0, 0, 0}, order, times, note, reason));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(times, (std::vector<double>{0, 1, 2}));
  EXPECT_NE(note, "");
  // Two flames at one time cannot both be keyframes.
  EXPECT_FALSE(orderKeyframes({0, 5, 5}, order, times, note, reason));
  EXPECT_EQ(reason, "flames 2 and 3 have the same time; keyframes need times apart");
}

TEST(AnimationTimeline, StepsBetweenNeighboursAndBackToTheFirst) {
  const std::vector<double> times = {0, 1, 3};
  struct {
    double phase;
    bool loop;
    int from, to;
    double t, time;
  } cases[] = {
      // A loop lasts 3 + 1.5 (the mean spacing leads from the last keyframe to the first).
      {0, true, 0, 1, 0, 0},
      {0.5 / 4.5, true, 0, 1, 0.5, 0.5},
      {1 / 4.5, true, 1, 2, 0, 1},
      {2 / 4.5, true, 1, 2, 0.5, 2},
      {3 / 4.5, true, 2, 0, 0, 3},
      {4.2 / 4.5, true, 2, 0, 0.8, 4.2},
      // Without the loop the last phase is the last keyframe itself.
      {0.5, false, 1, 2, 0.25, 1.5},
      {1, false, 2, 2, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << (c.loop ? " loop" : ""));
    const KeyframeStep step = keyframeStep(times, c.phase, c.loop);
    EXPECT_EQ(step.from, c.from);
    EXPECT_EQ(step.to, c.to);
    EXPECT_NEAR(step.t, c.t, 1e-9);
    EXPECT_NEAR(step.time, c.time, 1e-9);
  }
  // The last frame of a loop leads into its first: it lies between the last keyframe and the
  // first, one frame's time short of the first.
  const int frames = 90;
  const KeyframeStep last = keyframeStep(times, animationPhase(frames - 1, frames, true), true);
  EXPECT_EQ(last.from, 2);
  EXPECT_EQ(last.to, 0);
  EXPECT_NEAR(last.time + 4.5 / frames, 4.5, 1e-9);
  EXPECT_NEAR(last.t, 1 - (4.5 / frames) / 1.5, 1e-9);
}

TEST(AnimationProgress, FramesRateAndTimeLeft) {
  EXPECT_EQ(animationProgressText(12, 120, 3.42, 31.4),
            "animation: 12/120 frames 3.4 frames/s 31 s left");
  EXPECT_EQ(animationProgressText(120, 120, 4, 0),
            "animation: 120/120 frames 4.0 frames/s 0 s left");
}

}  // namespace
