// Fuzz target for the search path's name handling. A small media tree is made once in a
// temporary directory, which becomes the working directory; every input gives a list of
// directories and a name over a small alphabet of letters, dots and both separators, and both
// lookups run on them. Names never climb out of the tree (no ".."), and only read modes are
// used, so no file outside the tree is opened or any file changed.
#include <sys/stat.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/assets.h"

namespace {

const char alphabet[] = "ab./\\";

void makeFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) std::abort();
  std::fputs("x", file);
  std::fclose(file);
}

const char* const treeDirectories[] = {"b", "b/b", "a.b", "a.b/b"};
const char* const treeFiles[] = {"a", "b/a", "b/b/a", "a.b/a"};
std::string treeRoot;

void removeTree() {
  if (chdir(treeRoot.c_str()) != 0) return;
  for (const char* file : treeFiles) unlink(file);
  for (int i = 3; i >= 0; --i) rmdir(treeDirectories[i]);
  if (chdir("/") == 0) rmdir(treeRoot.c_str());
}

// The tree: files a, b/a, b/b/a, a.b/a and the directories b, b/b, a.b, a.b/b; it is removed
// at exit.
void makeTree() {
  char pattern[] = "/tmp/emberlace-fuzz-search-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
  treeRoot = pattern;
  std::atexit(removeTree);
  for (const char* directory : treeDirectories) mkdir(directory, 0755);
  for (const char* file : treeFiles) makeFile(file);
}

std::string takeText(FuzzedDataProvider& input, size_t maxLength) {
  std::string text;
  const size_t length = input.ConsumeIntegralInRange<size_t>(0, maxLength);
  for (size_t i = 0; i < length && input.remaining_bytes() > 0; ++i)
    text += alphabet[input.ConsumeIntegralInRange<size_t>(0, sizeof alphabet - 2)];
  return text;
}

bool opensAsFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool treeMade = (makeTree(), true);
  (void)treeMade;
  FuzzedDataProvider input(data, size);
  SearchPath path;
  const size_t directoryCount = input.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < directoryCount; ++i) path.addDirectory(takeText(input, 6));
  const std::string name = takeText(input, 12);
  for (const std::string& directory : path.directories)
    if (directory.find("..") != std::string::npos) return 0;
  if (name.find("..") != std::string::npos) return 0;

  const std::string foundPath = path.findFile(name);
  if (!foundPath.empty() && !opensAsFile(foundPath)) std::abort();
  std::FILE* found = path.openFile(name, input.ConsumeBool() ? "r" : "rb");
  // Every candidate of openFile is also one of findFile's, so it finds nothing findFile missed.
  if (found && foundPath.empty()) std::abort();
  if (found) std::fclose(found);
  return 0;
}
