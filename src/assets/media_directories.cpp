// The media directories appended after the fixed shader and texture directories, so that the
// program finds its shaders and palettes from any working directory: where the user points
// EMBERLACE_MEDIA, the installed media beside the executable ("<prefix>/share/emberlace" for
// "<prefix>/bin/emberlace"), and the source tree that holds the build directory the executable
// was built in. Needs /proc/self/exe and the environment. It checks nothing on disk: a
// directory that does not hold the media only yields candidates that do not open.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "assets/assets.h"

namespace {

// The executable's own absolute path, or "" where the system does not tell.
std::string runningExecutablePath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return "";
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

std::vector<std::string> mediaDirectories(const std::string& executablePath,
                                          const char* mediaVariable) {
  std::vector<std::string> directories;
  // NOTE: the user's own choice first, so that a changed copy of the media wins over the
  // installed one; an empty value names no directory (it would stand for the root).
  if (mediaVariable != nullptr && *mediaVariable != '\0') directories.push_back(mediaVariable);
  const std::filesystem::path executable(executablePath);
  if (executable.is_absolute() && executable.has_parent_path()) {
    const std::filesystem::path prefix = executable.parent_path().parent_path();
    directories.push_back((prefix / "share/emberlace").string());
    directories.push_back(prefix.string());
  }
  return directories;
}

void addMediaDirectories(SearchPath& path) {
  for (const std::string& directory :
       mediaDirectories(runningExecutablePath(), std::getenv("EMBERLACE_MEDIA")))
    path.addDirectory(directory);
}
