// The scene options at start-up: the files of --load, --save and --palette
// FILE.png are checked before the window opens (a bad one ends the program with
// status 1); the loaded scene is applied once the particle system exists, then
// the other options, in that order;
// --save writes the scene when the program ends, however it ends after
// start-up, except by a signal, which it says.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app_internal.h"
#include "assets/assets.h"
#include "render/render.h"
#include "scene/scene.h"

namespace {

std::unique_ptr<Flame> loadedScene;
std::unique_ptr<std::array<unsigned char, 768>> optionPalette;

void saveSceneAtExit(int, void* state) {
  AppState& app = *static_cast<AppState*>(state);
  std::string error;
  if (writeSceneFile(commandLine.savePath, captureScene(app), error)) return;
  std::fprintf(stderr, "emberlace: cannot save the scene: %s\n", error.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // NOTE: exit may not be called again from an exit handler.
  _exit(1);
}

// Whether the run can write its output at path (what names it in error): found before the
// render rather than after it. A device or pipe there is written into as it is.
bool canWriteOutput(const char* path, const char* what, std::string& error) {
  struct stat status {};
  if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
    error = std::string("'") + path + "' (" + what + "): a directory";
    return false;
  }
  if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) return true;
  std::string reason;
  if (canWriteInto(folderOfPath(path), reason)) return true;
  error = std::string("'") + path + "' (" + what + "): cannot write there: " + reason;
  return false;
}

// NOTE: a signal's handler may not capture or write a scene; it says in one line that the scene
// was not saved, with the text made beforehand, and ends the run as the signal would.
std::string unsavedNote;

void noteUnsavedAndEnd(int number) {
  if (passEndingSignalOn(number)) return;
  ssize_t written = write(STDERR_FILENO, unsavedNote.data(), unsavedNote.size());
  (void)written;
  std::signal(number, SIG_DFL);
  std::raise(number);
}

void noteUnsavedOnSignals() {
  unsavedNote = "emberlace: ended by a signal; the scene was not saved to '" +
                printableText(commandLine.savePath) + "'\n";
  onEndingSignals(noteUnsavedAndEnd);
}

}  // namespace

bool readStartupFiles(AppState& app, std::string& error) {
  if (commandLine.snapshotPath && !canWriteOutput(commandLine.snapshotPath, "--snapshot", error))
    return false;
  if (commandLine.loadPath) {
    loadedScene = std::make_unique<Flame>();
    std::vector<std::string> warnings;
    int index = commandLine.flameNumber > 0 ? commandLine.flameNumber - 1 : 0;
    if (!readSceneFile(commandLine.loadPath, index, *loadedScene, warnings, error)) return false;
    for (const std::string& warning : warnings)
      std::fprintf(stderr, "emberlace: %s\n", printableText(warning).c_str());
    // A scene of ours was seen in a window of its size; another tool's size is a picture's.
    if (loadedScene->viewer.camera && loadedScene->size[0] <= 16384 &&
        loadedScene->size[1] <= 16384 && loadedScene->size[0] >= smallestWindowSide &&
        loadedScene->size[1] >= smallestWindowSide) {
      app.windowWidth = loadedScene->size[0];
      app.windowHeight = loadedScene->size[1];
    }
  }
  struct stat status {};
  if (commandLine.savePath && lstat(commandLine.savePath, &status) == 0) {
    error = std::string("'") + commandLine.savePath + "' (--save): already exists; not replaced";
    return false;
  }
  if (commandLine.savePath && !canWriteOutput(commandLine.savePath, "--save", error)) return false;
  if (commandLine.palettePath) {
    // NOTE: the loader names a file it cannot open on a line of its own; say it
    // once, here. Opening a FIFO would wait for a writer.
    if (stat(commandLine.palettePath, &status) == 0 && !S_ISREG(status.st_mode)) {
      error = std::string("'") + commandLine.palettePath + "' (--palette): not a regular file";
      return false;
    }
    FILE* file = std::fopen(commandLine.palettePath, "rb");
    if (!file) {
      error = std::string("'") + commandLine.palettePath + "' (--palette): " + std::strerror(errno);
      return false;
    }
    std::fclose(file);
    RgbImage image(0, 0);
    std::string reason;
    if (readPngRgb(commandLine.palettePath, image, reason) != PngReadResult::read) {
      error = std::string("'") + commandLine.palettePath + "' (--palette): " + reason;
      return false;
    }
    optionPalette = std::make_unique<std::array<unsigned char, 768>>(paletteFromImage(image));
  }
  return true;
}

bool loadedSceneGrid(int& width, int& height) {
  if (!loadedScene || !loadedScene->viewer.grid) return false;
  width = (*loadedScene->viewer.grid)[0];
  height = (*loadedScene->viewer.grid)[1];
  return true;
}

void applyStartupScene(AppState& app) {
  if (loadedScene) applyScene(app, *loadedScene);
  applySceneOptions(app);
  if (commandLine.savePath) {
    // NOTE: app outlives the handler: main's AppState lasts until the process ends.
    on_exit(saveSceneAtExit, &app);
    noteUnsavedOnSignals();
  }
}

void applySceneOptions(AppState& app) {
  if (commandLine.variation >= 0) app.variationIndex = commandLine.variation;
  if (commandLine.palette >= 0) app.ifsSystem->paletteIndex = commandLine.palette;
  if (optionPalette) usePaletteColours(app, *optionPalette);
  if (commandLine.transforms > 0) app.transformCount = commandLine.transforms;
  if (commandLine.noPanel) app.keyToggles['h'] = false;
  if (commandLine.filterRadius >= 0)
    app.renderFilterRadius = static_cast<float>(commandLine.filterRadius);
}
