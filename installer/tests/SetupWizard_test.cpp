// The setup wizard run in-process on setup copies made by the packager: which pages a configuration shows and in
// what order, what each page checks when it is left, the installation on the Copy page and its failure, and what
// Finish starts. Message boxes are answered by the tests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>

#include "installer/setup/SetupForm.h"
#include "installer/setup/SetupProgram.h"
#include "installer/tests/InstallerTestTools.h"
#include "installer/tests/SetupProgramTestSupport.h"

namespace zt::setup {
namespace {

using test::TBoxAnswerer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Adding this section gives the wizard its launcher page, spIcon, which then becomes the page that
// starts the installation.
constexpr const char* kShortcuts =
    "[Shortcuts]\nStartMenu=$ProgramFolder\\ZtTest,Zentrovarium Test\nDesktop=$ProgramFolder\\ZtTest,Zentrovarium "
    "Test\n";
// Starts with bare keys because ProductIni inserts it at the end of [Setup]; from [Pages] on it is
// a section of its own. The closing line break matters, since [Components] follows directly.
constexpr const char* kEveryPage =
    "IsBundle=1\nBundleRegistryRoot=Software\\Zentrovarium Bundle\nBundleItemName=Part $BundleItem\n"
    "[Pages]\nVstPluginFolder=1\nDigiPluginFolder=1\nPhotoshopPluginFolder=1\nPersonalization=1\n";

// The product's configuration with Keys added to its [Setup] section (and sections of their own after it).
std::string ProductIni(const std::string& keys, const std::string& more = {}) {
  std::string ini = test::kProductIni;
  // Keys land just before [Components], so "[Pages]\nPersonalization=1\n" gives the order [Setup],
  // [Pages], [Components]. What is passed as More follows the component lines and continues that
  // section unless it opens another.
  ini.insert(ini.find("[Components]"), keys);
  return ini + more;
}
// Appends its working directory to a file in HOME, so a test can tell both that the product was
// started and in which folder.
constexpr const char* kProgram = "#!/bin/sh\npwd >> \"$HOME/started\"\n";
const test::TFiles kProductFiles = {{"Program/ZtTest", kProgram}, {"Program/Readme.txt", "Read me."}};

class SetupWizardTest : public test::SetupProgramTest {
 protected:
  // The wizard over Setup, its destination the prefix and its rights probed there.
  std::unique_ptr<TMainForm> Open(const std::string& setup, bool root = false) {
    // The check for root is passed in as a function, so a test can play either user without
    // changing its real rights.
    auto form = std::make_unique<TMainForm>(setup, [root] { return root; });
    // Without a model there is no state to redirect, and the form is returned without being shown.
    if (form->Model() != nullptr) {
      form->Model()->State().ProgramFilesFolder = FScratch.Path("prefix");
      Find<QLineEdit>(*form, "DestFolderInput")->setText(QString::fromStdString(Prefix()));
      form->show();
    }
    return form;
  }
  template <typename T>
  static T* Find(const TMainForm& form, const char* name) {
    // Searches the form's whole widget tree by object name, so widgets on pages that are not
    // showing are found too.
    T* found = form.findChild<T*>(name);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static QString NextCaption(const TMainForm& form) { return Find<QPushButton>(form, "NextButton")->text(); }
  static QWidget* Page(const TMainForm& form, int index) {
    return Find<QStackedWidget>(form, "Notebook")->widget(index);
  }
  // Next until the page is Last (or nothing moves); the pages passed on the way, Last included.
  static std::vector<int> WalkTo(TMainForm& form, int last) {
    // The starting page is part of the result: from Welcome to Dest without options this gives
    // Welcome, License, Dest. When the form is already on Last, nothing is clicked and the list
    // holds that one page.
    std::vector<int> pages{form.PageIndex()};
    while (form.PageIndex() != last) {
      form.NextButtonClick();
      // A page that refuses to be left would otherwise keep this loop running forever.
      if (form.PageIndex() == pages.back()) break;
      pages.push_back(form.PageIndex());
    }
    return pages;
  }
};

// Walks each configuration forward, back and forward again, and checks the pages, the button
// captions and the page that installs. It stops on the install page without leaving it, so nothing
// is installed.
TEST_F(SetupWizardTest, ConfigurationsShowTheirPagesInOrder) {
  const struct {
    const char* Description;
    std::string Ini;
    std::vector<int> Forward;  // from Welcome to Dest
    int InstallPage;
  } cases[] = {
      {"without options", test::kProductIni, {spWelcome, spLicense, spDest}, spDest},
      {"with launchers", test::kProductIni + std::string(kShortcuts), {spWelcome, spLicense, spDest}, spIcon},
      {"personalized", ProductIni("[Pages]\nPersonalization=1\n"),
       {spWelcome, spLicense, spDest}, spPersonalize},
      {"every option", ProductIni(kEveryPage, kShortcuts),
       {spWelcome, spLicense, spBundleItems, spVstPlugins, spDigiPlugins, spPhotoshopPlugin, spDest}, spIcon},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Description);
    TBoxAnswerer answerer;
    auto form = Open(MakeSetup(c.Ini, {{"Program/a.txt", "a"}, {"BundleInfo.ini", "One=1.00\nTwo=2.10\n"}}));
    // The case with every option passes the Personalization page on its way to spIcon, and that
    // page refuses an empty name.
    Find<QLineEdit>(*form, "NameInput")->setText("Ada Example");
    EXPECT_EQ(NextCaption(*form), "&Next >");
    EXPECT_FALSE(Find<QPushButton>(*form, "BackButton")->isEnabled());
    form->NextButtonClick();
    // The licence page reuses the Next and Cancel buttons as its Yes and No.
    EXPECT_EQ(NextCaption(*form), "&Yes");
    EXPECT_EQ(Find<QPushButton>(*form, "CancelButton")->text(), "&No");
    form->BackButtonClick();
    EXPECT_EQ(form->PageIndex(), spWelcome);
    EXPECT_EQ(WalkTo(*form, spDest), c.Forward);
    EXPECT_EQ(form->InstallPage(), c.InstallPage);
    // The caption turns to Install only on the page whose Next starts the copying, which is Dest
    // only if no later page is switched on.
    EXPECT_EQ(NextCaption(*form), c.InstallPage == spDest ? "&Install" : "&Next >");
    // The install label goes with the install page when that is Dest.
    EXPECT_EQ(Find<QLabel>(*form, "InstallLabel")->parentWidget() == Page(*form, spDest), c.InstallPage == spDest);
    // Back from Dest skips what is switched off, and walking forward again commits nothing twice.
    form->BackButtonClick();
    // The last but one entry is the page shown before Dest: for Welcome, License, Dest it is
    // License, and with every option it is spPhotoshopPlugin.
    EXPECT_EQ(form->PageIndex(), c.Forward[c.Forward.size() - 2]);
    EXPECT_EQ(WalkTo(*form, c.InstallPage).back(), c.InstallPage);
    EXPECT_EQ(NextCaption(*form), "&Install");
    // The plug-in pages find no folders here: the checked boxes without folders install nothing, unasked.
    EXPECT_FALSE(form->Model()->State().InstallVst2 && c.Forward.size() > 3);
    EXPECT_FALSE(form->Model()->State().InstallPhotoshop && c.Forward.size() > 3);
    // The answerer lived through the whole walk, so this covers the passes in both directions.
    EXPECT_THAT(answerer.Shown, IsEmpty());
  }
}

TEST_F(SetupWizardTest, LicenseNoAsksWhetherToCancel) {
  auto form = Open(MakeSetup(test::kProductIni));
  form->NextButtonClick();
  {
    // The block ends this answerer before the next one starts; with two alive, either could take
    // the box.
    TBoxAnswerer answerer({"&No"});
    Find<QPushButton>(*form, "CancelButton")->click();
    EXPECT_THAT(answerer.Shown, ElementsAre("Zentrovarium Test 6.02 has not been fully installed yet.\nAre you sure "
                                            "you want to cancel Zentrovarium Test Setup?"));
    // Answering No leaves the wizard open on the page where it was asked.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->PageIndex(), spLicense);
  }
  TBoxAnswerer answerer({"&Yes"});
  form->close();  // the window's close button asks the same
  EXPECT_EQ(answerer.Shown.size(), 1u);
  EXPECT_FALSE(form->isVisible());
  // Cancelling is the user's choice and not a failure, so the exit code stays 0.
  EXPECT_EQ(form->ExitCode(), 0);
}

// Sends real key events instead of calling the click methods, so it covers the default button, the
// cancel key and where the focus goes on each page.
TEST_F(SetupWizardTest, KeysPressTheDefaultAndCancelButtons) {
  auto form = Open(MakeSetup(test::kProductIni));
  form->activateWindow();
  {
    TBoxAnswerer answerer({"&No"});
    // Escape acts like Cancel and so brings up the question, which is answered No to keep the
    // window for the rest of the test.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(answerer.Shown.size(), 1u);
    EXPECT_TRUE(form->isVisible());
  }
  QTest::keyClick(form->focusWidget(), Qt::Key_Return);  // Next
  QTest::keyClick(form->focusWidget(), Qt::Key_Return);  // Yes
  ASSERT_EQ(form->PageIndex(), spDest);
  // Arriving on Dest puts the focus into the folder input, ready for typing.
  EXPECT_EQ(form->focusWidget(), Find<QLineEdit>(*form, "DestFolderInput"));
  // Return in the folder input presses Install; a focused button presses itself.
  Find<QPushButton>(*form, "BackButton")->setFocus();
  // If Return still went to the default button, this would start the installation; going back to
  // the licence shows that the focused button won.
  QTest::keyClick(form->focusWidget(), Qt::Key_Return);
  EXPECT_EQ(form->PageIndex(), spLicense);
}

// Takes one wizard through its pages and gives each a bad entry first, which must keep the page,
// and then a good one. The blocks build on each other: each starts on the page where the one
// before it ended.
TEST_F(SetupWizardTest, PagesCheckWhatIsEnteredWhenLeft) {
  const std::string setup = MakeSetup(ProductIni(kEveryPage, kShortcuts),
                                      {{"Program/a.txt", "a"}, {"BundleInfo.ini", "One=1.00\nTwo=2.10\n"}});
  {
    SCOPED_TRACE("without rights the setup ends");
    auto form = Open(setup);
    // Replaces the writable prefix that Open set, before the first Next, because the rights are
    // checked on leaving Welcome.
    form->Model()->State().ProgramFilesFolder = "/dev/null/Programs";
    TBoxAnswerer answerer;
    form->NextButtonClick();
    ASSERT_EQ(answerer.Shown.size(), 1u);
    EXPECT_THAT(answerer.Shown[0], HasSubstr("You must have Administrator or Power User rights to install\n"
                                             "Zentrovarium Test on this computer."));
    // Missing rights cannot be put right inside the wizard, so it ends at once with a failing exit
    // code instead of staying on the page.
    EXPECT_TRUE(form->Terminated());
    EXPECT_NE(form->ExitCode(), 0);
    EXPECT_FALSE(form->isVisible());
  }
  auto form = Open(setup);
  // A reference into the model, so the later checks see what the pages write when they are left.
  TSetupState& state = form->Model()->State();
  WalkTo(*form, spBundleItems);
  {
    SCOPED_TRACE("bundle items");
    // Built from the name pattern "Part $BundleItem" and the line "Two=2.10" of BundleInfo.ini.
    EXPECT_EQ(Find<QListWidget>(*form, "BundleList")->item(1)->text(), "Part Two 2.10");
    Find<QPushButton>(*form, "SelectNoneButton")->click();
    TBoxAnswerer answerer;
    form->NextButtonClick();
    EXPECT_THAT(answerer.Shown, ElementsAre("You need to install at least one item."));
    EXPECT_EQ(form->PageIndex(), spBundleItems);
    // Only the second item is checked again. Leaving the page carries the check marks over to the
    // model, as the two checks below show.
    Find<QListWidget>(*form, "BundleList")->item(1)->setCheckState(Qt::Checked);
    form->NextButtonClick();
    EXPECT_FALSE(form->Model()->BundleItem(0).Selected);
    EXPECT_TRUE(form->Model()->BundleItem(1).Selected);
  }
  {
    SCOPED_TRACE("a plug-in folder that cannot be made");
    ASSERT_EQ(form->PageIndex(), spVstPlugins);
    ASSERT_TRUE(Find<QCheckBox>(*form, "Vst2InstallCheck")->isChecked());
    // Two clicks switch the box off and on again: the folder input follows it both ways, and the
    // page ends with the box checked, which the bad folder below needs.
    Find<QCheckBox>(*form, "Vst2InstallCheck")->click();
    EXPECT_FALSE(Find<QLineEdit>(*form, "Vst2FolderInput")->isEnabled());
    Find<QCheckBox>(*form, "Vst2InstallCheck")->click();
    EXPECT_TRUE(Find<QLineEdit>(*form, "Vst2FolderInput")->isEnabled());
    // Nothing can be created below a device file, so this fails for any user. The message shows
    // the folder with a slash added at its end.
    Find<QLineEdit>(*form, "Vst2FolderInput")->setText("/dev/null/Vst");
    TBoxAnswerer answerer;
    form->NextButtonClick();
    EXPECT_THAT(answerer.Shown,
                ElementsAre("Could not create the folder '/dev/null/Vst/'.\nPlease specify a valid name."));
    EXPECT_EQ(form->PageIndex(), spVstPlugins);
    // An empty folder with the box still checked is no error: the page is left and the plug-in is
    // simply not installed.
    Find<QLineEdit>(*form, "Vst2FolderInput")->clear();
    form->NextButtonClick();
    EXPECT_FALSE(state.InstallVst2);
  }
  WalkTo(*form, spDest);
  {
    SCOPED_TRACE("a destination that cannot be made");
    Find<QLineEdit>(*form, "DestFolderInput")->setText("/dev/null/Zentrovarium");
    TBoxAnswerer answerer;
    form->NextButtonClick();
    EXPECT_THAT(answerer.Shown,
                ElementsAre("Could not create the folder '/dev/null/Zentrovarium/'.\nPlease specify a valid name."));
    EXPECT_EQ(form->PageIndex(), spDest);
    EXPECT_FALSE(std::filesystem::exists(Prefix()));
  }
  {
    SCOPED_TRACE("an earlier installation");
    const std::string installed = FScratch.Path("installed");
    const std::string overwrite = "It is recommended to install this new version of Zentrovarium Test\ninto a new "
                                  "folder to preserve your currently installed copy.";
    const std::string other = "It is recommended to install this new version of Zentrovarium Test\ninto the same "
                              "folder as your existing copy.";
    // The product being installed is version 6. Major 5 in the same folder would be overwritten,
    // so a new folder is advised; major 6 in another folder would leave two copies, so the old
    // folder is advised. The other two combinations ask nothing.
    const struct {
      int Major;
      std::string Folder;
      QString Answer;
      std::string Question;  // empty: none asked
      bool Leaves;
    } cases[] = {
        {5, installed, "&No", overwrite, false},  {5, installed, "&Yes", overwrite, true},
        {5, Prefix(), "", "", true},              {6, installed, "", "", true},
        {6, Prefix(), "&No", other, false},       {6, Prefix(), "&Yes", other, true},
    };
    state.InstalledFound = true;
    // Stored with a slash at its end while the cases enter the folder without one, so the
    // comparison has to work on the completed name.
    state.InstalledLocation = installed + "/";
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Major);
      SCOPED_TRACE(c.Folder);
      state.InstalledVersion->SetText(std::to_string(c.Major) + ".00");
      Find<QLineEdit>(*form, "DestFolderInput")->setText(QString::fromStdString(c.Folder));
      // For the cases without a question the answer goes unused, and the empty list of boxes
      // proves that none was asked.
      TBoxAnswerer answerer({c.Answer});
      form->NextButtonClick();
      if (c.Question.empty()) {
        EXPECT_THAT(answerer.Shown, IsEmpty());
      } else {
        EXPECT_THAT(answerer.Shown, ElementsAre(HasSubstr(c.Question)));
      }
      EXPECT_EQ(form->PageIndex(), c.Leaves ? spPersonalize : spDest);
      if (c.Leaves) {
        EXPECT_EQ(state.ProgramFolder, c.Folder + "/");
        // Returns to Dest, so that each case starts on the same page.
        form->BackButtonClick();
      }
    }
    // No answerer is alive after the loop, so a question about the earlier copy would block the
    // test here.
    state.InstalledFound = false;
    Find<QLineEdit>(*form, "DestFolderInput")->setText(QString::fromStdString(Prefix()));
    form->NextButtonClick();
  }
  {
    SCOPED_TRACE("an empty name");
    ASSERT_EQ(form->PageIndex(), spPersonalize);
    // Spaces alone count as an empty name.
    Find<QLineEdit>(*form, "NameInput")->setText("  ");
    TBoxAnswerer answerer;
    form->NextButtonClick();
    EXPECT_THAT(answerer.Shown, ElementsAre("Please enter your name first."));
    EXPECT_EQ(form->PageIndex(), spPersonalize);
    Find<QLineEdit>(*form, "NameInput")->setText("Ada Example");
    form->NextButtonClick();
    EXPECT_EQ(state.OwnerName, "Ada Example");
  }
}

