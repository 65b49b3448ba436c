// PNG loading against fixtures that the test writes itself with libpng into a temp directory:
// what each kind of picture decodes to (computed here from the samples written), which
// refusals print what, and that no load leaves a file open or changes the image on failure.
#include <dirent.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/assets.h"

namespace {

namespace fs = std::filesystem;

struct PngFixture {
  int width, height;
  int colorType, bitDepth;
  std::vector<int> samples;  // top row first, channels interleaved
  std::vector<png_color> palette = {};
  std::vector<png_byte> paletteAlpha = {};  // tRNS of a palette picture
  bool transparentColor = false;            // tRNS of a grey or RGB picture
  double gamma = 0;                         // gAMA chunk unless 0
};

int channelsOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Samples packed as a PNG row: several to a byte below 8 bits, big-endian pairs at 16.
std::vector<png_byte> packRow(const PngFixture& f, int y) {
  const int count = f.width * channelsOf(f.colorType);
  std::vector<png_byte> row((count * f.bitDepth + 7) / 8);
  for (int i = 0; i < count; ++i) {
    const int sample = f.samples[y * count + i];
    if (f.bitDepth == 16) {
      row[2 * i] = static_cast<png_byte>(sample >> 8);
      row[2 * i + 1] = static_cast<png_byte>(sample & 0xff);
    } else {
      const int bit = i * f.bitDepth;
      row[bit / 8] |= static_cast<png_byte>(sample << (8 - f.bitDepth - bit % 8));
    }
  }
  return row;
}

// NOTE: the only setjmp of the writer; its frame holds nothing with a destructor.
bool writeRows(FILE* file, const PngFixture& f, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty())
    png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
  if (!f.paletteAlpha.empty())
    png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()),
                 nullptr);
  png_color_16 transparent = {0, 1, 2, 3, 4};
  if (f.transparentColor) png_set_tRNS(png, info, nullptr, 0, &transparent);
  if (f.gamma > 0) png_set_gAMA(png, info, f.gamma);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void writePng(const std::string& path, const PngFixture& f) {
  std::vector<std::vector<png_byte>> packed;
  std::vector<png_bytep> rows;
  for (int y = 0; y < f.height; ++y) packed.push_back(packRow(f, y));
  for (auto& row : packed) rows.push_back(row.data());
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  const bool written = writeRows(file, f, rows.data());
  std::fclose(file);
  ASSERT_TRUE(written) << path;
}

// The RGB bytes the loader should produce, bottom row first, from the samples written.
std::vector<unsigned char> expectedPixels(const PngFixture& f) {
  const int channels = channelsOf(f.colorType);
  const int maxSample = (1 << f.bitDepth) - 1;
  const double exponent = f.gamma > 0 ? 1.0 / (f.gamma * 2.2) : 1.0;
  auto to8 = [&](int sample) {
    const double unit = static_cast<double>(sample) / maxSample;
    return static_cast<unsigned char>(std::lround(255 * std::pow(unit, exponent)));
  };
  std::vector<unsigned char> pixels;
  for (int y = f.height - 1; y >= 0; --y) {
    for (int x = 0; x < f.width; ++x) {
      const int* s = &f.samples[(y * f.width + x) * channels];
      if (f.colorType == PNG_COLOR_TYPE_PALETTE) {
        const png_color& c = f.palette[s[0]];
        pixels.insert(pixels.end(), {c.red, c.green, c.blue});
      } else if (channels < 3) {
        pixels.insert(pixels.end(), 3, to8(s[0]));
      } else {
        pixels.insert(pixels.end(), {to8(s[0]), to8(s[1]), to8(s[2])});
      }
    }
  }
  return pixels;
}

int openDescriptorCount() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
}

const std::vector<unsigned char> sentinelPixels = {7, 8, 9};

// Every load starts from a 1 x 1 sentinel image and must leave no file open.
class PngLoadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/png_image_test.XXXXXX";
    directory = mkdtemp(pattern);
  }
  static void TearDownTestSuite() { fs::remove_all(directory); }

  void SetUp() override {
    image.pixels = sentinelPixels;
    descriptorsBefore = openDescriptorCount();
  }
  void TearDown() override { EXPECT_EQ(openDescriptorCount(), descriptorsBefore); }

  std::string pathOf(const std::string& name) const { return directory + "/" + name; }

  // Runs the loader and returns what it printed to standard error.
  std::string load(const std::string& path) {
    testing::internal::CaptureStderr();
    read_png_rgb(path.c_str(), image);
    return testing::internal::GetCapturedStderr();
  }

  void expectUnchanged() const {
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.pixels, sentinelPixels);
  }

  static std::string directory;
  RgbImage image{1, 1};
  int descriptorsBefore = 0;
};

std::string PngLoadTest::directory;

const std::vector<png_color> threeColors = {{200, 10, 20}, {30, 220, 40}, {50, 60, 230}};

struct DecodeCase {
  const char* name;
  PngFixture fixture;
  bool refusedAsRgba;
};

