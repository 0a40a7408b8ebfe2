/*
 * Checks which window a fractal file or parameter entry ends up in: a new one, the one already
 * showing that document, or the untouched start-up window. The tests call free functions such as
 * OpenParameters, OpenFractalFile, NewFractal and RunStartupAction, then inspect the returned
 * form, the message box texts in FWatcher and the notes in History. The fixture's hooks append
 * those notes as they are called, so comparisons cover order as well as content. Sizes act as
 * markers: 120 by 90 comes from the settings, 64 by 48 from the entry "Default", a width of 40
 * from the entry "Second". Queued work runs in Settle, so checks that depend on it come after that
 * call.
 */
#include "shell/fractal/FractalOpeners.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "document/InteractiveFractal.h"
#include "layers/CollectionParReader.h"
#include "shell/DocumentOpeners.h"
#include "shell/fractal/FractalForm.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/StandInParReader.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return std::string(ZT_TEST_DATA) + "/" + name; }

// Adds a document folder, known size settings and a recorded file history to the shell fixture,
// which supplies FFolders, FHooks and FWatcher.
class FractalOpeners : public test::ShellFixture {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the lines below use its folder and the
    // configuration.
    test::ShellFixture::SetUp();
    FFolder = fs::path(FFolders.Path()) / "documents";
    fs::create_directories(FFolder / "formulas");
    // The embedded formula entries of the fixtures are installed here.
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, (FFolder / "formulas").string());
    TFractalUIConfiguration& settings = Settings();
    // The default size differs from the sizes stored in the test documents, so a width of 120
    // means that no document size was applied. Resizing with the window is off, so that the layout
    // of a window cannot change these numbers.
    settings.SetDefaultWidth(120);
    settings.SetDefaultHeight(90);
    settings.SetResizeWithWindow(false);
    settings.SetUseParameterSize(true);
    // What the file history is told, in order.
    test::TTestFileHistory& history = FHooks.FileHistory;
    history.OnNotifyOpen = [this](const std::string& file, const std::string& entry) {
      // The folder is dropped and the entry is added only when there is one: a fractal file gives
      // "open a.zfr", a parameter entry "open Openers.zpr:Default".
      History.push_back("open " + fs::path(file).filename().string() + (entry.empty() ? "" : ":" + entry));
    };
    history.OnNotifyOpenNew = [this] { History.push_back("open new"); };
    history.OnNotifyClose = [this](QWidget&) { History.push_back("close"); };
    history.OnSetForm = [this](QWidget&) { History.push_back("set form"); };
    history.OnSetTitle = [this](const std::string& title) { History.push_back("title " + title); };
  }
  void TearDown() override {
    // One test installs its own reader class. Resetting it here, after each test, keeps that
    // choice from reaching the next one even when an assertion ends the test early.
    SetInteractiveParReaderClass(nullptr);
    test::ShellFixture::TearDown();
  }
  static TFractalUIConfiguration& Settings() { return UIConfigManager()->Fractal(); }

  // A fractal file of a document of Width x Height named Name in the test's folder.
  std::string FractalFile(const std::string& name, std::int32_t width = 48, std::int32_t height = 36) {
    auto fractal = CreateFractal<TPersistentFractal>();
    fractal->Resize(width, height);
    const std::string path = (FFolder / name).string();
    // A second call with the same name writes the file again and returns the same path, so a test
    // may call this just to get the path.
    fractal->SaveCopyToFile(path);
    return path;
  }
  static std::size_t FractalWindowCount() { return FractalForms().size(); }
  // The queued history reset and the error boxes run.
  static void Settle() {
    // Handling one event can queue another, so several passes are made. The number is fixed: this
    // does not wait until the queue is empty.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  fs::path FFolder;
  // Tests clear this between steps, so that a comparison covers just the step that follows.
  std::vector<std::string> History;
};

