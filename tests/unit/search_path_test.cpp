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
