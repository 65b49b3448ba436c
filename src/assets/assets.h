// Media: the ordered directory lists that find shader sources and palette images (the fixed
// lists, then the directories of an installed or built program and EMBERLACE_MEDIA), and the
// PNG loader that decodes palettes into RGB images stored bottom row first.
#pragma once

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

class SearchPath {
 public:
  void addDirectory(const std::string& directory);
  // The first candidate path that opens for reading, or "" (after "file not found: %s\n").
  std::string findFile(const std::string& name);
  // The first candidate that fopen opens with mode; the caller closes it. Prints nothing.
  FILE* openFile(const std::string& name, const char* mode);

  std::vector<std::string> directories;
  std::string lastCandidate;
};

// The texture directories, filled by the first PNG load.
extern SearchPath textureSearchPath;
// Appends the 17 texture directories, in search order, to path.
void addTextureDirectories(SearchPath& path);
// The 3 shader directories followed by the media directories: every shader load searches this.
SearchPath shaderSearchPath();

// The directories searched after the fixed lists, so that the program finds its media from any
// working directory, in this order: mediaVariable (EMBERLACE_MEDIA) unless unset or empty;
// "<prefix>/share/emberlace" and "<prefix>" for an executable in "<prefix>/<dir>/" (the
// installed media, and the source tree beside a build directory). An executable path that is
// not absolute adds neither of the latter two.
std::vector<std::string> mediaDirectories(const std::string& executablePath,
                                          const char* mediaVariable);
// Appends mediaDirectories for this process: its /proc/self/exe and EMBERLACE_MEDIA.
void addMediaDirectories(SearchPath& path);

struct RgbImage {
  RgbImage(int width, int height);
  void resize(int newWidth, int newHeight);
  void assign(const RgbImage& other);

  int width;
  int height;
  std::vector<unsigned char> pixels;  // width * height * 3, bottom row first
};

// Where a PNG is looked for when no file opens. This platform has no module resources.
struct ResourceLocator {
  void* module = nullptr;
  std::string typeName;
  const void* type = nullptr;
};
extern ResourceLocator pngResourceLocator;

// Decodes an 8-bit RGB picture into image, or leaves image unchanged on any failure.
void read_png_rgb(const char* fileName, RgbImage& image);
// The same without a word on stderr: what happened, and on failure a one-line reason.
// notPng: too short or without the signature (or nothing could be set up to decode it).
enum class PngReadResult { read, notFound, notPng, transparent, failed };
PngReadResult readPngRgb(const char* fileName, RgbImage& image, std::string& reason);

// Writes an 8-bit RGB PNG of width x height pixels given bottom row first, as glReadPixels
// returns them. The picture goes to a temporary file beside fileName that is renamed over it
// at the end, so a failed write leaves no partial file. On failure returns false with the
// reason in error.
// A text chunk to write with the picture (compressed); nullptr writes none.
struct PngText {
  std::string key;
  std::string text;
};
bool writePngRgb(const char* fileName, int width, int height, const unsigned char* pixels,
                 std::string& error, const PngText* text = nullptr);

// The text of the chunk with key in a PNG file (before or after the image data), or false
// with the reason in error.
bool readPngText(const char* fileName, const char* key, std::string& text, std::string& error);

// The signals that end a run; every output mode removes its temporaries on each of them.
inline constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Makes the calling thread (main, at start) the one that takes the ending signals.
void takeEndingSignalsHere();
// Sets handler for each ending signal that the run was not started ignoring.
void onEndingSignals(void (*handler)(int));
// In a handler of an ending signal: true when the calling thread is not the one that takes
// them, after passing the signal on to that one; the handler then returns at once.
bool passEndingSignalOn(int number);
// While one lives, the calling thread takes no ending signal (they wait), nor does any thread
// it starts meanwhile.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous;
};
