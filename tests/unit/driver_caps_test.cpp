// What the platform layer makes of a driver's version and extension list, without GL: the
// whole-name search of an extension list, and the one choice between the driver's FP1.0
// programs and the stand-in's, which every FP1.0 function must follow alike.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform_internal.h"

namespace {

TEST(ExtensionList, FindsWholeNamesOnly) {
  struct Case {
    const char* list;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"GL_A GL_B GL_C", "GL_A", true},
      {"GL_A GL_B GL_C", "GL_B", true},
      {"GL_A GL_B GL_C", "GL_C", true},  // the last name, with no blank after it
      {"GL_A GL_B GL_C ", "GL_C", true},
      {"GL_NV_fragment_program2", "GL_NV_fragment_program", false},
      {"WGL_NV_float_buffer", "GL_NV_float_buffer", false},
      {"GL_NV_float_buffer_x GL_NV_float_buffer", "GL_NV_float_buffer", true},
      {"", "GL_A", false},
      {nullptr, "GL_A", false},
      {"GL_A", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list ? c.list : "(null)") + " / " + c.name);
    EXPECT_EQ(extensionListHas(c.list, c.name), c.found);
  }
}

// On every mix of the NV program extensions, the program objects come from the same side as
// the target that programs are enabled on (and whose error position is read).
TEST(FragmentProgramStandIn, EveryFunctionFollowsOneDecision) {
  struct Case {
    const char* extensions;
    bool standIn;
  };
  const Case cases[] = {
      {"GL_ARB_fragment_program", true},
      {"GL_ARB_fragment_program GL_NV_vertex_program", true},
      {"GL_ARB_fragment_program GL_NV_fragment_program", false},
      {"GL_ARB_fragment_program GL_NV_vertex_program GL_NV_fragment_program", false},
      {"GL_NV_vertex_program GL_NV_fragment_program", false},
  };
  const char* const programFunctions[] = {"glGenProgramsNV", "glDeleteProgramsNV",
                                          "glBindProgramNV", "glLoadProgramNV"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extensions);
    const platform::DriverCaps caps = platform::capsOf("2.1 Mesa", c.extensions, 1, 4);
    EXPECT_EQ(caps.fragmentStandIn, c.standIn);
    EXPECT_EQ(platform::fragmentProgramTarget(caps),
              GLenum(c.standIn ? GL_FRAGMENT_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_NV));
    for (const char* name : programFunctions)
      EXPECT_EQ(platform::standInFunction(name, caps) != nullptr, c.standIn) << name;
  }
}

}  // namespace
