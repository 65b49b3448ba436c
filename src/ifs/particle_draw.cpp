// The particle system's draw operations: points from the CPU copy, points from the vertex
// arrays through the point programs and the palette (plain, motion-blurred, rotated copies),
// lines, and the two overlays (transform cubes, the newest particle buffer as an image).
// They draw into whatever context is current with its matrices, and set and restore only the
// state named in each operation; blending and depth are the caller's.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl/extensions.h"
#include "ifs/ifs.h"

namespace {

// Wire-cube colours by transform index; past the fourth they repeat.
const float transformColors[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};

void setViewMatrices(ShaderParameter modelView, ShaderParameter modelViewProj) {
  ShaderRuntime::setStateMatrixParameter(modelView, VESK_MODELVIEW_MATRIX, VESK_MATRIX_IDENTITY);
  ShaderRuntime::setStateMatrixParameter(modelViewProj, VESK_MODELVIEW_PROJECTION_MATRIX,
                                         VESK_MATRIX_IDENTITY);
}

// NOTE: the keys take pointSize to zero and below, which GL refuses (GL_INVALID_VALUE); such
// sizes draw one-pixel points.
float drawnPointSize(float size) { return size > 0.0f ? size : 1.0f; }

}  // namespace

void IfsSystem::drawCpuPoints() {
  glColor3f(1, 0, 0);
  glPointSize(1);
  glBegin(GL_POINTS);
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i) glVertex3fv(&positions[3 * i]);
  glEnd();
}

void IfsSystem::drawPoints(bool motionBlur) {
  glPointSize(drawnPointSize(pointSize));
  if (accumulatePoints(motionBlur)) return;
  ShaderRuntime::bindProgram(pointProgram);
  ShaderRuntime::setParameter1f(pointSizeParameter, drawnPointSize(pointSize));
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);

  ext::glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, paletteTextures[paletteIndex]);

  if (motionBlur)
    drawMotionBlurredPoints(motionBlurPasses);
  else
    drawPlainPoints();

  glDisable(GL_POINT_SPRITE_ARB);
  glDisable(GL_VERTEX_PROGRAM_POINT_SIZE_ARB);
  glDisable(GL_ALPHA_TEST);
  glTexEnvi(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, GL_FALSE);
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
}

void IfsSystem::drawPlainPoints() {
  ShaderRuntime::bindProgram(pointVertexProgram);
  ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX);
  setViewMatrices(pointModelView, pointModelViewProj);
  ShaderRuntime::setParameter4f(pointTime, vertexTime, 0, 0, 0);
  ShaderRuntime::setParameter4f(pointFogConstants, fogConstants[0], fogConstants[1],
                                fogConstants[2], 0);
  glColor4f(1, 1, 1, alpha);

  vertexArrays[currentIndex]->setVertexAttribPointer(0);
  ext::glEnableVertexAttribArrayARB(0);
  glDrawArrays(GL_POINTS, 0, width * height);
  ext::glDisableVertexAttribArrayARB(0);
  ShaderRuntime::disableProfile(VESK_PROFILE_VERTEX);
}

// NOTE: passes must be 2 or more; each pass draws every particle with 1/passes of alpha at an
// even step between its previous and newest position.
void IfsSystem::drawMotionBlurredPoints(int passes) {
  ShaderRuntime::bindProgram(motionBlurVertexProgram);
  ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX);
  setViewMatrices(blurModelView, blurModelViewProj);
  ShaderRuntime::setParameter4f(blurTime, vertexTime, 0, 0, 0);

  vertexArrays[previousIndex]->setVertexAttribPointer(0);
  vertexArrays[currentIndex]->setVertexAttribPointer(1);
  ext::glEnableVertexAttribArrayARB(0);
  ext::glEnableVertexAttribArrayARB(1);
  glColor4f(1, 1, 1, alpha / passes);

  for (int i = 0; i < passes; ++i) {
    ShaderRuntime::setParameter1f(blurInterp,
                                  static_cast<float>(i) / static_cast<float>(passes - 1));
    glDrawArrays(GL_POINTS, 0, width * height);
  }

  ext::glDisableVertexAttribArrayARB(0);
  ext::glDisableVertexAttribArrayARB(1);
  ShaderRuntime::disableProfile(VESK_PROFILE_VERTEX);
}

void IfsSystem::drawSymmetricPoints(int copies, float axisX, float axisY, float axisZ,
                                    float angleStep) {
  for (int i = 0; i < copies; ++i) {
    glPushMatrix();
    glRotatef(static_cast<float>(i) * angleStep, axisX, axisY, axisZ);
    drawPoints(false);
    glPopMatrix();
  }
}

// Vertices 2k and 2k + 1 of vertex array currentIndex form segment k.
void IfsSystem::drawLines(bool smooth) {
  ShaderRuntime::bindProgram(pointVertexProgram);
  ShaderRuntime::enableProfile(VESK_PROFILE_VERTEX);
  setViewMatrices(pointModelView, pointModelViewProj);
  glColor4f(1, 1, 1, 1);

  if (smooth) {
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
  }

  if (!(smooth && drawLinesOnProcessor())) {
    vertexArrays[currentIndex]->setVertexAttribPointer(0);
    ext::glEnableVertexAttribArrayARB(0);
    glDrawArrays(GL_LINES, 0, trailLength * width * height);
    ext::glDisableVertexAttribArrayARB(0);
  }
  ShaderRuntime::disableProfile(VESK_PROFILE_VERTEX);

  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glDepthMask(GL_TRUE);
}

// Each active transform as the image of the unit cube under its map, in its colour.
void IfsSystem::drawTransforms() {
  const int count = std::min(transformCount, static_cast<int>(transformSets[0].size()));
  for (int i = 0; i < count; ++i) {
    const IfsTransform& t = transformSets[0][i];
    glColor3fv(transformColors[i % 4]);
    glPushMatrix();
    multiplyGlMatrix(t);
    glutWireCube(1.0);
    glPopMatrix();
  }
}

// The newest positions as colours (position * 0.5 + 0.5) in the lower-left quarter.
void IfsSystem::drawPositionTexture() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glScalef(0.25f, 0.25f, 1);

  ShaderRuntime::setParameter4f(passthruScale, 0.5f, 0.5f, 0.5f, 1);
  ShaderRuntime::setParameter4f(passthruBias, 0.5f, 0.5f, 0.5f, 0);
  drawBufferTexture(drawnBuffer(currentIndex), WGL_FRONT_LEFT_ARB, width, height);

  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void IfsSystem::drawBufferTexture(OffscreenBuffer* buffer, int colorBuffer, int w, int h) {
  ext::glActiveTextureARB(GL_TEXTURE0_ARB);
  buffer->bindTexture(colorBuffer);
  ShaderRuntime::bindProgram(passthruProgram);
  ShaderRuntime::enableProfile(VESK_PROFILE_FRAGMENT);
  drawQuad(w, h, w, h);
  ShaderRuntime::disableProfile(VESK_PROFILE_FRAGMENT);
  buffer->releaseTexture(colorBuffer);
}