TEST_F(FractalOpeners, MessagesNameTheDocument) {
  // The texts break lines with a carriage return, not a line feed. The file stands bare when it is
  // the document itself and in quotes when an entry of it is named.
  EXPECT_EQ(AlreadyOpenFileQuestion("/d/a.zfr"),
            "This document is already open:\r/d/a.zfr\r\rDo you want to revert to the previously saved version?");
  EXPECT_EQ(AlreadyOpenEntryQuestion("/d/p.zpr", "Sky"),
            "This document is already open:\r'Sky' in '/d/p.zpr'.\r\rDo you want to revert to the previously saved "
            "version?");
  EXPECT_EQ(AlreadyOpenEntryWarning("/d/p.zpr", "Sky"), "This document is already open:\r'Sky' in '/d/p.zpr'.");
  EXPECT_EQ(AlreadyOpenFileWarning("/d/a.zfr"), "This document is already open:\r/d/a.zfr.");
}

TEST_F(FractalOpeners, LoadOptionsFollowTheirSettings) {
  using O = TFractalLoadOption;
  TFractalUIConfiguration& s = Settings();
  using TSetter = void (TFractalConfiguration::*)(bool);
  // The setters are pointers to members of TFractalConfiguration but are applied to the UI
  // configuration, so that class must stay convertible to the base.
  const std::pair<TSetter, O> table[] = {
      {&TFractalConfiguration::SetUseParameterSize, O::flLoadImageSize},
      {&TFractalConfiguration::SetUseParameterResolution, O::flLoadResolution},
      {&TFractalConfiguration::SetUseParameterGamma, O::flLoadGamma},
      {&TFractalConfiguration::SetUseParameterAspect, O::flUseAspectRatio},
      {&TFractalConfiguration::SetUseParameterAntiAliasing, O::flLoadAntiAliasing},
  };
  // SetUp turns the parameter size on, so everything in the table is switched off before the empty
  // set is expected.
  for (const auto& [setter, option] : table) (s.*setter)(false);
  EXPECT_TRUE(ParameterLoadOptions().Empty());
  for (const auto& [setter, option] : table) {
    (s.*setter)(true);
    // Just one setting is on at this point. Comparing the whole set therefore also catches a
    // setting that brings in a second option.
    EXPECT_EQ(ParameterLoadOptions(), TFractalLoadOptions{option});
    (s.*setter)(false);
  }
}

TEST_F(FractalOpeners, AParameterEntryOpensInANewWindowAndAgainAsksToRevert) {
  TFractalForm* form = OpenParameters(Fixture("Openers.zpr"), "Default");
  ASSERT_NE(form, nullptr);
  Settle();
  EXPECT_EQ(form->ParameterFileName(), Fixture("Openers.zpr"));
  EXPECT_EQ(form->ParameterEntry(), "Default");
  EXPECT_TRUE(form->FileName().empty());
  EXPECT_EQ(form->Fractal().Width(), 64);
  EXPECT_EQ(form->Fractal().Height(), 48);
  EXPECT_EQ(form->Fractal().Caption(), "Default");
  EXPECT_FALSE(form->Fractal().Modified());
  // A new window binds the newest item of the history to itself.
  EXPECT_EQ(History, (std::vector<std::string>{"open Openers.zpr:Default", "set form", "title Default"}));
  EXPECT_TRUE(FWatcher.Texts.empty());

  // The same entry through another spelling of the file and in other letter case: No changes nothing.
  form->Fractal().Resize(20, 10);
  // The path leaves the data folder and enters it again by name, which works only while the folder
  // behind ZT_TEST_DATA is called "data".
  const std::string otherSpelling = (fs::path(ZT_TEST_DATA) / ".." / "data" / "Openers.zpr").string();
  FWatcher.Press = "No";
  History.clear();
  EXPECT_EQ(OpenParameters(otherSpelling, "DEFAULT"), form);
  // The question repeats the spelling the caller used, not the one the window holds.
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{AlreadyOpenEntryQuestion(otherSpelling, "DEFAULT")});
  // The width set by hand is still there, which shows that the entry was not loaded again.
  EXPECT_EQ(form->Fractal().Width(), 20);
  EXPECT_TRUE(History.empty());
  // Yes loads the entry again into that window, as one step.
  FWatcher.Press = "Yes";
  EXPECT_EQ(OpenParameters(otherSpelling, "default"), form);
  EXPECT_EQ(form->Fractal().Width(), 64);
  // Unlike the first opening, a reload starts with "close". The "open" note carries the caller's
  // "default", while the title is "Default" as before.
  EXPECT_EQ(History, (std::vector<std::string>{"close", "open Openers.zpr:default", "set form", "title Default"}));
  EXPECT_EQ(FractalWindowCount(), 1u);

  // Another entry of the file is another document.
  TFractalForm* second = OpenParameters(Fixture("Openers.zpr"), "Second");
  EXPECT_NE(second, form);
  EXPECT_EQ(FractalWindowCount(), 2u);
}

