// What a render costs before it starts: frames for a quality, memory for a size and the
// refusal that names both, and the progress line's text.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "render/render.h"

namespace {

TEST(RenderBudget, FramesReachTheQuality) {
  struct {
    double quality, samplesPerFrame;
    int width, height, frames;
  } cases[] = {
      {50, 2621440, 1024, 1024, 20},                             // 2.5 samples per pixel a frame
      {2.5, 2621440, 1024, 1024, 1},                             // exactly one frame
      {2.6, 2621440, 1024, 1024, 2},                             // a little more takes another
      {50, 2621440, 512, 512, 5},    {0, 2621440, 512, 512, 1},  // no quality asked: one frame
      {50, 0, 512, 512, 1},  // nothing drawn: one frame, not forever
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quality << " spp " << c.width << "x" << c.height);
    EXPECT_EQ(framesForQuality(c.quality, c.samplesPerFrame, c.width, c.height), c.frames);
  }
}

TEST(RenderBudget, MemoryNamesTheSizeAndWhatItNeeds) {
  // The image (3 bytes a pixel) and one tile of at most 4096 x 4096 at 68 bytes a pixel.
  EXPECT_EQ(renderMemoryBytes(100, 10), 100u * 10 * 3 + 100u * 10 * 68);
  EXPECT_EQ(renderMemoryBytes(100000, 100000), 30000000000ull + 4096ull * 4096 * 68);
  const std::uint64_t eightGiB = 8ull << 30;
  EXPECT_EQ(renderMemoryError(1920, 1080, eightGiB), "");
  EXPECT_EQ(renderMemoryError(1920, 1080, 0), "");  // unknown memory: the render tries
  EXPECT_EQ(renderMemoryError(100000, 100000, eightGiB),
            "emberlace: --size 100000x100000 needs 29.0 GiB of memory; this machine has 8.0 GiB");
}

// Under a limit on the address space (ulimit -v), what is left of the limit is what the
// memory check weighs a size against, not the machine's memory. Measured in a child process,
// so that the limit stays there.
TEST(RenderBudget, MemoryUnderALimitIsWhatTheLimitLeaves) {
  const std::uint64_t oneGiB = 1ull << 30;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::uint64_t pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%" SCNu64, &pages) != 1) _exit(1);
    std::fclose(statm);
    const rlimit limit{pages * static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE)) + oneGiB,
                       RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(1);
    bool limited = false;
    const std::uint64_t result[2] = {availableMemoryBytes(limited), limited ? 1u : 0u};
    _exit(write(pipeEnds[1], result, sizeof result) == sizeof result ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::uint64_t result[2] = {0, 0};
  const ssize_t got = read(pipeEnds[0], result, sizeof result);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof result));
  EXPECT_EQ(result[1], 1u);
  EXPECT_GT(result[0], oneGiB / 2);
  EXPECT_LE(result[0], oneGiB);
  EXPECT_EQ(renderMemoryError(16384, 16384, result[0], true)
                .rfind("emberlace: --size 16384x16384 needs ", 0),
            0u);
  EXPECT_NE(renderMemoryError(16384, 16384, result[0], true).find("; this process may take "),
            std::string::npos);
}

TEST(RenderBudget, ProgressText) {
  EXPECT_EQ(progressText(0.42, 1.25e6, 12.4), "render:  42% 1.2 M samples/s 12 s left");
  EXPECT_EQ(progressText(1, 3e6, 0), "render: 100% 3.0 M samples/s 0 s left");
}

// A render of more frames than an int holds (65536 x 65536 in 256 tiles at a high quality)
// is early on after two frames: one line a second, not a "100%" line per frame.
TEST(RenderBudget, ProgressOfMoreFramesThanAnIntHolds) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ProgressLine line(stream);
  const std::int64_t framesTotal = std::int64_t{1000000000} * 256;
  line.update(1, framesTotal, 1e6, 1.5);
  line.update(2, framesTotal, 2e6, 1.6);
  std::rewind(stream);
  char text[256] = {};
  const size_t length = std::fread(text, 1, sizeof text - 1, stream);
  std::fclose(stream);
  const std::string shown(text, length);
  EXPECT_EQ(shown.rfind("render:   0% 0.7 M samples/s ", 0), 0u) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
}

}  // namespace
