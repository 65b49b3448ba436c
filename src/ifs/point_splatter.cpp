// The parts both point accumulations share (see point_splatter.h): the state test, the batch,
// the colour buffer that pending sums belong to, the additive pass and the program building.
#include "ifs/point_splatter.h"

#include <cstring>

#include "gl/direct_calls.h"

// Keeps the state around accumulating size-1 points, while the adding itself is left to the
// virtual accumulate and resolve. A batch is a depth counter: sums may stay pending while it is
// above zero, and the end that brings it to zero calls resolve. Destination records which contexts
// and viewport pending sums belong to, and AdditivePass makes them current again and sets the
// blend for adding the sums. The state test must hold before a draw is accumulated, because the
// later pass replaces the blend and mask with its own.
void PointSplatter::accumulatePasses(Draw draw, int passes) {
  beginBatch();
  for (int i = 0; i < passes; ++i) {
    // With 5 passes interp runs 0, 0.25, 0.5, 0.75, 1. A single pass would divide 0 by 0, hence
    // the minimum of 2.
    draw.interp = static_cast<float>(i) / static_cast<float>(passes - 1);
    accumulate(draw);
  }
  endBatch();
}

void PointSplatter::endBatch() {
  // An end without a matching begin leaves the depth at 0 instead of going negative, which would
  // upset later batches.
  if (batchDepth > 0) --batchDepth;
  if (batchDepth == 0 && pending) resolve();
}

// A moved or resized viewport counts as another destination even within the same contexts.
bool PointSplatter::Destination::operator==(const Destination& other) const {
  return deviceContext == other.deviceContext && context == other.context &&
         std::memcmp(viewport, other.viewport, sizeof viewport) == 0;
}

PointSplatter::Destination PointSplatter::Destination::current() {
  Destination here;
  here.deviceContext = wglGetCurrentDC();
  here.context = wglGetCurrentContext();
  glGetIntegerv(GL_VIEWPORT, here.viewport);
  return here;
}

// Every test that a size-1 point meets on its way to the colour buffer, with the state that
// decides it; the accumulations apply only the clip test, the blend's source factors and the
// add. Table: capabilities that must be off.
bool PointSplatter::accepts(float pointSize) {
  static const GLenum mustBeOff[] = {GL_DEPTH_TEST,
                                     GL_STENCIL_TEST,
                                     GL_SCISSOR_TEST,
                                     GL_ALPHA_TEST,
                                     GL_POINT_SMOOTH,
                                     GL_POINT_SPRITE_ARB,
                                     GL_VERTEX_PROGRAM_POINT_SIZE_ARB,
                                     GL_COLOR_LOGIC_OP,
                                     GL_DEPTH_CLAMP,
                                     GL_CLIP_PLANE0,
                                     GL_RASTERIZER_DISCARD};
  if (pointSize != 1.0f || !glIsEnabled(GL_BLEND)) return false;
  for (GLenum capability : mustBeOff)
    if (glIsEnabled(capability)) return false;

  // Colour and alpha are queried apart because OpenGL lets each have its own equation and factors.
  GLint equationRgb = 0, equationAlpha = 0, sourceRgb = 0, sourceAlpha = 0, destRgb = 0,
        destAlpha = 0;
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &equationRgb);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equationAlpha);
  glGetIntegerv(GL_BLEND_SRC_RGB, &sourceRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &sourceAlpha);
  glGetIntegerv(GL_BLEND_DST_RGB, &destRgb);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &destAlpha);
  if (equationRgb != GL_FUNC_ADD || equationAlpha != GL_FUNC_ADD) return false;
  // A destination factor of one leaves the stored colour unscaled, so points can be summed first
  // and added later.
  if (destRgb != GL_ONE || destAlpha != GL_ONE) return false;
  if (alphaFactorOf(sourceRgb) < 0 || alphaFactorOf(sourceAlpha) < 0) return false;

  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // The additive pass writes all four channels, so a masked channel would be changed by it.
  if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) return false;

  // NOTE: only a float colour buffer adds without rounding each point to its own grid.
  GLboolean floatMode = GL_FALSE;
  glGetBooleanv(GL_RGBA_FLOAT_MODE_ARB, &floatMode);
  return floatMode == GL_TRUE;
}

PointSplatter::AdditivePass::AdditivePass(const Destination& destination)
    : savedDeviceContext(wglGetCurrentDC()), savedContext(wglGetCurrentContext()) {
  switching =
      savedDeviceContext != destination.deviceContext || savedContext != destination.context;
  if (switching) wglMakeCurrent(destination.deviceContext, destination.context);
  // Read after the switch, since the current program and the attribute stack belong to the
  // destination's context. The program is saved by hand because glPushAttrib does not cover it.
  glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_VIEWPORT_BIT);
  const GLint* viewport = destination.viewport;
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  static const GLenum offForPass[] = {GL_DEPTH_TEST,      GL_STENCIL_TEST,  GL_SCISSOR_TEST,
                                      GL_ALPHA_TEST,      GL_CULL_FACE,     GL_POLYGON_SMOOTH,
                                      GL_POLYGON_STIPPLE, GL_COLOR_LOGIC_OP};
  for (GLenum capability : offForPass) glDisable(capability);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // The source factor is one here, so alpha must already be multiplied into the sums where the
  // draw's blend asked for it.
  glBlendFunc(GL_ONE, GL_ONE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Program and attributes go back while the destination's context is still current; only then does
// the earlier context return.
PointSplatter::AdditivePass::~AdditivePass() {
  glUseProgram(static_cast<GLuint>(savedProgram));
  glPopAttrib();
  if (switching) wglMakeCurrent(savedDeviceContext, savedContext);
}

float PointSplatter::alphaFactorOf(GLint factor) {
  if (factor == GL_SRC_ALPHA) return 1;
  if (factor == GL_ONE) return 0;
  return -1;
}

GLuint PointSplatter::compileShader(GLenum stage, const std::string& source) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint PointSplatter::linkProgram(std::initializer_list<GLuint> shaders) {
  GLuint program = glCreateProgram();
  for (GLuint shader : shaders) glAttachShader(program, shader);
  glLinkProgram(program);
  // Attached shaders are only marked for deletion and live until the program lets go of them, so
  // this is right before the link result is known. Callers must not use the shader names
  // afterwards.
  for (GLuint shader : shaders) glDeleteShader(shader);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}
