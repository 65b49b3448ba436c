// Scene files on disk: reading a flame file or a PNG that carries its scene
// (size checked before anything is read), and writing one without ever
// replacing a file or leaving a partial one: the text goes to a temporary file
// in the same directory, which is then linked under its name (link fails when
// the name exists) and unlinked. Also the numbered files "emberlace-NNNN.flame"
// of the viewer's save command.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "scene/scene_internal.h"

namespace {

const char* const sceneChunkKey = "flam3_genome";
const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string megabytes(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

// The whole file, after checking that it is a regular file of a size we read.
bool readWholeFile(const std::string& path, std::string& contents, std::string& error) {
  // NOTE: checked before opening too: opening a named pipe would wait for a writer.
  struct stat before {};
  if (stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    error = quoted(path) + ": not a regular file";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  bool ok = fstat(fileno(file), &status) == 0;
  if (ok && !S_ISREG(status.st_mode)) {
    error = quoted(path) + ": not a regular file";
    ok = false;
  } else if (ok && status.st_size > static_cast<off_t>(largestSceneFile)) {
    error = quoted(path) + ": " + megabytes(status.st_size) + " is too large for a scene file " +
            "(at most " + megabytes(static_cast<long long>(largestSceneFile)) + ")";
    ok = false;
  }
  if (ok) {
    contents.resize(static_cast<size_t>(status.st_size));
    size_t got = contents.empty() ? 0 : std::fread(&contents[0], 1, contents.size(), file);
    if (got != contents.size() || std::ferror(file)) {
      error = quoted(path) + ": cannot be read";
      ok = false;
    }
  }
  std::fclose(file);
  return ok;
}

// "emberlace-" then four digits then ".flame".
bool isNumberedName(const char* name, int& number) {
  const char prefix[] = "emberlace-";
  const size_t prefixLength = sizeof prefix - 1;
  if (std::strncmp(name, prefix, prefixLength) != 0) return false;
  number = 0;
  for (size_t i = prefixLength; i < prefixLength + 4; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  return std::strcmp(name + prefixLength + 4, ".flame") == 0;
}

int highestNumber(const std::string& directory) {
  int highest = -1;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return highest;
  while (dirent* entry = readdir(dir)) {
    int number = 0;
    if (isNumberedName(entry->d_name, number) && number > highest) highest = number;
  }
  closedir(dir);
  return highest;
}

std::string numberedName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "emberlace-%04d.flame", number);
  return name;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The text in a temporary file beside path, readable as the umask allows; "" on
// failure.
std::string writeTemporary(const std::string& path, const std::string& text, std::string& error) {
  std::string pattern = directoryOf(path) + "/.emberlace-scene-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int descriptor = mkstemp(name.data());
  if (descriptor < 0) {
    error = quoted(path) + ": " + std::strerror(errno);
    return "";
  }
  bool ok = true;
  size_t written = 0;
  while (ok && written < text.size()) {
    ssize_t n = write(descriptor, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<size_t>(n);
  }
  mode_t mask = umask(0);
  umask(mask);
  ok = ok && fchmod(descriptor, 0666 & ~mask) == 0 && fsync(descriptor) == 0;
  if (!ok) error = quoted(path) + ": " + std::strerror(errno);
  if (close(descriptor) != 0 && ok) {
    error = quoted(path) + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    unlink(name.data());
    return "";
  }
  return name.data();
}

}  // namespace

bool readSceneFlames(const std::string& path, std::vector<Flame>& flames,
                     std::vector<std::string>& warnings, std::string& error) {
  std::string contents;
  if (!readWholeFile(path, contents, error)) return false;
  if (contents.size() >= sizeof pngSignature &&
      std::memcmp(contents.data(), pngSignature, sizeof pngSignature) == 0) {
    std::string text, why;
    if (!readPngText(path.c_str(), sceneChunkKey, text, why)) {
      error = quoted(path) + ": " + why;
      return false;
    }
    contents.swap(text);
  }
  std::string why;
  if (!parseFlames(contents.data(), contents.size(), flames, warnings, why)) {
    error = quoted(path) + ": " + why;
    return false;
  }
  for (std::string& warning : warnings) warning = quoted(path) + ": " + warning;
  return true;
}

bool readSceneFile(const std::string& path, int flameIndex, Flame& flame,
                   std::vector<std::string>& warnings, std::string& error) {
  std::vector<Flame> flames;
  if (!readSceneFlames(path, flames, warnings, error)) return false;
  if (flameIndex < 0 || static_cast<size_t>(flameIndex) >= flames.size()) {
    error = quoted(path) + ": has " + std::to_string(flames.size()) + " flame" +
            (flames.size() == 1 ? "" : "s") + "; there is no flame " +
            std::to_string(flameIndex + 1);
    return false;
  }
  flame = flames[static_cast<size_t>(flameIndex)];
  return true;
}

bool writeSceneFile(const std::string& path, const Flame& flame, std::string& error) {
  std::string temporary = writeTemporary(path, formatFlames({flame}), error);
  if (temporary.empty()) return false;
  // NOTE: link, unlike rename, refuses to replace an existing name.
  bool ok = link(temporary.c_str(), path.c_str()) == 0;
  if (!ok)
    error = quoted(path) + ": " +
            (errno == EEXIST ? "already exists; not replaced" : std::string(std::strerror(errno)));
  unlink(temporary.c_str());
  return ok;
}

bool writeNumberedSceneFile(const std::string& directory, const Flame& flame, std::string& name,
                            std::string& error) {
  for (int number = std::max(highestNumber(directory) + 1, 1); number <= 9999; ++number) {
    std::string candidate = numberedName(number);
    std::string path = directory == "." ? candidate : directory + "/" + candidate;
    std::string why;
    if (writeSceneFile(path, flame, why)) {
      name = path;
      return true;
    }
    // Another writer took the name between the look and the link: try the next
    // one.
    if (why.find("already exists") == std::string::npos) {
      error = why;
      return false;
    }
  }
  error = "no free scene file name in " + quoted(directory) + " (emberlace-9999.flame is taken)";
  return false;
}

std::string latestNumberedSceneFile(const std::string& directory) {
  int highest = highestNumber(directory);
  if (highest < 0) return "";
  return directory == "." ? numberedName(highest) : directory + "/" + numberedName(highest);
}
