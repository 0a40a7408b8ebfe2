#pragma once
// The install half of the formula library update: TFormulaInstaller puts the files of a downloaded archive (or one
// downloaded file) into the public formula folder. Files are installed by their names, folders in the archive are
// dropped: a name already in the public folder tree is replaced where it lies, a new name goes to the public
// folder itself. A name that exists outside the public folder is the user's own copy and is never touched. A
// local file newer than the library's is replaced only when the user agrees. The files keep the archive's times,
// so a later update compares against them. Each run writes "Formula Update Log.txt" in the public folder.
//
// Names that could lead elsewhere are refused: absolute names, ".." components, empty names and names without the
// extension of a formula kind (except the library's "Ratings.txt"). Every file is written under a temporary name
// in its folder and renamed over the target once its data are complete and their CRC-32 is right.
//
// The questions go to the owner's callbacks (message boxes in the dialog). Used on the user-interface thread;
// the folder lists reflect the folders when the installer was created.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/FileTypes.h"
#include "foundation/files/LogFile.h"

namespace zt {

class TFormulaRatings;
class TZipEntry;

enum class TFormulaInstallConfirmation { fiConfirm, fiYesToAll, fiNoToAll };

// The buttons of the replace question.
enum class TReplaceAnswer { raYes, raNo, raNoToAll, raYesToAll };

enum class TInstallMessageKind { imInformation, imWarning };

class TFormulaInstaller {
 public:
  static constexpr const char* kLogFileName = "Formula Update Log.txt";
  // A download that is no ZIP archive, or one cut short: nothing of it is installed.
  static constexpr const char* kNotAFormulaArchiveMessage =
      "The downloaded file is not a complete formula archive. No formulas have been updated.";

  // Asks whether to replace a newer local file (buttons Yes, No, No to All, Yes to All).
  using TAskReplace = std::function<TReplaceAnswer(const std::string& question)>;
  // Asks a Yes/No question; true for Yes.
  using TAskYesNo = std::function<bool(const std::string& question)>;
  // Shows a message with an OK button.
  using TShowMessage = std::function<void(TInstallMessageKind kind, const std::string& text)>;
  // The folder configured for a kind, with a trailing delimiter.
  using TFolders = std::function<std::string(TFolderType)>;
  // Opens a document with the desktop's program for it.
  using TOpenDocument = std::function<void(const std::string& fileName)>;

  // Scans the formula folders. Folders: by default the folder settings; Ratings: reloaded after an install, by
  // default the program's.
  explicit TFormulaInstaller(TFolders folders = {}, TFormulaRatings* ratings = nullptr);

  // Installs every entry of the ZIP archive, writes the log, shows the summary (whose Yes opens the log) and
  // reloads the ratings. Errors (a damaged archive, a target that cannot be written) propagate; files installed
  // before stay.
  void Install(const std::string& fileName);
  // Installs one downloaded file under the name it has in the library and confirms it; a name that a private
  // copy holds is not installed (a warning says so). A name that IsFormulaFileName refuses raises
  // EDownloadFormulasError; a failed copy raises its error and leaves the target as it was.
  void InstallSingleFile(const std::string& downloadedFileName, const std::string& actualFileName);

  TAskReplace OnAskReplace;
  TAskYesNo OnAskShowLog;
  TShowMessage OnMessage;
  // By default "xdg-open".
  TOpenDocument OnOpenDocument;

  int Added() const { return FAdded; }
  int Replaced() const { return FReplaced; }
  int Skipped() const { return FSkipped; }
  const std::string& LogFileName() const { return FLogFileName; }

 private:
  struct TPublicFile {
    std::string Name;
    std::string Path;  // its folder, with a trailing delimiter
  };

  void Scan(const std::string& folder, bool isPublic);
  bool IsPrivate(const std::string& name) const;
  const TPublicFile* FindPublic(const std::string& name) const;
  void ProcessEntry(const TZipEntry& entry);
  bool ConfirmReplace(const TZipEntry& entry, const std::string& target);
  bool LiesInPublicFolder(const std::string& target) const;
  // Creates the public folder when it is missing; raises an error when none is configured.
  void CreatePublicFolder() const;

  int FAdded = 0;
  TFormulaInstallConfirmation FConfirmation = TFormulaInstallConfirmation::fiConfirm;
  std::vector<std::string> FDiscarded;
  std::string FLogFileName;
  TLogFile FLog;
  std::vector<std::string> FPrivateFiles;  // sorted without regard to ASCII case
  std::string FPublicFolder;
  std::vector<TPublicFile> FPublicFiles;
  TFormulaRatings* FRatings;
  int FReplaced = 0;
  int FSkipped = 0;
};

}  // namespace zt
