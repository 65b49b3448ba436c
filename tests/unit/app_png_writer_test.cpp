// Writing the snapshot PNG: the pixels come back through libpng unchanged with the rows in
// picture order, and a file that cannot be written leaves nothing behind.
#include <png.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/assets.h"

namespace {

class PngWriter : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/emberlace_png_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    for (const std::string& name : entries()) std::remove((directory + "/" + name).c_str());
    rmdir(directory.c_str());
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
      while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
      closedir(dir);
    }
    return names;
  }
  std::string directory;
};

TEST_F(PngWriter, WritesRgbRowsTopFirst) {
  const int width = 3, height = 2;
  // Bottom row first, as GL reads them.
  const unsigned char pixels[] = {10,  20, 30, 40, 50,  60, 70, 80, 90,
                                  255, 0,  0,  0,  255, 0,  0,  0,  255};
  std::string path = directory + "/shot.png";
  std::string error;
  ASSERT_TRUE(writePngRgb(path.c_str(), width, height, pixels, error)) << error;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> read(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
  const std::vector<unsigned char> topFirst = {255, 0,  0,  0,  255, 0,  0,  0,  255,
                                               10,  20, 30, 40, 50,  60, 70, 80, 90};
  EXPECT_EQ(read, topFirst);
  EXPECT_EQ(entries(), std::vector<std::string>{"shot.png"});
}

TEST_F(PngWriter, ReplacesAnExistingFileWhole) {
  std::string path = directory + "/shot.png";
  FILE* old = std::fopen(path.c_str(), "w");
  std::fputs("old", old);
  std::fclose(old);
  const unsigned char pixel[] = {1, 2, 3};
  std::string error;
  ASSERT_TRUE(writePngRgb(path.c_str(), 1, 1, pixel, error));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  png_image_free(&image);
}

TEST_F(PngWriter, UnwritablePlacesFailWithAReasonAndLeaveNothing) {
  const unsigned char pixel[] = {1, 2, 3};
  std::string error;
  std::string missingDirectory = directory + "/no/such/dir/shot.png";
  EXPECT_FALSE(writePngRgb(missingDirectory.c_str(), 1, 1, pixel, error));
  EXPECT_FALSE(error.empty());

  // A directory in the way: the temporary file is written, then removed again.
  std::string taken = directory + "/taken";
  ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
  error.clear();
  EXPECT_FALSE(writePngRgb(taken.c_str(), 1, 1, pixel, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(entries(), std::vector<std::string>{"taken"});
  rmdir(taken.c_str());

  EXPECT_FALSE(writePngRgb((directory + "/empty.png").c_str(), 0, 4, pixel, error));
  EXPECT_TRUE(entries().empty());
}

// A name that is not a regular file is written into, never replaced (as root, renaming over
// /dev/null replaced the device with a picture).
TEST_F(PngWriter, ADeviceIsWrittenIntoNotReplaced) {
  const unsigned char pixel[] = {1, 2, 3};
  std::string error;
  EXPECT_TRUE(writePngRgb("/dev/null", 1, 1, pixel, error)) << error;
  struct stat status {};
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// A signal that ends the run while the picture is written leaves no temporary file behind.
TEST_F(PngWriter, AnEndingSignalLeavesNoTemporaryFile) {
  for (int number : {SIGINT, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(number);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};  // SIGQUIT would dump one
      setrlimit(RLIMIT_CORE, &noCore);
      // Noise compresses slowly: the write takes long enough to be caught in the middle.
      std::vector<unsigned char> pixels(size_t{4096} * 4096 * 3);
      unsigned state = 12345;
      for (unsigned char& byte : pixels)
        byte = static_cast<unsigned char>((state = state * 1103515245 + 12345) >> 16);
      std::string error;
      writePngRgb((directory + "/shot.png").c_str(), 4096, 4096, pixels.data(), error);
      _exit(0);
    }
    bool seen = false;
    for (int attempt = 0; attempt < 60000 && !seen; ++attempt) {
      for (const std::string& name : entries()) seen = seen || name.rfind("shot.png.", 0) == 0;
      if (!seen) usleep(1000);
    }
    kill(child, number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(seen) << "the temporary file never appeared";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    EXPECT_TRUE(entries().empty()) << entries()[0];
  }
}

}  // namespace