TEST_F(FractalOpeners, AFailingLoadIsShownAndTheWindowKeepsTheDefaultFractal) {
  TFractalForm* form = OpenParameters(Fixture("Openers.zpr"), "No_Such_Entry");
  ASSERT_NE(form, nullptr);
  Settle();
  // This must stop the test on failure, since the next line reads the first text.
  ASSERT_EQ(FWatcher.Texts.size(), 1u);
  EXPECT_NE(FWatcher.Texts[0].find("No_Such_Entry"), std::string::npos) << FWatcher.Texts[0];
  EXPECT_TRUE(form->ParameterFileName().empty());
  EXPECT_TRUE(form->ParameterEntry().empty());
  // The window is still returned after the failure, with the size from the settings and without
  // parameter names, so it does not pass for the entry that failed.
  EXPECT_EQ(form->Fractal().Width(), 120);
  EXPECT_TRUE(form->isVisible());

  // A formula found nowhere (not even embedded) is named, and the load stops there.
  FWatcher.Texts.clear();
  SetInteractiveParReaderClass(CreateParReaderOf<test::TStandInParReader>);
  TFractalForm* missing = OpenParameters(Fixture("Openers.zpr"), "Missing_Formula");
  Settle();
  // The message is expected to name the formula file with its full path in the folder that SetUp
  // registered for formulas.
  const std::string missingFormula = (FFolder / "formulas" / "nowhere.zfm").string();
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{test::MissingEntryMessage(missingFormula, "Gone")});
  EXPECT_TRUE(missing->ParameterEntry().empty());
}

TEST_F(FractalOpeners, WithoutTheParameterSizeTheWindowsSizeStays) {
  Settings().SetUseParameterSize(false);
  Settings().SetUseParameterAspect(false);
  TFractalForm* form = OpenParameters(Fixture("Openers.zpr"), "Default");
  EXPECT_EQ(form->Fractal().Width(), 120);
  EXPECT_EQ(form->Fractal().Height(), 90);
  form->SetResizeWithWindow(true);
  Settle();
  // The size now follows the window, so it is measured after settling instead of being written as
  // fixed numbers.
  const std::int32_t width = form->Fractal().Width();
  const std::int32_t height = form->Fractal().Height();
  // The entry is already open in this window, so the second call asks first, and "Yes" is needed
  // to reach the reload being tested.
  FWatcher.Press = "Yes";
  OpenParameters(Fixture("Openers.zpr"), "Default");
  EXPECT_EQ(form->Fractal().Width(), width);
  EXPECT_EQ(form->Fractal().Height(), height);
}

