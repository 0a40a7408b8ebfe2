/*
 * Loads a parameter entry whose formula file is missing and checks what the user is asked, how
 * often, and what is recorded. Read writes the entry, creates the reader and loads a document,
 * while a timer answers the Missing Formula dialogs that block the load. With five layers that
 * share one reference, the number of dialogs shows whether an answer was reused. Other cases call
 * the reader directly, for missing images and for the warnings list, and the last one goes through
 * a real fractal window.
 */
#include "editor/files/InteractiveParReader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <algorithm>
#include <vector>

#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "document/InteractiveFractal.h"
#include "document/PersistentFractal.h"
#include "editor/EditorServices.h"
#include "editor/messages/LoadWarningsForm.h"
#include "editor/messages/MissingFormulaForm.h"
#include "editor/tests/MissingFormulaFixture.h"
#include "editor/updates/UpdateFormulasForm.h"
#include "shell/EditorServices.h"
#include "shell/tests/support/EditorTestDoubles.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/MainForm.h"
#include "shell/ShellApplication.h"

namespace zt {
namespace {

using test::AnswerModal;
using test::TModalWatcher;
using test::WaitFor;

// Must agree with the literal layers=5 in the header that FiveLayers writes; the loop there
// creates this many layer sections.
constexpr int kLayers = 5;

// A parameter entry whose layers all use Spiral of Lost.zfm, which lies nowhere; Extra goes into each formula
// section.
std::string FiveLayers(const std::string& extra = {}) {
  std::string text = "Five {\nfractal:\n  title=\"Five\" width=16 height=12 layers=5\n";
  for (int i = 1; i <= kLayers; ++i)
    text += "layer:\n  caption=\"L" + std::to_string(i) +
            "\" method=linear\nmapping:\n  center=0/0 magn=1\nformula:\n  maxiter=10 percheck=off "
            "filename=\"Lost.zfm\" entry=\"Spiral\"" + extra + "\n";
  return text + "}\n";
}

// Installs the editor services for each case and takes them out afterwards, because the reader
// class and the services are registered program-wide. Read leaves its results in the public
// members, where the cases check them.
class InteractiveParReaderTest : public test::TMissingFormulaFixture {
 protected:
  InteractiveParReaderTest() { InstallEditorServices(); }
  ~InteractiveParReaderTest() override {
    test::UnregisterEditorServices();
    SetInteractiveParReaderClass(nullptr);
  }

  // Reads Text's first entry into a new document through the program-wide reader; each Missing Formula dialog is
  // answered by Answer. Returns the number of layers read.
  int Read(const std::string& text, const std::function<void(TMissingFormulaForm&)>& answer) {
    const std::string file = Path("elsewhere/Five.zpr");
    Write("elsewhere/Five.zpr", text);
    auto fractal = CreateFractal<TPersistentFractal>();
    // Created through the factory, so the cases cover the class that was installed; the cast gives
    // access to the files and errors that only this class records.
    auto reader = CreateInteractiveParReader(TParEntrySource::CreateFromFile(file, "Five"));
    FReader = dynamic_cast<TInteractiveParReader*>(reader.get());
    EXPECT_NE(FReader, nullptr);
    // The load does not return while a dialog is open. The dialog's own event loop still runs
    // timers, so polling is how the answer gets in.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<TMissingFormulaForm*>(QApplication::activeModalWidget());
      // Waits until the dialog is visible and its search has ended, and passes over one already
      // answered. Other modal windows, such as the Update Formulas dialog, are left to the case
      // that expects them.
      if (dialog == nullptr || !dialog->isVisible() || dialog->Searching() || FAnswered.count(dialog) != 0) return;
      // The caption is checked as well as Searching(), so that no answer is given before the label
      // has moved on from the search text.
      if (dialog->StatusLabel().Caption() == "Searching for possible matches...") return;
      // Marked before the answer runs, so that no later tick can answer the same dialog a second
      // time.
      FAnswered.insert(dialog);
      ++Dialogs;
      answer(*dialog);
    });
    poll.start(10);
    try {
      fractal->LoadFromParEx(*reader, kFullLoadOptions, {});
    } catch (const std::exception& error) {
      // A cancelled dialog ends the load with an exception. Its text is kept, and the layer count
      // is returned nevertheless.
      Failure = error.what();
    }
    // Copied because the reader is destroyed when this function returns.
    Files = FReader->Files();
    Errors = FReader->Errors();
    FAnswered.clear();
    return fractal->GetNumLayers();
  }

