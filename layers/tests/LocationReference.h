#pragma once
// The location tests' yardstick: the committed mpmath script (tests/data/location_reference.py) run over the
// cases of one test, and the exact text forms of binary numbers it reads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/tests/TestEnvironment.h"
#include "layers/Mapping.h"

namespace zt::test {

// "b<m>:<e>": exactly m * 2^e.
inline std::string ExactNumber(long double value) {
  if (value == 0) return "b0:0";
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(value), &exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  return std::string("b") + (value < 0 ? "-" : "") + std::to_string(mantissa) + ":" + std::to_string(exponent - 64);
}

// "d<text>": a decimal text as it stands; "r<text>": its reciprocal.
inline std::string DecimalNumber(const std::string& text) { return "d" + text; }
inline std::string ReciprocalNumber(const std::string& text) { return "r" + text; }

// One line of fields per case line of Input (mode "mapper" or "corners").
inline std::vector<std::vector<std::string>> LocationReference(const std::string& mode, const std::string& input) {
  TScratchFolder folder;
  const std::string in = folder.Write("cases.txt", input), out = folder.Path("reference.txt");
  const std::string command =
      "/usr/bin/python3 '" ZT_TEST_DATA "/location_reference.py' " + mode + " '" + in + "' '" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream lines(out);
  std::vector<std::vector<std::string>> result;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    result.emplace_back();
    for (std::string field; fields >> field;) result.back().push_back(field);
  }
  return result;
}

// A location in the texts a user could type, and the virtual size it is seen at.
struct TLocationTexts {
  std::int32_t Width, Height;
  std::string CenterR, CenterI, Magnification, Angle, Stretch, Skew;
};

inline void SetLocation(TMapping& mapping, const TLocationTexts& l) {
  mapping.SetVirtualWidth(l.Width);
  mapping.SetVirtualHeight(l.Height);
  mapping.Magnification().SetValue(l.Magnification);
  mapping.Center().SetValue(l.CenterR, l.CenterI);
  mapping.Angle().SetValue(l.Angle);
  mapping.Stretch().SetValue(l.Stretch);
  mapping.Skew().SetValue(l.Skew);
}

}  // namespace zt::test
