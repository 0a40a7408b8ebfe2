// A headless stand-in for the Setup program, for the end-to-end tests. With a bundle appended it installs the
// bundle's "Program" component into PREFIX/app and writes its uninstaller there; as that uninstaller it undoes
// the installation and deletes itself.
//   SetupStandIn [--machine-settings FILE] PREFIX    (installer; prints "maxrss KB" when done)
//   Uninstall [--machine-settings FILE]              (uninstaller; exit status 3 when something stayed)

#include <cstdio>
#include <string>
#include <sys/resource.h>

#include "installer/Installer.h"
#include "installer/Registry64.h"
#include "installer/Uninstaller.h"

int main(int argc, char** argv) {
  int next = 1;
  if (argc > 2 && std::string(argv[1]) == "--machine-settings") {
    zt::SetMachineSettingsFile(argv[2]);
    next = 3;
  }
  try {
    if (zt::IsUninstallerMode()) {
      zt::TUninstaller uninstaller;
      const bool removed = uninstaller.Execute();
      uninstaller.WriteSelfDeleteBatch();
      return removed ? 0 : 3;
    }
    if (next >= argc) {
      std::fprintf(stderr, "usage: %s [--machine-settings FILE] PREFIX\n", argv[0]);
      return 2;
    }
    const std::string app = std::string(argv[next]) + "/app/";
    zt::TInstaller installer;
    installer.InstallComponent("Program", app, 0);
    installer.InstallEmptyFolder(app + "Data/", true);
    installer.InstallRegistryKey(zt::TRegistryRootKey::rkLocalMachine, "Software\\Zentrovarium Test\\6.0",
                                 zt::TInstallRegistrySection::ir32BitRegistry);
    installer.CreateUninstaller(app + "Uninstall", "Zentrovarium Test 6", "Zentrovarium Test 6.0", "Zentrovarium Test");
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("maxrss %ld\n", usage.ru_maxrss);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
