// Scenes: a flame as plain data, the fractal-flame XML documents that carry
// flames (one or more <flame> elements under any root), the scene a PNG
// snapshot carries in its text chunk, and scene files saved without ever
// overwriting one. Needs libxml2, assets/ (PNG text), flame/ (the types, the
// variation catalogue) and the table of the viewer's parameters that a scene
// carries by name (scene_parameters.h). It does not draw, include GL or know the shell:
// the shell fills a ViewerState from its state and applies one back
// (app_scene.cpp).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "flame/flame_state.h"
#include "scene/scene_parameters.h"

struct VariationWeight {
  std::string name;
  double weight;
};

// One transform of a flame, as the file says it.
struct SceneTransform {
  // a d b e c f: x' = a·x + b·y + c, y' = d·x + e·y + f.
  std::array<double, 6> coefs = {1, 0, 0, 1, 0, 0};
  std::optional<std::array<double, 6>> post;  // the same order, applied after the variations
  std::vector<VariationWeight> variations;    // in file order; names we know only
  std::map<std::string, double> parameters;   // variation parameters by attribute name
  double weight = 1;                          // chance of being chosen, relative
  double color = 0;                           // palette index, 0 to 1
  double colorSpeed = 0.5;                    // c' = s·color + (1 - s)·c
  double opacity = 1;                         // 0: iterated but not drawn
  std::vector<double> chaos;                  // xaos row: multipliers of the next choice's weights

  // Ours: the exact affine part (rows of a 3x4 matrix, applied before the
  // twelve values' map) and the twelve values (rot, trans, reserved, scale) of
  // the current, start and goal sets; defaultColor when the transform takes the
  // colour of its place rather than its own.
  std::optional<std::array<float, 12>> affine, post3d;
  std::optional<std::array<float, 12>> values, startValues, goalValues;
  bool defaultColor = false;
  bool menuVariation = false;  // the blend is the menu's variation (written as its name)
};

// What this program alone reads back: the emberlace_ attributes of a flame. The parameters
// are the table's (scene_parameters.h), by name, each within its range.
struct ViewerState {
  ParameterValues parameters;
  std::vector<float> transformRows;  // rowsPerTransform a transform of the current set

  std::optional<std::string> paletteName;
  std::optional<std::array<float, 6>> camera;  // translation x y z, rotation x y z (degrees)
  std::optional<int> transformCount;
  std::optional<std::array<int, 2>> grid;

  bool empty() const {
    return parameters.empty() && transformRows.empty() && !paletteName && !camera &&
           !transformCount && !grid;
  }
  const ParameterValue* find(const std::string& name) const {
    const auto found = parameters.find(name);
    return found == parameters.end() ? nullptr : &found->second;
  }
};

struct Flame {
  std::string name;
  std::array<int, 2> size = {1024, 1024};  // pixels
  std::array<double, 2> center = {0, 0};
  double scale = 256;  // pixels per unit at that size
  double rotate = 0;   // degrees
  double zoom = 0;     // the picture is 2^zoom times larger than scale says
  double brightness = 4, gamma = 4, vibrancy = 1, highlightPower = -1, quality = 1, time = 0;
  std::array<double, 3> background = {0, 0, 0};  // 0 to 1
  std::optional<double> filter;                  // spatial filter radius of renders, pixels
  // The field's sampling and tone settings, as another tool's file gives them.
  double gammaThreshold = 0.01;           // linear range of the gamma curve
  std::optional<double> estimatorRadius;  // density estimation's widest kernel; 0: off
  double estimatorMinimum = 0, estimatorCurve = 0.4;
  int supersample = 1;
  std::string filterShape;  // empty: gaussian
  // Tone-mapped as the field does: set for a file that another tool wrote.
  bool fieldTone = false;
  int passes = 1;           // batches, each log-scaled on its own
  std::string paletteMode;  // "step" or "linear"; empty: not given
  double camYaw = 0, camPitch = 0, camZpos = 0,
         camPersp = 0;  // radians; 3D tools' camera

