// The update program's text for a flame: which transforms need more than the plain update
// program, and the Vesk code appended to the update source for them (the blends of
// variations, the weighted choice, colour speed, opacity, post maps, and the final pass).
// Pure text work, no GL; ifs_shaders.cpp compiles what it writes.
#pragma once

#include <string>
#include <vector>

#include "ifs/flame_state.h"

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
// transform and one variation at weight 1, the same for all.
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
// threshold in 16-bit units, colour, colour speed, hidden level) and, with post maps,
// "flamePost[n]".
Generated updateMain(const std::vector<Blend>& blends, bool withPost);
// The main of the final pass: the final transform applied to the newest positions, written
// to the positions that are drawn. Reads "finalMatrix", "finalLook" and "finalPost".
Generated finalMain(const Blend& blend, bool withPost);

// The levels of hiding that a particle's fourth component carries: it holds
// colour + 2 * round(hiddenLevels * (1 - opacity)).
constexpr float hiddenLevels = 255.0f;
float hiddenLevel(float opacity);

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