// Installs once for each choice of launchers and checks both the model and the files on disk. Both
// boxes off is a valid choice too and must not hold up the installation.
TEST_F(SetupWizardTest, LauncherBoxesSetTheChoice) {
  for (const auto& [startMenu, desktop] : {std::pair{true, false}, {false, true}, {false, false}}) {
    SCOPED_TRACE(std::to_string(startMenu) + std::to_string(desktop));
    auto form = Open(MakeSetup(test::kProductIni + std::string(kShortcuts), kProductFiles));
    WalkTo(*form, spIcon);
    Find<QCheckBox>(*form, "IconStartMenuCheck")->setChecked(startMenu);
    Find<QCheckBox>(*form, "IconDesktopCheck")->setChecked(desktop);
    // spIcon is the install page here, so this one click runs the whole installation and returns
    // with the Ready page showing.
    form->NextButtonClick();
    ASSERT_EQ(form->PageIndex(), spReady);
    EXPECT_EQ(form->Model()->State().ShortcutChoice.StartMenu, startMenu);
    EXPECT_EQ(form->Model()->State().ShortcutChoice.Desktop, desktop);
    EXPECT_EQ(std::filesystem::exists(Applications() + "/Zentrovarium Test.desktop"), startMenu);
    EXPECT_EQ(std::filesystem::exists(Home() + "/Desktop/Zentrovarium Test.desktop"), desktop);
    form->close();
    // Launchers lie outside the program folder and are removed one by one. A menu entry left by
    // the first round would fail the second, which expects none.
    std::filesystem::remove_all(Prefix());
    std::filesystem::remove(Applications() + "/Zentrovarium Test.desktop");
    std::filesystem::remove(Home() + "/Desktop/Zentrovarium Test.desktop");
  }
}

