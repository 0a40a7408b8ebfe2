// The Render to Disk tool window offscreen, on the program's render queue with held jobs: what it shows of the
// selected job in each state, the selection as jobs come, the commands (pause, start, delete with its question,
// moves, backup and restore with theirs), jobs finishing on their own threads, and drops of jobs and of browser
// items.

#include "shell/render/RenderToolForm.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "document/RenderManager.h"
#include "document/tests/support/HeldRenderJob.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "foundation/files/FileTypes.h"
#include "foundation/InitializationManager.h"
#include "foundation/ProgramVersion.h"
#include "shell/DocumentOpeners.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/BrowseDragData.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::THeldRenderJob;
using test::WaitFor;

// Drag events as Qt delivers them; Accepted tells whether the move over At was taken.
bool SendDrag(QWidget& target, const QMimeData& data, QPoint at, bool drop) {
  // Enter, move and drop are sent synchronously in the order Qt uses for a real drag. The drop is
  // sent whenever the caller asks for it, even after a refused move, so a test can also show that
  // a refused drag changes nothing.
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&target, &enter);
  QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&target, &move);
  // The answer is read from the move and not from the enter event, because a target can take a
  // drag in general and still refuse it over one particular row.
  const bool accepted = move.isAccepted();
  if (drop) {
    QDropEvent dropped(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&target, &dropped);
  }
  return accepted;
}

