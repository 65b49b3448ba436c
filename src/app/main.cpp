// Emberlace's entry point: options, the window, the callbacks, the extension check, the GL
// state, the particle system, the slider panel, the transform sets, the update program, the
// menus and the display programs, in that order; then the GLUT main loop.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_internal.h"
#include "post/post.h"
#include "render/render.h"

int main(int argc, char** argv) {
  // NOTE: our options go first so that --help and a bad option need no display.
  std::string error;
  switch (parseOptions(argc, argv, commandLine, error)) {
    case OptionResult::Help: printHelp(); return 0;
    case OptionResult::ListVariations: std::fputs(variationListText().c_str(), stdout); return 0;
    case OptionResult::Error:
      std::fprintf(stderr, "%s\n%s\n", error.c_str(), usageLine());
      return 2;
    case OptionResult::Run: break;
  }
  // NOTE: refused before anything is allocated, GL included.
  if (commandLine.renderWidth > 0) {
    const std::string tooLarge =
        renderMemoryError(commandLine.renderWidth, commandLine.renderHeight, physicalMemoryBytes());
    if (!tooLarge.empty()) {
      std::fprintf(stderr, "%s\n", tooLarge.c_str());
      return 2;
    }
  }
  // NOTE: files next, so that a bad one needs no display either.
  if (!readStartupFiles(error) || !prepareAnimation(error)) {
    std::fprintf(stderr, "emberlace: %s\n", error.c_str());
    return 1;
  }
  if (commandLine.windowWidth > 0) {
    windowWidth = commandLine.windowWidth;
    windowHeight = commandLine.windowHeight;
  }

  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(windowWidth, windowHeight);
  glutCreateWindow("Emberlace");

  appHost = liveAppHost();
  glutDisplayFunc(onDisplay);
  glutReshapeFunc(onReshape);
  glutMouseFunc(onMouse);
  glutMotionFunc(onMotion);
  glutKeyboardFunc(onKeyboard);
  glutSpecialFunc(onSpecialKey);
  glutIdleFunc(onIdle);

  for (unsigned char key : {'a', 'l', 'h', 'b'}) keyToggles[key] = true;
  keyToggles['e'] = commandLine.densityEstimation;
  if (commandLine.refineLimit >= 0) refinementLimit = commandLine.refineLimit;

  checkExtensions();
  initGraphics();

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

  ifsSystem = new IfsSystem(width, height, 4);
  ifsSystem->resetParticles(2, 2, 2, -1, -1, -1);
  createSliders();
  if (commandLine.seedGiven) std::srand(commandLine.seed);
  for (int set = 0; set < 3; ++set) ifsSystem->randomizeTransforms(set, minScale, maxScale);
  applyStartupScene();
  ifsSystem->buildUpdateProgram(variationIndex, transformCount);
  createMenus();
  loadDisplayShaders();
  lastTime = static_cast<float>(glutGet(GLUT_ELAPSED_TIME) * 0.001);

  if (commandLine.benchmark) runBenchmark();
  if (commandLine.animateFrames > 0) runAnimation();
  glutMainLoop();
  return 0;
}
