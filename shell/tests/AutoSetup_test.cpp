#include "shell/AutoSetup.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/InteractiveFractal.h"
#include "engine/LayerItem.h"
#include "engine/LayerLists.h"
#include "formula/entries/EntryScanner.h"
#include "platform/SettingsStore.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalOpeners.h"
#include "foundation/tests/TestEnvironment.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using enum TFolderType;

using test::ReadFile;
using test::WriteFile;

// The bundle's listing as the packager prints it: "Component/sub/file size" and "Component/sub/" lines.
std::set<std::string> BundleListing() {
  std::set<std::string> lines;
  FILE* pipe = ::popen(ZT_BUNDLE_TOOL " list '" ZT_SETUP_DOCUMENTS_BUNDLE "'", "r");
  if (pipe == nullptr) return lines;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.starts_with("version ")) lines.insert(line);
  }
  ::pclose(pipe);
  return lines;
}

// The same lines for what lies in Folder, each path beginning with Component.
void ListFolder(const fs::path& folder, const std::string& component, std::set<std::string>& lines) {
  lines.insert(component + "/");
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
    const std::string path = component + "/" + fs::relative(item.path(), folder).string();
    lines.insert(item.is_directory() ? path + "/" : path + " " + std::to_string(item.file_size()));
  }
}

class AutoSetup : public test::ShellFixture {
 protected:
  void SetUp() override {
    test::ShellFixture::SetUp();
    // The set-up runs before the program makes its main form, whose watch for documents would end the
    // application (and with it every later modal loop) while no window is open.
    FMain.reset();
    const fs::path root = FFolders.Path();
    // The documents folder of the test's own user-dirs.dirs, with a blank in its name.
    FDocuments = root / "My Documents";
    fs::create_directories(FDocuments);
    WriteFile(root / "XDG_CONFIG_HOME" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + FDocuments.string() + "\"\n");
    FProduct = FDocuments / ProductFolderName();
    FSystem = root / "XDG_DATA_HOME" / ProductFolderName();
  }
  void TearDown() override {
    test::ShellFixture::TearDown();
    // Later tests do not meet settings that name this test's folders.
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
  }
  static TFolderConfiguration& Folders() { return UIConfigManager()->Folder(); }
  static std::string Folder(TFolderType type) { return Folders().Folders(type); }
  static std::string Slashed(const fs::path& path) { return path.string() + "/"; }
  // Runs the set-up; every question it asks is answered with Answer.
  void Run(const std::string& answer = "Yes") {
    FWatcher.Texts.clear();
    FWatcher.Press = answer;
    RunAutoSetup();
  }
  void SetOldSystemFolder(int version, const fs::path& folder) {
    platform::TSettingsStore(platform::TSettingsRoot::srCurrentUser).Update([&](platform::TSettingsKey& root) {
      root.CreatePath("\\Software\\Zentrovarium\\" + std::to_string(version) + ".0\\Folder")
          .SetValue("System", platform::TSettingsValue::OfString(folder.string()));
    });
  }

  fs::path FDocuments;
  fs::path FProduct;
  fs::path FSystem;
};

