// --animate: the frames of a loop rendered offscreen, one after another, each written as a PNG
// that carries its frame's scene and/or fed to ffmpeg for a video. The key scenes (the start
// scene, the --to scene or the keyframes of the --load file) are each applied once with the
// scene options and captured whole; every frame is then made from them alone, applied, and
// rendered from restarted particles with the same random choices, so a frame is the same
// whichever frames the run renders before it. Ends the program.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_internal.h"
#include "assets/assets.h"
#include "render/render.h"
#include "scene/scene.h"

namespace {

constexpr int videoFramesPerSecond = 30;

std::vector<Flame> keyframeFlames;  // in time order
std::vector<double> keyframeTimes;
std::unique_ptr<Flame> secondScene;
FramePattern framePattern;

// The unfinished video and its encoder, stopped and removed when a signal ends the run.
char videoTemporary[4096];
volatile pid_t videoEncoder = -1;

// NOTE: ffmpeg is stopped before the name goes: it may open its output only when its encoder
// has caught up, which would make the file again after the unlink.
void removeVideoAndEnd(int number) {
  if (passEndingSignalOn(number)) return;
  if (videoEncoder > 0) {
    kill(videoEncoder, SIGKILL);
    waitpid(videoEncoder, nullptr, 0);
  }
  if (videoTemporary[0]) unlink(videoTemporary);
  std::signal(number, SIG_DFL);
  std::raise(number);
}

// NOTE: a frame is written under a temporary name and renamed; the signals that would end the
// run wait until the rename is done, so no temporary file is left behind either.
void blockEndingSignals(bool block) {
  sigset_t set;
  sigemptyset(&set);
  for (int number : endingSignals) sigaddset(&set, number);
  sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// The folders made for the frames, deepest last.
std::vector<std::string> madeFolders;

// NOTE: at exit, however the run went: a folder that received frames is not empty and stays;
// one left empty by a refused or failed run goes.
void removeEmptyMadeFolders() {
  for (auto folder = madeFolders.rbegin(); folder != madeFolders.rend(); ++folder)
    rmdir(folder->c_str());
}

// Makes the folders of path that are missing, as mkdir -p does.
void makeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) == 0) {
      if (madeFolders.empty()) std::atexit(removeEmptyMadeFolders);
      madeFolders.push_back(folder);
    }
    if (slash == std::string::npos) return;
  }
}

// The first frame whose name is the file at path (-1 when none is): writing it would
// replace that file.
int frameNamingFile(const char* path) {
  struct stat file {};
  if (!path || stat(path, &file) != 0) return -1;
  const int first = commandLine.firstFrame >= 0 ? commandLine.firstFrame : 0;
  const int last =
      commandLine.lastFrame >= 0 ? commandLine.lastFrame : commandLine.animateFrames - 1;
  for (int frame = first; frame <= last; ++frame) {
    struct stat named {};
    if (stat(frameFileName(framePattern, frame).c_str(), &named) == 0 &&
        named.st_dev == file.st_dev && named.st_ino == file.st_ino)
      return frame;
  }
  return -1;
}

}  // namespace

// Whether a file can be made in folder: one is made and removed again.
bool canWriteInto(const std::string& folder, std::string& reason) {
  std::string name = folder + "/.emberlace-probe-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int descriptor = mkstemp(buffer.data());
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  close(descriptor);
  unlink(buffer.data());
  return true;
}

namespace {

bool readKeyframes(std::string& error) {
  std::vector<Flame> flames;
  std::vector<std::string> warnings;
  if (!readSceneFlames(commandLine.loadPath, flames, warnings, error)) return false;
  if (flames.size() < 2) return true;
  const std::string file = std::string("'") + commandLine.loadPath + "'";
  if (commandLine.toPath) {
    error = file + " holds " + std::to_string(flames.size()) +
            " flames, which are keyframes; --to needs one scene (choose one with --flame N)";
    return false;
  }
  std::vector<double> fileTimes;
  for (const Flame& flame : flames) fileTimes.push_back(flame.time);
  std::vector<int> order;
  std::string note, reason;
  if (!orderKeyframes(fileTimes, order, keyframeTimes, note, reason)) {
    error = file + ": " + reason;
    return false;
  }
  if (!note.empty()) std::fprintf(stderr, "emberlace: %s: %s\n", file.c_str(), note.c_str());
  for (int index : order) keyframeFlames.push_back(flames[static_cast<size_t>(index)]);
  return true;
}

std::string formatTime(double time) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", time);
  return text;
}

