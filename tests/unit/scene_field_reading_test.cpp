// Reading flames as the field reads them: the defaults of another tool's file (and ours kept),
// <symmetry> elements, xaos, plotmode, soloxform, the sampling and tone settings, every palette
// form with its gap filling, and the palette library with its hue, from small hand-written
// flames; the field's refusals, one line each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "scene_text.h"

namespace {

// The weight is above 0, so a flame whose other xforms default to weight 0 still has a transform
// to choose. The cases add it wherever they need a plain, valid xform.
const std::string chosenXform = "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"1\"/>";

// The palette is one flat run of bytes, three to an entry: entry 50 is bytes 150 to 152. The flame
// must have a palette, as the optional is dereferenced unchecked. Returning ints makes a failed
// comparison print numbers rather than characters.
std::array<int, 3> entry(const Flame& flame, size_t index) {
  const auto& p = *flame.palette;
  return {p[index * 3], p[index * 3 + 1], p[index * 3 + 2]};
}

// A row holds a description, the flame's text and a check for the flame read from it. A new
// reading rule is covered by adding a row.
TEST(SceneFieldReading, EachRuleFromASmallFlame) {
  expectEachFlame({
      {"another tool's defaults: no weight, colour by place, no variation",
       flameWith("", chosenXform +
                         "<xform coefs=\"1 0 0 1 0 0\"/><finalxform coefs=\"1 0 0 1 0 0\"/>" +
                         "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"1\"/>"),
       [](const Flame& f) {
         // The final transform goes to a member of its own, so transforms[2] is the xform written
         // after it.
         const FlameState state = flameStateOf(f);
         EXPECT_EQ(state.transforms[1].weight, 0);
         EXPECT_EQ(state.transforms[0].colour, 0.0f);
         EXPECT_EQ(state.transforms[1].colour, 1.0f);
         EXPECT_EQ(state.finalTransform.colour, 0.0f);  // the final transform counts its place
         // Without a color attribute the colour alternates 0, 1, 0, 1 by place. The last xform is
         // in place 3 and gets 1; if the final transform were not counted, it would be in place 2
         // and get 0.
         EXPECT_EQ(state.transforms[2].colour, 1.0f);
         // An xform that names no variation holds linear at weight 0, not an empty map, so the
         // comparison needs that entry.
         const std::map<std::string, float> none = {{"linear", 0}};
         EXPECT_EQ(state.transforms[1].variationWeights, none);
         EXPECT_EQ(state.finalTransform.variationWeights, none);
         EXPECT_TRUE(f.fieldTone);
       }},
      {"our own file keeps our defaults",
       flameWith("emberlace_render_mode=\"1\"", chosenXform + "<xform coefs=\"1 0 0 1 0 0\"/>"),
       [](const Flame& f) {
         // One emberlace_ attribute on the flame is enough to switch the defaults: weight 1
         // instead of 0, linear at 1 instead of 0, and colour 0 where place 1 would have given 1.
         const FlameState state = flameStateOf(f);
         EXPECT_EQ(state.transforms[1].weight, 1);
         EXPECT_EQ(state.transforms[1].colour, 0.0f);
         EXPECT_EQ(state.transforms[1].variationWeights,
                   (std::map<std::string, float>{{"linear", 1}}));
         EXPECT_FALSE(f.fieldTone);
       }},
      {"ours tone-mapped as the field", flameWith("emberlace_field_tone=\"1\"", chosenXform),
       [](const Flame& f) { EXPECT_TRUE(f.fieldTone); }},
      {"symmetry -3: a mirror and two turns, counted in the places of later colours",
       flameWith("", chosenXform +
                         "<symmetry kind=\"-3\"/><xform weight=\"2\" coefs=\"1 0 0 1 0 0\" "
                         "linear=\"1\"/>"),
       [](const Flame& f) {
         // One written xform, three made by the symmetry (the mirror and the turns by 120 and 240
         // degrees), then the last written one.
         ASSERT_EQ(f.transforms.size(), 5u);
         const std::array<double, 6> mirror = {-1, 0, 0, 1, 0, 0};
         // The arrays are compared exactly, so the sine of 120 degrees must be read as 0.866025,
         // six decimals, and not as the fuller 0.8660254.
         const std::array<double, 6> third = {-0.5, 0.866025, -0.866025, -0.5, 0, 0};
         const std::array<double, 6> twoThirds = {-0.5, -0.866025, 0.866025, -0.5, 0, 0};
         EXPECT_EQ(f.transforms[1].coefs, mirror);
         EXPECT_EQ(f.transforms[2].coefs, third);
         EXPECT_EQ(f.transforms[3].coefs, twoThirds);
         const double colours[] = {1, 0, 1};
         // Transform 0 is the written xform, so the made ones start at 1 and the colour list is
         // read one behind. Colour speed 0 means that a made transform leaves a point's colour as
         // it was.
         for (size_t i = 1; i <= 3; ++i) {
           EXPECT_EQ(f.transforms[i].color, colours[i - 1]) << i;
           EXPECT_EQ(f.transforms[i].colorSpeed, 0) << i;
           EXPECT_EQ(f.transforms[i].weight, 1) << i;
         }
         // Even places get colour 0. If the three made transforms were not counted, this xform
         // would be in place 1 and get colour 1.
         EXPECT_EQ(f.transforms[4].color, 0);  // the fifth transform made: place 4
         EXPECT_EQ(f.transforms[4].weight, 2);
       }},
      {"xaos rows, also the final transform's, given to the transform before it",
       flameWith("", "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"1\" chaos=\"0 2.5\"/>" +
                         chosenXform +
                         "<finalxform coefs=\"1 0 0 1 0 0\" linear=\"1\" chaos=\"3\"/>"),
       [](const Flame& f) {
         const FlameState state = flameStateOf(f);
         // A row may be shorter than the number of transforms and is kept as written: the next row
         // has one multiplier for two transforms.
         EXPECT_EQ(state.transforms[0].xaos, (std::vector<float>{0, 2.5f}));
         EXPECT_EQ(state.transforms[1].xaos, (std::vector<float>{3}));
         EXPECT_TRUE(state.finalTransform.xaos.empty());
       }},
      {"symmetry as colour speed, plotmode off, two colour numbers, soloxform",
       flameWith("soloxform=\"1\"",
                 "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"1\" symmetry=\"1\"/>"
                 "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"1\" symmetry=\"-1\" "
                 "color=\"0.75 0\"/>"
                 "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"1\" plotmode=\"off\"/>"
                 "<finalxform coefs=\"1 0 0 1 0 0\" linear=\"1\"/>"),
       [](const Flame& f) {
         // The symmetry attribute s becomes the colour speed (1 - s) / 2: 1 gives 0 and -1 gives
         // 1.
         EXPECT_EQ(f.transforms[0].colorSpeed, 0);
         EXPECT_EQ(f.transforms[1].colorSpeed, 1);
         // The first of the two colour numbers is taken and the second is dropped.
         EXPECT_EQ(f.transforms[1].color, 0.75);
         // soloxform counts from 0, so 1 keeps the second xform visible and hides the others. The
         // third is hidden by its own plotmode as well. The final transform is not one of those
         // counted and stays at 1.
         const double opacities[] = {0, 1, 0};
         for (size_t i = 0; i < 3; ++i) EXPECT_EQ(f.transforms[i].opacity, opacities[i]) << i;
         EXPECT_EQ(f.finalTransform->opacity, 1);
       }},
      {"zoom, sampling and tone settings",
       flameWith("zoom=\"1.5\" gamma_threshold=\"0.05\" estimator_radius=\"5\" "
                 "estimator_minimum=\"1\" estimator_curve=\"0.6\" oversample=\"2\" passes=\"3\" "
                 "filter_shape=\"bspline\" palette_mode=\"linear\"",
                 chosenXform),
       [](const Flame& f) {
         EXPECT_EQ(f.zoom, 1.5);
         EXPECT_EQ(f.gammaThreshold, 0.05);
         EXPECT_EQ(f.estimatorRadius, 5.0);
         EXPECT_EQ(f.estimatorMinimum, 1);
         EXPECT_EQ(f.estimatorCurve, 0.6);
         // The oversample attribute fills the same field as supersample, the name used in the
         // refusals below.
         EXPECT_EQ(f.supersample, 2);
         EXPECT_EQ(f.passes, 3);
         EXPECT_EQ(f.filterShape, "bspline");
         EXPECT_EQ(f.paletteMode, "linear");
       }},
      {"their defaults; an unknown filter shape is the Gaussian",
       flameWith("filter_shape=\"sinc\" palette_mode=\"smooth\"", chosenXform),
       [](const Flame& f) {
         EXPECT_EQ(f.zoom, 0);
         EXPECT_EQ(f.gammaThreshold, 0.01);
         // The radius is left unset rather than given a number, so a flame that asks for none can
         // be told from one that does.
         EXPECT_FALSE(f.estimatorRadius);
         EXPECT_EQ(f.estimatorCurve, 0.4);
         EXPECT_EQ(f.supersample, 1);
         // The empty string stands for the default, which is also what an unknown name becomes.
         EXPECT_EQ(f.filterShape, "");
         EXPECT_EQ(f.paletteMode, "");
       }},
      {"colours between set entries, around the circle",
       flameWith("", chosenXform + "<color index=\"0\" rgb=\"0 0 0\"/>"
                                   "<color index=\"100\" rgb=\"200 100 0\"/>"),
       [](const Flame& f) {
         // Entry 50 is half way from entry 0 to entry 100: half of 200 and half of 100.
         EXPECT_EQ(entry(f, 50), (std::array<int, 3>{100, 50, 0}));
         // The gap after the last set entry runs past 255 back to entry 0, 156 steps long, so its
         // middle is 100 + 78 = 178.
         EXPECT_EQ(entry(f, 178), (std::array<int, 3>{100, 50, 0}));  // 78 from 100 and from 0
         EXPECT_EQ(entry(f, 100), (std::array<int, 3>{200, 100, 0}));
         EXPECT_FALSE(f.paletteAlpha);
       }},
      {"older <colors>, then a later <color> overwrites",
       flameWith("", chosenXform + "<colors count=\"2\" data=\"00FF0000 0000FF00\"/>"
                                   "<color index=\"1\" rgb=\"0 0 255\"/>"),
       [](const Flame& f) {
         // An entry of the data is eight hex digits, of which the first two are not part of the
         // colour: 00FF0000 is red. Entry 1 was green here until the later element replaced it, so
         // elements must be applied in document order.
         EXPECT_EQ(entry(f, 0), (std::array<int, 3>{255, 0, 0}));
         EXPECT_EQ(entry(f, 1), (std::array<int, 3>{0, 0, 255}));
       }},
      {"hex RGBA keeps the colour and the alpha apart",
       flameWith("",
                 chosenXform + "<palette count=\"2\" format=\"RGBA\">FF000080 00FF00FF</palette>"),
       [](const Flame& f) {
         // This form does not multiply: red stays 255 beside alpha 0x80, where the rgba attribute
         // of the next case would give 128.
         EXPECT_EQ(entry(f, 0), (std::array<int, 3>{255, 0, 0}));
         ASSERT_TRUE(f.paletteAlpha);
         EXPECT_EQ((*f.paletteAlpha)[0], 0x80);
         EXPECT_EQ((*f.paletteAlpha)[1], 0xFF);
       }},
      {"rgba and a premultiply; an attribute after them makes the colour opaque",
       flameWith("", chosenXform + "<color index=\"0\" rgba=\"255 255 255 128\"/>"
                                   "<color index=\"1\" rgb=\"255 0 255\" a=\"51\"/>"
                                   "<color rgba=\"255 255 255 128\" index=\"2\"/>"),
       [](const Flame& f) {
         // The level is multiplied by alpha / 255: 255 * 128 / 255 is 128, and for the next entry
         // 255 * 51 / 255 is 51.
         EXPECT_EQ(entry(f, 0), (std::array<int, 3>{128, 128, 128}));
         EXPECT_EQ(entry(f, 1), (std::array<int, 3>{51, 0, 51}));
         // The order of the attributes matters: index comes after rgba here, so the same numbers
         // that gave 128 in entry 0 stay at 255, with alpha 255.
         EXPECT_EQ(entry(f, 2), (std::array<int, 3>{255, 255, 255}));
         ASSERT_TRUE(f.paletteAlpha);
         EXPECT_EQ((*f.paletteAlpha)[0], 128);
         EXPECT_EQ((*f.paletteAlpha)[1], 51);
         EXPECT_EQ((*f.paletteAlpha)[2], 255);
       }},
  });
}

// Kind 0 asks for a random symmetry and is reported; kind 1 adds nothing either but is silent,
// hence one warning for the two elements.
TEST(SceneFieldReading, ARandomSymmetryAddsNothingWithAWarning) {
  Parsed parsed =
      parse(flameWith("", chosenXform + "<symmetry kind=\"0\"/><symmetry kind=\"1\"/>"));
  // This has to stop the test on failure, since the next line takes the first flame.
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.flames[0].transforms.size(), 1u);
  ASSERT_EQ(parsed.warnings.size(), 1u);
  EXPECT_NE(parsed.warnings[0].find("symmetry kind 0"), std::string::npos);
}

