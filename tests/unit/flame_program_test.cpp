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
  std::ofstream out(path);
  // NOTE: an implementation must come before the code that calls it.
  std::string source = readText(std::string(EMBERLACE_SOURCE_DIR) + "/shaders/update_ifs.vesk");
  source.insert(
      source.find("uniform Variation variation;"),
      readText(std::string(EMBERLACE_SOURCE_DIR) + "/tests/fixtures/shaders/extra_variation.vesk"));
  out << source;
  return path;
}

TEST(VariationNames, SourceImplementationsFollowTheSixteen) {
  ASSERT_TRUE(loadVariationNames(sourceWithExtraVariation()));
  const std::vector<std::string>& names = variationNameList();
  ASSERT_EQ(names.size(), 17u);
  for (int i = 0; i < IfsSystem::builtInVariationCount; ++i)
    EXPECT_EQ(names[i], IfsSystem::variationNames[i]) << "index " << i;
  EXPECT_EQ(names[16], "halfway");
  EXPECT_EQ(variationIndexByName("halfway"), 16);
  EXPECT_EQ(variationIndexByName("swirl"), 3);
  EXPECT_EQ(variationIndexByName("bubble"), -1);
  EXPECT_EQ(IfsSystem::variationCount(), 17);

  EXPECT_TRUE(loadVariationNames(std::string(EMBERLACE_SOURCE_DIR) + "/shaders/update_ifs.vesk"));
  EXPECT_EQ(variationNameList().size(), 16u);
  EXPECT_EQ(variationIndexByName("halfway"), -1);
  EXPECT_FALSE(loadVariationNames(testing::TempDir() + "no_such_update.vesk"));
  EXPECT_EQ(variationNameList().size(), 16u) << "the sixteen stay without a source";
  loadVariationNames(std::string(EMBERLACE_SOURCE_DIR) + "/shaders/update_ifs.vesk");
}

std::vector<TransformAttributes> plainTransforms(int count) {
  return std::vector<TransformAttributes>(count);
}

TEST(FlamePlainness, OnlyTheDefaultRulesKeepThePlainProgram) {
  struct Case {
    const char* name;
    void (*change)(std::vector<TransformAttributes>&, bool& hasFinal);
    bool plain;
  };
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
      {"a weight of 2",
       [](auto& t, bool&) {
         t[0].variationWeights = {{"swirl", 2}};
       },
       false},
      {"a final transform", [](auto&, bool& final) { final = true; }, false},
      {"a shear (applied with the matrices)", [](auto& t, bool&) { t[0].affine[1] = 0.5f; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TransformAttributes> transforms = plainTransforms(3);
    bool hasFinal = false;
    c.change(transforms, hasFinal);
    EXPECT_EQ(flameprogram::isPlain(transforms, hasFinal, 3), c.plain);
  }
}

TEST(FlameBlend, NamesWeightsAndUnknownVariations) {
  TransformAttributes t;
  EXPECT_EQ(flameprogram::blendOf(t, 12).size(), 1u);
  EXPECT_EQ(flameprogram::blendOf(t, 12)[0].variation, 12);
  t.variationWeights = {{"linear", 0.25f}, {"julia", 0.75f}, {"nosuch", 1}, {"swirl", 0}};
  const flameprogram::Blend blend = flameprogram::blendOf(t, 12);
  ASSERT_EQ(blend.size(), 2u) << "unknown names and zero weights drop out";
  EXPECT_EQ(blend[0].variation, 13);  // julia: names in order
  EXPECT_EQ(blend[1].variation, 0);

  const flameprogram::Generated generated =
      flameprogram::updateMain({blend, flameprogram::Blend{{13, 2.0f}}}, true);
  EXPECT_EQ(generated.termImplementations,
            (std::vector<std::string>{"Variation_julia", "Variation_linear"}))
      << "one term per variation, shared between transforms";
  EXPECT_EQ(generated.blendWeights, (std::vector<float>{0.75f, 0.25f, 2.0f, 0.0f}))
      << "per transform, one weight per term";
  EXPECT_NE(generated.text.find("uniform mat4 flamePost[2];"), std::string::npos);
}

TEST(FlameChoice, ThresholdsAndHidingLevels) {
  EXPECT_EQ(flameprogram::choiceThresholds({1, 1, 2}), (std::vector<float>{16384, 32768, 65536}));
  EXPECT_EQ(flameprogram::choiceThresholds({0, 0}), (std::vector<float>{32768, 65536}))
      << "no positive weight: all alike";
  EXPECT_EQ(flameprogram::choiceThresholds({1, -3, 1}), (std::vector<float>{32768, 32768, 65536}))
      << "a negative weight is never chosen";
  EXPECT_EQ(flameprogram::hiddenLevel(1), 0);
  EXPECT_EQ(flameprogram::hiddenLevel(0), 255);
  EXPECT_EQ(flameprogram::hiddenLevel(0.5f), 128);
  EXPECT_EQ(flameprogram::hiddenLevel(7), 0);
  EXPECT_EQ(flameprogram::hiddenLevel(-1), 255);
}

TEST(FlameState, MapsAndAttributesGoTogether) {
  float affine[16];
  const float shear[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  flameprogram::affineColumnMajor(shear, affine);
  const float expected[16] = {1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(affine[k], expected[k]) << "element " << k;
}

}  // namespace