// A key scene as the program holds it once applied with the options: every value captured.
Flame settledScene(AppState& app, const Flame& flame) {
  applyScene(app, flame);
  applySceneOptions(app);
  app.ifsSystem->buildUpdateProgram(app.variationIndex, app.transformCount);
  return captureScene(app);
}

// Says where neighbouring key scenes differ in their number of transforms.
void noteTransformCounts(const std::vector<Flame>& keys, bool closing) {
  const size_t pairs = keys.size() - (closing ? 0 : 1);
  for (size_t i = 0; i < pairs; ++i) {
    const Flame& a = keys[i];
    const Flame& b = keys[(i + 1) % keys.size()];
    if (a.transforms.size() == b.transforms.size()) continue;
    const std::string between =
        keyframeFlames.empty()
            ? std::string("the scene and the --to scene have")
            : "the keyframes at times " + formatTime(keyframeTimes[i]) + " and " +
                  formatTime(keyframeTimes[(i + 1) % keys.size()]) + " have";
    std::fprintf(stderr,
                 "emberlace: %s %zu and %zu transforms; in between, the missing ones take "
                 "part at a weight that grows from 0\n",
                 between.c_str(), a.transforms.size(), b.transforms.size());
  }
}

struct Timeline {
  std::vector<Flame> keys;
  bool orbit = true, loop = true;
  int frameCount = 1;
};

Flame frameScene(const Timeline& timeline, int frame) {
  const double phase = animationPhase(frame, timeline.frameCount, timeline.loop);
  if (timeline.orbit) {
    Flame scene = timeline.keys[0];
    (*scene.viewer.camera)[4] += static_cast<float>(360.0 * phase);
    return scene;
  }
  if (keyframeFlames.empty())
    return interpolateFlames(timeline.keys[0], timeline.keys[1],
                             secondSceneWeight(phase, timeline.loop));
  const KeyframeStep step = keyframeStep(keyframeTimes, phase, timeline.loop);
  Flame scene = interpolateFlames(timeline.keys[step.from], timeline.keys[step.to], step.t);
  scene.time = step.time;
  return scene;
}

// The whole animation's progress, fed by each frame's render.
struct AnimationProgress {
  ProgressLine line{stderr};
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int framesDone = 0, framesTotal = 0;

  void show(double partOfFrame) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double done = framesDone + partOfFrame;
    const double rate = elapsed.count() > 0 ? done / elapsed.count() : 0;
    const double left = rate > 0 ? (framesTotal - done) / rate : 0;
    line.show(animationProgressText(framesDone, framesTotal, rate, left), framesDone >= framesTotal,
              elapsed.count());
  }
};

void showFrameProgress(std::int64_t renderDone, std::int64_t renderTotal, double, double,
                       void* context) {
  static_cast<AnimationProgress*>(context)->show(static_cast<double>(renderDone) /
                                                 static_cast<double>(renderTotal));
}

[[noreturn]] void failAnimation(const std::string& message, VideoPipe& video) {
  videoEncoder = -1;
  videoTemporary[0] = '\0';
  video.abandon();
  std::fprintf(stderr, "emberlace: %s\n", printableText(message).c_str());
  std::exit(1);
}

}  // namespace

