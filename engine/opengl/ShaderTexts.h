#pragma once
// The GLSL texts built into the program, by name (names compare without regard to case).

#include <string_view>

namespace zt {

// Raises EReadError "Resource NAME not found" for a name that is not there.
std::string_view FindShaderText(std::string_view name);

}  // namespace zt
