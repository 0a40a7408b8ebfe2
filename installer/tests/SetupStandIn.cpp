// A headless stand-in for the Setup program, for the end-to-end tests. With a bundle appended it either installs
// the bundle's "Program" component into PREFIX/app and writes its uninstaller there, or (with --setup) runs the
// whole installation from the bundle's "Setup.ini" with the wizard's choices given on the command line; as the
// uninstaller it writes, it undoes the installation and deletes itself.
//   SetupStandIn [--machine-settings FILE] PREFIX    (installer; prints "maxrss KB" when done)
//   SetupStandIn [--machine-settings FILE] --setup [--folder DIR] [--no-start-menu] [--no-desktop]
//                [--deselect ITEM] [--owner NAME]
//       (prints the progress and status texts, and the uninstaller written when the installation failed; every
//        question whether to retry a file is answered Cancel)
//   Uninstall [--machine-settings FILE]              (uninstaller; exit status 3 when something stayed)

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "installer/Installer.h"
#include "installer/Registry64.h"
#include "installer/SetupInstaller.h"
#include "installer/Uninstaller.h"

namespace {

class TPrintedProgress : public zt::ISetupProgress {
 public:
  void SetProgress(int percent) override { std::printf("progress %d\n", percent); }
  void SetStatusText(const std::string& text) override { std::printf("status %s\n", text.c_str()); }
};

int RunSetup(const std::vector<std::string>& options) {
  zt::TSetupInstaller setup;
  setup.State().ShortcutChoice = {true, true};
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& option = options[i];
    const bool hasValue = i + 1 < options.size();
    if (option == "--folder" && hasValue) {
      setup.SetProgramFolder(options[++i]);
    } else if (option == "--no-start-menu") {
      setup.State().ShortcutChoice.StartMenu = false;
    } else if (option == "--no-desktop") {
      setup.State().ShortcutChoice.Desktop = false;
    } else if (option == "--owner" && hasValue) {
      setup.State().OwnerName = options[++i];
    } else if (option == "--deselect" && hasValue) {
      const std::string& name = options[++i];
      for (int index = 0; index < setup.BundleItemCount(); ++index)
        if (setup.BundleItem(index).Name == name) setup.BundleItem(index).Selected = false;
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  setup.OnAskRetry = [](const std::string& message) {
    std::printf("question %s\n", message.c_str());
    return false;
  };
  TPrintedProgress progress;
  try {
    setup.Install(progress);
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    if (!setup.UninstallerFileName().empty()) std::printf("uninstaller %s\n", setup.UninstallerFileName().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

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
    if (next < argc && std::string(argv[next]) == "--setup")
      return RunSetup(std::vector<std::string>(argv + next + 1, argv + argc));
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
