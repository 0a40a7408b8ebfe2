// The uninstaller's dialog flow over installations made by the model: rights, the question, damaged uninstall
// data, items a user left behind, and a copy marked as uninstaller that never shows the wizard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>

#include "installer/SetupData.h"
#include "installer/SetupInstaller.h"
#include "installer/setup/SetupProgram.h"
#include "installer/setup/SetupUninstaller.h"
#include "installer/tests/InstallerTestTools.h"
#include "installer/tests/SetupProgramTestSupport.h"

namespace zt::setup {
namespace {

using test::TBoxAnswerer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using TResult = TSetupUninstaller::TResult;

// Install needs a progress receiver; these tests look only at what is on disk and at the boxes, so
// the reports are dropped.
class NullProgress : public ISetupProgress {
 public:
  void SetProgress(int) override {}
  void SetStatusText(const std::string&) override {}
};

class SetupUninstallFlowTest : public test::SetupProgramTest {
 protected:
  // Installs the product of Ini into the prefix; the uninstaller it wrote.
  std::string Install(const std::string& ini = test::kProductIni) {
    // Data/b.txt makes the installation create a subfolder, which the case with a user's file in
    // Data relies on.
    TSetupInstaller model(MakeSetup(ini, {{"Program/a.txt", "a"}, {"Program/Data/b.txt", "b"}}));
    model.SetProgramFolder(Prefix());
    NullProgress progress;
    model.Install(progress);
    return Prefix() + "/Uninstall";
  }
  // The folder handed to the uninstaller for its rights check. SetUp created it in the scratch
  // folder, so the check passes here.
  std::string Rights() const { return FScratch.Path("prefix"); }
};

constexpr const char* kQuestion =
    "Are you sure you want to completely remove Zentrovarium Test 6.02\nand all of its components?";
constexpr const char* kItemsLeft =
    "Some items could not be removed. You should manually\nremove items related to Zentrovarium Test.";

// Runs the whole dialog flow once per case and compares the result, the texts of the boxes in
// order and what is left on disk. /dev/null is a device, not a folder, so nothing can be created
// below it, whoever runs the test; that stands for missing rights.
TEST_F(SetupUninstallFlowTest, AsksRemovesAndReports) {
  const struct {
    const char* Description;
    std::string Rights;
    QString Answer;
    std::string UserFile;  // left by the user before uninstalling
    TResult Result;
    std::vector<std::string> Shown;
  } cases[] = {
      {"no rights", "/dev/null/Programs", "", "", TResult::Kept,
       {"You must have Administrator or Power User rights to uninstall Zentrovarium Test.\nPlease log on as a "
        "different user and try again."}},
      {"answered No", Rights(), "&No", "", TResult::Kept, {kQuestion}},
      {"answered Yes", Rights(), "&Yes", "", TResult::Removed, {kQuestion, "Uninstallation successfully completed."}},
      {"a user's file in the program folder", Rights(), "&Yes", "notes.txt", TResult::ItemsLeft,
       {kQuestion, kItemsLeft}},
      {"a user's file in a folder the installation made", Rights(), "&Yes", "Data/notes.txt", TResult::ItemsLeft,
       {kQuestion, kItemsLeft}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Description);
    const std::string uninstaller = Install();
    if (!c.UserFile.empty()) FScratch.Write("prefix/Zentrovarium Test 6/" + c.UserFile, "mine");
    // Taken after the user's file is written, so a Kept result has to leave that file in place
    // too.
    const std::string before = test::TreeListing(Prefix());
    // The answer is for the first box only. A closing report finds no answer left and gets its
    // first button pressed.
    TBoxAnswerer answerer({c.Answer});
    EXPECT_EQ(TSetupUninstaller(uninstaller, c.Rights).Execute(), c.Result);
    EXPECT_EQ(answerer.Shown, c.Shown);
    if (c.Result == TResult::Kept) { EXPECT_EQ(test::TreeListing(Prefix()), before); }
    if (c.Result == TResult::Removed) { EXPECT_FALSE(std::filesystem::exists(Prefix())); }
    // Leftovers do not stop the rest: the user's file stays, while the installed file and the
    // uninstaller itself are gone.
    if (c.Result == TResult::ItemsLeft) {
      EXPECT_TRUE(std::filesystem::exists(Prefix() + "/" + c.UserFile));
      EXPECT_FALSE(std::filesystem::exists(uninstaller));
      EXPECT_FALSE(std::filesystem::exists(Prefix() + "/a.txt"));
    }
    // The next case installs into the same folder, so nothing of this one may remain there.
    std::filesystem::remove_all(Prefix());
  }
}

TEST_F(SetupUninstallFlowTest, NameEndingInTheMajorIsAskedAboutWithTheVersion) {
  std::string ini = test::kProductIni;
  // The 18 characters are "Zentrovarium Test" and its line break. The first match is the value of
  // ProductName, so RegistryRoot and DefaultFolder keep the old name.
  ini.replace(ini.find("Zentrovarium Test\n"), 18, "Zentrovarium 6\n");
  const std::string uninstaller = Install(ini);
  TBoxAnswerer answerer({"&No"});
  // The name already ends in the major version, so the question reads "Zentrovarium 6.02" and not
  // "Zentrovarium 6 6.02".
  EXPECT_EQ(TSetupUninstaller(uninstaller, Rights()).Execute(), TResult::Kept);
  EXPECT_THAT(answerer.Shown,
              ElementsAre("Are you sure you want to completely remove Zentrovarium 6.02\nand all of its components?"));
}

TEST_F(SetupUninstallFlowTest, DamagedUninstallDataRemoveNothing) {
  const std::string uninstaller = Install();
  std::vector<std::uint8_t> bytes = test::ReadBytes(uninstaller);
  const std::string text(bytes.begin(), bytes.end());
  // The last match is taken because the same text may also occur earlier, in the program's own
  // code.
  const std::size_t signature = text.rfind(kUninstallSignature);
  ASSERT_NE(signature, std::string::npos);
  // Overwrites a single byte in place, so the file keeps its length and only the signature stops
  // matching.
  bytes[signature] = 'X';
  test::WriteBytes(uninstaller, bytes);
  const std::string before = test::TreeListing(Prefix());
  TBoxAnswerer answerer;
  // Goes through the program's entry point, so this also covers the choice of uninstaller mode and
  // the exit code.
  EXPECT_NE(RunSetupProgram(uninstaller), 0);
  EXPECT_THAT(answerer.Shown, ElementsAre(kInvalidUninstallSignatureMessage));
  EXPECT_EQ(test::TreeListing(Prefix()), before);
}

TEST_F(SetupUninstallFlowTest, CopyMarkedAsUninstallerNeverShowsTheWizard) {
  // Taken straight from MakeSetup and never installed, so the copy carries a bundle but no
  // uninstall data.
  const std::string setup = MakeSetup(test::kProductIni, {{"Program/a.txt", "a"}});
  std::vector<std::uint8_t> bytes = test::ReadBytes(setup);
  bytes[bytes.size() - 4] = kUninstallerMode;  // the trailer's mode; the bundle stays
  test::WriteBytes(setup, bytes);
  TBoxAnswerer answerer;
  EXPECT_NE(RunSetupProgram(setup), 0);
  ASSERT_EQ(answerer.Shown.size(), 1u);
  EXPECT_THAT(answerer.Shown[0], HasSubstr("signature"));
  // Widgets may still exist after the run; what counts is that none of them is on screen.
  for (const QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible());
}

}  // namespace
}  // namespace zt::setup
