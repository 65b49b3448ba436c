// Search paths: ordered directory lists that find media files by short relative names, from
// whichever working directory the program was started in. Needs only stdio. It does not
// decode anything and keeps no file open except the one openFile hands to its caller.
#include <sys/stat.h>

#include <cstdio>

#include "assets/assets.h"

SearchPath textureSearchPath;

namespace {

// HACK: glibc's fopen opens a directory for reading; the program only ever wants files, so
// a directory counts as a candidate that does not open.
FILE* openRegularFile(const std::string& path, const char* mode) {
  FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) return nullptr;
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

bool canOpen(const std::string& path) {
  FILE* file = openRegularFile(path, "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

void addTextureDirectories(SearchPath& path) {
  static const char* const textureDirectories[] = {
      "",
      ".",
      "../../../MEDIA/textures/1D",
      "../../../../MEDIA/textures/1D",
      "../../../../../../../MEDIA/textures/1D",
      "../../../MEDIA/textures/2D",
      "../../../../MEDIA/textures/2D",
      "../../../../../../../MEDIA/textures/2D",
      "../../../MEDIA/textures/rectangles",
      "../../../../MEDIA/textures/rectangles",
      "../../../../../../../MEDIA/textures/rectangles",
      "../../../MEDIA/textures/cubemaps",
      "../../../../MEDIA/textures/cubemaps",
      "../../../../../../../MEDIA/textures/cubemaps",
      "../../../MEDIA/textures/3D",
      "../../../../MEDIA/textures/3D",
      "../../../../../../../MEDIA/textures/3D",
  };
  for (const char* directory : textureDirectories) path.addDirectory(directory);
}

// NOTE: the shader loads build this path anew each time, so EMBERLACE_MEDIA is read then.
SearchPath shaderSearchPath() {
  static const char* const shaderDirectories[] = {".", "../../../MEDIA/programs",
                                                  "../../../../MEDIA/programs"};
  SearchPath path;
  for (const char* directory : shaderDirectories) path.addDirectory(directory);
  addMediaDirectories(path);
  return path;
}

void SearchPath::addDirectory(const std::string& directory) { directories.push_back(directory); }

// Candidates: every directory with the whole name, the bare name, then every directory with
// the name's leading parts ("/" or "\" separated) dropped one at a time.
std::string SearchPath::findFile(const std::string& name) {
  for (const std::string& directory : directories) {
    lastCandidate = directory + "/" + name;
    if (canOpen(lastCandidate)) return lastCandidate;
  }
  lastCandidate = name;
  if (canOpen(lastCandidate)) return lastCandidate;
  for (const std::string& directory : directories) {
    for (size_t separator = name.find_first_of("/\\"); separator != std::string::npos;
         separator = name.find_first_of("/\\", separator + 1)) {
      lastCandidate = directory + "/" + name.substr(separator + 1);
      if (canOpen(lastCandidate)) return lastCandidate;
    }
  }
  std::printf("file not found: %s\n", name.c_str());
  return "";
}

// NOTE: the bare name is tried only through an empty directory entry, right after it.
FILE* SearchPath::openFile(const std::string& name, const char* mode) {
  for (const std::string& directory : directories) {
    if (FILE* file = openRegularFile(directory + "/" + name, mode)) return file;
    if (directory.empty()) {
      if (FILE* file = openRegularFile(name, mode)) return file;
    }
  }
  return nullptr;
}
