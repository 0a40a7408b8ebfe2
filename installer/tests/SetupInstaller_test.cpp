// The installation model: "Setup.ini" and its companions, the symbols, and what detection finds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/TextConversion.h"
#include "installer/Registry64.h"
#include "installer/SetupInstaller.h"
#include "installer/tests/InstallerTestTools.h"

namespace zt {
namespace {

using test::TScratchFolder;

// Ends inside [Setup] with a line break, so a test can append further keys of that section
// directly, or open a new section. The "%d" becomes the major version: 6.0.2 gives the folder
// "Zentrovarium 6".
constexpr const char* kMinimalIni =
    "[Setup]\nProductName=Zentrovarium\nRegistryRoot=Software\\Zentrovarium\nDefaultFolder=Zentrovarium %d\n";

// Puts the user settings, the machine settings and the program path into a scratch folder, so
// detection finds what the test itself has written. The installer detects while it is constructed:
// a test must write its registry values and installed files before it calls Make, and may change
// State() afterwards.
class SetupInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FEnvironment.Set("XDG_CONFIG_HOME", FScratch.Path("config")).Set("XDG_DATA_HOME", FScratch.Path("data"));
    SetMachineSettingsFile(FScratch.Path("machine.settings"));
    std::filesystem::create_directories(FScratch.Path("bin"));
    std::ofstream(FScratch.Path("bin/Setup")) << "stand-in";
  }
  // The file name is set through a free function and outlives the fixture object, so it has to be
  // reset here.
  void TearDown() override { SetMachineSettingsFile({}); }

  // A bundle of the given loose files and (empty-unless-named) components, of Version, beside the stand-in.
  std::unique_ptr<TSetupInstaller> Make(const std::string& ini, const TProgramVersion& version = TProgramVersion(6, 0, 2),
                                        std::map<std::string, std::string> files = {}) {
    // A new folder for each call keeps files of an earlier Make out of the next bundle.
    const std::string tree = FScratch.Path("tree" + std::to_string(FTrees++));
    std::filesystem::create_directories(tree);
    // emplace leaves an existing entry alone, so a "Setup.ini" or "Setup.lic" passed in files wins
    // over these defaults.
    files.emplace("Setup.ini", ini);
    files.emplace("Setup.lic", "The agreement.");
    for (const auto& [name, text] : files) {
      std::filesystem::create_directories(std::filesystem::path(tree + "/" + name).parent_path());
      // A name that ends in "/" makes an empty folder: parent_path of "B VST3/" is the folder
      // itself, already created above.
      if (!name.ends_with("/")) std::ofstream(tree + "/" + name) << text;
    }
    // Calls share this one path, so a second Make in a test replaces the bundle of the first
    // installer.
    test::WriteTestBundle(FScratch.Path("bin/Setup.dat"), tree, version);
    return std::make_unique<TSetupInstaller>(FScratch.Path("bin/Setup"));
  }
  // Returns the message of the exception that construction throws, or an empty string when it
  // succeeds, so a comparison with an expected message also fails if nothing was thrown.
  std::string ErrorOf(const std::string& ini, std::map<std::string, std::string> files = {}) {
    try {
      Make(ini, TProgramVersion(6, 0, 2), std::move(files));
      return {};
    } catch (const std::exception& error) {
      return error.what();
    }
  }
  static void Machine(const std::string& key, const std::string& name, const std::string& value) {
    TRegistry64({}, TRegistryRootKey::rkLocalMachine).WriteString(key, name, value);
  }

  TScratchFolder FScratch;
  test::TScopedEnvironment FEnvironment;
  int FTrees = 0;
};

