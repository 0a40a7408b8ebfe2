// Setup: one program in two modes. A copy marked as uninstaller runs the uninstall flow and ends without a window
// of its own; otherwise the wizard installs the bundle appended to the program. It takes no arguments.

#include <QApplication>

#include "controls/UserInterfaceServices.h"
#include "installer/Uninstaller.h"
#include "installer/setup/SetupForm.h"
#include "installer/setup/SetupUninstaller.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName("Setup");
  const zt::TUserInterfaceServices services;
  if (zt::IsUninstallerMode()) return zt::setup::RunUninstaller();
  zt::setup::TMainForm form;
  if (form.Terminated()) return form.ExitCode();
  form.show();
  const int result = QApplication::exec();
  return form.Terminated() ? form.ExitCode() : result;
}
