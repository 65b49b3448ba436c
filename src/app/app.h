// The application shell: the GLUT callbacks, start-up, the frame, the commands, the view and
// the command line. The state they share is the one AppState (app_state.h), which main owns
// and hands to each of them by reference.
#pragma once

#include <string>

#include <array>

#include "app/app_state.h"

struct Flame;
struct RgbImage;
class Slider;
struct IfsTransform;
struct DisplayValues;
struct PassPlan;
struct RenderState;
struct ToneSettings;

// Start-up.
void checkExtensions(AppState& app);
void initGraphics(AppState& app);

// Frame loop.
void onDisplay(AppState& app);
void onIdle(AppState& app);
void stepCopyForMode(AppState& app);

// Keys, menus and mouse.
void onKeyboard(AppState& app, unsigned char key, int x, int y);
void onSpecialKey(AppState& app, int key, int x, int y);
void onMouse(AppState& app, int button, int state, int x, int y);
void onMotion(AppState& app, int x, int y);
void createMenus(AppState& app);
void onRenderModeMenu(AppState& app, int value);
void onVariationMenu(AppState& app, int value);
void onPaletteMenu(AppState& app, int value);
void onTransformsMenu(AppState& app, int value);
void loadPresetTransforms(AppState& app);

// View, camera and reshape.
void onReshape(AppState& app, int width, int height);
void applyView(AppState& app, float dt);
void drawGrid(int rows, int columns);

// What the display and the renders take from the shell (app_render_values.cpp): the display
// values with what the switches decide ('b' without 'B' and no smoothed lines adds up, 'e'
// estimates density), the pass plan ('y' draws the symmetric copies), the render's state with
// the camera at its target; the window's tone settings and its HDR display (glow while 'o').
DisplayValues displayValues(const AppState& app);
PassPlan passPlan(AppState& app);
// What an offscreen render of this size draws. A render shows the same field as the window,
// except for a flame file's picture that the window shows letterboxed: the render shows it whole,
// filling the render's tighter side as the field's renderer fills the image.
RenderState renderState(AppState& app, int width, int height);
// The render's vertical field as a share of the window's, for a picture of framedAspect that took
// framedShare of the window's height (framedAspect 0: no such picture, the window's field).
double renderViewShare(double framedAspect, double framedShare, int width, int height);
ToneSettings windowToneSettings(const AppState& app, double samplesPerPixel, double flameArea = 0,
                                float alphaPerSample = 0);
void displayWindowHdr(AppState& app, double flameArea = 0, float alphaPerSample = 0);

// Parameter tables.
void createSliders(AppState& app);
void addTransformSliders(SliderPanel* panel, IfsTransform& transform);
void addVectorSliders(SliderPanel* panel, const char* name, float x, float y, float z, float min,
                      float max, float step, float* values);

// Command line. GNU-style options come out of argv first; GLUT's own X options stay for
// glutInit; what is left are the two grid-size arguments.
struct CommandLine {
  const char* snapshotPath = nullptr;     // --snapshot FILE: write the window after the frames
  int frames = 0;                         // --frames N: frames before the snapshot (0: default)
  int renderWidth = 0, renderHeight = 0;  // --size WxH: offscreen snapshot size (0: window's)
  double quality = 0;                     // --quality SPP: samples per pixel of the snapshot
  bool densityEstimation = false;         // --density-estimation: start with 'e' on
  double filterRadius = -1;               // --filter R: renders' spatial filter (-1: not given)
  double refineLimit = -1;                // --refine-limit SPP (-1: not given)
  bool benchmark = false;                 // --benchmark: print frame figures and exit
  bool help = false;                      // --help
  bool listVariations = false;            // --list-variations
  const char* loadPath = nullptr;         // --load FILE: a scene, flame file or PNG with a scene
  int flameNumber = 0;                    // --flame N: which flame of the file (1 first); 0 none
  const char* savePath = nullptr;         // --save FILE: the scene, written when the run ends
  int variation = -1;                     // --variation NAME, as an index; -1 none
  int palette = -1;                       // --palette NAME, as an index; -1 none
  const char* palettePath = nullptr;      // --palette FILE.png
  int transforms = 0;                     // --transforms N (1 to 4); 0 none
  bool seedGiven = false;                 // --seed N: seeds the random transform sets
  unsigned seed = 0;
  bool noPanel = false;                   // --no-panel: the slider panel starts hidden
  int windowWidth = 0, windowHeight = 0;  // --window WIDTHxHEIGHT; 0 none
  // Animations: --animate N frames, to PNGs named by --out PATTERN and/or a --video FILE.
  int animateFrames = 0;
  const char* outPattern = nullptr;
  const char* toPath = nullptr;         // --to FILE: there and back to this scene
  bool noLoop = false;                  // --no-loop: the animation ends at its last keyframe
  int firstFrame = -1, lastFrame = -1;  // --frame-range A-B; -1 none
  const char* videoPath = nullptr;      // --video FILE.mp4|.webm
};
extern CommandLine commandLine;
// The smallest window side GLUT draws into.
constexpr int smallestWindowSide = 2;
enum class OptionResult { Run, Help, ListVariations, Error };
// Removes our options from argv (argc shrinks); on Error, error holds the one-line message.
OptionResult parseOptions(int& argc, char** argv, CommandLine& options, std::string& error);
const char* usageLine();
void printHelp();
// What --list-variations prints: one line per variation, its name and then each parameter
// with its default ("julian  julian_power=1 julian_dist=1").
std::string variationListText();
// Inside parseOptions (app_animation_options.cpp): one animation option applied (false with
// the error), and the animation options checked together once all are read.
bool applyAnimationOption(const std::string& name, const char* value, CommandLine& options,
                          std::string& error);
