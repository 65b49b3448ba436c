// Shared set-up for tests that need a real GL context: a freeglut window made once by the
// test main, current for every test. Helpers read pixels back for comparison with CPU maths.
#pragma once

#include <vector>

#include <GL/gl.h>

namespace testgl {

constexpr int windowSize = 256;

// Lets freeglut map the window and handle pending events.
void pumpEvents();
// Loads the extension entry points of the program's required list.
bool loadRequiredExtensions();
// RGBA floats of the current read buffer, rows bottom first.
std::vector<float> readPixelsRgba(int x, int y, int width, int height);
// Every pending GL error, cleared; 0 when none.
GLenum drainErrors();

}  // namespace testgl