// Each test gets its own configuration, temporary folder, render queue and tool window. Dialogs
// are answered by the watcher and by hooks that record what was asked, so nothing waits for a
// user.
class RenderToolForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration manager comes first because the folder settings a few lines below are
    // reached through it.
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/zt-render-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
    fs::create_directory(FFolder + "/system");
    ConfigManager()->Folder().SetFolders(TFolderType::foSystem, FFolder + "/system");
    ConfigManager()->Folder().SetFolders(TFolderType::foExport, FFolder);
    InitializeRenderManager();
    // The three hooks replace the render dialogs and write one line per call, in call order. Tests
    // compare whole lines such as "entry Two of /p/sets.zpr", which checks the kind, the path and
    // the sequence together.
    FRenderDialogs.OnRenderFractalFile = [this](const std::string& file) { FRendered.push_back("fractal " + file); };
    FRenderDialogs.OnRenderParameterFile = [this](const std::string& file) { FRendered.push_back("file " + file); };
    FRenderDialogs.OnRenderParameterEntry = [this](const std::string& entry, const std::string& file) {
      FRendered.push_back("entry " + entry + " of " + file);
    };
    // The form takes the tool by reference, and the tool takes the tool manager, so both have to
    // outlive the form.
    FTool = std::make_unique<TToolConfig>(FToolManager, TToolFormClass{"TRenderToolForm", {}});
    FForm = std::make_unique<TRenderToolForm>(*FTool, nullptr, RenderManager());
    FForm->AfterConstruction();
    // The window has to be shown: Qt reports a child of a hidden window as not visible, and many
    // tests check isVisible() of the buttons.
    FForm->show();
  }
  void TearDown() override {
    // The window goes before the queue it was given by reference. Then the queue is emptied from
    // the front, and only after that is the render manager freed.
    FForm.reset();
    TRenderManager& queue = RenderManager();
    while (queue.Count() > 0) queue.Delete(0);
    FreeRenderManager();
    InitializationManager().Clear();
    // With an error code, remove_all reports a failure in the variable and does not throw out of
    // TearDown.
    std::error_code error;
    fs::remove_all(FFolder, error);
  }

  // Queues a held job (it starts when nothing runs) and lets the window follow.
  THeldRenderJob& Add(const std::string& caption, TRenderMode mode = TRenderMode::rmParameters) {
    auto job = std::make_unique<THeldRenderJob>(RenderManager().Folder(), caption, mode);
    // The reference is taken before the pointer is moved into the queue. The job stays at the same
    // address, so the reference remains good until the queue lets the job go.
    THeldRenderJob& held = *job;
    // Both paths are made from the caption, so "Spiral" reads /data/Spiral.zpr and writes
    // Spiral.png in the test's folder. They are set before the job is queued, since Add may start
    // it at once.
    held.Settings().Source = "/data/" + caption + ".zpr";
    held.Settings().Destination = FFolder + "/" + caption + ".png";
    held.SetCalculationProgress(true);
    RenderManager().Add(std::move(job));
    Settle();
    return held;
  }
  // Lets the queued notifications reach the window.
  void Settle() { QApplication::processEvents(); }
  // The cast is unchecked, so this is for jobs queued with Add. A job that came from a backup file
  // is read through RenderManager().Job instead.
  THeldRenderJob& Held(int index) { return static_cast<THeldRenderJob&>(*RenderManager().Job(index)); }

  TEditListBox& List() { return FForm->List(); }
  // The name must be the object name of a TAdvLabel in the form: findChild returns null for an
  // unknown name, and the result is used directly.
  QString Value(const char* name) { return FForm->findChild<TAdvLabel*>(name)->Caption(); }
  bool Enabled(const char* name) { return FForm->findChild<QWidget*>(name)->isEnabled(); }
  QAction& Item(const char* name) { return *FForm->findChild<QAction*>(name); }
  // Rows reads what the window shows and Captions reads the queue itself. Comparing the two tells
  // whether the window has followed a change.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < List().Count(); ++i) rows.push_back(List().item(i)->text().toStdString());
    return rows;
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (int i = 0; i < RenderManager().Count(); ++i) captions.push_back(RenderManager().Job(i)->Settings().Caption);
    return captions;
  }
  // Events are processed after the selection so that values which depend on the selected row are
  // up to date when the test reads them.
  void Select(int row) {
    List().SetItemIndex(row);
    Settle();
  }
  QPoint RowCenter(int row) { return List().ItemRect(row).center(); }
  // The file dialog that opens while Show runs gets File.
  void AnswerFileDialog(const std::function<void()>& show, const std::string& file) {
    // The watcher's cancelling is off just while this dialog is answered and goes on again
    // afterwards, so a file dialog that a later step opens without an answer does not hold up the
    // test.
    FWatcher.CancelFileDialogs = false;
    EXPECT_TRUE(test::AnswerModal<QFileDialog>(show, [&](QFileDialog& dialog) {
      FDialogTitles.push_back(dialog.windowTitle().toStdString());
      // The dialog's view of the folder may not hold a file made just before: the name is taken as typed.
      if (dialog.fileMode() == QFileDialog::ExistingFile) dialog.setFileMode(QFileDialog::AnyFile);
      // Typed as a whole path: the dialog's view of the folder, filled on its own thread, is left out of it.
      dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(file));
      // QFileDialog declares done as protected, while in QDialog it is public. The call goes
      // through the base class and still reaches the override, because done is virtual.
      static_cast<QDialog&>(dialog).done(QDialog::Accepted);
    }));
    FWatcher.CancelFileDialogs = true;
  }

  test::TXdgFolders FXdg;
  test::TModalWatcher FWatcher;
  std::string FFolder;
  test::TTestRenderDialogs FRenderDialogs;
  std::vector<std::string> FRendered;
  // Titles of the answered file dialogs in the order they opened. The backup test uses them to
  // show which steps opened a dialog at all.
  std::vector<std::string> FDialogTitles;
  // These three are declared in the order of dependence: members are destroyed in reverse, so the
  // form goes first, then its tool, then the manager.
  TToolManager FToolManager;
  std::unique_ptr<TToolConfig> FTool;
  std::unique_ptr<TRenderToolForm> FForm;
};