TEST_F(FractalOpeners, AnOpenFractalFileIsFoundByFileNotByName) {
  const std::string file = FractalFile("a.zfr", 48, 36);
  // This needs a file system that tells letter case apart. Elsewhere the second save would replace
  // the first file, and both names would mean one document.
  const std::string otherCase = FractalFile("A.zfr", 40, 30);
  fs::create_symlink(file, FFolder / "link.zfr");

  TFractalForm* form = OpenFractalFile(file);
  ASSERT_NE(form, nullptr);
  Settle();
  EXPECT_EQ(form->FileName(), file);
  EXPECT_EQ(form->Fractal().Caption(), "a");
  EXPECT_EQ(form->Fractal().Width(), 48);
  EXPECT_FALSE(form->Fractal().Modified());
  // No title is recorded here, whereas opening a parameter entry adds one.
  EXPECT_EQ(History, (std::vector<std::string>{"open a.zfr", "set form"}));
  // A file whose name differs only in letter case is another document.
  TFractalForm* other = OpenFractalFile(otherCase);
  EXPECT_NE(other, form);
  EXPECT_EQ(other->Fractal().Width(), 40);
  EXPECT_TRUE(FWatcher.Texts.empty());

  // Through a link: No restores the minimized window unchanged.
  form->Fractal().Resize(20, 10);
  form->showMinimized();
  FWatcher.Press = "No";
  const std::string link = (FFolder / "link.zfr").string();
  EXPECT_EQ(OpenFractalFile(link), form);
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{AlreadyOpenFileQuestion(link)});
  EXPECT_FALSE(form->isMinimized());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Fractal().Width(), 20);
  // Through a relative path: Yes reloads.
  FWatcher.Press = "Yes";
  const fs::path old = fs::current_path();
  // The relative path below starts at the parent of the documents folder. The working directory
  // belongs to the whole process, so it is put back right after the call.
  fs::current_path(FFolder.parent_path());
  EXPECT_EQ(OpenFractalFile("documents/./a.zfr"), form);
  fs::current_path(old);
  EXPECT_EQ(form->Fractal().Width(), 48);
  EXPECT_EQ(FractalWindowCount(), 2u);
}

TEST_F(FractalOpeners, TheStartupWindowIsReusedUntilItIsEdited) {
  Settings().SetDefaultFile(Fixture("Openers.zpr"));
  Settings().SetDefaultEntry("Default");
  UIConfigManager()->General().SetStartupAction(TStartupAction::saLoadParameters);
  TFractalForm* start = RunStartupAction();
  ASSERT_NE(start, nullptr);
  Settle();
  EXPECT_TRUE(start->IsStartupDefaultFractal());
  // A default parameter set is a new fractal: no parameter names, a caption of its own.
  EXPECT_TRUE(start->ParameterFileName().empty());
  EXPECT_EQ(start->Fractal().Caption(), "Fractal1");
  EXPECT_EQ(start->Fractal().Width(), 64);

  // The first document opened goes into the untouched window, as the window's first state.
  History.clear();
  EXPECT_EQ(OpenParameters(Fixture("Openers.zpr"), "Second"), start);
  Settle();
  // There is no "close" note: filling the untouched start-up window counts as a first opening, not
  // as a reload.
  EXPECT_EQ(History, (std::vector<std::string>{"open Openers.zpr:Second", "set form", "title Second"}));
  EXPECT_EQ(start->ParameterEntry(), "Second");
  EXPECT_EQ(start->Fractal().Width(), 40);
  EXPECT_FALSE(start->Fractal().History().CanUndo());
  EXPECT_FALSE(start->Fractal().Modified());
  // It now shows that document: the next one gets a window of its own.
  EXPECT_FALSE(start->IsStartupDefaultFractal());
  EXPECT_NE(OpenFractalFile(FractalFile("b.zfr")), start);
  EXPECT_EQ(FractalWindowCount(), 2u);

  // An edited start-up window is not reused.
  TFractalForm* again = RunStartupAction();
  Settle();
  ASSERT_TRUE(again->IsStartupDefaultFractal());
  again->Fractal().Resize(30, 20);
  Settle();
  EXPECT_FALSE(again->IsStartupDefaultFractal());
  EXPECT_NE(OpenFractalFile(FractalFile("c.zfr")), again);
  // Two windows remain from the first half; the second start-up window and the one for c.zfr make
  // four.
  EXPECT_EQ(FractalWindowCount(), 4u);
}

