// A transform's map composed on the current GL matrix stack, the way the update pass and the
// transform display both need it.
#include <GL/gl.h>

#include "ifs/ifs.h"

void multiplyGlMatrix(const IfsTransform& t) {
  glTranslatef(t.trans[0], t.trans[1], t.trans[2]);
  glRotatef(t.rot[0], 1, 0, 0);
  glRotatef(t.rot[1], 0, 1, 0);
  glRotatef(t.rot[2], 0, 0, 1);
  glScalef(t.scale[0], t.scale[1], t.scale[2]);
}
