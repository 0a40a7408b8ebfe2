#pragma once
// The set-up of the user's document folders at every start of the desktop program. A folder setting that is empty
// gets the folder at its default place, filled with the documents built into the program (the "SETUP_DOCUMENTS"
// bundle); a folder that is set but gone is made again the same way once the user agrees. The first run also
// picks the default parameter file, takes the presets of the newest earlier version and records the user's name.
//
// A folder that cannot be made or filled keeps its former setting (so the next start tries again), and the run
// shows one warning naming each such folder with its error.
//
// Main thread only; runs before any window but message boxes exists.

#include <string>
#include <vector>

#include "foundation/files/FileTypes.h"
#include "foundation/Object.h"

namespace zt {

inline constexpr char kSetupDocumentsResource[] = "SETUP_DOCUMENTS";
inline constexpr char kRepairQuestion[] =
    "One or more of Zentrovarium's document folders is not set correctly.\n"
    "Do you want Zentrovarium to repair its document folders?\n\n(Click Yes if you are unsure.)";
inline constexpr char kSetupFailedMessage[] = "Zentrovarium could not set up these document folders:";
inline constexpr char kSetupRetryMessage[] = "It will try again the next time it starts.";
// The file and entry a first run makes the default parameters.
inline constexpr char kExampleParameterFile[] = "Examples.zpr";
inline constexpr char kExampleParameterEntry[] = "Default";

// The user's answer to the repair question, asked at most once a run.
enum class TSetupConfirmation { scUnknown, scConfirmed, scForbidden };

class TAutoSetup : public TObject {
 public:
  void Execute();

 private:
  bool ConfirmRepair(const std::string& folder);
  // The folder to store: Folder itself when it exists or the user refuses the repair, otherwise the new folder
  // made and filled with the component, or Folder again when that failed.
  std::string EnsureFolder(const std::string& folder, const std::string& componentName, bool inApplicationData);
  void SetupFolder(TFolderType type, const std::string& componentName, bool inApplicationData);
  void SetupPublicFolder();
  void SetupFolders();
  void SetupDefaults();
  void MigratePresets();
  void SetupOwner();
  void ReportFailures();

  TSetupConfirmation FConfirmation = TSetupConfirmation::scUnknown;
  std::vector<std::string> FFailures;  // "folder: error" lines of this run
};

void RunAutoSetup();

// Extracts the component ComponentName of the built-in documents into Path with the bundle's own file time.
// Raises what the bundle reader raises.
void InstallSetupComponent(const std::string& componentName, const std::string& path);

// "Zentrovarium 6": the folder of this major version inside the documents and application-data folders.
std::string ProductFolderName();

// The system folder an earlier major version's settings name; empty when they name none.
std::string EarlierSystemFolder(int majorVersion);

}  // namespace zt
