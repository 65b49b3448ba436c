// The IFS simulation: transform sets, the particle system whose positions live in float offscreen
// buffers, its update pass, draw operations, shader programs and the variation catalogue.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "gpu/gpu.h"
#include "flame/flame_state.h"
#include "ifs/particle_system.h"
#include "shader_runtime/shader_runtime.h"

// Reads the variation catalogue of the update program at `path` (by default the one the update
// pass loads) and hands it to the flame layer: what scene files may name. False, with the
// sixteen built-in variations alone, when the file cannot be read or parsed.
bool loadVariationNames(const std::string& path);
bool loadVariationNames();

// Multiplies the current GL matrix by the transform's map (translate, rotate X, Y, Z, scale).
void multiplyGlMatrix(const IfsTransform& transform);

namespace flameprogram {
struct Generated;
}

class IfsSystem : public ParticleSystem {
 public:
  // The sixteen built-in variations; variationNameList (flame_state.h) adds the source's own.
  static constexpr int builtInVariationCount = 16;
  static const char* const variationNames[builtInVariationCount];
  static int variationCount() { return static_cast<int>(variationNameList().size()); }
  static const char* variationName(int index) { return variationNameList()[index].c_str(); }
  static constexpr int paletteCount = 5;
  static const char* const paletteNames[paletteCount];

  IfsSystem(int width, int height, int transformCount);

  void randomizeTransforms(int set, float minScale, float maxScale) override;
  void zeroTransforms(int set) override;
  void interpolateTransforms(float t) override;
  void copyTransformSet(int from, int to) override;

  void resetParticles(float sizeX, float sizeY, float sizeZ, float originX, float originY,
                      float originZ) override;
  void uploadPositions() override;
  void iterate(int time) override;
  // Without the final transform's pass: the iteration goes on from the positions before it.
  void iterateUndrawn(int time) override;
  void iterateBlockUndrawn(int time, int columns, int rows) override;
  void fillFromBlock(int columns, int rows) override;
  int passesSinceUpload() const override { return passesDone; }
  void readBackPositions() override;
  void copyToVertexArray() override;
  void expandToVertexArray() override;

  void beginPointBatch() override;
  void beginClearedPointBatch() override;
  void endPointBatch() override;
  void drawCpuPoints() override;
  void drawPoints(bool motionBlur) override;
  void drawSymmetricPoints(int copies, float axisX, float axisY, float axisZ,
                           float angleStep) override;
  void drawLines(bool smooth) override;
  void drawTransforms() override;
  void drawPositionTexture() override;
  bool acceleratesPoints(bool motionBlur) const override {
    return splatterInForce() && (motionBlur ? blurredPointsRestated : plainPointsRestated);
  }
  const char* pointSplatName(bool motionBlur) const override;
  const char* lineDrawerName() const override;

  FlameState flameState() const override;
  void setFlameState(const FlameState& state) override;
  // The attributes of transform `index` of set 0 (defaults where none were set).
  TransformAttributes transformAttributes(int index) const;
  void setTransformAttributes(int index, const TransformAttributes& attributes);

  int builtInPaletteCount() const override;
  void usePalette(const std::array<unsigned char, 768>& palette) override;

  void buildUpdateProgram(int variationIndex, int transformCount) override;

 private:
  // The GL tests and measuring tools look at the particle state directly (ifs/ifs_probe.h).
  friend struct IfsSystemProbe;

  float fogConstants[3] = {1, 0, 1};
  std::vector<float> positions;  // 3 floats per particle, index y * width + x
  float vertexTime = 0;
  int transformCount;
  OffscreenBuffer* particleBuffers[2] = {nullptr, nullptr};
  OffscreenBuffer* expandBuffer = nullptr;  // the line vertices; made when lines first draw
  int trailLength = 1;
  int currentIndex = 0;
  int previousIndex = 1;
  RenderVertexArray* vertexArrays[2] = {nullptr, nullptr};
  GLuint randomTexture = 0;
  // The rectangle texture that receives `positions` on upload (never a render target), and its
  // internal format: GL_FLOAT_RGB_NV where the driver has it, GL_RGB32F_ARB otherwise.
  GLuint uploadTexture = 0;
  GLenum uploadFormat = 0;
  // The built-in palettes that loaded, in order, then the one usePalette makes.
  std::vector<GLuint> paletteTextures;
  bool hasExtraPalette = false;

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
  std::vector<ShaderParameter> flameLookElements, flamePostElements, xaosElements;
  // The final transform's pass and the two buffers it draws into (created with the first).
  ShaderProgram finalProgram = nullptr;
  ShaderParameter finalTime = nullptr, finalTexScale = nullptr, finalPass = nullptr,
                  finalMatrix = nullptr, finalLook = nullptr, finalPost = nullptr;
  OffscreenBuffer* finalBuffers[2] = {nullptr, nullptr};
  // Update passes since the last upload; keeps the random choices of passes that share a
  // time value apart.
  int passesDone = 0;
  std::vector<ShaderParameter> matrixElements;

  int motionBlurPasses = 5;

  class PointAccumulator* pointAccumulator = nullptr;  // nullptr without compute shaders
  class ProcessorSplat* processorSplat = nullptr;      // nullptr before OpenGL 3.0
  bool onSoftwareRenderer = false;
  // The one choice of accumulation for plain size-1 points (splatPath); nullptr: none.
  class PointSplatter* splatterInForce() const;
  // Whether the accumulator restates the point programs as loaded, for plain and for
  // motion-blurred points; an edited source keeps its draws on the point programs.
  bool plainPointsRestated = false;
  bool blurredPointsRestated = false;
  // Smoothed lines on the processor threads (nullptr before OpenGL 3.0), used where linePath
  // allows and the line pass's vertex program is the one they restate.
  class ProcessorLines* processorLines = nullptr;
  bool linesRestated = false;
  bool linesOnProcessor() const;
  bool drawLinesOnProcessor();

  std::vector<TransformAttributes> attributes;  // per transform of set 0, grown on demand
  bool hasFinal = false;
  FlameTransform finalTransform;
  // The parameters made to connect the update and final programs' matrices and variations;
  // released with their program, so rebuilding leaves nothing behind in the runtime.
  std::vector<ShaderParameter> updateConnections, finalConnections;

  OffscreenBuffer* createParticleBuffer(int w, int h, const char* mode);
  GLuint createRandomTexture(int w, int h);
  GLuint createPaletteTexture(const struct RgbImage& image);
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
  // The update program over the grid into the next buffer; returns the pass number it took.
  int runUpdatePass(int time, int columns, int rows);
  void finalTransformPass(int time, int pass);
  void gridPass(OffscreenBuffer* destination, OffscreenBuffer* source, ShaderProgram program,
                const std::function<void()>& setParameters, int columns, int rows);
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
