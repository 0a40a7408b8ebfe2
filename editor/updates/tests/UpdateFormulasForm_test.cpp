/*
 * Runs the dialog that downloads and installs public formulas against the local HTTPS server and
 * the scratch folders, so that real transfers and real files are tested. A typical test stores the
 * last update date, serves an index, makes the form and runs it modally, while zero-delay timers
 * press its buttons from inside the modal event loop. It then checks the dialog's result, the
 * recorded statuses, message boxes and errors, the stored date and the files left in the system
 * folder. The cancelling tests also wait for the server's log, because a download thread can
 * outlive its dialog.
 */
#include "editor/updates/UpdateFormulasForm.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "controls/widgets/SmallControls.h"
#include "editor/EditorServices.h"
#include "editor/updates/FormulaInstaller.h"
#include "editor/updates/tests/UpdateFormulasFixture.h"
#include "shell/EditorServices.h"
#include "shell/tests/support/EditorTestDoubles.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

using test::TodayNumber;
using test::WaitUntil;

// Feeds a progress fraction computed from the wanted time left: 10000 ms elapsed with 47000 ms
// left gives 10000 / 57000, about 0.175, from which the function must get back to 47 seconds. The
// expected texts round down: 47 becomes 45, 59 becomes 55, 95 seconds becomes 1 minute, and below
// ten seconds 1.5 becomes 1. The pair 3000 and 3001 pins the limit before which there is no text.
TEST(UpdateFormulasRemainingTime, ReadsInSecondsRoundedToFivesAboveTenThenInMinutes) {
  const struct {
    std::int64_t elapsed;  // ms
    std::int64_t left;     // ms, the rest of the download at the same speed
    const char* text;
  } cases[] = {
      {3000, 60000, ""},  // not before three seconds
      {3001, 47000, "45 seconds"},
      {10000, 47000, "45 seconds"},
      {10000, 7000, "7 seconds"},
      {10000, 11000, "10 seconds"},
      {10000, 1500, "1 second"},
      {10000, 400, "0 seconds"},
      {20000, 95000, "1 minute"},
      {20000, 59000, "55 seconds"},
      {20000, 130000, "2 minutes"},
      {20000, 0, "0 seconds"},
  };
  for (const auto& [elapsed, left, text] : cases) {
    const double progress = static_cast<double>(elapsed) / static_cast<double>(elapsed + left);
    EXPECT_EQ(RemainingTimeText(elapsed, progress), text) << elapsed << " ms, " << left << " ms left";
  }
  EXPECT_EQ(RemainingTimeText(60000, 0), "");  // no progress yet
}