// With no job selected, Pause stays visible but disabled and Start is hidden. The two buttons
// share one role, and an empty queue falls on the Pause side.
TEST_F(RenderToolForm, AnEmptyQueueShowsNothingWithPauseDisabledAndTheTimerOff) {
  EXPECT_EQ(List().Count(), 0);
  EXPECT_TRUE(FForm->PauseButton().isVisible());
  EXPECT_FALSE(FForm->PauseButton().isEnabled());
  EXPECT_FALSE(FForm->StartButton().isVisible());
  EXPECT_FALSE(FForm->DeleteButton().isEnabled());
  for (const char* name : {"StatusValue", "ElapsedValue", "RemainingValue", "PixelsValue", "SourceValue",
                           "DestinationValue"})
    EXPECT_EQ(Value(name), "") << name;
  for (const char* name : {"StatusLabel", "ElapsedLabel", "RemainingLabel", "PixelsLabel", "SourceLabel",
                           "DestinationLabel"})
    EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_EQ(FForm->ProgressBar().value(), 0);
  EXPECT_FALSE(FForm->Timer().isActive());
  EXPECT_EQ(FForm->windowTitle(), "Render to Disk");
  // Each caption shows its whole text, colon and all, left of its value.
  for (const char* name : {"StatusLabel", "ElapsedLabel", "RemainingLabel", "PixelsLabel", "SourceLabel",
                           "DestinationLabel"}) {
    // A caption narrower than its size hint would be cut off, for instance when a font or a
    // translation makes the text longer than the layout allows.
    const QWidget& caption = *FForm->findChild<QWidget*>(name);
    EXPECT_GE(caption.width(), caption.sizeHint().width()) << name;
    // The value's name is derived from the caption's: the five letters of "Label" are replaced, so
    // "StatusLabel" leads to "StatusValue".
    const std::string value = std::string(name).replace(std::string(name).find("Label"), 5, "Value");
    // QRect::right() is the left edge plus the width minus one, so a caption that ends directly
    // before its value still passes.
    EXPECT_LE(caption.geometry().right(), FForm->findChild<QWidget*>(value.c_str())->x()) << name;
  }
}

