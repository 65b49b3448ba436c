// What the menus hold and do: the entries of the render-mode and main menus (each main entry's
// value is its command's key), the layout of the variation menu, and the callbacks of the
// variation, palette, transform-count and render-mode submenus. createMenus builds the GLUT
// menus from these.
#include <algorithm>

#include "app/app_internal.h"

// NOTE: lines (render mode 3) are reached by the key '4' only.
const MenuEntry renderModeMenuEntries[3] = {
    {"points using CPU readback", 0},
    {"points", 1},
    {"points w/motion blur", 2},
};

const char* const mainSubmenuLabels[4] = {"Variation", "Palette", "Transforms", "Render mode"};

// One entry a line, as the table reads.
// clang-format off
const MenuEntry mainMenuEntries[21] = {
    {"Toggle sliders [h]", 'h'},
    {"Toggle high quality [u]", 'u'},
    {"Toggle animation [a]", 'a'},
    {"Reset particles [r]", 'r'},
    {"Step animation [ ]", ' '},
    {"Toggle float rendering [f]", 'f'},
    {"Toggle glow [o]", 'o'},
    {"Toggle interpolation [i]", 'i'},
    {"Toggle symmetry [y]", 'y'},
    {"Toggle spin camera [s]", 's'},
    {"Display textures [t]", 't'},
    {"Toggle grid [g]", 'g'},
    {"Toggle clears [c]", 'c'},
    {"Toggle blending [b]", 'b'},
    {"Toggle blend mode [B]", 'B'},
    {"Display transforms [x]", 'x'},
    {"Randomize transforms [z]", 'z'},
    {"Zero transforms [Z]", 'Z'},
    {"Quit (esc)", 27},
    {"Save scene [k]", 'k'},
    {"Open latest scene [K]", 'K'},
};
// clang-format on

std::vector<VariationSubmenu> variationSubmenus(const std::vector<std::string>& names) {
  std::vector<VariationSubmenu> submenus;
  const int count = static_cast<int>(names.size());
  for (int first = IfsSystem::builtInVariationCount; first < count; first += variationSubmenuSize) {
    const int last = std::min(count, first + variationSubmenuSize) - 1;
    submenus.push_back({names[first] + " .. " + names[last], first, last - first + 1});
  }
  return submenus;
}

void onRenderModeMenu(AppState& app, int value) { app.renderMode = value; }

void onVariationMenu(AppState& app, int value) {
  app.variationIndex = value;
  app.ifsSystem->buildUpdateProgram(app.variationIndex, app.transformCount);
}

void onPaletteMenu(AppState& app, int value) { app.ifsSystem->paletteIndex = value; }

void onTransformsMenu(AppState& app, int value) {
  app.transformCount = value;
  app.ifsSystem->buildUpdateProgram(app.variationIndex, app.transformCount);
}
