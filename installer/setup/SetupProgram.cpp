/*
 * Chooses between the uninstall flow and the wizard, and turns the outcome into the exit status.
 */
#include "installer/setup/SetupProgram.h"

#include <QApplication>

#include "installer/Uninstaller.h"
#include "installer/setup/SetupForm.h"
#include "installer/setup/SetupUninstaller.h"

namespace zt::setup {

int RunSetupProgram(const std::string& executable) {
  if (IsUninstallerMode(executable)) return RunUninstaller(executable);
  QApplication::setApplicationDisplayName("Setup");
  TMainForm form(executable);
  // The event loop never starts for a form that terminated while it was being created.
  if (form.Terminated()) return form.ExitCode();
  form.show();
  const int result = QApplication::exec();
  return form.Terminated() ? form.ExitCode() : result;
}

}  // namespace zt::setup
