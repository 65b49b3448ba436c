// The right-button menu built with GLUT: submenus for variation (the sixteen, then the further
// ones in submenus of their own), palette, transform count and render mode, then one entry per
// command, whose value is the command's key. Choosing an entry
// runs exactly what pressing its key runs.
#include <GL/freeglut.h>

#include <cstdio>
#include <vector>

#include "app/app_internal.h"

namespace {

// NOTE: GLUT calls the menus with the window they opened on current, so its state is found.
void onMainMenu(int value) {
  onKeyboard(windowAppState(), static_cast<unsigned char>(value), 0, 0);
}
void onRenderModeEntry(int value) { onRenderModeMenu(windowAppState(), value); }
void onVariationEntry(int value) { onVariationMenu(windowAppState(), value); }
void onPaletteEntry(int value) { onPaletteMenu(windowAppState(), value); }
void onTransformsEntry(int value) { onTransformsMenu(windowAppState(), value); }

}  // namespace

void createMenus(AppState& app) {
  int renderModeMenu = glutCreateMenu(onRenderModeEntry);
  for (const MenuEntry& entry : renderModeMenuEntries) glutAddMenuEntry(entry.label, entry.value);

  const std::vector<VariationSubmenu> further = variationSubmenus(variationNameList());
  std::vector<int> furtherVariations;
  for (const VariationSubmenu& submenu : further) {
    furtherVariations.push_back(glutCreateMenu(onVariationEntry));
    for (int i = submenu.first; i < submenu.first + submenu.count; ++i)
      glutAddMenuEntry(IfsSystem::variationName(i), i);
  }
  int variationMenu = glutCreateMenu(onVariationEntry);
  for (int i = 0; i < IfsSystem::builtInVariationCount; ++i)
    glutAddMenuEntry(IfsSystem::variationName(i), i);
  for (size_t k = 0; k < further.size(); ++k)
    glutAddSubMenu(further[k].label.c_str(), furtherVariations[k]);

  int paletteMenu = glutCreateMenu(onPaletteEntry);
  for (int i = 0; i < app.ifsSystem->builtInPaletteCount(); ++i)
    glutAddMenuEntry(IfsSystem::paletteNames[i], i);

  int transformsMenu = glutCreateMenu(onTransformsEntry);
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