bool prepareAnimation(std::string& error) {
  if (commandLine.animateFrames == 0) return true;
  if (commandLine.toPath) {
    secondScene = std::make_unique<Flame>();
    std::vector<std::string> warnings;
    if (!readSceneFile(commandLine.toPath, 0, *secondScene, warnings, error)) return false;
    for (const std::string& warning : warnings)
      std::fprintf(stderr, "emberlace: %s\n", printableText(warning).c_str());
  }
  if (commandLine.loadPath && commandLine.flameNumber == 0 && !readKeyframes(error)) return false;
  std::string reason;
  if (commandLine.outPattern) {
    std::string why;
    parseFramePattern(commandLine.outPattern, framePattern, why);
    for (const char* input : {commandLine.loadPath, commandLine.toPath}) {
      const int frame = frameNamingFile(input);
      if (frame < 0) continue;
      error = "frame " + std::to_string(frame) + " of --out '" + commandLine.outPattern +
              "' would replace '" + input + "'";
      return false;
    }
    const std::string folder = frameFolder(framePattern);
    makeFolders(folder);
    if (!canWriteInto(folder, reason)) {
      error = "cannot write frames into '" + folder + "': " + reason;
      return false;
    }
  }
  if (commandLine.videoPath) {
    if (VideoPipe::findEncoder().empty()) {
      error = "--video needs ffmpeg, which is not installed (Debian package 'ffmpeg')";
      return false;
    }
    const std::string folder = folderOfPath(commandLine.videoPath);
    if (!canWriteInto(folder, reason)) {
      error = "cannot write the video into '" + folder + "': " + reason;
      return false;
    }
  }
  return true;
}

void runAnimation(AppState& app) {
  Timeline timeline;
  timeline.frameCount = commandLine.animateFrames;
  timeline.loop = !commandLine.noLoop;
  timeline.keys.push_back(captureScene(app));
  if (secondScene) {
    timeline.orbit = false;
    timeline.keys.push_back(settledScene(app, *secondScene));
    noteTransformCounts(timeline.keys, false);
  } else if (!keyframeFlames.empty()) {
    timeline.orbit = false;
    timeline.keys.clear();
    for (const Flame& flame : keyframeFlames) timeline.keys.push_back(settledScene(app, flame));
    noteTransformCounts(timeline.keys, timeline.loop);
  }

  RenderRequest request;
  request.width = commandLine.renderWidth > 0 ? commandLine.renderWidth : app.windowWidth;
  request.height = commandLine.renderHeight > 0 ? commandLine.renderHeight : app.windowHeight;
  request.quality = commandLine.quality;
  const int first = commandLine.firstFrame >= 0 ? commandLine.firstFrame : 0;
  const int last = commandLine.lastFrame >= 0 ? commandLine.lastFrame : timeline.frameCount - 1;

  VideoPipe video;
  std::string error;
  // NOTE: a signal waits until the handler knows the video it must remove.
  blockEndingSignals(true);
  if (commandLine.videoPath) {
    if (!video.open(commandLine.videoPath, request.width, request.height, videoFramesPerSecond,
                    error))
      failAnimation("cannot make the video: " + error, video);
    std::snprintf(videoTemporary, sizeof videoTemporary, "%s", video.temporaryName());
    videoEncoder = video.encoderProcess();
  }
  onEndingSignals(removeVideoAndEnd);
  std::signal(SIGPIPE, SIG_IGN);
  blockEndingSignals(false);

  AnimationProgress progress;
  progress.framesTotal = last - first + 1;
  std::vector<unsigned char> rgb;
  for (int frame = first; frame <= last; ++frame) {
    applyScene(app, frameScene(timeline, frame));
    app.ifsSystem->buildUpdateProgram(app.variationIndex, app.transformCount);
    if (!renderScene(renderState(app, request.width, request.height), request, rgb, error,
                     showFrameProgress, &progress))
      failAnimation("cannot render frame " + std::to_string(frame) + ": " + error, video);
    if (commandLine.outPattern) {
      const std::string path = frameFileName(framePattern, frame);
      const PngText scene{"flam3_genome", formatFlames({captureScene(app)}, true)};
      blockEndingSignals(true);
      const bool written =
          writePngRgb(path.c_str(), request.width, request.height, rgb.data(), error, &scene);
      blockEndingSignals(false);
      if (!written) failAnimation("cannot write frame '" + path + "': " + error, video);
    }
    if (commandLine.videoPath && !video.addFrame(rgb, error))
      failAnimation("cannot make the video: " + error, video);
    ++progress.framesDone;
    progress.show(0);
  }
  if (commandLine.videoPath) {
    // NOTE: ffmpeg finishes the video, or close removes it, before a signal can end the run.
    blockEndingSignals(true);
    videoEncoder = -1;
    videoTemporary[0] = '\0';
    const bool finished = video.close(error);
    blockEndingSignals(false);
    if (!finished) failAnimation("cannot make the video: " + error, video);
  }
  std::fflush(stdout);
  std::exit(0);
}