// The status line of each state, and the values beside it.
TEST_F(RenderToolForm, TheSelectedJobShowsItsStatusProgressTimesSpeedAndPaths) {
  // The first job starts because nothing runs, and the second has to wait behind it. The selection
  // stays on the first.
  THeldRenderJob& running = Add("Spiral", TRenderMode::rmParameterFile);
  THeldRenderJob& waiting = Add("Waiting");
  waiting.SetCalculationProgress(false);
  ASSERT_EQ(List().Count(), 2);
  EXPECT_EQ(List().ItemIndex(), 0);

  // One state of the running job and the exact status text it must give. Index counts from 0 and
  // the text from 1, so index 2 of 5 reads "3 of 5".
  struct TCase {
    TRenderStatus Status;
    bool CalculationProgress;
    int Index;  // of the parameter set, from 0
    std::string Frame, Error, Text;
  };
  const std::vector<TCase> cases = {
      {TRenderStatus::rsCalculating, true, 2, "Frame 2/10 (45.0%)", "",
       "Calculating 3 of 5 (12.34%) - Frame 2/10 (45.0%)"},
      {TRenderStatus::rsCalculating, true, 2, "", "", "Calculating 3 of 5 (12.34%)"},
      {TRenderStatus::rsLoading, false, 1, "", "", "Loading 2 of 5..."},
      {TRenderStatus::rsSaving, false, 4, "", "", "Saving 5 of 5..."},
      {TRenderStatus::rsIdle, true, 2, "", "Could not write block 3 (No space left on device).",
       "Paused 3 of 5 (12.34%) - Could not write block 3 (No space left on device)."},
      {TRenderStatus::rsIdle, false, 0, "", "Could not save image (Permission denied).",
       "Paused 1 of 5 - Could not save image (Permission denied)."},
  };
  // 1234 of 10000 pixels is the 12.34% in the status text. The progress bar is fed separately,
  // with the 12 set below.
  running.SetPixelCounts(1234, 10000);
  // Elapsed time is counted in days: 1 / 86400 of a day is one second, and ten of them are set.
  running.Timer().SetElapsed(1.0 / 86400 * 10);  // ten seconds
  running.SetProgress(12);
  // The cases run in sequence on the same job, so each sets every property it depends on. The last
  // one leaves the job idle, which the checks after the loop start from.
  for (const TCase& c : cases) {
    running.SetStatus(c.Status);
    running.SetCalculationProgress(c.CalculationProgress);
    running.SetParameters(c.Index, 5);
    running.SetFrameProgressText(c.Frame);
    running.SetLastError(c.Error);
    // The window is refreshed by a direct call, so the checks do not depend on a queued
    // notification having arrived.
    FForm->UpdateList();
    EXPECT_EQ(Value("StatusValue").toStdString(), c.Text);
    // The tool tip carries the same text as the label, so a long error message can be read even
    // where the label is too narrow for it.
    EXPECT_EQ(FForm->findChild<TAdvLabel*>("StatusValue")->toolTip().toStdString(), c.Text);
    // Loading and saving count as active just like calculating: Pause is offered, Start is hidden
    // and the refresh timer runs. An idle job turns all of this round.
    const bool active = c.Status != TRenderStatus::rsIdle;
    EXPECT_EQ(FForm->PauseButton().isVisible(), active) << c.Text;
    EXPECT_EQ(FForm->StartButton().isVisible(), !active) << c.Text;
    EXPECT_EQ(Item("PauseItem").isVisible(), active) << c.Text;
    EXPECT_EQ(FForm->Timer().isActive(), active) << c.Text;
  }
  EXPECT_EQ(FForm->ProgressBar().value(), 12);
  EXPECT_EQ(Value("ElapsedValue"), "0:00:10.00");
  // 10 s for 1234 of 10000 pixels.
  EXPECT_EQ(Value("RemainingValue"), "0:01:11.03");
  // 1234 pixels in 10 seconds are 123.40 a second. The other 8766 pixels at that speed take 71.037
  // seconds, shown above as 1:11.03, so the hundredths are cut and not rounded.
  EXPECT_EQ(Value("PixelsValue"), "123.40");
  EXPECT_EQ(Value("SourceValue"), "/data/Spiral.zpr");
  EXPECT_EQ(Value("DestinationValue").toStdString(), FFolder + "/Spiral.png");
  for (const char* name : {"StatusLabel", "ElapsedLabel", "DestinationLabel"}) EXPECT_TRUE(Enabled(name)) << name;

  Select(1);
  // A job that has not been started yet reads "Waiting" and not "Paused", although both offer
  // Start and leave the timer off.
  EXPECT_EQ(Value("StatusValue"), "Waiting");
  EXPECT_TRUE(FForm->StartButton().isVisible());
  EXPECT_FALSE(FForm->PauseButton().isVisible());
  EXPECT_FALSE(FForm->Timer().isActive());
  // Selecting a waiting job must not start it.
  EXPECT_EQ(waiting.StartCount(), 0);
  // The kind of each job and the running mark in the gutter.
  const auto image = [&](int row, int button) {
    // The handler answers through these two references. They begin as "no image" and "disabled",
    // so the expected image numbers and the enabled flag can only come from the handler.
    int index = -1;
    bool enabled = false;
    List().OnButtonGet(List(), row, button, index, enabled);
    EXPECT_TRUE(enabled);
    return index;
  };
  // The loop left this job idle, so it is set calculating again to get its running mark.
  running.SetStatus(TRenderStatus::rsCalculating);
  // The first gutter column tells the kind: 38 for the parameter file job, 37 for the parameter
  // set. The second holds 52 for the running job and -1, no image, for the waiting one.
  EXPECT_EQ(image(0, 0), 38);
  EXPECT_EQ(image(1, 0), 37);
  EXPECT_EQ(image(0, 1), 52);
  EXPECT_EQ(image(1, 1), -1);
}