// Tests write the settings before they make the form, because the status and the proposed choice
// are already there right after construction.
class UpdateFormulasForm : public test::UpdateFormulasFixture {
 protected:
  template <class T>
  static T& Control(TUpdateFormulasForm& form, const char* name) {
    T* control = form.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  static QString Status(TUpdateFormulasForm& form) { return Control<TAdvLabel>(form, "StatusLabel").Caption(); }

  // How many requests of the slow answer the server has read. A dialog shows that it downloads before its thread
  // has connected: a test that ends a transfer first waits until the server has it.
  std::size_t SlowRequests() const {
    const std::string log = FServer.RequestLog();
    // The log holds a line when a request is read and another with the same path when the client
    // drops it, so the second kind is left out of the count. A request that was read and then
    // aborted still counts as 1.
    const std::string request = "/slow/1000000 ", aborted = request + "aborted by the client";
    std::size_t count = 0;
    for (std::size_t at = log.find(request); at != std::string::npos; at = log.find(request, at + 1))
      if (log.compare(at, aborted.size(), aborted) != 0) ++count;
    return count;
  }
  static QString Checked(TUpdateFormulasForm& form) {
    // The first checked button in this order gives the result, and "none" makes a form without a
    // choice fail a comparison readably.
    for (const char* name : {"SingleRadio", "WeeklyRadio", "MonthlyRadio", "FullRadio"})
      if (Control<QRadioButton>(form, name).isChecked()) return name;
    return "none";
  }

  // Runs the dialog modally, presses OK once it shows, and notes every status text it shows on the way.
  int RunToEnd(TUpdateFormulasForm& form) {
    // Queued before exec() but delivered by its event loop, so the click reaches a dialog that is
    // already running modally.
    QTimer::singleShot(0, &form, [&] { Control<QPushButton>(form, "OkButton").click(); });
    QTimer watcher;
    // Polling every 20 ms can miss a status that shows for a shorter time. The box callback below
    // therefore notes the status once more just before a message box is answered, which catches
    // the last one before the dialog closes.
    QObject::connect(&watcher, &QTimer::timeout, [&] { NoteStatus(form); });
    watcher.start(20);
    FBoxes.OnBox = [&](const std::string&) { NoteStatus(form); };
    return form.exec();
  }
  void NoteStatus(TUpdateFormulasForm& form) {
    const std::string status = Status(form).toStdString();
    // Equal neighbours are stored once, so the list holds the changes of the text, in order,
    // however often it was polled.
    if (FStatuses.empty() || FStatuses.back() != status) FStatuses.push_back(status);
  }

  std::vector<std::string> FStatuses;
};

TEST_F(UpdateFormulasForm, ProposesAnUpdateByTheDaysSinceTheLastOne) {
  // The rows lie on both sides of the limits: up to 7 days proposes the weekly archive, 8 to 30
  // the monthly one, from 31 the full one. A stored 0 stands for no update yet and proposes the
  // full one too.
  const struct {
    double stored;
    const char* status;
    const char* checked;
  } cases[] = {
      {0, "You have never updated your formulas before.", "FullRadio"},
      {TodayNumber(), "You have last updated your formulas 0 days ago.", "WeeklyRadio"},
      {TodayNumber() - 1, "You have last updated your formulas 1 day ago.", "WeeklyRadio"},
      {TodayNumber() - 7, "You have last updated your formulas 7 days ago.", "WeeklyRadio"},
      {TodayNumber() - 8, "You have last updated your formulas 8 days ago.", "MonthlyRadio"},
      {TodayNumber() - 30, "You have last updated your formulas 30 days ago.", "MonthlyRadio"},
      {TodayNumber() - 31, "You have last updated your formulas 31 days ago.", "FullRadio"},
  };
  for (const auto& [stored, status, checked] : cases) {
    SetLastUpdate(stored);
    TUpdateFormulasForm form;
    EXPECT_EQ(Status(form), status);
    EXPECT_EQ(Checked(form), checked) << status;
    // The form is not shown here, so isVisible() would be false for its other controls as well;
    // isHidden() tells that this button itself was hidden.
    EXPECT_TRUE(Control<QRadioButton>(form, "SingleRadio").isHidden());
  }
}

TEST_F(UpdateFormulasForm, OffersASingleFileInARowOfItsOwn) {
  SetLastUpdate(TodayNumber() - 3);
  TUpdateFormulasForm form;
  // Shown because isVisible() on a child is true only when its window is visible too.
  form.show();
  const int shortHeight = form.height();
  auto& weekly = Control<QRadioButton>(form, "WeeklyRadio");
  // The distance between two neighbouring choices is the height that the extra row must add to the
  // form, whatever the font or scaling.
  const int row = Control<QRadioButton>(form, "MonthlyRadio").y() - weekly.y();
  EXPECT_GT(row, 0);
  EXPECT_EQ(form.windowTitle(), "Update Public Formulas");
  EXPECT_NE(Control<TAdvLabel>(form, "InfoLabel").Caption().indexOf("Downloads formulas from " +
                                                                    QString::fromStdString(FServer.Host()) + " on the"),
            -1);

  form.SetSingleFileName("Spiral.zfm");
  auto& single = Control<QRadioButton>(form, "SingleRadio");
  EXPECT_TRUE(single.isVisible());
  EXPECT_TRUE(single.isChecked());
  EXPECT_EQ(single.text(), "&Only the file 'Spiral.zfm'");
  EXPECT_EQ(form.height(), shortHeight + row);
  EXPECT_LT(single.y(), weekly.y());
  EXPECT_EQ(Status(form), "You have last updated your formulas 3 days ago.");

  // An empty name takes the row away again and returns to the choice by date: 3 days is within the
  // weekly limit.
  form.SetSingleFileName("");
  EXPECT_FALSE(single.isVisible());
  EXPECT_EQ(form.height(), shortHeight);
  EXPECT_EQ(Checked(form), "WeeklyRadio");
}

TEST_F(UpdateFormulasForm, TheShellsEditorWindowsShowItModallyForOneFileOrForTheChoice) {
  InstallEditorServices();
  std::vector<std::string> shown;
  for (const std::string name : {"Spiral.zfm", ""}) {
    // UpdatePublicFormulas blocks until the dialog closes, so the look at it and the click on
    // Cancel must be queued beforehand.
    QTimer::singleShot(0, [&] {
      auto* form = dynamic_cast<TUpdateFormulasForm*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      auto& single = Control<QRadioButton>(*form, "SingleRadio");
      shown.push_back(single.isVisible() ? single.text().toStdString() : Checked(*form).toStdString());
      Control<QPushButton>(*form, "CancelButton").click();
    });
    Registered<IEditorWindows>()->UpdatePublicFormulas(name);
  }
  // Takes back the registration made by InstallEditorServices, which would otherwise outlast this
  // test.
  test::UnregisterEditorServices();
  EXPECT_EQ(shown, (std::vector<std::string>{"&Only the file 'Spiral.zfm'", "FullRadio"}));
}

TEST_F(UpdateFormulasForm, DownloadsWithProgressInstallsAndRemembersTheDate) {
  SetLastUpdate(TodayNumber() - 5);
  // 4.5 seconds is longer than the three seconds that must pass before a remaining time is shown,
  // so at least one estimate can appear.
  ServeIndex(4.5);
  // The second entry lies in a folder of the archive, yet it is expected directly in the public
  // folder below: the installer drops the folder part.
  ServeArchive("weekly.zip", {{"Spiral.zfm", "Spiral {\n}\n"}, {"Colors/Soft.zcl", "Soft {\n}\n"}});
  TUpdateFormulasForm form;
  QElapsedTimer started;
  bool checked = false;
  // At 100 ms the zero-delay OK click has had its turn and the 4.5 second transfer is still under
  // way. The flag proves that these checks really ran.
  QTimer::singleShot(100, &form, [&] {
    // Right after OK: the choices are locked, the progress shows instead of OK, the status moved up.
    for (const char* name : {"WeeklyRadio", "MonthlyRadio", "FullRadio", "SingleRadio"})
      EXPECT_FALSE(Control<QRadioButton>(form, name).isEnabled()) << name;
    EXPECT_FALSE(Control<TAdvLabel>(form, "QuestionLabel").isEnabled());
    EXPECT_TRUE(Control<QProgressBar>(form, "ProgressBar").isVisible());
    EXPECT_FALSE(Control<QPushButton>(form, "OkButton").isVisible());
    EXPECT_EQ(Control<TAdvLabel>(form, "StatusLabel").y(),
              Control<QRadioButton>(form, "FullRadio").y() + ScaleDpi(form, 28));
    EXPECT_FALSE(form.DownloadedFileName().empty());
    EXPECT_TRUE(std::filesystem::exists(form.DownloadedFileName()));
    checked = true;
  });
  started.start();
  EXPECT_EQ(RunToEnd(form), QDialog::Accepted);
  EXPECT_TRUE(checked);

  // The least that can be seen is connecting, downloading without an estimate, one estimate, and
  // installing.
  ASSERT_GE(FStatuses.size(), 4u) << ::testing::PrintToString(FStatuses);
  EXPECT_EQ(FStatuses[0], "Connecting...");
  EXPECT_EQ(FStatuses[1], "Downloading formulas...");
  EXPECT_EQ(FStatuses.back(), "Installing formulas...");
  // The status just before "Installing formulas..." is the last estimate. Its digits depend on the
  // machine's speed, so only the parts around them are compared; the ending " remaining)..." is 14
  // characters long.
  const std::string& estimate = FStatuses[FStatuses.size() - 2];
  EXPECT_EQ(estimate.rfind("Downloading formulas (", 0), 0u) << estimate;
  EXPECT_NE(estimate.find(" second"), std::string::npos) << estimate;
  EXPECT_EQ(estimate.substr(estimate.size() - 14), " remaining)...") << estimate;

  ASSERT_EQ(FBoxes.Texts.size(), 1u);
  const std::string summary = "Your formulas have been updated successfully.\n\nReplaced: 0 files\nAdded: 2 files";
  // Compares only the start, as the box's text may go on after the counts.
  EXPECT_EQ(FBoxes.Texts[0].rfind(summary, 0), 0u) << FBoxes.Texts[0];
  EXPECT_EQ(test::ReadFile(Public("Spiral.zfm")), "Spiral {\n}\n");
  EXPECT_EQ(test::ReadFile(Public("Soft.zcl")), "Soft {\n}\n");
  EXPECT_EQ(LastUpdate(), TodayNumber());
  EXPECT_TRUE(SystemFiles().empty()) << ::testing::PrintToString(SystemFiles());
  EXPECT_TRUE(FErrors.empty()) << ::testing::PrintToString(FErrors);
}

TEST_F(UpdateFormulasForm, ASingleFileIsInstalledWithoutChangingTheDate) {
  // After 40 days the dialog would propose the full archive. Since a single file leaves the date
  // alone, it goes on proposing that.
  const double lastUpdate = TodayNumber() - 40;
  SetLastUpdate(lastUpdate);
  ServeIndex();
  FServer.Serve("files/Spiral.zfm", "Spiral {\n}\n");
  TUpdateFormulasForm form;
  form.SetSingleFileName("Spiral.zfm");
  EXPECT_EQ(RunToEnd(form), QDialog::Accepted);
  EXPECT_EQ(test::ReadFile(Public("Spiral.zfm")), "Spiral {\n}\n");
  EXPECT_EQ(FBoxes.Texts, std::vector<std::string>{"The file 'Spiral.zfm' has been installed successfully."});
  EXPECT_EQ(LastUpdate(), lastUpdate);
  EXPECT_TRUE(SystemFiles().empty()) << ::testing::PrintToString(SystemFiles());
}

TEST_F(UpdateFormulasForm, FailedDownloadsWarnAndClose) {
  ServeIndex();
  // Replaces the index. With no stored date the empty name leads to the full archive, whose
  // address is the first line and answers with status 500; the single file uses the fourth line,
  // where nothing is served under its name. The two "x" lines only keep the positions.
  FServer.Serve("formuladb-v6.txt", FServer.Url("/status/500") + "\nx\nx\n" + FServer.Url("/files/%s") + "\n");
  const struct {
    std::string singleFileName;
    std::string warning;
  } cases[] = {
      {"Missing.zfm", "The file 'Missing.zfm' does not exist in the online formula library."},
      {"", "An error occurred while updating the formulas.\nPlease try again later.\n\n"
           "HTTP/1.0 500 Internal Server Error\n" + FServer.Url("/status/500")},
  };
  for (const auto& [singleFileName, warning] : cases) {
    // The texts pile up over the whole test, so they are cleared for the exact comparison of each
    // case.
    FBoxes.Texts.clear();
    TUpdateFormulasForm form;
    form.SetSingleFileName(singleFileName);
    EXPECT_EQ(RunToEnd(form), QDialog::Rejected);
    EXPECT_EQ(FBoxes.Texts, std::vector<std::string>{warning});
    EXPECT_EQ(LastUpdate(), 0);
    EXPECT_TRUE(SystemFiles().empty()) << ::testing::PrintToString(SystemFiles());
  }
}

TEST_F(UpdateFormulasForm, AnInstallErrorKeepsTheDialogOpenUntilCancelled) {
  ServeIndex();
  // Cut short in the first entry's data.
  ServeArchive("full.zip", {{"Spiral.zfm", "Spiral {\n  z = z * z + #pixel\n}\n"}});
  // The local header takes 30 bytes and the name "Spiral.zfm" 10, so 45 bytes keep 5 bytes of the
  // compressed data.
  FServer.Serve("full.zip", test::ReadFile(FScratch.Path("server/root/full.zip")).substr(0, 45));
  TUpdateFormulasForm form;
  bool stayedOpen = false;
  // This runs beside the OK click that RunToEnd queues later: WaitUntil processes events, so the
  // click and the download go on while it waits.
  QTimer::singleShot(0, &form, [&] {
    if (WaitUntil([&] { return !FErrors.empty(); })) {
      // Gives the dialog a second of event processing in which it could wrongly close.
      QTest::qWait(1000);
      stayedOpen = form.isVisible() && Status(form) == "Installing formulas...";
      EXPECT_EQ(SystemFiles().size(), 1u);  // until the dialog goes
    }
    Control<QPushButton>(form, "CancelButton").click();
  });
  EXPECT_EQ(RunToEnd(form), QDialog::Rejected);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], TFormulaInstaller::kNotAFormulaArchiveMessage);
  // The error goes to the exception receiver, not to a message box of the dialog.
  EXPECT_TRUE(FBoxes.Texts.empty()) << ::testing::PrintToString(FBoxes.Texts);
  EXPECT_EQ(LastUpdate(), 0);
  EXPECT_FALSE(std::filesystem::exists(Public("Spiral.zfm")));
  EXPECT_TRUE(SystemFiles().empty()) << ::testing::PrintToString(SystemFiles());
}

