// Rebuilding the update program, as the Variation and Transforms menus do, including a choice
// that repeats the current one: every rebuild must leave a program that iterates.
#include <gtest/gtest.h>

#include <cmath>

#include "ifs_fixture.h"
#include "shader_runtime/runtime_internal.h"
#include "ifs/ifs_probe.h"

TEST(IfsRebuild, RepeatedAndChangedChoicesKeepIterating) {
  IfsSystem& ifs = ifstest::system(9, 7);
  const int choices[][2] = {{3, 3}, {3, 3}, {12, 3}, {12, 1}, {12, 1}, {3, 4}, {3, 3}};
  for (const auto& choice : choices) {
    ifs.buildUpdateProgram(choice[0], choice[1]);
    ifs.resetParticles(2, 2, 2, -1, -1, -1);
    for (int t = 0; t < 4; ++t) ifs.iterate(t);
    ifs.readBackPositions();
    for (float v : inside(ifs).positions) ASSERT_TRUE(std::isfinite(v));
  }
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// Every variation and count is a program of its own source, far more of them than a few. One
// update pass per program leaves the buffer that is uploaded first with the upload's program
// as its last, which once crashed llvmpipe after an old linked program had been deleted.
TEST(IfsRebuild, ManyDistinctProgramsEachIterate) {
  IfsSystem& ifs = ifstest::system(9, 7);
  for (int round = 0; round < 2; ++round)
    for (int variation = 0; variation < IfsSystem::builtInVariationCount; ++variation) {
      SCOPED_TRACE(variation);
      ifs.buildUpdateProgram(variation, 1 + (variation + round) % 4);
      ifs.resetParticles(2, 2, 2, -1, -1, -1);
      ifs.iterate(1);
      ifs.copyToVertexArray();
      ifs.readBackPositions();
      for (float v : inside(ifs).positions) ASSERT_TRUE(std::isfinite(v));
    }
  ifs.buildUpdateProgram(3, 3);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// A rebuild releases the parameters that connected the program it replaces: the runtime holds
// as many objects after any number of rebuilds as after the first build of the same choice.
TEST(IfsRebuild, RebuildingLeavesNothingBehindInTheRuntime) {
  IfsSystem& ifs = ifstest::system(9, 7);
  ifs.buildUpdateProgram(3, 3);
  const size_t liveObjects = vesk::state().live.size();
  for (int round = 0; round < 20; ++round) ifs.buildUpdateProgram(round % 16, 1 + round % 4);
  ifs.buildUpdateProgram(3, 3);
  EXPECT_EQ(vesk::state().live.size(), liveObjects);
}
