// The particle state rules: the reset draws its box from the shared generator, the upload
// fills both particle buffers and vertex array 0 and resets the indices, iterate alternates
// the buffers, and the copies land in vertex array currentIndex only.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "ifs_fixture.h"
#include "ifs/ifs_probe.h"

namespace {

constexpr int gridWidth = 4, gridHeight = 3;

class IfsStateTest : public testing::Test {
 protected:
  void SetUp() override {
    ifs = &ifstest::system(gridWidth, gridHeight);
    // One transform that only moves particles by +0.25 in x, with the linear variation.
    ifs->buildUpdateProgram(0, 1);
    ifstest::setTranslations(*ifs, {{0.25f, 0, 0}});
  }
  void TearDown() override { EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR)); }

  std::vector<float> buffer(int index) {
    return ifstest::readBuffer(inside(ifs).particleBuffers[index], gridWidth, gridHeight);
  }
  // positions as RGBA texels, x shifted by dx, alpha 1.
  std::vector<float> uploaded(float dx = 0) const {
    std::vector<float> texels;
    for (size_t i = 0; i < inside(ifs).positions.size(); i += 3)
      texels.insert(texels.end(), {inside(ifs).positions[i] + dx, inside(ifs).positions[i + 1],
                                   inside(ifs).positions[i + 2], 1});
    return texels;
  }
  void setPositions(float base) {
    for (size_t i = 0; i < inside(ifs).positions.size(); ++i)
      inside(ifs).positions[i] = base + 0.01f * i;
  }

  IfsSystem* ifs = nullptr;
};

struct ResetBox {
  float size[3], origin[3];
};

TEST_F(IfsStateTest, ResetDrawsTheBoxFromTheSharedGeneratorAndUploadsIt) {
  const ResetBox boxes[] = {
      {{2, 2, 2}, {-1, -1, -1}},  // key 'r': the cube
      {{2, 2, 0}, {-1, -1, 0}},   // key 'R': the square in z = 0
      {{0, 0, 0}, {0, 0, 0}},     // every particle at the origin
  };
  for (const ResetBox& box : boxes) {
    srand(11);
    ifs->resetParticles(box.size[0], box.size[1], box.size[2], box.origin[0], box.origin[1],
                        box.origin[2]);
    srand(11);
    for (size_t i = 0; i < inside(ifs).positions.size(); i += 3) {
      float u1 = randomUnit(), u2 = randomUnit(), u3 = randomUnit();
      ASSERT_EQ(inside(ifs).positions[i], box.origin[0] + box.size[0] * u2)
          << "x of particle " << i / 3;
      ASSERT_EQ(inside(ifs).positions[i + 1], box.origin[1] + box.size[1] * u1)
          << "y of particle " << i / 3;
      ASSERT_EQ(inside(ifs).positions[i + 2], box.origin[2] + box.size[2] * u3)
          << "z of particle " << i / 3;
    }
    EXPECT_EQ(buffer(0), uploaded());
    EXPECT_EQ(buffer(1), uploaded());
    EXPECT_EQ(ifstest::readVertexArray(inside(ifs).vertexArrays[0]), uploaded());
  }
}

TEST_F(IfsStateTest, IterateAlternatesTheBuffers) {
  setPositions(-0.5f);
  ifs->uploadPositions();
  ASSERT_EQ(inside(ifs).currentIndex, 0);
  ASSERT_EQ(inside(ifs).previousIndex, 1);

  ifs->iterate(0);  // from buffer 0 into buffer 1
  EXPECT_EQ(inside(ifs).currentIndex, 1);
  EXPECT_EQ(inside(ifs).previousIndex, 0);
  EXPECT_EQ(buffer(0), uploaded());
  std::vector<float> first = buffer(1);

  ifs->iterate(1);  // from buffer 1 into buffer 0
  EXPECT_EQ(inside(ifs).currentIndex, 0);
  EXPECT_EQ(inside(ifs).previousIndex, 1);
  EXPECT_EQ(buffer(1), first);
  std::vector<float> second = buffer(0);

  // One transform, of colour 0: each step moves x by 0.25 and the colour halfway to 0.
  std::vector<float> expectedFirst = uploaded(0.25f), expectedSecond = uploaded(0.5f);
  for (size_t i = 0; i < first.size(); ++i) {
    bool colour = i % 4 == 3;
    EXPECT_NEAR(first[i], colour ? 0.5f : expectedFirst[i], 1e-6) << "texel value " << i;
    EXPECT_NEAR(second[i], colour ? 0.25f : expectedSecond[i], 1e-6) << "texel value " << i;
  }
}

