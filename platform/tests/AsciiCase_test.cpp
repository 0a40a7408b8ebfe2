/*
 * Checks that comparing, prefix matching and ordering of text fold only the letters A to Z and
 * leave other bytes exact.
 */
#include "platform/AsciiCase.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(SameTextAscii("Program Files", "PROGRAM files"));
  EXPECT_FALSE(SameTextAscii("Caf\xC3\xA9", "CAF\xC3\x89"));  // UTF-8 letters compare exactly
  EXPECT_FALSE(SameTextAscii("[", "{"));                     // no folding outside A-Z
  EXPECT_TRUE(StartsWithTextAscii("Fractal1", "fractal"));
  EXPECT_FALSE(StartsWithTextAscii("Frac", "fractal"));
}

TEST(AsciiCase, OrdersAsTheLowerCaseFormsOrder) {
  struct TCase {
    const char* A;
    const char* B;
    bool Less;
  };
  // The underscore (0x5F) lies between 'Z' and 'a', so folding to upper case would wrongly put
  // "_x" after "ax". Texts equal but for case are not less.
  const TCase cases[] = {
      {"if", "IFE", true},   {"IFE", "if", false}, {"Else", "else", false}, {"b", "A", false},
      {"A", "b", true},      {"", "a", true},      {"a", "", false},        {"_x", "ax", true},  // '_' < 'a'
  };
  for (const TCase& c : cases) EXPECT_EQ(LessTextAscii(c.A, c.B), c.Less) << c.A << " < " << c.B;
}

}  // namespace
}  // namespace zt
