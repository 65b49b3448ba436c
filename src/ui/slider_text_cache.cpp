// The texture cache of the slider panel's texts (see slider_text_cache.h).
#include "ui/slider_text_cache.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cstring>

#include "gl/direct_calls.h"
#include "platform/platform.h"

bool SliderText::operator==(const SliderText& other) const {
  return x == other.x && y == other.y && font == other.font && text == other.text &&
         std::memcmp(colour, other.colour, sizeof colour) == 0;
}

namespace sliderTextCache {
namespace {

struct Cache {
  HGLRC context = nullptr;  // the context that owns the objects below
  GLuint framebuffer = 0;
  GLuint texture = 0;
  int width = 0, height = 0;  // of the texture: the viewport's far corner
  GLint viewport[4] = {0, 0, 0, 0};
  std::vector<SliderText> texts;
  int box[4] = {0, 0, 0, 0};  // window pixels that texts may cover: x0, y0, x1, y1
  int rebuilds = 0;
};

Cache cache;

bool matches(const std::vector<SliderText>& texts, const GLint* viewport) {
  return cache.context == wglGetCurrentContext() && cache.texts == texts &&
         std::equal(viewport, viewport + 4, cache.viewport);
}

void ensureTarget(int width, int height) {
  if (cache.context != wglGetCurrentContext()) {
    // NOTE: objects of another context are not ours to delete here; they are left behind.
    cache.framebuffer = cache.texture = 0;
    cache.width = cache.height = 0;
    cache.context = wglGetCurrentContext();
  }
  if (cache.texture && width == cache.width && height == cache.height) return;
  if (!cache.texture) glGenTextures(1, &cache.texture);
  if (!cache.framebuffer) glGenFramebuffers(1, &cache.framebuffer);
  GLint savedTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
  glBindTexture(GL_TEXTURE_2D, cache.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedTexture));
  cache.width = width;
  cache.height = height;
}

// Draws the texts into the texture as the panel would into the window, without blending, and
// notes the window pixels around their raster positions.
void rebuild(const std::vector<SliderText>& texts, const GLint* viewport) {
  ensureTarget(viewport[0] + viewport[2], viewport[1] + viewport[3]);
  GLint drawFramebuffer = 0, readFramebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, cache.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, cache.texture, 0);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_PIXEL_MODE_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_COLOR_LOGIC_OP);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  int box[4] = {cache.width, cache.height, 0, 0};
  for (const SliderText& text : texts) {
    glColor3fv(text.colour);
    glRasterPos2f(text.x, text.y);
    GLint valid = GL_FALSE;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid) continue;  // as on the screen: nothing of this text is drawn
    GLfloat position[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    for (char c : text.text) glutBitmapCharacter(text.font, static_cast<unsigned char>(c));
    // Generous margins: a glyph may hang left of its origin, below the baseline or past its
    // advance; empty texels inside the box cost a discarded fragment and nothing else.
    const int margin = glutBitmapHeight(text.font) + 4;
    const int length =
        glutBitmapLength(text.font, reinterpret_cast<const unsigned char*>(text.text.c_str()));
    box[0] = std::min(box[0], static_cast<int>(position[0]) - margin);
    box[1] = std::min(box[1], static_cast<int>(position[1]) - margin);
    box[2] = std::max(box[2], static_cast<int>(position[0]) + length + margin);
    box[3] = std::max(box[3], static_cast<int>(position[1]) + margin);
  }
  cache.box[0] = std::max(box[0], 0);
  cache.box[1] = std::max(box[1], 0);
  cache.box[2] = std::min(box[2], cache.width);
  cache.box[3] = std::min(box[3], cache.height);

  glPopAttrib();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  cache.texts = texts;
  std::copy(viewport, viewport + 4, cache.viewport);
  ++cache.rebuilds;
}

// The box of the texture onto the same window pixels; texels of alpha 0 are discarded.
void blit() {
  if (cache.box[2] <= cache.box[0] || cache.box[3] <= cache.box[1]) return;
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT |
               GL_TRANSFORM_BIT | GL_POLYGON_BIT);
  // NOTE: the quad must fill whatever polygon mode the scene left (wireframe draws lines).
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_STIPPLE);
  glViewport(0, 0, cache.width, cache.height);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, cache.texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, cache.width, 0, cache.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const float x0 = static_cast<float>(cache.box[0]), y0 = static_cast<float>(cache.box[1]);
  const float x1 = static_cast<float>(cache.box[2]), y1 = static_cast<float>(cache.box[3]);
  const float w = static_cast<float>(cache.width), h = static_cast<float>(cache.height);
  glBegin(GL_QUADS);
  glTexCoord2f(x0 / w, y0 / h);
  glVertex2f(x0, y0);
  glTexCoord2f(x1 / w, y0 / h);
  glVertex2f(x1, y0);
  glTexCoord2f(x1 / w, y1 / h);
  glVertex2f(x1, y1);
  glTexCoord2f(x0 / w, y1 / h);
  glVertex2f(x0, y1);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

bool driverHasAssemblyPrograms() {
  return driverHasExtension("GL_ARB_fragment_program") &&
         driverHasExtension("GL_ARB_vertex_program");
}

}  // namespace

bool usable() {
  static const GLenum mustBeOff[] = {GL_LIGHTING,     GL_FOG,        GL_DEPTH_TEST,
                                     GL_STENCIL_TEST, GL_ALPHA_TEST, GL_COLOR_SUM};
  static const GLenum assemblyPrograms[] = {GL_FRAGMENT_PROGRAM_ARB, GL_VERTEX_PROGRAM_ARB};
  static const bool checkAssemblyPrograms = driverHasAssemblyPrograms();
  static const GLenum textureTargets[] = {
      GL_TEXTURE_1D,        GL_TEXTURE_2D,    GL_TEXTURE_3D,   GL_TEXTURE_CUBE_MAP,
      GL_TEXTURE_RECTANGLE, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T};
  for (GLenum capability : mustBeOff)
    if (glIsEnabled(capability)) return false;
  if (checkAssemblyPrograms)
    for (GLenum capability : assemblyPrograms)
      if (glIsEnabled(capability)) return false;
  GLint program = 0, units = 0, activeUnit = GL_TEXTURE0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program != 0) return false;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  bool textured = false;
  for (int unit = 0; unit < units && !textured; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    for (GLenum target : textureTargets) textured = textured || glIsEnabled(target);
  }
  glActiveTexture(static_cast<GLenum>(activeUnit));
  return !textured;
}

void draw(const std::vector<SliderText>& texts) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (!matches(texts, viewport)) rebuild(texts, viewport);
  blit();
}

int rebuildCount() { return cache.rebuilds; }

}  // namespace sliderTextCache