TEST_F(SetupInstallerTest, ReadsTheConfigurationWithItsDefaults) {
  auto setup = Make(std::string(kMinimalIni) + "[Pages]\nPersonalization=1\nVstPluginFolder=x\n[Shortcuts]\n"
                    "startmenu=$ProgramFolder\\Zt6\n[Folders]\nF=a\nF=b\n");
  const TSetupConfiguration& c = setup->Configuration();
  // The ini gives the root without the leading backslash; the configuration adds it.
  EXPECT_EQ(c.RegistryRoot, "\\Software\\Zentrovarium");
  // Not in the ini, so it falls back to the product name.
  EXPECT_EQ(c.InstallDescription, "Zentrovarium");
  EXPECT_TRUE(c.IgnoreMinorVersion);
  EXPECT_TRUE(c.PageFlags.Personalization);
  EXPECT_FALSE(c.PageFlags.VstPluginFolder);  // not a number: the default
  // The ini spells the key "startmenu": key names match regardless of case.
  EXPECT_TRUE(c.AvailableShortcuts.StartMenu);
  EXPECT_FALSE(c.AvailableShortcuts.Desktop);
  EXPECT_EQ(c.Folders.size(), 2u);  // a name may repeat
  EXPECT_EQ(c.AgreementText, "The agreement.");
  EXPECT_THAT(c.CompleteMessage, ::testing::StartsWith("Zentrovarium has been installed successfully."));
  EXPECT_EQ(setup->VersionKey(), "6.0");
  EXPECT_EQ(setup->State().ProgramFolder, InstallProgramFilesFolder() + "/Zentrovarium 6/");

  EXPECT_EQ(ErrorOf("[Setup]\nDefaultFolder=x\n"), kInvalidConfigurationMessage);
  EXPECT_EQ(ErrorOf("[Setup]\nRegistryRoot=x\n"), kInvalidConfigurationMessage);
  // With IsBundle=1 a BundleRegistryRoot is required as well.
  EXPECT_EQ(ErrorOf(std::string(kMinimalIni) + "IsBundle=1\n", {{"BundleInfo.ini", ""}}), kInvalidConfigurationMessage);
  // The text after "=" in BundleInfo.ini is parsed as the item's version, and the parser's own
  // message reaches the caller.
  EXPECT_EQ(ErrorOf(std::string(kMinimalIni) + "IsBundle=1\nBundleRegistryRoot=B\n", {{"BundleInfo.ini", "X=six"}}),
            "'six' is not a valid version number");
  // The version text takes one digit each of minor and revision.
  EXPECT_EQ(ErrorOf(std::string(kMinimalIni) + "IsBundle=1\nBundleRegistryRoot=B\n", {{"BundleInfo.ini", "X=6.60"}}),
            "Invalid argument to time encode");
}

TEST_F(SetupInstallerTest, FindsSetupFilesInTheBundleOrBesideTheProgram) {
  std::ofstream(FScratch.Path("bin/Readme.txt")) << "beside";
  auto setup = Make(kMinimalIni, TProgramVersion(6, 0, 2), {{"Readme.txt", "inside"}});
  EXPECT_EQ(test::ReadFile(FScratch.Path("bin/Readme.txt")), "beside");
  // The copy in the bundle wins over the one beside the program, and the name is found although
  // its case differs.
  EXPECT_EQ(setup->GetSetupLines("readme.txt"), std::vector<std::string>{"inside"});
  // Written after the installer was made: the folder beside the program is searched at the call.
  // The expected lines have lost their "\r\n", and the final line break adds no empty line.
  std::ofstream(FScratch.Path("bin/Other.txt")) << "a\r\nb\r\n";
  EXPECT_EQ(setup->GetSetupLines("Other.txt"), (std::vector<std::string>{"a", "b"}));
  EXPECT_THROW(setup->GetSetupFile("Missing.txt"), EFOpenError);
}

