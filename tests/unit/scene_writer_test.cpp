// Writing flames and scene files: the state -> file -> state round trip keeps
// every value exactly, files are never replaced or left partial, numbered files
// count up, and a PNG carries its scene in the flam3_genome chunk (or says it
// has none).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "scene/scene.h"

namespace {

// A flame state that uses every field: a blend, a post map, an own colour and a
// default one, a 3D affine part and a final transform.
FlameState everyField() {
  FlameState state;
  for (int i = 0; i < 3; ++i) {
    FlameTransform t;
    t.map.rot[0] = 10.5f * i;
    t.map.rot[2] = 1.0f / 3;
    t.map.trans[1] = -0.1f * i;
    t.map.reserved[2] = 0.7f;
    t.map.scale[0] = 0.3f + i;
    t.weight = 1.0f + i;
    if (i != 1) t.colour = 0.1f * i;
    t.colourSpeed = 0.25f;
    t.opacity = i == 2 ? 0 : 1;
    t.affine[1] = 0.2f;   // a shear
    t.affine[8] = 0.05f;  // z from x
    if (i == 0) {
      t.hasPost = true;
      t.post[3] = 0.125f;
      t.post[10] = 0.5f;
    }
    if (i != 2) t.variationWeights = {{"spherical", 0.6f}, {"julia", 0.4f + i}};
    if (i == 1) t.xaos = {0.5f, 0, 2};
    state.transforms.push_back(t);
  }
  state.hasFinal = true;
  state.finalTransform.map.scale[1] = 1.5f;
  state.finalTransform.variationWeights = {{"linear", 1}};
  return state;
}

void expectSameTransform(const FlameTransform& a, const FlameTransform& b) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a.map.rot[k], b.map.rot[k]);
    EXPECT_EQ(a.map.trans[k], b.map.trans[k]);
    EXPECT_EQ(a.map.reserved[k], b.map.reserved[k]);
    EXPECT_EQ(a.map.scale[k], b.map.scale[k]);
  }
  EXPECT_EQ(a.weight, b.weight);
  EXPECT_EQ(a.colour, b.colour);
  EXPECT_EQ(a.colourSpeed, b.colourSpeed);
  EXPECT_EQ(a.opacity, b.opacity);
  EXPECT_EQ(a.hasPost, b.hasPost);
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(a.affine[k], b.affine[k]) << k;
    EXPECT_EQ(a.post[k], b.post[k]) << k;
  }
  EXPECT_EQ(a.variationWeights, b.variationWeights);
  EXPECT_EQ(a.xaos, b.xaos);
}

Flame reparsed(const Flame& flame, bool bare = false) {
  const std::string text = formatFlames({flame}, bare);
  std::vector<Flame> flames;
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_TRUE(parseFlames(text.data(), text.size(), flames, warnings, error)) << error;
  EXPECT_TRUE(warnings.empty());
  return flames.empty() ? Flame() : flames[0];
}

TEST(SceneWriter, StateToFileToStateIsExact) {
  const FlameState state = everyField();
  std::vector<IfsTransform> start(3), goal(3);
  start[2].rot[1] = 123.456f;
  goal[0].scale[2] = -0.75f;
  Flame flame;
  setFlameTransforms(flame, state, &start, &goal, "swirl");
  for (bool bare : {false, true}) {
    SCOPED_TRACE(bare ? "bare flame" : "flames root");
    const Flame back = reparsed(flame, bare);
    const FlameState again = flameStateOf(back);
    ASSERT_EQ(again.transforms.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      expectSameTransform(state.transforms[i], again.transforms[i]);
      EXPECT_EQ(transformFromValues(*back.transforms[i].startValues).rot[1], start[i].rot[1]);
      EXPECT_EQ(transformFromValues(*back.transforms[i].goalValues).scale[2], goal[i].scale[2]);
    }
    ASSERT_TRUE(again.hasFinal);
    expectSameTransform(state.finalTransform, again.finalTransform);
  }
}

