// The render dialog's checks when Render is pressed, and the queueing of its jobs afterwards.

#include <dirent.h>
#include <unistd.h>

#include <QApplication>
#include <climits>
#include <filesystem>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/MessageDialogs.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "foundation/files/Paths.h"
#include "document/RenderManager.h"
#include "shell/render/RenderDialog.h"
#include "shell/render/RenderDialogTexts.h"
#include "shell/render/RenderSpace.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

constexpr double kMegabyte = 1048576;
// The share is large enough to matter at ordinary sizes: 1920 by 1080 pixels at 32 bytes come to
// about 63.3 MB.
constexpr double kBlurBytesPerPixel = 32;
constexpr double kUsableMemory = 0.9;

// The characters a file name cannot hold where names travel between systems.
constexpr std::string_view kInvalidNameChars = "\"*/:<>?\\|";

// A file of Folder is named Stem, anything, Extension (compared with case, hidden files included).
bool MatchingFileExists(const std::string& folder, const std::string& stem, const std::string& extension) {
  // An empty folder comes from a name without a directory part, so the current directory is
  // searched, which is where such a name would lead.
  DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    // The length test keeps the stem and the extension from sharing characters. For "a.b.b" the
    // stem is "a.b" and the extension ".b"; a file "a.b" begins and ends the right way, but its 3
    // characters are fewer than the 5 required, so it does not match.
    if (name.size() >= stem.size() + extension.size() && name.starts_with(stem) && name.ends_with(extension)) {
      found = true;
      break;
    }
  }
  // The loop is left by break instead of a return, so the directory is closed whether or not a
  // match was found.
  closedir(directory);
  return found;
}

// An absolute name in a writable folder whose last part a file can carry; nothing is created to find out.
bool IsCreatableFileName(const std::string& fileName) {
  // The empty test has to come first, since front() on an empty string is undefined.
  if (fileName.empty() || fileName.front() != '/') return false;
  const fs::path path(fileName);
  const std::string name = path.filename().string();
  // A name ending in a slash has an empty last part and is turned down here. NAME_MAX counts
  // bytes, as name.size() does, so letters of several bytes use up the limit sooner.
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX ||
      name.find_first_of(kInvalidNameChars) != std::string::npos)
    return false;
  std::error_code error;
  const fs::path folder = path.parent_path();
  // The overload with an error code reports a missing folder as false instead of throwing. Adding
  // an entry to a directory takes both write and search permission, hence the two flags.
  return fs::is_directory(folder, error) && access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

// QDialog's accept() and reject() both end here. Returning without the base call keeps the dialog
// open, so a failed check lets the user correct the input; any result other than Accepted skips
// the checks.
void TRenderForm::done(int result) {
  if (result == QDialog::Accepted) {
    // A value typed just before Render counts.
    for (QLineEdit* line : findChildren<QLineEdit*>())
      if (auto* edit = dynamic_cast<TAdvEdit*>(line)) edit->CommitPendingInput();
    // Pending input must be committed before this call, because the checks read the edits' texts
    // and the values in FValues.
    if (!CanClose()) return;
  }
  QDialog::done(result);
}