// Compares the texts and the RTAS box for a 64-bit product, a 32-bit one and a 32-bit bundle. The
// labels are read straight after opening, so they are filled in before their page is shown.
TEST_F(SetupWizardTest, ProToolsPageNamesTheFormatsOfTheBundle) {
  const struct {
    std::string Setup;
    bool RtasShown;
    const char* Description;
    const char* AaxInfo;
  } cases[] = {
      {"Is64Bit=1\n", false, "Please select whether to install the AAX plug-in version of Zentrovarium Test for Pro Tools.",
       "The 64-bit AAX format replaces RTAS and is supported starting from Pro Tools 11."},
      {"", true, "Please select whether to install the RTAS and AAX plug-in version of Zentrovarium Test for Pro Tools.",
       "The 32-bit AAX format replaces RTAS and requires Pro Tools 10.3.5 or later."},
      {"IsBundle=1\nBundleRegistryRoot=Software\\Zentrovarium Bundle\n", true,
       "Please select whether to install the RTAS and AAX plug-ins for Zentrovarium Test for Pro Tools.",
       "The 32-bit AAX format replaces RTAS and requires Pro Tools 10.3.5 or later."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Setup);
    auto form = Open(MakeSetup(ProductIni(c.Setup + "[Pages]\nDigiPluginFolder=1\n"), {{"BundleInfo.ini", "One=1.00\n"}}));
    EXPECT_EQ(Find<QLabel>(*form, "DigiDescriptionLabel")->text().toStdString(), c.Description);
    EXPECT_THAT(Find<QLabel>(*form, "AaxDescriptionLabel")->text().toStdString(), HasSubstr(c.AaxInfo));
    // isHidden and not isVisible, because the page is not the current one and a child of it is not
    // visible in either case. isHidden tells whether the box itself was hidden.
    EXPECT_EQ(Find<QCheckBox>(*form, "RtasInstallCheck")->isHidden(), !c.RtasShown);
    // The title follows the same split: the 64-bit case is the only one without RTAS.
    EXPECT_EQ(form->windowTitle().endsWith(" (64-bit)"), !c.RtasShown);
  }
}