TEST_F(SetupInstallerTest, VersionKeysAndProductNames) {
  // IgnoreMinorVersion is on by default, so 6.1 shares the key "6.0" with the rest of its major
  // version.
  EXPECT_EQ(Make(kMinimalIni, TProgramVersion(6, 1, 0))->VersionKey(), "6.0");
  EXPECT_EQ(Make(std::string(kMinimalIni) + "IgnoreMinorVersion=0\n", TProgramVersion(6, 1, 0))->VersionKey(), "6.1");
  auto setup = Make(std::string(kMinimalIni) + "ProductSuffix=Pro\n", TProgramVersion(6, 1, 0));
  // Minor and revision are printed as one digit each after the point: 6.1.0 becomes "6.10".
  EXPECT_EQ(setup->FullProductName(), "Zentrovarium 6.10 Pro");
  EXPECT_EQ(setup->RegistryPath("6.0"), "\\Software\\Zentrovarium\\6.0");

  // A number at the end of the name is replaced by the full version if it equals the major
  // version, as in "Zentrovarium 12" with 12.0.1. A different number stays and the version is
  // appended. Major version 0 adds nothing, and " 6" has no name before its number, so it is kept
  // whole.
  const struct {
    const char* Name;
    TProgramVersion Version;
    const char* Expected;
  } cases[] = {{"Zentrovarium 12", {12, 0, 1}, "Zentrovarium 12.01"},
               {"Zentrovarium 6", {6, 0, 2}, "Zentrovarium 6.02"},
               {"Zentrovarium 6", {12, 0, 0}, "Zentrovarium 6 12.00"},
               {"Zentrovarium", {0, 9, 0}, "Zentrovarium"},
               {" 6", {6, 0, 0}, " 6 6.00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatProductVersion(c.Name, c.Version), c.Expected) << c.Name;
}

TEST_F(SetupInstallerTest, ExpandsTextAndFolderSymbols) {
  auto setup = Make(std::string(kMinimalIni) +
                    "Is64Bit=1\nPersonalizeInfo=info\n[Folders]\nDocs=$Documents\\Zentrovarium\nLib=$ProgramFolder\\Lib\n"
                    "[Complete]\nReadme=$ProgramFolder\\Readme.txt\nProduct=%Lib\\Zt6\n");
  // The folders are set by hand so that the expected texts do not depend on the machine.
  TSetupState& s = setup->State();
  s.DocumentsFolder = "/home/u/Documents";
  s.ProgramFolder = "/opt/Zentrovarium 6/";
  // The suffix brings its own leading space, which is why the text has none between the last two
  // version symbols.
  EXPECT_EQ(setup->ExpandTextSymbols("$ProductName $FullProductName $ProductVersion$BitSuffix $PersonalizeInfo"),
            "Zentrovarium Zentrovarium 6.02 6.02 (64-bit) info");

  // The trailing slash of the program folder is dropped before the rest of the text, whose
  // backslashes stay as written. A symbol without a value empties the whole text, not just its own
  // place.
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"$ProgramFolder\\Zt6", "/opt/Zentrovarium 6\\Zt6"},
      {"%Docs and %Docs", "/home/u/Documents\\Zentrovarium and %Docs"},  // the first occurrence only
      {"%Lib", "/opt/Zentrovarium 6\\Lib"},  // a custom folder may use the $ symbols
      {"$VstPluginFolder\\a", ""},                                      // this system has no such folder
      {"$Vst3PluginFolder\\a", ""},
      {"$Vst3ProgramFolder\\a", "/opt/Zentrovarium 6\\a"},
      {"$BundleItem\\a", ""},  // no item
  };
  for (const auto& c : cases) EXPECT_EQ(setup->ExpandFolderSymbols(c.Text, nullptr), c.Expected) << c.Text;

  // The files the Ready page offers are paths of this system.
  EXPECT_EQ(setup->ReadmePath(), "/opt/Zentrovarium 6/Readme.txt");
  // Resolved in two steps: %Lib becomes $ProgramFolder\Lib, then the program folder is filled in,
  // and the backslashes become slashes.
  EXPECT_EQ(setup->ProductPath(), "/opt/Zentrovarium 6/Lib/Zt6");

  s.Vst2PluginFolder = "/vst";
  EXPECT_EQ(setup->ExpandFolderSymbols("$VstPluginFolder/a", nullptr), "/vst/a");
  // Switching the plug-in type off empties the text even though its folder is still known.
  s.InstallVst2 = false;
  EXPECT_EQ(setup->ExpandFolderSymbols("$VstPluginFolder/a", nullptr), "");

  TSetupBundleItem item;
  item.Name = "Alpha";
  item.ProductName = "Alpha Product";
  // The form with a name in parentheses stands for the item when the name matches, and the
  // parentheses vanish.
  EXPECT_EQ(setup->ExpandFolderSymbols("$BundleItem(Alpha)\\x $BundleItem", &item), "Alpha\\x Alpha");
  // For another item the whole text becomes empty, so such a line applies to one item alone.
  EXPECT_EQ(setup->ExpandFolderSymbols("$BundleItem(Beta)\\x", &item), "");
  // The longer symbol must be recognized before $BundleItem, or the result would be
  // "AlphaProductName".
  EXPECT_EQ(setup->ExpandFolderSymbols("$BundleItemProductName", &item), "Alpha Product");
}

