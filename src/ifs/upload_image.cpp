// Uploads a decoded RGB image as the texture bound to GL_TEXTURE_2D: a full mipmap chain in
// GL_RGB8 through GLU, or a single GL_RGB level. Needs a current context and a bound texture;
// it sets no filters (the caller does).
#include <GL/gl.h>
#include <GL/glu.h>

#include "assets/assets.h"
#include "ifs/ifs.h"

void uploadImageTexture(const RgbImage& image, bool mipmaps) {
  // NOTE: image rows are tightly packed (3 bytes a pixel), so any width needs alignment 1;
  // the caller's unpack alignment is put back afterwards.
  GLint savedAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (mipmaps)
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB8, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE,
                      image.pixels.data());
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 image.pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
}
