// Loading the simulation's programs from a working directory that holds no media: they are
// found beside the test program (the source tree above its build directory). A program file
// found nowhere ends the program with its fixed message and status -1; tests/e2e/
// missing_shader.sh checks that with a binary that has no media beside it. An update program
// without the optional "pass" parameter runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gl_context.h"
#include "ifs/ifs.h"
#include "ifs/ifs_probe.h"

namespace {

// NOTE: the children end with _Exit: a child that drew has the GL driver's threads still at
// work, and the leak checker of the sanitized build, run at a normal exit, then crashes in its
// tracer. These tests are about the exit status, not leaks.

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
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "loaded");
}

// The shipped update program with "pass" taken out, written to shaders/ under a new directory.
std::string updateProgramWithoutPass() {
  std::ifstream in("shaders/update_ifs.vesk");
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  const std::string declaration = "uniform float pass;\n", use = "time + pass";
  source.erase(source.find(declaration), declaration.size());
  source.replace(source.find(use), use.size(), "time");
  char directory[] = "/tmp/emberlace-update-XXXXXX";
  if (!mkdtemp(directory)) return "";
  const std::string shaders = std::string(directory) + "/shaders";
  mkdir(shaders.c_str(), 0755);
  std::ofstream(shaders + "/update_ifs.vesk") << source;
  return directory;
}

TEST(IfsShadersDeathTest, UpdateProgramWithoutPassRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        IfsSystem ifs(4, 4, 3);
        const std::string directory = updateProgramWithoutPass();
        if (directory.empty() || chdir(directory.c_str()) != 0) std::_Exit(2);
        ifs.buildUpdateProgram(0, 3);
        unlink((directory + "/shaders/update_ifs.vesk").c_str());
        rmdir((directory + "/shaders").c_str());
        rmdir(directory.c_str());
        ifs.iterate(1);
        ifs.readBackPositions();
        for (float coordinate : inside(ifs).positions)
          if (!std::isfinite(coordinate)) std::_Exit(3);
        std::_Exit(testgl::drainErrors() == GL_NO_ERROR ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
