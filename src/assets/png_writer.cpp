// Writing 8-bit RGB PNG files with libpng, for the window snapshot. The file appears whole or
// not at all: it is written under a temporary name in the same directory and renamed, and a
// signal that ends the run meanwhile removes the temporary first. A name that is not a
// regular file (/dev/null, a pipe) is written into as it is, never replaced. May carry one
// compressed text chunk (a snapshot's scene). Does not write other formats, alpha, or more
// than 8 bits per channel.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "assets/assets.h"

namespace {

struct WriteFailure {
  char message[256];
};

void onPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<WriteFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Encodes into an open file; false with failure->message set when libpng gives up.
bool encode(FILE* file, int width, int height, png_bytep* rows, const PngText* text,
            WriteFailure* failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, onPngError, onPngWarning);
  if (!png) {
    std::snprintf(failure->message, sizeof failure->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure->message, sizeof failure->message, "out of memory");
    return false;
  }
  // NOTE: nothing with a destructor lives in this frame, so the long jump is safe.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_text chunk{};
  if (text) {
    chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
    chunk.key = const_cast<png_charp>(text->key.c_str());
    chunk.text = const_cast<png_charp>(text->text.c_str());
    chunk.text_length = text->text.size();
    png_set_text(png, info, &chunk, 1);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

char temporaryInUse[4096];
volatile std::sig_atomic_t temporaryExists = 0;
struct sigaction previousActions[std::size(endingSignals)];

// NOTE: the main thread removes the file, once its blocked stretch is over; then what was there
// before runs.
void removeTemporaryAndEnd(int number) {
  if (passEndingSignalOn(number)) return;
  if (temporaryExists) unlink(temporaryInUse);
  temporaryExists = 0;
  for (size_t i = 0; i < std::size(endingSignals); ++i) {
    if (endingSignals[i] != number) continue;
    const struct sigaction& previous = previousActions[i];
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
        previous.sa_handler != SIG_IGN) {
      previous.sa_handler(number);
      return;
    }
    if (previous.sa_handler == SIG_IGN) return;
  }
  std::signal(number, SIG_DFL);
  std::raise(number);
}

// The ending signals remove the temporary file while one of these lives.
class TemporaryFileGuard {
 public:
  TemporaryFileGuard() {
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(endingSignals); ++i)
      sigaction(endingSignals[i], &action, &previousActions[i]);
  }
  // From here on the file is removed by an ending signal.
  void exists(const char* name) {
    std::snprintf(temporaryInUse, sizeof temporaryInUse, "%s", name);
    temporaryExists = 1;
  }
  ~TemporaryFileGuard() {
    temporaryExists = 0;
    for (size_t i = 0; i < std::size(endingSignals); ++i)
      sigaction(endingSignals[i], &previousActions[i], nullptr);
  }
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
};

// Encodes straight into a file that is not a regular one.
bool writeInPlace(const char* fileName, int width, int height, png_bytep* rows, const PngText* text,
                  std::string& error) {
  FILE* file = std::fopen(fileName, "wb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  WriteFailure failure{};
  bool written = encode(file, width, height, rows, text, &failure);
  if (!written) error = failure.message;
  if (std::fclose(file) != 0 && written) {
    error = std::strerror(errno);
    written = false;
  }
  return written;
}

}  // namespace

bool writePngRgb(const char* fileName, int width, int height, const unsigned char* pixels,
                 std::string& error, const PngText* text) {
  if (width < 1 || height < 1) {
    error = "the picture is empty";
    return false;
  }
  // PNG rows run top first; ours run bottom first.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  size_t stride = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(pixels + static_cast<size_t>(height - 1 - y) * stride);

  struct stat status {};
  if (stat(fileName, &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) {
      error = "a directory";
      return false;
    }
    return writeInPlace(fileName, width, height, rows.data(), text, error);
  }

  std::string temporaryName = std::string(fileName) + ".XXXXXX";
  std::vector<char> nameBuffer(temporaryName.begin(), temporaryName.end());
  nameBuffer.push_back('\0');
  // NOTE: the handlers stand before the file exists; this thread takes no ending signal
  // until the handlers know its name.
  TemporaryFileGuard guard;
  int descriptor = -1;
  {
    EndingSignalsBlocked blocked;
    descriptor = mkstemp(nameBuffer.data());
    if (descriptor >= 0) guard.exists(nameBuffer.data());
  }
  if (descriptor < 0) {
    error = std::strerror(errno);
    return false;
  }
  FILE* file = fdopen(descriptor, "wb");
  if (!file) {
    error = std::strerror(errno);
    close(descriptor);
    unlink(nameBuffer.data());
    return false;
  }

  WriteFailure failure{};
  bool written = encode(file, width, height, rows.data(), text, &failure);
  if (!written) error = failure.message;
  if (std::fflush(file) != 0 || std::ferror(file)) {
    if (written) error = std::strerror(errno);
    written = false;
  }
  if (std::fclose(file) != 0 && written) {
    error = std::strerror(errno);
    written = false;
  }
  // mkstemp makes the file private; a picture is for everyone to read, as the umask allows.
  mode_t mask = umask(0);
  umask(mask);
  if (written && chmod(nameBuffer.data(), 0666 & ~mask) != 0) {
    error = std::strerror(errno);
    written = false;
  }
  if (written && std::rename(nameBuffer.data(), fileName) != 0) {
    error = std::strerror(errno);
    written = false;
  }
  if (!written) unlink(nameBuffer.data());
  return written;
}