TEST_F(RenderToolForm, AJobThatStartsAtOnceIsSelectedAndOneAddedBehindARunningJobIsNot) {
  Add("First");
  EXPECT_EQ(List().ItemIndex(), 0);
  EXPECT_EQ(Held(0).Status(), TRenderStatus::rsCalculating);
  Add("Second");
  Add("Third");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(List().ItemIndex(), 0);
  // Moves are offered by position: the top row cannot go up and the bottom row cannot go down.
  EXPECT_FALSE(Item("MoveUpItem").isEnabled());
  EXPECT_TRUE(Item("MoveDownItem").isEnabled());
  Select(2);
  EXPECT_TRUE(Item("MoveUpItem").isEnabled());
  EXPECT_FALSE(Item("MoveDownItem").isEnabled());
  // Paused, the queue has nothing running: the next job added starts and is selected.
  Select(0);
  // Pausing the first job does not start the second. If it did, the job added next would wait
  // behind it and not be selected.
  FForm->PauseButton().Click();
  EXPECT_EQ(Held(0).Status(), TRenderStatus::rsIdle);
  Add("Fourth");
  EXPECT_EQ(List().ItemIndex(), 3);
  // rfind with position 0 can match only at the start, so this tests the beginning of the text and
  // leaves the progress that follows open.
  EXPECT_EQ(Value("StatusValue").toStdString().rfind("Calculating", 0), 0u);
}

TEST_F(RenderToolForm, PauseStartMovesAndDeleteWithItsQuestionGoThroughTheQueue) {
  Add("a");
  Add("b");
  Add("c");
  FForm->PauseButton().Click();
  // The status is read without letting events run, so the button has to act on the job before
  // Click returns.
  EXPECT_EQ(Held(0).Status(), TRenderStatus::rsIdle);
  EXPECT_TRUE(FForm->StartButton().isVisible());
  FForm->StartButton().Click();
  EXPECT_EQ(Held(0).Status(), TRenderStatus::rsCalculating);
  EXPECT_TRUE(FForm->PauseButton().isVisible());
  Item("PauseItem").trigger();
  Item("StartItem").trigger();
  // Three starts: one when the job was queued, one from the button and one from the menu item.
  EXPECT_EQ(Held(0).StartCount(), 3);

  Item("MoveDownItem").trigger();
  // The selection moves along with the job to row 1, which is why the next Move Up acts on "a"
  // again and brings it back.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(Rows(), Captions());
  EXPECT_EQ(List().ItemIndex(), 1);
  Item("MoveUpItem").trigger();
  Item("MoveUpItem").trigger();  // at the top: nothing
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(List().ItemIndex(), 0);

  // The question names the selected job. "No" must leave the queue as it was, and "Yes" through
  // the menu item takes the same job out.
  Select(1);
  FWatcher.Press = "No";
  FForm->DeleteButton().Click();
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{"Are you sure you want to delete the job 'b'?"});
  EXPECT_EQ(Captions().size(), 3u);
  FWatcher.Press = "Yes";
  Item("DeleteItem").trigger();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "c"}));
  // The queue has already changed when the command returns; the events are processed so that the
  // list catches up before its rows are read.
  Settle();
  EXPECT_EQ(Rows(), Captions());
  // The selection keeps its row and not its job: row 1 held "b" and now holds "c".
  EXPECT_EQ(List().ItemIndex(), 1);
}

