#include "installer/EmbeddedResources.h"

// Defined by the linker when some object has a "zt_resources" section; null in a program without resources.
extern "C" {
extern const zt::TEmbeddedResource __start_zt_resources[] __attribute__((weak));
extern const zt::TEmbeddedResource __stop_zt_resources[] __attribute__((weak));
}

namespace zt {

std::optional<std::span<const std::uint8_t>> FindEmbeddedResource(std::string_view name) {
  if (__start_zt_resources == nullptr || __stop_zt_resources == nullptr) return std::nullopt;
  for (const TEmbeddedResource* resource = __start_zt_resources; resource < __stop_zt_resources; ++resource)
    if (name == resource->Name) return std::span<const std::uint8_t>(resource->Data, resource->Size);
  return std::nullopt;
}

}  // namespace zt
