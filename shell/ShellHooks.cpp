#include "shell/ShellHooks.h"

namespace zt {

TShellHooks& ShellHooks() {
  static TShellHooks hooks;
  return hooks;
}

void ReportStartupStep(TStartupStep step) {
  if (ShellHooks().OnStartupStep) ShellHooks().OnStartupStep(step);
}

}  // namespace zt