// Damages a copy and runs it through the program's entry point: one message, a failing exit code
// and no window.
TEST_F(SetupWizardTest, DamagedBundleEndsBeforeTheWizard) {
  const std::string setup = MakeSetup(test::kProductIni, kProductFiles);
  std::vector<std::uint8_t> bytes = test::ReadBytes(setup);
  // XOR with a value other than zero is certain to change the byte, which writing a fixed value is
  // not. The file's length and its last bytes stay as they were.
  bytes[bytes.size() - 200] ^= 0x55;  // inside the appended bundle
  test::WriteBytes(setup, bytes);
  TBoxAnswerer answerer;
  EXPECT_NE(RunSetupProgram(setup), 0);
  EXPECT_THAT(answerer.Shown, ElementsAre("The installer appears to be corrupted. Please download it again"));
  EXPECT_THAT(QApplication::topLevelWidgets(), ::testing::Each(::testing::Property(&QWidget::isVisible, false)));
}

// Follows one successful installation to the Ready page and compares the installed tree with the
// one it was packed from.
TEST_F(SetupWizardTest, CopyPageFollowsTheInstallation) {
  auto form = Open(MakeSetup(test::kProductIni, kProductFiles));
  WalkTo(*form, spDest);
  form->NextButtonClick();
  EXPECT_EQ(form->PageIndex(), spReady);
  // The Copy page is no longer showing, but its widgets keep the last values they were given.
  EXPECT_EQ(Find<QProgressBar>(*form, "CopyProgressBar")->value(), 100);
  EXPECT_EQ(Find<QLabel>(*form, "CopyStatusLabel")->text(), "Creating settings...");
  // copy0 is the folder of the first MakeSetup call, since the count starts at 0 for each test.
  // The uninstaller is the one file that the packed tree does not have.
  EXPECT_EQ(test::DiffTrees(FScratch.Path("copy0/tree/Program"), Prefix()),
            "Only in " + Prefix() + ": Uninstall\n(status 1)");
  // Once installed there is no way back and no question on closing.
  EXPECT_TRUE(Find<QPushButton>(*form, "BackButton")->isHidden());
  EXPECT_TRUE(Find<QPushButton>(*form, "CancelButton")->isHidden());
  EXPECT_EQ(NextCaption(*form), "&Finish");
  // Any box shown on closing would be recorded here, so the empty list proves that none was.
  TBoxAnswerer answerer;
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_THAT(answerer.Shown, IsEmpty());
}

