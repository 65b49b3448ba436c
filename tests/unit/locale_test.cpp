// Numbers in scene files, slider rows and generated program text are written and read with a
// point whatever the process's locale: a library that sets a comma-decimal locale must not
// make us write scale="123,25" or fail to read our own files.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "platform/translation.h"
#include "scene/scene.h"
#include "ui/ui.h"

namespace {

class CommaLocale : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (!std::setlocale(LC_ALL, name)) continue;
      std::locale::global(std::locale(name));
      ASSERT_STREQ(std::localeconv()->decimal_point, ",") << name;
      return;
    }
    GTEST_SKIP() << "no comma-decimal locale is installed (Debian: locales-all)";
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
};

TEST_F(CommaLocale, ASceneIsWrittenWithPointsAndReadsBack) {
  Flame flame;
  flame.scale = 123.25;
  flame.center = {0.5, -1.0 / 3};
  flame.transforms.push_back(SceneTransform());
  flame.transforms[0].weight = 0.75;
  flame.viewer.parameters["clear color"].numbers = {0.125f, 0.5f, 0.25f};
  const std::string text = formatFlames({flame});
  EXPECT_NE(text.find("scale=\"123.25\""), std::string::npos) << text;
  EXPECT_NE(text.find("emberlace_clear_color=\"0.125 0.5 0.25\""), std::string::npos) << text;

  std::vector<Flame> flames;
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(parseFlames(text.data(), text.size(), flames, warnings, error)) << error;
  EXPECT_EQ(flames[0].scale, 123.25);
  EXPECT_EQ(flames[0].center, flame.center);
  EXPECT_EQ(flames[0].transforms[0].weight, 0.75);
  EXPECT_EQ(flames[0].viewer.parameters, flame.viewer.parameters);
}

TEST_F(CommaLocale, TranslatedProgramNumbersHaveAPoint) {
  const std::string text = "!!FP1.0\nMULH H2, f[TEX0], {0.5}.x;\nMOVH o[COLH].xyz, H2;\nEND\n";
  const platform::FpTranslation translation =
      platform::translateFp10(text.c_str(), static_cast<int>(text.size()));
  ASSERT_TRUE(translation.ok) << translation.errorPosition;
  EXPECT_NE(translation.arbText.find("{5.000000000e-01}"), std::string::npos)
      << translation.arbText;
}

TEST_F(CommaLocale, SliderRowsWriteAndReadWithAPoint) {
  float value = 0;
  FloatSlider row("lerp speed", &value, 0.05f, 0, 0.1f, 0.001f);
  std::ostringstream out;
  row.write(out);
  EXPECT_EQ(out.str(), "lerp speed 0.05\n");
  value = 0;
  std::istringstream in("lerp speed 0.075\n");
  row.read(in);
  EXPECT_FLOAT_EQ(value, 0.075f);
}

}  // namespace
