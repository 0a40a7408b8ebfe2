// The fractal window's calculation report, offscreen, over a progress double whose state and timer the tests set:
// the panels and texts while calculating, interrupted, drawing and completed; the progress timer's task bar
// progress, feTimer ticks, keep-awake requests and completion sound; the caption in Animate mode.

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/widgets/AdvStatusBar.h"
#include "document/InteractiveFractal.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/desktop/MainThreadServices.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "foundation/tests/TestEnvironment.h"
#include "shell/tests/FractalProgressDouble.h"
#include "shell/tests/FractalWindowFixture.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

using test::gTestNow;
using test::TProgressDouble;
// One second in the clock's own unit: adding multiples of it to gTestNow makes a calculation look
// minutes or hours long without any waiting.
constexpr TDateTime kSecond = test::kTestSecond;

// Records the task bar progress the windows show.
class TTaskbarDesktop : public THeadlessDesktop {
 public:
  // Keeps the calls in order and with their window, so back() is the latest state shown and a test
  // can pick out one window's values.
  void ShowTaskbarProgress(TWindowHandle window, std::int32_t value) override { Calls.emplace_back(window, value); }
  std::vector<std::pair<TWindowHandle, std::int32_t>> Calls;
};

// Counts timer notifications. The handler gets just the sender, so the kind of event is read from
// the manager while it is notifying.
struct TTimerTicks {
  int Count = 0;
  void Heard(TObject*) {
    if (FractalManager().Event() == TFractalEvent::feTimer) ++Count;
  }
};


// Runs real windows on a small document but lets the tests dictate progress. Desktop calls land in
// a recorder, and time moves only when a test adds to gTestNow.
class FractalFormStatus : public test::FractalWindowFixture {
 protected:
  void SetUp() override {
    FractalWindowFixture::SetUp();
    Settings().SetDefaultWidth(60);
    Settings().SetDefaultHeight(40);
    Settings().SetResizeWithWindow(false);
    // The current services are remembered before the recorder replaces them, which has to happen
    // before a test opens its first window or early calls would be missed.
    FOldDesktop = &DesktopServices();
    SetDesktopServices(&Desktop);
    gTestNow = 1000;
  }
  void TearDown() override {
    // The base goes first, while the recorder is still installed, so whatever its teardown reports
    // still reaches a living object.
    FractalWindowFixture::TearDown();
    // Desktop dies with the fixture, so the global must not be left pointing at it: if the
    // remembered pointer is Desktop itself, nullptr is installed instead.
    SetDesktopServices(FOldDesktop == &Desktop ? nullptr : FOldDesktop);
  }
  // A window whose own first calculation has ended, reading Progress from now on.
  TFractalForm* WindowWithDouble(TProgressDouble*& progress) {
    TFractalForm* form = Window();
    // Both conditions matter: were the timer of the first calculation still running,
    // StartCalculation would see an active timer at once and prove nothing.
    EXPECT_TRUE(test::WaitFor([&] { return form->Fractal().Finished() && !form->ProgressTimerActive(); }));
    auto owned = std::make_unique<TProgressDouble>();
    // The raw pointer is taken before ownership moves to the form; it is valid only as long as the
    // form keeps this source.
    progress = owned.get();
    form->SetProgressSource(std::move(owned));
    return form;
  }
  // The document starts a calculation: the window's timer starts on its start report.
  static void StartCalculation(TFractalForm& form, TProgressDouble& progress) {
    // The double must already say "computing" when the resize makes the document report its start,
    // because the window reads its progress from the double and no longer from the document.
    progress.IsComputing = true;
    progress.IsFinished = false;
    progress.CountedTimer().Start();
    // Two pixels wider each time, so the size really changes and a new calculation starts on each
    // call.
    form.Fractal().Resize(form.Fractal().Width() + 2, form.Fractal().Height());
    ASSERT_TRUE(test::WaitFor([&] { return form.ProgressTimerActive(); }));
  }
  static void EndCalculation(TFractalForm& form, TProgressDouble& progress, bool finished = true) {
    progress.CountedTimer().Stop();
    progress.IsComputing = false;
    progress.IsFinished = finished;
    // The window notices the end on a later timer tick, hence the wait. With finished false the
    // same path ends as an interruption.
    ASSERT_TRUE(test::WaitFor([&] { return !form.ProgressTimerActive(); }));
  }
  static std::vector<std::string> Texts(const TFractalForm& form) {
    std::vector<std::string> texts;
    for (int i = 0; i < form.StatusBar().PanelCount(); ++i) texts.push_back(form.StatusBar().Panel(i).Text.toStdString());
    return texts;
  }
  std::vector<std::int32_t> TaskbarValues(const TFractalForm& form) const {
    std::vector<std::int32_t> values;
    // Values of other windows are dropped, as the recorder is shared by every window of the test.
    for (const auto& [window, value] : Desktop.Calls)
      if (window == form.TaskbarHandle()) values.push_back(value);
    return values;
  }