  // Radio is a pointer to the form's accessor, for example &TMissingFormulaForm::BrowseRadio; the
  // call gives the button, which is checked before the form is accepted.
  static void Choose(TMissingFormulaForm& form, TAdvRadioButton& (TMissingFormulaForm::*radio)() const) {
    (form.*radio)().setChecked(true);
    form.accept();
  }

  // Adds up over all calls of Read in a case; Files and Errors are replaced by each call.
  int Dialogs = 0;
  std::string Failure;
  std::vector<TParFile> Files;
  std::vector<std::string> Errors;

 private:
  // Points into the reader owned by Read and is valid only while that function runs.
  TInteractiveParReader* FReader = nullptr;
  std::set<void*> FAnswered;
};

TEST_F(InteractiveParReaderTest, ARowPickedInTheDialogServesEveryLayer) {
  // The first layer's answer is recorded as a replacement and applied to the other four, hence one
  // dialog for five layers. The recorded request holds the full path in the formula folder, not
  // the bare Lost.zfm of the entry.
  EXPECT_EQ(Read(FiveLayers(), [](TMissingFormulaForm& form) { Choose(form, &TMissingFormulaForm::UseSelectedRadio); }),
            kLayers);
  EXPECT_EQ(Dialogs, 1);
  EXPECT_EQ(Failure, "");
  ASSERT_EQ(Files.size(), 1u);
  EXPECT_EQ(Files[0].FileName, Formulas() + "/Lost.zfm");
  EXPECT_EQ(Files[0].Entry, "Spiral");
  EXPECT_EQ(Files[0].NewFileName, Formulas() + "/sub/Other.zfm");
  EXPECT_EQ(Files[0].NewEntry, "Spiral");
}

TEST_F(InteractiveParReaderTest, ABrowserPickServesEveryLayer) {
  std::vector<std::string> asked;
  test::TTestBrowseDialogs dialogs;
  // Stands in for the browser. File and entry come in as the missing reference and go out as the
  // choice; only the file is changed, so the entry stays Spiral.
  dialogs.OnBrowseForRestrictedEntry = [&](TFileTypeId kind, std::string& file, std::string& entry,
                                           const std::string& restriction, bool replace,
                                           const std::shared_ptr<const IPreviewContext>&) {
    asked.push_back(std::to_string(static_cast<int>(kind)) + " " + file + " " + entry + " [" + restriction + "] " +
                    (replace ? "replace" : "pick"));
    file = Formulas() + "/Found.zfm";
    return true;
  };
  EXPECT_EQ(Read(FiveLayers(), [](TMissingFormulaForm& form) { Choose(form, &TMissingFormulaForm::BrowseRadio); }),
            kLayers);
  EXPECT_EQ(Dialogs, 1);
  // One element means the browser was opened once. It received the full path, no restriction and
  // the replace mode.
  EXPECT_EQ(asked, std::vector<std::string>{std::to_string(static_cast<int>(TFileTypeId::fiFormula)) + " " +
                                            Formulas() + "/Lost.zfm Spiral [] replace"});
  ASSERT_EQ(Files.size(), 1u);
  EXPECT_EQ(Files[0].NewFileName, Formulas() + "/Found.zfm");
}

