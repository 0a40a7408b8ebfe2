// The installation run by the model without a window: its progress, components, library calls, settings,
// launchers and uninstaller, the failures on the way, and whole installations by the stand-in program that are
// undone by the uninstaller they leave. HOME and the XDG folders point into the test's scratch folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/resource.h>

#include "foundation/desktop/DesktopLauncher.h"
#include "installer/Registry64.h"
#include "installer/SetupInstaller.h"
#include "installer/Uninstaller.h"
#include "installer/tests/CraftedBundle.h"
#include "installer/tests/InstallerTestTools.h"

namespace zt {
namespace {

using test::TBytes;
using test::TScratchFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Ends inside the [Setup] section, so keys appended directly, such as IsBundle=1, still belong to
// it. Anything else has to open a section of its own first.
constexpr const char* kBaseIni =
    "[Setup]\nProductName=Zentrovarium\nRegistryRoot=Software\\Zentrovarium\nDefaultFolder=Zentrovarium %d\n";
constexpr const char* kPreparing = "Preparing installation...";
constexpr const char* kCopying = "Copying files...";
constexpr const char* kInitializing = "Initializing components...";
constexpr const char* kSettings = "Creating settings...";

// Percentages and texts go into one list, so that a test also sees their order among each other.
class TRecordingProgress : public ISetupProgress {
 public:
  void SetProgress(int percent) override { Events.push_back(std::to_string(percent)); }
  void SetStatusText(const std::string& text) override { Events.push_back(text); }
  std::vector<std::string> Events;
};

using TFiles = std::map<std::string, std::string>;  // a name ending in "/" is a folder

class InstallationStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These have to be set before a model is made, so that launchers, documents and user settings
    // go to the scratch folder and not to the home of whoever runs the tests.
    FEnvironment.Set("HOME", Home())
        .Set("XDG_CONFIG_HOME", Home() + "/.config")
        .Set("XDG_DATA_HOME", Home() + "/.local/share")
        .Set("ZT_TEST_MARKER", FScratch.Path("marker"));
    for (const char* folder : {"Desktop", "Documents"}) std::filesystem::create_directories(Home() + "/" + folder);
    // Holds for the whole process, which is why TearDown sets it back.
    SetMachineSettingsFile(FScratch.Path("machine.settings"));
    std::filesystem::create_directories(FScratch.Path("bin"));
    std::filesystem::create_directories(FScratch.Path("prefix"));
    std::ofstream(FScratch.Path("bin/Setup")) << "stand-in";
  }
  void TearDown() override { SetMachineSettingsFile({}); }

  std::string Home() const { return FScratch.Path("home"); }
  std::string Applications() const { return Home() + "/.local/share/applications"; }
  // Lies inside a folder that SetUp makes but is not made itself. A listing of the parent thus
  // shows whether an uninstaller removed this folder too.
  std::string Prefix() const { return FScratch.Path("prefix/Zentrovarium 6"); }