  TTaskbarDesktop Desktop;

 private:
  IDesktopServices* FOldDesktop = nullptr;
};

TEST_F(FractalFormStatus, ThePanelsFollowTheCalculationFromCalculatingToInterruptedAndCompleted) {
  TProgressDouble* progress = nullptr;
  TFractalForm* form = WindowWithDouble(progress);
  // Finished: four panels and the base class's empty one, no progress bar.
  EXPECT_EQ(form->StatusBar().PanelCount(), 5);
  EXPECT_EQ(form->StatusBar().Panel(0).Text.toStdString(), " Completed");
  EXPECT_EQ(form->StatusBar().ProgressBar(), nullptr);

  // The double is switched by hand, without StartCalculation, so the panels change through the
  // explicit UpdateStatusTexts calls below.
  progress->IsFinished = false;
  progress->IsComputing = true;
  progress->CountedTimer().Start();
  gTestNow += 12 * kSecond + 0.5 * kSecond;
  progress->CountedTimer().Processed = 42;
  // The first update after the change rebuilds the panels, the next one writes them.
  form->UpdateStatusTexts();
  form->UpdateStatusTexts();
  std::vector<std::string> texts = Texts(*form);
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[0], " Calculating... (42%)");
  EXPECT_EQ(texts[3], " Elapsed: 0:00:12.50");
  // 12.5 s for 42 of 100 pixels: 17.26 s to go.
  EXPECT_EQ(texts[4], " Remaining: 0:00:17.26");
  ASSERT_NE(form->StatusBar().ProgressBar(), nullptr);
  EXPECT_EQ(form->StatusBar().ProgressPanel(), TFractalForm::kProgressPanel);
  EXPECT_EQ(form->StatusBar().ProgressBar()->value(), 42);

  // Stopped before finishing: the six panels stay.
  progress->IsComputing = false;
  // Stopping freezes the elapsed time at 12.5 s; the clock is not moved again, so the completed
  // report further down still shows 0:00:12.50.
  progress->CountedTimer().Stop();
  form->UpdateStatusTexts();
  texts = Texts(*form);
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[0], " Interrupted");

  progress->IsFinished = true;
  form->UpdateStatusTexts();
  texts = Texts(*form);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], " Completed");
  EXPECT_EQ(texts[3], " Elapsed: 0:00:12.50");
  EXPECT_EQ(form->StatusBar().ProgressBar(), nullptr);
}