const DecodeCase decodeCases[] = {
    {"rgb8",
     {2, 2, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
     false},
    {"rgba8",
     {2,
      2,
      PNG_COLOR_TYPE_RGB_ALPHA,
      8,
      {1, 2, 3, 0, 4, 5, 6, 64, 7, 8, 9, 128, 250, 251, 252, 255}},
     false},
    {"grey1", {2, 2, PNG_COLOR_TYPE_GRAY, 1, {1, 0, 0, 1}}, false},
    {"grey2", {2, 2, PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3}}, false},
    {"grey4", {3, 2, PNG_COLOR_TYPE_GRAY, 4, {0, 5, 10, 15, 3, 7}}, false},
    {"grey8", {2, 2, PNG_COLOR_TYPE_GRAY, 8, {12, 34, 56, 78}}, false},
    {"grey16", {2, 2, PNG_COLOR_TYPE_GRAY, 16, {0x1212, 0x3434, 0x5656, 0xffff}}, false},
    {"palette8", {2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 1}, threeColors}, false},
    {"palette2", {3, 1, PNG_COLOR_TYPE_PALETTE, 2, {2, 0, 1}, threeColors}, false},
    {"rgb16",
     {1, 2, PNG_COLOR_TYPE_RGB, 16, {0x0101, 0x8080, 0xfefe, 0x2020, 0x4040, 0x6060}},
     false},
    {"rgbGamma1",
     {2, 1, PNG_COLOR_TYPE_RGB, 8, {0, 64, 128, 192, 255, 32}, {}, {}, false, 1.0},
     false},
    {"paletteTrns", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, threeColors, {255, 0, 128}}, true},
    {"greyAlpha8", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 255, 20, 0}}, true},
    {"rgbTrns", {1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}, {}, {}, true}, true},
};

TEST_F(PngLoadTest, DecodesEachKindOfPictureOrRefusesAnAlphaChannel) {
  for (const DecodeCase& c : decodeCases) {
    SCOPED_TRACE(c.name);
    const std::string path = pathOf(std::string(c.name) + ".png");
    writePng(path, c.fixture);
    image.resize(1, 1);
    image.pixels = sentinelPixels;

    const std::string printed = load(path);

    if (c.refusedAsRgba) {
      EXPECT_EQ(printed, "Unable to open image of type RGBA \"" + path +
                             "\" using read_png_rgb().\nTry using read_png_rgba() instead!\n\n");
      expectUnchanged();
      continue;
    }
    EXPECT_EQ(printed, "");
    EXPECT_EQ(image.width, c.fixture.width);
    EXPECT_EQ(image.height, c.fixture.height);
    const std::vector<unsigned char> expected = expectedPixels(c.fixture);
    ASSERT_EQ(image.pixels.size(), expected.size());
    // libpng builds its gamma table in fixed point: allow one step there, none elsewhere.
    const int tolerance = c.fixture.gamma > 0 ? 1 : 0;
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_NEAR(image.pixels[i], expected[i], tolerance) << "byte " << i;
  }
}

TEST_F(PngLoadTest, StoresTheBottomRowFirst) {
  const std::string path = pathOf("flip.png");
  writePng(path, {2, 2, PNG_COLOR_TYPE_RGB, 8, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}});
  load(path);
  EXPECT_EQ(image.pixels, (std::vector<unsigned char>{3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}));
}

// Files that are not PNG pictures, or break off, end the load with the image untouched and
// none of the loader's own messages (libpng may report its error).
TEST_F(PngLoadTest, IgnoresFilesThatAreNotWholePictures) {
  const std::string good = pathOf("whole.png");
  PngFixture big{64, 64, PNG_COLOR_TYPE_RGB, 8, {}};
  for (int i = 0; i < 64 * 64 * 3; ++i) big.samples.push_back((i * 7919) % 251);
  writePng(good, big);
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string corrupt = bytes;
  corrupt[bytes.size() / 2] ^= 0x5a;

  struct Broken {
    const char* name;
    std::string contents;
    bool silent;
  };
  const Broken brokenFiles[] = {
      {"text.png", "this is a text file, not a picture\n", true},
      {"short.png", bytes.substr(0, 5), true},
      {"signature_only.png", bytes.substr(0, 8), false},
      {"cut_in_header.png", bytes.substr(0, 20), false},
      {"cut_in_data.png", bytes.substr(0, bytes.size() / 2), false},
      {"corrupt_data.png", corrupt, false},
  };
  for (const Broken& b : brokenFiles) {
    SCOPED_TRACE(b.name);
    const std::string path = pathOf(b.name);
    std::ofstream(path, std::ios::binary) << b.contents;
    const std::string printed = load(path);
    expectUnchanged();
    if (b.silent) EXPECT_EQ(printed, "");
    EXPECT_EQ(printed.find("Cannot open"), std::string::npos);
    EXPECT_EQ(printed.find("RGBA"), std::string::npos);
  }
}

