// The palette textures: one 2D texture of 256 colours (with mipmaps) per built-in palette, made
// at construction, and the one more that a scene or a picture brings.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "assets/assets.h"
#include "ifs/ifs.h"

GLuint IfsSystem::createPaletteTexture(const RgbImage& image) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // NOTE: colour coordinates reach both ends of the palette (1 right after an upload);
  // repeating would blend the last colour with the first there.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  uploadImageTexture(image, true);
  return texture;
}

int IfsSystem::builtInPaletteCount() const {
  return std::min(static_cast<int>(paletteTextures.size()), paletteCount);
}

// The extra palette takes index paletteCount, after the built-in ones.
void IfsSystem::usePalette(const std::array<unsigned char, 768>& palette) {
  RgbImage image(256, 1);
  std::copy(palette.begin(), palette.end(), image.pixels.begin());
  if (hasExtraPalette) {
    glBindTexture(GL_TEXTURE_2D, paletteTextures[paletteCount]);
    uploadImageTexture(image, true);
  } else {
    paletteTextures.resize(paletteCount);
    paletteTextures.push_back(createPaletteTexture(image));
    hasExtraPalette = true;
  }
  paletteIndex = paletteCount;
}