TEST_F(SetupWizardTest, FailedInstallationOffersToRemoveWhatItInstalled) {
  // The second component's folder cannot be made: the first one is in place by then.
  const std::string ini = test::kProductIni + std::string("Extra=/dev/null/Extra\n");
  // The extra line in the configuration continues [Components], so the Extra folder of the tree
  // becomes a second component.
  const test::TFiles files = {{"Program/a.txt", "a"}, {"Extra/b.txt", "b"}};
  for (const QString remove : {"&Yes", "&No"}) {
    SCOPED_TRACE(remove.toStdString());
    auto form = Open(MakeSetup(ini, files));
    WalkTo(*form, spDest);
    // Three boxes in a row: Cancel refuses to retry the file, OK closes the next box, and the last
    // answer decides about the files already installed.
    TBoxAnswerer answerer({"Cancel", "OK", remove});
    form->NextButtonClick();
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(answerer.Shown.size(), 3u);
    EXPECT_THAT(answerer.Shown[0], HasSubstr("Cannot install the file '"));
    EXPECT_EQ(answerer.Shown[2], "Remove the files installed so far?");
    EXPECT_TRUE(form->Terminated());
    EXPECT_NE(form->ExitCode(), 0);
    // A failed installation never reaches the Ready page.
    EXPECT_EQ(form->PageIndex(), spCopy);
    // With No, both the first component and an uninstaller stay, so the user can still remove the
    // partial installation later. With Yes, neither is left.
    EXPECT_EQ(std::filesystem::exists(Prefix() + "/a.txt"), remove == "&No");
    EXPECT_EQ(std::filesystem::exists(Prefix() + "/Uninstall"), remove == "&No");
    std::filesystem::remove_all(Prefix());
  }
}

