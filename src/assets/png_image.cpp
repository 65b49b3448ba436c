// PNG loading for the palette images: finds a file through the texture directories and
// decodes it with libpng into an 8-bit RGB picture stored bottom row first, ready for a
// texture upload. Pictures that keep an alpha channel after the transformations are refused.
// Does not read module resources (this platform has none) and never changes the image on a
// failed load: a corrupt or truncated file ends the load with everything released.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "assets/assets.h"
#include "assets/png_chunks.h"

ResourceLocator pngResourceLocator;

namespace {

// NOTE: the header's size is believed by whoever allocates for it, so it is bounded before
// anything is: each side to libpng's own limit of a million (a long thin palette is scaled
// down by the mipmap builder), the whole picture to as many pixels as a 4096 x 4096 texture
// (48 MiB decoded, far beyond any palette), and any one ancillary chunk to 1 MiB.
constexpr png_uint_32 largestSide = 1000000;
constexpr std::uint64_t largestPicturePixels = 4096 * 4096;
constexpr png_alloc_size_t largestChunkBytes = 1 << 20;

size_t pixelBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// NOTE: libpng's own messages are kept, not printed: the caller says what went wrong once.
void onDecodeError(png_structp png, png_const_charp message) {
  auto* reason = static_cast<std::string*>(png_get_error_ptr(png));
  reason->assign(message);
  png_longjmp(png, 1);
}

void onDecodeWarning(png_structp, png_const_charp) {}

// The read and info structures as one pair: created together, destroyed together.
struct PngDecoder {
  explicit PngDecoder(std::string* reason) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reason, onDecodeError, onDecodeWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngDecoder() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
};

// What the decoder hands back: 8-bit samples, top row first, rows rowBytes apart.
struct DecodedPicture {
  png_uint_32 width = 0, height = 0;
  size_t rowBytes = 0;
  int channels = 0;
  std::unique_ptr<unsigned char[]> block;
  std::unique_ptr<png_bytep[]> rows;
};

enum class DecodeResult { rgb, rgba, failed };

// Every picture leaves the decoder with 8-bit channels and 3 channels, or 4 when an alpha
// channel survives (grey with alpha, or any tRNS chunk).
void requestTransformations(png_structp png, png_infop info, int bitDepth, int colorType) {
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (bitDepth < 8) png_set_expand(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_strip_alpha(png);

  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
}

// NOTE: the loader's only setjmp. libpng's default error handler longjmps back here from a
// corrupt or truncated file, so no object with a destructor may live in this frame: the
// buffers belong to the caller's picture and are released by it on every path.
DecodeResult decode(png_structp png, png_infop info, DecodedPicture& picture) {
  if (setjmp(png_jmpbuf(png))) return DecodeResult::failed;

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_read_info(png, info);
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (static_cast<std::uint64_t>(width) * height > largestPicturePixels)
    png_error(png, "picture has more pixels than any palette texture may");
  requestTransformations(png, info, bitDepth, colorType);

  png_read_update_info(png, info);
  png_get_IHDR(png, info, &picture.width, &picture.height, &bitDepth, &colorType, nullptr, nullptr,
               nullptr);
  picture.rowBytes = png_get_rowbytes(png, info);
  picture.channels = png_get_channels(png, info);
  if (picture.channels == 4) return DecodeResult::rgba;

  picture.block.reset(new (std::nothrow) unsigned char[picture.rowBytes * picture.height]);
  picture.rows.reset(new (std::nothrow) png_bytep[picture.height]);
  if (!picture.block || !picture.rows) png_error(png, "not enough memory for the picture");
  for (png_uint_32 r = 0; r < picture.height; ++r)
    picture.rows[r] = picture.block.get() + r * picture.rowBytes;

  png_read_image(png, picture.rows.get());
  png_read_end(png, nullptr);
  return DecodeResult::rgb;
}

// The top row of the decoded picture becomes the last stored row.
void copyFlipped(const DecodedPicture& picture, RgbImage& image) {
  const int width = static_cast<int>(picture.width);
  const int height = static_cast<int>(picture.height);
  image.resize(width, height);
  const size_t storedRowBytes = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y)
    std::memcpy(image.pixels.data() + y * storedRowBytes,
                picture.block.get() + (height - 1 - y) * picture.rowBytes, storedRowBytes);
}

}  // namespace

RgbImage::RgbImage(int width, int height)
    : width(width), height(height), pixels(pixelBytes(width, height)) {}

void RgbImage::resize(int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return;
  width = newWidth;
  height = newHeight;
  pixels = std::vector<unsigned char>(pixelBytes(width, height));
}

void RgbImage::assign(const RgbImage& other) {
  resize(other.width, other.height);
  std::memcpy(pixels.data(), other.pixels.data(), pixels.size());
}

PngReadResult readPngRgb(const char* fileName, RgbImage& image, std::string& reason) {
  if (textureSearchPath.directories.empty()) {
    addTextureDirectories(textureSearchPath);
    addMediaDirectories(textureSearchPath);
  }
  reason = "not a PNG";
  if (!fileName) return PngReadResult::notPng;

  // NOTE: module resources are the second source of a picture; this platform has none, so
  // a name that no texture directory holds always ends here.
  FileHandle file(textureSearchPath.openFile(fileName, "rb"));
  if (!file) {
    reason = "cannot be opened";
    return PngReadResult::notFound;
  }

  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature)
    return PngReadResult::notPng;
  if (png_sig_cmp(signature, 0, sizeof signature) != 0) return PngReadResult::notPng;
  // NOTE: libpng believes a chunk's length and allocates for it; a file of a few bytes may
  // not make it take gigabytes.
  if (!walkPngChunks(
          file.get(), [](const PngChunk&) { return true; }, reason))
    return PngReadResult::failed;

  reason = "out of memory";
  PngDecoder decoder(&reason);
  if (!decoder.png || !decoder.info) return PngReadResult::notPng;
  png_set_user_limits(decoder.png, largestSide, largestSide);
  png_set_chunk_malloc_max(decoder.png, largestChunkBytes);
  png_init_io(decoder.png, file.get());
  png_set_sig_bytes(decoder.png, sizeof signature);

  DecodedPicture picture;
  switch (decode(decoder.png, decoder.info, picture)) {
    case DecodeResult::rgb: copyFlipped(picture, image); return PngReadResult::read;
    case DecodeResult::rgba:
      reason = "a picture with transparency (an alpha channel or a tRNS chunk)";
      return PngReadResult::transparent;
    case DecodeResult::failed: reason = "not a readable PNG: " + reason; break;
  }
  return PngReadResult::failed;
}

void read_png_rgb(const char* fileName, RgbImage& image) {
  std::string reason;
  switch (readPngRgb(fileName, image, reason)) {
    case PngReadResult::notFound:
      std::fprintf(stderr, "Cannot open \"%s\" for read!\n", fileName);
      break;
    case PngReadResult::transparent:
      std::fprintf(stderr, "Unable to open image of type RGBA \"%s\" using read_png_rgb().\n",
                   fileName);
      std::fprintf(stderr, "Try using read_png_rgba() instead!\n\n");
      break;
    case PngReadResult::failed:
      std::fprintf(stderr, "emberlace: \"%s\": %s\n", fileName, reason.c_str());
      break;
    case PngReadResult::read:
    case PngReadResult::notPng: break;
  }
}
