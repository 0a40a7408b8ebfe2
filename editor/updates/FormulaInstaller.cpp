/*
 * Sorts the files already in the formula folders into private names and public files, then brings
 * library files into the public folder according to these two lists. The constructor fills and
 * sorts the lists; the installs only read them. Install passes the archive's entries one by one to
 * ProcessEntry, which refuses, skips, adds or replaces and keeps log and counters.
 * InstallSingleFile makes the same lookups for one file, but asks nothing and reports through
 * OnMessage. Both resolve the target against the public folder before they write, so that folder
 * has to be created first.
 */
#include "editor/updates/FormulaInstaller.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "editor/updates/FormulaDownload.h"
#include "editor/updates/ZipReader.h"
#include "formula/entries/FormulaRatings.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/SafeFileStream.h"
#include "platform/AsciiCase.h"
#include "platform/ProcessStart.h"

namespace zt {
namespace {

constexpr double kSecondsPerDay = 86400;

// Sorting and the binary search in IsPrivate must use this same order, or names would be missed.
struct TLessText {
  bool operator()(const std::string& a, const std::string& b) const { return LessTextAscii(a, b); }
};

// The seconds since the epoch of a local date and time.
std::time_t LocalUnixTime(TDateTime dateTime) {
  std::tm local{};
  DecodeDate(dateTime, local.tm_year, local.tm_mon, local.tm_mday);
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  // The fraction of the day is rounded, not cut off, because most times have no exact binary
  // fraction: 0.75 gives 64800 seconds, which is 18:00:00. A fraction that rounds up to 86400
  // gives hour 24, which mktime carries into the next day.
  const auto seconds = std::lround((dateTime - std::floor(dateTime)) * kSecondsPerDay);
  local.tm_hour = static_cast<int>(seconds / 3600);
  local.tm_min = static_cast<int>(seconds / 60 % 60);
  local.tm_sec = static_cast<int>(seconds % 60);
  // With -1 mktime finds out itself whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

TDateTime LocalDateTime(std::time_t seconds) {
  std::tm local{};
  ::localtime_r(&seconds, &local);
  // A leap second (tm_sec 60) is taken as 59.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
}

// Names that could put a file anywhere but in the public folder, or a file that is no part of a formula library.
bool IsRefusedName(const TZipEntry& entry) {
  const std::string name = entry.Name();
  if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos) return true;
  // Walks the components between slashes of either kind, so "a/../b" is refused while "a..b"
  // passes. After the last component start becomes size + 1, which ends the loop.
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return !IsFormulaFileName(entry.FileName()) &&
         !SameTextAscii(entry.FileName(), TFormulaRatingFile::kFileName);
}

// Writes the entry through a temporary file that replaces Target only once the data are complete and right, and
// gives it the entry's time.
void WriteEntry(const TZipEntry& entry, const std::string& target) {
  TSafeFileStream file(target, TFileMode::fmCreate);
  // An exception while unpacking leaves before Commit, so the old target is kept.
  entry.Decompress(file);
  file.Commit();
  const std::time_t time = LocalUnixTime(entry.DateTime());
  // The first value is the access time, the second the modification time that ConfirmReplace
  // compares in a later update. It is set by path, so this has to follow the Commit that puts the
  // new file there.
  const timespec times[2] = {{0, UTIME_NOW}, {time, 0}};
  if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0)
    throw EWriteError("Cannot set the time of file \"" + target + "\". " + std::strerror(errno));
}

void OpenWithDesktop(const std::string& fileName) {
  if (platform::OpenWithDesktop(fileName) != 0) throw EDownloadFormulasError("Could not start '" + fileName + "'.");
}

}  // namespace

TFormulaInstaller::TFormulaInstaller(TFolders folders, TFormulaRatings* ratings)
    : FLog(std::string()), FRatings(ratings != nullptr ? ratings : &FormulaRatings()) {
  // Without a configuration the default gives empty folders: nothing is scanned, and
  // CreatePublicFolder raises its error once something is to be installed.
  if (!folders)
    folders = [](TFolderType type) {
      const TConfigManager* config = ConfigManager();
      return config != nullptr ? config->Folder().Folders(type) : std::string();
    };
  FPublicFolder = IncludeTrailingPathDelimiterOrEmpty(folders(TFolderType::foFormulaPublic));
  FLogFileName = FPublicFolder + kLogFileName;
  FLog.SetFileName(FLogFileName);
  OnOpenDocument = OpenWithDesktop;

  const std::string formulaFolder = IncludeTrailingPathDelimiterOrEmpty(folders(TFolderType::foFormula));
  // The walk starts as private; Scan switches to public when it reaches the public folder.
  if (!formulaFolder.empty()) Scan(formulaFolder, false);
  std::sort(FPrivateFiles.begin(), FPrivateFiles.end(), TLessText());
  const auto privateRatings = std::find_if(FPrivateFiles.begin(), FPrivateFiles.end(), [](const std::string& name) {
    return SameTextAscii(name, TFormulaRatingFile::kFileName);
  });
  // The user's own ratings must not keep the library's ratings file out.
  if (privateRatings != FPrivateFiles.end()) FPrivateFiles.erase(privateRatings);
  // Ordered by folder, then name, so that FindPublic picks the same file each time when a name
  // lies in several public folders, whatever order the file system lists them in.
  std::sort(FPublicFiles.begin(), FPublicFiles.end(), [](const TPublicFile& a, const TPublicFile& b) {
    return a.Path != b.Path ? a.Path < b.Path : a.Name < b.Name;
  });
}

