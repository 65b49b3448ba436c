// The IFS simulation: transform sets, the particle system whose positions live in float
// offscreen buffers, its update pass, its draw operations and its shader programs.
#pragma once

#include <functional>
#include <vector>

#include <GL/gl.h>

#include "gpu/gpu.h"
#include "ifs/flame_state.h"
#include "shader_runtime/shader_runtime.h"

using TransformSet = std::vector<IfsTransform>;

// Multiplies the current GL matrix by the transform's map (translate, rotate X, Y, Z, scale).
void multiplyGlMatrix(const IfsTransform& transform);

namespace flameprogram {
struct Generated;
}

class IfsSystem {
 public:
  // The sixteen built-in variations; variationNameList (flame_state.h) adds the source's own.
  static constexpr int builtInVariationCount = 16;
  static const char* const variationNames[builtInVariationCount];
  static int variationCount() { return static_cast<int>(variationNameList().size()); }
  static const char* variationName(int index) { return variationNameList()[index].c_str(); }
  static constexpr int paletteCount = 5;
  static const char* const paletteNames[paletteCount];

  IfsSystem(int width, int height, int transformCount);

  // Transform sets: 0 current, 1 start and 2 goal of a transition.
  void randomizeTransforms(int set, float minScale, float maxScale);
  void zeroTransforms(int set);
  void interpolateTransforms(float t);
  void copyTransformSet(int from, int to);

  // Particle state and iteration.
  void resetParticles(float sizeX, float sizeY, float sizeZ, float originX, float originY,
                      float originZ);
  void uploadPositions();
  void iterate(int time);
  void readBackPositions();
  void copyToVertexArray();
  void expandToVertexArray();

  // Draw operations.
  // NOTE: plain points of size 1 blended additively into a float colour buffer go through the
  // compute accumulation where the driver has it (computeAccumulation false forbids it).
  // Between beginPointBatch and endPointBatch their sums reach the colour buffer only at the
  // end (or when the buffer changes), so nothing else may draw into it in between.
  void beginPointBatch();
  void endPointBatch();
  void drawCpuPoints();
  void drawPoints(bool motionBlur);
  void drawSymmetricPoints(int copies, float axisX, float axisY, float axisZ, float angleStep);
  void drawLines(bool smooth);
  void drawTransforms();
  void drawPositionTexture();

  // The flame state: the transforms of set 0 with their attributes, and the final transform.
  // setFlameState puts the maps into all three sets (so no transition is under way) and sets
  // transformCount; the update program takes the state at the next buildUpdateProgram.
  FlameState flameState() const;
  void setFlameState(const FlameState& state);
  // The attributes of transform `index` of set 0 (defaults where none were set).
  TransformAttributes transformAttributes(int index) const;
  void setTransformAttributes(int index, const TransformAttributes& attributes);

  // Shader programs. transformCount is 1 to maxTransformCount.
  void buildUpdateProgram(int variationIndex, int transformCount);

  TransformSet transformSets[3];
  float alpha = 0.2f;
  float fogConstants[3] = {1, 0, 1};
  int width;
  int height;
  std::vector<float> positions;  // 3 floats per particle, index y * width + x
  float vertexTime = 0;
  int transformCount;
  OffscreenBuffer* particleBuffers[2] = {nullptr, nullptr};
  OffscreenBuffer* expandBuffer = nullptr;
  int trailLength = 1;
  int currentIndex = 0;
  int previousIndex = 1;
  RenderVertexArray* vertexArrays[2] = {nullptr, nullptr};
  GLuint randomTexture = 0;
  // The rectangle texture that receives `positions` on upload (never a render target), and its
  // internal format: GL_FLOAT_RGB_NV where the driver has it, GL_RGB32F_ARB otherwise.
  GLuint uploadTexture = 0;
  GLenum uploadFormat = 0;
  std::vector<GLuint> paletteTextures;
  int paletteIndex = 3;