TEST_F(AutoSetup, TheFirstRunMakesEveryFolderFromTheBuiltInDocuments) {
  ASSERT_EQ(UIConfigManager()->General().StartupAction(), TStartupAction::saAutoSetup);
  Run();
  EXPECT_TRUE(FWatcher.Texts.empty());

  const std::map<TFolderType, fs::path> expected = {
      {foFractal, FProduct / "Fractals"},          {foParameters, FProduct / "Parameters"},
      {foGradient, FProduct / "Gradients"},        {foFormula, FProduct / "Formulas"},
      {foFormulaHelp, FProduct / "Help on Formulas"}, {foImage, FProduct / "Images"},
      {foFormulaPublic, FProduct / "Formulas" / "Public"}, {foSystem, FSystem}};
  for (const auto& [type, folder] : expected) {
    EXPECT_EQ(Folder(type), Slashed(folder)) << static_cast<int>(type);
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
  EXPECT_TRUE(fs::is_empty(FProduct / "Images"));

  // Each component in its folder, nothing more and nothing less.
  std::set<std::string> found;
  for (const char* component : {"Fractals", "Formulas", "Gradients", "Parameters"})
    ListFolder(FProduct / component, component, found);
  ListFolder(FProduct / "Help on Formulas", "HelpOnFormulas", found);
  ListFolder(FSystem, "System", found);
  const std::set<std::string> listing = BundleListing();
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(found, listing);

  const TFractalUIConfiguration& fractal = UIConfigManager()->Fractal();
  EXPECT_EQ(fractal.DefaultFile(), (FProduct / "Parameters" / "Examples.zpr").string());
  EXPECT_EQ(fractal.DefaultEntry(), "Default");
  EXPECT_EQ(UIConfigManager()->General().StartupAction(), TStartupAction::saLoadParameters);
  EXPECT_EQ(UIConfigManager()->General().Owner(), ::getpwuid(::geteuid())->pw_name);

  // The default entry opens with the formulas of the new formula folder, and every preset file holds entries.
  TFractalForm* form = OpenParameters(fractal.DefaultFile(), fractal.DefaultEntry());
  ASSERT_NE(form, nullptr);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(form->Fractal().Caption(), "Default");
  EXPECT_TRUE(FWatcher.Texts.empty()) << FWatcher.Texts.front();
  int presetFiles = 0;
  for (const fs::directory_entry& item : fs::directory_iterator(FSystem)) {
    ++presetFiles;
    int entries = 0;
    ScanEntries(ReadFile(item.path()), [&](const TScannedEntry&) { ++entries; });
    EXPECT_GT(entries, 0) << item.path();
  }
  EXPECT_EQ(presetFiles, 5);

  // A second start finds everything in place and changes nothing.
  Run();
  EXPECT_TRUE(FWatcher.Texts.empty());
  EXPECT_EQ(Folder(foGradient), Slashed(FProduct / "Gradients"));
}

// The sections of parameter text that name a layer item's opacity, which is 50 where the key is missing.
bool IsLayerItemSection(const std::string& line) { return line == "layer:" || line == "group:"; }

// The layer and group sections of Text, "file: entry: line" each, that leave out the opacity.
std::vector<std::string> SectionsWithoutOpacity(const std::string& file, const std::string& text) {
  std::vector<std::string> missing;
  std::istringstream lines(text);
  std::string line, open, entry;
  int number = 0, openLine = 0;
  const auto close = [&] {
    if (!open.empty()) missing.push_back(file + ": " + entry + ": line " + std::to_string(openLine));
    open.clear();
  };
  while (std::getline(lines, line)) {
    ++number;
    const std::size_t first = line.find_first_not_of(" \t");
    const std::string trimmed = first == std::string::npos ? "" : line.substr(first);
    if (trimmed.ends_with("{")) entry = trimmed.substr(0, trimmed.find_first_of(" {"));
    if (trimmed == "}" || (trimmed.ends_with(":") && trimmed.find('=') == std::string::npos)) close();
    if (IsLayerItemSection(trimmed)) {
      open = trimmed;
      openLine = number;
    } else if (!open.empty() && (" " + trimmed).find(" opacity=") != std::string::npos) {
      open.clear();
    }
  }
  close();
  return missing;
}

TEST_F(AutoSetup, EveryShippedLayerIsOpaqueUnlessItSaysOtherwise) {
  Run();
  // A layer or group section without "opacity=" reads as half transparent.
  std::vector<std::string> missing;
  int sections = 0;
  for (const fs::path& folder : {FProduct, FSystem}) {
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
      if (!item.is_regular_file()) continue;
      const std::string text = ReadFile(item.path());
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        if (IsLayerItemSection(line)) ++sections;
      for (std::string& section : SectionsWithoutOpacity(item.path().filename().string(), text))
        missing.push_back(std::move(section));
    }
  }
  EXPECT_GE(sections, 3);
  EXPECT_EQ(missing, std::vector<std::string>{});

  // The first picture a new user sees, and the other examples, open fully opaque.
  const std::string examples = (FProduct / "Parameters" / "Examples.zpr").string();
  std::vector<std::string> entries;
  ScanEntries(ReadFile(examples), [&](const TScannedEntry& entry) { entries.push_back(entry.Identifier); });
  ASSERT_GE(entries.size(), 2u);
  for (const std::string& entry : entries) {
    TFractalForm* form = OpenParameters(examples, entry);
    ASSERT_NE(form, nullptr) << entry;
    const TLayerRefList& items = form->Fractal().All();
    ASSERT_GT(items.Count(), 0) << entry;
    for (std::int32_t i = 0; i < items.Count(); ++i)
      EXPECT_EQ(items.GetItem(i).OpacityValue(), 100) << entry << " " << items.GetItem(i).Caption();
  }
}

TEST_F(AutoSetup, AMissingFolderIsRepairedOnlyAfterOneQuestion) {
  Run();
  const std::string missingDefault = (FDocuments / "gone.zpr").string();
  for (const std::string answer : {"Yes", "No"}) {
    SCOPED_TRACE(answer);
    fs::remove_all(FProduct / "Gradients");
    fs::remove_all(FProduct / "Fractals");
    UIConfigManager()->Fractal().SetDefaultFile(missingDefault);
    Run(answer);
    ASSERT_EQ(FWatcher.Texts.size(), 1u);
    EXPECT_EQ(FWatcher.Texts[0], kRepairQuestion);
    // The settings stay either way: Yes makes the folders again at their default places.
    EXPECT_EQ(Folder(foGradient), Slashed(FProduct / "Gradients"));
    EXPECT_EQ(Folder(foFractal), Slashed(FProduct / "Fractals"));
    EXPECT_EQ(fs::exists(FProduct / "Gradients" / "Standard.zgr"), answer == "Yes");
    EXPECT_EQ(fs::is_directory(FProduct / "Fractals"), answer == "Yes");
    EXPECT_EQ(UIConfigManager()->Fractal().DefaultFile(),
              answer == "Yes" ? (FProduct / "Parameters" / "Examples.zpr").string() : missingDefault);
  }
}

