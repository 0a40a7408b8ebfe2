#pragma once
// The float modes the code generator's tests run their programs in, and the mode their float variables are
// addressed in.

#include <gtest/gtest.h>

#include <string>

namespace zt::test {

// Where floats are computed: SSE2 code on doubles, the x87 stack on doubles (64-bit significands, rounded where
// they are stored), extended precision, and arbitrary precision, which has tests of its own.
enum class TMode { SSE2, X87Double, Extended, Huge };
inline constexpr TMode kModes[] = {TMode::SSE2, TMode::X87Double, TMode::Extended};

inline const char* ModeName(TMode mode) {
  switch (mode) {
    case TMode::SSE2: return "SSE2";
    case TMode::X87Double: return "x87 double";
    case TMode::Extended: return "extended";
    default: return "arbitrary precision";
  }
}

// The mode the test programs' float variables are addressed in.
inline TMode GMode = TMode::SSE2;

// One pass of a test in a mode: the variables are that mode's, failures name it (and detail), and the mode is SSE2
// again when the pass ends.
class TModeScope {
 public:
  explicit TModeScope(TMode mode, const std::string& detail = "")
      : Trace(__FILE__, __LINE__, ModeName(mode) + detail) {
    GMode = mode;
  }
  ~TModeScope() { GMode = TMode::SSE2; }
  TModeScope(const TModeScope&) = delete;
  TModeScope& operator=(const TModeScope&) = delete;

 private:
  ::testing::ScopedTrace Trace;
};

}  // namespace zt::test
