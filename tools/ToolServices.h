#pragma once
// Fills the shell's slots for the tool windows (shell/ToolWindowServices.h) with what this library offers. Called
// by the program's entry once, before the main form exists. Main thread only.

namespace zt {

void InstallToolWindowServices();

}  // namespace zt
