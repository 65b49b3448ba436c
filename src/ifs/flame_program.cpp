// Writes the Vesk mains of the update and final passes for a flame (see flame_program.h).
// The generated code calls what the update source provides before its own main: the
// previous-position and step-byte helpers and the Variation implementations.
#include "ifs/flame_program.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace flameprogram {

namespace {

const char* const variationPrefix = "Variation_";

// A distinct variation of the blends: its term number is its place in the list.
struct TermSlot {
  int variation;
  VariationPlace place;
  size_t firstParameter;  // in each blend's run of parameters
  size_t parameterCount;
};

size_t parameterCountOf(int variation) {
  size_t count = 0;
  for (const VariationParameter& parameter : variationParameterList(variation))
    count = std::max(count, static_cast<size_t>(parameter.slot) + 1);
  return count;
}

// The blends as a table: one interface parameter "term<k>" per distinct variation and place
// (pre_ forms first, then the sum, then post_ forms, each in the order first met) and, per
// blend, one weight per term (0 where the blend lacks it) and each term's parameters.
std::vector<TermSlot> tabulate(const std::vector<Blend>& blends, Generated& out) {
  std::vector<TermSlot> slots;
  std::map<std::pair<VariationPlace, int>, size_t> termOf;
  size_t parameterTotal = 0;
  for (VariationPlace place : {VariationPlace::Pre, VariationPlace::Sum, VariationPlace::Post})
    for (const Blend& blend : blends)
      for (const Term& term : blend) {
        if (term.place != place ||
            !termOf.emplace(std::pair(place, term.variation), slots.size()).second)
          continue;
        const size_t count = parameterCountOf(term.variation);
        slots.push_back(TermSlot{term.variation, place, parameterTotal, count});
        parameterTotal += count;
        out.termImplementations.push_back(variationPrefix + variationNameList()[term.variation]);
      }
  const size_t terms = slots.size();
  out.blendWeights.assign(std::max<size_t>(1, blends.size() * terms), 0.0f);
  out.blendParameters.assign(blends.size() * parameterTotal, 0.0f);
  for (size_t b = 0; b < blends.size(); ++b)
    for (const Term& term : blends[b]) {
      const size_t k = termOf[std::pair(term.place, term.variation)];
      const TermSlot& slot = slots[k];
      out.blendWeights[b * terms + k] += term.weight;
      for (size_t j = 0; j < slot.parameterCount && j < term.parameters.size(); ++j)
        out.blendParameters[b * parameterTotal + slot.firstParameter + j] = term.parameters[j];
    }
  return slots;
}

// What term k adds to the blend: a pre_ form replaces the point, a post_ form the sum.
std::string termStatement(const TermSlot& slot, const std::string& term) {
  switch (slot.place) {
    case VariationPlace::Pre:
      return "  p = variationWeight != 0.0 ? variationWeight * " + term + ".apply(p) : p;\n";
    case VariationPlace::Post:
      return "  sum = variationWeight != 0.0 ? variationWeight * " + term + ".apply(sum) : sum;\n";
    case VariationPlace::Sum: break;
  }
  return "  sum += blendTerm(variationWeight, " + term + ".apply(p));\n";
}

// NOTE: every particle runs each distinct variation once (branches over transforms would run
// them all anyway where neighbouring particles differ); a term of weight 0 adds nothing, even
// where its variation overflows. Each term draws its random numbers from a stream of its own.
// The shader text keeps its own lines.
// clang-format off
std::string blendFunction(const Generated& out, const std::vector<TermSlot>& slots,
                          size_t blendCount) {
  const size_t terms = slots.size();
  const size_t parameters = blendCount ? out.blendParameters.size() / blendCount : 0;
  std::string text = "uniform float blendWeights[" + std::to_string(out.blendWeights.size()) +
                     "];\n";
  if (parameters)
    text += "uniform float blendParameters[" + std::to_string(out.blendParameters.size()) + "];\n";
  for (size_t k = 0; k < terms; ++k)
    text += "uniform Variation term" + std::to_string(k) + ";  // " +
            out.termImplementations[k] + "\n";
  text += "vec3 blendTerm(float w, vec3 v) { return w != 0.0 ? w * v : vec3(0.0); }\n"
          "vec3 flameBlend(int blend, vec3 p) {\n"
          "  int first = blend * " + std::to_string(terms) + ";\n"
          "  int firstParameter = blend * " + std::to_string(parameters) + ";\n"
          "  variationParametersSet = true;\n"
          "  vec3 sum = vec3(0.0);\n";
  for (size_t k = 0; k < terms; ++k) {
    const std::string number = std::to_string(k);
    text += "  variationWeight = blendWeights[first + " + number + "];\n"
            "  beginRandomStream(" + number + ".0);\n";
    for (size_t j = 0; j < slots[k].parameterCount; ++j)
      text += "  variationParameters[" + std::to_string(j) +
              "] = blendParameters[firstParameter + " +
              std::to_string(slots[k].firstParameter + j) + "];\n";
    text += termStatement(slots[k], "term" + number);
  }
  text += "  return sum;\n}\n";
  return text;
}
// clang-format on

bool sameBlend(const Blend& a, const Blend& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].variation != b[i].variation || a[i].weight != b[i].weight ||
        a[i].place != b[i].place || a[i].parameters != b[i].parameters)
      return false;
  return true;
}

