#pragma once
// Python reference models for tests of compiled code (free of GoogleTest): the model reads one case a line on its
// standard input and prints one integer per case (an iteration count).

#include <cstdint>
#include <string>
#include <vector>

namespace zt::testing {

// Runs the model script (a path) over Input and returns the integers it printed; empty when it cannot run.
std::vector<std::int32_t> RunCountModel(const std::string& script, const std::string& input);

}  // namespace zt::testing