TEST_F(UpdateFormulasForm, ADownloadFileThatCannotBeMadeIsShownAndTheChoiceStays) {
  ServeIndex();
  // The system folder's path leads through a regular file, so no folder or file can be made there,
  // whatever rights the test runs with.
  UIConfigManager()->Folder().SetFolders(TFolderType::foSystem, FScratch.Write("plain file", "") + "/System/");
  TUpdateFormulasForm form;
  form.show();
  Control<QPushButton>(form, "OkButton").click();
  // Checked right after the click without processing events: the failure is reported before the
  // click returns.
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "Cannot create a file in the folder \"" + FScratch.Path("plain file/System/") +
                           "\". Not a directory.");
  EXPECT_TRUE(Control<QPushButton>(form, "OkButton").isVisible());
  EXPECT_TRUE(Control<QRadioButton>(form, "FullRadio").isEnabled());
  EXPECT_EQ(Status(form), "You have never updated your formulas before.");
  // The download file is made before the first request goes out, so the server has seen nothing.
  EXPECT_EQ(FServer.RequestLog(), "");
}

TEST_F(UpdateFormulasForm, CancelDuringTheDownloadClosesAtOnceAndTheThreadEndsByItself) {
  FServer.Serve("formuladb-v6.txt", FServer.Url("/slow/1000000") + "\nx\nx\nx\n");
  TUpdateFormulasForm form;
  QElapsedTimer cancelled;
  QTimer::singleShot(0, &form, [&] {
    // Both conditions are needed, as the status can change before the request has reached the
    // server, and then no abort would be logged.
    WaitUntil([&] { return Status(form) == "Downloading formulas..." && SlowRequests() == 1; });
    EXPECT_EQ(Status(form), "Downloading formulas...");
    EXPECT_EQ(SlowRequests(), 1u);
    cancelled.start();
    Control<QPushButton>(form, "CancelButton").click();
  });
  EXPECT_EQ(RunToEnd(form), QDialog::Rejected);
  // The transfer is still running at this point, so a quick return shows that closing does not
  // wait for the thread.
  EXPECT_LT(cancelled.elapsed(), 500);
  EXPECT_TRUE(SystemFiles().empty()) << ::testing::PrintToString(SystemFiles());
  // The thread ends its transfer by itself (the server sees the connection go), and makes no file again.
  EXPECT_TRUE(WaitUntil([&] {
    return FServer.RequestLog().find("/slow/1000000 aborted by the client\n") != std::string::npos;
  })) << FServer.RequestLog();
  // Checked again once the transfer has ended, when a late write by the thread would have left a
  // file.
  EXPECT_TRUE(SystemFiles().empty()) << ::testing::PrintToString(SystemFiles());
}

