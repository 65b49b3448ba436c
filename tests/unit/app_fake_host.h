// For the shell's unit tests: stand-ins that record what the commands and frame rules ask of
// the particle system, the panel and GLUT, and a fixture that restores the process-wide state
// to its start values around every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_internal.h"

// Thrown by the recording host's exitProgram: like exit, it does not return.
struct ProgramExited {
  int status;
};

// The record both recording stand-ins write to, one line per call, in call order.
class CallRecord {
 public:
  std::vector<std::string> calls;

  template <typename... Values>
  void record(const char* name, Values... values) {
    std::ostringstream line;
    line << name;
    ((line << ' ' << values), ...);
    calls.push_back(line.str());
  }
};

// Stands in for the particle system: records the commands, rules and draws, and holds the
// values the sliders, keys and menus bind.
class RecordingParticles : public ParticleSystem {
 public:
  explicit RecordingParticles(CallRecord& record) : ParticleSystem(64, 64), log(record) {
    for (TransformSet& set : transformSets) set.resize(4);
    alpha = 0.1f;
  }

  void iterate(int time) override {
    log.record("iterate", time);
    ++passes;
  }
  void readBackPositions() override { log.record("readBackPositions"); }
  void copyToVertexArray() override { log.record("copyToVertexArray"); }
  void expandToVertexArray() override { log.record("expandToVertexArray"); }
  void uploadPositions() override {
    log.record("uploadPositions");
    passes = 0;
  }
  void resetParticles(float sx, float sy, float sz, float ox, float oy, float oz) override {
    log.record("resetParticles", sx, sy, sz, ox, oy, oz);
  }
  void randomizeTransforms(int set, float lo, float hi) override {
    log.record("randomizeTransforms", set, lo, hi);
  }
  void copyTransformSet(int from, int to) override { log.record("copyTransformSet", from, to); }
  void zeroTransforms(int set) override { log.record("zeroTransforms", set); }
  void interpolateTransforms(float t) override { log.record("interpolateTransforms", t); }
  void buildUpdateProgram(int variation, int count) override {
    log.record("buildUpdateProgram", variation, count);
  }
  int passesSinceUpload() const override { return passes; }
  int passes = 0;
  void beginPointBatch() override { log.record("beginPointBatch"); }
  void endPointBatch() override { log.record("endPointBatch"); }
  void drawCpuPoints() override { log.record("drawCpuPoints"); }
  void drawPoints(bool motionBlur) override { log.record("drawPoints", motionBlur); }
  void drawSymmetricPoints(int copies, float x, float y, float z, float step) override {
    log.record("drawSymmetricPoints", copies, x, y, z, step);
  }
  void drawLines(bool smooth) override { log.record("drawLines", smooth); }
  void drawTransforms() override { log.record("drawTransforms"); }
  void drawPositionTexture() override { log.record("drawPositionTexture"); }
  bool acceleratesPoints(bool) const override { return false; }
  const char* pointSplatName(bool) const override { return "point programs"; }
  const char* lineDrawerName() const override { return "driver"; }
  FlameState flameState() const override {
    FlameState state;
    for (const IfsTransform& map : transformSets[0]) {
      FlameTransform transform;
      transform.map = map;
      state.transforms.push_back(transform);
    }
    return state;
  }
  void setFlameState(const FlameState& state) override {
    log.record("setFlameState", state.transforms.size());
  }
  int builtInPaletteCount() const override { return 5; }
  void usePalette(const std::array<unsigned char, 768>&) override { log.record("usePalette"); }

 private:
  CallRecord& log;
};

// Stands in for the panel, the window and GLUT; records into the same list as the particles.
class RecordingHost : public AppHost, public CallRecord {
 public:
  bool panelTakes = false;
  double now = 0;
  int modifierKeys = 0;

