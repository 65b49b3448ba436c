// The flame layer's variation catalogue as a test hands it over, without any shader source: the
// lookups of names, their pre_/post_ forms and parameter defaults follow what was given.
#include <gtest/gtest.h>

#include "flame/flame_state.h"
#include "ifs/ifs.h"

namespace {

TEST(VariationCatalogue, LookupsFollowTheCatalogueHandedOver) {
  setVariationCatalogue({"linear", "pre_blur", "wave"}, {{}, {}, {{"wave_depth", 0, 0.25f}}});
  EXPECT_EQ(variationNameList().size(), 3u);
  struct Case {
    const char* name;
    int variation;
    VariationPlace place;
    const char* prefix;
  } cases[] = {
      {"wave", 2, VariationPlace::Sum, ""},
      {"pre_blur", 1, VariationPlace::Pre, ""},
      {"pre_wave", 2, VariationPlace::Pre, "pre_"},
      {"post_linear", 0, VariationPlace::Post, "post_"},
      {"swirl", -1, VariationPlace::Sum, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VariationUse use = findVariationUse(c.name);
    EXPECT_EQ(use.variation, c.variation);
    EXPECT_EQ(use.place, c.place);
    EXPECT_EQ(use.prefix, c.prefix);
  }
  float value = 0;
  EXPECT_TRUE(findParameterDefault("post_wave_depth", value));
  EXPECT_EQ(value, 0.25f);
  EXPECT_FALSE(findParameterDefault("julian_power", value)) << "not in this catalogue";
  EXPECT_TRUE(variationParameterList(0).empty());
  EXPECT_TRUE(variationParameterList(7).empty());

  setVariationCatalogue({}, {});
  EXPECT_EQ(variationIndexByName("linear"), -1) << "nothing is known without a catalogue";
  loadVariationNames();
  EXPECT_EQ(variationIndexByName("swirl"), 3);
}

}  // namespace
