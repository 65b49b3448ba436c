// The CPU matrix of a transform against the model-view matrix that GL composes itself from
// glTranslatef, glRotatef about X, Y, Z and glScalef, for a table of transforms.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "gl_context.h"
#include "ifs/ifs.h"

namespace {

IfsTransform transformOf(float rx, float ry, float rz, float tx, float ty, float tz, float sx,
                         float sy, float sz) {
  IfsTransform t;
  const float rot[3] = {rx, ry, rz}, trans[3] = {tx, ty, tz}, scale[3] = {sx, sy, sz};
  for (int k = 0; k < 3; ++k) {
    t.rot[k] = rot[k];
    t.trans[k] = trans[k];
    t.scale[k] = scale[k];
    t.reserved[k] = 5.0f;  // read by nothing: must not leak into the matrix
  }
  return t;
}

}  // namespace

TEST(TransformMatrix, MatchesGlComposition) {
  const IfsTransform cases[] = {
      transformOf(0, 0, 0, 0, 0, 0, 1, 1, 1),
      transformOf(0, 0, 0, 0.5f, -0.25f, 1, 1, 1, 1),
      transformOf(90, 0, 0, 0, 0, 0, 1, 1, 1),
      transformOf(0, 90, 0, 0, 0, 0, 1, 1, 1),
      transformOf(0, 0, 90, 0, 0, 0, 1, 1, 1),
      transformOf(0, 0, 0, 0, 0, 0, 2, -0.5f, 0),
      transformOf(30, 45, 60, 0, 0, 0, 1, 1, 1),
      transformOf(350, 10, 200, -1, 0.3f, 0.7f, 0.25f, 1.5f, -2),
      transformOf(359.9f, 180, 271, 1, 1, -1, -1, 0.5f, 0.75f),
      transformOf(-45, 720, 13.5f, 0.1f, -0.9f, 0, 1, 1, 0.01f),
  };

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  for (const IfsTransform& t : cases) {
    glLoadIdentity();
    glTranslatef(t.trans[0], t.trans[1], t.trans[2]);
    glRotatef(t.rot[0], 1, 0, 0);
    glRotatef(t.rot[1], 0, 1, 0);
    glRotatef(t.rot[2], 0, 0, 1);
    glScalef(t.scale[0], t.scale[1], t.scale[2]);
    float expected[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, expected);

    float actual[16];
    t.matrix(actual);
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(actual[i], expected[i], 1e-5f)
          << "element " << i << " of rot " << t.rot[0] << " " << t.rot[1] << " " << t.rot[2];
  }
  glPopMatrix();
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}