TEST_F(FractalOpeners, StartupActionsThatOpenNoWindowOpenTheBrowser) {
  int browsed = 0;
  FHooks.Dialogs.OnBrowseForEntry = [&](TFileTypeId, std::string&, std::string&) {
    ++browsed;
    // Returning false stands for a cancelled dialog, so the two selecting actions ask once and
    // then fall back to the browser.
    return false;
  };
  struct TCase {
    TStartupAction Action;
    int Browsed;
  };
  const TCase cases[] = {
      {TStartupAction::saNothing, 0},          {TStartupAction::saOpenBrowser, 0},
      {TStartupAction::saAutoSetup, 0},        {TStartupAction::saSelectFormula, 1},
      {TStartupAction::saSelectParameters, 1},
  };
  for (const TCase& c : cases) {
    // The hooks' call list and the counter are reset for each case, so every action, saNothing
    // included, has to open the browser exactly once by itself.
    FHooks.Calls.clear();
    browsed = 0;
    UIConfigManager()->General().SetStartupAction(c.Action);
    EXPECT_EQ(RunStartupAction(), nullptr);
    EXPECT_EQ(FHooks.Calls, std::vector<std::string>{"browser"}) << static_cast<int>(c.Action);
    EXPECT_EQ(browsed, c.Browsed) << static_cast<int>(c.Action);
  }
  EXPECT_EQ(FractalWindowCount(), 0u);

  // Picked: the parameters open, the browser does not.
  FHooks.Dialogs.OnBrowseForEntry = [](TFileTypeId type, std::string& file, std::string& entry) {
    EXPECT_EQ(type, TFileTypeId::fiParameters);
    // The choice travels back through the reference parameters, and true marks it as made.
    file = Fixture("Openers.zpr");
    entry = "Second";
    return true;
  };
  FHooks.Calls.clear();
  UIConfigManager()->General().SetStartupAction(TStartupAction::saSelectParameters);
  TFractalForm* form = RunStartupAction();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ParameterEntry(), "Second");
  EXPECT_TRUE(FHooks.Calls.empty());
}

TEST_F(FractalOpeners, NewFractalStartsWithTheFormulaPickedOrTheDefaultParameters) {
  std::vector<TFileTypeId> asked;
  FHooks.Dialogs.OnBrowseForEntry = [&](TFileTypeId type, std::string& file, std::string& entry) {
    asked.push_back(type);
    // The dialog succeeds but names a formula file that is not there, which leads to the silent
    // fallback checked below.
    file = Fixture("missing formulas.zfm");
    entry = "Nothing";
    return true;
  };
  // The formula cannot be attached: the window keeps the default formula, silently.
  TFractalForm* form = NewFractal();
  ASSERT_NE(form, nullptr);
  Settle();
  EXPECT_EQ(asked, std::vector<TFileTypeId>{TFileTypeId::fiFormula});
  EXPECT_EQ(History, (std::vector<std::string>{"open new", "set form"}));
  EXPECT_TRUE(FWatcher.Texts.empty());
  EXPECT_TRUE(form->FileName().empty());
  EXPECT_TRUE(form->ParameterFileName().empty());

  Settings().SetNewAction(TFractalNewAction::fnLoadParameters);
  Settings().SetDefaultFile(Fixture("Openers.zpr"));
  Settings().SetDefaultEntry("Second");
  TFractalForm* defaults = NewFractal();
  EXPECT_NE(defaults, form);
  EXPECT_EQ(defaults->Fractal().Width(), 40);
  EXPECT_TRUE(defaults->ParameterEntry().empty());
  // Still one question in total: with fnLoadParameters the new window takes the default entry from
  // the settings, 40 wide, without showing the dialog.
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(FractalOpeners, FractalFilesOpenedByKindOpenAWindow) {
  // The openers are installed before the call, so that opening by file type can reach the one for
  // fractal files.
  InstallFractalOpeners();
  OpenFileByType(FractalFile("c.zfr"));
  ASSERT_EQ(FractalWindowCount(), 1u);
  EXPECT_EQ(FractalForms()[0]->FileName(), FractalFile("c.zfr"));
}

}  // namespace
}  // namespace zt
