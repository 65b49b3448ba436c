// The flame state's pure parts: the variation names read from an update source (the sixteen
// first, then the source's own), which transforms the plain update program still draws, the
// weighted choice thresholds, the hiding levels and the generated main's connections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ifs/flame_program.h"
#include "ifs/ifs.h"

namespace {

// A path that cannot be opened gives an empty string, not an error, so a wrong folder shows up
// only later, in what is made from the text.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The update source with the fixture's implementation appended, in a file of its own.
std::string sourceWithExtraVariation() {
  // NOTE: a name of this process's own: test runs of other checkouts share the folder.
  const std::string path =
      testing::TempDir() + "update_with_extra-" + std::to_string(getpid()) + ".vesk";
  // Opening truncates, so a file left by an earlier call is replaced. The stream closes as the
  // function returns, which writes the whole text out before the caller loads the path.
  std::ofstream out(path);
  // NOTE: an implementation must come before the code that calls it.
  std::string source = readText(std::string(EMBERLACE_SOURCE_DIR) + "/shaders/update_ifs.vesk");
  // If the marker line is absent, find gives npos and insert throws std::out_of_range, so the test
  // fails here and does not go on with a source that lacks the extra variation.
  source.insert(
      source.find("uniform Variation variation;"),
      readText(std::string(EMBERLACE_SOURCE_DIR) + "/tests/fixtures/shaders/extra_variation.vesk"));
  out << source;
  return path;
}

// The order of the loads matters: the plain source to learn its count, the extended one, the plain
// one again, then a path that does not exist. A load replaces the shared list and does not add to
// it, which is why halfway is gone after the third.
TEST(VariationNames, SourceImplementationsFollowTheSixteen) {
  const std::string shipped = std::string(EMBERLACE_SOURCE_DIR) + "/shaders/update_ifs.vesk";
  ASSERT_TRUE(loadVariationNames(shipped));
  // Kept as a number because the next load changes the list. It is also the index the one added
  // variation must get, as the list counts from 0.
  const size_t field = variationNameList().size();
  ASSERT_TRUE(loadVariationNames(sourceWithExtraVariation()));
  const std::vector<std::string>& names = variationNameList();
  // Fatal, because names[field] below would read past the end of a shorter list.
  ASSERT_EQ(names.size(), field + 1);
  for (int i = 0; i < IfsSystem::builtInVariationCount; ++i)
    EXPECT_EQ(names[i], IfsSystem::variationNames[i]) << "index " << i;
  EXPECT_EQ(names[16], "bent") << "the field's further ones follow in the field's order";
  EXPECT_EQ(names[field], "halfway");
  EXPECT_EQ(variationIndexByName("halfway"), static_cast<int>(field));
  EXPECT_EQ(variationIndexByName("swirl"), 3);
  EXPECT_EQ(variationIndexByName("yin_yang"), -1);
  EXPECT_EQ(IfsSystem::variationCount(), static_cast<int>(field) + 1);
  const std::vector<VariationParameter>& declared = variationParameterList(static_cast<int>(field));
  ASSERT_EQ(declared.size(), 1u) << "a user's variation declares its own parameters";
  EXPECT_EQ(declared[0].name, "halfway_share");
  EXPECT_EQ(declared[0].slot, 0);
  EXPECT_EQ(declared[0].defaultValue, 0.5f);

  EXPECT_TRUE(loadVariationNames(shipped));
  EXPECT_EQ(variationNameList().size(), field);
  EXPECT_EQ(variationIndexByName("halfway"), -1);
  // A failed load does not keep the names loaded before it: the list falls back to the sixteen.
  EXPECT_FALSE(loadVariationNames(testing::TempDir() + "no_such_update.vesk"));
  EXPECT_EQ(variationNameList().size(), 16u) << "the sixteen stay without a source";
  // The list outlives this test, so the plain source's names are put back for the tests that run
  // after it in the same process.
  loadVariationNames(shipped);
}

// Names of flame files: ours, pre_blur (a variation of its own that acts first), the generic
// pre_ and post_ forms of ours, and their parameters with the forms' prefixes.
TEST(VariationNames, PrefixedFormsAndParameters) {
  // One name as a flame file writes it, with the variation, place and prefix it must be split
  // into.
  struct Case {
    const char* name;
    const char* variation;  // nullptr: none of ours
    VariationPlace place;
    const char* prefix;
  };
  // pre_blur and pre_julian look alike but split differently: the first is a variation under its
  // full name, so its prefix stays empty, while the second is julian with the prefix pre_ taken
  // off.
  const Case cases[] = {
      {"julian", "julian", VariationPlace::Sum, ""},
      {"pre_blur", "pre_blur", VariationPlace::Pre, ""},
      {"pre_julian", "julian", VariationPlace::Pre, "pre_"},
      {"post_swirl", "swirl", VariationPlace::Post, "post_"},
      {"linear3D", "linear3D", VariationPlace::Sum, ""},
      {"post_falloff2", nullptr, VariationPlace::Sum, ""},
      {"Spherical3D", nullptr, VariationPlace::Sum, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VariationUse use = findVariationUse(c.name);
    EXPECT_EQ(use.variation, c.variation ? variationIndexByName(c.variation) : -1);
    // For a name that is not ours only the index -1 is promised; place and prefix are left
    // unchecked.
    if (!c.variation) continue;
    EXPECT_EQ(use.place, c.place);
    EXPECT_EQ(use.prefix, c.prefix);
  }
  float value = 0;
  EXPECT_TRUE(findParameterDefault("julian_dist", value));
  EXPECT_EQ(value, 1.0f);
  // The prefix is taken off before the lookup, so this gives the default of pie_slices.
  EXPECT_TRUE(findParameterDefault("pre_pie_slices", value));
  EXPECT_EQ(value, 6.0f);
  EXPECT_TRUE(findParameterDefault("mobius_re_a", value));
  // A variation's own name is not a parameter, and starting with a known variation's name, as
  // julian_speed does, is not enough either.
  EXPECT_FALSE(findParameterDefault("julian", value));
  EXPECT_FALSE(findParameterDefault("julian_speed", value));
}

// Value-initialised, so each transform has the defaults of TransformAttributes, which the first
// case below expects to be plain.
std::vector<TransformAttributes> plainTransforms(int count) {
  return std::vector<TransformAttributes>(count);
}

TEST(FlamePlainness, OnlyTheDefaultRulesKeepThePlainProgram) {
  // One change to three default transforms and whether the plain program may still draw the
  // result. The change is a plain function pointer, so the lambdas in the table cannot capture
  // anything.
  struct Case {
    const char* name;
    void (*change)(std::vector<TransformAttributes>&, bool& hasFinal);
    bool plain;
  };
  // A setting that leaves the picture's rule the same must stay plain even when written out.
  // Weights of 2, 2, 2 give the same even choice as 1, 1, 1, and a xaos row of ones multiplies
  // nothing.
  const Case cases[] = {
      {"defaults", [](auto&, bool&) {}, true},
      {"equal weights other than 1",
       [](auto& t, bool&) {
         for (auto& a : t) a.weight = 2;
       },
       true},
      {"the default colour written out",
       [](auto& t, bool&) { t[2].colour = defaultTransformColour(2, 3); }, true},
      {"the menu's variation named",
       [](auto& t, bool&) {
         // Swirl has index 3, the menu variation passed to isPlain below, so naming it with weight
         // 1 asks for what the menu already gives.
         for (auto& a : t) a.variationWeights = {{"swirl", 1}};
       },
       true},
      {"unequal weights", [](auto& t, bool&) { t[1].weight = 2; }, false},
      {"a colour", [](auto& t, bool&) { t[0].colour = 0.9f; }, false},
      {"a colour speed", [](auto& t, bool&) { t[0].colourSpeed = 0.3f; }, false},
      {"an opacity", [](auto& t, bool&) { t[1].opacity = 0; }, false},
      {"a post map", [](auto& t, bool&) { t[2].hasPost = true; }, false},
      {"another variation",
       [](auto& t, bool&) {
         t[0].variationWeights = {{"julia", 1}};
       },
       false},
      {"every transform naming another variation: the flame's own, not the menu's",
       [](auto& t, bool&) {
         for (auto& a : t) a.variationWeights = {{"julia", 1}};
       },
       false},
      {"xaos",
       [](auto& t, bool&) {
         t[1].xaos = {1, 0, 2};
       },
       false},
      {"xaos rows of ones",
       [](auto& t, bool&) {
         t[1].xaos = {1, 1, 1};
       },
       true},
      {"a weight of 2",
       [](auto& t, bool&) {
         // The menu's own variation, but doubled: the weight has to be 1 as well as the name the
         // same.
         t[0].variationWeights = {{"swirl", 2}};
       },
       false},
      {"a final transform", [](auto&, bool& final) { final = true; }, false},
      {"a shear (applied with the matrices)", [](auto& t, bool&) { t[0].affine[1] = 0.5f; }, true},
      {"another variation with a parameter at its default: still the flame's own",
       [](auto& t, bool&) {
         for (auto& a : t) {
           a.variationWeights = {{"julian", 1}};
           a.variationParameters = {{"julian_power", 1}};
         }
       },
       false},
      {"a parameter off its default",
       [](auto& t, bool&) {
         for (auto& a : t) {
           a.variationWeights = {{"julian", 1}};
           a.variationParameters = {{"julian_power", 3}};
         }
       },
       false},
      {"a pre_ form",
       [](auto& t, bool&) {
         // The variation is still swirl, but it acts in another place, before the sum, so it does
         // not count as the menu's.
         for (auto& a : t) a.variationWeights = {{"pre_swirl", 1}};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's change cannot reach the next.
    std::vector<TransformAttributes> transforms = plainTransforms(3);
    bool hasFinal = false;
    c.change(transforms, hasFinal);
    // The 3 is the index of the menu's variation, swirl, and not the number of transforms, which
    // happens to be 3 too.
    EXPECT_EQ(flameprogram::isPlain(transforms, hasFinal, 3), c.plain);
  }
}

// A transform that names no variation gets a blend of one, the menu's, here 12. Once it names
// some, the menu's is no longer used.
TEST(FlameBlend, NamesWeightsAndUnknownVariations) {
  TransformAttributes t;
  EXPECT_EQ(flameprogram::blendOf(t, 12).size(), 1u);
  EXPECT_EQ(flameprogram::blendOf(t, 12)[0].variation, 12);
  t.variationWeights = {{"linear", 0.25f}, {"julia", 0.75f}, {"nosuch", 1}, {"swirl", 0}};
  const flameprogram::Blend blend = flameprogram::blendOf(t, 12);
  ASSERT_EQ(blend.size(), 2u) << "unknown names and zero weights drop out";
  // The order is that of the names, not of the list above: julia sorts before linear, so index 13
  // comes before index 0.
  EXPECT_EQ(blend[0].variation, 13);  // julia: names in order
  EXPECT_EQ(blend[1].variation, 0);

  // The first transform uses julia and linear, the second julia alone with weight 2. The terms are
  // the union over both, so the weights form a table of 2 transforms by 2 terms, with 0 where a
  // transform lacks the term.
  const flameprogram::Generated generated =
      flameprogram::updateMain({blend, flameprogram::Blend{{13, 2.0f}}}, true);
  EXPECT_EQ(generated.termImplementations,
            (std::vector<std::string>{"Variation_julia", "Variation_linear"}))
      << "one term per variation, shared between transforms";
  EXPECT_EQ(generated.blendWeights, (std::vector<float>{0.75f, 0.25f, 2.0f, 0.0f}))
      << "per transform, one weight per term";
  // One post matrix per transform, hence the size of 2.
  EXPECT_NE(generated.text.find("uniform mat4 flamePost[2];"), std::string::npos);
}

// pre_ forms come first and post_ forms last, each a term of its own beside the plain use of
// the same variation; each term's parameters sit in a run per transform, defaults filled in.
TEST(FlameBlend, PlacesAndParameters) {
  // The names are given with the post_ form first and the pre_ form last, so the expected order
  // can come only from their places. The second transform uses one of the three terms, which shows
  // how gaps are filled.
  TransformAttributes a, b;
  a.variationWeights = {{"post_julian", 0.5f}, {"julian", 1}, {"pre_blur", 0.1f}};
  a.variationParameters = {{"julian_power", 4}, {"post_julian_dist", 3}};
  b.variationWeights = {{"julian", 2}};
  const flameprogram::Generated generated =
      flameprogram::updateMain({flameprogram::blendOf(a, 0), flameprogram::blendOf(b, 0)}, false);
  // Variation_julian stands twice: the plain use and the post_ form are separate terms with their
  // own weights and parameters.
  EXPECT_EQ(
      generated.termImplementations,
      (std::vector<std::string>{"Variation_pre_blur", "Variation_julian", "Variation_julian"}));
  // Three weights for the first transform, then three for the second, which has only the middle
  // term.
  EXPECT_EQ(generated.blendWeights, (std::vector<float>{0.1f, 1, 0.5f, 0, 2, 0}));
  // Each transform's run has four values: none for pre_blur, two for julian and two for
  // post_julian. An absent parameter of a term in use gets its default of 1, while a term with
  // weight 0 gets zeros.
  EXPECT_EQ(generated.blendParameters, (std::vector<float>{4, 1, 1, 3, 1, 1, 0, 0}))
      << "julian (power 4, dist 1), post_julian (power 1, dist 3); then b's julian and the "
         "post term it lacks";
  // A pre term replaces the point before the sum is made, and a post term replaces the sum. The
  // weight is tested first because the second transform has weight 0 for both: multiplying by it
  // would move every point to the origin.
  EXPECT_NE(generated.text.find("p = variationWeight != 0.0 ? variationWeight * term0.apply(p)"),
            std::string::npos);
  EXPECT_NE(
      generated.text.find("sum = variationWeight != 0.0 ? variationWeight * term2.apply(sum)"),
      std::string::npos);
  EXPECT_NE(generated.text.find("beginRandomStream(2.0);"), std::string::npos);
}

TEST(FlameChoice, ThresholdsAndHidingLevels) {
  // Running sums of the weights scaled so that the last is 65536: of a total of 4, the first has
  // 1, giving 16384, the second brings it to 2, giving 32768, and the third to 4.
  EXPECT_EQ(flameprogram::choiceThresholds({1, 1, 2}), (std::vector<float>{16384, 32768, 65536}));
  EXPECT_EQ(flameprogram::choiceThresholds({0, 0}), (std::vector<float>{32768, 65536}))
      << "no positive weight: all alike";
  // The negative weight counts as 0, so the total is 2 and the second threshold repeats the first,
  // leaving that transform an empty range.
  EXPECT_EQ(flameprogram::choiceThresholds({1, -3, 1}), (std::vector<float>{32768, 32768, 65536}))
      << "a negative weight is never chosen";
  EXPECT_EQ(flameprogram::hiddenLevel(1), 0);
  EXPECT_EQ(flameprogram::hiddenLevel(0), 255);
  // The level is the hidden share of 255: (1 - 0.1) * 255 = 229.5, rounded to 230.
  EXPECT_EQ(flameprogram::hiddenLevel(0.5f), 230) << "opacity 0.5 draws with weight 0.1";
  // Opacities outside 0 to 1 are clamped, so 7 gives the level of 1, and -1 the level of 0.
  EXPECT_EQ(flameprogram::hiddenLevel(7), 0);
  EXPECT_EQ(flameprogram::hiddenLevel(-1), 255);
}

// Three transforms give four rows of three thresholds: one for the first choice, then one for each
// transform that may have come before. A row's weights are the plain weights times the previous
// transform's xaos.
TEST(FlameChoice, XaosRowsMultiplyTheWeightsOfTheNextChoice) {
  std::vector<TransformAttributes> transforms(3);
  transforms[0].weight = 1;
  transforms[1].weight = 1;
  transforms[2].weight = 2;
  transforms[0].xaos = {0, 1};     // after 0: never 0 again; the missing third entry is 1
  transforms[1].xaos = {0, 0, 0};  // leaves nothing: the plain weights
  transforms[2].xaos = {3, 1, 0};
  // Row by row, the row after 0 has weights 1*0, 1*1 and 2*1, a total of 3, so its second
  // threshold is 65536 / 3. The row after 2 has 1*3, 1*1 and 2*0, a total of 4, so its first is
  // three quarters of 65536.
  EXPECT_EQ(flameprogram::xaosThresholds(transforms),
            (std::vector<float>{16384, 32768, 65536,     // before any transform
                                0, 21845.334f, 65536,    // after 0: weights 0, 1, 2
                                16384, 32768, 65536,     // after 1
                                49152, 65536, 65536}));  // after 2: weights 3, 1, 0
  const flameprogram::Generated generated =
      flameprogram::updateMain({flameprogram::Blend{{0, 1.0f}}, flameprogram::Blend{{0, 1.0f}},
                                flameprogram::Blend{{0, 1.0f}}},
                               false, true);
  // The array holds all the rows end to end: (3 + 1) * 3 = 12.
  EXPECT_NE(generated.text.find("uniform float xaosThresholds[12];"), std::string::npos);
}

TEST(FlameState, MapsAndAttributesGoTogether) {
  float affine[16];
  // Three rows of four. The numbers all differ, so an element put in the wrong place shows.
  const float shear[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  flameprogram::affineColumnMajor(shear, affine);
  // Element row * 4 + column of the input lands at column * 4 + row. The fourth row is filled in
  // as 0 0 0 1, so the last number of each input row ends up in elements 12 to 14.
  const float expected[16] = {1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(affine[k], expected[k]) << "element " << k;
}

}  // namespace
