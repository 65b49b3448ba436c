// The flame state on the GPU against the CPU reference: weighted choices, blends of
// variations, colour speed, opacity, an exact affine part, post maps, a final transform and
// more than four transforms. Two update passes over a small grid; each particle's position,
// colour and level of hiding must be those the reference predicts from the random texture's
// bytes. Also: a state whose attributes are all defaults iterates exactly as the plain program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "ifs/flame_program.h"
#include "ifs_fixture.h"
#include "ifs/ifs_probe.h"

namespace {

// Small enough to check every particle: 24 particles, so two passes give 48 comparisons at most
// per case. The sides differ, so a swap of row and column would show.
constexpr int gridWidth = 6, gridHeight = 4;  // a grid of its own: other tests keep theirs plain

// One state to test, with the name shown when it fails. menuVariation goes to buildUpdateProgram
// as the menu's choice, and to the reference through blendOf, so both sides must be given the same
// number.
struct FlameCase {
  const char* name;
  FlameState state;
  int menuVariation;
};

// An empty blend means that the transform names no variation of its own and follows the menu's
// one. The other attributes keep their defaults, and a case overrides only those it is about.
FlameTransform transform(std::map<std::string, float> blend, float weight = 1) {
  FlameTransform t;
  t.variationWeights = std::move(blend);
  t.weight = weight;
  return t;
}

// Each block builds a fresh state, so that no attribute leaks from one case to the next. A new
// case needs attributes that differ from the defaults, since MatchesCpuReference asserts that the
// flame's own main was built.
std::vector<FlameCase> cases() {
  std::vector<FlameCase> all;
  {
    FlameState s;
    s.transforms = {transform({}, 1), transform({}, 3), transform({}, 0.25f)};
    all.push_back({"weights", s, 3});
  }
  {
    FlameState s;
    // The weights of a blend need not add up to 1: the second transform has 1 + 0.3 = 1.3, so a
    // program that normalised them would differ from the reference.
    s.transforms = {transform({{"linear", 0.5f}, {"swirl", 0.5f}}),
                    transform({{"julia", 1}, {"sinusoidal", 0.3f}}, 2)};
    all.push_back({"blends", s, 3});
  }
  {
    FlameState s;
    // Between them the three transforms cover a colour that is set and one left to its default, a
    // colour speed of 1, and opacities of 0, 0.6 and the default.
    s.transforms = {transform({}), transform({}), transform({})};
    s.transforms[0].colour = 0.9f;
    s.transforms[0].colourSpeed = 0.2f;
    s.transforms[1].colour = 0.1f;
    s.transforms[1].colourSpeed = 1;
    s.transforms[1].opacity = 0;
    s.transforms[2].opacity = 0.6f;
    all.push_back({"colour speed and opacity", s, 1});
  }
  {
    FlameState s;
    s.transforms = {transform({{"swirl", 1}}), transform({{"cosine", 0.7f}})};
    // Twelve values are three rows of four, the translation last in each: the first row makes x' =
    // 0.8 x + 0.4 y + 0.1.
    const float shear[12] = {0.8f, 0.4f, 0, 0.1f, -0.2f, 0.6f, 0, -0.3f, 0, 0, 0.9f, 0.05f};
    std::copy(shear, shear + 12, s.transforms[0].affine);
    s.transforms[1].hasPost = true;
    const float post[12] = {0.5f, -0.5f, 0, 0.2f, 0.3f, 0.7f, 0.1f, 0, 0, 0, 1, -0.4f};
    std::copy(post, post + 12, s.transforms[1].post);
    all.push_back({"affine and post", s, 0});
  }
  {
    FlameState s;
    s.transforms = {transform({}), transform({}, 2)};
    s.hasFinal = true;
    // The final transform sets every attribute at once, its own map included, while transform 1
    // has an opacity too, so the drawn result must combine the hiding of both.
    s.finalTransform = transform({{"sinusoidal", 0.8f}, {"linear", 0.4f}});
    s.finalTransform.map.trans[0] = 0.25f;
    s.finalTransform.colour = 0.3f;
    s.finalTransform.colourSpeed = 0.4f;
    s.finalTransform.opacity = 0.5f;
    s.finalTransform.hasPost = true;
    const float post[12] = {1, 0.2f, 0, 0, 0, 1, 0, 0.1f, 0, 0, 1, 0};
    std::copy(post, post + 12, s.finalTransform.post);
    s.transforms[1].opacity = 0.8f;
    all.push_back({"final", s, 3});
  }
  {
    FlameState s;
    // Uneven weights from 1 up to 1 + 0.37 * 11 = 5.07, so that a choice off by one transform
    // among the twelve does not go unnoticed.
    for (int i = 0; i < 12; ++i) s.transforms.push_back(transform({}, 1.0f + 0.37f * i));
    s.hasFinal = true;
    s.finalTransform = transform({{"linear", 1}});
    all.push_back({"twelve transforms and a final without colour", s, 15});
  }
  {
    FlameState s;
    s.transforms = {transform({}, 1), transform({{"sinusoidal", 1}}, 2), transform({}, 1)};
    // With the plain weights 1, 2, 1, the choice after transform 0 has the weights 1 * 0, 2 * 1, 1
    // * 3 = 0, 2, 3. After transform 1 they are 1, 0, 1.
    s.transforms[0].xaos = {0, 1, 3};
    s.transforms[1].xaos = {1, 0};     // the third entry is missing: 1
    s.transforms[2].xaos = {0, 0, 0};  // leaves nothing: the plain weights
    s.transforms[2].opacity = 0.5f;
    all.push_back({"xaos", s, 3});
  }
  return all;
}

// The weights of the choice that follows transform `previous` (-1: none yet).
std::vector<double> weightsAfter(const FlameState& state, int previous) {
  std::vector<double> weights, row;
  for (const FlameTransform& t : state.transforms) weights.push_back(t.weight);
  // The first pass after an upload has no earlier choice, so xaos has nothing to act on and the
  // plain weights hold.
  if (previous < 0) return weights;
  const std::vector<float>& xaos = state.transforms[previous].xaos;
  bool anyLeft = false;
  for (size_t j = 0; j < weights.size(); ++j) {
    // A missing entry counts as 1 and a negative one as 0, so no weight is turned negative by its
    // factor.
    row.push_back(weights[j] * (j < xaos.size() ? std::max(0.0f, xaos[j]) : 1.0f));
    anyLeft = anyLeft || row.back() > 0;
  }
  // A row with nothing above 0 would leave no transform to choose, so the plain weights stand in
  // for it.
  return anyLeft ? row : weights;
}

// A flame transform as the reference applies it, with the colour it takes.
ifsref::FlameStep stepOf(const FlameTransform& t, double colour, int menuVariation) {
  // The map and the affine part become a single matrix here, while the post map stays apart,
  // because the blend of variations comes between them. The colour is a parameter because its
  // default differs: an ordinary transform's depends on its index, the final one's does not.
  ifsref::FlameStep step;
  double map[16], affine[16];
  ifsref::transformMatrix(t.map, map);
  ifsref::affineMatrix(t.affine, affine);
  ifsref::multiplyMatrices(map, affine, step.matrix);
  for (const flameprogram::Term& term : flameprogram::blendOf(t, menuVariation))
    step.blend.push_back({term.variation, term.weight});
  step.colour = colour;
  step.colourSpeed = t.colourSpeed;
  step.opacity = t.opacity;
  step.hasPost = t.hasPost;
  ifsref::affineMatrix(t.post, step.post);
  return step;
}

// The reference steps of every transform, from the system's own twelve values and attributes.
std::vector<ifsref::FlameStep> referenceSteps(const IfsSystem& ifs, int menuVariation) {
  // Read back from the system and not from the case, because setTransforms changes the system's
  // transforms after the state is set. Call this after setTransforms, or the matrices will be
  // those of other maps.
  const FlameState state = ifs.flameState();
  const int n = static_cast<int>(state.transforms.size());
  std::vector<ifsref::FlameStep> steps;
  for (int i = 0; i < n; ++i) {
    const FlameTransform& t = state.transforms[i];
    steps.push_back(stepOf(t, t.colour.value_or(defaultTransformColour(i, n)), menuVariation));
  }
  return steps;
}

// The tolerance is absolute near 0 and relative for large values: 2e-4 at a reference of 0, 2e-3
// at 9. A NaN on either side compares false and so counts as a mismatch.
bool near(double gpu, double reference) {
  return std::fabs(gpu - reference) <= 2e-4 * (1 + std::fabs(reference));
}

// One ill-conditioned term is enough to rule out the whole blend, whatever its weight, since its
// error goes into the sum. The point must already be mapped by the step's matrix, as that is what
// the variations receive.
bool illConditioned(const ifsref::FlameStep& step, ifsref::Vec3 mapped) {
  for (const auto& term : step.blend)
    if (ifsref::isIllConditioned(term.first, mapped)) return true;
  return false;
}

// A particle with its packed fourth component taken apart: c is the colour alone and hidden the
// level of hiding, from 0 to 255.
struct Decoded {
  double x, y, z, c, hidden;
};

Decoded decode(const ifsref::Particle& p) {
  // The fourth component: colour + 2 hidden, plus 512 (k + 1) for the transform k of a flame
  // with xaos.
  const double pair = std::floor(p.c / 2);
  // For colour 0.25, hiding 3 and k = 1 the component is 0.25 + 6 + 1024 = 1030.25. Then pair is
  // 515, the colour 1030.25 - 1030 = 0.25, and the hiding 515 mod 256 = 3.
  return Decoded{p.x, p.y, p.z, p.c - 2 * pair, std::fmod(pair, 256)};
}

void expectMatch(const Decoded& gpu, const ifsref::FlameParticle& expected, const char* what,
                 size_t particle) {
  // A hidden particle's colour shares its float with 2 k: a few ulps of 2 k + 1 go.
  EXPECT_NEAR(gpu.c, expected.c, 1e-5 + 2.4e-7 * (expected.hidden + 1))
      << what << " colour, particle " << particle;
  // The level is a whole number rounded from a fraction, so the float and double results may fall
  // on either side of a step: one level of difference is allowed.
  EXPECT_NEAR(gpu.hidden, expected.hidden, 1) << what << " hiding, particle " << particle;
  EXPECT_TRUE(near(gpu.x, expected.x) && near(gpu.y, expected.y) && near(gpu.z, expected.z))
      << what << " particle " << particle << ": gpu (" << gpu.x << ", " << gpu.y << ", " << gpu.z
      << ") reference (" << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// For each case the GPU makes two passes and the reference predicts each from the particles the
// GPU held before it. The order of the setup matters: state, program, transforms, positions, and
// only then the reading of buffers and reference steps.
TEST(IfsFlame, MatchesCpuReference) {
  IfsSystem& ifs = ifstest::system(gridWidth, gridHeight);
  unsigned caseSeed = 5;
  for (const FlameCase& c : cases()) {
    SCOPED_TRACE(c.name);
    ifs.setFlameState(c.state);
    const int n = static_cast<int>(c.state.transforms.size());
    ifs.buildUpdateProgram(c.menuVariation, n);
    ASSERT_TRUE(inside(ifs).flameMain);
    ifstest::setTransforms(ifs, caseSeed++, 0.3f, 0.8f);
    ifstest::scatterPositions(ifs, 11u + caseSeed);
    const std::vector<uint8_t> bytes = ifstest::randomBytes(ifs);
    std::vector<ifsref::Particle> previous = ifstest::particlesOf(
        ifstest::readBuffer(inside(ifs).particleBuffers[0], gridWidth, gridHeight));
    const std::vector<ifsref::FlameStep> steps = referenceSteps(ifs, c.menuVariation);
    // The transform each particle took last, kept on the CPU for the xaos weights. It starts at -1
    // because the positions have just been uploaded.
    std::vector<int> previousChoice(previous.size(), -1);
    // The 0 only fills the field when the final transform has no colour; applyFinal is told of
    // that case by a flag of its own.
    const ifsref::FlameStep final =
        stepOf(c.state.finalTransform, c.state.finalTransform.colour.value_or(0), c.menuVariation);

    size_t compared = 0, total = 0;
    std::vector<int> taken(n, 0);
    int pass = 0;
    // The random step index is the time plus the passes since the upload, so the two passes use 3
    // + 0 = 3 and 70001 + 1 = 70002.
    for (int time : {3, 70001}) {
      ifs.iterate(time);
      std::vector<ifsref::Particle> gpu = ifstest::particlesOf(ifstest::readBuffer(
          inside(ifs).particleBuffers[inside(ifs).currentIndex], gridWidth, gridHeight));
      std::vector<ifsref::Particle> drawn;
      if (c.state.hasFinal)
        drawn = ifstest::particlesOf(ifstest::readBuffer(
            inside(ifs).finalBuffers[inside(ifs).currentIndex], gridWidth, gridHeight));
      for (int row = 0; row < gridHeight; ++row)
        for (int column = 0; column < gridWidth; ++column) {
          const size_t i = static_cast<size_t>(row) * gridWidth + column;
          const ifsref::StepChoice choice =
              ifsref::predictWeightedChoice(bytes, gridWidth, gridHeight, column, row, time + pass,
                                            weightsAfter(c.state, previousChoice[i]));
          // Recorded before the ill-conditioned particles are skipped: the next pass needs the
          // choice of every particle, compared or not, to find its xaos weights.
          previousChoice[i] = choice.transform;
          ++taken[choice.transform];
          const ifsref::Particle& p = previous[i];
          const ifsref::FlameStep& step = steps[choice.transform];
          const ifsref::FlameParticle expected = ifsref::stepFlame(p, step, choice.secondRoot);
          ++total;
          if (illConditioned(step, ifsref::applyMatrix(step.matrix, {p.x, p.y, p.z}))) continue;
          ++compared;
          expectMatch(decode(gpu[i]), expected, "state", i);
          if (!c.state.hasFinal) continue;
          // The final transform is checked from the GPU's own iterated particle, not from the
          // expected one, so the error of the step does not add to that of the final transform.
          const Decoded iterated = decode(gpu[i]);
          const ifsref::FlameParticle fromGpu{iterated.x, iterated.y, iterated.z, iterated.c,
                                              iterated.hidden};
          expectMatch(decode(drawn[i]),
                      ifsref::applyFinal(fromGpu, final, !c.state.finalTransform.colour, choice),
                      "drawn", i);
        }
      // Going on from the GPU's result keeps the rounding of one pass out of the next comparison,
      // and lets a particle skipped in this pass be compared in the next.
      previous = gpu;
      ++pass;
    }
    // Guards against a test that passes by skipping: at least 24 of the 48 particle steps must
    // have been compared.
    EXPECT_GE(compared * 2, total) << "too few well-conditioned particles to compare";
  }
  // The system may serve the next test too, so it goes back to three default transforms. The check
  // below also shows that the plain program returns once the attributes do.
  ifs.setFlameState(FlameState{{FlameTransform(), FlameTransform(), FlameTransform()}});
  ifs.buildUpdateProgram(3, 3);
  EXPECT_FALSE(inside(ifs).flameMain);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// Seeding passes skip the final transform: undrawn passes followed by two whole ones leave the
// particles and both final buffers exactly as whole passes do.
TEST(IfsFlame, UndrawnPassesEndAsWholePasses) {
  IfsSystem& ifs = ifstest::system(gridWidth, gridHeight);
  const std::vector<FlameCase> all = cases();
  const auto withFinal =
      std::find_if(all.begin(), all.end(), [](const FlameCase& c) { return c.state.hasFinal; });
  ASSERT_NE(withFinal, all.end());
  ifs.setFlameState(withFinal->state);
  ifs.buildUpdateProgram(withFinal->menuVariation,
                         static_cast<int>(withFinal->state.transforms.size()));
  ifstest::setTransforms(ifs, 17, 0.3f, 0.8f);
  // Both runs scatter from the same seed and make five passes with the same times, so they end at
  // the same buffer index and may be compared bit for bit.
  auto buffersAfter = [&](int undrawn) {
    ifstest::scatterPositions(ifs, 23);
    // With three undrawn passes, passes 3 and 4 are whole. Two are needed because each writes one
    // of the two final buffers; after a single one the other would still hold an older picture.
    for (int pass = 0; pass < 5; ++pass)
      if (pass < undrawn)
        ifs.iterateUndrawn(pass);
      else
        ifs.iterate(pass);
    std::vector<std::vector<float>> buffers;
    for (OffscreenBuffer* buffer : {inside(ifs).particleBuffers[inside(ifs).currentIndex],
                                    inside(ifs).finalBuffers[0], inside(ifs).finalBuffers[1]})
      buffers.push_back(ifstest::readBuffer(buffer, gridWidth, gridHeight));
    return buffers;
  };
  EXPECT_EQ(buffersAfter(3), buffersAfter(0));
  ifs.setFlameState(FlameState{{FlameTransform(), FlameTransform(), FlameTransform()}});
  ifs.buildUpdateProgram(3, 3);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// A step that goes past 1e10 or to NaN starts the particle again in the cube [-1, 1]^3, hidden
// for that step; the particles whose step stays finite move as the map says.
TEST(IfsFlame, BadPointsStartAgainUndrawn) {
  IfsSystem& ifs = ifstest::system(gridWidth, gridHeight);
  const struct {
    const char* name;
    float scale;
  } cases[] = {{"past 1e10", 1e12f}, {"far past", 3e38f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlameState state;
    state.transforms = {transform({{"linear", 1}}), transform({{"linear", 1}})};
    // Only x is scaled and both transforms are alike, so the outcome does not depend on which one
    // a particle takes, and y shows whether the map was followed.
    for (FlameTransform& t : state.transforms) t.affine[0] = c.scale;
    state.transforms[1].colourSpeed = 0.25f;  // not the plain colour rule: the flame's own main
    ifs.setFlameState(state);
    ifs.buildUpdateProgram(0, 2);
    ASSERT_TRUE(inside(ifs).flameMain);
    for (IfsTransform& t : ifs.transformSets[0]) t = IfsTransform();
    ifstest::scatterPositions(ifs, 29u);
    const std::vector<ifsref::Particle> before = ifstest::particlesOf(
        ifstest::readBuffer(inside(ifs).particleBuffers[0], gridWidth, gridHeight));
    ifs.iterate(5);
    const std::vector<ifsref::Particle> after = ifstest::particlesOf(ifstest::readBuffer(
        inside(ifs).particleBuffers[inside(ifs).currentIndex], gridWidth, gridHeight));
    int restarted = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      const Decoded p = decode(after[i]);
      // At a scale of 1e12 a particle is bad when |x| is above 0.01. The negated comparison also
      // counts a NaN as bad.
      const bool bad = !(std::fabs(c.scale * before[i].x) <= 1e10);
      if (bad) {
        ++restarted;
        EXPECT_LE(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), 1.0) << i;
        EXPECT_EQ(p.hidden, 255) << i;
      } else {
        EXPECT_NEAR(p.y, before[i].y, 1e-6) << i;
        EXPECT_EQ(p.hidden, 0) << i;
      }
    }
    // Makes sure that the restart was really exercised: more than 12 of the 24 particles must have
    // taken it.
    EXPECT_GT(restarted, static_cast<int>(after.size()) / 2);
  }
  ifs.setFlameState(FlameState{{FlameTransform(), FlameTransform(), FlameTransform()}});
  ifs.buildUpdateProgram(3, 3);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// Attributes at their defaults keep the plain program, and the state reads back as set.
TEST(IfsFlame, DefaultAttributesKeepThePlainProgram) {
  IfsSystem& ifs = ifstest::system(gridWidth, gridHeight);
  FlameState state;
  state.transforms.resize(3);
  // Values written out but equal to what would hold anyway: swirl at weight 1 is the menu's
  // variation 3, and the colour is the default of transform 2 of 3. Neither may bring in the
  // flame's own main.
  state.transforms[1].variationWeights = {{"swirl", 1}};
  state.transforms[2].colour = defaultTransformColour(2, 3);
  ifs.setFlameState(state);
  ifs.buildUpdateProgram(3, 3);
  EXPECT_FALSE(inside(ifs).flameMain);
  ifs.buildUpdateProgram(12, 3);
  EXPECT_TRUE(inside(ifs).flameMain) << "transform 1 keeps swirl while the menu says ex";
  const FlameState back = ifs.flameState();
  ASSERT_EQ(back.transforms.size(), 3u);
  EXPECT_EQ(back.transforms[1].variationWeights.at("swirl"), 1.0f);
  EXPECT_FALSE(back.hasFinal);
  ifs.setFlameState(FlameState{{FlameTransform(), FlameTransform(), FlameTransform()}});
  ifs.buildUpdateProgram(3, 3);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// A file that cannot be opened reads as an empty string, with no error here.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An update source with one variation beyond the field's (x, y times its parameter, 0.5 by
// default) is offered after them, alone and in a blend with its parameter set, from a working
// directory whose shaders/ holds that source.
TEST(IfsFlame, SourceVariationBeyondTheSixteenIsSelectable) {
  IfsSystem& ifs = ifstest::system(gridWidth, gridHeight);
  char home[4096];
  ASSERT_TRUE(getcwd(home, sizeof home));
  // NOTE: a folder of this process's own: test runs of other checkouts share the parent.
  const std::string directory =
      testing::TempDir() + "extra_variation_run-" + std::to_string(getpid());
  mkdir(directory.c_str(), 0755);
  mkdir((directory + "/shaders").c_str(), 0755);
  {
    // The block closes the stream, so the whole source is on disk before loadVariationNames reads
    // it. Both inputs are relative paths and must be read before the change of directory.
    std::ofstream out(directory + "/shaders/update_ifs.vesk");
    // NOTE: an implementation must come before the code that calls it.
    std::string source = readText("shaders/update_ifs.vesk");
    // The marker must match the shader's text exactly: if find fails, insert throws
    // std::out_of_range.
    source.insert(source.find("uniform Variation variation;"),
                  readText("tests/fixtures/shaders/extra_variation.vesk"));
    out << source;
  }
  // Taken before the new names are loaded: added variations come after the known ones, so the old
  // count is the index of the first of them.
  const int halfway = static_cast<int>(variationNameList().size());
  ASSERT_EQ(chdir(directory.c_str()), 0);
  ASSERT_TRUE(loadVariationNames("shaders/update_ifs.vesk"));
  ASSERT_EQ(variationIndexByName("halfway"), halfway);

  // The last three fields are the expected factors. Halfway multiplies x and y by share and leaves
  // z alone, so the second case gives 0.25 * 1 + 0.5 = 0.75 for x and y, and 1 + 0.5 = 1.5 for z.
  struct Case {
    const char* name;
    std::map<std::string, float> blend;
    std::map<std::string, float> parameters;
    double halfwayWeight, linearWeight, share;
  };
  const Case cases[] = {{"from the menu", {}, {}, 1, 0, 0.5},
                        {"in a blend, with its parameter",
                         {{"halfway", 1}, {"linear", 0.5f}},
                         {{"halfway_share", 0.25f}},
                         1,
                         0.5,
                         0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlameState state;
    state.transforms = {transform(c.blend), transform(c.blend)};
    for (FlameTransform& t : state.transforms) t.variationParameters = c.parameters;
    ifs.setFlameState(state);
    ifs.buildUpdateProgram(halfway, 2);
    ifstest::setTransforms(ifs, 21, 0.3f, 0.8f);
    // Fixed values from -0.3 to 0.3 in place of random ones; they reach the GPU only with
    // uploadPositions below.
    for (size_t k = 0; k < inside(ifs).positions.size(); ++k)
      inside(ifs).positions[k] = 0.1f * (k % 7) - 0.3f;
    ifs.uploadPositions();
    std::vector<ifsref::Particle> before = ifstest::particlesOf(
        ifstest::readBuffer(inside(ifs).particleBuffers[0], gridWidth, gridHeight));
    ifs.iterate(5);
    std::vector<ifsref::Particle> after = ifstest::particlesOf(ifstest::readBuffer(
        inside(ifs).particleBuffers[inside(ifs).currentIndex], gridWidth, gridHeight));
    const std::vector<uint8_t> bytes = ifstest::randomBytes(ifs);
    for (int row = 0; row < gridHeight; ++row)
      for (int column = 0; column < gridWidth; ++column) {
        const size_t i = static_cast<size_t>(row) * gridWidth + column;
        // The plain program and the flame's own main turn the random bytes into a choice in
        // different ways, so the prediction must follow the program that was built. The weights 1,
        // 1 are those of the two transforms.
        const int chosen =
            inside(ifs).flameMain
                ? ifsref::predictWeightedChoice(bytes, gridWidth, gridHeight, column, row, 5,
                                                {1, 1})
                      .transform
                : ifsref::predictChoice(bytes, gridWidth, gridHeight, column, row, 5, 2).transform;
        double matrix[16];
        ifsref::transformMatrix(ifs.transformSets[0][chosen], matrix);
        const ifsref::Vec3 m = ifsref::applyMatrix(matrix, {before[i].x, before[i].y, before[i].z});
        const double scale = c.share * c.halfwayWeight + c.linearWeight;
        const double weightZ = c.halfwayWeight + c.linearWeight;
        EXPECT_TRUE(near(after[i].x, scale * m.x) && near(after[i].y, scale * m.y) &&
                    near(after[i].z, weightZ * m.z))
            << "particle " << i << ": gpu (" << after[i].x << ", " << after[i].y << ", "
            << after[i].z << ")";
      }
  }
  // The working directory belongs to the whole process, so it is restored before anything else.
  // The file goes before its folders, as rmdir removes only empty ones, and the names are then
  // loaded again from the usual source.
  ASSERT_EQ(chdir(home), 0);
  std::remove((directory + "/shaders/update_ifs.vesk").c_str());
  rmdir((directory + "/shaders").c_str());
  rmdir(directory.c_str());
  loadVariationNames("shaders/update_ifs.vesk");
  ifs.setFlameState(FlameState{{FlameTransform(), FlameTransform(), FlameTransform()}});
  ifs.buildUpdateProgram(3, 3);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

}  // namespace
