// What a render costs before it starts: frames for a quality, memory for a size and the
// refusal that names both, and the progress line's text.
#include <gtest/gtest.h>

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
  // The image (3 bytes a pixel) and one tile of at most 4096 x 4096 at 20 bytes a pixel.
  EXPECT_EQ(renderMemoryBytes(100, 10), 100u * 10 * 3 + 100u * 10 * 20);
  EXPECT_EQ(renderMemoryBytes(100000, 100000), 30000000000ull + 4096ull * 4096 * 20);
  const std::uint64_t eightGiB = 8ull << 30;
  EXPECT_EQ(renderMemoryError(1920, 1080, eightGiB), "");
  EXPECT_EQ(renderMemoryError(1920, 1080, 0), "");  // unknown memory: the render tries
  EXPECT_EQ(renderMemoryError(100000, 100000, eightGiB),
            "emberlace: --size 100000x100000 needs 28.3 GiB of memory; this machine has 8.0 GiB");
}

TEST(RenderBudget, ProgressText) {
  EXPECT_EQ(progressText(0.42, 1.25e6, 12.4), "render:  42% 1.2 M samples/s 12 s left");
  EXPECT_EQ(progressText(1, 3e6, 0), "render: 100% 3.0 M samples/s 0 s left");
}

}  // namespace
