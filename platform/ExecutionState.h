#pragma once
// Whether the system must stay awake (no sleep while a long render runs). Linux desktops offer this through
// session services that a headless calculation server may lack, so the layer records the requested state
// and makes no system call; the counting of requests happens above it.

namespace zt::platform {

// Continuous and system-required when Required, continuous only otherwise.
void SetSystemRequired(bool required);
bool SystemRequired();

}  // namespace zt::platform
