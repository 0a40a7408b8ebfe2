/*
 * Makes the program the desktop's default for its file types by writing four files below the
 * user's folders: an icon, a MIME package, a launcher and the defaults in mimeapps.list. The
 * checks read the same kinds of files back in the desktop's search order, where the first file
 * that has an answer decides. All of them are tied together by the type names of
 * AssociationMimeType and by the launcher's file name. Removal starts from the user's launcher and
 * goes on only if that starts this executable. CheckAssociationsAtStartup drives the checking and
 * making from the user's setting.
 */
#include "shell/desktop/FileAssociations.h"

#include <QBuffer>
#include <QImage>
#include <QXmlStreamReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "controls/MessageDialogs.h"
#include "controls/Resources.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/desktop/DesktopLauncher.h"
#include "foundation/files/Paths.h"
#include "foundation/ProgramVersion.h"
#include "foundation/streams/SafeFileStream.h"
#include "platform/AsciiCase.h"
#include "platform/ProcessStart.h"
#include "shell/desktop/AssociationsForm.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

constexpr char kDefaultsGroup[] = "[Default Applications]";
constexpr char kLauncherGroup[] = "[Desktop Entry]";
constexpr char kMimeAppsList[] = "mimeapps.list";
// The launcher hands every file to the program, which opens them all (or hands them to the running instance).
constexpr char kFilesFieldCode[] = "%F";
constexpr int kFileAssociationsIconSize = 48;

// ---- the XDG folders ----

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A base directory: the variable when it holds an absolute path, otherwise the default below the home folder.
std::string BaseDirectory(const char* variable, const char* homeDefault) {
  const std::string value = Environment(variable);
  // A relative path counts as unset, so the default below HOME is used for it.
  if (value.starts_with('/')) return value;
  return JoinPath(Environment("HOME"), homeDefault);
}

// The absolute entries of a colon-separated list, or of the default when the variable is empty.
std::vector<std::string> DirectoryList(const char* variable, const char* defaultList) {
  std::string list = Environment(variable);
  // An unset and an empty variable are treated alike, because Environment returns "" for both.
  if (list.empty()) list = defaultList;
  std::vector<std::string> folders;
  std::stringstream stream(list);
  for (std::string folder; std::getline(stream, folder, ':');)
    if (folder.starts_with('/')) folders.push_back(folder);
  return folders;
}