// The plain program runs its variation at weight 1 with every parameter at its default.
bool hasDefaultParameters(const Term& term) {
  for (const VariationParameter& parameter : variationParameterList(term.variation))
    if (term.parameters[parameter.slot] != parameter.defaultValue) return false;
  return true;
}

}  // namespace

Blend blendOf(const TransformAttributes& attributes, int menuVariation) {
  Blend blend;
  auto termOf = [&](const VariationUse& use, float weight) {
    Term term{use.variation, weight, use.place,
              std::vector<float>(parameterCountOf(use.variation))};
    for (const VariationParameter& parameter : variationParameterList(use.variation)) {
      auto set = attributes.variationParameters.find(use.prefix + parameter.name);
      term.parameters[parameter.slot] =
          set != attributes.variationParameters.end() ? set->second : parameter.defaultValue;
    }
    return term;
  };
  for (const auto& [name, weight] : attributes.variationWeights) {
    const VariationUse use = findVariationUse(name);
    if (use.variation >= 0 && weight != 0 && std::isfinite(weight))
      blend.push_back(termOf(use, weight));
  }
  if (attributes.variationWeights.empty()) {
    VariationUse menu;
    menu.variation = menuVariation;
    blend.push_back(termOf(menu, 1.0f));
  }
  return blend;
}

bool isPlain(const std::vector<TransformAttributes>& transforms, bool hasFinal, int menuVariation) {
  if (hasFinal || transforms.empty() || hasXaos(transforms)) return false;
  const int count = static_cast<int>(transforms.size());
  const Blend first = blendOf(transforms[0], menuVariation);
  // NOTE: the plain program draws the menu's variation; a flame naming another keeps its own.
  if (first.size() != 1 || first[0].weight != 1.0f || first[0].variation != menuVariation ||
      first[0].place != VariationPlace::Sum || !hasDefaultParameters(first[0]))
    return false;
  for (int i = 0; i < count; ++i) {
    const TransformAttributes& t = transforms[i];
    const float plainColour = defaultTransformColour(i, count);
    if (t.weight != transforms[0].weight || t.colourSpeed != 0.5f || t.opacity != 1.0f ||
        t.hasPost || t.colour.value_or(defaultTransformColour(i, count)) != plainColour ||
        !sameBlend(blendOf(t, menuVariation), first))
      return false;
  }
  return true;
}

// The choice of transform: the step's 16-bit value against the thresholds of the weights or,
// with xaos, of the row of the transform taken before (row 0 before any).
// The shader text keeps its own lines.
// clang-format off
std::string choiceCode(size_t transforms, bool withXaos) {
  const std::string last = std::to_string(transforms - 1);
  if (!withXaos)
    return "  int index = 0;\n"
           "  for (int i = 0; i < " + last + "; ++i)\n"
           "    index += choice >= flameLook[i].x ? 1 : 0;\n";
  // NOTE: clamped, so that no fourth component (a colour below 0, say) reads past the table.
  return "  int first = int(clamp(floor(last.w / 512.0), 0.0, " + std::to_string(transforms) +
         ".0)) * " + std::to_string(transforms) + ";\n"
         "  int index = 0;\n"
         "  for (int i = 0; i < " + last + "; ++i)\n"
         "    index += choice >= xaosThresholds[first + i] ? 1 : 0;\n";
}

Generated updateMain(const std::vector<Blend>& blends, bool withPost, bool withXaos) {
  Generated out;
  const std::vector<TermSlot> slots = tabulate(blends, out);
  const std::string n = std::to_string(blends.size());
  std::string text = "\n// Flame transforms (generated for " + n + " transforms).\n";
  text += "uniform vec4 flameLook[" + n + "];\n";
  if (withPost) text += "uniform mat4 flamePost[" + n + "];\n";
  if (withXaos)
    text += "uniform float xaosThresholds[" + std::to_string((blends.size() + 1) * blends.size()) +
            "];\n";
  text += blendFunction(out, slots, blends.size());
  text += "\nvoid main() {\n"
          "  vec4 last = previousParticle();\n"
          "  stepBytes = particleStepBytes();\n"
          "  float choice = stepBytes.r * 256.0 + stepBytes.b;\n";
  text += choiceCode(blends.size(), withXaos);
  text += "  variationMap = matrix[index];\n"
          "  vec3 moved = flameBlend(index, (matrix[index] * vec4(last.xyz, 1.0)).xyz);\n";
  if (withPost) text += "  moved = (flamePost[index] * vec4(moved, 1.0)).xyz;\n";
  text += "  vec4 look = flameLook[index];\n"
          "  float colour = last.w - 2.0 * floor(0.5 * last.w);\n"
          "  colour = look.z * look.y + (1.0 - look.z) * colour;\n"
          "  float hidden = look.w;\n"
          "  if (isBadPoint(moved)) {\n"
          "    moved = reseedPoint();\n"
          "    hidden = 255.0;\n"
          "  }\n";
  text += withXaos ? "  gl_FragColor = vec4(moved, colour + 2.0 * hidden + 512.0 * float(index + 1));\n"
                   : "  gl_FragColor = vec4(moved, colour + 2.0 * hidden);\n";
  text += "}\n";
  out.text = text;
  return out;
}
// clang-format on

