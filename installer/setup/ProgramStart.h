#pragma once
// Starting things for the user at the end of the setup, without a shell: a document opened by the desktop's
// "xdg-open" (found on PATH), and a program started directly in its own folder. Neither waits for what it started.

#include <string>

namespace zt::setup {

// Raise ESetupError "Could not start '%s'." when the process cannot be started.
void OpenWithShell(const std::string& document);
void StartProgram(const std::string& program, const std::string& workingFolder);

}  // namespace zt::setup
