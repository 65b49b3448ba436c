// Loading the simulation's programs: a program file that the shader directories do not hold
// ends the program with its fixed message and status -1.
#include <gtest/gtest.h>
#include <unistd.h>

#include "ifs/ifs.h"

namespace {

TEST(IfsShadersDeathTest, MissingProgramFileEndsTheProgram) {
  // The child re-runs the test binary, so it gets its own window and X connection.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the message goes to standard output; the matcher reads standard error
        if (chdir("/") != 0) abort();
        IfsSystem ifs(1, 1, 4);
      },
      testing::ExitedWithCode(255), "Unable to load 'shaders/passthru.vesk', exiting...");
}

}  // namespace
