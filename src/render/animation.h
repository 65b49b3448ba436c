// Animations rendered frame by frame: the output name pattern of the frames, the part of an
// animation a run renders, where each frame stands on its timeline (an orbit, a scene there and
// back, or keyframes at their times), the progress line of a whole animation, and the video
// made of the frames by ffmpeg. Pure logic apart from the video pipe, which starts ffmpeg with
// an argument vector (no shell). It does not render, apply scenes or know the shell's state.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A frame file name with one printf-style integer field ("frames/f%04d.png"): the text before
// and after the field ("%%" stands for a percent sign) and the field's zero-padded width.
struct FramePattern {
  std::string before, after;
  int width = 0;
  bool zeroPadded = false;
};
// False with the reason (a phrase, e.g. "it has two integer fields") when text is not a .png
// name with exactly one integer field (%d, %i or %u, with an optional 0 and width) in its file
// name part.
bool parseFramePattern(const std::string& text, FramePattern& pattern, std::string& reason);
std::string frameFileName(const FramePattern& pattern, int frame);
// The folder the frames go to ("." when the pattern names none).
std::string frameFolder(const FramePattern& pattern);
// The folder part of a file's path: "." without one, "/" for a file at the root.
std::string folderOfPath(const std::string& path);

// "A-B" (frames A to B, both included) or "K" (one frame); whole numbers, A <= B.
bool parseFrameRange(const std::string& text, int& first, int& last);

// How far through the animation frame k of n lies, 0 to 1: k / n for a loop (the frame after
// the last would be the first again), k / (n - 1) otherwise (the last frame ends the motion).
double animationPhase(int frame, int frameCount, bool loop);
// The weight of the second scene at a phase: there and back (0, 1 at half way, back toward
// 0) for a loop, one way otherwise; eased by smoothstep as the interpolation key does.
double secondSceneWeight(double phase, bool loop);

// Keyframes in time order. From flames' times in file order: the order to take them in, and
// their times. All times equal (no flame carries one): file order, one unit apart, and note
// says so. Some but not all equal: false with the reason.
bool orderKeyframes(const std::vector<double>& fileTimes, std::vector<int>& order,
                    std::vector<double>& times, std::string& note, std::string& reason);
// Where a phase falls among keyframes at `times` (ascending, two or more): between keyframe
// `from` and `to`, a fraction t of the way, at `time`. A loop runs on from the last keyframe
// back to the first over the keyframes' mean spacing.
struct KeyframeStep {
  int from = 0, to = 0;
  double t = 0, time = 0;
};
KeyframeStep keyframeStep(const std::vector<double>& times, double phase, bool loop);

// "animation: 12/120 frames 3.4 frames/s 31 s left".
std::string animationProgressText(int framesDone, int framesTotal, double framesPerSecond,
                                  double secondsLeft);

// A video of RGB frames, encoded by ffmpeg reading them from a pipe. The video is written under
// a temporary name beside its path and renamed when ffmpeg has finished, so a failed or broken
// off encoding leaves no partial video. Frames are given bottom row first.
class VideoPipe {
 public:
  // ".mp4" (H.264) and ".webm" (VP9); false for any other name.
  static bool knownFormat(const std::string& path);
  // The path of an executable ffmpeg on PATH, or "" when there is none.
  static std::string findEncoder();

  ~VideoPipe();
  bool open(const std::string& path, int width, int height, int framesPerSecond,
            std::string& error);
  bool addFrame(const std::vector<unsigned char>& rgb, std::string& error);
  // Waits for ffmpeg and puts the video in its place; false with the reason when it failed.
  bool close(std::string& error);
  // Stops ffmpeg and removes the unfinished video.
  void abandon();
  // The unfinished video's name ("" when none) and ffmpeg's process (-1 when none): a signal
  // handler that ends the run stops the one and removes the other.
  const char* temporaryName() const { return temporary.empty() ? "" : temporary.c_str(); }
  pid_t encoderProcess() const { return encoder; }

 private:
  std::string path, temporary;
  int width = 0, height = 0;
  int input = -1;  // the pipe's end that we write
  pid_t encoder = -1;
  std::vector<unsigned char> topFirst;
};