TEST(SceneFieldReading, TheFieldsRefusalsTakeOneLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  // A sound pair of xforms, so that the setting under test is the one thing to refuse, and the
  // limits that depend on the number of transforms have two to count.
  const std::string two = chosenXform + chosenXform;
  // The expected text is a fragment that picks out the reason, so the rest of a message may be
  // reworded. Following the pattern of kind -3, kind -31 would add 31 transforms to the two
  // written.
  const Case cases[] = {
      {"negative xaos", flameWith("", "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" chaos=\"-1\"/>"),
       "chaos: a multiplier is below 0"},
      {"xaos row too long",
       flameWith("", "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" chaos=\"1 1 1\"/>" + chosenXform),
       "chaos has 3 numbers for 2 xforms"},
      {"xaos leaving no choice",
       flameWith("", "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" chaos=\"0 0\"/>" + chosenXform),
       "chaos leaves no xform"},
      {"estimator minimum above the radius",
       flameWith("estimator_radius=\"5\" estimator_minimum=\"6\"", two), "estimator_minimum"},
      {"estimator curve 0", flameWith("estimator_radius=\"5\" estimator_curve=\"0\"", two),
       "estimator_curve"},
      {"supersample 0", flameWith("supersample=\"0\"", two), "supersample"},
      {"zoom far out", flameWith("zoom=\"100\"", two), "zoom: '100' is not from -32 to 32"},
      {"symmetry beyond the transforms", flameWith("", two + "<symmetry kind=\"40\"/>"), "kind"},
      {"symmetry of more than shown", flameWith("", two + "<symmetry kind=\"-31\"/>"), "at most"},
      {"colours data before count", flameWith("", two + "<colors data=\"00FF0000\" count=\"1\"/>"),
       "count must come before"},
      {"palette format",
       flameWith("", two + "<palette count=\"1\" format=\"BGR\">000000</palette>"),
       "format 'BGR' is not read"},
      {"extra colours",
       flameWith("", two + "<palette count=\"1\" format=\"RGB\">000000 FF</palette>"),
       "more than 1 entries"},
      {"palette number", flameWith("palette=\"red\"", two), "palette: 'red' is not a number"},
      {"soloxform", flameWith("soloxform=\"0.5\"", two), "soloxform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed parsed = parse(c.text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.error.find(c.expected), std::string::npos) << parsed.error;
    // The message must fit one line, so an error that quotes the file's text may not carry a line
    // break along.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
  }
}

// A palette library of the test's own, named through the environment as the field allows.
class ScenePaletteLibrary : public testing::Test {
 protected:
  // The library must exist and be named in the environment before a test parses anything. The
  // test's name is part of the file name, so tests of this fixture running side by side do not
  // overwrite each other's library.
  void SetUp() override {
    path = testing::TempDir() + "emberlace-palettes-" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
    std::ofstream out(path);
    out << "<palettes>\n";
    // 7: red at entry 0, blue after; 8: blue everywhere.
    out << "<palette number=\"7\" name=\"red\" data=\"00FF0000";
    // Entry 0 is already written, so counting from 1 makes 256. Entries follow each other without
    // a gap except for a line break before every eighth, while palette 8 puts a space after each:
    // the reader has to take both layouts.
    for (int i = 1; i < 256; ++i) out << (i % 8 ? "" : "\n") << "000000FF";
    out << "\"/>\n<palette number=\"8\" name=\"blue\" data=\"";
    for (int i = 0; i < 256; ++i) out << "000000FF ";
    out << "\"/>\n</palettes>\n";
    // The last argument replaces a value that the environment may already hold.
    setenv("flam3_palettes", path.c_str(), 1);
  }
  // This runs after a failed assertion too, so a later test in the same process does not look for
  // the deleted library.
  void TearDown() override {
    unsetenv("flam3_palettes");
    std::remove(path.c_str());
  }
  // Kept as a member because TearDown deletes the file and a test that names another library sets
  // this one again.
  std::string path;
};

TEST_F(ScenePaletteLibrary, ANumberedPaletteTakesThePlaceOfTheFilesColoursWithItsHueTurned) {
  struct Case {
    const char* attributes;
    std::array<int, 3> first;
  };
  // Entry 0 is red, hue 0, so the turn can be read off directly: half a circle gives cyan, and
  // -0.667 taken modulo 1 is 0.333, which is green.
  const Case cases[] = {
      {"palette=\"7\"", {255, 0, 0}},
      {"palette=\"7\" hue=\"0.5\"", {0, 255, 255}},
      {"palette=\"7\" hue=\"1.5\"", {0, 255, 255}},  // taken modulo 1
      {"palette=\"7\" hue=\"-0.6666666666666667\"", {0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // The file sets entry 0 itself, to a colour that none of the cases expects, so the check fails
    // if the file's colours win over the library's.
    Parsed parsed =
        parse(flameWith(c.attributes, chosenXform + "<color index=\"0\" rgb=\"1 2 3\"/>"));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(parsed.warnings.empty());
    EXPECT_EQ(entry(parsed.flames[0], 0), c.first);
  }
}

TEST_F(ScenePaletteLibrary, TheOldestFormBlendsTwoPalettesTheShortWayRoundTheHues) {
  // Red (hue 0) half way to blue (hue 4 sixths): the short way passes magenta, not green.
  Parsed parsed = parse(flameWith("", chosenXform + "<palette index0=\"7\" index1=\"8\"/>"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // With no blend given the mix is half. From hue 0 back to 4 sixths is 2 sixths, so the middle is
  // 5 sixths, magenta; the long way would stop at 2 sixths, green. Entry 1 is blue in both
  // palettes and stays blue.
  EXPECT_EQ(entry(parsed.flames[0], 0), (std::array<int, 3>{255, 0, 255}));
  EXPECT_EQ(entry(parsed.flames[0], 1), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(ScenePaletteLibrary, APaletteNotAvailableIsOneWarningAndTheFilesOwnOrTheViewersColours) {
  struct Case {
    const char* library;
    std::string children;
    const char* warning;
    bool ownColours;
  };
  // The first two rows name a library that cannot be read, without and with colours in the file.
  // The null keeps the fixture's library, which can be read but holds just palettes 7 and 8.
  const Case cases[] = {
      {"/nonexistent/palettes.xml", "", "cannot be read; the viewer's palette is used", false},
      {"/nonexistent/palettes.xml", "<color index=\"0\" rgb=\"1 2 3\"/>",
       "the file's own colours are used", true},
      {nullptr, "", "has no palette 9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    if (c.library) setenv("flam3_palettes", c.library, 1);
    const std::string flame = "<flame palette=\"9\">" + chosenXform + c.children + "</flame>";
    // The same flame twice, so that a warning given per flame would show up as two.
    Parsed parsed = parse("<flames>" + flame + flame + "</flames>");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.warnings.size(), 1u);  // once for the file
    EXPECT_NE(parsed.warnings[0].find("palette 9 is not available"), std::string::npos);
    EXPECT_NE(parsed.warnings[0].find(c.warning), std::string::npos) << parsed.warnings[0];
    // No palette in the flame means that the viewer's is used, so the optional must stay empty
    // unless the file has colours of its own.
    EXPECT_EQ(parsed.flames[0].palette.has_value(), c.ownColours);
    // The last row relies on the fixture's library being named again after the rows that replaced
    // it.
    setenv("flam3_palettes", path.c_str(), 1);
  }
}

// Without the fixture no library is written or named here, so this test needs the package
// installed and fails with the reader's warning where palette 0 cannot be had.
TEST(SceneFieldReading, TheInstalledLibraryIsRead) {
  // The first colour of the first palette of the Debian package flam3-palette.
  Parsed parsed = parse(flameWith("palette=\"0\"", chosenXform));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // The message is evaluated on failure alone, so the first warning is not taken from an empty
  // list.
  ASSERT_TRUE(parsed.warnings.empty()) << parsed.warnings[0];
  EXPECT_EQ(entry(parsed.flames[0], 0), (std::array<int, 3>{0xb9, 0xea, 0xeb}));
}

}  // namespace
