// The update pass on the GPU against the CPU reference: for every variation and every
// transform count, on a single particle and on a small grid whose sides are not powers of
// two, two iterations (the second from the first's output, at a time whose walk wraps the
// random texture) must give each particle the position and colour that the reference
// predicts from the random texture's bytes and the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ifs_fixture.h"
#include "ifs/ifs_probe.h"

namespace {

struct IterationCase {
  int width, height, variation, transformCount;
};

void PrintTo(const IterationCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height << " " << IfsSystem::variationNames[c.variation] << " with "
       << c.transformCount << " transforms";
}

class IfsIterationTest : public testing::TestWithParam<IterationCase> {};

// Float sin, atan, exp and the float matrices leave a few ulps of the result's size.
bool near(double gpu, double reference) {
  return std::fabs(gpu - reference) <= 2e-4 * (1 + std::fabs(reference));
}

// One iteration of the grid (ifs.iterate at `time`, the `pass`-th since the upload) checked
// against the reference stepping `previous`, which becomes the GPU's result.
void expectReferenceStep(IfsSystem& ifs, int transformCount, int variation,
                         const std::vector<uint8_t>& bytes, const double (*matrices)[16],
                         std::vector<ifsref::Particle>& previous, int time, int pass,
                         size_t& compared, size_t& total) {
  const int width = ifs.width, height = ifs.height;
  ifs.iterate(time);
  std::vector<ifsref::Particle> gpu = ifstest::particlesOf(
      ifstest::readBuffer(inside(ifs).particleBuffers[inside(ifs).currentIndex], width, height));
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      size_t i = static_cast<size_t>(row) * width + column;
      ifsref::StepChoice choice =
          ifsref::predictChoice(bytes, width, height, column, row, time + pass, transformCount);
      const ifsref::Particle& p = previous[i];
      ifsref::Particle expected =
          ifsref::stepParticle(p, matrices, transformCount, variation, choice);
      ++total;
      // The colour coordinate names the transform taken: an exact check of the choice.
      EXPECT_NEAR(gpu[i].c, expected.c, 1e-6) << "particle " << i << " time " << time;
      ifsref::Vec3 mapped = ifsref::applyMatrix(matrices[choice.transform], {p.x, p.y, p.z});
      if (ifsref::isIllConditioned(variation, mapped)) continue;
      ++compared;
      EXPECT_TRUE(near(gpu[i].x, expected.x) && near(gpu[i].y, expected.y) &&
                  near(gpu[i].z, expected.z))
          << "particle " << i << " time " << time << ": gpu (" << gpu[i].x << ", " << gpu[i].y
          << ", " << gpu[i].z << ") reference (" << expected.x << ", " << expected.y << ", "
          << expected.z << ")";
    }
  previous = gpu;
}

TEST_P(IfsIterationTest, MatchesCpuReference) {
  const IterationCase& c = GetParam();
  IfsSystem& ifs = ifstest::system(c.width, c.height);
  ifs.buildUpdateProgram(c.variation, c.transformCount);
  ASSERT_EQ(inside(ifs).transformCount, c.transformCount);
  ifstest::setTransforms(ifs, 17u * c.variation + c.transformCount);

  ifstest::scatterPositions(ifs, 99u + c.variation);
  const std::vector<uint8_t> bytes = ifstest::randomBytes(ifs);
  std::vector<ifsref::Particle> previous =
      ifstest::particlesOf(ifstest::readBuffer(inside(ifs).particleBuffers[0], c.width, c.height));

  double matrices[4][16];
  for (int i = 0; i < c.transformCount; ++i)
    ifsref::transformMatrix(ifs.transformSets[0][i], matrices[i]);

  size_t compared = 0, total = 0;
  int pass = 0;  // update passes since the upload: part of the step index
  for (int time : {3, 70001})
    expectReferenceStep(ifs, c.transformCount, c.variation, bytes, matrices, previous, time, pass++,
                        compared, total);
  EXPECT_GE(compared * 2, total) << "too few well-conditioned particles to compare";
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// A long seeding steps one block of the grid and copies it over the rest: the block's
// particles move as whole-grid passes move them, every copy (cut at the grid's edges) holds
// its original, the copy is not a pass, and the next whole pass steps each copy with the
// random choices of its own place.
TEST(IfsBlockSeeding, BlockPassesAndCopiesContinueAsTheReferenceSays) {
  constexpr int width = 7, height = 5, columns = 3, rows = 2, transforms = 3, variation = 0;
  IfsSystem& ifs = ifstest::system(width, height);
  ifs.buildUpdateProgram(variation, transforms);
  ifstest::setTransforms(ifs, 31u);
  auto newest = [&] {
    return ifstest::particlesOf(
        ifstest::readBuffer(inside(ifs).particleBuffers[inside(ifs).currentIndex], width, height));
  };

  ifstest::scatterPositions(ifs, 5u);
  for (int time : {3, 4}) ifs.iterateUndrawn(time);
  const std::vector<ifsref::Particle> whole = newest();

  ifstest::scatterPositions(ifs, 5u);
  for (int time : {3, 4}) ifs.iterateBlockUndrawn(time, columns, rows);
  ifs.fillFromBlock(columns, rows);
  EXPECT_EQ(ifs.passesSinceUpload(), 2);
  std::vector<ifsref::Particle> filled = newest();
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      const ifsref::Particle& got = filled[static_cast<size_t>(row) * width + column];
      const ifsref::Particle& original =
          whole[static_cast<size_t>(row % rows) * width + column % columns];
      EXPECT_TRUE(got.x == original.x && got.y == original.y && got.z == original.z &&
                  got.c == original.c)
          << "particle (" << column << ", " << row << ")";
    }

  double matrices[4][16];
  for (int i = 0; i < transforms; ++i)
    ifsref::transformMatrix(ifs.transformSets[0][i], matrices[i]);
  size_t compared = 0, total = 0;
  expectReferenceStep(ifs, transforms, variation, ifstest::randomBytes(ifs), matrices, filled, 5, 2,
                      compared, total);
  EXPECT_EQ(compared, total);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

std::vector<IterationCase> allCases() {
  std::vector<IterationCase> cases;
  for (auto grid : {std::pair<int, int>{1, 1}, std::pair<int, int>{7, 5}})
    for (int variation = 0; variation < ifsref::variationCount; ++variation)
      for (int count = 1; count <= 4; ++count)
        cases.push_back({grid.first, grid.second, variation, count});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllVariations, IfsIterationTest, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<IterationCase>& info) {
                           const IterationCase& c = info.param;
                           return "grid" + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + "_" +
                                  IfsSystem::variationNames[c.variation] + "_" +
                                  std::to_string(c.transformCount);
                         });

// The random texture holds the low byte of each draw, R G B A of texel 0 first.
TEST(IfsRandomTexture, HoldsTheLowBytesOfTheSharedGenerator) {
  IfsSystem& ifs = ifstest::system(7, 5);
  std::vector<uint8_t> bytes = ifstest::randomBytes(ifs);
  srand(ifstest::systemSeed);
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], rand() & 0xFF) << "byte " << i;
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

}  // namespace
