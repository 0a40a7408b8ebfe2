#pragma once
// Helpers the adapter kinds share. User-interface thread only.

#include <cstdint>
#include <string>

#include "tools/adapters/AnimationAdapters.h"

namespace zt {

// Adds a new adapter to the current group, when one is set.
void AddToCurrentAdapterGroup(const TInterfacePtr<IAnimationAdapter>& adapter);

// The text as an integer; raises EConvertError "'%s' is not a valid integer value" for anything else.
std::int32_t AdapterTextToInt(const std::string& text);

}  // namespace zt