  // The tree of Files with "Setup.ini" and "Setup.lic".
  std::string MakeTree(const std::string& ini, TFiles files) {
    // A new folder for each tree, so that a second bundle in the same test does not pick up files
    // of the first.
    const std::string tree = FScratch.Path("tree" + std::to_string(FTrees++));
    // emplace leaves an entry alone that the caller passed, so a test can bring its own
    // "Setup.ini" or "Setup.lic".
    files.emplace("Setup.ini", ini);
    files.emplace("Setup.lic", "The agreement.");
    for (const auto& [name, text] : files) {
      // The parent of "tree/A/" is "tree/A", so a name ending in a slash gets its folder made here
      // and is then skipped as a file.
      std::filesystem::create_directories(std::filesystem::path(tree + "/" + name).parent_path());
      if (!name.ends_with("/")) std::ofstream(tree + "/" + name, std::ios::binary) << text;
    }
    return tree;
  }
  // The model over a bundle of Files beside the stand-in, installing into Prefix().
  std::unique_ptr<TSetupInstaller> Make(const std::string& ini, TFiles files = {}) {
    test::WriteTestBundle(FScratch.Path("bin/Setup.dat"), MakeTree(ini, std::move(files)));
    return Open();
  }
  // Reads the bundle that is already there, so a test can install the same bundle a second time or
  // one that it wrote byte by byte. The program folder is always set to Prefix(), whatever the
  // model found by itself.
  std::unique_ptr<TSetupInstaller> Open() const {
    auto setup = std::make_unique<TSetupInstaller>(FScratch.Path("bin/Setup"));
    setup->SetProgramFolder(Prefix());
    return setup;
  }
  // Installs; the message of the failure, or empty.
  static std::string Install(TSetupInstaller& setup, TRecordingProgress* progress = nullptr) {
    TRecordingProgress ignored;
    try {
      setup.Install(progress != nullptr ? *progress : ignored);
      return {};
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  TScratchFolder FScratch;
  test::TScopedEnvironment FEnvironment;
  int FTrees = 0;
};

TEST_F(InstallationStepsTest, ReportsProgressAndStatusTexts) {
  const std::string program = "[Components]\nProgram=$ProgramFolder\n";
  const std::string libraries = "[CallLibraries]\nZtRegisterComponents=$ProgramFolder\\none.so\n";
  const std::string bundle = "IsBundle=1\nBundleRegistryRoot=Software\\Zentrovarium Bundle\n";
  // BundleInfo.ini names three items, but it counts only in the cases whose ini has IsBundle=1.
  const TFiles files = {{"Program/a.txt", "a"}, {"BundleInfo.ini", "A=1.00\nB=1.00\nC=1.00\n"}};
  // Copying runs from 25 to 75, or only to 50 when library calls follow. The selected items share
  // that span in whole numbers: three items over 25 points give 25 + 8 = 33, 25 + 16 = 41 and 50.
  // An item that is not selected takes no share, so a single one goes from 25 straight to 75. The
  // initializing step is reported even though none.so does not exist.
  const struct {
    const char* Description;
    std::string Ini;
    std::vector<std::string> Deselected;
    std::vector<std::string> Expected;
  } cases[] = {
      {"without library calls", kBaseIni + program, {}, {"0", kPreparing, "25", kCopying, "75", kSettings, "100"}},
      {"with library calls", kBaseIni + program + libraries, {},
       {"0", kPreparing, "25", kCopying, "50", kInitializing, "75", kSettings, "100"}},
      {"three items, the third selected", kBaseIni + bundle + program, {"A", "B"},
       {"0", kPreparing, "25", kCopying, "25", "75", kSettings, "100"}},
      {"three items with library calls", kBaseIni + bundle + program + libraries, {},
       {"0", kPreparing, "25", kCopying, "25", "33", "41", "50", kInitializing, "75", kSettings, "100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Description);
    auto setup = Make(c.Ini, files);
    for (int index = 0; index < setup->BundleItemCount(); ++index)
      setup->BundleItem(index).Selected =
          std::find(c.Deselected.begin(), c.Deselected.end(), setup->BundleItem(index).Name) == c.Deselected.end();
    TRecordingProgress progress;
    EXPECT_EQ(Install(*setup, &progress), "");
    EXPECT_EQ(progress.Events, c.Expected);
  }
}

TEST_F(InstallationStepsTest, InstallsComponentsWithTheirOptions) {
  // Keep and Again share one target folder, so that an option lasting longer than its component
  // would show. The two suffix lines differ in case and spaces but must give the same suffix.
  // "NoOverwrite," with its comma must not count as the option.
  const std::string ini = std::string(kBaseIni) +
                          "[Components]\nProgram=$ProgramFolder\nKeep=$ProgramFolder\\Kept\nAgain=$ProgramFolder\\Kept\n"
                          "Plugin=$ProgramFolder\\Plug,DLLSuffix: (64-bit)\n"
                          "PluginVst3=$Vst3ProgramFolder\\VST3,dllsuffix:  (64-bit) \n"
                          "Other=$ProgramFolder\\Other\n"
                          "[ComponentsOptions]\nKeep=NoOverwrite\nOther=NoOverwrite,\n";
  std::filesystem::create_directories(Prefix() + "/Kept");
  std::filesystem::create_directories(Prefix() + "/Other");
  // Files that the user already has; their text tells afterwards which of them were replaced.
  for (const char* name : {"Kept/a.txt", "Kept/b.txt", "Other/o.txt"}) std::ofstream(Prefix() + "/" + name) << "mine";
  auto setup = Make(ini, {{"Program/Zt6", "#!/bin/sh\n"},
                          {"Program/desktop.ini", "[.ShellClassInfo]"},
                          {"Program/PlugIn.ico", "icon"},
                          {"Keep/a.txt", "new a"},
                          {"Keep/c.txt", "new c"},
                          {"Again/b.txt", "new b"},
                          {"Plugin/Host.dll", "host"},
                          {"Plugin/readme.txt", "r"},
                          {"PluginVst3/Host.DLL", "host 3"},
                          {"Other/o.txt", "new o"}});
  ASSERT_EQ(Install(*setup), "");
  const std::string p = Prefix();
  EXPECT_EQ(test::ReadFile(p + "/Kept/a.txt"), "mine");  // NoOverwrite keeps it
  EXPECT_EQ(test::ReadFile(p + "/Kept/c.txt"), "new c");
  EXPECT_EQ(test::ReadFile(p + "/Kept/b.txt"), "new b");  // the next component overwrites again
  EXPECT_EQ(test::ReadFile(p + "/Other/o.txt"), "new o");  // the option is exactly "NoOverwrite"
  EXPECT_EQ(test::ReadFile(p + "/Plug/Host (64-bit).dll"), "host");
  EXPECT_EQ(test::ReadFile(p + "/Plug/readme.txt"), "r");
  // In the VST3 component the extension changes as well as the name: Host.DLL becomes "Host
  // (64-bit).vst3". The upper-case extension is recognised too, while readme.txt above keeps its
  // name.
  EXPECT_EQ(test::ReadFile(p + "/VST3/Host (64-bit).vst3"), "host 3");
  EXPECT_FALSE(std::filesystem::exists(p + "/Plug/Host.dll"));
  // MakeTree writes all files alike, so the modes come from the installation: 755 for Zt6,
  // read-only 444 for desktop.ini and PlugIn.ico, and 644 for the rest. The listing also proves
  // that nothing else was left in the folder.
  EXPECT_EQ(test::TreeListing(p), ". d 755\n./Kept d 755\n./Kept/a.txt f 644\n./Kept/b.txt f 644\n./Kept/c.txt f 644\n"
                                  "./Other d 755\n./Other/o.txt f 644\n./Plug d 755\n./Plug/Host (64-bit).dll f 644\n"
                                  "./Plug/readme.txt f 644\n./PlugIn.ico f 444\n./Uninstall f 644\n./VST3 d 755\n"
                                  "./VST3/Host (64-bit).vst3 f 644\n./Zt6 f 755\n./desktop.ini f 444\n");
  // The state of the component in progress is back to its defaults.
  EXPECT_TRUE(setup->Installer().Overwrite());
  EXPECT_EQ(setup->State().DllSuffix, "");
  EXPECT_FALSE(setup->State().InstallingVst3);
}

TEST_F(InstallationStepsTest, InstallsABundleItemLineOncePerSelectedItem) {
  // The item name is put into both the component's name and its target, so "$BundleItem Data"
  // stands for "A Data" and goes to Items/A. The versions 1.00 and 2.13 become the times 1:00 and
  // 2:13, hence the 73 minutes between the files at the end.
  auto setup = Make(std::string(kBaseIni) + "IsBundle=1\nBundleRegistryRoot=Software\\Zentrovarium Bundle\n"
                    "[Components]\n$BundleItem Data=$ProgramFolder\\Items\\$BundleItem\nShared=$ProgramFolder\n",
                    {{"BundleInfo.ini", "A=1.00\nB=1.00\nC=2.13\n"}, {"A Data/a.txt", "a"}, {"B Data/b.txt", "b"},
                     {"C Data/c.txt", "c"}, {"Shared/s.txt", "s"}});
  // Item 1 is B, in the order of BundleInfo.ini.
  setup->BundleItem(1).Selected = false;
  ASSERT_EQ(Install(*setup), "");
  EXPECT_EQ(test::ReadFile(Prefix() + "/Items/A/a.txt"), "a");
  EXPECT_EQ(test::ReadFile(Prefix() + "/Items/C/c.txt"), "c");
  EXPECT_FALSE(std::filesystem::exists(Prefix() + "/Items/B"));
  const auto& log = setup->Installer().Log();
  // Shared has no item in its line, so it is installed on every pass: one for A, one for C and one
  // without an item.
  EXPECT_EQ(std::count(log.begin(), log.end(), "F" + Prefix() + "/s.txt"), 3);  // with both items and without
  // The item's files carry its version in their time.
  EXPECT_EQ(std::filesystem::last_write_time(Prefix() + "/Items/C/c.txt") -
                std::filesystem::last_write_time(Prefix() + "/Items/A/a.txt"),
            std::chrono::minutes(60 + 13));
}

TEST_F(InstallationStepsTest, WritesTheSettingsThatTheNextInstallationReads) {
  // Formulas is given relative to the folder Fractals, so it can only be resolved after that one.
  // The lines with "#" try numbers and near misses, and the "$BundleItem" line must lead to
  // nothing because this ini describes no bundle.
  const std::string ini = std::string(kBaseIni) +
                          "PersonalizeOwner=General\\Owner\n[InstalledFiles]\n6=Zt6\n"
                          "[Components]\nProgram=$ProgramFolder\n"
                          "[Folders]\nFractals=$Documents\\Zentrovarium Fractals\nFormulas=%Fractals\\Formulas\n"
                          "[FoldersRegistry]\nFractals=Folders\\Fractals\nFormulas=Folders\\Formulas\n"
                          "[RegistrySettings]\nSettings\\Two=#2\nSettings\\Negative=#-5\nSettings\\Letter=#x\n"
                          "Settings\\Lone=#\nSettings\\Data=$ProgramFolder\\Data\n$BundleItem\\Settings\\Value=x\n"
                          "[GlobalRegistrySettings]\nMachine\\Flag=#1\n";
  auto setup = Make(ini, {{"Program/Zt6", "#!/bin/sh\n"}});
  // Set on the model as a window would do it; PersonalizeOwner says under which key and value it
  // is stored.
  setup->State().OwnerName = "Ann Example";
  ASSERT_EQ(Install(*setup), "");

  const TRegistry64 user({}, TRegistryRootKey::rkCurrentUser), machine({}, TRegistryRootKey::rkLocalMachine);
  // The key holds only 6.0 while VersionString holds 6.02, so installations that differ in the
  // last part share one key.
  const std::string versionKey = "\\Software\\Zentrovarium\\6.0";
  EXPECT_EQ(machine.ReadString(versionKey, "Location"), Prefix() + "/");
  EXPECT_EQ(machine.ReadString(versionKey, "VersionString"), "6.02");
  EXPECT_EQ(machine.ReadInteger(versionKey + "\\Machine", "Flag"), 1);
  const std::string fractals = Home() + "/Documents/Zentrovarium Fractals/";
  // Folder values are stored with slashes and a trailing one, though the ini is written with
  // backslashes.
  EXPECT_EQ(user.ReadString(versionKey + "\\Folders", "Fractals"), fractals);
  EXPECT_EQ(user.ReadString(versionKey + "\\Folders", "Formulas"), fractals + "Formulas/");
  EXPECT_EQ(user.ReadString(versionKey + "\\General", "Owner"), "Ann Example");
  EXPECT_EQ(user.ReadInteger(versionKey + "\\Settings", "Two"), 2);
  EXPECT_EQ(user.ReadInteger(versionKey + "\\Settings", "Negative"), -5);
  // "#" introduces an integer only if one follows. "#x" and a lone "#" are therefore kept as text,
  // with the sign.
  EXPECT_EQ(user.ReadString(versionKey + "\\Settings", "Letter"), "#x");
  EXPECT_EQ(user.ReadString(versionKey + "\\Settings", "Lone"), "#");
  // A plain setting has its variable replaced, but the backslash after it stays as written, unlike
  // in the folder values above.
  EXPECT_EQ(user.ReadString(versionKey + "\\Settings", "Data"), Prefix() + "\\Data");
  // Exactly these three: no key from the "$BundleItem" line, and "Machine" went to the other
  // store.
  EXPECT_THAT(user.GetKeyNames(versionKey), ::testing::UnorderedElementsAre("Folders", "General", "Settings"));
  const auto& log = setup->Installer().Log();
  // The log marks a key in the user's store with "U" and one in the machine's with "M".
  EXPECT_THAT(log, ::testing::Contains("U" + versionKey));
  EXPECT_THAT(log, ::testing::Contains("M" + versionKey));

  // The next installation finds this one, its folder and its owner.
  user.WriteString(versionKey + "\\Folders", "Fractals", "/elsewhere/Fractals");
  // Made directly and not by Open(), which would set the program folder and hide whether the model
  // found it.
  auto next = std::make_unique<TSetupInstaller>(FScratch.Path("bin/Setup"));
  EXPECT_TRUE(next->State().InstalledFound);
  EXPECT_EQ(next->State().ProgramFolder, Prefix() + "/");
  EXPECT_EQ(next->State().OwnerName, "Ann Example");
  EXPECT_EQ(next->FolderLocation(0), "/elsewhere/Fractals/");
}

TEST_F(InstallationStepsTest, CreatesLaunchersAndRemovesOlderOnesToTheSameProgram) {
  // Covers a name with variables and a space to trim, a line without a name that takes it from the
  // file, and further parts for arguments and an icon number. The last line has its location in
  // lower case and must create nothing.
  const std::string ini = std::string(kBaseIni) +
                          "[Components]\nProgram=$ProgramFolder\n[Shortcuts]\n"
                          "StartMenu=$ProgramFolder\\Zt6, $ProductName $ProductVersion ,/server 50%,3\n"
                          "StartMenu=$ProgramFolder\\Readme.txt\n"
                          "Desktop=$ProgramFolder\\Zt6,$ProductName\n"
                          "ProgramFolder=$ProgramFolder\\Zt6,Start $ProductName\n"
                          "startmenu=$ProgramFolder\\Zt6,Not a location\n";
  const std::string zt6 = Prefix() + "/Zt6";
  std::filesystem::create_directories(Applications());
  // Only this launcher has both the target and the arguments of a new one, so only this one may
  // go. The next two differ in one of them each and have to stay.
  WriteDesktopLauncher(Applications() + "/Zentrovarium 5.desktop", zt6, "/server 50%");  // an older version's
  WriteDesktopLauncher(Applications() + "/Other arguments.desktop", zt6, "/server");
  WriteDesktopLauncher(Applications() + "/Foreign.desktop", "/usr/bin/foreign", "/server 50%");
  auto setup = Make(ini, {{"Program/Zt6", "#!/bin/sh\n"}, {"Program/Readme.txt", "read me"}});
  // The first choice is the start menu and the second the desktop. The launcher in the program
  // folder is made with neither being asked.
  setup->State().ShortcutChoice = {true, false};
  ASSERT_EQ(Install(*setup), "");

  const std::vector<std::string> created = {Applications() + "/Zentrovarium 6.02.desktop",
                                            Applications() + "/Readme.desktop",
                                            Prefix() + "/Start Zentrovarium.desktop"};
  for (const std::string& launcher : created) {
    SCOPED_TRACE(launcher);
    std::string output;
    // Needs the program desktop-file-validate on the machine; its output is shown when it objects.
    EXPECT_EQ(test::RunProgram({"desktop-file-validate", launcher}, &output), 0) << output;
    EXPECT_THAT(setup->Installer().Log(), ::testing::Contains("F" + launcher));
  }
  // The full listing shows both sides: the launcher of the older version is gone, and the two that
  // differ are still there.
  EXPECT_EQ(test::TreeListing(Applications()),
            ". d 755\n./Foreign.desktop f 644\n./Other arguments.desktop f 644\n./Readme.desktop f 644\n"
            "./Zentrovarium 6.02.desktop f 644\n");
  EXPECT_EQ(test::TreeListing(Home() + "/Desktop"), ". d 755\n");
  std::string target, arguments;
  ASSERT_TRUE(TSetupInstaller::ReadShortcut(created[0], target, arguments));
  EXPECT_EQ(target, zt6);
  EXPECT_EQ(arguments, "/server 50%");

  // The same bundle again with the choices swapped, so the desktop launcher appears now. Its name
  // is the plain product name, as its line gives no version.
  auto withDesktop = Open();
  withDesktop->State().ShortcutChoice = {false, true};
  ASSERT_EQ(Install(*withDesktop), "");
  EXPECT_EQ(test::TreeListing(Home() + "/Desktop"), ". d 755\n./Zentrovarium.desktop f 644\n");
  std::string output;
  EXPECT_EQ(test::RunProgram({"desktop-file-validate", Home() + "/Desktop/Zentrovarium.desktop"}, &output), 0) << output;
}

TEST_F(InstallationStepsTest, ReadsLaunchersBackAndSplitsAtACharacter) {
  // Spaces, quotes, dollar signs, backslashes, back quotes, percent signs, tabs and line breaks
  // all need escaping in a launcher's command line. Each has to come back exactly as it went in.
  const struct {
    const char* Target;
    const char* Arguments;
  } roundTrips[] = {{"/opt/Zentrovarium 6/Zt6", ""},
                    {"/opt/zt/Zt6", "/server 50%"},
                    {"/opt/$HOME \"q\"/Zt6", "a \\ b `c` %f"},
                    {"/opt/tab\there/Zt6", "line\nbreak"}};
  for (const auto& c : roundTrips) {
    SCOPED_TRACE(c.Target);
    const std::string launcher = FScratch.Path("round.desktop");
    WriteDesktopLauncher(launcher, c.Target, c.Arguments);
    // Starting from "old" shows that both are overwritten, also when the arguments are empty.
    std::string target = "old", arguments = "old";
    ASSERT_TRUE(TSetupInstaller::ReadShortcut(launcher, target, arguments));
    EXPECT_EQ(target, c.Target);
    EXPECT_EQ(arguments, c.Arguments);
  }
  // Launchers written by others. Arguments come back joined by single spaces without their quotes,
  // so two blanks and "b c" give "a b c". The file itself holds \s, which stands for a space. An
  // Exec line in another group does not count, and an unclosed quote makes the file unreadable.
  const struct {
    const char* Text;
    bool Readable;
    const char* Target;
    const char* Arguments;
  } files[] = {{"[Desktop Entry]\nType=Application\nExec=prog a  \"b c\"\n", true, "prog", "a b c"},
               {"[Desktop Entry]\nExec=\"/opt/a\\sb\" x\n", true, "/opt/a b", "x"},
               {"[Other Group]\nExec=prog\n[Desktop Entry]\nName=x\n", false, "", ""},
               {"[Desktop Entry]\nExec=\"open quote\n", false, "", ""},
               {"not a launcher at all", false, "", ""}};
  for (const auto& c : files) {
    SCOPED_TRACE(c.Text);
    std::ofstream(FScratch.Path("hand.desktop"), std::ios::trunc) << c.Text;
    std::string target, arguments;
    EXPECT_EQ(TSetupInstaller::ReadShortcut(FScratch.Path("hand.desktop"), target, arguments), c.Readable);
    if (c.Readable) {
      EXPECT_EQ(target, c.Target);
      EXPECT_EQ(arguments, c.Arguments);
    }
  }
  std::string target, arguments;
  EXPECT_FALSE(TSetupInstaller::ReadShortcut(FScratch.Path("missing.desktop"), target, arguments));

  // Only the first separator splits, so the rest of "a,b,c" stays whole on the right. Without a
  // separator everything goes to the left and the right is emptied, not left at "old".
  const struct {
    const char* Text;
    bool Found;
    const char* Left;
    const char* Right;
  } splits[] = {{"a,b,c", true, "a", "b,c"}, {"abc", false, "abc", ""}, {",x", true, "", "x"}, {"", false, "", ""}};
  for (const auto& c : splits) {
    std::string left = "old", right = "old";
    EXPECT_EQ(TSetupInstaller::SplitAtChar(c.Text, ',', left, right), c.Found) << c.Text;
    EXPECT_EQ(left, c.Left);
    EXPECT_EQ(right, c.Right);
  }
}

TEST_F(InstallationStepsTest, CallsTheConfiguredLibraryFunctions) {
  const TFiles files = {{"Program/libmarker.so", test::ReadFile(ZT_TEST_LIBRARY)}};
  const std::string components = "[Components]\nProgram=$ProgramFolder\n";
  // A function that the library lacks, a library that does not exist, and one below another folder
  // variable. None of them may fail the installation, and none may leave the marker.
  auto missing = Make(std::string(kBaseIni) + components +
                          "[CallLibraries]\nNoSuchFunction=$ProgramFolder\\libmarker.so\n"
                          "ZtRegisterComponents=$ProgramFolder\\nothere.so\nZtRegisterComponents=$VstPluginFolder\\x\n",
                      files);
  TRecordingProgress progress;
  EXPECT_EQ(Install(*missing, &progress), "");
  EXPECT_THAT(progress.Events, ::testing::Contains(kInitializing));
  EXPECT_FALSE(std::filesystem::exists(FScratch.Path("marker")));

  auto calling = Make(std::string(kBaseIni) + components +
                          "[CallLibraries]\nZtRegisterComponents=$ProgramFolder\\libmarker.so\n",
                      files);
  EXPECT_EQ(Install(*calling), "");
  // The marker's path reaches the library through ZT_TEST_MARKER, set in SetUp. Its text is the
  // proof that the function ran.
  EXPECT_EQ(test::ReadFile(FScratch.Path("marker")), "called");
}

TEST_F(InstallationStepsTest, RefusesTooLittleSpaceBeforeWritingAnything) {
  TBytes huge;
  // 1024 entries of 2^30 declared bytes each make 2^40, one TiB, in a listing of about 76 KiB. The
  // drive must have less than that free for the refusal to come.
  for (int i = 0; i < 1024; ++i) huge = test::Concat({huge, test::Entry("f" + std::to_string(i), 0, 1 << 30)});
  const std::string ini = std::string(kBaseIni) + "[Components]\nSmall=$ProgramFolder\nHuge=$ProgramFolder\\Huge\n";
  // Written byte by byte, because a bundle made from a tree would need files that really have
  // these sizes.
  test::WriteBytes(FScratch.Path("bin/Setup.dat"),
                   test::Bundle({test::FileEntry("Setup.ini", ini), test::FileEntry("Setup.lic", "agreement"),
                                 test::Folder("Small", test::Concat({test::FileEntry("a.txt", "a"), test::Terminator()})),
                                 test::Folder("Huge", test::Concat({huge, test::Terminator()})), test::Terminator()}));
  auto setup = Open();
  TRecordingProgress progress;
  EXPECT_EQ(Install(*setup, &progress),
            "There is not enough space on the destination drive.\nPlease free up some space and then try again");
  // The declared TiB and the single byte of Small/a.txt. Both components are added up before
  // either is copied.
  EXPECT_EQ(setup->State().RequiredSpace, (std::int64_t{1} << 40) + 1);
  // Stops before 25, so the copying never started; the checks below confirm that there is no
  // folder, no log and no uninstaller.
  EXPECT_THAT(progress.Events, ElementsAre("0", kPreparing));
  EXPECT_FALSE(std::filesystem::exists(Prefix()));
  EXPECT_TRUE(setup->Installer().Log().empty());
  EXPECT_EQ(setup->UninstallerFileName(), "");
}

// Three components of which the third cannot be written: a folder stands where its file belongs.
class FailedInstallationTest : public InstallationStepsTest {
 protected:
  // The base class goes first because it makes the scratch folders. The obstacle has a folder
  // inside, so it is not empty and cannot be cleared away as an empty folder could. The listing is
  // taken after it stands, as an uninstaller has to leave it there.
  void SetUp() override {
    InstallationStepsTest::SetUp();
    std::filesystem::create_directories(Obstacle() + "/inside");
    FBefore = test::TreeListing(FScratch.Path("prefix"));
  }
  std::string Obstacle() const { return Prefix() + "/Three/3.txt"; }
  static std::string Ini() {
    return std::string(kBaseIni) +
           "[Components]\nOne=$ProgramFolder\\One\nTwo=$ProgramFolder\\Two\nThree=$ProgramFolder\\Three\n";
  }
  static TFiles Files() { return {{"One/1.txt", "1"}, {"Two/2.txt", "2"}, {"Three/3.txt", "3"}}; }

  std::string FBefore;
};

TEST_F(FailedInstallationTest, RetryThenCancelLeavesAnUninstallerThatRestoresThePrefix) {
  auto setup = Make(Ini(), Files());
  std::vector<std::string> questions;
  // The answer is true for Retry. The first call gives true and the second false, so the same
  // question must come exactly twice.
  setup->OnAskRetry = [&](const std::string& message) {
    questions.push_back(message);
    return questions.size() == 1;  // Retry with the obstacle still there, then Cancel
  };
  EXPECT_THAT(Install(*setup), HasSubstr("3.txt"));
  const std::string question = "Cannot install the file '" + Obstacle() +
                               "'.\n\nPlease close all running applications to make sure the file is not in use "
                               "before retrying.";
  EXPECT_THAT(questions, ElementsAre(question, question));
  EXPECT_EQ(test::ReadFile(Prefix() + "/One/1.txt"), "1");
  EXPECT_EQ(test::ReadFile(Prefix() + "/Two/2.txt"), "2");
  // One and Two were installed before the failure and stay, so an uninstaller is left for them and
  // registered below, even though the installation failed.
  ASSERT_EQ(setup->UninstallerFileName(), Prefix() + "/Uninstall");
  EXPECT_EQ(TRegistry64({}, TRegistryRootKey::rkLocalMachine).GetKeyNames(kUninstallKey),
            std::vector<std::string>{"Zentrovarium 6.02"});

  TUninstaller uninstaller(setup->UninstallerFileName());
  EXPECT_TRUE(uninstaller.Execute());
  // Execute leaves the uninstaller's own file to this call. The listing can only match once that
  // file is gone too.
  uninstaller.WriteSelfDeleteBatch();
  EXPECT_EQ(test::TreeListing(FScratch.Path("prefix")), FBefore);
  EXPECT_THAT(TRegistry64({}, TRegistryRootKey::rkLocalMachine).GetKeyNames(kUninstallKey), ::testing::IsEmpty());
}

TEST_F(FailedInstallationTest, RetryAfterTheObstacleIsGoneSucceeds) {
  auto setup = Make(Ini(), Files());
  int questions = 0;
  setup->OnAskRetry = [&](const std::string&) {
    // Cleared while the question is still open, so that the retry finds the way free. The count
    // keeps a second failure from being retried.
    std::filesystem::remove_all(Obstacle());
    return ++questions == 1;
  };
  EXPECT_EQ(Install(*setup), "");
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(test::ReadFile(Obstacle()), "3");
}

TEST_F(FailedInstallationTest, AFullDiskHalfWayLeavesAnUninstallerThatRestoresThePrefix) {
  std::filesystem::remove_all(Obstacle());
  TFiles files = Files();
  // 2^17 bytes are 128 KiB, twice the limit of 2^16, so this file fails half way while the small
  // ones and the uninstaller fit.
  files["Three/3.txt"] = std::string(1 << 17, 'x');  // over the file size limit below
  auto setup = Make(Ini(), files);
  std::vector<std::string> questions;
  setup->OnAskRetry = [&](const std::string& message) {
    questions.push_back(message);
    return false;
  };
  // In a child whose writes fail past 64 KiB, as on a full disk.
  const int status = test::RunContained([&] {
    // Set in the child only, as a lowered hard limit could not be raised again in the test
    // process. The signal that comes with an oversized write would end the process; once it is
    // ignored, the write fails with "File too large" instead.
    const rlimit fileSize{1 << 16, 1 << 16};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    ::signal(SIGXFSZ, SIG_IGN);
    // The model and the list of questions change only in the child's copy, so they are judged here
    // and the result goes back as the exit status.
    const std::string error = Install(*setup);
    return error.find("File too large") != std::string::npos && questions.size() == 1 &&
                   setup->UninstallerFileName() == Prefix() + "/Uninstall"
               ? 0
               : 1;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(test::ReadFile(Prefix() + "/Two/2.txt"), "2");
  // The part that was written before the limit must not be left behind as a file.
  EXPECT_FALSE(std::filesystem::exists(Prefix() + "/Three/3.txt"));
  // Opened by its path, because the model in this process knows nothing of the child's
  // installation.
  TUninstaller uninstaller(Prefix() + "/Uninstall");
  EXPECT_TRUE(uninstaller.Execute());
  uninstaller.WriteSelfDeleteBatch();
  std::filesystem::create_directories(Obstacle() + "/inside");  // the listing before had it
  EXPECT_EQ(test::TreeListing(FScratch.Path("prefix")), FBefore);
}

TEST_F(InstallationStepsTest, InstallsThroughATargetFolderThatIsALinkAndUninstallsAgain) {
  const std::string real = FScratch.Path("prefix/real");
  std::filesystem::create_directories(real);
  std::ofstream(real + "/keep.txt") << "the user's";
  // The program folder itself is a link here. Both the link and the user's file behind it are in
  // the listing, so uninstalling must spare them and take away only what was installed.
  std::filesystem::create_directory_symlink(real, Prefix());
  const std::string before = test::TreeListing(FScratch.Path("prefix"));
  auto setup = Make(std::string(kBaseIni) + "[Components]\nProgram=$ProgramFolder\n",
                    {{"Program/Zt6", "#!/bin/sh\n"}, {"Program/sub/data.txt", "data"}});
  ASSERT_EQ(Install(*setup), "");
  EXPECT_EQ(test::ReadFile(real + "/sub/data.txt"), "data");
  TUninstaller uninstaller(Prefix() + "/Uninstall");
  EXPECT_TRUE(uninstaller.Execute());
  uninstaller.WriteSelfDeleteBatch();
  EXPECT_EQ(test::TreeListing(FScratch.Path("prefix")), before);
}

// The stand-in program runs whole installations from its own appended bundle, and the uninstallers they leave
// run as their own processes.
class StandInInstallationTest : public InstallationStepsTest {
 protected:
  // Makes bin/Setup a real program with the bundle appended, replacing the dummy file from SetUp.
  // No Setup.dat is written, so the program has to find the bundle in itself.
  std::string Setup(const std::string& ini, const TFiles& files) {
    test::WriteTestBundle(FScratch.Path("program.bundle"), MakeTree(ini, files));
    std::string output;
    EXPECT_EQ(test::RunProgram({ZT_BUNDLE_TOOL, "append", ZT_SETUP_STAND_IN, FScratch.Path("program.bundle"),
                                FScratch.Path("bin/Setup")}, &output), 0) << output;
    return FScratch.Path("bin/Setup");
  }
  int Run(const std::vector<std::string>& command, std::string& output) {
    // SetMachineSettingsFile acts on this process only, so the settings file is handed to the
    // other one as an option right after the program's name. HOME and the XDG folders reach it
    // through the environment.
    std::vector<std::string> arguments{command.front(), "--machine-settings", FScratch.Path("machine.settings")};
    arguments.insert(arguments.end(), command.begin() + 1, command.end());
    return test::RunProgram(arguments, &output);
  }
  // Everything the installation may touch: the prefix, the launcher folders and the two stores.
  std::string Snapshot() const {
    // Names and modes for the folders, key names for the stores. Equal snapshots before and after
    // mean that nothing was left behind and nothing of the user's was lost.
    std::string all = test::TreeListing(FScratch.Path("prefix")) + test::TreeListing(Home() + "/Desktop");
    // The folder exists only once something has made it, and listing it before that is avoided.
    if (std::filesystem::exists(Applications())) all += test::TreeListing(Applications());
    for (const TRegistryRootKey root : {TRegistryRootKey::rkCurrentUser, TRegistryRootKey::rkLocalMachine}) {
      const TRegistry64 registry({}, root);
      for (const char* key : {"\\Software\\Zentrovarium", kUninstallKey})
        for (const std::string& name : registry.GetKeyNames(key)) all += std::string(key) + "\\" + name + "\n";
    }
    return all;
  }
};

TEST_F(StandInInstallationTest, InstallsAndUninstallsAsTheirOwnProcesses) {
  const std::string ini = std::string(kBaseIni) + "PersonalizeOwner=General\\Owner\n"
                          "[Components]\nProgram=$ProgramFolder\n[Folders]\nData=$ProgramFolder\\Data\n"
                          "[FoldersRegistry]\nData=Folders\\Data\n[RegistrySettings]\nSettings\\Two=#2\n"
                          "[Shortcuts]\nStartMenu=$ProgramFolder\\Zt6,$ProductName\nDesktop=$ProgramFolder\\Zt6,"
                          "$ProductName\nProgramFolder=$ProgramFolder\\Readme.txt\n";
  const std::string setup =
      Setup(ini, {{"Program/Zt6", "#!/bin/sh\n"}, {"Program/Readme.txt", "r"}, {"Program/Data/x.zpr", "x"}});
  // Made before the first snapshot, so that the folder is part of both and its own creation does
  // not show as a difference.
  std::filesystem::create_directories(Applications());
  const std::string before = Snapshot();
  std::string output;
  ASSERT_EQ(Run({setup, "--setup", "--folder", Prefix(), "--owner", "Ann"}, output), 0) << output;
  // Compared as a whole, so an extra question, warning or step would also fail the test.
  EXPECT_EQ(output, "progress 0\nstatus Preparing installation...\nprogress 25\nstatus Copying files...\n"
                    "progress 75\nstatus Creating settings...\nprogress 100\n");
  EXPECT_TRUE(std::filesystem::exists(Applications() + "/Zentrovarium.desktop"));
  EXPECT_TRUE(std::filesystem::exists(Home() + "/Desktop/Zentrovarium.desktop"));
  EXPECT_TRUE(std::filesystem::exists(Prefix() + "/Readme.desktop"));
  // Read in this process from the store that the other one wrote, which shows that both use the
  // same scratch folders.
  EXPECT_EQ(TRegistry64({}, TRegistryRootKey::rkCurrentUser).ReadString("Software\\Zentrovarium\\6.0\\General", "Owner"),
            "Ann");

  ASSERT_EQ(Run({Prefix() + "/Uninstall"}, output), 0) << output;
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(StandInInstallationTest, ACanceledInstallationLeavesAnUninstallerThatRestoresThePrefix) {
  const std::string setup =
      Setup(std::string(kBaseIni) + "[Components]\nOne=$ProgramFolder\\One\nTwo=$ProgramFolder\\Two\n"
                                    "Three=$ProgramFolder\\Three\n[Shortcuts]\nStartMenu=$ProgramFolder\\One\\1.txt\n",
            {{"One/1.txt", "1"}, {"Two/2.txt", "2"}, {"Three/3.txt", "3"}});
  // Placed before the snapshot, as uninstalling has to leave this folder where it was.
  std::filesystem::create_directories(Prefix() + "/Three/3.txt/inside");
  const std::string before = Snapshot();
  std::string output;
  // The unanswered failure ends the program with status 1, but only after it has printed the
  // question and the path of the uninstaller it leaves.
  EXPECT_EQ(Run({setup, "--setup", "--folder", Prefix()}, output), 1);
  EXPECT_THAT(output, HasSubstr("question Cannot install the file '" + Prefix() + "/Three/3.txt'."));
  EXPECT_THAT(output, HasSubstr("\nuninstaller " + Prefix() + "/Uninstall\n"));
  EXPECT_EQ(test::ReadFile(Prefix() + "/Two/2.txt"), "2");

  // The uninstaller runs as a program from the very folder it clears, and the snapshot then has to
  // match without it.
  ASSERT_EQ(Run({Prefix() + "/Uninstall"}, output), 0) << output;
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace zt
