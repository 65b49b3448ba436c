// Inside the shell: the host through which the commands and the frame's rules reach the slider
// panel, the window and GLUT, and the rule helpers the frame and the view are made of. The
// program runs on the live host (app_live_host.cpp); the unit tests put a recording host in its
// place (AppState::host), so the rules run without a GL context. The particle system is reached
// through its own interface, `ifsSystem` (ifs/particle_system.h), by the rules and the drawing
// alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "app/app.h"
#include "ifs/ifs.h"

class AppHost {
 public:
  virtual ~AppHost() = default;

  // Scenes: the next numbered scene file written, the latest one opened (app_scene.cpp).
  virtual void saveScene() = 0;
  virtual void openLatestScene() = 0;

  // The slider panel; mouse and motion answer true when the panel took the event.
  virtual bool panelMouse(int x, int y, int button, int state) = 0;
  virtual bool panelMotion(int x, int y) = 0;
  virtual void panelSpecial(int key, int x, int y) = 0;

  // The window and GLUT.
  virtual double elapsedSeconds() = 0;  // GLUT elapsed milliseconds x 0.001
  virtual int modifiers() = 0;          // GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL | ...
  virtual void clearBuffers() = 0;      // colour and depth of the current buffer, now
  virtual void setPolygonMode(GLenum mode) = 0;
  virtual void postRedisplay() = 0;
  virtual void setWindowTitle(const char* title) = 0;
  virtual void exitProgram(int status) = 0;
};

// The live host acting on app's panel and scenes; main puts it in app.host before the first
// callback.
AppHost* liveAppHost(AppState& app);
// The AppState that main put on the window, for the GLUT callbacks, which carry no pointer of
// their own.
AppState& windowAppState();

// Frame rules, in the order the frame runs them.
// Step 1: the time step from the clock, clamped; updates lastTime.
float advanceFrameClock(AppState& app, double now);
// Step 2: set 0 follows the interpolation from set 1 to set 2 while 'i' is on.
void advanceInterpolation(AppState& app);
// Step 3: one iteration in the ordinary frame while animation is on.
void animationStep(AppState& app);
// Step 5: whether this frame clears the colour and depth buffers.
bool frameClears(const AppState& app);
// Step 7: restart the particles, skip passes, then iterations x (drawPass, iterate, copy).
// A frame that refines an earlier one starts its passes where the earlier frames' ended, so
// that its random choices are fresh.
void highQualityPasses(AppState& app, const std::function<void()>& drawPass);

// Progressive refinement (app_refinement.cpp). beginRefinementFrame runs before the clear and
// says what this frame does with the image of the frames before: start again (something
// changed, or refinement is off), add to it, or hold it (the limit is reached: no passes).
// endRefinementFrame counts the frame's samples (particles drawn per pass; 0 when holding),
// sets samplesPerPixel and shows it in the window title.
enum class RefinementStep { Restart, Add, Hold };
std::uint64_t sceneFingerprint(AppState& app);
RefinementStep beginRefinementFrame(AppState& app);
void endRefinementFrame(AppState& app, double particles);

// View: eases the shown camera toward the target (or copies it in high-quality mode).
void easeView(AppState& app, float dt);

// Menus as data: label and value of each entry, in menu order.
struct MenuEntry {
  const char* label;
  int value;
};
extern const MenuEntry renderModeMenuEntries[3];
extern const MenuEntry mainMenuEntries[21];
// Labels of the main menu's submenus, in order, ahead of its entries.
extern const char* const mainSubmenuLabels[4];
// The variation menu: the sixteen built-in variations as entries, then the further ones in
// submenus of at most variationSubmenuSize, each labelled with its first and last names.
constexpr int variationSubmenuSize = 16;
struct VariationSubmenu {
  std::string label;
  int first, count;  // variation indices first .. first + count - 1
};
std::vector<VariationSubmenu> variationSubmenus(const std::vector<std::string>& names);

// text with its control characters shown as \xNN, for a message line.
std::string printableText(const std::string& text);

// Whether a file can be made in folder (one is made and removed again); the reason if not.
bool canWriteInto(const std::string& folder, std::string& reason);

// The slider panel behind createSliders: nine rows per transform of the set, then a row for
// each scene parameter that has one, bound to the parameter's variable.
SliderPanel* buildSliderPanel(AppState& app, TransformSet& currentSet);

// Scene parameters bound to the program (app_parameters.cpp). A parameter's variable: floats
// (one; three for a colour), an int (a variation's index for the variation) or a switch.
struct SceneParameter;
struct ParameterValue;
struct ParameterVariable {
  float* real;
  int* whole;
  bool* flag;
};
ParameterVariable parameterVariable(AppState& app, const SceneParameter& parameter);
// The key that toggles the parameter's switch, or -1.
int parameterKey(const SceneParameter& parameter);
ParameterValue parameterValue(AppState& app, const SceneParameter& parameter);
void setParameterValue(AppState& app, const SceneParameter& parameter, const ParameterValue& value);