void TFormulaInstaller::Scan(const std::string& folder, bool isPublic) {
  // Both paths end with a delimiter, so they can be compared as text. Once set, the flag is handed
  // down to all subfolders.
  if (!isPublic && SameTextAscii(folder, FPublicFolder)) isPublic = true;
  // A folder that is missing or cannot be opened gives an empty iteration and adds no files.
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (name.front() == '.') continue;
    // Linked folders are not entered: they may lead anywhere, also back up the tree.
    if (item.is_symlink(error) && item.is_directory(error)) continue;
    if (item.is_directory(error))
      Scan(folder + name + kPathDelimiter, isPublic);
    else if (item.is_regular_file(error) && isPublic)
      FPublicFiles.push_back({name, folder});
    else if (item.is_regular_file(error))
      FPrivateFiles.push_back(name);
  }
}

// Needs FPrivateFiles sorted by TLessText. Names that differ only in ASCII case are the same file
// here.
bool TFormulaInstaller::IsPrivate(const std::string& name) const {
  return std::binary_search(FPrivateFiles.begin(), FPrivateFiles.end(), name, TLessText());
}

// The pointer leads into FPublicFiles and holds only as long as that vector is not changed. The
// search is linear because the list is ordered by folder first.
const TFormulaInstaller::TPublicFile* TFormulaInstaller::FindPublic(const std::string& name) const {
  const auto found = std::find_if(FPublicFiles.begin(), FPublicFiles.end(),
                                  [&](const TPublicFile& file) { return SameTextAscii(file.Name, name); });
  return found != FPublicFiles.end() ? &*found : nullptr;
}

