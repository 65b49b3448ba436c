// Compares our picture of a flame with the reference renderer's and prints the figures of
// picture_comparison.h, one `name: value` line each ("none" where a figure is not defined).
// Reads 8-bit PNGs with or without alpha (the reference renderer writes RGBA), composited on
// black. Pictures of different sizes, or a file that cannot be read: one line, status 2.
// usage: flame_compare REFERENCE.png OURS.png
#include <png.h>

#include <cstdio>
#include <optional>
#include <string>

#include "picture_comparison.h"

namespace {

bool readPicture(const char* fileName, RgbImage& picture) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, fileName)) {
    std::fprintf(stderr, "flame_compare: cannot read '%s': %s\n", fileName, png.message);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  picture.resize(static_cast<int>(png.width), static_cast<int>(png.height));
  const png_color black{0, 0, 0};
  // A negative stride stores the bottom row first, as every RgbImage is kept.
  const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(png));
  if (!png_image_finish_read(&png, &black, picture.pixels.data(), stride, nullptr)) {
    std::fprintf(stderr, "flame_compare: cannot read '%s': %s\n", fileName, png.message);
    return false;
  }
  return true;
}

void printFigure(const char* name, std::optional<double> value, const char* format) {
  std::printf("%s: ", name);
  if (value)
    std::printf(format, *value);
  else
    std::printf("none");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: flame_compare REFERENCE.png OURS.png\n");
    return 2;
  }
  RgbImage reference(0, 0), ours(0, 0);
  if (!readPicture(argv[1], reference) || !readPicture(argv[2], ours)) return 2;
  if (reference.width != ours.width || reference.height != ours.height) {
    std::fprintf(stderr, "flame_compare: '%s' is %dx%d but '%s' is %dx%d\n", argv[1],
                 reference.width, reference.height, argv[2], ours.width, ours.height);
    return 2;
  }
  using namespace pictureComparison;
  const std::optional<double> hueReference = meanHue(reference), hueOurs = meanHue(ours);
  printFigure("rank_correlation", rankCorrelation(reference, ours), "%.4f");
  printFigure("lit_reference", litPercent(reference), "%.2f");
  printFigure("lit_ours", litPercent(ours), "%.2f");
  printFigure("mean_hue_reference", hueReference, "%.1f");
  printFigure("mean_hue_ours", hueOurs, "%.1f");
  printFigure("hue_difference", hueDifference(hueReference, hueOurs), "%.1f");
  return 0;
}