std::string DataHome() { return BaseDirectory("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return BaseDirectory("XDG_CONFIG_HOME", ".config"); }

// Data folders in the order the desktop searches them: the user's first.
std::vector<std::string> DataFolders() {
  std::vector<std::string> folders = {DataHome()};
  for (const std::string& folder : DirectoryList("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"))
    folders.push_back(folder);
  return folders;
}

// The mimeapps.list files in the order the desktop reads them, the current desktops' own ones first in each folder.
std::vector<std::string> MimeAppsLists() {
  std::vector<std::string> folders = {ConfigHome()};
  for (const std::string& folder : DirectoryList("XDG_CONFIG_DIRS", "/etc/xdg")) folders.push_back(folder);
  for (const std::string& folder : DataFolders()) folders.push_back(JoinPath(folder, "applications"));
  // The desktop names are lowered for the file names. With XDG_CURRENT_DESKTOP "Ubuntu:GNOME" each
  // folder contributes ubuntu-mimeapps.list, gnome-mimeapps.list and mimeapps.list, in that order,
  // before the next folder's turn.
  std::vector<std::string> desktops;
  std::stringstream stream(Environment("XDG_CURRENT_DESKTOP"));
  for (std::string desktop; std::getline(stream, desktop, ':');) {
    if (desktop.empty()) continue;
    for (char& c : desktop) c = LowerAscii(c);
    desktops.push_back(desktop);
  }
  std::vector<std::string> lists;
  for (const std::string& folder : folders) {
    for (const std::string& desktop : desktops) lists.push_back(JoinPath(folder, desktop + "-" + kMimeAppsList));
    lists.push_back(JoinPath(folder, kMimeAppsList));
  }
  return lists;
}

std::string UserMimeAppsList() { return JoinPath(ConfigHome(), kMimeAppsList); }
std::string UserLauncher() { return JoinPath3(DataHome(), "applications", kAssociationsLauncher); }
std::string UserPackage() { return JoinPath3(DataHome(), "mime/packages", kAssociationsPackage); }
std::string UserIcon() {
  return JoinPath(DataHome(), "icons/hicolor/" + std::to_string(kFileAssociationsIconSize) + "x" + std::to_string(kFileAssociationsIconSize) +
                                  "/mimetypes/" + kAssociationsIcon + ".png");
}

// ---- reading ----

std::optional<std::string> ReadText(const std::string& fileName) {
  // A file that cannot be opened gives nullopt and an empty one gives "". The searches rely on the
  // difference: nullopt sends them to the next folder, while an empty launcher or package ends the
  // search with false.
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    // Files with CR LF line ends are read too: "a\r\nb\n" gives "a" and "b", and the last line end
    // adds no empty line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The value of Key in Group of a key file's lines; nullopt when it has none.
std::optional<std::string> KeyFileValue(const std::vector<std::string>& lines, std::string_view group,
                                        std::string_view key, bool keyIgnoresCase) {
  bool inGroup = false;
  for (const std::string& line : lines) {
    const std::string trimmed = Trimmed(line);
    if (trimmed.starts_with('[')) {
      // The header must match whole and in case. Lines before the first header belong to no group
      // and are passed over, and when a key stands twice in the group the first one counts.
      inGroup = trimmed == group;
      continue;
    }
    const std::size_t equals = trimmed.find('=');
    if (!inGroup || equals == std::string::npos) continue;
    const std::string name = Trimmed(std::string_view(trimmed).substr(0, equals));
    if (keyIgnoresCase ? SameTextAscii(name, key) : name == key) return Trimmed(trimmed.substr(equals + 1));
  }
  return std::nullopt;
}

// The arguments of a launcher's Exec line, the program first; empty when it has none or a malformed one.
std::vector<std::string> LauncherArguments(const std::string& text) {
  const std::optional<std::string> exec = KeyFileValue(Lines(text), kLauncherGroup, "Exec", false);
  if (!exec) return {};
  // The value is unescaped before it is split, the reverse of LauncherText, which quotes the
  // program's path first and escapes the whole line afterwards.
  return SplitExecLine(UnescapeLauncherValue(*exec)).value_or(std::vector<std::string>());
}

// The first launcher of our name in the data folders' search order starts Executable with the files.
bool LauncherStarts(const std::string& executable) {
  // The first launcher that can be read settles the answer, because it hides those of the same
  // name in later folders. A user's launcher for another executable therefore gives false even if
  // a system folder holds a fitting one.
  for (const std::string& folder : DataFolders()) {
    const std::optional<std::string> text = ReadText(JoinPath3(folder, "applications", kAssociationsLauncher));
    if (!text) continue;
    const std::vector<std::string> arguments = LauncherArguments(*text);
    // Exactly the program and the files code are accepted; a launcher with an extra option is not
    // taken for ours.
    return arguments.size() == 2 && arguments[0] == executable && SameTextAscii(arguments[1], kFilesFieldCode);
  }
  return false;
}

// The first mimeapps.list with a default for the type names our launcher first.
bool DefaultIsOurLauncher(const std::string& mimeType) {
  for (const std::string& list : MimeAppsLists()) {
    const std::optional<std::string> text = ReadText(list);
    if (!text) continue;
    const std::optional<std::string> value = KeyFileValue(Lines(*text), kDefaultsGroup, mimeType, true);
    if (!value) continue;
    std::stringstream stream(*value);
    std::string first;
    // Empty items are skipped, so ";other.desktop;" yields "other.desktop". A value with no item
    // at all leaves an empty text, which does not match.
    while (std::getline(stream, first, ';') && Trimmed(first).empty()) {
    }
    return SameTextAscii(Trimmed(first), kAssociationsLauncher);
  }
  return false;
}

// The first package of ours declares the type with the extension's glob, description and our icon.
bool PackageDeclares(const TFileExtension& extension, const std::string& mimeType) {
  for (const std::string& folder : DataFolders()) {
    const std::optional<std::string> text = ReadText(JoinPath3(folder, "mime/packages", kAssociationsPackage));
    if (!text) continue;
    QXmlStreamReader xml(QByteArray::fromStdString(*text));
    bool inType = false;
    bool glob = false;
    bool comment = false;
    bool icon = false;
    const auto same = [](const QStringView value, const std::string& expected) {
      return SameTextAscii(value.toString().toStdString(), expected);
    };
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isEndElement() && xml.name() == u"mime-type") inType = false;
      if (!xml.isStartElement()) continue;
      const QXmlStreamAttributes attributes = xml.attributes();
      if (xml.name() == u"mime-type") {
        inType = same(attributes.value("type"), mimeType);
      } else if (inType && xml.name() == u"glob") {
        // A comment with a language is a translation; only the one without xml:lang is compared
        // with the description.
        glob = glob || same(attributes.value("pattern"), extension.Mask());
      } else if (inType && xml.name() == u"comment" && attributes.value("xml:lang").isEmpty()) {
        // Reading the text moves the reader on to the end of the comment, so the loop goes on from
        // there.
        comment = comment || same(xml.readElementText(), extension.Description());
      } else if (inType && xml.name() == u"icon") {
        icon = icon || same(attributes.value("name"), kAssociationsIcon);
      }
    }
    // Malformed XML ends the loop as an error and counts as not declared, even when the three
    // matches came before the error.
    return !xml.hasError() && glob && comment && icon;
  }
  return false;
}

// ---- writing ----

std::string XmlEscaped(const std::string& text) {
  return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

// Types without a description are left out of the package, the launcher and the defaults alike.
// IsAssociated has to agree with this and answers true for them, or the check could never succeed.
template <class TVisit>
void ForEachDescribed(TVisit visit) {
  const TFileTypeList& list = FileTypeList();
  for (int i = 0; i < list.ExtensionCount(); ++i)
    if (!list.Extensions(i).Description().empty()) visit(list.Extensions(i));
}

std::string PackageText() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  ForEachDescribed([&](const TFileExtension& extension) {
    text += "  <mime-type type=\"" + AssociationMimeType(extension) + "\">\n    <comment>" +
            XmlEscaped(extension.Description()) + "</comment>\n    <icon name=\"" + kAssociationsIcon +
            "\"/>\n    <glob pattern=\"" + extension.Mask() + "\"/>\n  </mime-type>\n";
  });
  return text + "</mime-info>\n";
}

// The text must pass LauncherStarts later: Exec holds the quoted program and the files code and
// nothing else. Each type name ends with a semicolon, so two types give "a;b;". NoDisplay keeps
// the launcher out of the desktop's menus.
std::string LauncherText(const std::string& executable) {
  std::string types;
  ForEachDescribed([&](const TFileExtension& extension) { types += AssociationMimeType(extension) + ";"; });
  return std::string(kLauncherGroup) + "\nType=Application\nName=" + ProgramInformation().Name() + " " +
         std::to_string(ProgramInformation().Version().Major()) + "\nExec=" +
         LauncherStringValue(QuoteLauncherArgument(executable) + " " + kFilesFieldCode) + "\nIcon=" +
         kAssociationsIcon + "\nTerminal=false\nNoDisplay=true\nMimeType=" + types + "\n";
}

bool IsOurType(std::string_view key) {
  bool ours = false;
  ForEachDescribed([&](const TFileExtension& extension) {
    ours = ours || SameTextAscii(key, AssociationMimeType(extension));
  });
  return ours;
}

// The user's mimeapps.list with the default lines of our types that Keep refuses dropped, and Added appended to
// the defaults group (made when missing). Everything else stays as it is.
std::string EditedMimeApps(const std::string& text, const std::function<bool(const std::string& value)>& keep,
                           const std::vector<std::string>& added) {
  std::vector<std::string> lines = Lines(text);
  std::vector<std::string> result;
  bool inDefaults = false;
  bool sawDefaults = false;
  const auto flushAdded = [&] {
    // Blank lines that ended the group stay after the new lines.
    std::size_t blanks = 0;
    while (!result.empty() && Trimmed(result.back()).empty()) {
      result.pop_back();
      ++blanks;
    }
    result.insert(result.end(), added.begin(), added.end());
    result.insert(result.end(), blanks, "");
  };
  for (const std::string& line : lines) {
    const std::string trimmed = Trimmed(line);
    if (trimmed.starts_with('[')) {
      // The new lines must go in before the next header is copied, while the end of the result is
      // still the end of the defaults group.
      if (inDefaults) flushAdded();
      inDefaults = trimmed == kDefaultsGroup;
      sawDefaults = sawDefaults || inDefaults;
    } else if (inDefaults) {
      const std::size_t equals = trimmed.find('=');
      // Only lines for our own types are put to Keep; comments, lines without "=" and the defaults
      // of other types pass through.
      if (equals != std::string::npos && IsOurType(Trimmed(std::string_view(trimmed).substr(0, equals))) &&
          !keep(Trimmed(trimmed.substr(equals + 1))))
        continue;
    }
    result.push_back(line);
  }
  // No header follows a defaults group that ends the file, so its new lines are added here.
  if (inDefaults) flushAdded();
  if (!sawDefaults && !added.empty()) {
    // A blank line sets the new group apart from what stands before it; an empty file starts with
    // the header directly.
    if (!result.empty() && !Trimmed(result.back()).empty()) result.push_back("");
    result.push_back(kDefaultsGroup);
    result.insert(result.end(), added.begin(), added.end());
  }
  std::string edited;
  for (const std::string& line : result) edited += line + "\n";
  return edited;
}

// Finds the launcher at any place in the list, unlike DefaultIsOurLauncher, which looks only at
// the first item.
bool NamesOurLauncher(const std::string& value) {
  std::stringstream stream(value);
  for (std::string item; std::getline(stream, item, ';');)
    if (SameTextAscii(Trimmed(item), kAssociationsLauncher)) return true;
  return false;
}

// Writes Data whole over FileName (its folders made first), or leaves the old file.
void WriteWhole(const std::string& fileName, const std::string& data) {
  std::error_code error;
  fs::create_directories(fs::path(fileName).parent_path(), error);
  // A folder that exists already is no error, so this is raised only when the folder cannot be
  // made.
  if (error) throw EFileAssociationsError(error.message());
  TSafeFileStream file(fileName, TFileMode::fmCreate);
  file.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  file.Commit();
}

std::string IconData() {
  const QImage picture = LoadBitmapResource("Splash");
  const QSize side = picture.size().scaled(picture.height(), picture.height(), Qt::KeepAspectRatio);
  const QImage icon = picture.copy(QRect(QPoint(0, 0), side))
                          .scaled(kFileAssociationsIconSize, kFileAssociationsIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!icon.save(&buffer, "PNG")) throw EFileAssociationsError("The icon could not be made.");
  return bytes.toStdString();
}

// The desktop's caches of packages and launchers, when its tools are there.
void UpdateDesktopDatabases() {
  // The results are not looked at: the files are in place by then, and a desktop without these
  // tools is no failure.
  platform::RunProcessAndWait("update-mime-database", JoinPath(DataHome(), "mime"));
  platform::RunProcessAndWait("update-desktop-database", JoinPath(DataHome(), "applications"));
}

std::string OwnExecutable() {
  std::error_code error;
  // On Linux this link leads to the running binary, so the path does not depend on the working
  // folder or on how the program was called. An empty text means that the link could not be read.
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// Shows a failure in a message box and returns, so that start-up goes on.
void MakeAssociations() {
  try {
    FileAssociations().CreateFileAssociations();
  } catch (const EFileAssociationsError& error) {
    AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  }
}

}  // namespace

std::string AssociationMimeType(const TFileExtension& extension) {
  // The first character of the extension's text is cut off, so the text must not be empty, or
  // substr throws. The package, the launcher and the defaults all use this name; a change here
  // makes existing associations count as missing.
  return kAssociationsMimePrefix + extension.Text().substr(1);
}

TFileAssociations::TFileAssociations(std::string executable)
    : FExecutable(executable.empty() ? OwnExecutable() : std::move(executable)) {}

void TFileAssociations::CreateFileAssociations() {
  std::vector<std::string> added;
  ForEachDescribed([&](const TFileExtension& extension) {
    added.push_back(AssociationMimeType(extension) + "=" + kAssociationsLauncher + ";");
  });
  const std::string list = UserMimeAppsList();
  // The contents are functions so that each is made inside the try block below, where a failure in
  // making it is caught like a failure in writing. The defaults come last, after the launcher they
  // name.
  const std::pair<std::string, std::function<std::string()>> files[] = {
      {UserIcon(), IconData},
      {UserPackage(), PackageText},
      {UserLauncher(), [this] { return LauncherText(FExecutable); }},
      {list, [&] { return EditedMimeApps(ReadText(list).value_or(""), [](const std::string&) { return false; }, added); }},
  };
  std::string failures;
  // One failure does not stop the others: each adds a line with its file name and reason, and they
  // are raised together after the databases were updated.
  for (const auto& [fileName, content] : files) {
    try {
      WriteWhole(fileName, content());
    } catch (const std::exception& error) {
      failures += "\n" + fileName + ": " + error.what();
    }
  }
  UpdateDesktopDatabases();
  if (!failures.empty()) throw EFileAssociationsError(kAssociationsFailedMessage + failures);
}

bool TFileAssociations::IsAssociated(const TFileExtension& extension) const {
  if (extension.Description().empty()) return true;
  const std::string mimeType = AssociationMimeType(extension);
  // All three parts must hold; the package, which takes the most reading, is looked at only after
  // the default and the launcher have passed.
  return DefaultIsOurLauncher(mimeType) && LauncherStarts(FExecutable) && PackageDeclares(extension, mimeType);
}

bool TFileAssociations::TestFileAssociations() const {
  bool associated = true;
  // Once one type fails, the short circuit keeps the files from being read for the rest.
  ForEachDescribed([&](const TFileExtension& extension) { associated = associated && IsAssociated(extension); });
  return associated;
}

void TFileAssociations::RemoveFileAssociations() {
  // Only what starts this program is ours to remove.
  const std::optional<std::string> launcher = ReadText(UserLauncher());
  if (!launcher) return;
  const std::vector<std::string> arguments = LauncherArguments(*launcher);
  // A launcher that cannot be parsed or that starts another copy of the program leaves everything
  // untouched.
  if (arguments.empty() || arguments.front() != FExecutable) return;
  const std::string list = UserMimeAppsList();
  // The defaults are edited while the launcher still exists. Should the writing throw, the
  // launcher remains, and a later call gets past the test above and can try again. Without a list
  // of the user's there is nothing to edit, and none is made.
  if (const std::optional<std::string> text = ReadText(list))
    WriteWhole(list, EditedMimeApps(*text, [](const std::string& value) { return !NamesOurLauncher(value); }, {}));
  for (const std::string& file : {UserLauncher(), UserPackage(), UserIcon()}) {
    // The files are removed independently, so one that is missing does not keep the next from
    // going.
    std::error_code ignored;  // a file already gone
    fs::remove(file, ignored);
  }
  UpdateDesktopDatabases();
}

TFileAssociations& FileAssociations() {
  // Made on the first call, which is also when the path of the running executable is read.
  static TFileAssociations associations;
  return associations;
}

void CheckAssociationsAtStartup() {
  TGeneralUIConfiguration& general = UIConfigManager()->General();
  switch (general.CheckAssocAtStartup()) {
    case TCheckAssociations::caCheckAndAsk: {
      if (FileAssociations().TestFileAssociations()) break;
      const TAssociationsAnswer answer = AskForAssociations();
      // The two answers are independent: a user can decline and still be asked at the next start,
      // or accept and turn the check off.
      if (answer.MakeDefault) MakeAssociations();
      if (answer.DontAskAgain) general.SetCheckAssocAtStartup(TCheckAssociations::caNever);
      break;
    }
    case TCheckAssociations::caCreateOnce:
      MakeAssociations();
      // The setting moves on even when making the associations failed, so they are made unasked
      // only once; from the next start the check runs and the user is asked if something is
      // missing.
      general.SetCheckAssocAtStartup(TCheckAssociations::caCheckAndAsk);
      break;
    case TCheckAssociations::caNever:
      break;
  }
}

}  // namespace zt