TEST_F(UpdateFormulasForm, TwoDialogsAtOnceDownloadIntoTwoFiles) {
  FServer.Serve("formuladb-v6.txt", FServer.Url("/slow/1000000") + "\nx\nx\nx\n");
  // Held by pointers so that the dialogs can be destroyed one at a time, without Cancel, while
  // both are downloading.
  auto first = std::make_unique<TUpdateFormulasForm>();
  auto second = std::make_unique<TUpdateFormulasForm>();
  for (TUpdateFormulasForm* form : {first.get(), second.get()}) {
    form->show();
    Control<QPushButton>(*form, "OkButton").click();
  }
  EXPECT_TRUE(WaitUntil([&] { return Status(*first) == "Downloading formulas..." &&
                                     Status(*second) == "Downloading formulas..." && SlowRequests() == 2; }))
      << FServer.RequestLog();
  EXPECT_NE(first->DownloadedFileName(), second->DownloadedFileName());
  EXPECT_EQ(SystemFiles().size(), 2u);
  first.reset();
  // Destroying the first dialog must remove its own file and leave the file of the one still
  // downloading.
  EXPECT_EQ(SystemFiles(), std::vector<std::string>{std::filesystem::path(second->DownloadedFileName()).filename()});
  second.reset();
  EXPECT_TRUE(SystemFiles().empty());
  // Both downloads end their transfers by themselves.
  EXPECT_TRUE(WaitUntil([&] {
    const std::string log = FServer.RequestLog();
    const std::string aborted = "/slow/1000000 aborted by the client\n";
    const std::size_t first = log.find(aborted);
    // The two abort lines have the same text, so the second is searched from just after the start
    // of the first.
    return first != std::string::npos && log.find(aborted, first + 1) != std::string::npos;
  })) << FServer.RequestLog();
}

TEST_F(UpdateFormulasForm, EveryControlHasItsPopupText) {
  TUpdateFormulasForm form;
  // Compared with an empty list, rather than tested for emptiness, so that a failure prints the
  // names.
  EXPECT_EQ(test::ControlsWithoutHelpContext(form), std::vector<std::string>{});
  EXPECT_EQ(test::HelpContextsWithoutTopic(form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