bool checkAnimationOptions(const CommandLine& options, std::string& error);
// Particle grid size from the positional arguments (512 x 512 without two of them). A value
// that is not a positive whole number, or exceeds maxSize (the largest texture) or 4096, is
// replaced after a message on stderr.
void readGridSize(int argc, char** argv, int maxSize, int& width, int& height);
// --benchmark: times ordinary frames of every render mode and the high-quality frame through
// onDisplay, prints one "name: value" line per figure (medians of several runs) and exits 0.
// Called by main instead of the GLUT main loop.
void runBenchmark(AppState& app);
// Writes the window's back buffer as the snapshot once commandLine.frames frames are drawn,
// then ends the program (0 written, 1 when the file cannot be written).
void snapshotAfterFrame(AppState& app);
// The frame that renders an offscreen snapshot (--size or --quality) renders it before the
// window draws anything it would never show, and ends the program; other frames go on.
void renderDueOffscreenSnapshot(AppState& app);
// Whether the run is one offscreen snapshot at the first frame and nothing else: the window
// then never shows a picture or takes input, so its HDR targets and menus are not made.
bool offscreenSnapshotOnly();
// --animate (app_animation.cpp): before the window opens, the scenes it needs (--to, keyframes
// of --load) and the folders it writes are checked (false with a one-line error); after
// start-up, runAnimation renders the frames, writes them and the video, and ends the program
// (0 done, 1 a file could not be written or ffmpeg failed).
bool prepareAnimation(std::string& error);
void runAnimation(AppState& app);

// Start-up with scenes (app_scene_startup.cpp): the option files read before the window
// opens (false with a one-line error; a scene of ours sets windowWidth and windowHeight), the
// loaded scene's grid size, and the loaded scene and the other options applied once the particle
// system exists.
bool readStartupFiles(AppState& app, std::string& error);
bool loadedSceneGrid(int& width, int& height);
void applyStartupScene(AppState& app);
// The scene options (--variation, --palette, --transforms, --no-panel), applied after a scene.
void applySceneOptions(AppState& app);

// Scenes (app_scene.cpp). captureScene describes the running program as a flame; applyScene
// puts a flame into it (after start-up; the caller rebuilds the update program). openScene
// reads and applies a file or prints one line on stderr and changes nothing.
Flame captureScene(AppState& app);
void applyScene(AppState& app, const Flame& flame);
bool openScene(AppState& app, const std::string& path, int flameIndex);
void saveSceneCommand(AppState& app);  // the next free emberlace-NNNN.flame here; prints its name
void openLatestSceneCommand(
    AppState& app);  // the emberlace-NNNN.flame here with the highest number
// 256 palette entries sampled across a picture's bottom row.
std::array<unsigned char, 768> paletteFromImage(const RgbImage& image);
// Uploads palette as the palette after the built-in ones and selects it.
void usePaletteColours(AppState& app, const std::array<unsigned char, 768>& palette);

// The camera that shows a flame: facing its plane with the file's visible rectangle framed
// in the window, or turned by a 3D tool's pitch and yaw; and the reverse for saving.
struct ViewFraming {
  float translation[3];
  float rotation[3];
  // The flame's picture: its width over its height, and the share of the window's height it
  // takes (less than 1 where it is wider than the window and fills the width).
  double pictureAspect;
  double pictureShare;
};
ViewFraming frameFlame(const Flame& flame, int windowWidth, int windowHeight);
void describeView(const float translation[3], const float rotation[3], int windowWidth,
                  int windowHeight, Flame& flame);
