#pragma once
// TSetupUninstaller, the uninstaller's dialog flow: a copy of Setup marked as uninstaller asks once whether to
// remove the product, replays its install log, says how that went and deletes itself. It shows message boxes
// only, never a window of its own.
//
// Main thread only; one object serves one run.

#include <memory>
#include <string>

#include "installer/Installer.h"
#include "installer/SetupInstaller.h"

namespace zt {
class TUninstaller;
}

namespace zt::setup {

class TSetupUninstaller {
 public:
  // Reads the uninstall data of Executable; a failure leaves the constructor before anything is shown. Rights are
  // probed in ProgramFiles, where installations of this user go.
  explicit TSetupUninstaller(std::string executable = kOwnExecutable,
                             std::string programFiles = InstallProgramFilesFolder());
  ~TSetupUninstaller();
  TSetupUninstaller(const TSetupUninstaller&) = delete;
  TSetupUninstaller& operator=(const TSetupUninstaller&) = delete;

  const std::string& ProductName() const { return FProductName; }
  enum class TResult { Removed, Kept, ItemsLeft };
  // Asks, removes and reports. Kept: nothing was changed (no rights, or the user said No).
  TResult Execute();

 private:
  std::unique_ptr<TUninstaller> FUninstaller;
  std::string FProductName;
  std::string FProgramFiles;
};

// The uninstaller mode of the program: runs the flow; the exit status is 0 when the product was removed, 1 when
// the uninstall data could not be read or the user kept it, 3 when items were left.
int RunUninstaller(const std::string& executable = kOwnExecutable);

}  // namespace zt::setup
