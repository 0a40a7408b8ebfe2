#pragma once
// A fuzz target's check of what must hold for every input: a broken one stops the run at once, where libFuzzer
// keeps the input (and a replay test fails with it).

namespace zt {

inline void FuzzCheck(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace zt
