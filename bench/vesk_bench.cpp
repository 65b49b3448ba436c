// Measures what the shader runtime costs: compiling a program, linking a vertex/fragment pair
// when it is first met, re-using a cached pair, and uploading parameter values. Prints the
// median of several runs, one figure per line. Needs a display (run under xvfb-run); set
// MESA_SHADER_CACHE_DISABLE=true to keep Mesa's shader cache from hiding compile costs.
#include <GL/freeglut.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ifs/flame_program.h"
#include "shader_runtime/runtime_internal.h"
#include "shader_runtime/shader_runtime.h"

namespace {

// The input named time here is a vec4 of the vertex program's own, unrelated to the float time in
// the update source. No value is ever set for it, because this program serves only to make a
// vertex and fragment pair to link.
const char* const vertexSource =
    "attribute vec4 position : location(0);\n"
    "uniform mat4 modelViewProj;\n"
    "uniform vec4 time;\n"
    "varying vec4 shade;\n"
    "void main() { gl_Position = modelViewProj * position; shade = time; }\n";

// The matrix array has no length and variation names only an interface, so the source leaves both
// open until parameters are connected to it. With the four matrices that main connects,
// matrix.length() is 4, and a random value of 0.6 gives int(2.4), which picks matrix 2.
const char* const updateSource =
    "#extension GL_ARB_texture_rectangle : enable\n"
    "uniform sampler2DRect previous : unit(0);\n"
    "uniform sampler2D random : unit(1);\n"
    "uniform float time;\n"
    "uniform vec2 texScale;\n"
    "uniform mat4 matrix[];\n"
    "interface Variation { vec3 apply(vec3 p); };\n"
    "implementation Variation_swirl : Variation { vec3 apply(vec3 p) {\n"
    "  float r2 = dot(p.xy, p.xy);\n"
    "  return vec3(p.x * sin(r2) - p.y * cos(r2), p.x * cos(r2) + p.y * sin(r2), p.z); } };\n"
    "uniform Variation variation;\n"
    "void main() {\n"
    "  vec4 p = texture2DRect(previous, gl_TexCoord[0].xy);\n"
    "  vec4 r = texture2D(random, gl_TexCoord[0].xy * texScale + vec2(time * 0.01));\n"
    "  int i = int(r.x * float(matrix.length()));\n"
    "  vec3 q = (matrix[i] * vec4(p.xyz, 1.0)).xyz;\n"
    "  gl_FragColor = vec4(variation.apply(q), 1.0);\n"
    "}\n";

// Returns the full path, which main keeps both to load the program and to delete the file at the
// end. If the file cannot be opened the whole benchmark stops with status 1, so callers need no
// check of their own.
std::string writeTemporary(const std::string& directory, const char* name, const char* text) {
  std::string path = directory + "/" + name;
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fputs(text, file);
  std::fclose(file);
  return path;
}

// Takes its own copy to sort, so the caller's list keeps its run order. The list must not be
// empty. Both run counts in use are odd, so the result is a true middle value: index 4 of 9, or
// index 7 of 15.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times a single call, on a clock that cannot be set back. Work handed to the driver counts in
// full only if the callback waits for it, which is why the draws timed below end in glFinish.
double secondsOf(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prints the value as given, so the caller must scale seconds to the unit it names: by 1e3 for ms,
// 1e6 for us, 1e9 for ns.
void report(const char* what, double value, const char* unit) {
  std::printf("%s: %.3f %s\n", what, value, unit);
}

// Installed by main as the runtime's error callback, so the calls below carry no checks of their
// own. Error code 0 returns without effect; anything else prints the message with the last listing
// and ends the process.
void failOnError() {
  int error = ShaderRuntime::getError();
  if (!error) return;
  std::fprintf(stderr, "%s\n%s\n", ShaderRuntime::getErrorString(error),
               ShaderRuntime::getLastListing(shaderContext));
  std::exit(1);
}

// The update program of "shaders/update_ifs.vesk" under the working directory, as the default
// start builds it (four matrices, swirl): the front end's parse of the whole source, the
// compile and first draw of the program, and a whole rebuild as the viewer makes it. Nothing when
// there is no such file.
void measureShippedUpdateProgram() {
  const char* const path = "shaders/update_ifs.vesk";
  std::string source;
  if (!flameprogram::readSourceText(path, source)) return;
  const int runs = 9;
  std::vector<double> parse, write, compile, firstDraw;
  for (int run = 0; run < runs; ++run) {
    // A new module for each run, so that no parse starts from the results of the one before.
    vesk::Module module;
    std::string error;
    int errorLine = 0;
    parse.push_back(secondsOf([&] { vesk::parseModule(source, false, module, error, errorLine); }));
    vesk::Specialisation specialisation;
    // Makes by hand the two choices that the connected parameters express further down: swirl for
    // the variation and four matrices. The front end can then be timed without the runtime or the
    // driver.
    specialisation.implementations["variation"] = "Variation_swirl";
    specialisation.arrayLengths["matrix"] = 4;
    vesk::GlslOutput glsl;
    write.push_back(
        secondsOf([&] { vesk::writeGlsl(module, false, specialisation, glsl, error, errorLine); }));
  }
  ShaderProgram update = ShaderRuntime::createProgramFromFile(
      shaderContext, VESK_SOURCE, path, VESK_PROFILE_FRAGMENT, nullptr, nullptr);
  // The array and the variation are connected before the compile below, since the source fixes
  // neither the matrix count nor the implementation. This relies on main having set the context to
  // manual compiling.
  ShaderParameter array = ShaderRuntime::createParameterArray(shaderContext, VESK_FLOAT4x4, 4);
  ShaderRuntime::connectParameter(array, ShaderRuntime::getNamedParameter(update, "matrix"));
  ShaderType swirl = ShaderRuntime::getNamedUserType(update, "Variation_swirl");
  ShaderRuntime::connectParameter(ShaderRuntime::createParameter(shaderContext, swirl),
                                  ShaderRuntime::getNamedParameter(update, "variation"));
  // This first compile is outside the timings. It gives a program that can be loaded and bound
  // once, and the loop then recompiles it in place.
  ShaderRuntime::compileProgram(update);
  ShaderRuntime::loadProgram(update);
  ShaderRuntime::bindProgram(update);
  for (int run = 0; run < runs; ++run) {
    compile.push_back(secondsOf([&] { ShaderRuntime::compileProgram(update); }));
    // The new pair is linked here, between the two timed steps, so its cost falls in neither
    // figure.
    ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
    firstDraw.push_back(secondsOf([&] {
      glRectf(-1, -1, 1, 1);
      glFinish();
    }));
    ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  }
  // What the viewer does at each rebuild (another variation or transform count): make the
  // program from the file, connect it, compile it, and drop the one it replaces.
  std::vector<double> rebuild;
  for (int run = 0; run < runs; ++run) {
    // Everything in this callback counts towards the figure, including destroying the objects.
    // Nothing is enabled or drawn, so linking a pair and the driver's code generation at the first
    // draw are left out.
    rebuild.push_back(secondsOf([&] {
      ShaderProgram program = ShaderRuntime::createProgramFromFile(
          shaderContext, VESK_SOURCE, path, VESK_PROFILE_FRAGMENT, nullptr, nullptr);
      ShaderParameter matrices =
          ShaderRuntime::createParameterArray(shaderContext, VESK_FLOAT4x4, 4);
      ShaderRuntime::connectParameter(matrices,
                                      ShaderRuntime::getNamedParameter(program, "matrix"));
      ShaderParameter variation = ShaderRuntime::createParameter(
          shaderContext, ShaderRuntime::getNamedUserType(program, "Variation_swirl"));
      ShaderRuntime::connectParameter(variation,
                                      ShaderRuntime::getNamedParameter(program, "variation"));
      ShaderRuntime::compileProgram(program);
      ShaderRuntime::loadProgram(program);
      ShaderRuntime::destroyProgram(program);
      // The two parameters were created apart from the program, so each run destroys them itself
      // and does not leave another set in the context.
      ShaderRuntime::destroyParameter(variation);
      ShaderRuntime::destroyParameter(matrices);
    }));
  }
  std::printf("shipped update source: %zu bytes\n", source.size());
  report("rebuild the shipped update program with swirl (read, parse, connect, compile)",
         median(rebuild) * 1e3, "ms");
  report("parse the shipped update source (front end)", median(parse) * 1e3, "ms");
  report("write the GLSL of the shipped update program with swirl (front end)", median(write) * 1e3,
         "ms");
  report("compile the shipped update program with swirl", median(compile) * 1e3, "ms");
  report("first draw of the shipped update program", median(firstDraw) * 1e3, "ms");
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
  // The window exists for its OpenGL context, which must be there before the runtime is used. Its
  // small size also keeps the pixel work of the timed draws low.
  glutInitWindowSize(64, 64);
  glutCreateWindow("vesk bench");

  // A writable array is needed because mkdtemp replaces the X characters in place.
  char directoryTemplate[] = "/tmp/vesk_bench_XXXXXX";
  std::string directory = mkdtemp(directoryTemplate);
  std::string vertexPath = writeTemporary(directory, "bench_vp.vesk", vertexSource);
  std::string updatePath = writeTemporary(directory, "bench_update.vesk", updateSource);

  // Set before the context is created, so that a failure in any of the setup calls below is
  // already reported.
  ShaderRuntime::setErrorCallback(failOnError);
  shaderContext = ShaderRuntime::createContext();
  ShaderProgram vertex = ShaderRuntime::createProgramFromFile(
      shaderContext, VESK_SOURCE, vertexPath.c_str(), VESK_PROFILE_VERTEX, nullptr, nullptr);
  ShaderRuntime::loadProgram(vertex);
  // The order matters: the vertex program is made before this switch and gets no explicit compile,
  // while the update program comes after it because its matrix array and variation must be
  // connected first.
  ShaderRuntime::setAutoCompile(shaderContext, VESK_COMPILE_MANUAL);
  ShaderProgram update = ShaderRuntime::createProgramFromFile(
      shaderContext, VESK_SOURCE, updatePath.c_str(), VESK_PROFILE_FRAGMENT, nullptr, nullptr);
  ShaderParameter array = ShaderRuntime::createParameterArray(shaderContext, VESK_FLOAT4x4, 4);
  ShaderRuntime::connectParameter(array, ShaderRuntime::getNamedParameter(update, "matrix"));
  ShaderType swirl = ShaderRuntime::getNamedUserType(update, "Variation_swirl");
  ShaderRuntime::connectParameter(ShaderRuntime::createParameter(shaderContext, swirl),
                                  ShaderRuntime::getNamedParameter(update, "variation"));
  ShaderRuntime::compileProgram(update);
  ShaderRuntime::loadProgram(update);
  // The handles are looked up once here, so that the timings below measure setting a value and not
  // finding it by name.
  ShaderParameter time = ShaderRuntime::getNamedParameter(update, "time");
  ShaderParameter texScale = ShaderRuntime::getNamedParameter(update, "texScale");
  ShaderParameter elements[4];
  // These are elements of the shared array, not of the program's own matrix parameter. Values set
  // on them reach the program through the connection made above.
  for (int i = 0; i < 4; ++i) elements[i] = ShaderRuntime::getArrayParameter(array, i);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Both programs stay bound throughout, so enabling or disabling a profile is enough to choose
  // between the fragment program alone and the pair.
  ShaderRuntime::bindProgram(vertex);
  ShaderRuntime::bindProgram(update);

  const int runs = 15;
  std::vector<double> compile, linkAlone, firstDraw, linkPair, reuse;
  for (int run = 0; run < runs; ++run) {
    compile.push_back(secondsOf([&] { ShaderRuntime::compileProgram(update); }));
    // NOTE: compiling drops the program's pairs, so each enable below links a new one.
    linkAlone.push_back(secondsOf([&] { ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT); }));
    // HACK: llvmpipe generates the machine code at the first draw, not at the link.
    firstDraw.push_back(secondsOf([&] {
      glRectf(-1, -1, 1, 1);
      glFinish();
    }));
    // The fragment profile is still on, so this links a second pair, now with both programs.
    linkPair.push_back(secondsOf([&] { ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX); }));
    // Both profiles go off, so the next run again starts by linking the fragment program alone.
    ShaderRuntime::disableProfile(VESK_PROFILE_VERTEX);
    ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
    // Nothing has been compiled since the fragment program was linked alone in this run, so that
    // pair is still cached and the enable finds it.
    reuse.push_back(secondsOf([&] {
      ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
      ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
    }));
  }
  report("compile update program (front end + GLSL compile)", median(compile) * 1e3, "ms");
  report("link new pair, fragment program alone", median(linkAlone) * 1e3, "ms");
  report("first draw with the new pair (driver code generation)", median(firstDraw) * 1e3, "ms");
  report("link new pair, vertex with fragment program", median(linkPair) * 1e3, "ms");
  report("enable + disable of a cached pair, nothing changed", median(reuse) * 1e6, "us");

