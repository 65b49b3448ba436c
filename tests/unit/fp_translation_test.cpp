// The FP1.0 to ARB_fragment_program translation alone, without GL.
#include <gtest/gtest.h>

#include <string>

#include "platform/translation.h"

TEST(FpTranslation, NumbersInEveryFormThatPrintfWritesAreAccepted) {
  // Covers a sign, exponents of either sign, and a point with no digit before or after it.
  for (const char* number : {"0", "-0.5", "3", "1e-05", "-2.5e+10", "6.10352e-05", ".5", "7."}) {
    // The rest of the program stays the same, so a failure in one case comes from its number.
    const std::string text =
        std::string("!!FP1.0\nMULH H2, f[TEX0], {") + number + "}.x;\nMOVH o[COLH].xyz, H2;\nEND\n";
    const platform::FpTranslation translation =
        platform::translateFp10(text.c_str(), static_cast<int>(text.size()));
    EXPECT_TRUE(translation.ok) << number << " stops at " << translation.errorPosition;
  }
}