TEST_F(IfsStateTest, UploadResetsTheIndicesAndVertexArrayZero) {
  setPositions(0.1f);
  ifs->uploadPositions();
  ifs->iterate(0);
  ifs->copyToVertexArray();
  ASSERT_EQ(inside(ifs).currentIndex, 1);

  setPositions(-0.3f);
  ifs->uploadPositions();
  EXPECT_EQ(inside(ifs).currentIndex, 0);
  EXPECT_EQ(inside(ifs).previousIndex, 1);
  EXPECT_EQ(buffer(0), uploaded());
  EXPECT_EQ(buffer(1), uploaded());
  EXPECT_EQ(ifstest::readVertexArray(inside(ifs).vertexArrays[0]), uploaded());
}

TEST_F(IfsStateTest, CopiesLandInVertexArrayCurrentIndex) {
  setPositions(0.2f);
  ifs->uploadPositions();
  std::vector<float> upload = uploaded();

  ifs->iterate(0);
  ifs->copyToVertexArray();
  std::vector<float> first = buffer(1);
  EXPECT_EQ(ifstest::readVertexArray(inside(ifs).vertexArrays[1]), first);
  EXPECT_EQ(ifstest::readVertexArray(inside(ifs).vertexArrays[0]), upload);

  ifs->iterate(1);
  ifs->copyToVertexArray();
  EXPECT_EQ(ifstest::readVertexArray(inside(ifs).vertexArrays[0]), buffer(0));
  EXPECT_EQ(ifstest::readVertexArray(inside(ifs).vertexArrays[1]), first);

  // The expand pass (trailLength 1) gives the newest positions too.
  ifs->iterate(2);
  ifs->expandToVertexArray();
  EXPECT_EQ(ifstest::readVertexArray(inside(ifs).vertexArrays[1]), buffer(1));
}

TEST_F(IfsStateTest, ReadBackGivesTheNewestPositions) {
  setPositions(0.3f);
  ifs->uploadPositions();
  ifs->iterate(0);
  ifs->readBackPositions();
  std::vector<float> newest = buffer(1);
  for (size_t i = 0; i < inside(ifs).positions.size(); ++i)
    EXPECT_EQ(inside(ifs).positions[i], newest[i / 3 * 4 + i % 3]) << "value " << i;
}

// The line vertices' target is made by the first expand pass, not with the system: the points
// and the render never hold it. Then the expand pass gives the newest positions.
TEST(IfsConstruction, TheLineTargetWaitsForTheFirstLines) {
  constexpr int width = 6, height = 2;
  // NOTE: a system of its own; the shared ones may have drawn lines in earlier tests. Never
  // destroyed, as the shared ones are not: it stays reachable until the process has ended.
  srand(ifstest::systemSeed);
  static IfsSystem* const ifs = new IfsSystem(width, height, 4);
  EXPECT_EQ(inside(ifs).expandBuffer, nullptr);
  ifs->buildUpdateProgram(0, 1);
  ifs->resetParticles(2, 2, 2, -1, -1, -1);
  ifs->iterate(0);
  ifs->copyToVertexArray();
  EXPECT_EQ(inside(ifs).expandBuffer, nullptr);

  ifs->iterate(1);
  ifs->expandToVertexArray();
  OffscreenBuffer* expand = inside(ifs).expandBuffer;
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->width(), width);
  EXPECT_EQ(expand->height(), height);
  const std::vector<float> newest =
      ifstest::readBuffer(inside(ifs).particleBuffers[0], width, height);
  EXPECT_EQ(ifstest::readVertexArray(inside(ifs).vertexArrays[0]), newest);
  ifs->iterate(2);
  ifs->expandToVertexArray();
  EXPECT_EQ(inside(ifs).expandBuffer, expand) << "made once";
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

// Each palette texture holds its decoded image in level 0, with the mipmap chain below it.
TEST(IfsConstruction, PaletteTexturesHoldTheirImages) {
  IfsSystem& ifs = ifstest::system(gridWidth, gridHeight);
  ASSERT_EQ(inside(ifs).paletteTextures.size(), size_t(IfsSystem::paletteCount));
  for (int i = 0; i < IfsSystem::paletteCount; ++i) {
    RgbImage image(1, 1);
    read_png_rgb((std::string("textures/") + IfsSystem::paletteNames[i] + ".png").c_str(), image);
    ASSERT_GT(image.width, 1) << IfsSystem::paletteNames[i];

    glBindTexture(GL_TEXTURE_2D, inside(ifs).paletteTextures[i]);
    GLint width = 0, height = 0, nextWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &nextWidth);
    EXPECT_EQ(width, image.width);
    EXPECT_EQ(height, image.height);
    EXPECT_EQ(nextWidth, std::max(1, image.width / 2));

    std::vector<unsigned char> texels(image.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, image.pixels) << IfsSystem::paletteNames[i];
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(testgl::drainErrors(), GLenum(GL_NO_ERROR));
}

}  // namespace
