// Search paths in a temporary directory tree. The exact candidate order is checked by
// creating a file at every candidate, then removing the winner each time: the winners must
// come out in candidate order, and with none left findFile reports the name.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/assets.h"

namespace {

namespace fs = std::filesystem;

class SearchPathTree : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/emberlace_search_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    previousDirectory = fs::current_path();
    // Deep enough that "../" seven times stays inside the tree.
    fs::create_directories(root / "a/b/c/d/e/f/g");
    fs::current_path(root / "a/b/c/d/e/f/g");
  }

  void TearDown() override {
    fs::current_path(previousDirectory);
    fs::remove_all(root);
  }

  // Creates the file with its own path as content.
  static void createFile(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(path.c_str(), file);
    std::fclose(file);
  }

  static std::string contentOf(FILE* file) {
    char text[512] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    return std::string(text, length);
  }

  // findFile on every candidate in turn; then the message once nothing is left.
  static void expectFindOrder(SearchPath& path, const std::string& name,
                              const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) createFile(candidate);
    for (const std::string& candidate : candidates) {
      EXPECT_EQ(path.findFile(name), candidate);
      std::remove(candidate.c_str());
    }
    expectNotFound(path, name);
  }

  static void expectNotFound(SearchPath& path, const std::string& name) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const std::string found = path.findFile(name);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not found: " + name + "\n");
    EXPECT_EQ(found, "");
  }

  fs::path root, previousDirectory;
};

}  // namespace

TEST_F(SearchPathTree, FindFileTriesDirectoriesThenNameThenStrippedParts) {
  SearchPath path;
  path.addDirectory("one");
  path.addDirectory("../two");
  expectFindOrder(path, "shaders/sub/x.vesk",
                  {"one/shaders/sub/x.vesk", "../two/shaders/sub/x.vesk", "shaders/sub/x.vesk",
                   "one/sub/x.vesk", "one/x.vesk", "../two/sub/x.vesk", "../two/x.vesk"});
}

TEST_F(SearchPathTree, FindFileEdgeCases) {
  SearchPath empty;
  expectFindOrder(empty, "shaders/x.vesk", {"shaders/x.vesk"});

  // No separator: nothing to strip.
  SearchPath one;
  one.addDirectory("one");
  expectFindOrder(one, "plain.txt", {"one/plain.txt", "plain.txt"});

  // Backslashes: the whole name only where the file system takes "\" as a character of the
  // name, while stripping cuts at the backslash.
  expectFindOrder(one, "shaders\\x.vesk", {"one/shaders\\x.vesk", "shaders\\x.vesk", "one/x.vesk"});

  // A directory is not a file.
  fs::create_directories("shaders/dir.vesk");
  expectNotFound(one, "shaders/dir.vesk");
}

TEST_F(SearchPathTree, OpenFileTriesBareNameOnlyAfterEmptyEntry) {
  SearchPath path;
  path.addDirectory("one");
  path.addDirectory("");
  path.addDirectory("two");
  // The root candidate "/sub/..." of the empty entry cannot be created here; it is missed.
  const std::vector<std::string> candidates = {"one/sub/y.png", "sub/y.png", "two/sub/y.png"};
  for (const std::string& candidate : candidates) createFile(candidate);
  for (const std::string& candidate : candidates) {
    FILE* file = path.openFile("sub/y.png", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(contentOf(file), candidate);
    std::remove(candidate.c_str());
  }
  EXPECT_EQ(path.openFile("sub/y.png", "rb"), nullptr);

  // Without an empty entry the bare name is never tried, nor are parts stripped.
  SearchPath noEmpty;
  noEmpty.addDirectory("two");
  createFile("sub/y.png");
  createFile("two/y.png");
  EXPECT_EQ(noEmpty.openFile("sub/y.png", "rb"), nullptr);

  SearchPath empty;
  EXPECT_EQ(empty.openFile("sub/y.png", "rb"), nullptr);
}

TEST_F(SearchPathTree, TextureDirectoriesInOrder) {
  SearchPath path;
  addTextureDirectories(path);
  ASSERT_EQ(path.directories.size(), 17u);
  const std::string name = "textures/emberlace_test_palette.png";
  // The empty entry's "/" + name is at the file-system root and the "." entry is the same
  // file as the bare name, so the bare name stands for both; then the media tree.
  std::vector<std::string> candidates = {name};
  for (const char* kind : {"1D", "2D", "rectangles", "cubemaps", "3D"})
    for (const char* up : {"../../../", "../../../../", "../../../../../../../"})
      candidates.push_back(std::string(up) + "MEDIA/textures/" + kind + "/" + name);
  for (const std::string& candidate : candidates) createFile(candidate);
  for (const std::string& candidate : candidates) {
    FILE* file = path.openFile(name, "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(contentOf(file), candidate);
    std::remove(candidate.c_str());
  }
  EXPECT_EQ(path.openFile(name, "rb"), nullptr);
}

TEST(MediaDirectories, FromTheExecutablePathAndTheVariable) {
  struct Case {
    const char* executable;
    const char* variable;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"/opt/em/bin/emberlace", nullptr, {"/opt/em/share/emberlace", "/opt/em"}},
      {"/opt/em/bin/emberlace", "", {"/opt/em/share/emberlace", "/opt/em"}},
      {"/opt/em/bin/emberlace", "my media", {"my media", "/opt/em/share/emberlace", "/opt/em"}},
      {"/src/build/emberlace", "/m", {"/m", "/src/share/emberlace", "/src"}},
      {"/emberlace", nullptr, {"/share/emberlace", "/"}},
      // Unknown or relative executable paths say nothing about where the program lives.
      {"", "/m", {"/m"}},
      {"build/emberlace", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.executable) + " with " + (c.variable ? c.variable : "(unset)"));
    EXPECT_EQ(mediaDirectories(c.executable, c.variable), c.expected);
  }
}

