// The Vesk front end alone, without GL: parsing, the GLSL it writes with its line map, and
// the driver's log turned back into source lines and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shader_runtime/vesk_front_end.h"

namespace {

TEST(VeskFrontEnd, StripsAnnotationsAndRenamesPerStage) {
  const std::string source =
      "uniform sampler2DRect previous : unit(3);\n"
      "attribute vec4 position : location(2);\n"
      "uniform float t, u[];\n"
      "#define T (t * 2.0)\n"
      "#define TWICE(t) (t + t)\n"
      "struct S { float t; };\n"
      "void main() { S s; s.t = T; gl_Position = position * s.t * u[0]; }\n";
  vesk::Module module;
  std::string error;
  int line = 0;
  ASSERT_TRUE(vesk::parseModule(source, true, module, error, line)) << error;
  ASSERT_EQ(module.uniforms.size(), 3u);
  EXPECT_EQ(module.uniforms[0].unit, 3);
  EXPECT_EQ(module.uniforms[2].arrayLength, -1);
  ASSERT_EQ(module.attributes.size(), 1u);
  EXPECT_EQ(module.attributes[0].location, 2);

  vesk::Specialisation specialisation;
  specialisation.arrayLengths["u"] = 5;
  vesk::GlslOutput out;
  ASSERT_TRUE(vesk::writeGlsl(module, true, specialisation, out, error, line)) << error;
  EXPECT_EQ(out.text,
            "#version 120\n"
            "uniform sampler2DRect vesk_v_previous;\n"
            "attribute vec4 position;\n"
            "uniform float vesk_v_t, vesk_v_u[5];\n"
            "#define T (vesk_v_t * 2.0)\n"
            "#define TWICE(t) (t + t)\n"
            "struct S { float t; };\n"
            "void main() { S s; s.t = T; gl_Position = position * s.t * vesk_v_u[0]; }\n");
  EXPECT_EQ(out.lineMap, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(VeskFrontEnd, MapsDriverLogLinesAndNamesBack) {
  const std::string source =
      "#version 120\n\nuniform vec4 tint;\n\nvoid main() { gl_FragColor = tint * x; }\n";
  vesk::Module module;
  std::string error;
  int line = 0;
  ASSERT_TRUE(vesk::parseModule(source, false, module, error, line));
  vesk::Specialisation specialisation;
  specialisation.defines = {"EXTRA=1"};
  vesk::GlslOutput out;
  ASSERT_TRUE(vesk::writeGlsl(module, false, specialisation, out, error, line));
  ASSERT_NE(out.text.find("#define EXTRA 1\n"), std::string::npos);
  // The driver counts output lines from 1; main sits on source line 5.
  size_t mainAt = out.text.find("void main");
  std::string mainLine =
      std::to_string(std::count(out.text.begin(), out.text.begin() + mainAt, '\n') + 1);
  ASSERT_EQ(out.lineMap.at(std::stoi(mainLine) - 1), 5);
  EXPECT_EQ(vesk::mapDriverLog("0:" + mainLine + "(40): error: `vesk_f_tint' wrong\nplain line\n",
                               "a.vesk", out),
            "a.vesk:5(40): error: `tint' wrong\nplain line\n");
  EXPECT_EQ(vesk::mapDriverLog("0(" + mainLine + ") : error C1008: x\n", "a.vesk", out),
            "a.vesk:5 : error C1008: x\n");
}

TEST(VeskFrontEnd, RejectsMalformedSourcesWithTheLine) {
  struct Case {
    const char* source;
    const char* message;
    int line;
  };
  const Case cases[] = {
      {"interface I { float f(); };\nimplementation A : J { float f() { return 1.0; } };\n",
       "names 'J', which is not an interface", 2},
      {"interface I { float f(); float g(); };\n\nimplementation A : I { float f() { return 1.0; } "
       "};\n",
       "lacks method 'g'", 3},
      {"uniform float a;\nuniform vec2 a;\n", "'a' is declared twice", 2},
      {"uniform float w : unit(1);\n", "'w' is not a sampler", 1},
      {"uniform sampler2D s : location(1);\n", "'location' does not apply here", 1},
      {"uniform float k[n];\n", "must be a number", 1},
      {"void main() {\n /* open\n", "unterminated comment", 2},
      {"void main() {\n", "a bracket is not closed", 1},
      // The driver would count lines from the directive on, away from the file's own.
      {"void main() {}\n#line 4294967290\nvoid f() { x }\n", "'#line' is not supported", 2},
      {"#  line 5\n", "'#line' is not supported", 1},
      {"uniform float k[99999999999];\n", "must be a number", 1},
      {"interface I { float f(); };\nuniform I i[2];\n", "cannot be an array", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    vesk::Module module;
    std::string error;
    int line = 0;
    EXPECT_FALSE(vesk::parseModule(c.source, false, module, error, line));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(line, c.line);
  }
}

TEST(VeskFrontEnd, DriverLogLinesPastTheOutputMapToNoLine) {
  vesk::GlslOutput out;
  out.lineMap = {0, 1, 2};
  for (const char* number : {"4", "4294967290", "99999999999999999999999"}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(vesk::mapDriverLog(std::string("0:") + number + "(3): error: x\n", "a.vesk", out),
              "a.vesk:0(3): error: x\n");
  }
}

// The parameter, an implementation and the call may come before the interface or the
// implementation they use: the interface's place holds the prototypes of the connected
// methods, on its own last line, and the line map leads every line back to its source line.
TEST(VeskFrontEnd, DeclarationsResolveWhateverTheirOrder) {
  const std::string source =
      "uniform V v;\n"
      "implementation V_a : V { vec3 apply(vec3 p) { return p; } };\n"
      "interface V {\n"
      "  vec3 apply(vec3 p);\n"
      "};\n"
      "void main() { gl_FragColor = vec4(v.apply(vec3(1.0)), 1.0); }\n"
      "implementation V_b : V { vec3 apply(vec3 p) { return -p; } };\n";
  vesk::Module module;
  std::string error;
  int line = 0;
  ASSERT_TRUE(vesk::parseModule(source, false, module, error, line)) << error;
  ASSERT_EQ(module.uniforms.size(), 1u);
  EXPECT_EQ(module.uniforms[0].type.kind, vesk::ValueType::Interface);
  vesk::Specialisation specialisation;
  specialisation.implementations["v"] = "V_b";
  vesk::GlslOutput out;
  ASSERT_TRUE(vesk::writeGlsl(module, false, specialisation, out, error, line)) << error;
  EXPECT_EQ(out.text,
            "#version 120\n"
            "  \n"  // the parameter and the interface leave their blanks only, the
            "  \n"  // implementation not connected leaves nothing ...
            "    \n"
            " vec3 vesk_v_apply ( vec3 p );\n"  // ... and the prototype of the connected method
            "void main() { gl_FragColor = vec4(vesk_v_apply(vec3(1.0)), 1.0); }\n"
            "     vec3 vesk_v_apply(vec3 p) { return -p; } \n");
  EXPECT_EQ(out.lineMap, (std::vector<int>{0, 1, 3, 4, 5, 6, 7}));
}

// A function that neither main, nor a connected implementation, nor a function they call
// calls is left out, and so is an implementation that serves no parameter; the line map still
// leads each line written back to its line of the source.
TEST(VeskFrontEnd, FunctionsNothingCallsAreLeftOut) {
  const std::string source =
      "float deep(float x) { return x; }\n"
      "float near(float x) { return deep(x); }\n"
      "float lonely(float x) {\n  return x;\n}\n"
      "float other(float x) { return x; }\n"
      "const float k = 2.0;\n"
      "interface V { float apply(float x); };\n"
      "implementation V_a : V { float apply(float x) { return near(x) * k; } };\n"
      "implementation V_b : V { float apply(float x) { return other(x); } };\n"
      "uniform V v;\n"
      "void main() { gl_FragColor = vec4(v.apply(1.0)); }\n";
  vesk::Module module;
  std::string error;
  int line = 0;
  ASSERT_TRUE(vesk::parseModule(source, false, module, error, line)) << error;
  vesk::Specialisation specialisation;
  specialisation.implementations["v"] = "V_a";
  vesk::GlslOutput out;
  ASSERT_TRUE(vesk::writeGlsl(module, false, specialisation, out, error, line)) << error;
  for (const char* kept : {"float deep(", "float near(", "const float k"})
    EXPECT_NE(out.text.find(kept), std::string::npos) << kept;
  for (const char* left : {"lonely", "other", "V_b"})
    EXPECT_EQ(out.text.find(left), std::string::npos) << left;
  auto sourceLineOf = [&](const std::string& text) {
    size_t at = out.text.find(text);
    if (at == std::string::npos) return -1;
    auto outputLine = std::count(out.text.begin(), out.text.begin() + at, '\n');
    return out.lineMap.at(outputLine);
  };
  EXPECT_EQ(sourceLineOf("float near("), 2);
  EXPECT_EQ(sourceLineOf("const float k"), 7);
  EXPECT_EQ(sourceLineOf("return near(x) * k"), 9);
  EXPECT_EQ(sourceLineOf("void main()"), 12);
}

TEST(VeskFrontEnd, InterfaceParameterOnlyCallsMethods) {
  const std::string source =
      "interface I { float f(float x); };\n"
      "implementation A : I { float f(float x) { return x; } };\n"
      "uniform I i;\n"
      "void main() { float y = i.g(1.0); }\n"
      "void other() { I copy = i; }\n";
  vesk::Module module;
  std::string error;
  int line = 0;
  ASSERT_TRUE(vesk::parseModule(source, false, module, error, line)) << error;
  vesk::Specialisation specialisation;
  specialisation.implementations["i"] = "A";
  vesk::GlslOutput out;
  EXPECT_FALSE(vesk::writeGlsl(module, false, specialisation, out, error, line));
  EXPECT_NE(error.find("interface 'I' has no method 'g'"), std::string::npos) << error;
  EXPECT_EQ(line, 4);
}

}  // namespace
