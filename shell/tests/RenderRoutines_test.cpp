// The ways into Render to Disk offscreen, on the program's render queue: what each routine shows, what Render and
// Cancel queue (one job per tile, in order; one job for the chosen sets of a parameter file with the embedded
// formula entries after them), a damaged fractal file and an entry that is not in its file.

#include "shell/render/RenderRoutines.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "document/RenderManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "foundation/InitializationManager.h"
#include "foundation/ProgramVersion.h"
#include "foundation/tests/TestEnvironment.h"
#include "layers/CollectionParReader.h"
#include "shell/render/RenderDialog.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// Every input the tests read is looked up under ZT_TEST_DATA; their output goes to the temporary
// folder instead.
std::string Fixture(const std::string& name) { return std::string(ZT_TEST_DATA) + "/" + name; }

// What the queue got, seen at each of its notifications (a job is in the queue at least when its own adding
// notifies): a job may finish and leave the queue before the test looks.
struct TAddedJobs {
  // Each notification walks the whole queue again and keeps only jobs not seen before, so the
  // vectors grow in the order the jobs were first seen.
  void Changed(TObject*) {
    TRenderManager& queue = RenderManager();
    // The queue's lock first, then ours, on every thread.
    queue.Lock();
    {
      const std::lock_guard<std::mutex> guard(Section);
      for (std::int32_t i = 0; i < queue.Count(); ++i) {
        const TRenderJobHeader& job = queue.Job(i)->Settings();
        // The caption serves as the job's identity: after Spiral A1 is recorded, a later walk over
        // A1 and B1 adds only B1. Two jobs with equal captions would count as one.
        if (std::find(Captions.begin(), Captions.end(), job.Caption) != Captions.end()) continue;
        Captions.push_back(job.Caption);
        Destinations.push_back(job.Destination);
        Windows.push_back(job.Window);
        Parameters.push_back(job.Parameters);
        Modes.push_back(job.Mode);
      }
    }
    queue.Unlock();
  }
  // Guards the vectors below, which a notification may fill on another thread while the test reads
  // them.
  std::mutex Section;
  // Parallel with Windows and Modes: the same index in each vector describes the same job.
  std::vector<std::string> Captions, Destinations, Parameters;
  std::vector<TRect> Windows;
  std::vector<TRenderMode> Modes;
};

// Gives each test its own configuration, temporary folder and render queue, so jobs and files of
// one test can't show up in the next.
class RenderRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zt-render-routines-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
    fs::create_directory(FFolder + "/system");
    ConfigManager()->Folder().SetFolders(TFolderType::foSystem, FFolder + "/system");
    // The entries embedded in the fixture are installed here.
    fs::create_directory(FFolder + "/formulas");
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, FFolder + "/formulas");
    // Comes last, so the system and formula folders already point into the temporary folder when
    // the queue starts.
    InitializeRenderQueue();
  }
  void TearDown() override {
    TRenderManager& queue = RenderManager();
    while (queue.Count() > 0) queue.Delete(0);
    FreeRenderManager();
    // The queue's start-up job went with it.
    InitializationManager().Clear();
    // With an error code a failed removal is ignored instead of throwing out of TearDown. The
    // folder goes after the queue, whose jobs write into it.
    std::error_code error;
    fs::remove_all(FFolder, error);
  }

  // Searches the form's children by object name and class, so a renamed widget or one of another
  // class is reported here with the name that was asked for.
  template <class T>
  static T& Control(TRenderForm& form, const char* name) {
    T* control = form.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  // Replaces the whole text by key events, as a user would, and commits it at the end because the
  // tests read form.Values() straight afterwards. An empty text just clears the field.
  static void Type(TAdvEdit& edit, const std::string& text) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClicks(&edit, QString::fromStdString(text));
    edit.CommitPendingInput();
  }
  // Qt sends activated only when a user picks an item, not from setCurrentIndex, so it is emitted
  // by hand for code that listens to it.
  static void Choose(TAdvComboBox& list, int index) {
    list.setCurrentIndex(index);
    emit list.activated(index);
  }
  // Runs Open, which shows the dialog, and Act on it; false when no dialog showed.
  static bool Answer(const std::function<void()>& open, const std::function<void(TRenderForm&)>& act) {
    return test::AnswerModal<TRenderForm>(open, [&](TRenderForm& form) {
      // Focused for the typing.
      form.activateWindow();
      // Activation arrives through the event loop, and setFocus in Type gives a widget the
      // keyboard only once its window is active.
      EXPECT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == &form; }));
      act(form);
    });
  }
  // Presses Render, answering the questions with their first button; the dialog must close.
  static void Render(TRenderForm& form) {
    // Has to exist before the click, because the questions open and are answered inside click().
    // Their texts go into the failure message, to tell why the dialog stayed open.
    test::TModalWatcher watcher;
    Control<QPushButton>(form, "OkButton").click();
    std::string texts;
    for (const std::string& text : watcher.Texts) texts += text + "\n";
    EXPECT_FALSE(form.isVisible()) << texts;
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the whole
  // life of the configuration and the queue.
  test::TXdgFolders FXdgFolders;
  std::string FFolder;
};

