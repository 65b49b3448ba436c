// The video of an animation: ffmpeg started with an argument vector (posix_spawn, no shell)
// reading raw RGB frames from a pipe, writing a temporary file beside the video that is renamed
// into place once ffmpeg has ended well. Does not choose codecs beyond one per container.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "render/animation.h"

// Handed to posix_spawn unchanged, so ffmpeg runs with this process's environment.
extern char** environ;

namespace {

struct VideoFormat {
  const char* extension;
  // Passed as the output's -f: the temporary file's name has no extension from which ffmpeg could
  // tell the container.
  const char* container;
  const char* codec;
};
const VideoFormat videoFormats[] = {{".mp4", "mp4", "libx264"}, {".webm", "webm", "libvpx-vp9"}};

// Matches the end of the path without regard to case; the result points into the static table, or
// is null for other names.
const VideoFormat* formatOf(const std::string& path) {
  for (const VideoFormat& format : videoFormats) {
    const size_t length = std::strlen(format.extension);
    // The strict comparison keeps the subtraction below from wrapping and refuses a bare ".mp4",
    // which has no name before its extension.
    if (path.size() > length &&
        strcasecmp(path.c_str() + path.size() - length, format.extension) == 0)
      return &format;
  }
  return nullptr;
}

// The regular-file test matters because a directory can pass the X_OK check too.
bool isExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool VideoPipe::knownFormat(const std::string& path) { return formatOf(path) != nullptr; }

// Walks PATH in order and returns the first match, or an empty string when no folder has one.
std::string VideoPipe::findEncoder() {
  const char* searchPath = std::getenv("PATH");
  std::string folders = searchPath ? searchPath : "/usr/bin:/bin";
  size_t start = 0;
  // The bound is inclusive so that a trailing colon still yields its empty entry, which means the
  // current folder: "/usr/bin:" has size 9, and the second round starts at 9 and looks in ".".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    if (isExecutableFile(folder + "/ffmpeg")) return folder + "/ffmpeg";
    start = end + 1;
  }
  return "";
}

// Ends an unfinished video; after a successful close() the fields are reset and this does nothing.
VideoPipe::~VideoPipe() { abandon(); }

bool VideoPipe::open(const std::string& videoPath, int frameWidth, int frameHeight,
                     int framesPerSecond, std::string& error) {
  const VideoFormat* format = formatOf(videoPath);
  const std::string encoderPath = findEncoder();
  if (!format || encoderPath.empty()) {
    error = format ? "ffmpeg is not installed (Debian package 'ffmpeg')"
                   : "'" + videoPath + "': not a .mp4 or .webm name";
    return false;
  }
  path = videoPath;
  width = frameWidth;
  height = frameHeight;
  // The temporary file shares the video's folder so that the final rename stays within one file
  // system.
  std::string name = folderOfPath(path) + "/.emberlace-video-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemp fills in the X's and creates the file, which reserves the name; ffmpeg reopens it by
  // name and so needs -y.
  const int placeholder = mkstemp(buffer.data());
  if (placeholder < 0) {
    error = "'" + path + "': " + std::strerror(errno);
    return false;
  }
  ::close(placeholder);
  // From here on a failure must go through abandon(), which removes this file.
  temporary = buffer.data();

  int ends[2];
  // Close-on-exec keeps the write end out of ffmpeg, which would otherwise hold its own input open
  // and never see its end. The copy made on standard input by dup2 stays open.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
    abandon();
    return false;
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string rate = std::to_string(framesPerSecond);
  // NOTE: 4:2:0 video needs even sides; an odd row or column is added in black.
  std::vector<std::string> arguments = {"ffmpeg",    "-hide_banner",
                                        "-loglevel", "error",
                                        "-f",        "rawvideo",
                                        "-pix_fmt",  "rgb24",
                                        "-s",        size,
                                        "-r",        rate,
                                        "-i",        "pipe:0",
                                        "-vf",       "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                                        "-c:v",      format->codec,
                                        "-pix_fmt",  "yuv420p",
                                        "-f",        format->container,
                                        "-y",        temporary};
  // These pointers borrow the strings' storage, so arguments must not change before the spawn.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // NOTE: ffmpeg starts with the usual signal handling, whatever this process ignores or blocks.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int spawned =
      posix_spawn(&encoder, encoderPath.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[0]);
  input = ends[1];
  // posix_spawn returns the error number itself. The pid is reset because abandon() would signal
  // and wait for a positive one.
  if (spawned != 0) {
    encoder = -1;
    error = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
    abandon();
    return false;
  }
  return true;
}

// Expects height rows of width x 3 bytes, bottom row first, and sends them top first: with height
// 4, output row 0 is input row 3. On false the encoder and temporary file remain until abandon()
// runs.
bool VideoPipe::addFrame(const std::vector<unsigned char>& rgb, std::string& error) {
  const size_t row = static_cast<size_t>(width) * 3;
  topFirst.resize(row * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::copy_n(rgb.data() + static_cast<size_t>(height - 1 - y) * row, row,
                topFirst.data() + static_cast<size_t>(y) * row);
  size_t written = 0;
  // A pipe may take only part of a frame, so the loop goes on from the bytes already accepted.
  while (written < topFirst.size()) {
    const ssize_t n = write(input, topFirst.data() + written, topFirst.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "ffmpeg stopped taking frames";
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// Needs a successful open(). Closing the pipe comes first because end of input is what lets ffmpeg
// finish; waiting before that would block both processes.
bool VideoPipe::close(std::string& error) {
  ::close(input);
  input = -1;
  int status = 0;
  while (waitpid(encoder, &status, 0) < 0 && errno == EINTR) {
  }
  // The child is reaped, so its pid may be reused and abandon() must not signal it.
  encoder = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "ffmpeg failed" + (WIFEXITED(status)
                                   ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                   : std::string(" (ended by a signal)"));
    abandon();
    return false;
  }
  // umask can only be read by setting it, hence the immediate restore. mkstemp made the file
  // private to its owner; a mask of 022 gives the video 0644.
  mode_t mask = umask(0);
  umask(mask);
  if (chmod(temporary.c_str(), 0666 & ~mask) != 0 ||
      std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "'" + path + "': " + std::strerror(errno);
    abandon();
    return false;
  }
  temporary.clear();
  return true;
}

// Works from any stage and can be repeated, as each resource is checked and then reset. ffmpeg is
// reaped before the unlink, so it can no longer be writing the file.
void VideoPipe::abandon() {
  if (input >= 0) ::close(input);
  input = -1;
  if (encoder > 0) {
    kill(encoder, SIGTERM);
    while (waitpid(encoder, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  encoder = -1;
  if (!temporary.empty()) unlink(temporary.c_str());
  temporary.clear();
}
