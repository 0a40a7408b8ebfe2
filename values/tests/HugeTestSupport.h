#pragma once
// Helpers of the arbitrary-precision tests: the reference tables written by tests/data/make_huge_reference.py,
// their value notation, and the operand generator both sides share.

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/HugeFloatMath.h"

namespace zt::test {

// A value whose exponent, sign and flags a test may set directly.
class THugeTestValue : public THugeFloatMath {
 public:
  using THugeFloatMath::THugeFloatMath;
  void SetState(int exponent, bool isSigned, THugeFlags flags = hfFinite) {
    FExponent = exponent;
    FSigned = isSigned;
    FFlags = flags;
  }
};

// The decimals that give a limb count (the precisions the tables use).
inline int DecimalsFor(int count) {
  switch (count) {
    case 4: return 19;
    case 6: return 30;
    case 12: return 100;
    case 106: return 1000;
    default: return 16384;
  }
}

inline std::unique_ptr<THugeTestValue> NewValue(int count) {
  return std::make_unique<THugeTestValue>(THugeSize{DecimalsFor(count), count});
}

// "<sign><exponent>:<hex limbs, most significant first>", missing low limbs zero; "NAN", "+INF", "-INF".
inline std::unique_ptr<THugeTestValue> ParseValue(const std::string& text, int count) {
  auto value = NewValue(count);
  if (text == "NAN" || text == "+INF" || text == "-INF") {
    value->SetState(0, text[0] == '-', text == "NAN" ? hfNaN : hfInfinite);
    return value;
  }
  const std::size_t colon = text.find(':');
  for (int i = 0; i < count; ++i) value->SetDigit(i, 0);
  const std::string limbs = text.substr(colon + 1);
  for (std::size_t k = 0; k * 8 < limbs.size(); ++k)
    value->SetDigit(count - 1 - int(k), THugeLimb(std::stoul(limbs.substr(k * 8, 8), nullptr, 16)));
  value->SetState(std::stoi(text.substr(1, colon - 1)), text[0] == '-');
  return value;
}

inline std::string FormatValue(const THugeFloatBase& value) {
  if (value.IsNaN()) return "NAN";
  if (value.IsInf()) return value.Signed() ? "-INF" : "+INF";
  std::string text = (value.Signed() ? "-" : "+") + std::to_string(value.Exponent()) + ":";
  char limb[9];
  for (int i = value.Count() - 1; i >= 0; --i) {
    std::snprintf(limb, sizeof limb, "%08X", value.GetDigit(i));
    text += limb;
  }
  return text;
}

// splitmix64, as in the generator.
class TSplitMix {
 public:
  explicit TSplitMix(std::uint64_t seed) : FState(seed) {}
  std::uint64_t Next() {
    FState += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = FState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t FState;
};

// A random operand: plain, carry-chain, sparse or edge-limb patterns, the top limb non-zero.
inline std::unique_ptr<THugeTestValue> Operand(TSplitMix& rng, int count, int exponentLow, int exponentHigh) {
  auto value = NewValue(count);
  const std::uint64_t kind = rng.Next() % 4;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t r = rng.Next();
    const THugeLimb low = THugeLimb(r);
    const int select = int((r >> 32) & 3);
    const THugeLimb edges[4] = {0, 0xFFFFFFFFu, 0x80000000u, low};
    const THugeLimb limbs[4] = {low, select ? 0xFFFFFFFFu : low, select ? 0u : low, edges[select]};
    value->SetDigit(i, limbs[kind]);
  }
  if (value->TopDigit() == 0) value->SetDigit(count - 1, 1);
  const bool isSigned = (rng.Next() & 1) == 1;
  const int exponent = exponentLow + int(rng.Next() % std::uint64_t(exponentHigh - exponentLow + 1));
  value->SetState(exponent, isSigned);
  return value;
}

// The lines of a reference table, comments skipped, each split at blanks.
inline std::vector<std::vector<std::string>> ReadTable(const std::string& name) {
  std::ifstream file(std::string(ZT_TEST_DATA) + "/" + name);
  EXPECT_TRUE(file.good()) << name;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string field; fields >> field;) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// |value - reference| / |reference| in units of 2^(-32 (n - 1)), n being value's limb count: the relative
// resolution of a value whose top limb is as small as it can be. An error of a few of these units leaves every
// limb but the last one right. With absoluteBelowOne the error of a reference below 1 is taken against 1 (for
// results whose method promises absolute precision only, as a logarithm near 1 does).
inline long double RelativeError(const THugeFloatBase& value, const THugeFloatBase& reference,
                                 bool absoluteBelowOne = false) {
  THugeTestValue difference(THugeSize{reference.Decimals(), reference.Count()});
  difference.Assign(value);
  difference.Subtract(reference);
  if (difference.IsZero()) return 0;
  THugeTestValue mantissa(THugeSize{reference.Decimals(), reference.Count()});
  mantissa.Assign(reference);
  if (absoluteBelowOne && reference.Exponent() < 0) mantissa.AssignInt(1);
  difference.SetState(difference.Exponent() - (mantissa.Exponent() - value.Count() + 1), false);
  mantissa.SetState(0, false);
  return difference.GetFloat() / mantissa.GetFloat();
}

}  // namespace zt::test