TEST_F(RenderRoutines, CancelQueuesNothingAndTilesQueueOneJobEachInOrder) {
  EXPECT_TRUE(Answer([] { RenderParameterEntry("Second", Fixture("Openers.zpr")); }, [](TRenderForm& form) {
    EXPECT_EQ(form.windowTitle(), "Render 'Second' to Disk");
    EXPECT_EQ(form.Values().Source, "Second in " + Fixture("Openers.zpr"));
    EXPECT_NE(form.Values().Parameters.find("title=\"Second\""), std::string::npos);
    Control<QPushButton>(form, "CancelButton").click();
  }));
  EXPECT_EQ(RenderManager().Count(), 0);

  const std::string destination = FFolder + "/Spiral.png";
  TAddedJobs added;
  RenderManager().Subscribe(TNotifyEvent::Of<&TAddedJobs::Changed>(&added));
  std::int32_t width = 0, height = 0;
  // The entry is titled Second; the lower-case name must find it too.
  EXPECT_TRUE(Answer([] { RenderParameterEntry("second", Fixture("Openers.zpr")); }, [&](TRenderForm& form) {
    Type(Control<TAdvEdit>(form, "DestinationFileInput"), destination);
    Choose(Control<TAdvComboBox>(form, "AntiAliasingInput"), 0);
    Control<QCheckBox>(form, "TilesCheck").setChecked(true);
    // Three columns by two rows make six jobs. The letter in a caption is the column and the digit
    // the row, queued row by row.
    Type(Control<TAdvEdit>(form, "HorTilesInput"), "3");
    Type(Control<TAdvEdit>(form, "VerTilesInput"), "2");
    // 40 x 30 in its own aspect ratio.
    EXPECT_EQ(form.Values().Width * 3, form.Values().Height * 4);
    // Kept for the window checks below, which run when the dialog is over.
    width = form.Values().Width;
    height = form.Values().Height;
    Render(form);
  }));
  // The queue holds a pointer to added, so the subscription has to end before added leaves scope,
  // and before any ASSERT can return early.
  RenderManager().Unsubscribe(TNotifyEvent::Of<&TAddedJobs::Changed>(&added));
  const std::lock_guard<std::mutex> guard(added.Section);
  EXPECT_EQ(added.Captions, (std::vector<std::string>{"Spiral A1", "Spiral B1", "Spiral C1", "Spiral A2",
                                                       "Spiral B2", "Spiral C2"}));
  ASSERT_EQ(added.Destinations.size(), 6u);
  EXPECT_EQ(added.Destinations[0], FFolder + "/Spiral A1.png");
  EXPECT_EQ(added.Destinations[5], FFolder + "/Spiral C2.png");
  // Right and Bottom are exclusive: the last tile ends exactly at the image size. The first ends
  // at the rounded-down third, so with a width of 40 it would end at 13 and the later tiles take
  // up the remainder.
  const TRect last = added.Windows[5];
  EXPECT_EQ(last.Right, width);
  EXPECT_EQ(last.Bottom, height);
  EXPECT_EQ(added.Windows[0].Right, width / 3);
}

