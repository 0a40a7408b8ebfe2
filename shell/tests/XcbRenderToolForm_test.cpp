// The Render to Disk tool window in a real window on an X server (Xvfb with the xcb platform, with and without a
// window manager, at 96 DPI and at 144 DPI with Qt's scaling), on the program's render queue with held jobs, driven
// by the real pointer and keys from xdotool. Screenshots of each state go to ZT_TEST_ARTIFACTS. Skipped elsewhere.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QMessageBox>
#include <QAbstractButton>
#include <filesystem>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/tests/XcbInput.h"
#include "document/RenderManager.h"
#include "document/tests/support/HeldRenderJob.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "foundation/InitializationManager.h"
#include "foundation/ProgramVersion.h"
#include "shell/render/RenderToolForm.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

using namespace zt::testing;
namespace fs = std::filesystem;

// Gives each test its own temporary folder, render queue and tool window. SetUp builds them in
// order of dependence, configuration first and window last, and TearDown starts from the window.
class XcbRenderToolForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves FFolder empty. GoogleTest still calls TearDown after a skipped SetUp,
    // and the empty folder name is what makes it return early.
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zt-xcb-render-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
    // Set before the render manager is initialised, so that a system folder it looks up is already
    // the temporary one.
    ConfigManager()->Folder().SetFolders(TFolderType::foSystem, FFolder);
    InitializeRenderManager();
    FTool = std::make_unique<TToolConfig>(FToolManager, TToolFormClass{"TRenderToolForm", {}});
    FForm = std::make_unique<TRenderToolForm>(*FTool, nullptr, RenderManager());
    FForm->AfterConstruction();
    FForm->move(200, 150);
    FForm->show();
    ASSERT_TRUE(Settled(*FForm));
  }
  void TearDown() override {
    FForm.reset();
    if (FFolder.empty()) return;
    // The window is gone by now, so nothing on screen refers to the jobs while they are deleted.
    // Deleting index 0 until the count is zero empties a queue of any length.
    TRenderManager& queue = RenderManager();
    while (queue.Count() > 0) queue.Delete(0);
    FreeRenderManager();
    InitializationManager().Clear();
    // With an error code remove_all reports a failure here instead of throwing out of TearDown.
    std::error_code error;
    fs::remove_all(FFolder, error);
  }

  // The queue takes ownership of the job. The reference is taken before the move and stays usable
  // only until the queue deletes that job.
  test::THeldRenderJob& Add(const std::string& caption, TRenderMode mode = TRenderMode::rmParameters) {
    auto job = std::make_unique<test::THeldRenderJob>(RenderManager().Folder(), caption, mode);
    test::THeldRenderJob& held = *job;
    held.Settings().Source = "/home/user/Fractals/" + caption + ".zpr";
    held.Settings().Destination = "/home/user/Pictures/Rendered/" + caption + ".png";
    held.SetCalculationProgress(true);
    RenderManager().Add(std::move(job));
    QTest::qWait(50);
    return held;
  }
  // Reads the captions from the list on screen, not from the queue, so waiting on the result also
  // waits for the window to catch up.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < FForm->List().Count(); ++i) rows.push_back(FForm->List().item(i)->text().toStdString());
    return rows;
  }
  // Item rectangles are relative to the list's viewport, so the viewport and not the list itself
  // is mapped to the screen.
  QPoint RowPoint(int row) {
    TEditListBox& list = FForm->List();
    return ScreenPoint(*list.viewport(), list.ItemRect(row).center());
  }
  static QPoint Centre(const QWidget& control) { return ScreenPoint(control, control.rect().center()); }
  // Selects Row by a click; the drag's own press then comes after the double-click time.
  void Select(int row) {
    Click(RowPoint(row));
    // A failed ASSERT returns from Select only; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->List().ItemIndex() == row; }, 3000));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
  }
  void Screenshot(const char* name) {
    QTest::qWait(100);
    SaveScreenshot(*FForm, QString("render-tool-") + name);
  }

  std::string FFolder;
  test::TXdgFolders FFolders;
  // Members are destroyed in reverse order, so the tool configuration goes before the manager it
  // was made with.
  TToolManager FToolManager;
  std::unique_ptr<TToolConfig> FTool;
  std::unique_ptr<TRenderToolForm> FForm;
};

