/*
 * Forwards each call to the implementation registered at that moment, and does nothing while there
 * is none.
 */
#include "shell/ShellHooks.h"

namespace zt {

void ReportStartupStep(TStartupStep step) {
  if (IStartupSteps* steps = Registered<IStartupSteps>()) steps->StepReached(step);
}

void ShowHelpPage(const std::string& path) {
  if (IHelpPages* help = Registered<IHelpPages>()) help->ShowHelpPage(path);
}

}  // namespace zt