// Ten hours into a calculation half done, each panel shows its whole text, in the usual font and in a large one.
TEST_F(FractalFormStatus, EveryPanelShowsItsWholeTextInTheBarsFont) {
  TProgressDouble* progress = nullptr;
  TFractalForm* form = WindowWithDouble(progress);
  TAdvStatusBar& bar = form->StatusBar();
  const QFont usual = bar.font();
  QFont large = usual;
  large.setPointSize(usual.pointSize() * 2);
  // Each pass ends in the completed state with five panels, so the next one has to build the seven
  // panels anew with its own font.
  for (const QFont& font : {usual, large}) {
    SCOPED_TRACE(font.pointSize());
    bar.setFont(font);
    progress->IsFinished = false;
    progress->IsComputing = true;
    progress->CountedTimer().Start();
    gTestNow += 10 * 3600 * kSecond;
    // Half of 100 pixels after ten hours leaves another ten, which gives a two-digit hour and so a
    // longer text than a short calculation would.
    progress->CountedTimer().Processed = 50;
    form->UpdateStatusTexts();
    form->UpdateStatusTexts();
    ASSERT_EQ(bar.PanelCount(), 7);
    EXPECT_EQ(bar.Panel(4).Text.toStdString(), " Remaining: 10:00:00.00");
    const QFontMetrics metrics(font);
    // The last panel reaches the size grip.
    for (int i = 0; i + 1 < bar.PanelCount(); ++i) {
      SCOPED_TRACE(bar.Panel(i).Text.toStdString());
      EXPECT_GE(bar.GetPanelRect(i).width() - 4, metrics.horizontalAdvance(bar.Panel(i).Text));
    }
    progress->IsComputing = false;
    progress->IsFinished = true;
    progress->CountedTimer().Stop();
    form->UpdateStatusTexts();
    ASSERT_EQ(bar.PanelCount(), 5);
  }
}

TEST_F(FractalFormStatus, TheTimerReportsOnceASecondKeepsTheSystemAwakeAndEndsOnTheTickAfterTheCalculation) {
  TProgressDouble* progress = nullptr;
  TFractalForm* form = WindowWithDouble(progress);
  TTimerTicks ticks;
  FractalManager().Subscribe(TNotifyEvent::Of<&TTimerTicks::Heard>(&ticks), {TFractalEvent::feTimer}, nullptr);
  // The tests compare against this starting count, not against zero, since the count is not the
  // window's own.
  const int awake = KeepAwakeCount();
  // Drops what the window's own first calculation may have shown, so that only values of the
  // simulated one are checked.
  Desktop.Calls.clear();

  StartCalculation(*form, *progress);
  EXPECT_EQ(KeepAwakeCount(), awake + 1);
  // Has to be set before the first report, because every recorded value is expected to be a
  // quarter of the maximum.
  progress->CountedTimer().Processed = 25;
  // A second start while the timer runs asks for nothing more.
  form->Fractal().Resize(form->Fractal().Width() + 2, form->Fractal().Height());
  // Nine ticks hold two full groups of four, so at least two reports must have been made by then.
  ASSERT_TRUE(test::WaitFor([&] { return ticks.Count >= 9; }));
  EXPECT_EQ(KeepAwakeCount(), awake + 1);
  // Every fourth tick reports: 25% of the task bar's range.
  const std::vector<std::int32_t> running = TaskbarValues(*form);
  ASSERT_GE(running.size(), 2u);
  // The division rounds down: 9 ticks allow 2 reports, 12 allow 3. More would mean reporting too
  // often.
  EXPECT_LE(running.size(), static_cast<std::size_t>(ticks.Count / TFractalForm::kTicksPerReport));
  for (std::int32_t value : running) EXPECT_EQ(value, kTaskbarProgressMaximum / 4);
  EXPECT_EQ(form->StatusBar().Panel(0).Text.toStdString(), " Calculating... (25%)");

  EndCalculation(*form, *progress);
  // The last value, -1, takes the progress off the task bar once the timer ends.
  EXPECT_EQ(TaskbarValues(*form).back(), -1);
  EXPECT_EQ(KeepAwakeCount(), awake);
  EXPECT_EQ(form->StatusBar().Panel(0).Text.toStdString(), " Completed");
  EXPECT_EQ(form->StatusBar().PanelCount(), 5);
  // ticks is a local object, so the manager must forget it before the test returns.
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TTimerTicks::Heard>(&ticks));
}