TEST_F(XcbRenderToolForm, EachStateOfTheSelectedJobShows) {
  Screenshot("empty");
  test::THeldRenderJob& running = Add("Spiral galaxy", TRenderMode::rmParameterFile);
  running.SetParameters(2, 5);
  // 1234 of 10000 pixels is 12.34 percent, which agrees with the progress of 12 set next.
  running.SetPixelCounts(1234, 10000);
  running.SetProgress(12);
  running.SetFrameProgressText("Frame 2/10 (45.0%)");
  // The elapsed time is a fraction of a day: 10 seconds of 86400. The 10.0 matters, since an
  // integer division would give 0.
  running.Timer().SetElapsed(10.0 / 86400);
  test::THeldRenderJob& waiting = Add("Waiting job");
  // Add marks every job as calculating, so the waiting state has to be set by switching that off.
  waiting.SetCalculationProgress(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->List().Count() == 2; }, 3000));
  EXPECT_TRUE(FForm->PauseButton().isVisible());
  Screenshot("calculating");
  Select(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return FForm->StartButton().isVisible(); }, 3000));
  Screenshot("waiting");
  // The window follows a narrower size: paths and status elided.
  FForm->resize(FForm->minimumSize());
  Select(0);
  // The failure ends the running state of the selected job, which the test sees by the start
  // button coming back.
  running.FailWith("Could not write block 3 (No space left on device).");
  EXPECT_TRUE(QTest::qWaitFor([&] { return FForm->StartButton().isVisible(); }, 3000));
  Screenshot("paused-after-an-error");
}

TEST_F(XcbRenderToolForm, AJobDraggedOntoTheDeleteButtonIsDeletedAfterYesAndOntoAnotherLineMoves) {
  // Under openbox the drag starts, but the floating tool window never hears of the drop (as with the Network
  // window); see the engineer's report.
  if (WindowManagerRuns()) GTEST_SKIP() << "drops into a floating tool window under a window manager";
  for (const char* caption : {"first", "second", "third"}) Add(caption);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Rows().size() == 3; }, 3000));
  Select(1);
  bool asked = false;
  // The drag is the action that opens the question, and the second function answers it while the
  // box is open.
  EXPECT_TRUE(test::AnswerModal<QMessageBox>(
      [&] { ASSERT_TRUE(DragAndDrop(RowPoint(1), Centre(FForm->DeleteButton()))); },
      [&](QMessageBox& box) {
        asked = box.text() == "Are you sure you want to delete the job 'second'?";
        SaveScreenshot(box, "render-tool-delete-question");
        // Button texts can carry a mnemonic mark, so "&Yes" is compared as "Yes".
        for (QAbstractButton* button : box.buttons())
          if (button->text().remove('&') == "Yes") Click(Centre(*button));
        // If no button closed the box, rejecting it ends the modal loop; the test then fails on
        // its expectations instead of hanging.
        if (box.isVisible()) box.reject();
      }));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == std::vector<std::string>{"first", "third"}; }, 5000));
  EXPECT_EQ(RenderManager().Count(), 2);
  // The rows are now "first" and "third". Dropping row 0 on row 1 gives "third", "first", and both
  // the queue's order and the selection must follow the moved job to index 1.
  Select(0);
  ASSERT_TRUE(DragAndDrop(RowPoint(0), RowPoint(1)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == std::vector<std::string>{"third", "first"}; }, 5000));
  EXPECT_EQ(RenderManager().Job(1)->Settings().Caption, "first");
  EXPECT_EQ(FForm->List().ItemIndex(), 1);
  Screenshot("moved");
}

}  // namespace
}  // namespace zt
