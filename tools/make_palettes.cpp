// Writes the five palette images into a directory (default "textures"): 256 x 8 RGB PNGs,
// each a smooth left-to-right gradient through a table of colour stops. Run from the
// repository root to refresh the committed media; the program itself never writes images.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int paletteWidth = 256;
constexpr int paletteHeight = 8;

struct ColorStop {
  float at;
  float r, g, b;
};

struct Palette {
  const char* name;
  std::vector<ColorStop> stops;
};

// Hue sweeps are listed as stops too: one per sixth of the circle, red to violet.
const Palette palettes[] = {
    {"palette_fire",
     {{0.00f, 0.00f, 0.00f, 0.00f},
      {0.22f, 0.45f, 0.02f, 0.00f},
      {0.42f, 0.90f, 0.12f, 0.02f},
      {0.62f, 1.00f, 0.50f, 0.05f},
      {0.82f, 1.00f, 0.88f, 0.25f},
      {1.00f, 1.00f, 1.00f, 1.00f}}},
    {"palette_sky",
     {{0.00f, 0.02f, 0.04f, 0.16f},
      {0.30f, 0.08f, 0.25f, 0.62f},
      {0.60f, 0.35f, 0.65f, 0.95f},
      {0.85f, 0.75f, 0.90f, 1.00f},
      {1.00f, 1.00f, 0.96f, 0.86f}}},
    {"palette_purple",
     {{0.00f, 0.06f, 0.00f, 0.12f},
      {0.30f, 0.32f, 0.04f, 0.48f},
      {0.60f, 0.62f, 0.22f, 0.84f},
      {0.85f, 0.86f, 0.62f, 1.00f},
      {1.00f, 1.00f, 0.92f, 1.00f}}},
    {"palette_rainbow",
     {{0.0f / 6, 1.00f, 0.00f, 0.00f},
      {1.0f / 6, 1.00f, 0.55f, 0.00f},
      {2.0f / 6, 1.00f, 1.00f, 0.00f},
      {3.0f / 6, 0.00f, 0.90f, 0.10f},
      {4.0f / 6, 0.00f, 0.70f, 1.00f},
      {5.0f / 6, 0.15f, 0.15f, 1.00f},
      {6.0f / 6, 0.65f, 0.00f, 0.90f}}},
    {"palette_muted",
     {{0.00f, 0.20f, 0.24f, 0.30f},
      {0.25f, 0.36f, 0.46f, 0.50f},
      {0.50f, 0.60f, 0.64f, 0.52f},
      {0.75f, 0.80f, 0.70f, 0.56f},
      {1.00f, 0.80f, 0.56f, 0.52f}}},
};

unsigned char toByte(float value) {
  const float clamped = value < 0 ? 0 : (value > 1 ? 1 : value);
  return static_cast<unsigned char>(std::lround(clamped * 255));
}

// The colour at t in [0, 1], interpolated linearly between the two stops around it.
void colorAt(const Palette& palette, float t, unsigned char* rgb) {
  const std::vector<ColorStop>& stops = palette.stops;
  size_t upper = 1;
  while (upper + 1 < stops.size() && stops[upper].at < t) ++upper;
  const ColorStop& a = stops[upper - 1];
  const ColorStop& b = stops[upper];
  const float f = (t - a.at) / (b.at - a.at);
  rgb[0] = toByte(a.r + (b.r - a.r) * f);
  rgb[1] = toByte(a.g + (b.g - a.g) * f);
  rgb[2] = toByte(a.b + (b.b - a.b) * f);
}

// NOTE: the only setjmp here; nothing with a destructor lives in this frame.
bool writeRows(FILE* file, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, paletteWidth, paletteHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writePalette(const Palette& palette, const std::string& directory) {
  std::vector<unsigned char> row(paletteWidth * 3);
  for (int x = 0; x < paletteWidth; ++x)
    colorAt(palette, static_cast<float>(x) / (paletteWidth - 1), &row[x * 3]);
  std::vector<png_bytep> rows(paletteHeight, row.data());

  const std::string path = directory + "/" + palette.name + ".png";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "Cannot open \"%s\" for write!\n", path.c_str());
    return false;
  }
  const bool written = writeRows(file, rows.data());
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "Cannot write \"%s\"\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string directory = argc > 1 ? argv[1] : "textures";
  bool allWritten = true;
  for (const Palette& palette : palettes)
    allWritten = writePalette(palette, directory) && allWritten;
  return allWritten ? 0 : 1;
}
