// The update program's text for a flame: which transforms need more than the plain update
// program, and the Vesk code appended to the update source for them (the blends of
// variations, the weighted choice, colour speed, opacity, post maps, and the final pass).
// Pure text work, no GL; ifs_shaders.cpp compiles what it writes.
#pragma once

#include <string>
#include <vector>

#include "flame/flame_state.h"

namespace flameprogram {

// One variation of a blend: its index in variationNameList, its weight, where it acts, and
// its parameters in slot order (defaults where the transform sets none).
struct Term {
  int variation;
  float weight;
  VariationPlace place = VariationPlace::Sum;
  std::vector<float> parameters;
};
using Blend = std::vector<Term>;

// The blend of a transform: its named variations (ours and their pre_/post_ forms) whose
// weight is not 0, in name order; the menu's variation at weight 1 when it names none.
Blend blendOf(const TransformAttributes& attributes, int menuVariation);

// True when the plain update program draws these transforms exactly: equal weights, the
// plain colour rule (defaultTransformColour at speed 1/2), full opacity, no post map, no final
// transform, no xaos and the menu's variation at weight 1, the same for all.
bool isPlain(const std::vector<TransformAttributes>& transforms, bool hasFinal, int menuVariation);

// What a generated main needs connected: the implementation for each interface parameter
// "term<k>", the values of "blendWeights": per blend (transform), one weight per term, and
// of "blendParameters": per blend, the parameters of every term in term order.
struct Generated {
  std::string text;
  std::vector<std::string> termImplementations;
  std::vector<float> blendWeights;
  std::vector<float> blendParameters;
};

// The main of the update pass for these blends (one per transform), appended to the update
// source, which is compiled with FLAME_TRANSFORMS defined. It reads "flameLook[n]" (choice
// threshold in 16-bit units, colour, colour speed, hidden level), with post maps
// "flamePost[n]", and with xaos "xaosThresholds[(n + 1) n]" (xaosThresholds). A step whose
// point goes bad (NaN or past 1e10) starts again at a random point and is not drawn. With
// xaos the particle's fourth component also carries 512 (k + 1) for the transform k it took.
Generated updateMain(const std::vector<Blend>& blends, bool withPost, bool withXaos = false);
// The main of the final pass: the final transform applied to the newest positions, written
// to the positions that are drawn, for the share of the points given by its opacity (the
// others are drawn as they are). Reads "finalMatrix", "finalLook" (-, colour, colour speed,
// opacity) and "finalPost".
Generated finalMain(const Blend& blend, bool withPost);

// The levels of hiding that a particle's fourth component carries: it holds
// colour + 2 * round(hiddenLevels * (1 - plotWeight(opacity))).
constexpr float hiddenLevels = 255.0f;
float hiddenLevel(float opacity);
// The weight with which a transform of this opacity draws its points: opacity^log2(10), so
// opacity 0.5 draws at 0.1, as the field's renderers draw it.
float plotWeight(float opacity);

// Whether any transform's xaos row differs from all 1.
bool hasXaos(const std::vector<TransformAttributes>& transforms);
// The choice thresholds of the plain weights (row 0), then one row per transform: the weights
// multiplied by its xaos row (missing entries 1).
std::vector<float> xaosThresholds(const std::vector<TransformAttributes>& transforms);

// Choice thresholds in 16-bit units: transform i is taken while the step's choice value
// (R * 256 + B) lies below threshold i; the last threshold is 65536.
std::vector<float> choiceThresholds(const std::vector<float>& weights);

// The whole text of a file; false when it cannot be read.
bool readSourceText(const std::string& path, std::string& text);
// Where "shaders/update_ifs.vesk" is found through the shader search; the bare name when
// nowhere, so that the runtime's failure to read it ends the program with its own report.
std::string updateSourceFile();

// A 3 x 4 row-major affine matrix as a 4 x 4 column-major one.
void affineColumnMajor(const float affine[12], float out[16]);

}  // namespace flameprogram
