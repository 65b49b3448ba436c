// Reading flame files: each attribute and convention from a small hand-written
// flame, the bad-input table (every case refused with a one-line reason), and
// the three fixture flames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "scene_text.h"

namespace {

// Feeds short flame documents, mostly built in memory, to the scene reader and compares the
// flames, warnings or error that come back. Documents that hold one good flame go through
// expectEachFlame as rows of text and a check; documents to be refused go through a table of text
// and a piece of the expected message. Many checks carry the parsed Flame on through flameStateOf,
// so they cover both the stored values and the state made from them. Two tests read files from the
// source tree with readSceneFile instead, and need EMBERLACE_SOURCE_DIR defined by the build. The
// plain transform below is the filler for cases that are about something else.
const char* const plainXform = "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"1\"/>";

// Entry i is red i, green 0, blue 255 - i, so index 2 gives "2 0 253". Red and blue run in
// opposite directions, which makes a swapped channel or a shifted index show up in the
// comparisons.
std::string colorElements(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "<color index=\"" + std::to_string(i) + "\" rgb=\"" + std::to_string(i) + " 0 " +
            std::to_string(255 - i) + "\"/>";
  return text;
}

// Spells the same colours as colorElements in hex, so the two palettes can be compared whole. The
// count attribute stays 256 whatever is passed: hexPalette(255) announces 256 entries and holds
// 255, which the bad-input table relies on.
std::string hexPalette(int count) {
  std::string text = "<palette count=\"256\" format=\"RGB\">\n";
  // Six hex digits and the terminating zero fit as long as i stays within 0 to 255.
  char entry[8];
  for (int i = 0; i < count; ++i) {
    // Red is written in lower case and blue in upper case, so both kinds of digit are read: i = 10
    // gives "0a00F5".
    std::snprintf(entry, sizeof entry, "%02x00%02X", i, 255 - i);
    text += entry;
    // A line break and indent follow entries 6, 13, 20 and so on, which puts white space inside
    // the run of digits at places that have nothing to do with the palette's size.
    text += i % 7 == 6 ? "\n  " : "";
  }
  return text + "</palette>";
}

// Six different numbers are used so that any two coefficients read in each other's place give a
// wrong result.
TEST(SceneReader, CoefsAreADBECFAndMapToTheAffinePart) {
  Parsed parsed = parse(flameWith("", "<xform weight=\"1\" coefs=\"1 2 3 4 5 6\" linear=\"1\"/>"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const SceneTransform& transform = parsed.flames[0].transforms[0];
  EXPECT_EQ(transform.coefs, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
  // x' = a·x + b·y + c = 1x + 3y + 5; y' = d·x + e·y + f = 2x + 4y + 6; z
  // flattened.
  FlameState state = flameStateOf(parsed.flames[0]);
  // Three rows of four: the factors of x, y and z, then the offset. The last row is all zero, so z
  // comes out as 0 whatever went in.
  const float expected[12] = {1, 3, 0, 5, 2, 4, 0, 6, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(state.transforms[0].affine[i], expected[i]) << i;
  EXPECT_FALSE(state.transforms[0].hasPost);
}

// expectEachFlame demands exactly one flame and no warning before it runs a check, so the unknown
// chaos attribute in the first case also shows that such attributes pass silently. The checks are
// plain function pointers in FlameCase, so these lambdas cannot capture anything.
TEST(SceneReader, EachAttributeAndConvention) {
  expectEachFlame({
      {"flame attributes",
       flameWith("name=\"n\" size=\"640 480\" center=\"1 -2\" scale=\"50\" "
                 "rotate=\"30\" "
                 "brightness=\"3\" gamma=\"2.5\" vibrancy=\"0.5\" "
                 "highlight_power=\"1\" "
                 "background=\"0.1 0.2 2\" filter=\"0.75\" quality=\"20\" time=\"7\" "
                 "cam_yaw=\"0.5\" "
                 "cam_pitch=\"-0.25\" cam_zpos=\"1\" cam_persp=\"0.3\" chaos=\"9\"",
                 plainXform),
       [](const Flame& f) {
         EXPECT_EQ(f.name, "n");
         EXPECT_EQ(f.size, (std::array<int, 2>{640, 480}));
         EXPECT_EQ(f.center, (std::array<double, 2>{1, -2}));
         EXPECT_EQ(f.scale, 50);
         EXPECT_EQ(f.rotate, 30);
         EXPECT_EQ(f.brightness, 3);
         EXPECT_EQ(f.gamma, 2.5);
         EXPECT_EQ(f.vibrancy, 0.5);
         EXPECT_EQ(f.highlightPower, 1);
         EXPECT_EQ(f.background, (std::array<double, 3>{0.1, 0.2, 1}));  // clamped to 1
         EXPECT_EQ(f.filter, 0.75);
         EXPECT_EQ(f.quality, 20);
         EXPECT_EQ(f.time, 7);
         EXPECT_EQ(f.camYaw, 0.5);
         EXPECT_EQ(f.camPitch, -0.25);
         EXPECT_EQ(f.camZpos, 1);
         EXPECT_EQ(f.camPersp, 0.3);
       }},
      {"defaults of a transform of ours",
       flameWith("", "<xform coefs=\"1 0 0 1 0 0\" emberlace_default_color=\"0\"/>"),
       [](const Flame& f) {
         // The emberlace_ attribute is what makes the missing weight read as 1 and the missing
         // variation as linear. Without such an attribute a lone xform with no weight is refused,
         // as the bad-input table shows.
         const FlameTransform t = flameStateOf(f).transforms[0];
         EXPECT_EQ(t.weight, 1);
         EXPECT_EQ(t.colourSpeed, 0.5f);
         EXPECT_EQ(t.opacity, 1);
         EXPECT_EQ(t.variationWeights, (std::map<std::string, float>{{"linear", 1}}));
         EXPECT_FALSE(f.fieldTone);
       }},
      {"weights, colour, colour speed, opacity, blend",
       flameWith("",
                 "<xform weight=\"3\" color=\"0.25\" color_speed=\"0.9\" "
                 "opacity=\"0\" "
                 "coefs=\"1 0 0 1 0 0\" spherical=\"0.75\" julia=\"0.25\" "
                 "swirl=\"0\" "
                 "animate=\"1\" symmetry=\"0.5\"/>"
                 "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"1\"/>"),
       [](const Flame& f) {
         const FlameState state = flameStateOf(f);
         const FlameTransform& t = state.transforms[0];
         // Weights come through as written, 3 and 1, not as shares of their sum.
         EXPECT_EQ(t.weight, 3);
         EXPECT_EQ(t.colour, 0.25f);
         // color_speed alone would give 0.9, so this value tells which of the two attributes won.
         EXPECT_EQ(t.colourSpeed, 0.25f);  // symmetry 0.5 after color_speed: (1 - 0.5) / 2
         EXPECT_EQ(t.opacity, 0);
         // A zero weight adds no variation; animate and symmetry are no
         // variations.
         EXPECT_EQ(t.variationWeights,
                   (std::map<std::string, float>{{"spherical", 0.75f}, {"julia", 0.25f}}));
         EXPECT_EQ(state.transforms[1].weight, 1);
       }},
      {"post map in the coefs order, z kept",
       flameWith("",
                 "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" post=\"2 0 0 3 4 5\" "
                 "linear=\"1\"/>"),
       [](const Flame& f) {
         const FlameTransform t = flameStateOf(f).transforms[0];
         // ASSERT leaves just this lambda when it fails; the remaining cases of the table still
         // run.
         ASSERT_TRUE(t.hasPost);
         // With a=2 d=0 b=0 e=3 c=4 f=5 the rows are x' = 2x + 4, y' = 3y + 5 and z' = z. The 1 in
         // the third row is the difference from coefs, whose third row is all zero.
         const float expected[12] = {2, 0, 0, 4, 0, 3, 0, 5, 0, 0, 1, 0};
         for (int i = 0; i < 12; ++i) EXPECT_EQ(t.post[i], expected[i]) << i;
       }},
      {"final transform",
       flameWith("", std::string(plainXform) + "<finalxform color=\"0.5\" color_speed=\"0\" "
                                               "coefs=\"2 0 0 2 0 0\" "
                                               "julia=\"1\"/>"),
       [](const Flame& f) {
         const FlameState state = flameStateOf(f);
         ASSERT_TRUE(state.hasFinal);
         // The final transform is held apart and does not count among the ordinary ones.
         EXPECT_EQ(state.transforms.size(), 1u);
         EXPECT_EQ(state.finalTransform.affine[0], 2);
         // An explicit 0 has to survive and not be taken for a missing attribute.
         EXPECT_EQ(state.finalTransform.colourSpeed, 0);
         EXPECT_EQ(state.finalTransform.variationWeights,
                   (std::map<std::string, float>{{"julia", 1}}));
       }},
      {"palette as 256 colour elements", flameWith("", plainXform + colorElements(256)),
       [](const Flame& f) {
         ASSERT_TRUE(f.palette);
         // The palette is a flat run of bytes, three to an entry: byte 2 is the blue of entry 0,
         // and entry 200 starts at byte 600 with red 200 and blue 255 - 200 = 55.
         EXPECT_EQ((*f.palette)[0], 0);
         EXPECT_EQ((*f.palette)[2], 255);
         EXPECT_EQ((*f.palette)[200 * 3], 200);
         EXPECT_EQ((*f.palette)[200 * 3 + 2], 55);
       }},
      {"palette as hex, white space anywhere", flameWith("", plainXform + hexPalette(256)),
       [](const Flame& f) {
         ASSERT_TRUE(f.palette);
         // The case before this one pins the colour elements to actual numbers, so equality with
         // them is enough to check the hex form.
         const Parsed other = parse(flameWith("", plainXform + colorElements(256)));
         EXPECT_EQ(*f.palette, *other.flames[0].palette);
       }},
      {"no palette or filter keeps none", flameWith("", plainXform),
       [](const Flame& f) {
         // A missing palette stays unset and is not filled with a default, so later code can tell
         // the two apart.
         EXPECT_FALSE(f.palette);
         EXPECT_FALSE(f.filter);
       }},
      {"a bare flame as root", std::string("<flame scale=\"10\">") + plainXform + "</flame>",
       [](const Flame& f) { EXPECT_EQ(f.scale, 10); }},
  });
}

// Flame "b" sits one level deeper than "a", and neither pick nor other is a name the format needs;
// the flames still come back in document order.
TEST(SceneReader, AnyRootHoldsSeveralFlamesAtAnyDepthInOrder) {
  Parsed parsed =
      parse(std::string("<pick><flame name=\"a\">") + plainXform +
            "</flame><other><flame name=\"b\">" + plainXform + "</flame></other></pick>");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.flames.size(), 2u);
  EXPECT_EQ(parsed.flames[0].name, "a");
  EXPECT_EQ(parsed.flames[1].name, "b");
}

// One warning per variation really missing, named as the file names it (pre_/post_ forms
// too); parameters of ours, their other spellings, parameters of a missing variation and other
// tools' attributes go without a word.
TEST(SceneReader, AVariationWeLackIsDroppedWithAWarningNamingIt) {
  // The first transform mixes known variations, missing ones, parameters in several spellings and
  // foreign attributes. The second repeats yin_yang to show that a missing variation is reported
  // once for the whole document, not once per transform.
  Parsed parsed = parse(flameWith(
      "",
      "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"0.5\" bubble=\"0.5\" yin_yang=\"0.3\" "
      "post_falloff2=\"1\" post_falloff2_mul_x=\"2\" pre_foo=\"1\" mobius=\"0.2\" "
      "mobius_re_a=\"1\" Re_B=\"0.5\" oscope_separation=\"2\" pre_julian=\"0.3\" "
      "pre_julian_power=\"2\" julian_dist=\"2\" super_shape_rnd=\"4\" material=\"3\" "
      "mod_hue=\"0.1\" chaos=\"1 1\"/>"
      "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" yin_yang=\"1\" rings2=\"0.1\" "
      "rings2_val=\"0.3\"/>"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // The expected order is alphabetical, not that of the file, where yin_yang comes first.
  // post_falloff2_mul_x gets no line of its own because it belongs to a variation already
  // reported.
  EXPECT_EQ(parsed.warnings,
            (std::vector<std::string>{"variation 'post_falloff2' is not available here; dropped",
                                      "variation 'pre_foo' is not available here; dropped",
                                      "variation 'yin_yang' is not available here; dropped"}));
  const FlameState state = flameStateOf(parsed.flames[0]);
  EXPECT_EQ(state.transforms[0].variationWeights,
            (std::map<std::string, float>{
                {"bubble", 0.5f}, {"linear", 0.5f}, {"mobius", 0.2f}, {"pre_julian", 0.3f}}));
  // Other spellings arrive under one name: Re_B as mobius_re_b, oscope_separation as
  // oscilloscope_separation. Parameters are kept even if the transform lacks their variation, as
  // with julian_dist here. super_shape_rnd goes in as 4 and comes out as 1, so a value is not
  // always passed on unchanged.
  EXPECT_EQ(state.transforms[0].variationParameters,
            (std::map<std::string, float>{{"julian_dist", 2},
                                          {"mobius_re_a", 1},
                                          {"mobius_re_b", 0.5f},
                                          {"oscilloscope_separation", 2},
                                          {"pre_julian_power", 2},
                                          {"super_shape_rnd", 1}}));
  // Parameters belong to their own transform; nothing set on the first one leaks into the second.
  EXPECT_EQ(state.transforms[1].variationParameters,
            (std::map<std::string, float>{{"rings2_val", 0.3f}}));
}

// Written back, every parameter of a transform's variations is there, set or at its default,
// and the file reads back the same.
TEST(SceneReader, ParametersGoThroughWritingAndReading) {
  // Of the parameters looked for below, just julian_power is set here; the other three have to be
  // filled in by the writer from their defaults.
  Parsed parsed = parse(flameWith("",
                                  "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" julian=\"1\" "
                                  "julian_power=\"5\" pre_pie=\"0.5\"/>"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const std::string text = formatFlames(parsed.flames);
  for (const char* attribute : {"julian_power=\"5\"", "julian_dist=\"1\"", "pre_pie_slices=\"6\"",
                                "pre_pie_thickness=\"0.5\""})
    EXPECT_NE(text.find(attribute), std::string::npos) << attribute;
  Parsed again = parse(text);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_TRUE(again.warnings.empty());
  // at throws if the name is missing, so a lost parameter fails the test and cannot pass for a
  // zero.
  EXPECT_EQ(again.flames[0].transforms[0].parameters.at("julian_power"), 5);
  // julian and pre_pie: the parameter attributes written beside them must not be read back as
  // variations.
  EXPECT_EQ(again.flames[0].transforms[0].variations.size(), 2u);
}

// The flames of the comparison with the field's renderer, one per variation: each opens with
// no warning, its first two transforms using the variation its name gives.
TEST(SceneReader, EveryVariationFixtureOpensWhole) {
  const std::filesystem::path directory =
      std::filesystem::path(EMBERLACE_SOURCE_DIR) / "tests/reference/variations";
  // Counted because a missing or half-filled set of fixtures would otherwise let the loop pass
  // with little or nothing checked. Adding or removing a fixture means changing the number at the
  // end.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() != ".flame") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    Flame flame;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(readSceneFile(entry.path().string(), 0, flame, warnings, error)) << error;
    // The message is evaluated only when the check fails, which is when the list has a first
    // element to show.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const FlameState state = flameStateOf(flame);
    EXPECT_EQ(state.transforms.size(), 3u);
    // The key is the name attribute inside the flame, not the file's name, so a fixture has to
    // carry the exact variation name.
    EXPECT_TRUE(state.transforms[0].variationWeights.count(flame.name));
    EXPECT_TRUE(state.transforms[1].variationWeights.count(flame.name));
  }
  EXPECT_EQ(files, 99);
}

TEST(SceneReader, BadInputIsRefusedWithOneLine) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  // Parsing an element of 80,000 attributes took libxml2 most of a minute; 400,000 flames
  // took gigabytes.
  std::string crowded = "<xform coefs=\"1 0 0 1 0 0\"";
  // The names run a0, a1, a2 and so on because XML forbids the same attribute twice on an element;
  // repeats would be refused for that reason and not for their number.
  for (int i = 0; i < 80000; ++i) crowded += " a" + std::to_string(i) + "=\"1\"";
  crowded += "/>";
  std::string manyFlames = "<flames>";
  // Counting up to and including 10000 gives 10,001 flames, one past the limit.
  for (int i = 0; i <= 10000; ++i) manyFlames += "<flame/>";
  manyFlames += "</flames>";
  struct Case {
    const char* what;
    std::string text;
    const char* expected;  // part of the message
  };
  // Many rows sit right at a limit: 5 and 7 numbers where 6 are needed, colour index 256 where 255
  // is the last, 255 palette entries out of 256. 1e999 does not fit a double at all, while 1e300
  // does and is still past what the reader takes. yin_yang, merely dropped with a warning as a
  // variation of an xform, is an error when emberlace_variation names it.
  const Case cases[] = {
      {"not XML", "flames, plainly", "not XML"},
      {"truncated", "<flames><flame><xform coefs=\"1 0 0", "not XML"},
      {"empty", "", "empty"},
      {"white space only", " \n\t ", "empty"},
      {"no flame", "<flames><pick/></flames>", "no <flame>"},
      {"no transforms", flameWith("", ""), "has no xform"},
      {"missing coefs", flameWith("", "<xform weight=\"1\" linear=\"1\"/>"), "has no coefs"},
      {"short coefs", flameWith("", "<xform coefs=\"1 0 0 1 0\"/>"), "needs 6 numbers, has 5"},
      {"long coefs", flameWith("", "<xform coefs=\"1 0 0 1 0 0 7\"/>"), "has more"},
      {"a word in coefs", flameWith("", "<xform coefs=\"1 0 zero 1 0 0\"/>"),
       "'zero' is not a number"},
      {"NaN", flameWith("", "<xform coefs=\"nan 0 0 1 0 0\"/>"), "not a number"},
      {"infinite", flameWith("", "<xform coefs=\"1e999 0 0 1 0 0\"/>"), "out of range"},
      {"absurd", flameWith("scale=\"1e300\"", plainXform), "out of range"},
      {"hex float", flameWith("", "<xform coefs=\"0x1p3 0 0 1 0 0\"/>"), "not a number"},
      {"zero weight", flameWith("", "<xform weight=\"0\" coefs=\"1 0 0 1 0 0\"/>"),
       "no xform has a weight above 0"},
      {"no weight", flameWith("", "<xform coefs=\"1 0 0 1 0 0\"/>"),
       "no xform has a weight above 0"},
      {"negative weight", flameWith("", "<xform weight=\"-2\" coefs=\"1 0 0 1 0 0\"/>"),
       "weight -2 is below 0"},
      {"zero scale", flameWith("scale=\"0\"", plainXform), "scale: must be above 0"},
      {"negative filter", flameWith("filter=\"-1\"", plainXform), "filter: must be 0 or more"},
      {"bad size", flameWith("size=\"0 100\"", plainXform), "size"},
      {"colour index out of range",
       flameWith("", std::string(plainXform) + "<color index=\"256\" rgb=\"0 0 0\"/>"), "index"},
      {"short hex palette", flameWith("", plainXform + hexPalette(255)), "255 entries, not 256"},
      {"bad hex",
       flameWith("", std::string(plainXform) + "<palette count=\"256\" format=\"RGB\">"
                                               "00ZZ00</palette>"),
       "bad hex digit 'Z'"},
      {"hex count", flameWith("", std::string(plainXform) + "<palette count=\"300\">00</palette>"),
       "count 300"},
      {"hex without format",
       flameWith("", std::string(plainXform) + "<palette count=\"1\">000000</palette>"),
       "needs count and format"},
      {"two final transforms",
       flameWith("", std::string(plainXform) + "<finalxform coefs=\"1 0 0 1 0 0\"/>"
                                               "<finalxform coefs=\"1 0 0 1 0 0\"/>"),
       "one finalxform"},
      {"deeply nested", "<flames>" + deep + "</flames>", "not XML"},
      {"80,000 attributes", flameWith("", crowded), "(line 1) has more than 4096 attributes"},
      {"10,001 flames", manyFlames, "more than 10000 flames"},
      {"document type with entities",
       "<!DOCTYPE flames [<!ENTITY a \"aaaa\">]><flames><flame name=\"&a;\">" +
           std::string(plainXform) + "</flame></flames>",
       "document type"},
      {"unknown variation of ours", flameWith("emberlace_variation=\"yin_yang\"", plainXform),
       "unknown variation 'yin_yang'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed parsed = parse(c.text);
    // EXPECT and not ASSERT throughout, so one wrong row does not hide the results of those after
    // it.
    EXPECT_FALSE(parsed.ok);
    // A refusal must leave no flames behind, so a caller cannot pick up part of a document.
    EXPECT_TRUE(parsed.flames.empty());
    EXPECT_NE(parsed.error.find(c.expected), std::string::npos) << parsed.error;
    // libxml2 ends its own messages with a newline, which must not get through into the one-line
    // reason.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
  }
}

TEST(SceneReader, MoreTransformsThanShownAreRefused) {
  std::string xforms;
  // The loop includes maxTransformCount itself, which makes one transform too many. The message is
  // matched on "at most" alone, so the limit can change without touching this test.
  for (int i = 0; i <= maxTransformCount; ++i) xforms += plainXform;
  Parsed parsed = parse(flameWith("", xforms));
  EXPECT_FALSE(parsed.ok);
  EXPECT_NE(parsed.error.find("at most"), std::string::npos) << parsed.error;
}

TEST(SceneReader, TheHandWrittenFixturesRead) {
  struct Case {
    const char* file;
    size_t transforms;
    bool final;
    bool palette;
  };
  // The transform count leaves out the final transform: blend.flame has two ordinary ones and a
  // final one beside them. tetrahedron.flame covers a file without a palette.
  const Case cases[] = {{"sierpinski.flame", 3, false, true},
                        {"blend.flame", 2, true, true},
                        {"tetrahedron.flame", 4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Made anew for each file, so that a palette or final transform from the one before cannot
    // satisfy the checks.
    Flame flame;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(
        readSceneFile(std::string(EMBERLACE_SOURCE_DIR) + "/tests/fixtures/flames/" + c.file, 0,
                      flame, warnings, error))
        << error;
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(flame.transforms.size(), c.transforms);
    EXPECT_EQ(flame.finalTransform.has_value(), c.final);
    EXPECT_EQ(flame.palette.has_value(), c.palette);
  }
}

}  // namespace