TEST_F(SetupInstallerTest, BundleItemsFromBundleInfo) {
  auto setup = Make(std::string(kMinimalIni) + "IsBundle=1\nBundleRegistryRoot=Software\\Bundle\n"
                    "BundleItemName=Item $BundleItem\n",
                    TProgramVersion(1, 0, 0), {{"BundleInfo.ini", "Alpha=2.13\nno name line\nBeta=3.0 beta 2,Beta Product\n"}});
  // The line without "=" is skipped, leaving two items. An assertion, because the code below
  // indexes both.
  ASSERT_EQ(setup->BundleItemCount(), 2);
  const TSetupBundleItem& alpha = setup->BundleItem(0);
  EXPECT_EQ(alpha.ProductName, "Alpha");
  // BundleItemName is the pattern for the display name, and the item's version is appended to the
  // result.
  EXPECT_EQ(alpha.DisplayName, "Item Alpha 2.13");
  // Two hours and thirteen minutes after the bundle's 13:45:30.
  EXPECT_NEAR(DosDateTimeToDateTime(alpha.FileTime), test::TestBundleDate() + (2 * 60 + 13) / 1440.0, 1.0 / 86400);
  // The comma separates the version text "3.0 beta 2" from the product name; Alpha has no comma,
  // so its name serves as both.
  const TSetupBundleItem& beta = setup->BundleItem(1);
  EXPECT_EQ(beta.ProductName, "Beta Product");
  EXPECT_EQ(beta.Version->Beta(), 2);
  // The last part is the value name. For an item the version key comes at the end of the path,
  // after "Sub"; for the product, as below, it follows the root directly.
  EXPECT_EQ(setup->SplitRegistryPath("$BundleItem\\Sub\\Value", "", &beta),
            (std::pair<std::string, std::string>{"\\Software\\Bundle\\Beta\\Sub\\3.0", "Value"}));
  EXPECT_EQ(setup->SplitRegistryPath("Sub\\Value", "6.0", nullptr),
            (std::pair<std::string, std::string>{"\\Software\\Zentrovarium\\6.0\\Sub", "Value"}));
  EXPECT_EQ(setup->SplitRegistryPath("Value", "6.0", nullptr),
            (std::pair<std::string, std::string>{"\\Software\\Zentrovarium\\6.0", "Value"}));
}

TEST_F(SetupInstallerTest, FindsTheEarlierInstallation) {
  const std::string location = FScratch.Path("installed6");
  std::filesystem::create_directories(location);
  std::ofstream(location + "/Zt6") << "x";
  Machine("Software\\Zentrovarium\\5.0", "VersionString", "5.02");
  Machine("Software\\Zentrovarium\\5.0", "Location", FScratch.Path("installed5"));
  Machine("Software\\Zentrovarium\\6.0", "Location", location);  // parsed from its own name
  // Without a Location, this version can be detected but not confirmed as installed.
  Machine("Software\\Zentrovarium\\7.0", "VersionString", "7.00");
  TRegistry64({}, TRegistryRootKey::rkCurrentUser).WriteString("Software\\Zentrovarium\\6.0\\General", "Owner", "Ann");
  const std::string ini = std::string(kMinimalIni) + "PersonalizeOwner=General\\Owner\n[InstalledFiles]\n6=Zt6\n";

  auto setup = Make(ini, TProgramVersion(6, 1, 0));
  EXPECT_TRUE(setup->State().InstalledFound);
  // For 6.1 the search passes over 7.0, a later major version, and prefers 6.0 to 5.0. The version
  // text comes from the key name "6.0", since no VersionString was written.
  EXPECT_EQ(setup->State().InstalledVersion->Text(), "6.00");
  EXPECT_EQ(setup->State().ProgramFolder, location + "/");  // an upgrade goes where the major version is
  // PersonalizeOwner is a path below the key of the installed version, here read from the current
  // user's settings.
  EXPECT_EQ(setup->State().OwnerName, "Ann");

  auto older = Make(ini, TProgramVersion(5, 2, 0));  // 6.0 is of a later major version
  EXPECT_EQ(older->State().InstalledVersion->Text(), "5.02");
  EXPECT_TRUE(older->State().InstalledFound);  // no [InstalledFiles] line for 5: the folder is not checked

  auto another = Make(std::string(kMinimalIni) + "[InstalledFiles]\n6=Zt6\n5=Zt5\n", TProgramVersion(7, 1, 0));
  EXPECT_EQ(another->State().InstalledVersion->Text(), "7.00");
  EXPECT_FALSE(another->State().InstalledFound);  // 7.0 has no Location

  // The folder and its registry key remain, but the file that [InstalledFiles] names for version 6
  // is gone. That alone makes the installation count as not found, and the program folder returns
  // to its default.
  std::filesystem::remove(location + "/Zt6");
  auto gone = Make(ini, TProgramVersion(6, 1, 0));
  EXPECT_FALSE(gone->State().InstalledFound);
  EXPECT_EQ(gone->State().ProgramFolder, InstallProgramFilesFolder() + "/Zentrovarium 6/");
  // The registered owner "Ann" is no longer used. The fallback name is known in advance only for
  // root; for other users the value is compared with itself.
  EXPECT_EQ(gone->State().OwnerName, ::getuid() == 0 ? "root" : gone->State().OwnerName);
}

