#pragma once
// Whether the system must stay awake (no sleep while a long render runs). Linux desktops offer this through
// session services that a headless calculation server may lack, so the layer records the requested state and
// hands each change to a hook that the user interface installs; the counting of requests happens above it.

#include <functional>

namespace zt::platform {

// Continuous and system-required when Required, continuous only otherwise.
void SetSystemRequired(bool required);
bool SystemRequired();

// Hears every SetSystemRequired (main thread); nullptr removes it. The desktop program asks its session to stay
// awake through it.
void SetSystemRequiredHook(std::function<void(bool required)> hook);

}  // namespace zt::platform
