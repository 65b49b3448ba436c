// The PNG text reader against files made to hurt it: a chunk whose length passes the file,
// text chunks under other keys that would inflate to gigabytes, a scene chunk past 16 MB,
// and the forms a scene may come in (tEXt, zTXt, iTXt, before or after the rows).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "assets/assets.h"

namespace {

std::string bigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string chunk(const std::string& type, const std::string& data) {
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
         bigEndian(static_cast<std::uint32_t>(crc));
}

std::string compressed(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
            text.size(), 9);
  out.resize(size);
  return out;
}

// A 1 x 1 grey picture with the given chunks before and after its rows.
std::string png(const std::string& before, const std::string& after = "") {
  const std::string header = bigEndian(1) + bigEndian(1) + std::string("\x08\0\0\0\0", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + before +
         chunk("IDAT", compressed(std::string(2, '\0'))) + after + chunk("IEND", "");
}

const std::string key = "flam3_genome";
const std::string scene = "<flame name=\"read\"/>";

class PngText : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/png_text_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    unlink(path.c_str());
    rmdir(directory.c_str());
  }
  bool read(const std::string& bytes, std::string& text, std::string& error) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return readPngText(path.c_str(), key.c_str(), text, error);
  }
  std::string directory;
  std::string path = "";
  void name(const char* file) { path = directory + "/" + file; }
};

TEST_F(PngText, EveryFormOfTheSceneChunkIsRead) {
  name("forms.png");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"tEXt", png(chunk("tEXt", key + '\0' + scene))},
      {"zTXt", png(chunk("zTXt", key + '\0' + '\0' + compressed(scene)))},
      {"iTXt",
       png(chunk("iTXt", key + '\0' + '\1' + '\0' + "en" + '\0' + '\0' + compressed(scene)))},
      {"iTXt plain", png(chunk("iTXt", key + '\0' + '\0' + '\0' + '\0' + '\0' + scene))},
      {"after the rows", png("", chunk("tEXt", key + '\0' + scene))},
      {"after another key", png(chunk("tEXt", "Comment" + std::string(1, '\0') + "x") +
                                chunk("zTXt", key + '\0' + '\0' + compressed(scene)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text, error;
    EXPECT_TRUE(read(c.bytes, text, error)) << error;
    EXPECT_EQ(text, scene);
  }
}

TEST_F(PngText, DamagedFilesAreRefusedWithOneLine) {
  name("damaged.png");
  std::string badText = png(chunk("tEXt", key + '\0' + scene));
  badText[8 + 25 + 8 + 14] ^= 1;  // a byte of the scene text: its CRC fails
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      // A 155-byte file whose chunk says it is 2 GiB long would make a reader allocate that.
      {"long chunk", png(bigEndian(0x7ffffff0) + "tEXt" + std::string(20, 'x')),
       "its chunk tEXt is longer than the rest of the file"},
      {"long chunk of no type", png(bigEndian(0x7ffffff0) + "\n\x1b[m" + std::string(20, 'x')),
       "a chunk is longer than the rest of the file"},
      {"cut short", png(chunk("tEXt", key + '\0' + scene)).substr(0, 60),
       "its chunk tEXt is longer than the rest of the file"},
      {"damaged scene", badText, "its scene chunk is damaged (CRC error)"},
      {"not a PNG", "flames, plainly", "not a PNG"},
      {"no scene", png(chunk("tEXt", "Comment" + std::string(1, '\0') + "x")),
       "a PNG without a scene"},
      {"bad deflate", png(chunk("zTXt", key + '\0' + '\0' + "not zlib")),
       "its scene text does not inflate"},
      {"scene past 16 MB",
       png(chunk("zTXt", key + '\0' + '\0' + compressed(std::string(17 << 20, ' ')))),
       "its scene text is larger than 16 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text, error;
    EXPECT_FALSE(read(c.bytes, text, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Text chunks under other keys are not inflated: forty that would each inflate to 12 MB cost
// nothing, and the scene after them is read. Measured in a child process, whose peak of
// resident memory grows by less than a tenth of what inflating them would take.
TEST_F(PngText, OtherKeysAreSkippedUnread) {
  name("bomb.png");
  const std::string bomb =
      chunk("zTXt", "Comment" + std::string(2, '\0') + compressed(std::string(12 << 20, 'x')));
  std::string before;
  for (int i = 0; i < 40; ++i) before += bomb;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << png(before + chunk("tEXt", key + '\0' + scene));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rusage start{}, end{};
    getrusage(RUSAGE_SELF, &start);
    std::string text, error;
    const bool read = readPngText(path.c_str(), key.c_str(), text, error) && text == scene;
    getrusage(RUSAGE_SELF, &end);
    const long grownKiB = end.ru_maxrss - start.ru_maxrss;
    _exit(!read ? 1 : grownKiB > 48 * 1024 ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "the scene was not read";
  EXPECT_NE(WEXITSTATUS(status), 2) << "the reader's memory grew by more than 48 MB";
}

}  // namespace