Generated finalMain(const Blend& blend, bool withPost) {
  Generated out;
  const std::vector<TermSlot> slots = tabulate({blend}, out);
  std::string text =
      "\n// The final transform (generated).\n"
      "uniform mat4 finalMatrix;\n"
      "uniform vec4 finalLook;\n";
  if (withPost) text += "uniform mat4 finalPost;\n";
  text += blendFunction(out, slots, 1);
  // NOTE: the final transform acts on a share of the points, its opacity; the others are drawn
  // as they are. The step's fourth byte decides, apart from the choice of transform (R, B).
  text +=
      "\nvoid main() {\n"
      "  vec4 last = previousParticle();\n"
      "  stepBytes = particleStepBytes();\n"
      "  float hidden = mod(floor(0.5 * last.w), 256.0);\n"
      "  float colour = last.w - 2.0 * floor(0.5 * last.w);\n"
      "  if ((stepBytes.a + 0.5) / 256.0 >= finalLook.w) {\n"
      "    gl_FragColor = vec4(last.xyz, colour + 2.0 * hidden);\n"
      "    return;\n"
      "  }\n"
      "  variationMap = finalMatrix;\n"
      "  vec3 moved = flameBlend(0, (finalMatrix * vec4(last.xyz, 1.0)).xyz);\n";
  if (withPost) text += "  moved = (finalPost * vec4(moved, 1.0)).xyz;\n";
  text +=
      "  if (isBadPoint(moved)) moved = reseedPoint();\n"
      "  colour = finalLook.z * finalLook.y + (1.0 - finalLook.z) * colour;\n"
      "  gl_FragColor = vec4(moved, colour + 2.0 * hidden);\n"
      "}\n";
  out.text = text;
  return out;
}

float plotWeight(float opacity) {
  const float clamped = std::fmin(1.0f, std::fmax(0.0f, std::isfinite(opacity) ? opacity : 1.0f));
  return clamped > 0 ? std::pow(clamped, std::log2(10.0f)) : 0.0f;
}

float hiddenLevel(float opacity) {
  return std::floor(hiddenLevels * (1.0f - plotWeight(opacity)) + 0.5f);
}

bool hasXaos(const std::vector<TransformAttributes>& transforms) {
  for (const TransformAttributes& t : transforms)
    for (size_t j = 0; j < t.xaos.size() && j < transforms.size(); ++j)
      if (std::fabs(t.xaos[j] - 1.0f) > 1e-10f) return true;
  return false;
}

std::vector<float> xaosThresholds(const std::vector<TransformAttributes>& transforms) {
  std::vector<float> weights;
  for (const TransformAttributes& t : transforms) weights.push_back(t.weight);
  std::vector<float> table = choiceThresholds(weights);
  for (const TransformAttributes& from : transforms) {
    std::vector<float> row = weights;
    for (size_t j = 0; j < row.size(); ++j)
      if (j < from.xaos.size()) row[j] *= std::fmax(0.0f, from.xaos[j]);
    // NOTE: a row that leaves no transform to take keeps the plain weights.
    const bool anyLeft = std::any_of(row.begin(), row.end(), [](float w) { return w > 0; });
    const std::vector<float> thresholds = choiceThresholds(anyLeft ? row : weights);
    table.insert(table.end(), thresholds.begin(), thresholds.end());
  }
  return table;
}

std::vector<float> choiceThresholds(const std::vector<float>& weights) {
  double total = 0;
  for (float w : weights) total += w > 0 && std::isfinite(w) ? w : 0;
  std::vector<float> thresholds;
  double sum = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    const float w = weights[i];
    sum += w > 0 && std::isfinite(w) ? w : 0;
    // NOTE: without any positive weight every transform is as likely as another.
    const double share = total > 0 ? sum / total : double(i + 1) / weights.size();
    thresholds.push_back(i + 1 == weights.size() ? 65536.0f : static_cast<float>(65536.0 * share));
  }
  return thresholds;
}

void affineColumnMajor(const float affine[12], float out[16]) {
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 3; ++row) out[column * 4 + row] = affine[row * 4 + column];
    out[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
  }
}

}  // namespace flameprogram