TEST_F(RenderToolForm, AJobFinishingOnItsOwnThreadLeavesTheListAndTheNextStarts) {
  THeldRenderJob& first = Add("first");
  Add("second");
  // The finished job leaves the queue that owns it, so the reference must not be used after this
  // point.
  first.Finish();
  ASSERT_TRUE(WaitFor([&] { return Rows() == std::vector<std::string>{"second"}; }));
  // Index 0 is now the second job, which the queue started without any command.
  EXPECT_EQ(Held(0).Status(), TRenderStatus::rsCalculating);
  EXPECT_EQ(List().ItemIndex(), 0);
  EXPECT_EQ(Value("StatusValue").toStdString().rfind("Calculating", 0), 0u);
}

// Windows come and go while jobs finish on their threads and notify: nothing queued for a window that is gone runs.
TEST_F(RenderToolForm, WindowsDestroyedWhileJobsFinishOnTheirThreads) {
  // The fixture's own window is closed first, so the one made in each round is the only one
  // listening.
  FForm.reset();
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 4; ++i) Add("job " + std::to_string(i));
    auto form = std::make_unique<TRenderToolForm>(*FTool, nullptr, RenderManager());
    form->show();
    // The pointers are collected before any job finishes, because finished jobs leave the queue
    // and shift the indexes of the rest.
    std::vector<THeldRenderJob*> jobs;
    for (int i = 0; i < RenderManager().Count(); ++i) jobs.push_back(&Held(i));
    for (THeldRenderJob* job : jobs) {
      // The queue runs one job at a time, so the waiting ones are marked as calculating by hand
      // before they finish.
      job->SetStatus(TRenderStatus::rsCalculating);
      job->Finish();
    }
    // The window goes away directly after the finishes, with no events processed in between, so
    // notifications meant for it may still be queued.
    form.reset();
    // The queue must empty itself without a window. The events processed afterwards deliver
    // whatever is left, and would show a notification that still reached the destroyed window.
    ASSERT_TRUE(WaitFor([] { return RenderManager().Count() == 0; }));
    Settle();
  }
}

TEST_F(RenderToolForm, ABackupThatCannotBeWrittenWarnsAndOneRestoredAfterYesComesBackPausedAndSelected) {
  THeldRenderJob& job = Add("Backed up");
  // A name longer than the file system takes.
  AnswerFileDialog([&] { Item("BackupItem").trigger(); }, FFolder + "/" + std::string(300, 'j') + ".zrj");
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{
                                "Could not create a backup copy of the job. The destination drive may be full."});
  FWatcher.Texts.clear();
  // A failed copy leaves the job stopped.
  EXPECT_EQ(job.Status(), TRenderStatus::rsIdle);
  // The job is started again so that the next backup begins with a running job and can show that
  // it resumes.
  FForm->StartButton().Click();

  const std::string backup = FFolder + "/backup.zrj";
  AnswerFileDialog([&] { Item("BackupItem").trigger(); }, backup);
  ASSERT_TRUE(fs::exists(backup));
  EXPECT_TRUE(FWatcher.Texts.empty());
  EXPECT_EQ(job.Status(), TRenderStatus::rsCalculating);  // running again after the copy

  // The question names the file the restored job will write, since it is the same destination the
  // queued job already has.
  const std::string question = "Restore the job 'Backed up'? It will write to '" + FFolder + "/Backed up.png'.";
  FWatcher.Press = "No";
  // Where the open dialog has not looked before.
  const std::string copy = FFolder + "/copies/backup.zrj";
  fs::create_directory(FFolder + "/copies");
  fs::copy_file(backup, copy);
  AnswerFileDialog([&] { Item("AddRestoreItem").trigger(); }, copy);
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{question});
  EXPECT_EQ(RenderManager().Count(), 1);
  FWatcher.Press = "Yes";
  FWatcher.Texts.clear();
  // Through the program's opening of a file by its kind, which takes the same road.
  OpenFileByType(backup);
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{question});
  // This one stops the test on failure, because the lines below read the job at index 1.
  ASSERT_EQ(RenderManager().Count(), 2);
  EXPECT_EQ(RenderManager().Job(1)->Status(), TRenderStatus::rsIdle);
  EXPECT_FALSE(RenderManager().Job(1)->Settings().Options.Contains(TRenderOption::roOpenFinished));
  // Two backups and the first restore opened a file dialog. Opening the backup by its kind did
  // not, as the path was already known.
  EXPECT_EQ(FDialogTitles, (std::vector<std::string>{"Backup Job", "Backup Job", "Restore Job"}));

  // The program's window (none here) is not the test's; the test's follows the queue.
  Settle();
  // The restored job keeps its caption even though another job in the queue has the same one.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Backed up", "Backed up"}));
  Select(1);
  EXPECT_EQ(Value("StatusValue"), "Paused");
  EXPECT_TRUE(FForm->StartButton().isVisible());
}