// A chunk whose length passes the end of the file (a 2 GiB length in a file of a hundred
// bytes) is refused before anything is allocated for it: the loader's peak of resident memory,
// measured in a child process, grows by less than 48 MB, whatever the chunk's type.
TEST_F(PngLoadTest, RefusesAChunkLongerThanTheFile) {
  const std::string path = pathOf("long_chunk.png");
  writePng(path, PngFixture{1, 1, PNG_COLOR_TYPE_RGB, 8, std::vector<int>(3, 9)});
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const char* type : {"tEXt", "zTXt", "iCCP", "sPLT", "eXIf", "prVt", "IDAT"}) {
    SCOPED_TRACE(type);
    // After the signature and IHDR (33 bytes).
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << bytes.substr(0, 33) + std::string("\x7f\xff\xff\xf0", 4) + type + std::string(64, 'x') +
               bytes.substr(33);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rusage start{}, end{};
      getrusage(RUSAGE_SELF, &start);
      RgbImage loaded(1, 1);
      std::fclose(stderr);
      read_png_rgb(path.c_str(), loaded);
      getrusage(RUSAGE_SELF, &end);
      _exit(loaded.width != 1 || loaded.height != 1       ? 1
            : end.ru_maxrss - start.ru_maxrss > 48 * 1024 ? 2
                                                          : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "not refused";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the loader's memory grew by more than 48 MB";
  }
}

// A header may claim any size; a picture of more pixels than a 4096 x 4096 texture, or a
// side past a million, is refused at the header, before the loader allocates for the picture
// (30000 x 30000 would take 2.7 GB).
TEST_F(PngLoadTest, RefusesAHeaderLargerThanAnyTexture) {
  const std::string path = pathOf("huge.png");
  writePng(path, PngFixture{4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<int>(48, 9)});
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const struct {
    unsigned width, height;
    const char* message;
  } cases[] = {
      {30000, 30000, "more pixels than any palette texture"},
      {4097, 4096, "more pixels than any palette texture"},
      {1000001, 1, "not a readable PNG: Invalid IHDR data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // IHDR: length at byte 8, type at 12, width at 16, height at 20, CRC of type and data at 29.
    for (int b = 0; b < 4; ++b) bytes[16 + b] = static_cast<char>(c.width >> (24 - 8 * b));
    for (int b = 0; b < 4; ++b) bytes[20 + b] = static_cast<char>(c.height >> (24 - 8 * b));
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
    for (int b = 0; b < 4; ++b) bytes[29 + b] = static_cast<char>(crc >> (24 - 8 * b));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const std::string printed = load(path);
    expectUnchanged();
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
}

TEST_F(PngLoadTest, MissingFileIsReportedAndNullNameIgnored) {
  const std::string path = pathOf("no_such_palette.png");
  EXPECT_EQ(load(path), "Cannot open \"" + path + "\" for read!\n");
  expectUnchanged();

  testing::internal::CaptureStderr();
  read_png_rgb(nullptr, image);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  expectUnchanged();
}

TEST_F(PngLoadTest, SecondPictureOfTheSameSizeReusesThePixels) {
  const std::string first = pathOf("first.png"), second = pathOf("second.png");
  writePng(first, {2, 1, PNG_COLOR_TYPE_GRAY, 8, {10, 20}});
  writePng(second, {2, 1, PNG_COLOR_TYPE_GRAY, 8, {30, 40}});
  load(first);
  const unsigned char* buffer = image.pixels.data();
  load(second);
  EXPECT_EQ(image.pixels.data(), buffer);
  EXPECT_EQ(image.pixels, (std::vector<unsigned char>{30, 30, 30, 40, 40, 40}));
}

TEST_F(PngLoadTest, RelativeNameIsFoundFromTheWorkingDirectory) {
  fs::create_directories(pathOf("textures"));
  writePng(pathOf("textures/relative.png"), {1, 1, PNG_COLOR_TYPE_RGB, 8, {5, 6, 7}});
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  const std::string printed = load("textures/relative.png");
  fs::current_path(previous);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(image.pixels, (std::vector<unsigned char>{5, 6, 7}));
}

TEST_F(PngLoadTest, TextureDirectoriesAreAddedOnce) {
  load(pathOf("absent.png"));
  load(pathOf("absent.png"));
  SearchPath expected;
  addTextureDirectories(expected);
  addMediaDirectories(expected);
  EXPECT_EQ(textureSearchPath.directories, expected.directories);
}

TEST(RgbImage, ResizeReallocatesOnlyForANewSizeAndAssignCopies) {
  RgbImage image(2, 1);
  EXPECT_EQ(image.pixels, std::vector<unsigned char>(6, 0));
  image.pixels[0] = 9;
  const unsigned char* buffer = image.pixels.data();
  image.resize(2, 1);
  EXPECT_EQ(image.pixels.data(), buffer);
  EXPECT_EQ(image.pixels[0], 9);

  image.resize(1, 3);
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(image.pixels, std::vector<unsigned char>(9, 0));

  RgbImage other(1, 3);
  other.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  image.assign(other);
  EXPECT_EQ(image.pixels, other.pixels);
}

}  // namespace