  // One call is too short to time by itself, so each sample is the time of a whole batch divided
  // by its number of calls.
  const int calls = 2000;
  std::vector<double> stored, immediate, matrixImmediate, frame;
  for (int run = 0; run < runs; ++run) {
    ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
    stored.push_back(secondsOf([&] {
                       // The value changes with every call, so no call repeats the value set just
                       // before it.
                       for (int i = 0; i < calls; ++i)
                         ShaderRuntime::setParameter1f(time, float(i));
                     }) /
                     calls);
    ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
    immediate.push_back(secondsOf([&] {
                          for (int i = 0; i < calls; ++i)
                            ShaderRuntime::setParameter1f(time, float(i));
                        }) /
                        calls);
    matrixImmediate.push_back(secondsOf([&] {
                                // The index i & 3 cycles through elements 0 to 3. The figure is
                                // the cost of setting one element, which includes uploading all
                                // four matrices.
                                for (int i = 0; i < calls; ++i)
                                  ShaderRuntime::setMatrixParameterColumnMajor(elements[i & 3],
                                                                               identity);
                              }) /
                              calls);
    ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
    // One update pass's worth: bind, two values and four matrices set, then enable (upload).
    frame.push_back(secondsOf([&] {
                      // Each pass makes many calls, so a tenth of the batch is enough: 200 passes,
                      // and the total is divided by the same 200.
                      for (int i = 0; i < calls / 10; ++i) {
                        ShaderRuntime::bindProgram(update);
                        ShaderRuntime::setParameter1f(time, float(i));
                        ShaderRuntime::setParameter2f(texScale, 1.0f / 512, 1.0f / 512);
                        for (ShaderParameter element : elements)
                          ShaderRuntime::setMatrixParameterColumnMajor(element, identity);
                        // The values above were set with the profile off and so only stored; this
                        // enable is where they are uploaded.
                        ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
                        ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
                      }
                    }) /
                    (calls / 10));
  }
  report("setParameter1f, program not in use (stored)", median(stored) * 1e9, "ns");
  report("setParameter1f, program in use (uploaded at once)", median(immediate) * 1e9, "ns");
  report("shared array element set, connected program in use (4 matrices uploaded)",
         median(matrixImmediate) * 1e9, "ns");
  report("update pass parameters: bind, 2 values, 4 matrices, enable, disable", median(frame) * 1e6,
         "us");
  // Read before the shipped program is measured, so its links are not included. The first loop
  // links two new pairs per run, which makes 30 over its fifteen runs.
  std::printf("pairs linked in total: %d\n", vesk::state().linkCount);
  measureShippedUpdateProgram();

  // Comes after the shipped program's measurements, which use the same context.
  ShaderRuntime::destroyContext(shaderContext);
  unlink(vertexPath.c_str());
  unlink(updatePath.c_str());
  // Only an empty directory can be removed this way, so both files are deleted first.
  rmdir(directory.c_str());
  return 0;
}
