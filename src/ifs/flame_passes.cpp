// The update and final passes of a flame: creating the update program from its source with a
// generated main, connecting its matrices and variations, the final program and its pass, and
// the per-pass values (choice thresholds, colours, opacity, post maps). Needs the Vesk runtime
// and the window's context current on entry; every runtime failure ends the program through
// onShaderError.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ifs/flame_program.h"
#include "ifs/ifs.h"

namespace {

const char* flameOptions[] = {"-DFLAME_MAIN", nullptr};

bool isIdentity(const float affine[12]) {
  for (int k = 0; k < 12; ++k)
    if (affine[k] != identityAffine[k]) return false;
  return true;
}

void setMatrix(ShaderParameter parameter, const float affine[12]) {
  float matrix[16];
  flameprogram::affineColumnMajor(affine, matrix);
  ShaderRuntime::setMatrixParameterColumnMajor(parameter, matrix);
}

// T . R . S of the twelve values, then the exact affine part, on the current GL matrix stack.
void composeMap(const IfsTransform& map, const float affine[12], float out[16]) {
  glPushMatrix();
  multiplyGlMatrix(map);
  if (!isIdentity(affine)) {
    float matrix[16];
    flameprogram::affineColumnMajor(affine, matrix);
    glMultMatrixf(matrix);
  }
  glGetFloatv(GL_MODELVIEW_MATRIX, out);
  glPopMatrix();
}

}  // namespace

// Without generated code, the file itself; otherwise the file's text with the main appended.
ShaderProgram IfsSystem::createUpdateProgram(const flameprogram::Generated& generated) {
  const std::string path = flameprogram::updateSourceFile();
  std::string text;
  if (generated.text.empty() || !flameprogram::readSourceText(path, text))
    return ShaderRuntime::createProgramFromFile(shaderContext, VESK_SOURCE, path.c_str(),
                                                VESK_PROFILE_FRAGMENT, nullptr, nullptr);
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += generated.text;
  return ShaderRuntime::createProgramFromText(shaderContext, VESK_SOURCE, path.c_str(),
                                              text.c_str(), VESK_PROFILE_FRAGMENT, nullptr,
                                              flameOptions);
}

std::vector<ShaderParameter> IfsSystem::connectMatrixArray(ShaderProgram program, int length,
                                                           std::vector<ShaderParameter>& made) {
  ShaderParameter matrices =
      ShaderRuntime::createParameterArray(shaderContext, VESK_FLOAT4x4, length);
  made.push_back(matrices);
  std::vector<ShaderParameter> elements;
  for (int i = 0; i < length; ++i)
    elements.push_back(ShaderRuntime::getArrayParameter(matrices, i));
  ShaderRuntime::connectParameter(matrices, ShaderRuntime::getNamedParameter(program, "matrix"));
  return elements;
}

// "variation" takes the menu's variation; each generated "term<k>" its own implementation.
void IfsSystem::connectVariations(ShaderProgram program, int variationIndex,
                                  const flameprogram::Generated& generated,
                                  std::vector<ShaderParameter>& made) {
  auto connect = [&](const std::string& implementation, const std::string& parameter) {
    ShaderType type = ShaderRuntime::getNamedUserType(program, implementation.c_str());
    made.push_back(ShaderRuntime::createParameter(shaderContext, type));
    ShaderRuntime::connectParameter(made.back(),
                                    ShaderRuntime::getNamedParameter(program, parameter.c_str()));
  };
  connect(std::string("Variation_") + variationName(variationIndex), "variation");
  for (size_t k = 0; k < generated.termImplementations.size(); ++k)
    connect(generated.termImplementations[k], "term" + std::to_string(k));
  if (generated.text.empty()) return;
  auto setArray = [&](const char* name, const std::vector<float>& values) {
    if (values.empty()) return;
    ShaderParameter array = ShaderRuntime::getNamedParameter(program, name);
    for (size_t k = 0; k < values.size(); ++k)
      ShaderRuntime::setParameter1f(ShaderRuntime::getArrayParameter(array, static_cast<int>(k)),
                                    values[k]);
  };
  setArray("blendWeights", generated.blendWeights);
  setArray("blendParameters", generated.blendParameters);
}

// NOTE: the program goes first, so that nothing is connected to the parameters released after.
void IfsSystem::destroyConnections(std::vector<ShaderParameter>& made) {
  for (ShaderParameter parameter : made) ShaderRuntime::destroyParameter(parameter);
  made.clear();
}

