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
  if (hasFinal || transforms.empty()) return false;
  const int count = static_cast<int>(transforms.size());
  const Blend first = blendOf(transforms[0], menuVariation);
  if (first.size() != 1 || first[0].weight != 1.0f || first[0].place != VariationPlace::Sum ||
      !hasDefaultParameters(first[0]))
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

// The shader text keeps its own lines.
// clang-format off
Generated updateMain(const std::vector<Blend>& blends, bool withPost) {
  Generated out;
  const std::vector<TermSlot> slots = tabulate(blends, out);
  const std::string n = std::to_string(blends.size());
  std::string text = "\n// Flame transforms (generated for " + n + " transforms).\n";
  text += "uniform vec4 flameLook[" + n + "];\n";
  if (withPost) text += "uniform mat4 flamePost[" + n + "];\n";
  text += blendFunction(out, slots, blends.size());
  text += "\nvoid main() {\n"
          "  vec4 last = previousParticle();\n"
          "  stepBytes = particleStepBytes();\n"
          "  float choice = stepBytes.r * 256.0 + stepBytes.b;\n"
          "  int index = 0;\n"
          "  for (int i = 0; i < " + std::to_string(blends.size() - 1) + "; ++i)\n"
          "    index += choice >= flameLook[i].x ? 1 : 0;\n"
          "  variationMap = matrix[index];\n"
          "  vec3 moved = flameBlend(index, (matrix[index] * vec4(last.xyz, 1.0)).xyz);\n";
  if (withPost) text += "  moved = (flamePost[index] * vec4(moved, 1.0)).xyz;\n";
  text += "  vec4 look = flameLook[index];\n"
          "  float colour = last.w - 2.0 * floor(0.5 * last.w);\n"
          "  colour = look.z * look.y + (1.0 - look.z) * colour;\n"
          "  gl_FragColor = vec4(moved, colour + 2.0 * look.w);\n"
          "}\n";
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
  text +=
      "\nvoid main() {\n"
      "  vec4 last = previousParticle();\n"
      "  stepBytes = particleStepBytes();\n"
      "  variationMap = finalMatrix;\n"
      "  vec3 moved = flameBlend(0, (finalMatrix * vec4(last.xyz, 1.0)).xyz);\n";
  if (withPost) text += "  moved = (finalPost * vec4(moved, 1.0)).xyz;\n";
  text +=
      "  float hidden = floor(0.5 * last.w);\n"
      "  float colour = last.w - 2.0 * hidden;\n"
      "  colour = finalLook.z * finalLook.y + (1.0 - finalLook.z) * colour;\n"
      "  float opacity = (1.0 - hidden / 255.0) * finalLook.w;\n"
      "  gl_FragColor = vec4(moved, colour + 2.0 * floor(255.0 * (1.0 - opacity) + 0.5));\n"
      "}\n";
  out.text = text;
  return out;
}

float hiddenLevel(float opacity) {
  const float clamped = std::fmin(1.0f, std::fmax(0.0f, std::isfinite(opacity) ? opacity : 1.0f));
  return std::floor(hiddenLevels * (1.0f - clamped) + 0.5f);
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
