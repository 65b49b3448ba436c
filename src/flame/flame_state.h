// The flame state as plain data: what a transform holds beyond its twelve values (weight,
// colour, opacity, exact affine part, post map, blend of variations) and the optional final
// transform. A reader or writer of scene files fills and reads these without GL; IfsSystem
// applies them (setFlameState) and reports them (flameState). Also the variation catalogue:
// the names and parameters of the update program's variations, handed over by whoever loaded
// that program (ifs: loadVariationNames). Needs only the C++ library. It does not read files,
// neither scenes nor shader sources, and has no GL.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// An affine map of 3D points as a row-major 3 x 4 matrix: row r gives coordinate r of the
// image, out[r] = m[4r] x + m[4r + 1] y + m[4r + 2] z + m[4r + 3]. A 2D map x' = a x + b y + c,
// y' = d x + e y + f is {a, b, 0, c,  d, e, 0, f,  0, 0, 1, 0}.
using AffineMatrix = float[12];
constexpr float identityAffine[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// The colour index of transform `index` of `count` when nothing sets it.
float defaultTransformColour(int index, int count);

// Everything of one transform beyond its twelve values. Defaults reproduce the plain system.
struct TransformAttributes {
  // Relative probability of being chosen (> 0); equal weights choose each transform alike.
  float weight = 1;
  // The colour index c_i in [0, 1]; empty: defaultTransformColour of the transform's place.
  std::optional<float> colour;
  // Each step moves the colour coordinate c to colourSpeed * c_i + (1 - colourSpeed) * c.
  float colourSpeed = 0.5f;
  // Visibility of the transform's points: 1 drawn fully, 0 iterated but not drawn; between,
  // drawn with the weight opacity^log2(10) (0.5 draws at 0.1), as the field draws them.
  float opacity = 1;
  // Applied first: the transform's map is T . R . S . affine (T . R . S of its twelve values).
  AffineMatrix affine = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // Applied to the result of the variations when hasPost.
  bool hasPost = false;
  AffineMatrix post = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // The blend of variations, by variation name: the image is the weighted sum of each
  // variation of the mapped point. Empty: the variation chosen in the menu, at weight 1.
  std::map<std::string, float> variationWeights;
  // Parameters of the variations by their names in flame files ("julian_power"); a variation
  // takes the default of each one missing here.
  std::map<std::string, float> variationParameters;
  // Xaos: entry j multiplies transform j's weight when choosing the transform that follows
  // this one. Missing entries are 1; empty: no xaos.
  std::vector<float> xaos;
};

// One draw of the shared generator (rand, never seeded) mapped to [0, 1].
float randomUnit();

// The twelve values of a transform: T(trans) . Rx(rot.x) . Ry(rot.y) . Rz(rot.z) . S(scale),
// angles in degrees.
struct IfsTransform {
  float rot[3] = {0, 0, 0};
  float trans[3] = {0, 0, 0};
  float reserved[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};

  void randomize(float minScale, float maxScale);
  void zero();
  void interpolate(const IfsTransform& from, const IfsTransform& to, float t);
  // T . R . S as 16 floats in GL's column-major order, composed on the CPU.
  void matrix(float out[16]) const;
};

struct FlameTransform : TransformAttributes {
  IfsTransform map;  // the twelve values; zero values (identity) by default
};

struct FlameState {
  // The active transforms in order, 1 to maxTransformCount of them.
  std::vector<FlameTransform> transforms;
  // Applied to the points that are drawn, not to the point that goes on iterating. Its weight
  // is not used; its colour moves the drawn colour as a transform's does (without a colour the
  // drawn colour stays), and its opacity is the share of the drawn points it acts on (the rest
  // are drawn as they are). Render mode 0 (the CPU read-back) shows the points before it.
  bool hasFinal = false;
  FlameTransform finalTransform;
};

constexpr int maxTransformCount = 32;

// The variations that the update program offers: the sixteen built-in ones in their fixed
// order (indices 0 to 15), then every further `implementation Variation_<name>` of the update
// program's source, in the order of the source. Empty until a catalogue is handed over.
const std::vector<std::string>& variationNameList();
// The index of a variation by name, or -1 when the update program has none of that name.
int variationIndexByName(const std::string& name);

// The most parameters one variation may declare.
constexpr int maxVariationParameters = 16;

// A parameter that a variation declares: its name in flame files ("julian_power"), its slot
// among the variation's parameters and its value when a file does not set it.
struct VariationParameter {
  std::string name;
  int slot;
  float defaultValue;
};
// The parameters of variation `index` in slot order; empty for an unknown index.
const std::vector<VariationParameter>& variationParameterList(int index);

// Where a variation acts in its transform: "pre_" forms replace the mapped point before the
// others (pre_blur displaces it), plain ones add to the sum, "post_" forms replace the sum.
enum class VariationPlace { Pre, Sum, Post };
struct VariationUse {
  int variation = -1;  // index in variationNameList; -1 when the name is none of ours
  VariationPlace place = VariationPlace::Sum;
  std::string prefix;  // "pre_" or "post_" of a generic form, put before its parameters' names
};
// A variation attribute of a flame file: one of ours by name, or a pre_/post_ form of one.
VariationUse findVariationUse(const std::string& name);
// The default of a parameter attribute (of one of ours or of its pre_/post_ form); false when
// the name is no parameter of ours.
bool findParameterDefault(const std::string& name, float& defaultValue);
// Hands over the catalogue: the variation names in index order and, for each, the parameters
// it declares (missing lists are empty).
void setVariationCatalogue(const std::vector<std::string>& names,
                           const std::vector<std::vector<VariationParameter>>& parameters);