TEST_F(RenderRoutines, AParameterFileQueuesOneJobWithTheCheckedSetsAndThenTheEmbeddedFormulas) {
  // SetUp doesn't create this folder, so finding it after the dialog shows that accepting made it.
  const std::string folder = FFolder + "/out";
  TAddedJobs added;
  RenderManager().Subscribe(TNotifyEvent::Of<&TAddedJobs::Changed>(&added));
  EXPECT_TRUE(Answer([] { RenderParameterFile(Fixture("Openers.zpr")); }, [&](TRenderForm& form) {
    auto& list = Control<QListWidget>(form, "ImagesList");
    ASSERT_EQ(list.count(), 3);
    Type(Control<TAdvEdit>(form, "DestinationFolderInput"), folder);
    Choose(Control<TAdvComboBox>(form, "FileSelectInput"), 2);
    // Unchecking the middle of the three entries shows that the remaining titles keep their file
    // order.
    list.item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(form.Values().CheckedTitles, (std::vector<std::string>{"Default", "Second"}));
    Render(form);
  }));
  RenderManager().Unsubscribe(TNotifyEvent::Of<&TAddedJobs::Changed>(&added));
  EXPECT_TRUE(fs::is_directory(folder)) << "made once Render was accepted";
  const std::lock_guard<std::mutex> guard(added.Section);
  ASSERT_EQ(added.Captions.size(), 1u);
  EXPECT_EQ(added.Modes[0], TRenderMode::rmParameterFile);
  EXPECT_EQ(added.Destinations[0], folder);
  EXPECT_EQ(added.Captions[0], "Openers.zpr");
  const std::string& parameters = added.Parameters[0];
  // The opening brace makes the search match the head of an entry and not a mere mention of its
  // name.
  const std::size_t first = parameters.find("Default {"), second = parameters.find("Second {"),
                    formula = parameters.find("openers.zfm:Native_Mandelbrot {");
  // npos is the largest size_t, so without these checks a missing formula would still pass as
  // coming after Second.
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(formula, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, formula);
  EXPECT_EQ(parameters.find("Missing_Formula"), std::string::npos);
}

TEST_F(RenderRoutines, ADamagedFractalFileRaisesAndAMissingEntryDoesNothing) {
  const std::string damaged = FFolder + "/Damaged.zfr";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // file is opened for rendering.
  std::ofstream(damaged) << "not a fractal file at all, but long enough to hold a header of sixty-four bytes....";
  try {
    RenderFractalFile(damaged);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Could not read '" + damaged + "'. The file is corrupted.");
  }
  // No dialog is expected; the reject only closes one that shows up against expectation, so that
  // the test fails instead of waiting.
  EXPECT_FALSE(Answer([] { RenderParameterEntry("Nowhere", Fixture("Openers.zpr")); }, [](TRenderForm& form) {
    form.reject();
  }));
  EXPECT_EQ(RenderManager().Count(), 0);
}