TEST(SceneWriter, CoefsAreTheXYBlockOfTheWholeMap) {
  FlameState state;
  FlameTransform t;
  t.map.rot[2] = 90;  // a quarter turn in the plane
  t.map.trans[0] = 0.5f;
  t.map.scale[0] = 2;
  t.affine[3] = 1;  // then x + 1 first
  state.transforms.push_back(t);
  Flame flame;
  setFlameTransforms(flame, state, nullptr, nullptr, "linear");
  // (x, y) -> affine (x + 1, y) -> scale (2x + 2, y) -> turn (-y, 2x + 2) ->
  // move (0.5 - y, 2x + 2)
  const std::array<double, 6> expected = {0, 2, -1, 0, 0.5, 2};  // a d b e c f
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(flame.transforms[0].coefs[i], expected[i], 1e-6) << i;
  // A tool that reads only coefs sees the same plane map.
  Flame other = flame;
  other.transforms[0].affine.reset();
  other.transforms[0].values.reset();
  const FlameTransform plane = flameStateOf(other).transforms[0];
  const float planeExpected[8] = {0, -1, 0, 0.5f, 2, 0, 0, 2};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(plane.affine[i], planeExpected[i], 1e-6) << i;
}

TEST(SceneWriter, ViewerStateAndFlameAttributesComeBack) {
  Flame flame;
  flame.name = "a <quoted> & \"odd\" name";
  flame.size = {333, 222};
  flame.center = {0.1, -1.0 / 3};
  flame.scale = 123.25;
  flame.rotate = -45;
  flame.background = {0.5, 0.25, 0};
  flame.filter = 1.25;
  flame.transforms.push_back(SceneTransform());
  std::array<unsigned char, 768> palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<unsigned char>(i * 7);
  flame.palette = palette;
  ViewerState& v = flame.viewer;
  v.parameters["variation"].name = "julia";
  v.parameters["alpha"].numbers = {1.0f / 3};
  v.parameters["clear color"].numbers = {1e-7f, 0.5f, 1};
  v.parameters["highlight power"].numbers = {-0.75f};
  v.parameters["iterations"].numbers = {12};
  v.parameters["render mode"].numbers = {2};
  v.parameters["high quality"].numbers = {0};
  v.parameters["show glow"].numbers = {1};
  v.parameters["point size"].numbers = {3};
  v.paletteName = "palette_sky";
  v.camera = std::array<float, 6>{0.1f, -0.2f, -5, 33.3f, -12, 0};
  v.transformCount = 4;
  v.grid = std::array<int, 2>{256, 128};
  const Flame back = reparsed(flame);
  EXPECT_EQ(formatFlames({back}), formatFlames({flame}));
  EXPECT_EQ(back.name, flame.name);
  EXPECT_EQ(back.center, flame.center);
  EXPECT_EQ(back.filter, flame.filter);
  EXPECT_EQ(back.palette, flame.palette);
  EXPECT_EQ(back.viewer.parameters, v.parameters);
  EXPECT_EQ(back.viewer.camera, v.camera);
  EXPECT_EQ(back.viewer.grid, v.grid);
}

TEST(SceneWriter, TheFieldsSettingsZoomAndAlphaComeBack) {
  Flame flame;
  flame.zoom = 1.25;
  flame.gammaThreshold = 0.02;
  flame.estimatorRadius = 3;
  flame.estimatorMinimum = 0.5;
  flame.estimatorCurve = 0.7;
  flame.supersample = 2;
  flame.passes = 4;
  flame.filterShape = "hermite";
  flame.paletteMode = "step";
  flame.fieldTone = true;
  flame.transforms.push_back(SceneTransform());
  std::array<unsigned char, 768> palette{};
  std::array<unsigned char, 256> alpha{};
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<unsigned char>(255 - i);
  flame.palette = palette;
  flame.paletteAlpha = alpha;
  // Each setting that did not come back would be missing from the second text.
  const Flame back = reparsed(flame);
  EXPECT_EQ(formatFlames({back}), formatFlames({flame}));
  EXPECT_TRUE(back.fieldTone);
  EXPECT_EQ(back.paletteAlpha, flame.paletteAlpha);
}