TEST_F(FractalFormStatus, ACalculationOverAMinutePlaysTheSoundOnceAShorterOneNever) {
  // The process id keeps test processes running side by side out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("zt_status_sound_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path played = folder / "played.txt";
  {
    std::ofstream player(folder / "pw-play");
    player << "#!/bin/sh\necho \"$1\" >> " << played.string() << "\n";
  }
  fs::permissions(folder / "pw-play", fs::perms::owner_all);
  test::TScopedEnvironment path;
  // With this folder as the whole PATH, a lookup of pw-play finds the script; the script needs no
  // PATH itself, as /bin/sh is absolute and echo is built in.
  path.Set("PATH", folder.string());
  ConfigManager()->Fractal().SetSoundEnabled(true);
  ConfigManager()->Fractal().SetSoundFile("/sounds/done.wav");

  TProgressDouble* progress = nullptr;
  TFractalForm* form = WindowWithDouble(progress);
  const auto playedLines = [&] {
    // Until the first play the file does not exist; the stream then fails to open and the result
    // is empty.
    std::ifstream in(played);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  // 59 seconds: silence.
  StartCalculation(*form, *progress);
  // The clock moves between start and end, so the counted time is exactly 59 s, just below the
  // minute; the last case uses 61 s, just above it.
  gTestNow += 59 * kSecond;
  EndCalculation(*form, *progress);
  // Interrupted after two minutes: silence too.
  StartCalculation(*form, *progress);
  gTestNow += 120 * kSecond;
  EndCalculation(*form, *progress, false);
  // The player is a separate process, so an unwanted sound would show up late; the pause gives it
  // time to write its line.
  QTest::qWait(300);
  EXPECT_TRUE(playedLines().empty());

  StartCalculation(*form, *progress);
  gTestNow += 61 * kSecond;
  EndCalculation(*form, *progress);
  ASSERT_TRUE(test::WaitFor([&] { return !playedLines().empty(); }));
  // Waits again after the first line, so that a second play would be caught by the exact
  // comparison.
  QTest::qWait(300);
  EXPECT_EQ(playedLines(), std::vector<std::string>{"/sounds/done.wav"});
  fs::remove_all(folder);
}

TEST_F(FractalFormStatus, AWindowClosedWhileCalculatingEndsItsKeepAwakeAndItsTaskbarProgress) {
  const int awake = KeepAwakeCount();
  TProgressDouble* progress = nullptr;
  TFractalForm* form = WindowWithDouble(progress);
  StartCalculation(*form, *progress);
  EXPECT_EQ(KeepAwakeCount(), awake + 1);
  // Read before the deletion, since the form cannot be asked afterwards; deleting it frees the
  // progress double too.
  const TWindowHandle handle = form->TaskbarHandle();
  delete form;
  EXPECT_EQ(KeepAwakeCount(), awake);
  ASSERT_FALSE(Desktop.Calls.empty());
  EXPECT_EQ(Desktop.Calls.back(), std::make_pair(handle, -1));
}

TEST_F(FractalFormStatus, TheCaptionIsMarkedInAnimateMode) {
  TFractalForm* form = Window();
  // The expected titles are built from the caption before animation, so the second wait also
  // proves that the suffix goes away again.
  const std::string caption = form->Fractal().Caption();
  form->Fractal().AnimationController().SetAnimating(true);
  ASSERT_TRUE(test::WaitFor([&] { return form->windowTitle().toStdString() == caption + " (Animating)"; }));
  form->Fractal().AnimationController().SetAnimating(false);
  EXPECT_TRUE(test::WaitFor([&] { return form->windowTitle().toStdString() == caption; }));
}

}  // namespace
}  // namespace zt