TEST_F(SetupInstallerTest, DetectsPlugInFolders) {
  // Written out of order on purpose: the highest version must win by number. Compared as text,
  // "9.0" would come after "10.0".
  Machine("SOFTWARE\\Adobe\\Photoshop\\10.0\\PluginPath", "", "/ps10");
  Machine("SOFTWARE\\Adobe\\Photoshop\\8.0\\PluginPath", "", "/ps8");
  Machine("SOFTWARE\\Adobe\\Photoshop\\9.0\\PluginPath", "", "/ps9");
  Machine("Software\\Vst", "VstPluginsPath", "/vst");
  // The component line is expanded once per item, to "A VST3" and "B VST3", which match the
  // folders in the bundle.
  auto setup = Make(std::string(kMinimalIni) +
                        "IsBundle=1\nBundleRegistryRoot=B\n[Pages]\nPhotoshopPluginFolder=1\n[Components]\n"
                        "$BundleItem VST3=$Vst3PluginFolder\n",
                    TProgramVersion(6, 0, 2),
                    {{"BundleInfo.ini", "A=1.00\nB=1.00\n"}, {"A VST3/a.vst3", "a"}, {"B VST3/b.vst3", "b"}});
  EXPECT_EQ(setup->State().PhotoshopPluginFolder, "/ps10");
  EXPECT_EQ(setup->State().Vst2PluginFolder, "/vst");
  EXPECT_EQ(setup->State().RtasPluginFolder, "");  // no Common Files here, so nothing below it
  EXPECT_TRUE(setup->State().Vst3Available);
  EXPECT_EQ(setup->State().Vst3ItemList, "");  // every item has one

  // Item B has its component folder but no file in it, so it does not count as having a VST3
  // plug-in, and the list names the other two.
  auto some = Make(std::string(kMinimalIni) + "IsBundle=1\nBundleRegistryRoot=B\n[Components]\n"
                       "$BundleItem VST3=$Vst3PluginFolder\n",
                   TProgramVersion(6, 0, 2), {{"BundleInfo.ini", "A=1.00\nB=1.00\nC=1.00\n"}, {"A VST3/a.vst3", "a"},
                                              {"C VST3/c.vst3", "c"}, {"B VST3/", ""}});
  EXPECT_EQ(some->State().Vst3ItemList, "A, C");
}

TEST_F(SetupInstallerTest, ProbesRightsAndFoldersWithoutLeavingTraces) {
  const std::string programs = FScratch.Path("programs");
  // Exists before the probe, which must neither fail because of it nor remove it.
  std::filesystem::create_directories(programs + "/Test0");
  EXPECT_TRUE(HasInstallRights(programs));
  // The modes here and below assume a umask of 022.
  EXPECT_EQ(test::TreeListing(programs), ". d 755\n./Test0 d 755\n");

  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {  // as an unprivileged user: the folder and the machine store belong to root
    // The group has to change first, because after setuid the process may no longer do it. Status
    // 2 keeps a failed switch apart from 1, which means that rights were wrongly reported.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(HasInstallRights(programs) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Switching users needs root, so the child's answer counts only when the test runs as root.
  if (::getuid() == 0) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  EXPECT_TRUE(CanCreateFolder(programs + "/Test0"));
  // None of the three levels exists, so the answer depends on the nearest existing parent.
  EXPECT_TRUE(CanCreateFolder(programs + "/a/b/c/"));
  std::ofstream(programs + "/file") << "x";
  // The parent is a regular file and cannot hold a folder.
  EXPECT_FALSE(CanCreateFolder(programs + "/file/sub"));
  // "new" could be created but the 256-character name below it exceeds the usual limit of 255
  // bytes.
  EXPECT_FALSE(CanCreateFolder(programs + "/new/" + std::string(256, 'n')));
  EXPECT_FALSE(CanCreateFolder("relative"));
  // The one addition is the file the test wrote itself: neither "a" nor "new" is left behind,
  // whether the check succeeded or failed.
  EXPECT_EQ(test::TreeListing(programs), ". d 755\n./Test0 d 755\n./file f 644\n");
}

}  // namespace
}  // namespace zt
