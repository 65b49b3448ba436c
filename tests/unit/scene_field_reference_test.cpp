// The reader against the field's own: each small flame is read by us, and also handed to the
// reference tool flam3-genome (Debian flam3-utils), whose copy of it spells out what the field
// made of it (every transform with its weight, colour, colour speed, opacity and xaos, and all
// 256 palette colours). Our reading of that copy must be our reading of the flame: the field's
// defaults, symmetry transforms, palette forms, gap filling and library palettes alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "scene/scene.h"
#include "scene_text.h"

namespace {

// What the reference tool writes for the flame in path (its copy, spelt out).
std::string referenceCopy(const std::string& path) {
  const std::string command = "env clone='" + path + "' flam3-genome 2>/dev/null";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
  }
  // NOTE: its copy lists the symmetry's transforms and the element that makes them again.
  return std::regex_replace(text, std::regex("<symmetry[^>]*>"), "");
}

std::vector<double> chaosRow(const SceneTransform& t, size_t count) {
  std::vector<double> row(count, 1.0);
  for (size_t j = 0; j < t.chaos.size() && j < count; ++j) row[j] = t.chaos[j];
  return row;
}

void expectSameTransform(const SceneTransform& ours, const SceneTransform& field, size_t count) {
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(ours.coefs[k], field.coefs[k], 1e-6) << k;
  EXPECT_NEAR(ours.weight, field.weight, 1e-6);
  EXPECT_NEAR(ours.color, field.color, 1e-6);
  EXPECT_NEAR(ours.colorSpeed, field.colorSpeed, 1e-6);
  EXPECT_NEAR(ours.opacity, field.opacity, 1e-6);
  EXPECT_EQ(chaosRow(ours, count), chaosRow(field, count));
  std::map<std::string, double> a, b;
  for (const VariationWeight& v : ours.variations)
    if (v.weight != 0) a[v.name] += v.weight;
  for (const VariationWeight& v : field.variations)
    if (v.weight != 0) b[v.name] += v.weight;
  EXPECT_EQ(a, b);
}

TEST(SceneFieldReference, OurReadingIsTheFieldsReading) {
  const std::string two =
      "<xform weight=\"1\" coefs=\"0.5 0 0 0.5 0 0\" linear=\"1\"/>"
      "<xform weight=\"0.5\" coefs=\"0.5 0.1 0 0.5 0.5 0\" spherical=\"1\"/>";
  const std::string someColours =
      "<color index=\"0\" rgb=\"255 0 0\"/>"
      "<color index=\"200\" rgb=\"0 0 255\"/>";
  struct Case {
    const char* what;
    std::string flame;
  };
  const Case cases[] = {
      {"colours by place, final transform, gaps around the circle",
       "<flame size=\"64 64\">" + two + "<finalxform coefs=\"1 0 0 1 0.1 0\" julia=\"1\"/>" +
           "<xform weight=\"2\" coefs=\"0.5 0 0 0.5 0 0.5\" linear=\"1\"/>" + someColours +
           "</flame>"},
      {"symmetry, mirror first, counted in later places",
       "<flame size=\"64 64\">" + two + "<symmetry kind=\"-4\"/>" +
           "<xform weight=\"1\" coefs=\"0.5 0 0 0.5 0 0.5\" linear=\"1\"/>" + someColours +
           "</flame>"},
      {"symmetry as colour speed, plotmode, xaos",
       "<flame size=\"64 64\"><xform weight=\"1\" coefs=\"0.5 0 0 0.5 0 0\" linear=\"1\" "
       "symmetry=\"0.3\" "
       "chaos=\"0.5 2\"/><xform weight=\"1\" coefs=\"0.5 0 0 0.5 1 0\" linear=\"1\" "
       "plotmode=\"off\" color_speed=\"0.2\"/>" +
           someColours + "</flame>"},
      {"older colours, hex RGBA, alpha and its quirk",
       "<flame size=\"64 64\">" + two +
           "<colors count=\"3\" data=\"00FF8000 00010203 00102030\"/>"
           "<palette count=\"2\" format=\"RGBA\">11223380 445566FF</palette>"
           "<color index=\"5\" rgb=\"200 100 50\" a=\"128\"/>"
           "<color rgba=\"255 255 255 128\" index=\"6\"/></flame>"},
      {"library palette with its hue",
       "<flame size=\"64 64\" palette=\"5\" hue=\"0.3\">" + two + "</flame>"},
      {"blend of two library palettes",
       "<flame size=\"64 64\">" + two +
           "<palette index0=\"3\" index1=\"40\" hue0=\"0.1\" hue1=\"-0.3\" " +
           "blend=\"0.3\"/></flame>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = testing::TempDir() + "emberlace-reference.flame";
    std::ofstream(path) << "<flames>" << c.flame << "</flames>";
    const Parsed ours = parse("<flames>" + c.flame + "</flames>");
    const Parsed field = parse(referenceCopy(path));
    std::remove(path.c_str());
    ASSERT_TRUE(ours.ok) << ours.error;
    ASSERT_TRUE(field.ok) << "flam3-genome (Debian flam3-utils) gave no copy: " << field.error;
    const Flame& a = ours.flames[0];
    const Flame& b = field.flames[0];
    ASSERT_EQ(a.transforms.size(), b.transforms.size());
    for (size_t i = 0; i < a.transforms.size(); ++i) {
      SCOPED_TRACE(i);
      expectSameTransform(a.transforms[i], b.transforms[i], a.transforms.size());
    }
    ASSERT_EQ(a.finalTransform.has_value(), b.finalTransform.has_value());
    if (a.finalTransform) expectSameTransform(*a.finalTransform, *b.finalTransform, 0);
    ASSERT_TRUE(a.palette && b.palette);
    for (size_t i = 0; i < a.palette->size(); ++i) {
      // NOTE: its copy writes a translucent colour premultiplied, and reading it multiplies
      // by the alpha once more (from our levels rounded twice: within 2).
      const double alpha = a.paletteAlpha ? (*a.paletteAlpha)[i / 3] / 255.0 : 1;
      ASSERT_NEAR((*a.palette)[i] * alpha, (*b.palette)[i], alpha < 1 ? 2 : 1) << "entry " << i / 3;
    }
    ASSERT_EQ(a.paletteAlpha.has_value(), b.paletteAlpha.has_value());
    for (size_t i = 0; a.paletteAlpha && i < 256; ++i)
      ASSERT_NEAR((*a.paletteAlpha)[i], (*b.paletteAlpha)[i], 1) << "entry " << i;
  }
}

}  // namespace
