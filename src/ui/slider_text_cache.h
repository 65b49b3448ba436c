// The slider panel's texts kept in a texture: drawn with GLUT bitmap text into an offscreen
// colour buffer when any of them changes, and put on the screen with one textured quad whose
// empty texels are discarded, so every text pixel meets the caller's blending as a bitmap
// fragment of the same colour would. Needs framebuffer objects and the window's context.
// It does not handle texts that overlap each other or anything else drawn with them: the
// panel draws those directly.
#pragma once

#include <string>
#include <vector>

// One text as the panel draws it: raster position in the panel's overlay coordinates.
struct SliderText {
  float x = 0, y = 0;
  float colour[3] = {0, 0, 0};
  void* font = nullptr;
  std::string text;
  bool operator==(const SliderText& other) const;
};

namespace sliderTextCache {

// Whether the current state colours and tests a bitmap fragment the way the cached texels
// reach the screen: no lighting, texturing, fog, programs, depth, stencil or alpha test.
bool usable();

// Draws the texts under the current matrices (those of the panel's overlay), rebuilding the
// texture only when the texts, the viewport or the context changed.
void draw(const std::vector<SliderText>& texts);

// Rebuilds so far, for tests.
int rebuildCount();

}  // namespace sliderTextCache
