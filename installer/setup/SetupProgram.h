#pragma once
// The Setup program's two modes: a copy marked as uninstaller runs the uninstall flow and never shows the wizard,
// even when it still carries a bundle; any other copy shows the wizard until it closes.

#include <string>

#include "installer/Installer.h"

namespace zt::setup {

// Needs the application object; returns the program's exit status.
int RunSetupProgram(const std::string& executable = kOwnExecutable);

}  // namespace zt::setup
