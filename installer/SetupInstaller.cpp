/*
 * Loads the setup's configuration and turns its symbolic texts, folders and registry paths into
 * real ones. The constructor opens the installer, reads Setup.ini, the licence and, for a bundle,
 * the item list into FConfiguration and FBundleItems, and then runs the detection steps. The
 * expansion methods combine that configuration with FState as it stands at the call, so their
 * results follow later changes to the state. FolderLocation and ExpandFolderSymbols work together:
 * a folder named in Setup.ini is first looked up, then the symbols inside its location are
 * expanded.
 */
#include "installer/SetupInstaller.h"

#include "foundation/AnsiCodePage.h"
#include "foundation/files/Paths.h"
#include "foundation/TextConversion.h"
#include "installer/InstallPaths.h"

namespace zt {
namespace {

constexpr const char* kSetupIni = "Setup.ini";
constexpr const char* kSetupLicense = "Setup.lic";
constexpr const char* kBundleInfoIni = "BundleInfo.ini";
constexpr const char* kDefaultCompleteMessage =
    "$ProductName has been installed successfully. You can start $ProductName from the Start menu or the desktop. "
    "Please read the Readme.txt file for additional information.";
constexpr const char* kTimeEncodeError = "Invalid argument to time encode";
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;

// The search goes on behind the inserted value, so a value that contains its own symbol is not
// expanded again and cannot loop. Symbol must not be empty.
void ReplaceAll(std::string& text, std::string_view symbol, std::string_view value) {
  for (std::size_t pos = text.find(symbol); pos != std::string::npos; pos = text.find(symbol, pos + value.size()))
    text.replace(pos, symbol.size(), value);
}

void ReplaceFirst(std::string& text, std::string_view symbol, std::string_view value) {
  if (const std::size_t pos = text.find(symbol); pos != std::string::npos) text.replace(pos, symbol.size(), value);
}

std::string WithLeadingBackslash(const std::string& path) { return path.starts_with('\\') ? path : "\\" + path; }

// Accepts LF and CRLF and keeps blank lines, but a final line break adds no extra line: a, CRLF,
// CRLF, b, LF gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string StreamText(TStream& stream) {
  std::string text(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  stream.ReadBuffer(text.data(), std::ssize(text));
  return AnsiToUtf8(text);
}

}  // namespace

// Avoids naming the major version twice: "Foo 3" with a version text of 3.1 becomes "Foo 3.1", not
// "Foo 3 3.1". The suffix includes its space, so "Foo 13" is left alone for major 3. A major
// version below 1 adds nothing.
std::string FormatProductVersion(const std::string& name, const TProgramVersion& version) {
  if (version.Major() < 1) return name;
  std::string result = name;
  const std::string suffix = " " + std::to_string(version.Major());
  if (result.size() > suffix.size() && result.ends_with(suffix)) result.resize(result.size() - suffix.size());
  return result + " " + version.Text();
}

TSetupInstaller::TSetupInstaller(std::string executable)
    : FInstaller(std::make_unique<TInstaller>("", std::move(executable))) {
  // Both handlers capture this, so the object must stay at its address for as long as FInstaller
  // can call them.
  FInstaller->OnInstall = [this](TInstaller&, std::string& fileName, std::int32_t& attr) {
    InstallFileHook(fileName, attr);
  };
  FInstaller->OnException = [this](TInstaller&, const std::exception&, const std::string& fileName, bool& retry) {
    InstallErrorHook(fileName, retry);
  };
  ReadSetupIni();
  DetectShellFolders();
  // FormatVersionKey depends on IgnoreMinorVersion, so the key can be built only after
  // ReadSetupIni.
  FVersionKey = FormatVersionKey(FInstaller->Version().Major(), FInstaller->Version().Minor());
  DetectInstalledVersion();
  DetectDestination();
  DetectProToolsFolders();
  DetectVst2Folder();
  DetectVst3();
  DetectPhotoshopFolder();
  DetectOwnerName();
}

// Looks in the bundle for the name, then the alternative, and after that beside the executable in
// the same order. The result is never null: if no file is found, opening the last candidate raises
// the error. The folder is joined without a separator, so it has to end in one.
std::unique_ptr<TStream> TSetupInstaller::GetSetupFile(const std::string& name,
                                                       const std::string& alternativeName) const {
  if (auto stream = FInstaller->GetFileStream(name)) return stream;
  if (!alternativeName.empty())
    if (auto stream = FInstaller->GetFileStream(alternativeName)) return stream;
  const std::string folder = ExecutableFolderOf(FInstaller->Executable());
  const std::string fileName =
      IsFilePath(folder + name) || alternativeName.empty() ? folder + name : folder + alternativeName;
  return std::make_unique<TFileStream>(fileName, TFileMode::fmOpenRead);
}

std::vector<std::string> TSetupInstaller::GetSetupLines(const std::string& name) const {
  return SplitLines(StreamText(*GetSetupFile(name)));
}

void TSetupInstaller::ReadSetupIni() {
  const TIniFile ini(GetSetupLines(kSetupIni));
  TSetupConfiguration& c = FConfiguration;
  constexpr std::string_view kSetup = "Setup";
  c.Is64Bit = ini.ReadBool(kSetup, "Is64Bit", false);
  c.IsBundle = ini.ReadBool(kSetup, "IsBundle", false);
  c.ProductName = ini.ReadString(kSetup, "ProductName", "");
  c.ProductSuffix = ini.ReadString(kSetup, "ProductSuffix", "");
  c.RegistryRoot = ini.ReadString(kSetup, "RegistryRoot", "");
  c.InstallDescription = ini.ReadString(kSetup, "InstallDescription", "$ProductName");
  c.WelcomeWin64 = ini.ReadString(kSetup, "WelcomeWin64", "");
  c.IgnoreMinorVersion = ini.ReadBool(kSetup, "IgnoreMinorVersion", true);
  c.DefaultFolder = ini.ReadString(kSetup, "DefaultFolder", "");
  c.PersonalizeOwner = ini.ReadString(kSetup, "PersonalizeOwner", "");
  c.PersonalizeInfo = ini.ReadString(kSetup, "PersonalizeInfo", "");
  c.BundleSelectHeading = ini.ReadString(kSetup, "BundleSelectHeading", "");
  c.BundleSelectDescription = ini.ReadString(kSetup, "BundleSelectDescription", "");
  c.BundleRegistryRoot = ini.ReadString(kSetup, "BundleRegistryRoot", "");
  c.BundleItemName = ini.ReadString(kSetup, "BundleItemName", "");
  // PageFlags is filled by position, so these four reads must keep the order of its members.
  c.PageFlags = {ini.ReadBool("Pages", "VstPluginFolder", false), ini.ReadBool("Pages", "DigiPluginFolder", false),
                 ini.ReadBool("Pages", "PhotoshopPluginFolder", false),
                 ini.ReadBool("Pages", "Personalization", false)};
  c.InstalledFiles = ini.ReadSectionValues("InstalledFiles");
  c.Folders = ini.ReadSectionValues("Folders");
  c.FoldersRegistry = ini.ReadSectionValues("FoldersRegistry");
  c.Components = ini.ReadSectionValues("Components");
  c.ComponentsOptions = ini.ReadSectionValues("ComponentsOptions");
  c.CallLibraries = ini.ReadSectionValues("CallLibraries");
  c.RegistrySettings = ini.ReadSectionValues("RegistrySettings");
  c.GlobalRegistrySettings = ini.ReadSectionValues("GlobalRegistrySettings");
  c.Shortcuts = ini.ReadSectionValues("Shortcuts");
  c.Readme = ini.ReadString("Complete", "Readme", "");
  c.Product = ini.ReadString("Complete", "Product", "");
  // The product name, suffix, and bundle and 64-bit flags must be read before this, as the
  // expansion takes them from FConfiguration.
  c.CompleteMessage = ExpandTextSymbols(ini.ReadString("Complete", "Message", kDefaultCompleteMessage));

  c.AgreementText = StreamText(*GetSetupFile(kSetupLicense));
  // The check has to come before the backslashes are added, because an empty root would turn into
  // "\" and pass as present.
  if (c.RegistryRoot.empty() || c.DefaultFolder.empty() || (c.IsBundle && c.BundleRegistryRoot.empty()))
    throw ESetupError(kInvalidConfigurationMessage);
  c.RegistryRoot = WithLeadingBackslash(c.RegistryRoot);
  if (c.IsBundle) c.BundleRegistryRoot = WithLeadingBackslash(c.BundleRegistryRoot);
  for (const auto& [name, value] : c.Shortcuts) {
    if (SameTextAscii(name, "StartMenu")) c.AvailableShortcuts.StartMenu = true;
    if (SameTextAscii(name, "Desktop")) c.AvailableShortcuts.Desktop = true;
  }
  c.WelcomeWin64 = ExpandTextSymbols(c.WelcomeWin64);
  c.InstallDescription = ExpandTextSymbols(c.InstallDescription);
  // The text is kept for a 64-bit product, and for a 32-bit one only where IsWow64 holds.
  if (!c.Is64Bit && !IsWow64()) c.WelcomeWin64.clear();
  if (c.IsBundle) ReadBundleInfo();
}

// Each line reads Name=Version,ProductName: "Foo=2.1,Foo Pro" gives item Foo, version text 2.1 and
// product name Foo Pro. Without a comma the whole value is the version and the item's name serves
// as product name. FConfiguration.BundleItemName must be loaded already.
void TSetupInstaller::ReadBundleInfo() {
  const std::uint32_t bundleTime = FInstaller->FileTime();
  for (const std::string& raw : GetSetupLines(kBundleInfoIni)) {
    const std::size_t equals = raw.find('=');
    if (equals == std::string::npos || equals == 0) continue;  // lines without a name
    auto item = std::make_unique<TSetupBundleItem>();
    item->Name = raw.substr(0, equals);
    const std::string value = raw.substr(equals + 1);
    const std::size_t comma = value.find(',');
    const std::string versionText = value.substr(0, comma);
    item->ProductName = comma == std::string::npos ? item->Name : value.substr(comma + 1);
    item->Version->SetText(versionText);
    item->DisplayName = FConfiguration.BundleItemName + " " + versionText;
    ReplaceAll(item->DisplayName, "$BundleItem", item->Name);
    // The item's files carry its version in their time: major hours and minor and revision as minutes.
    const int hours = item->Version->Major();
    // Version 2.1.3 gives 2 hours and 1 * 10 + 3 = 13 minutes. Major versions above 23, or a
    // minute sum above 59, have no such time and stop the setup with an error.
    const int minutes = item->Version->Minor() * 10 + item->Version->Revision();
    if (hours < 0 || hours >= kHoursPerDay || minutes < 0 || minutes >= kMinutesPerHour)
      throw EConvertError(kTimeEncodeError);
    // The time is added to the bundle's own date and time, so 2:13 adds 133 / 1440 of a day. A
    // bundle time of 0 is passed over because its month and day would be 0, and a sum outside the
    // DOS range is stored as 0.
    if (bundleTime != 0)
      item->FileTime = DateTimeToDosDateTime(DosDateTimeToDateTime(bundleTime) +
                                             (hours * 60.0 + minutes) / (kHoursPerDay * 60.0))
                           .value_or(0);
    FBundleItems.push_back(std::move(item));
  }
}

// Text is taken by value because ReadSetupIni passes in members such as InstallDescription, which
// also serve as replacement values here.
std::string TSetupInstaller::ExpandTextSymbols(std::string text) const {
  const TSetupConfiguration& c = FConfiguration;
  ReplaceAll(text, "$ProductName", c.ProductName);
  ReplaceAll(text, "$FullProductName", FullProductName());
  ReplaceAll(text, "$ProductVersion", FInstaller->Version().Text());
  ReplaceAll(text, "$PersonalizeInfo", c.PersonalizeInfo);
  ReplaceAll(text, "$InstallDescription", c.InstallDescription);
  ReplaceAll(text, "$BundleSelectHeading", c.BundleSelectHeading);
  ReplaceAll(text, "$BundleSelectDescription", c.BundleSelectDescription);
  ReplaceAll(text, "$BitSuffix", c.Is64Bit ? " (64-bit)" : "");
  return text;
}

// An empty result tells the caller that the path does not apply: a plug-in is left out, an item
// symbol has no item, or the path names another item. The plug-in check runs on the text as given,
// before any symbol is replaced.
std::string TSetupInstaller::ExpandFolderSymbols(std::string text, const TSetupBundleItem* item) const {
  const TSetupState& s = FState;
  // A plug-in that is not installed, or whose folder this system lacks, takes its whole path with it.
  const struct {
    std::string_view Symbol;
    bool Installed;
    const std::string* Folder;
  } plugIns[] = {{"$VstPluginFolder", s.InstallVst2, &s.Vst2PluginFolder},
                 {"$Vst3PluginFolder", s.InstallVst3, &s.Vst3PluginFolder},
                 {"$Vst3ProgramFolder", s.InstallVst3, &s.ProgramFolder},
                 {"$DigiPluginFolder", s.InstallRtas, &s.RtasPluginFolder},
                 {"$AaxPluginFolder", s.InstallAax, &s.AaxPluginFolder},
                 {"$PhotoshopPluginFolder", s.InstallPhotoshop, &s.PhotoshopPluginFolder}};
  for (const auto& plugIn : plugIns)
    if (text.find(plugIn.Symbol) != std::string::npos && (!plugIn.Installed || plugIn.Folder->empty())) return {};
  if (item == nullptr && text.find("$BundleItem") != std::string::npos) return {};

  // These names go first because a location may itself hold symbols: with Main set to
  // "$ProgramFolder\Foo", "%Main\a.txt" becomes "$ProgramFolder\Foo\a.txt", which the next table
  // completes. Trailing delimiters are cut because the text brings its own after the symbol.
  for (std::size_t index = 0; index < FConfiguration.Folders.size(); ++index)
    ReplaceFirst(text, "%" + FConfiguration.Folders[index].first,
                 WithoutTrailingDelimiter(FolderLocation(static_cast<int>(index)), kSetupPathDelimiters));
  const std::pair<std::string_view, const std::string*> folders[] = {
      {"$Documents", &s.DocumentsFolder},           {"$ProgramFolder", &s.ProgramFolder},
      {"$VstPluginFolder", &s.Vst2PluginFolder},    {"$Vst3ProgramFolder", &s.ProgramFolder},
      {"$Vst3PluginFolder", &s.Vst3PluginFolder},   {"$DigiPluginFolder", &s.RtasPluginFolder},
      {"$AaxPluginFolder", &s.AaxPluginFolder},     {"$PhotoshopPluginFolder", &s.PhotoshopPluginFolder},
      {"$ApplicationData", &s.ApplicationDataFolder}};
  for (const auto& [symbol, folder] : folders)
    ReplaceFirst(text, symbol, WithoutTrailingDelimiter(*folder, kSetupPathDelimiters));

  if (item == nullptr) return text;
  // This must precede the shorter $BundleItem, which would otherwise match its first part and
  // leave "ProductName" behind the item's name.
  ReplaceAll(text, "$BundleItemProductName", item->ProductName);
  constexpr std::string_view kItemSymbol = "$BundleItem";
  // A name in parentheses limits the path to one item: "$BundleItem(Foo)\x" gives "Foo\x" for Foo
  // and an empty result for any other item. The comparison is exact, and a parenthesis that is
  // never closed stays in the text.
  for (std::size_t pos; (pos = text.find(kItemSymbol)) != std::string::npos;) {
    text.erase(pos, kItemSymbol.size());
    if (pos < text.size() && text[pos] == '(') {
      const std::size_t close = text.find(')', pos);
      if (close != std::string::npos) {
        if (text.substr(pos + 1, close - pos - 1) != item->Name) return {};
        text.erase(pos, close - pos + 1);
      }
    }
    text.insert(pos, item->Name);
  }
  return text;
}

std::string TSetupInstaller::FullProductName() const {
  const TSetupConfiguration& c = FConfiguration;
  // A bundle's name goes without a version, since its items each have their own.
  std::string name = c.IsBundle ? c.ProductName : FormatProductVersion(c.ProductName, FInstaller->Version());
  if (!c.ProductSuffix.empty()) name += " " + c.ProductSuffix;
  return name;
}

// With IgnoreMinorVersion set, 3.1 and 3.2 both give "3.0" and so share one registry key.
std::string TSetupInstaller::FormatVersionKey(std::int32_t major, std::int32_t minor) const {
  return std::to_string(major) + "." + std::to_string(FConfiguration.IgnoreMinorVersion ? 0 : minor);
}

std::string TSetupInstaller::RegistryPath(const std::string& sub) const {
  return FConfiguration.RegistryRoot + "\\" + sub;
}

// The part after the last backslash is the value name. With root "\Software\Foo", version key
// "3.0" and no item, "Sub\Name" gives key "\Software\Foo\3.0\Sub" and value "Name"; a path without
// a backslash names a value in the version key itself.
std::pair<std::string, std::string> TSetupInstaller::SplitRegistryPath(const std::string& path,
                                                                       const std::string& versionKeyText,
                                                                       const TSetupBundleItem* item) const {
  const std::size_t slash = path.rfind('\\');
  const std::string valueName = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string key = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (item != nullptr) {
    key = WithoutTrailingDelimiter(ExpandFolderSymbols(key, item), kSetupPathDelimiters);
    // An empty key, as for a path limited to another item, is returned empty; adding the root
    // would make it look usable. The item's own version forms the last part, and versionKeyText is
    // not used.
    if (!key.empty())
      key = FConfiguration.BundleRegistryRoot + "\\" + key + "\\" +
            FormatVersionKey(item->Version->Major(), item->Version->Minor());
  } else {
    key = WithoutTrailingDelimiter(
        key.empty() ? RegistryPath(versionKeyText) : RegistryPath(versionKeyText) + "\\" + key, kSetupPathDelimiters);
  }
  return {key, valueName};
}

// The first entry with the folder's name wins, and a folder without one gives an empty path. An
// index outside Folders raises std::out_of_range.
std::string TSetupInstaller::FolderRegistryPath(int index) const {
  const std::string& id = FConfiguration.Folders.at(static_cast<std::size_t>(index)).first;
  for (const auto& [name, path] : FConfiguration.FoldersRegistry)
    if (SameTextAscii(name, id)) return path;
  return {};
}

std::string TSetupInstaller::FolderLocation(int index) const {
  const std::string& location = FConfiguration.Folders.at(static_cast<std::size_t>(index)).second;
  // An installation of the same major version keeps the folder it recorded; otherwise the location
  // from Setup.ini applies, with its symbols still unexpanded.
  if (!FState.InstalledFound || FState.InstalledVersion->Major() != FInstaller->Version().Major()) return location;
  // The installed version's key is used because its minor part may differ from this setup's. The
  // null item matters too: with an item, SplitRegistryPath would call ExpandFolderSymbols, which
  // calls back into this method.
  const auto [key, valueName] = SplitRegistryPath(FolderRegistryPath(index), FState.InstalledVersionKey, nullptr);
  const auto stored = TRegistry64({}, TRegistryRootKey::rkCurrentUser).ReadString(key, valueName);
  return stored && !stored->empty() ? IncludeTrailingPathDelimiterOrEmpty(*stored) : location;
}

// No item is passed, so a path that uses $BundleItem expands to nothing here.
std::string TSetupInstaller::ReadmePath() const {
  return LocalPath(ExpandFolderSymbols(FConfiguration.Readme, nullptr));
}

std::string TSetupInstaller::ProductPath() const {
  return LocalPath(ExpandFolderSymbols(FConfiguration.Product, nullptr));
}

}  // namespace zt