  ShaderProgram passthruProgram = nullptr;
  ShaderParameter passthruScale = nullptr, passthruBias = nullptr;
  ShaderProgram pointProgram = nullptr;
  ShaderParameter pointSizeParameter = nullptr;
  ShaderProgram pointVertexProgram = nullptr;
  ShaderParameter pointModelViewProj = nullptr, pointModelView = nullptr, pointTime = nullptr,
                  pointFogConstants = nullptr;
  ShaderProgram motionBlurVertexProgram = nullptr;
  ShaderParameter blurModelViewProj = nullptr, blurModelView = nullptr, blurTime = nullptr,
                  blurInterp = nullptr;
  ShaderProgram expandProgram = nullptr;
  ShaderProgram updateProgram = nullptr;
  ShaderParameter updateTime = nullptr, updateTexScale = nullptr, updatePass = nullptr;
  // The update program has a main written for the flame (not the source's own plain main).
  bool flameMain = false;
  std::vector<ShaderParameter> flameLookElements, flamePostElements;
  // The final transform's pass and the two buffers it draws into (created with the first).
  ShaderProgram finalProgram = nullptr;
  ShaderParameter finalTime = nullptr, finalTexScale = nullptr, finalPass = nullptr,
                  finalMatrix = nullptr, finalLook = nullptr, finalPost = nullptr;
  OffscreenBuffer* finalBuffers[2] = {nullptr, nullptr};
  // Update passes since the last upload; keeps the random choices of passes that share a
  // time value apart.
  int passesSinceUpload = 0;
  std::vector<ShaderParameter> matrixElements;

  int motionBlurPasses = 5;
  float pointSize = 1.0f;

  class PointAccumulator* pointAccumulator = nullptr;  // nullptr without compute shaders
  bool computeAccumulation = true;
  // Whether the accumulator restates the point programs as loaded, for plain and for
  // motion-blurred points; an edited source keeps its draws on the point programs.
  bool plainPointsRestated = false;
  bool blurredPointsRestated = false;

 private:
  std::vector<TransformAttributes> attributes;  // per transform of set 0, grown on demand
  bool hasFinal = false;
  FlameTransform finalTransform;
  // The parameters made to connect the update and final programs' matrices and variations;
  // released with their program, so rebuilding leaves nothing behind in the runtime.
  std::vector<ShaderParameter> updateConnections, finalConnections;

  OffscreenBuffer* createParticleBuffer(int w, int h, const char* mode);
  GLuint createRandomTexture(int w, int h);
  void uploadPositionsTo(OffscreenBuffer* buffer);
  void drawQuad(int w, int h, int textureWidth, int textureHeight);
  void expandPass();
  void drawPlainPoints();
  bool accumulatePoints(bool motionBlur);
  void findRestatedSources(class SearchPath& path);
  void drawMotionBlurredPoints(int passes);
  void drawBufferTexture(OffscreenBuffer* buffer, int colorBuffer, int w, int h);
  void loadShaders();
  ShaderProgram createUpdateProgram(const struct flameprogram::Generated& generated);
  std::vector<ShaderParameter> connectMatrixArray(ShaderProgram program, int length,
                                                 std::vector<ShaderParameter>& made);
  void connectVariations(ShaderProgram program, int variationIndex,
                         const flameprogram::Generated& generated,
                         std::vector<ShaderParameter>& made);
  static void destroyConnections(std::vector<ShaderParameter>& made);
  void buildFinalProgram(int variationIndex);
  void setTransformParameters();
  void finalTransformPass(int time, int pass);
  void gridPass(OffscreenBuffer* destination, OffscreenBuffer* source, ShaderProgram program,
                const std::function<void()>& setParameters);
  void setStepParameters(ShaderParameter timeParameter, ShaderParameter passParameter,
                         ShaderParameter texScaleParameter, int time, int pass);
  // The buffer whose positions are drawn: the final pass's when there is a final transform.
  OffscreenBuffer* drawnBuffer(int index) const;
  ShaderProgram loadProgramFile(int profile, int kind, const char* fileName,
                                class SearchPath& path);
};

// Uploads an RGB image as the texture bound to GL_TEXTURE_2D, with or without mipmaps.
struct RgbImage;
void uploadImageTexture(const RgbImage& image, bool mipmaps);