// Finish may start the product and open the readme for an ordinary user; for root it offers
// neither. Each case installs, presses Finish and looks for the traces that the two recording
// scripts leave.
TEST_F(SetupWizardTest, ReadyPageStartsWhatIsCheckedForAUserOnly) {
  const std::string complete = "[Complete]\nReadme=$ProgramFolder\\Readme.txt\nProduct=$ProgramFolder\\ZtTest\n";
  const struct {
    const char* Description;
    std::string Complete;
    bool Root;
    bool StartShown;
    bool ReadmeShown;
  } cases[] = {
      {"a user", complete, false, true, true},
      {"a user, no product named", "[Complete]\nReadme=$ProgramFolder\\Readme.txt\n", false, false, true},
      {"root", complete, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Description);
    auto form = Open(MakeSetup(test::kProductIni + c.Complete, kProductFiles), c.Root);
    // Walking to spReady passes the install page, so the product is in place afterwards.
    WalkTo(*form, spReady);
    ASSERT_EQ(form->PageIndex(), spReady);
    // isVisible works here because the form is shown and Ready is its current page.
    EXPECT_EQ(Find<QCheckBox>(*form, "ReadyStartCheck")->isVisible(), c.StartShown);
    EXPECT_EQ(Find<QLabel>(*form, "ReadyStartLabel")->isVisible(), c.StartShown);
    EXPECT_EQ(Find<QCheckBox>(*form, "ReadyReadmeCheck")->isVisible(), c.ReadmeShown);
    const std::string readme = Prefix() + "/Readme.txt";
    // Root gets no box to check, so the label names the full path of the file to read instead.
    if (c.Root) {
      EXPECT_EQ(Find<QLabel>(*form, "ReadyReadmeLabel")->text().toStdString(),
                "Please read '" + readme + "' for additional information.");
    }
    form->NextButtonClick();
    EXPECT_FALSE(form->isVisible());
    // The product runs as a process of its own and may write after Finish has returned, hence the
    // wait. The line it writes is its working directory, which must be the program folder.
    if (c.StartShown) { EXPECT_EQ(test::WaitForFile(Home() + "/started"), Prefix() + "\n"); }
    // The readme is handed to xdg-open, and the recording script writes down the path it was
    // given.
    if (c.ReadmeShown) { EXPECT_EQ(test::WaitForFile(FScratch.Path("opened.log")), readme + "\n"); }
    if (c.Root) {
      EXPECT_FALSE(std::filesystem::exists(Home() + "/started"));
      EXPECT_EQ(Opened(), "");
    }
    std::filesystem::remove_all(Prefix());
    // Both scripts append to their files, so an old line would end up in the next case's
    // comparison.
    std::filesystem::remove(Home() + "/started");
    std::filesystem::remove(FScratch.Path("opened.log"));
  }
  // Unchecked, nothing starts.
  auto form = Open(MakeSetup(test::kProductIni + complete, kProductFiles));
  WalkTo(*form, spReady);
  Find<QCheckBox>(*form, "ReadyStartCheck")->setChecked(false);
  Find<QCheckBox>(*form, "ReadyReadmeCheck")->setChecked(false);
  form->NextButtonClick();
  EXPECT_FALSE(form->isVisible());
  // Nothing is expected to appear, so this uses its full time: 20 steps of 50 ms and the closing
  // pause, a little over a second, in which an unwanted start could show itself.
  EXPECT_EQ(test::WaitForFile(Home() + "/started", 1), "");
  EXPECT_EQ(Opened(), "");
}

}  // namespace
}  // namespace zt::setup