TEST_F(RenderToolForm, RestoringADamagedFileNamesItAndQueuesNothing) {
  const std::string damaged = FFolder + "/damaged.zrj";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // dialog names the file.
  std::ofstream(damaged) << "not a render job";
  AnswerFileDialog([&] { Item("RestoreItem").trigger(); }, damaged);
  // A single message and no question before it: the file is found unreadable before the user is
  // asked about restoring.
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{"Could not restore the job '" + damaged + "'."});
  EXPECT_EQ(RenderManager().Count(), 0);
}

TEST_F(RenderToolForm, AJobDroppedOnAnotherLineMovesThereAndOnTheDeleteButtonAsksToDeleteIt) {
  Add("a");
  Add("b");
  Add("c");
  Select(0);
  const std::unique_ptr<QMimeData> own = BeginDrag(List(), std::make_unique<TRenderDragObject>(&List()));
  // A drop on the job's own row would change nothing, so the move itself is already refused there.
  EXPECT_FALSE(SendDrag(*List().viewport(), *own, RowCenter(0), true));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(SendDrag(*List().viewport(), *own, RowCenter(2), true));
  // The job takes the index of the row it was dropped on: "a" goes from 0 to 2, and the other two
  // move up.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(List().ItemIndex(), 2);

  // Another list's drag is refused everywhere.
  const std::unique_ptr<QMimeData> foreign = BeginDrag(List(), std::make_unique<TEditListDragObject>(&List()));
  // This drag names the same list as its source, so it can be refused only for the kind of its
  // drag object.
  EXPECT_FALSE(SendDrag(*List().viewport(), *foreign, RowCenter(0), true));
  EXPECT_FALSE(SendDrag(FForm->DeleteButton(), *foreign, {5, 5}, true));
  EXPECT_EQ(Captions().size(), 3u);

  FWatcher.Press = "Yes";
  // A new drag is begun for the job now selected, which is "a" at row 2 after the move.
  const std::unique_ptr<QMimeData> again = BeginDrag(List(), std::make_unique<TRenderDragObject>(&List()));
  EXPECT_TRUE(SendDrag(FForm->DeleteButton(), *again, {5, 5}, true));
  Settle();
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{"Are you sure you want to delete the job 'a'?"});
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(RenderToolForm, BrowserDragsOfFractalAndParameterItemsGoToTheRenderDialogAndOthersAreRefused) {
  // With Entries set, Container is a file and Items are names inside it. Otherwise Container is a
  // folder and Items are files in it.
  struct TCase {
    std::string Container;
    bool Entries;
    TFileTypeId Kind;
    std::vector<std::string> Items;
    bool Accepted;
    std::vector<std::string> Rendered;
  };
  // A fractal entry is passed on as its whole file, while parameter entries keep their names.
  // Several items give one call each, in their order.
  const std::vector<TCase> cases = {
      {"/f/Shell.ZFR", true, TFileTypeId::fiFractal, {"Shell"}, true, {"fractal /f/Shell.ZFR"}},
      {"/p/sets.zpr", true, TFileTypeId::fiParameters, {"One", "Two"}, true,
       {"entry One of /p/sets.zpr", "entry Two of /p/sets.zpr"}},
      {"/p", false, TFileTypeId::fiParameters, {"a.zpr", "b.par"}, true, {"file /p/a.zpr", "file /p/b.par"}},
      {"/f", false, TFileTypeId::fiFractal, {"x.zfr"}, true, {"fractal /f/x.zfr"}},
      {"/g/colors.zgr", true, TFileTypeId::fiGradient, {"Blue"}, false, {}},
      {"/m", false, TFileTypeId::fiFormula, {"m.zfm"}, false, {}},
  };
  for (const TCase& c : cases) {
    FRendered.clear();
    const std::unique_ptr<QMimeData> data =
        BeginDrag(List(), std::make_unique<test::TBrowseDragSource>(c.Container, c.Entries, c.Kind, c.Items));
    // A drop follows only where the move should be accepted. No jobs are queued here, so the point
    // lies on an empty part of the list.
    EXPECT_EQ(SendDrag(*List().viewport(), *data, {20, 20}, c.Accepted), c.Accepted) << c.Container;
    EXPECT_EQ(FRendered, c.Rendered) << c.Container;
  }
}

