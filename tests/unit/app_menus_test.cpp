// The menus: entries as keys, their labels and order, and what the submenu callbacks change.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "app_fake_host.h"

namespace {

using Calls = std::vector<std::string>;

class Menus : public ShellTest {};

TEST_F(Menus, MainMenuEntriesCarryTheKeyInTheirLabel) {
  for (const MenuEntry& entry : mainMenuEntries) {
    SCOPED_TRACE(entry.label);
    std::string label = entry.label;
    // Value 27 is the escape character, which has no printable form, so this one label spells the
    // key out instead of ending in a bracketed character.
    if (entry.value == 27) {
      EXPECT_EQ(label, "Quit (esc)");
      continue;
    }
    std::string bracket = std::string("[") + static_cast<char>(entry.value) + "]";
    // Has to stop the test, not just record a failure: on a label shorter than three characters
    // the unsigned subtraction below would wrap round and substr would throw.
    ASSERT_GE(label.size(), bracket.size());
    EXPECT_EQ(label.substr(label.size() - bracket.size()), bracket);
  }
}

TEST_F(Menus, MainMenuOrder) {
  // Each entry adds its character and one space. The three spaces between r and f are therefore
  // the space after r, the entry whose key is the space bar, and the space after that entry. It
  // comes fifth, which is why index 4 is checked for "[ ]" below.
  const std::string expected = "h u a r   f o i y s t g c b B x z Z \x1b k K ";
  std::string keys;
  for (const MenuEntry& entry : mainMenuEntries) {
    keys += static_cast<char>(entry.value);
    keys += ' ';
  }
  EXPECT_EQ(keys, expected);
  EXPECT_STREQ(mainMenuEntries[4].label, "Step animation [ ]");
  EXPECT_STREQ(mainSubmenuLabels[0], "Variation");
  EXPECT_STREQ(mainSubmenuLabels[1], "Palette");
  EXPECT_STREQ(mainSubmenuLabels[2], "Transforms");
  EXPECT_STREQ(mainSubmenuLabels[3], "Render mode");
}

// The further variations go into submenus, in catalogue order, each named by its ends.
TEST_F(Menus, FurtherVariationsFillSubmenusInOrder) {
  const std::vector<std::string>& names = variationNameList();
  const std::vector<VariationSubmenu> submenus = variationSubmenus(names);
  ASSERT_FALSE(submenus.empty());
  // The catalogue index at which the next submenu has to start. Since each submenu must begin here
  // and hold at least one name, reaching names.size() at the end proves that no further variation
  // is skipped or listed twice.
  int next = IfsSystem::builtInVariationCount;
  for (const VariationSubmenu& submenu : submenus) {
    SCOPED_TRACE(submenu.label);
    EXPECT_EQ(submenu.first, next);
    EXPECT_GE(submenu.count, 1);
    EXPECT_LE(submenu.count, variationSubmenuSize);
    EXPECT_EQ(submenu.label,
              names[submenu.first] + " .. " + names[submenu.first + submenu.count - 1]);
    next += submenu.count;
  }
  EXPECT_EQ(next, static_cast<int>(names.size()));
  EXPECT_EQ(submenus[0].label.substr(0, 8), "bent .. ");
  // With the list cut to its first 16 names nothing is left over, and the answer must be no
  // submenus at all, not one with a count of 0.
  EXPECT_TRUE(
      variationSubmenus(std::vector<std::string>(names.begin(), names.begin() + 16)).empty());
}

// Each command is offered once.
TEST_F(Menus, NoCommandTwice) {
  std::set<int> keys;
  for (const MenuEntry& entry : mainMenuEntries)
    EXPECT_TRUE(keys.insert(entry.value).second) << entry.label << " is offered twice";
}

TEST_F(Menus, RenderModeEntries) {
  const char* const labels[] = {"points using CPU readback", "points", "points w/motion blur"};
  // Guards the fixed loop to 3 below, which indexes both tables.
  ASSERT_EQ(std::size(renderModeMenuEntries), std::size(labels));
  for (int mode = 0; mode < 3; ++mode) {
    EXPECT_STREQ(renderModeMenuEntries[mode].label, labels[mode]);
    onRenderModeMenu(app, renderModeMenuEntries[mode].value);
    // The loop index is also the expected mode, so the order of the entries is tied to the
    // numbering of app.renderMode.
    EXPECT_EQ(app.renderMode, mode);
  }
}

TEST_F(Menus, VariationAndTransformCountRebuildTheUpdateProgram) {
  onVariationMenu(app, 13);
  EXPECT_EQ(app.variationIndex, 13);
  onTransformsMenu(app, 4);
  EXPECT_EQ(app.transformCount, 4);
  onTransformsMenu(app, 1);
  // Each callback asks for one rebuild, with the variation and the transform count as they stand
  // at that moment. The 3 in the first call is the count the fixture starts with, before
  // onTransformsMenu changes it.
  EXPECT_EQ(host.calls, (Calls{"buildUpdateProgram 13 3", "buildUpdateProgram 13 4",
                               "buildUpdateProgram 13 1"}));
}

TEST_F(Menus, PaletteChoosesThePaletteOnly) {
  onPaletteMenu(app, 0);
  EXPECT_EQ(particles.paletteIndex, 0);
  // No recorded call means no buildUpdateProgram either: unlike the variation and the transform
  // count, the palette can change without a rebuild.
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
