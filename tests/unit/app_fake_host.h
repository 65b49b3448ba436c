// For the shell's unit tests: stand-ins that record what the commands and frame rules ask of
// the particle system, the panel and GLUT, and a fixture that gives every test a fresh shell
// state.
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

// A fresh shell state per test, as the program starts (before main switches keys on), acting
// on a recording host and recording particles.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override { startAgain(); }
  // The state as the program starts, for a table's next case.
  void startAgain() {
    app = AppState{};
    app.host = &host;
    app.ifsSystem = &particles;
  }

  RecordingHost host;
  RecordingParticles particles{host};
  AppState app;
};