// The appended directories on disk: a fake installed program and a fake source tree with its
// build directory. Bad EMBERLACE_MEDIA values let the search go on to the next directory.
TEST_F(SearchPathTree, MediaDirectoriesFindInstalledAndSourceMedia) {
  const std::string installed = (root / "usr/bin/emberlace").string();
  const std::string built = (root / "src/build/emberlace").string();
  createFile((root / "usr/share/emberlace/shaders/x.vesk").string());
  createFile((root / "usr/share/emberlace/textures/p.png").string());
  createFile((root / "src/shaders/y.vesk").string());
  fs::create_directories(root / "empty");
  createFile((root / "a/file").string());

  const std::string missing = (root / "missing").string(), empty = (root / "empty").string(),
                    file = (root / "a/file").string();
  for (const char* variable :
       {static_cast<const char*>(nullptr), "", missing.c_str(), empty.c_str(), file.c_str()}) {
    SCOPED_TRACE(variable ? std::string("EMBERLACE_MEDIA=") + variable : "unset");
    SearchPath shaders;
    shaders.addDirectory(".");
    for (const std::string& directory : mediaDirectories(installed, variable))
      shaders.addDirectory(directory);
    EXPECT_EQ(shaders.findFile("shaders/x.vesk"),
              (root / "usr/share/emberlace/shaders/x.vesk").string());
    expectNotFound(shaders, "shaders/y.vesk");

    SearchPath textures;
    addTextureDirectories(textures);
    for (const std::string& directory : mediaDirectories(installed, variable))
      textures.addDirectory(directory);
    FILE* palette = textures.openFile("textures/p.png", "rb");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(contentOf(palette), (root / "usr/share/emberlace/textures/p.png").string());

    SearchPath source;
    for (const std::string& directory : mediaDirectories(built, variable))
      source.addDirectory(directory);
    EXPECT_EQ(source.findFile("shaders/y.vesk"), (root / "src/shaders/y.vesk").string());
  }

  // A media copy named by EMBERLACE_MEDIA wins over the installed media; the working
  // directory's own copy wins over both.
  createFile((root / "copy/shaders/x.vesk").string());
  SearchPath path;
  path.addDirectory(".");
  const std::string copy = (root / "copy").string();
  for (const std::string& directory : mediaDirectories(installed, copy.c_str()))
    path.addDirectory(directory);
  EXPECT_EQ(path.findFile("shaders/x.vesk"), (root / "copy/shaders/x.vesk").string());
  createFile("shaders/x.vesk");
  EXPECT_EQ(path.findFile("shaders/x.vesk"), "./shaders/x.vesk");
}

// This process's own directories: EMBERLACE_MEDIA as it is now, then the directories beside
// the test program, after the three fixed shader directories.
TEST(MediaDirectories, ShaderSearchPathReadsThisProcess) {
  const char* previous = std::getenv("EMBERLACE_MEDIA");
  const std::string saved = previous ? previous : "";
  setenv("EMBERLACE_MEDIA", "/some/media", 1);
  const SearchPath path = shaderSearchPath();
  if (previous)
    setenv("EMBERLACE_MEDIA", saved.c_str(), 1);
  else
    unsetenv("EMBERLACE_MEDIA");

  const fs::path prefix = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  EXPECT_EQ(path.directories,
            (std::vector<std::string>{".", "../../../MEDIA/programs", "../../../../MEDIA/programs",
                                      "/some/media", (prefix / "share/emberlace").string(),
                                      prefix.string()}));
}
