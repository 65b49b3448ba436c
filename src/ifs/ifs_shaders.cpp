// The simulation's shader programs: the five programs loaded once at construction through the
// shader search path, and the update program rebuilt for a variation and a transform count.
// Needs the Vesk runtime and the search path. It does not check runtime results: every runtime
// failure reaches onShaderError, which ends the program.
#include <cstdio>
#include <cstdlib>

#include "assets/assets.h"
#include "ifs/flame_program.h"
#include "ifs/ifs.h"

const char* const IfsSystem::variationNames[IfsSystem::builtInVariationCount] = {
    "linear", "sinusoidal", "spherical",  "swirl",   "horseshoe", "polar", "handkerchief", "heart",
    "disc",   "spiral",     "hyperbolic", "diamond", "ex",        "julia", "fisheye",      "cosine",
};

const char* const IfsSystem::paletteNames[IfsSystem::paletteCount] = {
    "palette_fire", "palette_sky", "palette_purple", "palette_rainbow", "palette_muted",
};

void IfsSystem::loadShaders() {
  ShaderRuntime::setErrorCallback(onShaderError);
  shaderContext = ShaderRuntime::createContext();

  SearchPath path = shaderSearchPath();

  passthruProgram =
      loadProgramFile(VESK_PROFILE_FRAGMENT, VESK_SOURCE, "shaders/passthru.vesk", path);
  passthruScale = ShaderRuntime::getNamedParameter(passthruProgram, "scale");
  passthruBias = ShaderRuntime::getNamedParameter(passthruProgram, "bias");

  pointProgram = loadProgramFile(VESK_PROFILE_FRAGMENT, VESK_SOURCE, "shaders/shader.vesk", path);
  pointSizeParameter = ShaderRuntime::getNamedParameter(pointProgram, "pointsize");

  pointVertexProgram =
      loadProgramFile(VESK_PROFILE_VERTEX, VESK_SOURCE, "shaders/shader_vp.vesk", path);
  pointModelViewProj = ShaderRuntime::getNamedParameter(pointVertexProgram, "modelViewProj");
  pointModelView = ShaderRuntime::getNamedParameter(pointVertexProgram, "modelView");
  pointTime = ShaderRuntime::getNamedParameter(pointVertexProgram, "time");
  pointFogConstants = ShaderRuntime::getNamedParameter(pointVertexProgram, "fogConstants");

  motionBlurVertexProgram =
      loadProgramFile(VESK_PROFILE_VERTEX, VESK_SOURCE, "shaders/shader_mb_vp.vesk", path);
  blurModelViewProj = ShaderRuntime::getNamedParameter(motionBlurVertexProgram, "modelViewProj");
  blurModelView = ShaderRuntime::getNamedParameter(motionBlurVertexProgram, "modelView");
  blurTime = ShaderRuntime::getNamedParameter(motionBlurVertexProgram, "time");
  blurInterp = ShaderRuntime::getNamedParameter(motionBlurVertexProgram, "interp");

  expandProgram = loadProgramFile(VESK_PROFILE_FRAGMENT, VESK_SOURCE, "shaders/expand.vesk", path);
  findRestatedSources(path);
}

ShaderProgram IfsSystem::loadProgramFile(int profile, int kind, const char* fileName,
                                         SearchPath& path) {
  std::string found = path.findFile(fileName);
  if (found.empty()) {
    printf("Unable to load '%s', exiting...\n", fileName);
    fflush(stdout);
    exit(-1);
  }
  ShaderProgram program = ShaderRuntime::createProgramFromFile(shaderContext, kind, found.c_str(),
                                                               profile, nullptr, nullptr);
  ShaderRuntime::loadProgram(program);
  return program;
}

// NOTE: the update program is compiled by hand: the matrix array and the variations must be
// connected before the compile, since they change the generated code. A flame that the plain
// program cannot draw gets the update source with a main written for it (flame_passes.cpp).
void IfsSystem::buildUpdateProgram(int variationIndex, int newTransformCount) {
  transformCount = newTransformCount;
  for (TransformSet& set : transformSets)
    if (set.size() < static_cast<size_t>(transformCount)) set.resize(transformCount);
  if (attributes.size() < static_cast<size_t>(transformCount)) attributes.resize(transformCount);
  const std::vector<TransformAttributes> active(attributes.begin(),
                                                attributes.begin() + transformCount);
  flameMain = !flameprogram::isPlain(active, hasFinal, variationIndex);

  ShaderRuntime::setAutoCompile(shaderContext, VESK_COMPILE_MANUAL);
  if (updateProgram) ShaderRuntime::destroyProgram(updateProgram);
  destroyConnections(updateConnections);
  flameprogram::Generated generated;
  if (flameMain) {
    std::vector<flameprogram::Blend> blends;
    bool withPost = false;
    for (const TransformAttributes& t : active) {
      blends.push_back(flameprogram::blendOf(t, variationIndex));
      withPost = withPost || t.hasPost;
    }
    generated = flameprogram::updateMain(blends, withPost, flameprogram::hasXaos(active));
  }
  updateProgram = createUpdateProgram(generated);
  updateTime = ShaderRuntime::getNamedParameter(updateProgram, "time");
  updateTexScale = ShaderRuntime::getNamedParameter(updateProgram, "texScale");
  // "pass" is optional: a program without it takes the same step for every pass of a frame.
  updatePass = ShaderRuntime::declaresParameter(updateProgram, "pass")
                   ? ShaderRuntime::getNamedParameter(updateProgram, "pass")
                   : nullptr;
  matrixElements = connectMatrixArray(updateProgram, transformCount, updateConnections);
  connectVariations(updateProgram, variationIndex, generated, updateConnections);
  flameLookElements.clear();
  flamePostElements.clear();
  xaosElements.clear();
  if (flameMain) {
    ShaderParameter looks = ShaderRuntime::getNamedParameter(updateProgram, "flameLook");
    for (int i = 0; i < transformCount; ++i)
      flameLookElements.push_back(ShaderRuntime::getArrayParameter(looks, i));
    bool withPost = generated.text.find("flamePost") != std::string::npos;
    ShaderParameter posts =
        withPost ? ShaderRuntime::getNamedParameter(updateProgram, "flamePost") : nullptr;
    for (int i = 0; withPost && i < transformCount; ++i)
      flamePostElements.push_back(ShaderRuntime::getArrayParameter(posts, i));
    if (generated.text.find("xaosThresholds") != std::string::npos) {
      ShaderParameter xaos = ShaderRuntime::getNamedParameter(updateProgram, "xaosThresholds");
      for (int k = 0; k < (transformCount + 1) * transformCount; ++k)
        xaosElements.push_back(ShaderRuntime::getArrayParameter(xaos, k));
    }
  }
  ShaderRuntime::compileProgram(updateProgram);
  ShaderRuntime::loadProgram(updateProgram);

  buildFinalProgram(variationIndex);
  ShaderRuntime::setAutoCompile(shaderContext, VESK_COMPILE_IMMEDIATE);
}