TEST_F(InteractiveParReaderTest, TryAgainSearchesAgainAndIsNotRemembered) {
  // The user puts the file in place, then tries again: the first layer finds it, the others without asking.
  EXPECT_EQ(Read(FiveLayers(),
                 [&](TMissingFormulaForm& form) {
                   // Written while the dialog is open, so the first search has already failed and
                   // only the repeated one can find the file.
                   Write("formulas/sub/Lost.zfm", test::FormulaEntry("Spiral", "Spiral"));
                   Choose(form, &TMissingFormulaForm::TryAgainRadio);
                 }),
            kLayers);
  EXPECT_EQ(Dialogs, 1);
  // The reference itself now resolves, so there is no replacement to record.
  EXPECT_TRUE(Files.empty());
}

TEST_F(InteractiveParReaderTest, TryAgainAsksAgainWhileTheReferenceStillFailsAndCancelEndsTheReading) {
  int answers = 0;
  Read(FiveLayers(), [&](TMissingFormulaForm& form) {
    // The first answer searches again in vain and brings up a second dialog; the second one
    // cancels, which gives two dialogs and no further layer.
    if (++answers < 2) {
      Choose(form, &TMissingFormulaForm::TryAgainRadio);
    } else {
      form.reject();
    }
  });
  EXPECT_EQ(Dialogs, 2);
  EXPECT_TRUE(Files.empty());
  EXPECT_NE(Failure.find("Could not find 'Spiral' in 'Lost.zfm'"), std::string::npos) << Failure;
}

TEST_F(InteractiveParReaderTest, DownloadOffersTheSingleFileAndSearchesAgain) {
  std::vector<QString> offered;
  // The real Update Formulas dialog, on the one file; the file arrives meanwhile, as a download would bring it.
  QTimer poll;
  // A second timer beside the one in Read: that one ignores this dialog, and this one ignores the
  // Missing Formula dialog.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* update = dynamic_cast<TUpdateFormulasForm*>(QApplication::activeModalWidget());
    if (update == nullptr || !update->isVisible()) return;
    // Collects the texts of the checked buttons only; a single expected element also means that
    // the dialog was seen once. The '&' in it is Qt's marker for the shortcut letter.
    for (auto* radio : update->findChildren<TAdvRadioButton*>())
      if (radio->isChecked()) offered.push_back(radio->text());
    // The file has to be there before the dialog closes, since the search is repeated afterwards.
    // Rejecting the dialog does not stop that search.
    Write("formulas/Lost.zfm", test::FormulaEntry("Spiral", "Spiral"));
    update->reject();
  });
  poll.start(10);
  const int layers = Read(FiveLayers(), [&](TMissingFormulaForm& form) {
    EXPECT_TRUE(form.DownloadRadio().isEnabled());
    Choose(form, &TMissingFormulaForm::DownloadRadio);
  });
  EXPECT_EQ(offered, std::vector<QString>{"&Only the file 'Lost.zfm'"});
  EXPECT_EQ(layers, kLayers);
  EXPECT_EQ(Dialogs, 1);
  EXPECT_TRUE(Files.empty());
}

TEST_F(InteractiveParReaderTest, AnEmbeddedCopyIsUsedWithoutAsking) {
  // The copy is a second entry in the same parameter file, named by file and entry. The answer
  // would cancel the load, so reading all five layers with no dialog shows that the copy was
  // taken.
  EXPECT_EQ(Read(FiveLayers() + "\nLost.zfm:Spiral {\nbuiltin:\n  type = 1\ndefault:\n  title = \"Spiral\"\n}\n",
                 [](TMissingFormulaForm& form) { form.reject(); }),
            kLayers);
  EXPECT_EQ(Dialogs, 0);
  // Using the copy also writes it to the formula folder, under the name the layers refer to.
  EXPECT_TRUE(std::filesystem::exists(Formulas() + "/Lost.zfm"));
}

