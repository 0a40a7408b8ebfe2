/*
 * Turns the help reference of a formula entry into a URL and hands it to the desktop.
 * ShowFormulaHelp gathers the folders and the version afresh on each call, and FormulaHelpAddress
 * takes them as an argument, so it can be run with other places. A web address is checked and
 * returned at once. Another reference must have a known extension, is searched for on disk and
 * then has to pass AllowedFile, whose resolved path, not the searched one, becomes the URL.
 */
#include "shell/help/FormulaHelp.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "foundation/files/FileTypes.h"
#include "foundation/files/Paths.h"
#include "foundation/ProgramVersion.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

constexpr const char* kWebPrefixes[] = {"http://", "https://"};
constexpr const char* kPageExtensions[] = {".htm", ".html"};
// Opened with the desktop's default application, without a topic.
constexpr const char* kDocumentExtensions[] = {".chm", ".txt", ".doc", ".pdf"};

template <std::size_t N>
bool HasExtension(const std::string& fileName, const char* const (&extensions)[N]) {
  // Only a dot in the last path component starts an extension: "a.b/readme" has its dot before the
  // slash and gives false.
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  for (const char* extension : extensions)
    if (SameTextAscii(std::string_view(fileName).substr(dot), extension)) return true;
  return false;
}

bool Exists(const std::string& fileName) { return QFileInfo(QString::fromStdString(fileName)).isFile(); }

std::string FolderOf(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  // The slash is kept so that a file name can be appended directly; a name without a folder gives
  // an empty string.
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// The file's real path when it lies inside one of the folders (links resolved on both sides), else nothing.
std::optional<QString> AllowedFile(const std::string& fileName, const TFormulaHelpPlaces& places) {
  // The canonical path is empty when the file does not exist. Links and ".." are resolved in it,
  // so the prefix test below compares where the file really lies.
  const QString real = QFileInfo(QString::fromStdString(fileName)).canonicalFilePath();
  if (real.isEmpty() || !QFileInfo(real).isFile()) return std::nullopt;
  std::vector<std::string> folders = places.FormulaFolders;
  folders.push_back(places.ProgramFolder);
  folders.push_back(places.FormulaHelpFolder);
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const QString realFolder = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
    // The added '/' ends the prefix at a folder boundary: with "/data/help" allowed,
    // "/data/help-old/a.txt" does not match.
    if (!realFolder.isEmpty() && real.startsWith(QDir(realFolder).path() + '/')) return real;
  }
  return std::nullopt;
}

}  // namespace

TFormulaHelpPlaces ProgramFormulaHelpPlaces() {
  TFormulaHelpPlaces places;
  places.ProgramFolder = GetExecutableFolder();
  places.MajorVersion = ProgramInformation().Version().Major();
  // Without a configuration manager the formula folders stay empty, and AllowedFile skips empty
  // entries, so just the program's folder counts.
  if (const TConfigManager* config = ConfigManager()) {
    const TFolderConfiguration& folders = config->Folder();
    places.FormulaHelpFolder = folders.Folders(TFolderType::foFormulaHelp);
    places.FormulaFolders = folders.FormulaSearchPaths();
    places.FormulaFolders.push_back(folders.Folders(TFolderType::foFormulaPublic));
  }
  return places;
}

std::optional<QUrl> FormulaHelpAddress(const TFormulaHelpPlaces& places, const std::string& baseFileName,
                                       const std::string& helpFile, const std::string& topic) {
  if (helpFile.empty()) return std::nullopt;
  const QString fragment = QString::fromStdString(topic);
  for (const char* prefix : kWebPrefixes)
    if (StartsWithTextAscii(helpFile, prefix)) {
      // A matching prefix settles the case: an address that fails the checks gives nothing and is
      // not tried as a file name.
      QUrl url(QString::fromStdString(helpFile), QUrl::StrictMode);
      if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
      // A fragment already in the reference wins over the topic.
      if (!fragment.isEmpty() && !url.hasFragment()) url.setFragment(fragment);
      return url;
    }

  // Names from formula files made elsewhere may use '\'.
  std::string reference = helpFile;
  for (char& c : reference)
    if (c == '\\') c = '/';
  const bool page = HasExtension(reference, kPageExtensions);
  if (!page && !HasExtension(reference, kDocumentExtensions)) return std::nullopt;

  std::string path = reference;
  if (IsRelativeFolderPath(reference)) {
    std::string versioned = reference;
    if (const std::size_t star = versioned.find('*'); star != std::string::npos)
      versioned.replace(star, 1, std::to_string(places.MajorVersion));
    path = places.ProgramFolder + versioned;
    if (!Exists(path)) path = FolderOf(baseFileName) + reference;
    // The last candidate is not tested here; AllowedFile refuses it when it is missing.
    if (!Exists(path)) path = places.FormulaHelpFolder + reference;
  }
  const std::optional<QString> allowed = AllowedFile(path, places);
  if (!allowed) return std::nullopt;
  QUrl url = QUrl::fromLocalFile(*allowed);
  if (page && !fragment.isEmpty()) url.setFragment(fragment);
  return url;
}

void ShowFormulaHelp(const std::string& baseFileName, const std::string& helpFile, const std::string& topic) {
  if (const std::optional<QUrl> url = FormulaHelpAddress(ProgramFormulaHelpPlaces(), baseFileName, helpFile, topic))
    QDesktopServices::openUrl(*url);
}

}  // namespace zt
