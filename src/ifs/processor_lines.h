// The line pass's smoothed lines on the processor threads, for software renderers, where the
// driver widens, clips and shades every segment on its own and the pass crawls. Each segment
// of a line list gets the coverage that the driver's smoothing gives a one-pixel line: a tent
// one pixel to each side of the segment, a ramp of one pixel centred on each end, and short
// segments (under a pixel) thinned by 2 L / (1 + L); the primary alpha runs along the segment
// as the driver interpolates it. Every covered pixel blends white over the image with alpha
// times coverage (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), as in the order of the segments: the
// threads share the rows, each drawing every segment within its own rows. The blends of one
// draw come down to colour * m + k per pixel (k = 1 - m for red, green and blue), which a
// resolve applies to the colour buffer over the rows that segments reached: in one pass where the
// driver blends with a second source colour (GL_ARB_blend_func_extended, GLSL 3.30), else in
// two. The segments are taken last first, each beneath the ones before, so that a pixel which
// the later ones already hide costs no coverage.
// The GL test line_drawing_test states the tolerance against the driver's picture.
// Needs OpenGL 3.0 (GLSL 1.30, float textures); create returns nullptr elsewhere. It does not
// do wide, stippled or aliased lines, textures or fog, or colours other than white.
#pragma once

#include <memory>
#include <vector>

#include <GL/gl.h>

class ProcessorLines {
 public:
  // nullptr before OpenGL 3.0 or where the resolve program fails to build.
  static ProcessorLines* create();
  ~ProcessorLines();
  ProcessorLines(const ProcessorLines&) = delete;
  ProcessorLines& operator=(const ProcessorLines&) = delete;

  // One draw of the line pass: a vertex array of xyzw floats (w the colour coordinate, whose
  // pair count hides a particle as the point vertex program reads it), vertices 2k and 2k + 1
  // forming segment k; the matrices of the moment; the primary alpha.
  struct Draw {
    GLuint vertices = 0;
    int vertexCount = 0;
    float modelView[16] = {};
    float modelViewProj[16] = {};
    float alpha = 1;
  };

  // Whether the current context draws lines of width 1 the way draw blends them: smoothed,
  // over-blended (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) into a float colour buffer with every
  // other per-fragment test and texturing off, and no fragment program.
  static bool accepts();

  // Blends the segments into the current colour buffer's viewport.
  void draw(const Draw& draw);

  // Pixel blends of the last draw (a covered pixel of a segment counts one).
  long long lastBlends() const { return blends; }

  // Whether the resolve may take one pass where the driver has it; false keeps the two passes
  // that every driver of OpenGL 3.0 takes.
  bool onePassResolve = true;
  bool hasOnePassResolve() const { return onePassProgram != 0; }

 private:
  struct Scratch;
  ProcessorLines();
  void resolve(int firstRow, int lastRow);

  const int threads;
  // Per pixel of the viewport: m and the alpha channel's k, m 1 and k 0 where nothing blended.
  std::vector<float> factors;
  int factorsWidth = 0, factorsHeight = 0;
  // Per band of rows: the segments that may reach it, in order, and whether the last draw
  // blended there (its factors are reset when a draw reaches the band again).
  std::vector<std::vector<int>> bandSegments;
  std::vector<char> bandBlended;
  // The segments of a draw, kept from one draw to the next.
  std::unique_ptr<Scratch> scratch;
  long long blends = 0;

  GLuint twoPassProgram = 0, onePassProgram = 0;
  GLint twoPassOrigin = -1, twoPassStage = -1, onePassOrigin = -1;
  GLuint factorsTexture = 0;
  int textureWidth = 0, textureHeight = 0;
};
