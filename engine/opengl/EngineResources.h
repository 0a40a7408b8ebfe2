#pragma once
// The data built into the engine by name, as a program's resources: the selection images of the accelerated
// display (PNG), made into byte arrays by the build. Names compare without regard to case. A program (or a test)
// may add resources of its own at start-up, before any thread looks one up.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zt {

using TResourceBytes = std::span<const std::uint8_t>;

// The bytes of resource Name; nothing when there is none.
std::optional<TResourceBytes> FindEngineResource(std::string_view name);
// Adds (or replaces) a resource for the rest of the run; Name and Bytes must stay valid as long.
void AddEngineResource(std::string_view name, TResourceBytes bytes);

}  // namespace zt