  std::vector<SceneTransform> transforms;  // at least one
  std::optional<SceneTransform> finalTransform;
  std::optional<std::array<unsigned char, 768>> palette;       // 256 RGB, 0 to 255
  std::optional<std::array<unsigned char, 256>> paletteAlpha;  // 0 to 255; none: opaque
  ViewerState viewer;
};

// Pixels per flame unit at the flame's size: scale, 2^zoom times.
inline double pixelsPerUnit(const Flame& flame) { return flame.scale * std::exp2(flame.zoom); }

// Largest file the reader takes; anything larger is refused before it is read.
constexpr size_t largestSceneFile = 16u << 20;
// Numbers in a flame past this size (either sign) are refused as absurd.
constexpr double largestSceneNumber = 1e6;

// One decimal number (white space around it allowed), read with a point whatever the
// process's locale: the program's one number reader, for files and the command line alike.
// False with a short reason in error when it is not a number, not finite or past
// largestSceneNumber.
bool parseNumber(const std::string& text, double& out, std::string& error);

// Parses a whole document. On success flames holds every flame in document
// order and warnings what was dropped (one line each). On failure returns false
// with error a one-line reason, and flames is left empty. A flame without
// emberlace_ attributes is another tool's and is read as the field reads it: a
// transform without weight has 0, without colour 0 or 1 by its place, without
// variation none; fieldTone is set.
bool parseFlames(const char* text, size_t length, std::vector<Flame>& flames,
                 std::vector<std::string>& warnings, std::string& error);

// Reads a flame file or a PNG that carries its scene, and takes flame number
// flameIndex (0 first). On failure error is one line naming the file and what
// is wrong.
bool readSceneFile(const std::string& path, int flameIndex, Flame& flame,
                   std::vector<std::string>& warnings, std::string& error);

// Every flame of a flame file or of a PNG that carries its scene, in document order.
bool readSceneFlames(const std::string& path, std::vector<Flame>& flames,
                     std::vector<std::string>& warnings, std::string& error);

// The flame a fraction t of the way from a to b (a at 0, b at 1, exactly): every number of
// the transforms (values, affine parts, post maps, weights, colours, variation weights), the
// final transform, the palette, the camera, the slider rows, background and tone. Where one
// flame has fewer transforms, each missing one stands in as the other's at weight 0, so it
// fades in or out; a missing final transform stands in as one that changes nothing. What
// cannot be in between (switches, names, render mode) is a's until t reaches 1.
Flame interpolateFlames(const Flame& a, const Flame& b, double t);

// The XML document for flames: a <flames> root, or the flame itself as root (as
// a PNG carries it) when bareFlame is true and there is one flame.
std::string formatFlames(const std::vector<Flame>& flames, bool bareFlame = false);

// Writes flame to path; never replaces an existing file and never leaves a
// partial one.
bool writeSceneFile(const std::string& path, const Flame& flame, std::string& error);
// Writes flame to the next free "emberlace-NNNN.flame" in directory; name is
// the file name.
bool writeNumberedSceneFile(const std::string& directory, const Flame& flame, std::string& name,
                            std::string& error);
// The numbered scene file of directory with the highest number, or "" when
// there is none.
std::string latestNumberedSceneFile(const std::string& directory);

// The flame state a flame describes. A transform of ours keeps its exact affine
// part and twelve values; one of another tool has zero values (identity) and
// its 2D matrix as affine part, with z flattened to the plane z = 0. A transform
// that names no variation has linear; one that names variations only at weight
// 0 has none (linear at 0). Chaos becomes the xaos row.
FlameState flameStateOf(const Flame& flame);
// A flame's transforms from the flame state, with the start and goal values of
// a transition where given (one entry per transform at least) and menuVariation
// as the name written for a transform that follows the menu's variation.
void setFlameTransforms(Flame& flame, const FlameState& state,
                        const std::vector<IfsTransform>* startSet,
                        const std::vector<IfsTransform>* goalSet, const std::string& menuVariation);
// The twelve values (rot, trans, reserved, scale) as a transform.
IfsTransform transformFromValues(const std::array<float, 12>& values);
