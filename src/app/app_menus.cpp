// The right-button menu: submenus for variation, palette, transform count and render mode,
// then one entry per command, whose value is the command's key. Choosing an entry runs
// exactly what pressing its key runs.
#include <GL/freeglut.h>

#include <cstdio>

#include "app/app_internal.h"

const MenuEntry renderModeMenuEntries[4] = {
    {"points using CPU readback", 0},
    {"points", 1},
    {"points w/motion blur", 2},
    {"lines", 3},
};

const char* const mainSubmenuLabels[4] = {"Variation", "Palette", "Transforms", "Render mode"};

// NOTE: "Toggle sliders [h]" is listed twice, as users know it from both places.
const MenuEntry mainMenuEntries[20] = {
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
    {"Toggle sliders [h]", 'h'},
    {"Toggle clears [c]", 'c'},
    {"Toggle blending [b]", 'b'},
    {"Toggle blend mode [B]", 'B'},
    {"Display transforms [x]", 'x'},
    {"Randomize transforms [z]", 'z'},
    {"Zero transforms [Z]", 'Z'},
    {"Quit (esc)", 27},
};

void onRenderModeMenu(int value) { renderMode = value; }

void onVariationMenu(int value) {
  variationIndex = value;
  appHost->buildUpdateProgram(variationIndex, transformCount);
}

void onPaletteMenu(int value) { appHost->paletteIndex() = value; }

void onTransformsMenu(int value) {
  transformCount = value;
  appHost->buildUpdateProgram(variationIndex, transformCount);
}

namespace {

void onMainMenu(int value) { onKeyboard(static_cast<unsigned char>(value), 0, 0); }

}  // namespace

void createMenus() {
  int renderModeMenu = glutCreateMenu(onRenderModeMenu);
  for (const MenuEntry& entry : renderModeMenuEntries) glutAddMenuEntry(entry.label, entry.value);

  int variationMenu = glutCreateMenu(onVariationMenu);
  for (int i = 0; i < IfsSystem::variationCount(); ++i)
    glutAddMenuEntry(IfsSystem::variationNames[i], i);

  int paletteMenu = glutCreateMenu(onPaletteMenu);
  for (size_t i = 0; i < ifsSystem->paletteTextures.size() && i < IfsSystem::paletteCount; ++i)
    glutAddMenuEntry(IfsSystem::paletteNames[i], static_cast<int>(i));

  int transformsMenu = glutCreateMenu(onTransformsMenu);
  for (int count = 1; count <= 4; ++count) {
    char label[16];
    std::snprintf(label, sizeof label, "%d", count);
    glutAddMenuEntry(label, count);
  }

  glutCreateMenu(onMainMenu);
  const int submenus[4] = {variationMenu, paletteMenu, transformsMenu, renderModeMenu};
  for (int i = 0; i < 4; ++i) glutAddSubMenu(mainSubmenuLabels[i], submenus[i]);
  for (const MenuEntry& entry : mainMenuEntries) glutAddMenuEntry(entry.label, entry.value);
  glutAttachMenu(GLUT_RIGHT_BUTTON);
}
