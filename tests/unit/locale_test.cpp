// Numbers in scene files, slider rows, options, the update program's parameter defaults and
// generated program text are written and read with a point whatever the process's locale: a library
// that sets a comma-decimal locale must not make us write scale="123,25" or fail to read our own
// files.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "flame/flame_state.h"
#include "ifs/ifs.h"
#include "platform/translation.h"
#include "scene/scene.h"
#include "ui/ui.h"

namespace {

// Runs each test under a comma-decimal locale, set both for the C functions (printf, strtod) and
// for C++ streams. Streams take the global locale when they are constructed, so a test must create
// its streams in its body, after SetUp.
class CommaLocale : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      // The spelling of a locale's name differs between systems, so the first one that setlocale
      // accepts is used.
      if (!std::setlocale(LC_ALL, name)) continue;
      std::locale::global(std::locale(name));
      // Guards the tests themselves: with a point here they would pass without proving anything.
      ASSERT_STREQ(std::localeconv()->decimal_point, ",") << name;
      return;
    }
    // Skipping in SetUp also keeps the test body from running. TearDown still runs, which does no
    // harm.
    GTEST_SKIP() << "no comma-decimal locale is installed (Debian: locales-all)";
  }
  // The locale belongs to the whole process, so it must go back to the classic one or later tests
  // would run with commas.
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
};

TEST_F(CommaLocale, ASceneIsWrittenWithPointsAndReadsBack) {
  Flame flame;
  // Exact in binary, so the text has no rounding digits and can be compared literally.
  flame.scale = 123.25;
  // A third has no finite decimal form, so the exact comparison after reading back also needs
  // enough digits to be written.
  flame.center = {0.5, -1.0 / 3};
  flame.transforms.push_back(SceneTransform());
  flame.transforms[0].weight = 0.75;
  // The space in the parameter's name becomes an underscore in the attribute's name, and reading
  // it back must restore the space.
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
  // The constant is written anew with nine decimals and not copied from the source text. With a
  // decimal comma it would read as two components, 5 and 000000000e-01.
  EXPECT_NE(translation.arbText.find("{5.000000000e-01}"), std::string::npos)
      << translation.arbText;
}

TEST_F(CommaLocale, SliderRowsWriteAndReadWithAPoint) {
  float value = 0;
  // The value is 0 beforehand and the row writes 0.05, so that argument is what the row starts
  // from.
  FloatSlider row("lerp speed", &value, 0.05f, 0, 0.1f, 0.001f);
  std::ostringstream out;
  row.write(out);
  EXPECT_EQ(out.str(), "lerp speed 0.05\n");
  // Cleared so that the check below can pass only through what the row reads.
  value = 0;
  std::istringstream in("lerp speed 0.075\n");
  row.read(in);
  EXPECT_FLOAT_EQ(value, 0.075f);
}

// The number options, with the value after '=' or as the next argument.
TEST_F(CommaLocale, OptionNumbersHaveAPoint) {
  // One option, its text and the field it must set, named by a pointer to member so that one loop
  // can check different fields.
  struct Case {
    const char* option;
    const char* value;
    double CommandLine::*field;
    double expected;
  };
  const Case cases[] = {
      {"--quality", "2.5", &CommandLine::quality, 2.5},
      {"--refine-limit", "0.75", &CommandLine::refineLimit, 0.75},
      {"--filter", "1.5", &CommandLine::filterRadius, 1.5},
      {"--quality", "1e3", &CommandLine::quality, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    // Each number is passed both as one argument, --quality=2.5, and as two, --quality 2.5.
    for (bool joined : {false, true}) {
      std::vector<std::string> arguments = {"emberlace", "--snapshot", "a.png"};
      if (joined) {
        arguments.push_back(std::string(c.option) + "=" + c.value);
      } else {
        arguments.push_back(c.option);
        arguments.push_back(c.value);
      }
      std::vector<char*> argv;
      // The pointers lead into the strings of arguments, so that vector must not grow or change
      // from here on.
      for (std::string& argument : arguments) argv.push_back(argument.data());
      // Ends the array with a null pointer as main's argv does; argc does not count it.
      argv.push_back(nullptr);
      int argc = static_cast<int>(arguments.size());
      CommandLine options;
      std::string error;
      ASSERT_EQ(parseOptions(argc, argv.data(), options, error), OptionResult::Run) << error;
      EXPECT_EQ(options.*c.field, c.expected);
    }
  }
  // The locale's own comma is not ours.
  std::string arguments[] = {"emberlace", "--snapshot", "a.png", "--quality", "2,5"};
  char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                  arguments[3].data(), arguments[4].data(), nullptr};
  int argc = 5;
  CommandLine options;
  std::string error;
  // The whole text has to be a number: 2,5 is an error and is not read as 2 with the rest dropped.
  EXPECT_EQ(parseOptions(argc, argv, options, error), OptionResult::Error);
}

TEST_F(CommaLocale, UpdateProgramParameterDefaultsHaveAPoint) {
  // The defaults are read from the update source, so it is loaded while the comma locale is in
  // force.
  ASSERT_TRUE(loadVariationNames(std::string(EMBERLACE_SOURCE_DIR) + "/shaders/update_ifs.vesk"));
  float value = 0;
  ASSERT_TRUE(findParameterDefault("pie_thickness", value));
  // A conversion that follows the locale would stop at the point and give 0 here, and 3 for the
  // frequency below.
  EXPECT_EQ(value, 0.5f);
  ASSERT_TRUE(findParameterDefault("oscilloscope_frequency", value));
  EXPECT_EQ(value, 3.14159265358979f);
}

}  // namespace
