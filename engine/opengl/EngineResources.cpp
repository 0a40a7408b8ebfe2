/*
 * Finds engine resources by name, ignoring case: those added at run time are searched first and so
 * hide a built-in one of the same name. Added entries live in one list that lookup and adding
 * share under its mutex; the built-in table is read without the lock.
 */
#include "engine/opengl/EngineResources.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace zt {

namespace {

struct TEngineResource {
  // Only a view is kept, so the characters of an added name must outlive its entry.
  std::string_view Name;
  TResourceBytes Bytes;
};

// The build's table: kBuiltInResources.
#include "engine/EngineResourceData.inc"

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

struct TAddedResources {
  std::mutex Section;
  std::vector<TEngineResource> Resources;
};

TAddedResources& AddedResources() {
  static TAddedResources added;
  return added;
}

}  // namespace

std::optional<TResourceBytes> FindEngineResource(std::string_view name) {
  {
    TAddedResources& added = AddedResources();
    std::lock_guard lock(added.Section);
    for (const TEngineResource& resource : added.Resources)
      if (SameName(resource.Name, name)) return resource.Bytes;
  }
  for (const TEngineResource& resource : kBuiltInResources)
    if (SameName(resource.Name, name)) return resource.Bytes;
  return std::nullopt;
}

void AddEngineResource(std::string_view name, TResourceBytes bytes) {
  TAddedResources& added = AddedResources();
  std::lock_guard lock(added.Section);
  // Dropping the older entry first keeps added names unique, so the latest addition wins.
  std::erase_if(added.Resources, [name](const TEngineResource& resource) { return SameName(resource.Name, name); });
  added.Resources.push_back({name, bytes});
}

}  // namespace zt
