// Setup: installs the product from the bundle appended to this program, or, as the uninstaller the installation
// left, removes it again. It takes no arguments.

#include <QApplication>

#include "controls/UserInterfaceServices.h"
#include "installer/setup/SetupProgram.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const zt::TUserInterfaceServices services;
  return zt::setup::RunSetupProgram();
}
