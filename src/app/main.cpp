// Emberlace's entry point: options, the window, the callbacks, the extension check, the GL
// state, the particle system, the slider panel, the transform sets, the update program, the
// menus and the display programs, in that order; then the GLUT main loop. main owns the one
// AppState and puts it on the window, where the GLUT callbacks registered here find it.
#include <GL/freeglut.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/app_internal.h"
#include "assets/assets.h"
#include "post/post.h"
#include "render/render.h"

namespace {

// NOTE: no exception may cross freeglut's C frames. Running out of memory ends the run with
// one line: status 2 for a render at a --size, as the memory check refuses one, else 1.
[[noreturn]] void exitOutOfMemory() {
  if (commandLine.renderWidth > 0) {
    std::fprintf(stderr, "emberlace: --size %dx%d: out of memory\n", commandLine.renderWidth,
                 commandLine.renderHeight);
    std::exit(2);
  }
  std::fprintf(stderr, "emberlace: out of memory\n");
  std::exit(1);
}

// A message of freeglut's as our one line (a warning: the run goes on).
void sayGlutMessage(const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::fprintf(stderr, "emberlace: %s\n", printableText(text).c_str());
}

// NOTE: with a handler set, freeglut goes on after an error unless the handler ends the run
// (as freeglut itself would, with status 1).
[[noreturn]] void onGlutError(const char* format, va_list arguments) {
  sayGlutMessage(format, arguments);
  std::exit(1);
}

// The GLUT callbacks carry no pointer of their own: each finds the state on the window.
void displayOrExit() {
  try {
    onDisplay(windowAppState());
  } catch (const std::bad_alloc&) {
    exitOutOfMemory();
  }
}
void reshape(int width, int height) { onReshape(windowAppState(), width, height); }
void mouse(int button, int state, int x, int y) { onMouse(windowAppState(), button, state, x, y); }
void motion(int x, int y) { onMotion(windowAppState(), x, y); }
void keyboard(unsigned char key, int x, int y) { onKeyboard(windowAppState(), key, x, y); }
void specialKey(int key, int x, int y) { onSpecialKey(windowAppState(), key, x, y); }
void idle() { onIdle(windowAppState()); }

}  // namespace

int main(int argc, char** argv) {
  // NOTE: static, so that the exit handlers that save the scene may still read it.
  static AppState app;
  takeEndingSignalsHere();
  // NOTE: the variations that --variation, --list-variations and scene files may name are the
  // update program's; read before anything names one.
  loadVariationNames();
  // NOTE: our options go first so that --help and a bad option need no display.
  std::string error;
  switch (parseOptions(argc, argv, commandLine, error)) {
    case OptionResult::Help: printHelp(); return 0;
    case OptionResult::ListVariations: std::fputs(variationListText().c_str(), stdout); return 0;
    case OptionResult::Error:
      std::fprintf(stderr, "%s\n%s\n", printableText(error).c_str(), usageLine());
      return 2;
    case OptionResult::Run: break;
  }
  // NOTE: refused before anything is allocated, GL included.
  if (commandLine.renderWidth > 0) {
    bool limited = false;
    const std::uint64_t available = availableMemoryBytes(limited);
    const std::string tooLarge =
        renderMemoryError(commandLine.renderWidth, commandLine.renderHeight, available, limited);
    if (!tooLarge.empty()) {
      std::fprintf(stderr, "%s\n", tooLarge.c_str());
      return 2;
    }
  }
  // NOTE: files next, so that a bad one needs no display either.
  if (!readStartupFiles(app, error) || !prepareAnimation(error)) {
    std::fprintf(stderr, "emberlace: %s\n", printableText(error).c_str());
    return 1;
  }
  if (commandLine.windowWidth > 0) {
    app.windowWidth = commandLine.windowWidth;
    app.windowHeight = commandLine.windowHeight;
  }

  glutInitErrorFunc(onGlutError);
  glutInitWarningFunc(sayGlutMessage);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(app.windowWidth, app.windowHeight);
  glutCreateWindow("Emberlace");

  app.host = liveAppHost(app);
  glutSetWindowData(&app);
  glutDisplayFunc(displayOrExit);
  glutReshapeFunc(reshape);
  glutMouseFunc(mouse);
  glutMotionFunc(motion);
  glutKeyboardFunc(keyboard);
  glutSpecialFunc(specialKey);
  glutIdleFunc(idle);

  for (unsigned char key : {'a', 'l', 'h', 'b'}) app.keyToggles[key] = true;
  app.keyToggles['e'] = commandLine.densityEstimation;
  if (commandLine.refineLimit >= 0) app.refinementLimit = commandLine.refineLimit;

  checkExtensions(app);
  initGraphics(app);

  GLint maxTextureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  int width = 0, height = 0;
  readGridSize(argc, argv, maxTextureSize, width, height);
  // The scene's grid where the command line gives none.
  if (argc <= 2 && loadedSceneGrid(width, height)) {
    char sides[2][16];
    std::snprintf(sides[0], sizeof sides[0], "%d", width);
    std::snprintf(sides[1], sizeof sides[1], "%d", height);
    char* gridArguments[] = {argv[0], sides[0], sides[1], nullptr};
    readGridSize(3, gridArguments, maxTextureSize, width, height);
  }

  app.ifsSystem = new IfsSystem(width, height, 4);
  app.ifsSystem->resetParticles(2, 2, 2, -1, -1, -1);
  createSliders(app);
  if (commandLine.seedGiven) std::srand(commandLine.seed);
  for (int set = 0; set < 3; ++set)
    app.ifsSystem->randomizeTransforms(set, app.minScale, app.maxScale);
  applyStartupScene(app);
  app.ifsSystem->buildUpdateProgram(app.variationIndex, app.transformCount);
  // NOTE: freeglut gives the menus a context of their own; a window that never takes input
  // needs none.
  if (!offscreenSnapshotOnly()) createMenus(app);
  loadDisplayShaders();
  app.lastTime = static_cast<float>(glutGet(GLUT_ELAPSED_TIME) * 0.001);

  try {
    if (commandLine.benchmark) runBenchmark(app);
    if (commandLine.animateFrames > 0) runAnimation(app);
  } catch (const std::bad_alloc&) {
    exitOutOfMemory();
  }
  glutMainLoop();
  return 0;
}
