// Loading the simulation's programs from a working directory that holds no media: they are
// found beside the test program (the source tree above its build directory). A program file
// found nowhere ends the program with its fixed message and status -1; tests/e2e/
// missing_shader.sh checks that with a binary that has no media beside it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "ifs/ifs.h"

namespace {

TEST(IfsShadersDeathTest, ProgramsAreFoundFromAnyWorkingDirectory) {
  // The child re-runs the test binary, so it gets its own window and X connection.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the messages go to standard output; the matcher reads standard error
        if (chdir("/") != 0) abort();
        unsetenv("EMBERLACE_MEDIA");
        IfsSystem ifs(1, 1, 4);
        ifs.buildUpdateProgram(0, 4);
        std::fprintf(stderr, "loaded\n");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "loaded");
}

}  // namespace