void IfsSystem::buildFinalProgram(int variationIndex) {
  if (finalProgram) ShaderRuntime::destroyProgram(finalProgram);
  destroyConnections(finalConnections);
  finalProgram = nullptr;
  if (!hasFinal) return;
  const flameprogram::Generated generated = flameprogram::finalMain(
      flameprogram::blendOf(finalTransform, variationIndex), finalTransform.hasPost);
  finalProgram = createUpdateProgram(generated);
  finalTime = ShaderRuntime::getNamedParameter(finalProgram, "time");
  finalTexScale = ShaderRuntime::getNamedParameter(finalProgram, "texScale");
  finalPass = ShaderRuntime::getNamedParameter(finalProgram, "pass");
  finalMatrix = ShaderRuntime::getNamedParameter(finalProgram, "finalMatrix");
  finalLook = ShaderRuntime::getNamedParameter(finalProgram, "finalLook");
  finalPost = finalTransform.hasPost ? ShaderRuntime::getNamedParameter(finalProgram, "finalPost")
                                     : nullptr;
  connectMatrixArray(finalProgram, 1, finalConnections);
  connectVariations(finalProgram, variationIndex, generated, finalConnections);
  ShaderRuntime::compileProgram(finalProgram);
  ShaderRuntime::loadProgram(finalProgram);
  for (OffscreenBuffer*& buffer : finalBuffers)
    if (!buffer) buffer = createParticleBuffer(width, height, "float=32 rgba textureRECT");
}

// The matrices and, for a generated main, the values of each transform, for the next pass.
// NOTE: the destination's model-view holds the identity, so the stack composes each map alone.
void IfsSystem::setTransformParameters() {
  static const TransformAttributes plain;
  const int count = std::min(transformCount, static_cast<int>(matrixElements.size()));
  auto attributesOf = [&](int i) -> const TransformAttributes& {
    return i < static_cast<int>(attributes.size()) ? attributes[i] : plain;
  };
  std::vector<float> weights;
  for (int i = 0; i < count; ++i) {
    const TransformAttributes& look = attributesOf(i);
    float matrix[16];
    composeMap(transformSets[0][i], look.affine, matrix);
    ShaderRuntime::setMatrixParameterColumnMajor(matrixElements[i], matrix);
    weights.push_back(look.weight);
  }
  if (!flameMain) return;
  const std::vector<float> thresholds = flameprogram::choiceThresholds(weights);
  for (int i = 0; i < count && i < static_cast<int>(flameLookElements.size()); ++i) {
    const TransformAttributes& look = attributesOf(i);
    ShaderRuntime::setParameter4f(flameLookElements[i], thresholds[i],
                                  look.colour.value_or(defaultTransformColour(i, transformCount)),
                                  look.colourSpeed, flameprogram::hiddenLevel(look.opacity));
    if (!flamePostElements.empty()) setMatrix(flamePostElements[i], look.post);
  }
  if (xaosElements.empty()) return;
  std::vector<TransformAttributes> active;
  for (int i = 0; i < count; ++i) active.push_back(attributesOf(i));
  const std::vector<float> table = flameprogram::xaosThresholds(active);
  for (size_t k = 0; k < table.size() && k < xaosElements.size(); ++k)
    ShaderRuntime::setParameter1f(xaosElements[k], table[k]);
}

// The final transform applied to the newest positions, into the final buffer of the same index.
void IfsSystem::finalTransformPass(int time, int pass) {
  gridPass(
      finalBuffers[currentIndex], particleBuffers[currentIndex], finalProgram,
      [&] {
        setStepParameters(finalTime, finalPass, finalTexScale, time, pass);
        float matrix[16];
        composeMap(finalTransform.map, finalTransform.affine, matrix);
        ShaderRuntime::setMatrixParameterColumnMajor(finalMatrix, matrix);
        // NOTE: the opacity of a final transform is the share of the points it acts on.
        const float opacity = std::isfinite(finalTransform.opacity)
                                  ? std::clamp(finalTransform.opacity, 0.0f, 1.0f)
                                  : 1.0f;
        // NOTE: a final transform without a colour of its own leaves the drawn colour as it is.
        const bool hasColour = finalTransform.colour.has_value();
        ShaderRuntime::setParameter4f(finalLook, 0, finalTransform.colour.value_or(0.0f),
                                      hasColour ? finalTransform.colourSpeed : 0.0f, opacity);
        if (finalPost) setMatrix(finalPost, finalTransform.post);
      },
      width, height);
}

OffscreenBuffer* IfsSystem::drawnBuffer(int index) const {
  return finalProgram ? finalBuffers[index] : particleBuffers[index];
}