// Without any emberlace_ attribute a file is another tool's, read with the field's defaults;
// a flame of ours with nothing of ours to write still reads back as ours.
TEST(SceneWriter, AFlameWithNothingOfOursToWriteReadsBackAsOurs) {
  Flame flame;
  flame.transforms.push_back(SceneTransform());  // names no variation: linear, to us
  const Flame back = reparsed(flame);
  EXPECT_EQ(formatFlames({back}), formatFlames({flame}));
  EXPECT_FALSE(back.fieldTone);
  EXPECT_EQ(flameStateOf(back).transforms[0].variationWeights,
            (std::map<std::string, float>{{"linear", 1}}));
}

// Scenes saved before the field's settings were read: reading and writing them again gives
// the same bytes (nothing is added for our own files, and they keep our defaults). Those saved
// before the parameters had names are written with the named attributes and nothing else
// changed.
TEST(SceneWriter, OurSavedScenesWriteBackByteForByte) {
  const auto fixture = [](const std::string& name) {
    std::ifstream in(std::string(EMBERLACE_SOURCE_DIR) + "/tests/fixtures/flames/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  for (const char* name : {"saved-default", "saved-blend"}) {
    const std::string named = fixture(std::string(name) + "-named.flame");
    ASSERT_FALSE(named.empty());
    for (const std::string& file :
         {std::string(name) + ".flame", std::string(name) + "-named.flame"}) {
      SCOPED_TRACE(file);
      const std::string saved = fixture(file);
      ASSERT_FALSE(saved.empty());
      std::vector<Flame> flames;
      std::vector<std::string> warnings;
      std::string error;
      ASSERT_TRUE(parseFlames(saved.data(), saved.size(), flames, warnings, error)) << error;
      EXPECT_TRUE(warnings.empty());
      EXPECT_FALSE(flames[0].fieldTone);
      EXPECT_EQ(formatFlames(flames), named);
    }
  }
}

// Whatever we write, we read: numbers past what the reader takes are written as the nearest it
// takes, and a number that is none as 0.
TEST(SceneWriter, NumbersPastTheReadersRangeAreWrittenWithinIt) {
  Flame flame;
  flame.scale = 350075368.1655867;
  flame.center = {-2e9, std::nan("")};
  flame.transforms.push_back(SceneTransform());
  flame.transforms[0].coefs[0] = 1e30;
  flame.viewer.camera = std::array<float, 6>{0, 0, -1e12f, 0, 0, 0};
  const Flame back = reparsed(flame);
  EXPECT_EQ(back.scale, largestSceneNumber);
  EXPECT_EQ(back.center[0], -largestSceneNumber);
  EXPECT_EQ(back.center[1], 0);
  EXPECT_EQ(back.transforms[0].coefs[0], largestSceneNumber);
  EXPECT_EQ((*back.viewer.camera)[2], -largestSceneNumber);
}

class SceneFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/emberlace-scene-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    flame.transforms.push_back(SceneTransform());
  }
  void TearDown() override {
    for (const std::string& name : names()) unlink((directory + "/" + name).c_str());
    rmdir(directory.c_str());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    DIR* dir = opendir(directory.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr)
      if (entry->d_name[0] != '.' || entry->d_name[1] > '.') list.push_back(entry->d_name);
    if (dir) closedir(dir);
    std::sort(list.begin(), list.end());
    return list;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(directory + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string directory;
  Flame flame;
};

TEST_F(SceneFiles, SavingNeverReplacesAFileNorLeavesAPartOne) {
  const std::string path = directory + "/kept.flame";
  { std::ofstream(path) << "precious"; }
  std::string error;
  EXPECT_FALSE(writeSceneFile(path, flame, error));
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  EXPECT_EQ(read("kept.flame"), "precious");
  EXPECT_EQ(names(), std::vector<std::string>{"kept.flame"});  // no temporary left

  EXPECT_FALSE(writeSceneFile(directory + "/missing/x.flame", flame, error));
  EXPECT_EQ(names(), std::vector<std::string>{"kept.flame"});

  ASSERT_TRUE(writeSceneFile(directory + "/new.flame", flame, error)) << error;
  EXPECT_EQ(read("new.flame"), formatFlames({flame}));
}

TEST_F(SceneFiles, NumberedFilesCountUpAndTheLatestIsTheHighest) {
  EXPECT_EQ(latestNumberedSceneFile(directory), "");
  std::string name, error;
  ASSERT_TRUE(writeNumberedSceneFile(directory, flame, name, error)) << error;
  EXPECT_EQ(name, directory + "/emberlace-0001.flame");
  { std::ofstream(directory + "/emberlace-0041.flame") << "x"; }
  { std::ofstream(directory + "/emberlace-99.flame") << "x"; }
  ASSERT_TRUE(writeNumberedSceneFile(directory, flame, name, error)) << error;
  EXPECT_EQ(name, directory + "/emberlace-0042.flame");
  EXPECT_EQ(latestNumberedSceneFile(directory), directory + "/emberlace-0042.flame");
  EXPECT_EQ(read("emberlace-0041.flame"), "x");
}

TEST_F(SceneFiles, ReadingFilesRefusesWithTheFileNamed) {
  std::string error;
  Flame read;
  std::vector<std::string> warnings;
  // A 200 MB file is refused by its size before anything is read.
  const std::string huge = directory + "/huge.flame";
  FILE* file = std::fopen(huge.c_str(), "wb");
  ASSERT_TRUE(file);
  ASSERT_EQ(ftruncate(fileno(file), 200LL << 20), 0);
  std::fclose(file);
  EXPECT_FALSE(readSceneFile(huge, 0, read, warnings, error));
  EXPECT_NE(error.find("huge.flame': 200.0 MB is too large"), std::string::npos) << error;

  EXPECT_FALSE(readSceneFile(directory + "/none.flame", 0, read, warnings, error));
  EXPECT_NE(error.find("none.flame': No such file"), std::string::npos) << error;
  EXPECT_FALSE(readSceneFile(directory, 0, read, warnings, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  const std::string pipe = directory + "/pipe.flame";  // opening it would wait for a writer
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(readSceneFile(pipe, 0, read, warnings, error));
  EXPECT_NE(error.find("pipe.flame': not a regular file"), std::string::npos) << error;

  ASSERT_TRUE(writeSceneFile(directory + "/one.flame", flame, error));
  EXPECT_TRUE(readSceneFile(directory + "/one.flame", 0, read, warnings, error)) << error;
  EXPECT_FALSE(readSceneFile(directory + "/one.flame", 1, read, warnings, error));
  EXPECT_NE(error.find("has 1 flame; there is no flame 2"), std::string::npos) << error;
}

TEST_F(SceneFiles, APngCarriesItsSceneOrSaysItHasNone) {
  const unsigned char pixels[3 * 4] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  flame.name = "in a picture";
  const PngText text{"flam3_genome", formatFlames({flame}, true)};
  std::string error;
  ASSERT_TRUE(writePngRgb((directory + "/with.png").c_str(), 2, 2, pixels, error, &text));
  ASSERT_TRUE(writePngRgb((directory + "/without.png").c_str(), 2, 2, pixels, error));
  Flame read;
  std::vector<std::string> warnings;
  ASSERT_TRUE(readSceneFile(directory + "/with.png", 0, read, warnings, error)) << error;
  EXPECT_EQ(read.name, "in a picture");
  EXPECT_FALSE(readSceneFile(directory + "/without.png", 0, read, warnings, error));
  EXPECT_NE(error.find("without.png': a PNG without a scene"), std::string::npos) << error;
  // The picture itself still loads as a palette image would.
  RgbImage image(0, 0);
  read_png_rgb((directory + "/with.png").c_str(), image);
  EXPECT_EQ(image.width, 2);
}

// A picture cut off in its rows, where the reader looks for a chunk after them: refused, and
// (under the leak checker) nothing of the read is left behind.
TEST_F(SceneFiles, APngCutOffInItsRowsIsRefused) {
  std::vector<unsigned char> pixels(64 * 64 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 31 % 251);
  const std::string path = directory + "/cut.png";
  std::string error;
  ASSERT_TRUE(writePngRgb(path.c_str(), 64, 64, pixels.data(), error));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  ASSERT_EQ(truncate(path.c_str(), status.st_size * 6 / 10), 0);
  Flame read;
  std::vector<std::string> warnings;
  EXPECT_FALSE(readSceneFile(path, 0, read, warnings, error));
  EXPECT_NE(error.find("cut.png': not a readable PNG"), std::string::npos) << error;
}

}  // namespace