bool TFormulaInstaller::LiesInPublicFolder(const std::string& target) const {
  std::error_code error;
  // weakly_canonical resolves links in the part of a path that exists and keeps the rest, so a
  // target not yet written can be tested as well.
  const std::filesystem::path folder = std::filesystem::weakly_canonical(FPublicFolder, error);
  if (error) return false;
  // An existing target that is a link counts where it leads: the new file is written there.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
  if (error) return false;
  // Compared by components, not as a text prefix: for the folder /f/pub the target /f/pub/sub/a
  // gives "sub/a" and passes, /f/pub2/a gives "../pub2/a" and fails, and the folder itself gives
  // "." and fails.
  const std::filesystem::path relative = resolved.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

void TFormulaInstaller::CreatePublicFolder() const {
  if (FPublicFolder.empty()) throw EDownloadFormulasError("No folder for public formulas is configured.");
  std::error_code error;
  std::filesystem::create_directories(FPublicFolder, error);
  if (error) throw EFOpenError("Cannot create the folder \"" + FPublicFolder + "\". " + error.message());
}

void TFormulaInstaller::Install(const std::string& fileName) {
  FLog.Clear();
  FLog.LogFormat("; Formula update log on %s:", DateTimeToText(Now()).c_str());
  FLog.Log("");
  // An answer "to all" holds for one run only, so each run starts by asking again.
  FConfirmation = TFormulaInstallConfirmation::fiConfirm;
  FAdded = FReplaced = FSkipped = 0;
  FDiscarded.clear();
  {
    TFileStream archive(fileName, TFileMode::fmOpenRead);
    const TZipReader reader(archive);
    // Nothing is installed from a download that is no archive (a page served in its place) or one cut short.
    if (!reader.Complete()) throw EZipError(kNotAFormulaArchiveMessage);
    // An archive without entries does not create the folder.
    if (reader.Count() > 0) CreatePublicFolder();
    for (int i = 0; i < reader.Count(); ++i) ProcessEntry(reader.Entries(i));
  }
  if (!FDiscarded.empty()) {
    FLog.Log("");
    FLog.Log("; Files not updated because they are already installed, but not in the public formula folder:");
    for (const std::string& name : FDiscarded) FLog.Log(name);
  }
  const std::string summary = "Your formulas have been updated successfully.\n\nReplaced: " + std::to_string(FReplaced) +
                              " files\nAdded: " + std::to_string(FAdded) + " files\nSkipped: " +
                              std::to_string(FSkipped) + " files\n\nWould you like to see a detailed log file?";
  if (OnAskShowLog && OnAskShowLog(summary)) OnOpenDocument(FLogFileName);
  // Comes after all entries, since the archive may have brought a new ratings file.
  FRatings->UpdateRatings();
}

// Each entry that is not a folder and raises no error raises exactly one of the three counters, so
// their sum is the number of files handled.
void TFormulaInstaller::ProcessEntry(const TZipEntry& entry) {
  // Folders of the archive are dropped; their entries carry no data.
  if (entry.FileName().empty() && !entry.Folder().empty() && entry.Size() == 0) return;
  const std::string& name = entry.FileName();
  const bool refused = IsRefusedName(entry);
  const TPublicFile* existing = refused ? nullptr : FindPublic(name);
  // An existing file keeps its folder and its local spelling: for the entry "x/abc" and a local
  // "sub/ABC" the target is "sub/ABC" in the public folder. The entry's own folder "x" plays no
  // part.
  const std::string target = existing != nullptr ? existing->Path + existing->Name : FPublicFolder + name;
  if (refused || !LiesInPublicFolder(target)) {
    FLog.LogFormat("%s [refused]", entry.Name().c_str());
    ++FSkipped;
  } else if (IsPrivate(name)) {
    // Tested before the public copy, so a name that exists in both places is left alone in both.
    FDiscarded.push_back(name);
    ++FSkipped;
  } else if (existing == nullptr) {
    WriteEntry(entry, target);
    FLog.LogFormat("%s [added]", name.c_str());
    ++FAdded;
  } else if (!ConfirmReplace(entry, target)) {
    FLog.LogFormat("%s [skipped]", name.c_str());
    ++FSkipped;
  } else {
    WriteEntry(entry, target);
    FLog.LogFormat("%s [replaced]", name.c_str());
    ++FReplaced;
  }
}

bool TFormulaInstaller::ConfirmReplace(const TZipEntry& entry, const std::string& target) {
  struct stat status {};
  const std::time_t entryTime = LocalUnixTime(entry.DateTime());
  // Asks only about a strictly newer file. WriteEntry gave an installed file the entry's time, so
  // an untouched copy compares as equal and is replaced silently. A file that has vanished since
  // the scan needs no question either.
  if (::stat(target.c_str(), &status) != 0 || status.st_mtime <= entryTime) return true;
  if (FConfirmation != TFormulaInstallConfirmation::fiConfirm)
    return FConfirmation == TFormulaInstallConfirmation::fiYesToAll;
  const std::string question =
      "A formula file on your computer is newer than the corresponding file\nfrom the online formula library.\n\n"
      "Do you want to replace your file\n\n" +
      EncodeSpecialFolderPath(target) + "\n" + std::to_string(status.st_size) + " bytes\n" +
      DateTimeToText(LocalDateTime(status.st_mtime)) + "\n\nwith this file from the online formula library?\n\n" +
      entry.FileName() + "\n" + std::to_string(entry.Size()) + " bytes\n" + DateTimeToText(entry.DateTime());
  // Without a callback the newer local file is kept.
  const TReplaceAnswer answer = OnAskReplace ? OnAskReplace(question) : TReplaceAnswer::raNo;
  if (answer == TReplaceAnswer::raNoToAll) FConfirmation = TFormulaInstallConfirmation::fiNoToAll;
  if (answer == TReplaceAnswer::raYesToAll) FConfirmation = TFormulaInstallConfirmation::fiYesToAll;
  return answer == TReplaceAnswer::raYes || answer == TReplaceAnswer::raYesToAll;
}

void TFormulaInstaller::InstallSingleFile(const std::string& downloadedFileName, const std::string& actualFileName) {
  if (!IsFormulaFileName(actualFileName))
    throw EDownloadFormulasError("Invalid formula file name: '" + actualFileName + "'");
  const auto show = [this](TInstallMessageKind kind, const std::string& text) {
    if (OnMessage) OnMessage(kind, text);
  };
  // Comes before the folder is created, so a name held by a private copy changes nothing on disk.
  if (IsPrivate(actualFileName)) {
    show(TInstallMessageKind::imWarning, "The file '" + actualFileName +
                                             "' could not be updated because it is\n"
                                             "already installed, but not in the public formula folder.");
    return;
  }
  const TPublicFile* existing = FindPublic(actualFileName);
  const std::string target = existing != nullptr ? existing->Path + existing->Name : FPublicFolder + actualFileName;
  // Must precede the location check: it raises the clearer error when no folder is configured, and
  // the check resolves against an existing folder.
  CreatePublicFolder();
  if (!LiesInPublicFolder(target))
    throw EDownloadFormulasError("The file '" + target + "' does not lie in the public formula folder.");
  {
    // Opened before the target, so an unreadable download fails before the target is touched. No
    // time is set afterwards, unlike in WriteEntry, so a later update compares against the time of
    // this copy.
    TFileStream source(downloadedFileName, TFileMode::fmOpenRead);
    TSafeFileStream file(target, TFileMode::fmCreate);
    file.CopyFrom(source, 0);
    file.Commit();
  }
  show(TInstallMessageKind::imInformation, "The file '" + actualFileName + "' has been installed successfully.");
}

}  // namespace zt