  void saveScene() override { record("saveScene"); }
  void openLatestScene() override { record("openLatestScene"); }
  bool panelMouse(int x, int y, int button, int state) override {
    record("panelMouse", x, y, button, state);
    return panelTakes;
  }
  bool panelMotion(int x, int y) override {
    record("panelMotion", x, y);
    return panelTakes;
  }
  void panelSpecial(int key, int x, int y) override { record("panelSpecial", key, x, y); }
  double elapsedSeconds() override { return now; }
  int modifiers() override { return modifierKeys; }
  void clearBuffers() override { record("clearBuffers"); }
  void setPolygonMode(GLenum mode) override {
    record("setPolygonMode", mode == GL_LINE ? "GL_LINE" : mode == GL_FILL ? "GL_FILL" : "?");
  }
  void postRedisplay() override { record("postRedisplay"); }
  void setWindowTitle(const char* title) override { record("setWindowTitle", title); }
  void exitProgram(int status) override {
    record("exitProgram", status);
    throw ProgramExited{status};
  }
};

// Every process-wide value that the shell's callbacks change.
struct ShellState {
  bool keyToggles[256];
  int renderMode, iterationCounter, iterations, skipIterations, symmetryCount;
  bool varnHardware, floatRendering, highQuality;
  float minScale, maxScale, lerp, lerpSpeed, rotateSpeed, exposure, displayGamma, glow;
  float clearColor[3];
  int variationIndex, transformCount;
  float cameraTranslation[3], cameraRotation[3], smoothTranslation[3], smoothRotation[3];
  int mouseButtons, lastMouseX, lastMouseY;
  float lastTime;
  int refinedFrames;
  float brightness, vibrancy, highlightPower, gammaThreshold, renderFilterRadius;
  FieldToneState fieldTone;
  double refinementLimit;

  void save() { transfer(true); }
  void restore() { transfer(false); }

 private:
  template <typename T>
  static void move(T& saved, T& live, bool saving) {
    if (saving)
      saved = live;
    else
      live = saved;
  }
  template <typename T, size_t n>
  static void move(T (&saved)[n], T (&live)[n], bool saving) {
    for (size_t i = 0; i < n; ++i) move(saved[i], live[i], saving);
  }
  void transfer(bool saving) {
    move(keyToggles, ::keyToggles, saving);
    move(renderMode, ::renderMode, saving);
    move(iterationCounter, ::iterationCounter, saving);
    move(iterations, ::iterations, saving);
    move(skipIterations, ::skipIterations, saving);
    move(symmetryCount, ::symmetryCount, saving);
    move(varnHardware, ::varnHardware, saving);
    move(floatRendering, ::floatRendering, saving);
    move(highQuality, ::highQuality, saving);
    move(minScale, ::minScale, saving);
    move(maxScale, ::maxScale, saving);
    move(lerp, ::lerp, saving);
    move(lerpSpeed, ::lerpSpeed, saving);
    move(rotateSpeed, ::rotateSpeed, saving);
    move(exposure, ::exposure, saving);
    move(displayGamma, ::displayGamma, saving);
    move(glow, ::glow, saving);
    move(clearColor, ::clearColor, saving);
    move(variationIndex, ::variationIndex, saving);
    move(transformCount, ::transformCount, saving);
    move(cameraTranslation, ::cameraTranslation, saving);
    move(cameraRotation, ::cameraRotation, saving);
    move(smoothTranslation, ::smoothTranslation, saving);
    move(smoothRotation, ::smoothRotation, saving);
    move(mouseButtons, ::mouseButtons, saving);
    move(lastMouseX, ::lastMouseX, saving);
    move(lastMouseY, ::lastMouseY, saving);
    move(lastTime, ::lastTime, saving);
    move(refinedFrames, ::refinedFrames, saving);
    move(brightness, ::brightness, saving);
    move(vibrancy, ::vibrancy, saving);
    move(highlightPower, ::highlightPower, saving);
    move(gammaThreshold, ::gammaThreshold, saving);
    move(renderFilterRadius, ::renderFilterRadius, saving);
    move(fieldTone, ::fieldTone, saving);
    move(refinementLimit, ::refinementLimit, saving);
  }
};

// Installs a fresh recording host and puts the shell's state back to how the program starts
// (before main switches keys on) after every test.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    static ShellState start = [] {
      ShellState state;
      state.save();
      return state;
    }();
    startState = &start;
    appHost = &host;
    ifsSystem = &particles;
  }
  void TearDown() override {
    startState->restore();
    appHost = nullptr;
    ifsSystem = nullptr;
  }

  RecordingHost host;
  RecordingParticles particles{host};
  ShellState* startState = nullptr;
};