TEST_F(RenderToolForm, TheMenusCarryTheirItemsAndTheAddButtonAddsAParameterSet) {
  std::vector<std::string> items;
  for (const QAction* action : FForm->ListMenu().actions())
    items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"&Pause", "&Start", "-", "&Add", "&Delete", "Move &Up", "Move D&own",
                                             "-", "&Backup Job..."}));
  items.clear();
  for (const QAction* action : FForm->AddMenu().actions())
    items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"Add Parameter &Set...", "Add &Fractal...", "-",
                                             "Add &Parameter File...", "-", "&Restore Job..."}));
  // The default entry of the menu is the command that a plain click on the Add button runs, as the
  // click below shows.
  EXPECT_EQ(FForm->AddMenu().defaultAction()->objectName(), "AddParametersItem");

  test::TTestBrowseDialogs dialogs;
  // The hook fills in the file and the entry and returns true, as if the user had chosen them.
  dialogs.OnBrowseForEntry = [](TFileTypeId kind, std::string& file, std::string& entry) {
    EXPECT_EQ(kind, TFileTypeId::fiParameters);
    file = "/p/sets.zpr";
    entry = "Two";
    return true;
  };
  FForm->AddButton().Click();
  EXPECT_EQ(FRendered, std::vector<std::string>{"entry Two of /p/sets.zpr"});

  // Several fractal files at once; the fractal folder is remembered when the settings say so.
  FRendered.clear();
  fs::create_directory(FFolder + "/f");
  for (const char* name : {"a.zfr", "b.zfr"}) std::ofstream(FFolder + "/f/" + name) << "x";
  ConfigManager()->Folder().SetRememberFractalFolder(true);
  FWatcher.CancelFileDialogs = false;
  EXPECT_TRUE(test::AnswerModal<QFileDialog>([&] { Item("AddFractalItem").trigger(); }, [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Render Fractal");
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    // The folder is set first because the names selected next are relative to it.
    dialog.setDirectory(QString::fromStdString(FFolder + "/f"));
    // Several names are given the way the dialog's own name field writes them, each in quotes with
    // spaces between.
    dialog.selectFile("\"a.zfr\" \"b.zfr\"");
    static_cast<QDialog&>(dialog).done(QDialog::Accepted);
  }));
  EXPECT_EQ(FRendered, (std::vector<std::string>{"fractal " + FFolder + "/f/a.zfr", "fractal " + FFolder + "/f/b.zfr"}));
  EXPECT_EQ(ConfigManager()->Folder().Folders(TFolderType::foFractal), FFolder + "/f");
}

// The names of the contexts without a text are compared and not their number, so a failure lists
// what has to be added.
TEST_F(RenderToolForm, EveryHelpContextHasItsPopupText) {
  EXPECT_EQ(test::HelpContextsWithoutTopic(*FForm), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