TEST_F(AutoSetup, APublicFolderOutsideTheFormulaFolderMovesBackWithoutAQuestion) {
  Run();
  const std::string outside = Slashed(FDocuments / "Elsewhere");
  fs::create_directories(outside);
  Folders().SetFolders(foFormulaPublic, outside);
  Run("No");
  EXPECT_TRUE(FWatcher.Texts.empty());
  EXPECT_EQ(Folder(foFormulaPublic), Slashed(FProduct / "Formulas" / "Public"));

  // Also when the user refuses to repair another folder.
  Folders().SetFolders(foFormulaPublic, outside);
  fs::remove_all(FProduct / "Gradients");
  Run("No");
  EXPECT_EQ(FWatcher.Texts.size(), 1u);
  EXPECT_EQ(Folder(foFormulaPublic), Slashed(FProduct / "Formulas" / "Public"));
  EXPECT_FALSE(fs::exists(FProduct / "Gradients"));

  // A missing public folder inside the formula folder is made again after the question.
  fs::remove_all(FProduct / "Formulas" / "Public");
  Folders().SetFolders(foFormulaPublic, Slashed(FProduct / "Formulas" / "Public"));
  Run("Yes");
  EXPECT_EQ(FWatcher.Texts.size(), 1u);
  EXPECT_TRUE(fs::is_directory(FProduct / "Formulas" / "Public"));
}

TEST_F(AutoSetup, TheFirstRunTakesThePresetsOfTheNewestEarlierVersion) {
  const fs::path root = FFolders.Path();
  struct TCase {
    bool Version5;  // version 5 has a system folder, with new preset names
    std::string Expected;
  };
  for (const TCase& c : {TCase{true, "version 5 layers"}, TCase{false, "version 4 layers"}}) {
    SCOPED_TRACE(c.Expected);
    test::TXdgFolders xdg;  // a fresh store
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    FSystem = fs::path(xdg.Path()) / "XDG_DATA_HOME" / ProductFolderName();
    WriteFile(fs::path(xdg.Path()) / "XDG_CONFIG_HOME" / "user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"" + FDocuments.string() + "\"\n");
    fs::remove_all(FProduct);
    const fs::path old5 = root / "old5";
    const fs::path old4 = root / "old4";
    fs::remove_all(old5);
    WriteFile(old4 / "Zt4.pla", "version 4 layers");
    WriteFile(old4 / "Zt4.pfm", "version 4 formulas");
    if (c.Version5) WriteFile(old5 / "Layer Presets.zps", "version 5 layers");
    SetOldSystemFolder(5, old5);  // named also when it does not exist
    SetOldSystemFolder(4, old4);
    Run();
    EXPECT_EQ(ReadFile(FSystem / "Layer Presets.zps"), c.Expected);
    // Presets the old version lacks keep the program's own.
    EXPECT_EQ(ReadFile(FSystem / "Fractal Formula Presets.zps").starts_with("version 4"), !c.Version5);
    EXPECT_TRUE(ReadFile(FSystem / "Transformation Presets.zps").starts_with("; Presets"));
  }
}

TEST_F(AutoSetup, AFolderThatCannotBeMadeKeepsItsSettingAndIsNamedInOneWarning) {
  // A regular file where the gradients and fractal folders would go.
  WriteFile(FProduct / "Gradients", "in the way");
  WriteFile(FProduct / "Fractals", "in the way");
  Run();
  ASSERT_EQ(FWatcher.Texts.size(), 1u);
  const std::string& warning = FWatcher.Texts[0];
  EXPECT_TRUE(warning.starts_with(kSetupFailedMessage)) << warning;
  EXPECT_NE(warning.find((FProduct / "Gradients").string() + ": "), std::string::npos) << warning;
  EXPECT_NE(warning.find((FProduct / "Fractals").string() + ": "), std::string::npos) << warning;
  EXPECT_EQ(Folder(foGradient), "");
  EXPECT_EQ(Folder(foFractal), "");
  EXPECT_EQ(Folder(foParameters), Slashed(FProduct / "Parameters"));

  // The next start tries again, without a question since the setting is still empty.
  fs::remove(FProduct / "Gradients");
  fs::remove(FProduct / "Fractals");
  Run();
  EXPECT_TRUE(FWatcher.Texts.empty());
  EXPECT_EQ(Folder(foGradient), Slashed(FProduct / "Gradients"));
  EXPECT_TRUE(fs::exists(FProduct / "Gradients" / "Standard.zgr"));
}

}  // namespace
}  // namespace zt