// Animate mode only decides how edits are recorded: the job still gets the document's whole animation, so each
// frame of the range is calculated at its own place and numbered from the first.
TEST_F(RenderRoutines, AWindowInAnimateModeRendersItsAnimationFrameByFrame) {
  std::unique_ptr<TInteractiveFractal> fractal = CreateFractal<TInteractiveFractal>();
  fractal->BeginUpdate();
  fractal->LoadFromParEx(*CreateInteractiveParReader(TParEntrySource::CreateFromFile(Fixture("Animated.zpr"),
                                                                                     "Animated")),
                         kFullLoadOptions, nullptr);
  fractal->EndUpdate();
  fractal->AnimationController().SetAnimating(true);

  const std::string destination = FFolder + "/frame.png";
  EXPECT_TRUE(Answer([&] { RenderFractal(*fractal, "Animated"); }, [&](TRenderForm& form) {
    EXPECT_NE(form.Values().Parameters.find("magn=1@#"), std::string::npos) << form.Values().Parameters;
    Type(Control<TAdvEdit>(form, "DestinationFileInput"), destination);
    Choose(Control<TAdvComboBox>(form, "AntiAliasingInput"), 0);
    Choose(Control<TAdvComboBox>(form, "FrameRangeInput"), 2);
    Type(Control<TAdvEdit>(form, "BeginFrameInput"), "1");
    Type(Control<TAdvEdit>(form, "EndFrameInput"), "4");
    Choose(Control<TAdvComboBox>(form, "MotionBlurInput"), 0);
    Render(form);
  }));
  // The document goes away before the frames are awaited, so the job has to manage with what it
  // was given when it was queued.
  fractal.reset();

  // The number goes between the stem and the extension, padded to five digits: frame.png becomes
  // frame-00001.png. The fixed zeros suit single-digit frames only.
  const auto frame = [&](int index) { return FFolder + "/frame-0000" + std::to_string(index) + ".png"; };
  // Each frame is a small picture; the job is awaited while it has frames left to write.
  std::size_t written = 0;
  // The minute starts anew whenever another frame appears, so a slow machine gets up to four
  // minutes while a stuck job fails after one. Several frames may appear in one round.
  while (written < 4) {
    const auto count = [&] {
      std::size_t files = 0;
      for (int i = 1; i <= 4; ++i) files += fs::exists(frame(i)) ? 1 : 0;
      return files;
    };
    // The text after the assertion is built only on failure: the folder's files, the state and
    // last error of each job, and the render log.
    ASSERT_TRUE(test::WaitFor([&] { return count() > written; }, 60000)) << written << " frames written" << [&] {
      std::string listing;
      for (const auto& item : fs::directory_iterator(FFolder)) listing += " " + item.path().filename().string();
      TRenderManager& queue = RenderManager();
      queue.Lock();
      for (std::int32_t i = 0; i < queue.Count(); ++i)
        listing += " [" + std::to_string(static_cast<int>(queue.Job(i)->Status())) + " " + queue.Job(i)->LastError() + "]";
      queue.Unlock();
      std::ifstream log(FFolder + "/frame.log");
      return listing + "\n" + std::string(std::istreambuf_iterator<char>(log), {});
    }();
    written = count();
  }
  // A file can exist before it is completely written, so the bytes are compared only after the job
  // is done.
  ASSERT_TRUE(test::WaitFor(
      [] {
        TRenderManager& queue = RenderManager();
        queue.Lock();
        // A finished job may still be listed or already gone, and both count. The lock keeps it
        // from vanishing between the count and the status.
        const bool finished = queue.Count() == 0 || queue.Job(0)->Status() == TRenderStatus::rsFinished;
        queue.Unlock();
        return finished;
      },
      60000));
  EXPECT_FALSE(fs::exists(destination)) << "the first frame is numbered too";
  const auto bytes = [](const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Neighbours are compared, 1 with 2 up to 3 with 4; frames all calculated at the same place
  // would come out equal.
  for (int i = 1; i < 4; ++i) EXPECT_NE(bytes(frame(i)), bytes(frame(i + 1))) << "frames " << i << " and " << i + 1;
}

TEST_F(RenderRoutines, TheProgramsQueuePlaysItsSoundThroughTheDesktopsPlayer) {
  const fs::path players = fs::path(FFolder) / "players";
  const fs::path played = fs::path(FFolder) / "played.txt";
  fs::create_directory(players);
  // Stands in for the desktop's player and appends its first argument to a file. It needs nothing
  // from PATH, as the shell is named in full and echo is built into it.
  std::ofstream(players / "pw-play") << "#!/bin/sh\necho \"$1\" >> '" << played.string() << "'\n";
  fs::permissions(players / "pw-play", fs::perms::owner_all);
  test::TScopedEnvironment path;
  // PATH holds just this folder, so a player installed on the machine can't be found by name and
  // make a noise.
  path.Set("PATH", players.string());
  ASSERT_TRUE(RenderManager().OnPlaySound);
  RenderManager().OnPlaySound("/sounds/done.wav");
  // Opens the file anew on each call and gives an empty line while it doesn't exist, which lets
  // the wait below poll until the player has run.
  const auto firstLine = [&] {
    std::ifstream in(played);
    std::string line;
    std::getline(in, line);
    return line;
  };
  EXPECT_TRUE(test::WaitFor([&] { return !firstLine().empty(); }));
  EXPECT_EQ(firstLine(), "/sounds/done.wav");
}

}  // namespace
}  // namespace zt