TEST_F(InteractiveParReaderTest, AReplacementEqualToTheRequestIsNotRemembered) {
  Write("elsewhere/Five.zpr", FiveLayers());
  TInteractiveParReader reader(TParEntrySource::CreateFromFile(Path("elsewhere/Five.zpr"), "Five"));
  test::TTestBrowseDialogs dialogs;
  // Accepts without touching file or entry, so the chosen replacement is the request itself. The
  // call still succeeds, but recording it would map a name to itself.
  dialogs.OnBrowseForRestrictedEntry = [](TFileTypeId, std::string&, std::string&, const std::string&, bool,
                                          const std::shared_ptr<const IPreviewContext>&) { return true; };
  std::string file = Formulas() + "/Lost.zfm";
  std::string entry = "Spiral";
  AnswerModal<TMissingFormulaForm>(
      [&] { EXPECT_TRUE(reader.GetValidEntry(file, entry, TFileTypeId::fiFormula, {})); },
      [](TMissingFormulaForm& form) { Choose(form, &TMissingFormulaForm::BrowseRadio); });
  EXPECT_EQ(file, Formulas() + "/Lost.zfm");
  EXPECT_TRUE(reader.Files().empty());
}

TEST_F(InteractiveParReaderTest, AMissingImageIsAskedForWithTheOpenImageDialog) {
  Write("elsewhere/Five.zpr", FiveLayers());
  // The content is no image; the reader accepts the replacement nonetheless.
  Write("elsewhere/picture.png", "not read");
  TInteractiveParReader reader(TParEntrySource::CreateFromFile(Path("elsewhere/Five.zpr"), "Five"));
  const auto ask = [&](std::string& file) {
    std::string noEntry;
    // With this kind and no entry name the reader asks for an image instead of showing the Missing
    // Formula dialog.
    return reader.GetValidEntry(file, noEntry, TFileTypeId::fiFractal, {});
  };
  {
    // Cancel in the question.
    TModalWatcher watcher;
    // Cancel in the question ends the request at once, before a file dialog is opened.
    watcher.PressCancel = true;
    std::string file = "gone.png";
    EXPECT_FALSE(ask(file));
    EXPECT_EQ(watcher.Texts, std::vector<std::string>{MissingImageQuestion("gone.png")});
  }
  {
    // OK, then a cancelled file dialog.
    TModalWatcher watcher;
    // The watcher cancels file dialogs by default, so this passes the question and then stops at
    // the dialog; the name must come back unchanged.
    std::string file = "gone.png";
    EXPECT_FALSE(ask(file));
    EXPECT_EQ(file, "gone.png");
  }
  // OK, then a file.
  TModalWatcher watcher;
  // Leaves the file dialog to AnswerModal below, while the watcher still answers the question
  // before it.
  watcher.CancelFileDialogs = false;
  QString title;
  std::string file = "gone.png";
  bool found = false;
  EXPECT_TRUE(AnswerModal<QFileDialog>([&] { found = ask(file); }, [&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    // The object name of the name field in Qt's own file dialog; a native dialog has no such
    // child.
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    // ASSERT leaves only this lambda, so the checks after the dialog still run.
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(Path("elsewhere/picture.png")));
    QTest::keyClick(name, Qt::Key_Return);
  }));
  EXPECT_TRUE(found);
  EXPECT_EQ(title, "Select replacement for gone.png");
  EXPECT_EQ(file, Path("elsewhere/picture.png"));
  ASSERT_EQ(reader.Files().size(), 1u);
  // The same image again is replaced without asking.
  std::string again = "gone.png";
  // The recorded replacement is looked up by the requested name, as for formulas.
  EXPECT_TRUE(ask(again));
  EXPECT_EQ(again, Path("elsewhere/picture.png"));
}

