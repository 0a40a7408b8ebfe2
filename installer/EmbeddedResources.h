#pragma once
// Data blobs linked into a program under a name (the build's zt_embed_bundle), found by that name at run time.
// The build emits, for each blob, one record into the "zt_resources" section; the linker gathers them.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zt {

// One record as the generated assembler lays it out.
struct TEmbeddedResource {
  const char* Name;
  const std::uint8_t* Data;
  std::uint64_t Size;
};

// The blob of that name (compared exactly); empty when the program carries none.
std::optional<std::span<const std::uint8_t>> FindEmbeddedResource(std::string_view name);

}  // namespace zt