// The caller still has to return false itself. The focus moves after the message, and only to a
// control that is visible at the moment.
void TRenderForm::Refuse(const std::string& message, QWidget* control) {
  AdvMessageDlg(message, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  if (control != nullptr && control->isVisible()) control->setFocus();
}

// Only the OK button, under whatever caption it is given, counts as consent; any other way of
// closing the message returns false and sends the user back to Control, if there is one.
bool TRenderForm::Ask(const std::string& message, const std::string& caption, QWidget* control, bool confirmation) {
  const TModalResult answer =
      AdvMessageDlgEx(message, confirmation ? TMsgDlgType::mtConfirmation : TMsgDlgType::mtWarning,
                      {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, {caption});
  if (answer == mrOk) return true;
  if (control != nullptr && control->isVisible()) control->setFocus();
  return false;
}

// The three refreshes run in this order because each uses the one before: the checked titles enter
// FPixelSize, which enters FEstimated, and the checks below read these results. The first check
// that fails ends the run, so the user sees one problem at a time.
bool TRenderForm::CanClose() {
  CollectCheckedTitles();
  UpdatePixelSize();
  UpdateEstimate();
  const bool parameterFile = FValues.Mode == TRenderMode::rmParameterFile;
  if (parameterFile ? !CheckParameterFile() : !CheckDestinationFile()) return false;
  if (!CheckSizes() || !CheckResources()) return false;
  // The folder is made only now that nothing keeps the dialog open any more.
  if (parameterFile) {
    const std::string folder = DestinationFolder();
    std::error_code error;
    // The conditions are evaluated from left to right: an existing folder passes at once, an empty
    // text is caught before front() looks at it, and a relative path is refused before anything is
    // created.
    if (!fs::is_directory(folder, error) &&
        (folder.empty() || folder.front() != '/' || !fs::create_directories(folder, error) || error)) {
      Refuse("The directory '" + folder + "' could not be created.", FDestinationFolderInput);
      return false;
    }
  }
  TFolderConfiguration* folders = ConfigManager() != nullptr ? &ConfigManager()->Folder() : nullptr;
  if (folders != nullptr && folders->RememberExportFolder()) {
    // In parameter file mode the parent is remembered, not the folder itself: for
    // "/home/a/renders/set1" that is "/home/a/renders". In the other mode it is the folder holding
    // the file.
    const std::string folder = parameterFile ? fs::path(FValues.DestinationFolder).parent_path().string()
                                             : fs::path(FValues.DestinationFile).parent_path().string();
    folders->SetFolders(TFolderType::foExport, folder);
  }
  return true;
}

bool TRenderForm::CheckParameterFile() {
  // The decoded paths are stored in FValues before they are judged, because AddToRenderQueue later
  // hands over FValues and not the texts.
  FValues.ParameterFile = ParameterFile();
  FValues.DestinationFolder = DestinationFolder();
  std::error_code error;
  if (FValues.ParameterFile.empty() || !fs::is_regular_file(FValues.ParameterFile, error)) {
    Refuse("Please enter the name of an existing parameter file.", FParameterFileInput);
    return false;
  }
  // In this mode FPixelSize is a multiple of the number of checked titles, so no checked title
  // makes it 0. This relies on CanClose having refreshed it first.
  if (FPixelSize == 0) {
    Refuse("Please select at least one parameter set to render.", FFileSelectInput);
    return false;
  }
  // A folder that does not exist yet is no obstacle here; CanClose creates it after the remaining
  // checks.
  if (fs::is_directory(FValues.DestinationFolder, error))
    return Ask("The destination folder already exists.\nDo you want to replace existing files in this folder?",
               "Replace", FDestinationFolderInput, true);
  return true;
}

bool TRenderForm::CheckDestinationFile() {
  FValues.DestinationFile = DestinationFile();
  const fs::path path(FValues.DestinationFile);
  const std::string extension = path.extension().string();
  const std::string stem = path.filename().string().substr(0, path.filename().string().size() - extension.size());
  // Stem and extension are compared separately so that numbered files count too: "pic.png" finds
  // "pic.png" as well as "pic0001.png". An unrelated "picture.png" also matches, which is why the
  // question only says "might".
  if (!stem.empty() && MatchingFileExists(path.parent_path().string(), stem, extension))
    return Ask("The destination file(s) might already exist.\nDo you want to replace them?", "Replace",
               FDestinationFileInput, true);
  if (!IsCreatableFileName(FValues.DestinationFile)) {
    Refuse("Please enter a valid destination file first.", FDestinationFileInput);
    return false;
  }
  return true;
}

bool TRenderForm::CheckSizes() {
  std::int64_t width = RenderWidth(), height = RenderHeight();
  // Where a part of the image can be rendered alone, the limit applies to one tile: 20000 pixels
  // in 4 columns are judged as 5000. Otherwise tiles save nothing and the whole size is judged.
  if (FValues.TilesEnabled && FIsRenderAllowed) {
    width /= FValues.HorTiles;
    height /= FValues.VerTiles;
  }
  // The limits a render job's header is checked against when the job is taken up.
  if (!IsRenderWindowAllowed(width, height)) {
    Refuse("The size of the image (or the size of individual tiles) exceeds 2 GB.\nEither decrease the size, or "
           "split the image into more tiles.",
           FWidthInput);
    return false;
  }
  // Every tile needs at least one pixel in each direction, so a width of 3 cannot take 4 columns.
  // If both directions fail, the focus goes to the columns.
  if (FValues.TilesEnabled && (FValues.Width < FValues.HorTiles || FValues.Height < FValues.VerTiles)) {
    Refuse("The image is too small to be split into this many tiles.",
           FValues.Width < FValues.HorTiles ? FHorTilesInput : FVerTilesInput);
    return false;
  }
  if (!FValues.PortionEnabled) return true;
  const TRect& portion = FValues.Portion;
  const struct {
    std::int32_t Low, High;
    const char *Order, *Size;
    QWidget* Control;
  } edges[] = {
      {portion.Left, portion.Right, "The left edge of the portion to be rendered must be smaller than the right edge.",
       "The width of the portion to be rendered must not exceed 100000 pixels.", FLeftInput},
      {portion.Top, portion.Bottom, "The top edge of the portion to be rendered must be smaller than the bottom edge.",
       "The height of the portion to be rendered must not exceed 100000 pixels.", FTopInput},
  };
  for (const auto& edge : edges) {
    // Equal edges are refused as well, since they enclose no pixels.
    if (edge.Low >= edge.High) {
      Refuse(edge.Order, edge.Control);
      return false;
    }
    // The difference is taken in 64 bits, because edges such as -2000000000 and 2000000000 lie
    // further apart than 32 bits can hold.
    if (static_cast<std::int64_t>(edge.High) - edge.Low > kMaxPixels) {
      Refuse(edge.Size, edge.Control);
      return false;
    }
  }
  return true;
}

// Nothing here is refused outright: each doubt is put as a question, and the first Cancel ends the
// check. Several questions may follow one another for the same job.
bool TRenderForm::CheckResources() {
  if ((FEstimated > FAvailableDestination || FEstimated > FAvailableSystem) &&
      !Ask("Zentrovarium might run out of disk space in the destination folder or the system folder while "
           "rendering.\nDo you want to continue anyway?",
           "Continue", nullptr))
    return false;
  if (FValues.ShowAnimation && FValues.MotionBlur != TMotionBlurChoice::mcOff) {
    // The cast makes the whole product floating point; in 32-bit integers large sizes would
    // overflow.
    const double needed = static_cast<double>(RenderWidth()) * RenderHeight() * kBlurBytesPerPixel / kMegabyte;
    // Total memory is cut to whole megabytes before nine tenths of it are taken: 8192 MB count as
    // 7372.8 MB.
    const double available =
        static_cast<double>(RenderSpaceQueries().TotalMemory() / static_cast<std::int64_t>(kMegabyte)) * kUsableMemory;
    if (available < needed &&
        !Ask("Zentrovarium might run out of memory when performing motion blur at this size.\nDo you want to "
             "continue anyway?",
             "Continue", nullptr))
      return false;
    if (FValues.TilesEnabled &&
        !Ask("Motion blur will not be calculated accurately when the image is split into tiles.\nYou should either "
             "disable motion blur or uncheck the Split into tiles option.\n\nDo you want to continue anyway?",
             "Continue", nullptr))
      return false;
  }
  if (FValues.TilesEnabled && !FIsRenderAllowed &&
      !Ask("This fractal cannot be split into tiles efficiently because it uses formulas\n(such as Flame Fractals) "
           "that do not allow rendering a portion of the image only.\nYou should uncheck the Split into tiles "
           "option.\n\nDo you want to continue anyway?",
           "Continue", nullptr))
    return false;
  return true;
}

void TRenderForm::AddToRenderQueue() {
  // QDialog::done sets result(), so this has an effect only after the dialog was closed with all
  // checks passed.
  if (result() != QDialog::Accepted) return;
  // The qualifier is needed: inside the class the member of the same name hides the free function.
  zt::AddToRenderQueue(FValues, RenderManager());
  ShowRenderQueueWindow();
}

}  // namespace zt