TEST_F(InteractiveParReaderTest, LoadWarningsListErrorsFirst) {
  Write("elsewhere/Five.zpr", FiveLayers());
  {
    // Nothing to report: no dialog.
    TInteractiveParReader reader(TParEntrySource::CreateFromFile(Path("elsewhere/Five.zpr"), "Five"));
    // No dialog appears, so AnswerModal returns false and the empty answer is never run.
    EXPECT_FALSE(AnswerModal<TLoadWarningsForm>([&] { reader.ShowWarnings(); }, [](TLoadWarningsForm&) {}));
  }
  TInteractiveParReader reader(TParEntrySource::CreateFromFile(Path("elsewhere/Five.zpr"), "Five"));
  // Errors and warnings are added alternately, so that a list in order of arrival would fail:
  // expected are the formulas of A and B, then p1, p2 and p3, each group in its own order.
  reader.InvalidParameter("a.zfm", "A", "p1");
  reader.InvalidFormula("a.zfm", "A");
  reader.InvalidParameter("a.zfm", "A", "p2");
  reader.InvalidFormula("b.zfm", "B");
  reader.InvalidParameter("b.zfm", "B", "p3");
  std::vector<std::string> rows;
  std::vector<TLoadWarningsForm::TState> states;
  QRect placed(140, 120, 520, 300);
  EXPECT_TRUE(AnswerModal<TLoadWarningsForm>([&] { reader.ShowWarnings(); }, [&](TLoadWarningsForm& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Warnings");
    for (int row = 0; row < dialog.List().ItemCount(); ++row) {
      rows.push_back(dialog.List().Caption(row).toStdString());
      states.push_back(dialog.RowState(row));
    }
    dialog.setGeometry(placed);
    // Read back because the window may not take exactly the requested geometry; the later
    // comparison uses what it really got.
    placed = dialog.geometry();
    dialog.accept();
  }));
  EXPECT_EQ(rows, (std::vector<std::string>{reader.Errors()[0], reader.Errors()[1], reader.Warnings()[0],
                                            reader.Warnings()[1], reader.Warnings()[2]}));
  using enum TLoadWarningsForm::TState;
  EXPECT_EQ(states, (std::vector<TLoadWarningsForm::TState>{lwError, lwError, lwWarning, lwWarning, lwWarning}));
  // The placement comes back.
  TLoadWarningsForm again;
  // The form is compared without being shown, so the size must be restored on construction.
  EXPECT_EQ(again.size(), placed.size());
}

TEST_F(InteractiveParReaderTest, OpenedInAFractalWindowItAsksThenListsTheWarnings) {
  // Reset here and again at the end, so that the application's terminated state does not pass
  // between cases.
  TShellApplication::Instance()->ResetTerminated();
  const test::TRecordingHooks hooks;
  InstallEditorServices();
  TMainForm main(std::vector<std::string>{"-x"});
  QApplication::processEvents();
  InstallFractalOpeners();
  // All five layers carry the extra parameter, yet one warning row is expected.
  Write("elsewhere/Five.zpr", FiveLayers(" p_Nothing=3"));
  std::vector<std::string> shown;
  TModalWatcher watcher;
  QTimer poll;
  // One timer serves both dialogs, since they open one after the other within OpenParameters; the
  // order in shown is part of the check.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* missing = dynamic_cast<TMissingFormulaForm*>(modal); missing != nullptr && missing->isVisible()) {
      // Waits for at least one row, because the choice made next uses the selected one.
      if (missing->Searching() || missing->List().ItemCount() == 0) return;
      shown.push_back("missing");
      Choose(*missing, &TMissingFormulaForm::UseSelectedRadio);
    } else if (auto* warnings = dynamic_cast<TLoadWarningsForm*>(modal); warnings != nullptr && warnings->isVisible()) {
      shown.push_back("warnings " + std::to_string(warnings->List().ItemCount()));
      warnings->accept();
    }
  });
  poll.start(10);
  TFractalForm* form = OpenParameters(Path("elsewhere/Five.zpr"), "Five");
  poll.stop();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"missing", "warnings 1"}));
  // No message box came up beside the two dialogs.
  EXPECT_TRUE(watcher.Texts.empty());
  EXPECT_EQ(form->Fractal().GetNumLayers(), kLayers);
  while (!DocumentList().empty()) delete DocumentList().back();
  TShellApplication::Instance()->ResetTerminated();
}

}  // namespace
}  // namespace zt
