// The render queue: which job starts when, what the settings keep, the counter of start-ups and its reset; the
// queue ended and taken up by a new process (real processes, killed or ended normally); backups written in the
// record order an independent reader (data/render_backup_tool.py) expects, restored paused under new ids, and
// damaged backups refused without leaving files.

#include "document/RenderManager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/RenderBackup.h"
#include "document/fuzz/RenderBackupFuzzTarget.h"
#include "document/tests/ExportTestTools.h"
#include "document/tests/support/HeldRenderJob.h"
#include "formula/tests/support/TestCorpus.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/InitializationManager.h"
#include "foundation/tests/support/CorpusReplay.h"
#include "platform/MainThreadDispatcher.h"

namespace zt::render_manager {
namespace {

using namespace std::chrono_literals;

// Iterations that make a job last: a quick job, one that takes a moment, and one that runs until it is stopped.
constexpr int kQuick = 60;
constexpr int kMoment = 100000;
constexpr int kEndless = 20000000;

// A set of the corpus's Mandelbrot drawn linearly without periodicity checking; its view lies mostly inside the
// set, so that MaxIter says how long it takes.
std::string QueueParameterSet(int maxIter) {
  return "Queued {\r\nfractal:\r\n  title=\"Queued\" width=64 height=48 layers=1\r\n"
         "layer:\r\n  caption=\"Set\" method=linear\r\nmapping:\r\n  center=-0.3/0 magn=3\r\n"
         "formula:\r\n  maxiter=" + std::to_string(maxIter) + " percheck=off filename=\"" +
         testing::CorpusFolder() + "/Fractals.zfm\" entry=\"Mandelbrot\"\r\n"
         "outside:\r\n  transfer=linear\r\n}\r\n";
}

std::vector<std::uint8_t> Bytes(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// Waits until Condition holds; false after a minute.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TRenderStatus StatusOf(TRenderManager& queue, std::int32_t index) {
  TLockGuard guard(queue);
  return queue.Job(index)->Status();
}

bool IsActive(TRenderManager& queue, std::int32_t index) { return StatusOf(queue, index) != TRenderStatus::rsIdle; }

std::int32_t StoredLoadAttempts() {
  return ConfigManager()
      ->AutoReader(TRenderManager::kSettingsSection)
      ->GetSerializer()
      .SerializeInteger(TRenderManager::kLoadAttemptsSetting, -1, -1);
}

void StoreLoadAttempts(std::int32_t value) {
  ConfigManager()
      ->AutoWriter(TRenderManager::kSettingsSection)
      ->GetSerializer()
      .SerializeInteger(TRenderManager::kLoadAttemptsSetting, value);
}

// The names of the files in Folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class RenderQueueThreads : public ::testing::Test {
 protected:
  RenderQueueThreads() {
    std::filesystem::create_directories(System());
    ConfigManager()->Render().SetCount(0);
  }

  std::string System() const { return FFolder.Path("system"); }

  std::unique_ptr<TRenderJob> NewJob(int maxIter, const std::string& destination) {
    auto job = std::make_unique<TRenderJob>(System());
    TRenderJobHeader& h = job->Settings();
    h.Caption = destination;
    h.Source = "Queue test";
    h.Destination = FFolder.Path(destination);
    h.Parameters = QueueParameterSet(maxIter);
    h.Format = TExportFormat::efPNG;
    h.Width = 37;
    h.Height = 23;
    h.Window = {0, 0, 37, 23};
    h.Options = {TRenderOption::roSingleFrame};
    return job;
  }

  std::string HeaderFile(std::int32_t id) const {
    const TRenderJobHeader names;
    return TRenderJobFiles(System(), id, names).JobFileName(TRenderJobFiles::kHeaderFileNumber);
  }

  test::TScratchFolder FFolder;
};

TEST_F(RenderQueueThreads, TheFirstJobStartsAndTheSecondWaitsUntilTheFirstFinishes) {
  TRenderManager queue(System());
  std::atomic<int> notified = 0;
  struct TCounter {
    std::atomic<int>& Count;
    void Changed(TObject*) { ++Count; }
  } counter{notified};
  queue.Subscribe(TNotifyEvent::Of<&TCounter::Changed>(&counter));
  queue.Add(NewJob(kMoment, "first.png"));
  queue.Add(NewJob(kQuick, "second.png"));
  EXPECT_TRUE(IsActive(queue, 0));
  EXPECT_FALSE(IsActive(queue, 1));
  EXPECT_NE(queue.Job(0)->Id(), queue.Job(1)->Id());
  EXPECT_TRUE(std::filesystem::exists(HeaderFile(queue.Job(1)->Id())));
  EXPECT_EQ(notified.load(), 2);
  {
    // The settings keep the queue: its ids, and which job calculates (read under the queue's lock, as jobs
    // that finish write them).
    TLockGuard guard(queue);
    const TRenderConfiguration& settings = ConfigManager()->Render();
    ASSERT_EQ(settings.Count(), 2);
    EXPECT_EQ(settings.Id(1), queue.Job(1)->Id());
    EXPECT_TRUE(settings.Calculating(0));
    EXPECT_FALSE(settings.Calculating(1));
    EXPECT_EQ(StoredLoadAttempts(), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return queue.Count() == 0; }));
  EXPECT_TRUE(std::filesystem::exists(FFolder.Path("first.png")));
  EXPECT_TRUE(std::filesystem::exists(FFolder.Path("second.png")));
  {
    TLockGuard guard(queue);
    EXPECT_EQ(ConfigManager()->Render().Count(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(System()));
  queue.Unsubscribe(TNotifyEvent::Of<&TCounter::Changed>(&counter));
}

TEST_F(RenderQueueThreads, PausingStartsNothingAndDeletingTheRunningJobStartsTheNextIdleOne) {
  std::vector<std::int32_t> ids;
  {
    TRenderManager queue(System());
    for (const char* name : {"a.png", "b.png", "c.png"}) queue.Add(NewJob(kEndless, name));
    for (std::int32_t i = 0; i < 3; ++i) ids.push_back(queue.Job(i)->Id());
    queue.Pause(0);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_FALSE(IsActive(queue, i)) << i;
    EXPECT_FALSE(ConfigManager()->Render().Calculating(0));

    queue.Start(1);
    EXPECT_TRUE(IsActive(queue, 1));
    queue.Delete(1);
    ASSERT_EQ(queue.Count(), 2);
    EXPECT_FALSE(std::filesystem::exists(HeaderFile(ids[1])));
    // The next idle job after the deleted one, not the first idle job.
    EXPECT_FALSE(IsActive(queue, 0));
    EXPECT_TRUE(IsActive(queue, 1));
    EXPECT_EQ(queue.Job(1)->Id(), ids[2]);

    queue.Move(1, 0);
    EXPECT_EQ(queue.Job(0)->Id(), ids[2]);
    EXPECT_EQ(ConfigManager()->Render().Id(0), ids[2]);
    EXPECT_TRUE(ConfigManager()->Render().Calculating(0));
    EXPECT_THROW(queue.Move(0, 2), std::out_of_range);
  }
  // The queue ended: its jobs stopped with their files kept, the saved queue as it was.
  EXPECT_TRUE(std::filesystem::exists(HeaderFile(ids[0])));
  EXPECT_TRUE(std::filesystem::exists(HeaderFile(ids[2])));
  EXPECT_EQ(ConfigManager()->Render().Count(), 2);
  EXPECT_TRUE(ConfigManager()->Render().Calculating(0));

  // Taken up again: the job that was calculating starts, the other waits; a saved job without files is left out.
  TRenderConfiguration& settings = ConfigManager()->Render();
  settings.SetCount(3);
  settings.SetId(2, 0xBEEF);
  settings.SetCalculating(2, true);
  StoreLoadAttempts(0);
  TInitializationManager startup;
  TRenderManager queue(System(), &startup);
  EXPECT_EQ(queue.Count(), 0);
  startup.RunJobs();
  EXPECT_EQ(queue.LoadAttempts(), 1);
  EXPECT_EQ(StoredLoadAttempts(), 1);
  ASSERT_EQ(queue.Count(), 2);
  EXPECT_EQ(queue.Job(0)->Id(), ids[2]);
  EXPECT_TRUE(IsActive(queue, 0));
  EXPECT_FALSE(IsActive(queue, 1));
}

TEST_F(RenderQueueThreads, PausedJobsStayPausedWhenTheJobBeforeThemFinishes) {
  const std::string backup = FFolder.Path("job.zrj");
  NewJob(kEndless, "restored.png")->SaveToDisk(20);
  TRenderBackup(System(), 20).SaveToFile(backup);

  TRenderManager queue(System());
  auto add = [&](const std::string& caption) -> test::THeldRenderJob& {
    auto job = std::make_unique<test::THeldRenderJob>(System(), caption);
    test::THeldRenderJob& held = *job;
    queue.Add(std::move(job));
    return held;
  };
  test::THeldRenderJob& running = add("running");
  queue.Restore(backup);
  test::THeldRenderJob& paused = add("paused");
  queue.Start(2);
  queue.Pause(2);
  test::THeldRenderJob& failed = add("failed");
  queue.Start(3);
  failed.FailWith("Could not write block 3 (No space left on device).");
  test::THeldRenderJob& waiting = add("waiting");
  EXPECT_EQ(waiting.StartCount(), 0);
  {
    TLockGuard guard(queue);
    const TRenderConfiguration& settings = ConfigManager()->Render();
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(settings.Paused(i), i >= 1 && i <= 3) << i;
  }

  running.Finish();
  ASSERT_TRUE(WaitFor([&] { return queue.Count() == 4; }));
  // The restored job, the job the user paused and the one that paused after an error are passed over.
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_FALSE(IsActive(queue, i)) << i;
  EXPECT_TRUE(IsActive(queue, 3));
  EXPECT_EQ(paused.StartCount(), 1);
  EXPECT_EQ(failed.StartCount(), 1);
  EXPECT_EQ(waiting.StartCount(), 1);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_TRUE(queue.Job(i)->Paused()) << i;
  EXPECT_FALSE(queue.Job(3)->Paused());

  // Started by the user, a paused job is one like any other again.
  queue.Start(1);
  EXPECT_EQ(paused.StartCount(), 2);
  EXPECT_FALSE(queue.Job(1)->Paused());
  EXPECT_FALSE(ConfigManager()->Render().Paused(1));
  queue.Pause(1);
  queue.Pause(3);
}

TEST_F(RenderQueueThreads, JobsTakenUpPausedAtStartUpStayPausedUntilStarted) {
  // Saved: a job the user paused, one that was calculating, one that waited.
  std::vector<std::int32_t> ids = {30, 31, 32};
  TRenderConfiguration& settings = ConfigManager()->Render();
  settings.SetCount(3);
  for (std::int32_t i = 0; i < 3; ++i) {
    NewJob(kEndless, "job" + std::to_string(i) + ".png")->SaveToDisk(ids[static_cast<std::size_t>(i)]);
    settings.SetId(i, ids[static_cast<std::size_t>(i)]);
    settings.SetCalculating(i, i == 1);
    settings.SetPaused(i, i == 0);
  }
  const struct {
    std::int32_t StoredAttempts;
    bool CalculatingJobStarts;
  } cases[] = {{0, true}, {TRenderManager::kMaxLoadAttempts - 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.StoredAttempts);
    StoreLoadAttempts(c.StoredAttempts);
    TInitializationManager startup;
    TRenderManager queue(System(), &startup);
    startup.RunJobs();
    ASSERT_EQ(queue.Count(), 3);
    EXPECT_FALSE(IsActive(queue, 0));
    EXPECT_TRUE(queue.Job(0)->Paused());
    EXPECT_EQ(IsActive(queue, 1), c.CalculatingJobStarts);
    EXPECT_EQ(queue.Job(1)->Paused(), !c.CalculatingJobStarts);
    EXPECT_FALSE(IsActive(queue, 2));
    EXPECT_FALSE(queue.Job(2)->Paused());
    // The user starts the paused job and deletes it: the next job that waits starts, not one taken up paused.
    queue.Start(0);
    queue.Delete(0);
    EXPECT_EQ(IsActive(queue, 0), c.CalculatingJobStarts);
    EXPECT_TRUE(IsActive(queue, 1));
    // Ended without saving the queue again: the next start-up finds it as it was.
    settings.SetCount(3);
    NewJob(kEndless, "job0.png")->SaveToDisk(ids[0]);
    for (std::int32_t i = 0; i < 3; ++i) {
      settings.SetId(i, ids[static_cast<std::size_t>(i)]);
      settings.SetCalculating(i, i == 1);
      settings.SetPaused(i, i == 0);
    }
  }
}

// A job killed while it deleted its files at its end: its header said it was done, or the header was gone.
TEST_F(RenderQueueThreads, TheRemainsOfJobsThatEndedWhileDeletingTheirFilesGoAtStartUp) {
  const std::vector<std::int32_t> ids = {40, 41, 42};
  const TRenderJobHeader names;
  const auto blockFile = [&](std::int32_t id, std::uint32_t number) {
    return TRenderJobFiles(System(), id, names).JobFileName(number);
  };
  // 40: the header went first. 41: the header names the set after the last one. 42: a job that waits.
  std::ofstream(blockFile(40, 0)) << "block";
  std::ofstream(blockFile(40, TRenderJobFiles::kLayerBlockFileBase)) << "layers";
  auto done = NewJob(kQuick, "done.png");
  done->Settings().ParameterIndex = 1;
  done->SaveToDisk(41);
  std::ofstream(blockFile(41, 1)) << "block";
  NewJob(kEndless, "waiting.png")->SaveToDisk(42);
  TRenderConfiguration& settings = ConfigManager()->Render();
  settings.SetCount(3);
  for (std::int32_t i = 0; i < 3; ++i) {
    settings.SetId(i, ids[static_cast<std::size_t>(i)]);
    settings.SetCalculating(i, i < 2);
    settings.SetPaused(i, false);
  }
  StoreLoadAttempts(0);
  TInitializationManager startup;
  TRenderManager queue(System(), &startup);
  startup.RunJobs();
  ASSERT_EQ(queue.Count(), 1);
  EXPECT_EQ(queue.Job(0)->Id(), 42);
  EXPECT_EQ(FilesIn(System()), std::vector<std::string>{"002A-FFFFF.zdr"});
  EXPECT_FALSE(std::filesystem::exists(FFolder.Path("done.png")));
}

TEST_F(RenderQueueThreads, AJobThatFinishedIsLeftToRemoveItselfWithTheSoundAfterALongJob) {
  TRenderConfiguration& settings = ConfigManager()->Render();
  settings.SetSoundEnabled(true);
  settings.SetSoundFile("/sounds/done.wav");
  std::vector<std::string> played;
  TRenderManager queue(System());
  queue.OnPlaySound = [&](const std::string& file) { played.push_back(file); };
  for (double minutes : {2.0, 0.5}) {
    queue.Add(NewJob(kQuick, "quick.png"));
    {
      // While the queue is held, the finished job cannot remove itself.
      TLockGuard guard(queue);
      ASSERT_TRUE(WaitFor([&] { return StatusOf(queue, 0) == TRenderStatus::rsFinished; }));
      queue.Delete(0);
      EXPECT_EQ(queue.Count(), 1);
      queue.Pause(0);
      EXPECT_EQ(StatusOf(queue, 0), TRenderStatus::rsFinished);
      queue.Job(0)->Timer().SetElapsed(minutes / 1440);
    }
    EXPECT_TRUE(WaitFor([&] { return queue.Count() == 0; }));
  }
  EXPECT_TRUE(std::filesystem::exists(FFolder.Path("quick.png")));
  // Only the job of more than a minute.
  EXPECT_EQ(played, (std::vector<std::string>{"/sounds/done.wav"}));
  settings.SetSoundEnabled(false);
}

TEST_F(RenderQueueThreads, TheCounterOfStartUpsIsResetByTheTimerOnTheMainThread) {
  platform::TQueuedDispatcher dispatcher;
  platform::SetMainThreadDispatcher(&dispatcher);
  StoreLoadAttempts(5);
  {
    TRenderManager queue(System(), nullptr, 20ms);
    std::this_thread::sleep_for(100ms);
    // Posted, not run on the timer's thread.
    EXPECT_EQ(StoredLoadAttempts(), 5);
    EXPECT_TRUE(WaitFor([&] {
      dispatcher.ProcessPosted();
      return StoredLoadAttempts() == 0;
    }));
  }
  StoreLoadAttempts(5);
  {
    TRenderManager queue(System(), nullptr, 1h);
  }
  // The timer went with the queue at once; the queue's end reset the counter.
  EXPECT_TRUE(dispatcher.Empty());
  EXPECT_EQ(StoredLoadAttempts(), 0);
  platform::SetMainThreadDispatcher(nullptr);
}

// ---- backups ----

TEST_F(RenderQueueThreads, ABackupHoldsTheHeaderThenEachBlockWithItsLayerBlock) {
  // Job 10 with three blocks and layer blocks for blocks 0 and 2; a block after the gap and the post-processing
  // files are left out.
  const TRenderJobHeader names;
  const TRenderJobFiles files(System(), 10, names);
  const std::uint32_t stored[] = {TRenderJobFiles::kHeaderFileNumber, 0, TRenderJobFiles::kLayerBlockFileBase, 1, 2,
                                  TRenderJobFiles::kLayerBlockFileBase + 2};
  for (std::uint32_t number : stored) {
    std::vector<std::uint8_t> contents(100 + number % 97);
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 7 + number);
    WriteBytes(files.JobFileName(number), contents);
  }
  for (std::uint32_t number : {4u, TRenderJobFiles::kPostProcessLayerFileBase, TRenderJobFiles::kPostProcessBlockFileBase})
    WriteBytes(files.JobFileName(number), {1, 2, 3});
  const std::string backup = FFolder.Path("job.zrj");
  TRenderBackup(System(), 10).SaveToFile(backup);

  std::istringstream records(test::DataTool("render_backup_tool.py", {"records", backup}));
  std::string line;
  std::getline(records, line);
  EXPECT_EQ(line, "count 6");
  for (std::uint32_t number : stored) {
    std::getline(records, line);
    const std::string name = files.JobFileName(number);
    const std::string md5 = test::RunTool({"md5sum", name}).substr(0, 32);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%05X %zu ", number, Bytes(name).size());
    EXPECT_EQ(line, expected + md5);
  }

  // Restored under another id in another folder: the same files.
  const std::string other = FFolder.Path("other");
  std::filesystem::create_directories(other);
  TRenderBackup(other, 11).LoadFromFile(backup);
  const TRenderJobFiles restored(other, 11, names);
  EXPECT_EQ(FilesIn(other).size(), std::size(stored));
  for (std::uint32_t number : stored)
    EXPECT_TRUE(Bytes(restored.JobFileName(number)) == Bytes(files.JobFileName(number))) << number;
}

TEST_F(RenderQueueThreads, ABackupRestoredTwiceGivesTwoPausedJobsWithNewIds) {
  auto job = NewJob(kEndless, "backed up.png");
  job->Settings().Options.Include(TRenderOption::roOpenFinished);
  job->SaveToDisk(20);
  const std::string backup = FFolder.Path("job.zrj");
  TRenderBackup(System(), 20).SaveToFile(backup);

  TRenderManager queue(System());
  queue.Restore(backup);
  queue.Restore(backup);
  ASSERT_EQ(queue.Count(), 2);
  EXPECT_NE(queue.Job(0)->Id(), queue.Job(1)->Id());
  for (std::int32_t i = 0; i < 2; ++i) {
    TRenderJob& restored = *queue.Job(i);
    EXPECT_NE(restored.Id(), 20);
    EXPECT_FALSE(IsActive(queue, i));
    EXPECT_EQ(restored.Settings().Caption, "backed up.png");
    EXPECT_FALSE(restored.Settings().Options.Contains(TRenderOption::roOpenFinished));
    // Also in the stored header, for the next start of the program.
    TRenderJobHeader header;
    TRenderJobFiles::LoadHeader(HeaderFile(restored.Id()), header);
    EXPECT_FALSE(header.Options.Contains(TRenderOption::roOpenFinished));
  }

  // A backup of a running job: stopped for the copy and started again.
  queue.Start(1);
  queue.Backup(1, FFolder.Path("running.zrj"));
  EXPECT_TRUE(IsActive(queue, 1));
  EXPECT_EQ(test::DataTool("render_backup_tool.py", {"records", FFolder.Path("running.zrj")}).rfind("count ", 0), 0u);
}

TEST_F(RenderQueueThreads, DamagedBackupsAreRefusedWithoutLeavingFiles) {
  NewJob(kQuick, "job.png")->SaveToDisk(20);
  const std::string good = FFolder.Path("good.zrj");
  TRenderBackup(System(), 20).SaveToFile(good);
  const std::vector<std::uint8_t> bytes = Bytes(good);
  ASSERT_GT(bytes.size(), 28u);
  auto with = [&](std::size_t offset, auto value) {
    std::vector<std::uint8_t> changed = bytes;
    std::memcpy(changed.data() + offset, &value, sizeof value);
    return changed;
  };
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  } cases[] = {
      {"count 0", with(12, std::int32_t{0})},
      {"another magic", with(6, std::uint8_t{'K'})},
      {"version 1", with(8, std::int32_t{1})},
      {"more records than a job has", with(12, std::int32_t{TRenderBackup::kMaxRecords + 1})},
      {"a record missing", with(12, std::int32_t{2})},
      {"a post-processing file", with(16, std::int32_t{0x80000})},
      {"a negative file number", with(16, std::int32_t{-1})},
      {"a size beyond the end", with(20, static_cast<std::int64_t>(bytes.size()))},
      {"a negative size", with(20, std::int64_t{-1})},
      {"no header file", with(16, std::int32_t{0})},
      {"cut in the header", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10)},
      {"cut in the record", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 22)},
  };
  TRenderManager queue(System());
  const std::vector<std::string> before = FilesIn(System());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = FFolder.Path("damaged.zrj");
    WriteBytes(name, c.Bytes);
    try {
      queue.Restore(name);
      ADD_FAILURE() << "restored";
    } catch (const ERenderError& e) {
      EXPECT_STREQ(e.what(), kCouldNotReadBackup);
    }
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(FilesIn(System()), before);
  }
}

TEST(RenderBackupFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("document/fuzz/backup-corpus", FuzzRenderBackups), "");
}

// ---- the queue across processes ----

// The queue program, its output going to a file that the test reads as it grows.
class TQueueProcess {
 public:
  TQueueProcess(const std::string& output, const std::vector<std::string>& arguments) : FOutput(output) {
    std::vector<std::string> all = {ZT_RENDER_QUEUE_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(::posix_spawn(&FPid, ZT_RENDER_QUEUE_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TQueueProcess() { Kill(); }

  // The first line of the output that starts with Prefix, once it is there ("" when the program ended without
  // it, or after a minute).
  std::string Line(const std::string& prefix) {
    std::string found;
    WaitFor([&] {
      // Whether it had ended before the output was read: then the output is complete.
      const bool ended = FPid <= 0 || ::waitpid(FPid, &FStatus, WNOHANG) == FPid;
      if (ended && FPid > 0) FPid = -FPid;
      std::ifstream file(FOutput);
      for (std::string line; std::getline(file, line);)
        if (!file.eof() && line.rfind(prefix, 0) == 0) {
          found = line;
          return true;
        }
      return ended;
    });
    return found;
  }
  void Kill() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, &FStatus, 0);
    FPid = -FPid;
  }
  // The exit code once the program ended; -1 when a signal ended it.
  int Wait() {
    if (FPid > 0) ::waitpid(FPid, &FStatus, 0);
    if (FPid > 0) FPid = -FPid;
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
  }

 private:
  std::string FOutput;
  // Negative once the program ended and was waited for.
  pid_t FPid = 0;
  int FStatus = 0;
};

class RenderQueueProcesses : public ::testing::Test {
 protected:
  RenderQueueProcesses() {
    for (const char* folder : {"settings", "system", "settings2", "system2"})
      std::filesystem::create_directories(FFolder.Path(folder));
  }

  // A job of 96 x 72 pixels in blocks of 4 rows (as the program makes it).
  static std::string Budget() { return std::to_string(4 * 2 * TRenderJob::kBytesPerLayerPixel * 96); }

  test::TScratchFolder FFolder;
};

TEST_F(RenderQueueProcesses, AJobKilledMidRenderIsResumedByTheNextProcessToTheSameFile) {
  const std::string set = FFolder.Write("set.zpr", QueueParameterSet(12000));
  {
    TQueueProcess whole(FFolder.Path("whole.txt"), {FFolder.Path("settings2"), FFolder.Path("system2"), "add", set,
                                                     FFolder.Path("whole.png"), Budget()});
    EXPECT_EQ(whole.Line("done"), "done");
    EXPECT_EQ(whole.Wait(), 0);
  }
  const std::vector<std::uint8_t> expected = Bytes(FFolder.Path("whole.png"));
  ASSERT_FALSE(expected.empty());

  const std::string system = FFolder.Path("system");
  {
    TQueueProcess killed(FFolder.Path("killed.txt"),
                         {FFolder.Path("settings"), system, "add", set, FFolder.Path("resumed.png"), Budget()});
    ASSERT_EQ(killed.Line("added"), "added");
    // Killed once a few blocks are stored.
    ASSERT_TRUE(WaitFor([&] {
      for (const std::string& name : FilesIn(system))
        if (name.ends_with("-00003.zdr")) return true;
      return false;
    }));
    killed.Kill();
  }
  ASSERT_FALSE(std::filesystem::exists(FFolder.Path("resumed.png"))) << "the job ended before the kill";
  TQueueProcess resumed(FFolder.Path("resumed.txt"), {FFolder.Path("settings"), system, "run"});
  EXPECT_EQ(resumed.Line("attempts"), "attempts 1");
  EXPECT_TRUE(resumed.Line("job").ends_with(" active"));
  EXPECT_EQ(resumed.Line("done"), "done");
  EXPECT_EQ(resumed.Wait(), 0);
  EXPECT_TRUE(Bytes(FFolder.Path("resumed.png")) == expected);
  EXPECT_TRUE(std::filesystem::is_empty(system));
}

TEST_F(RenderQueueProcesses, AfterTwoQuickStartUpsInARowTheJobsComeBackPaused) {
  const std::string set = FFolder.Write("set.zpr", QueueParameterSet(kEndless));
  const std::vector<std::string> run = {FFolder.Path("settings"), FFolder.Path("system"), "run"};
  auto start = [&](const std::string& name, std::vector<std::string> arguments) {
    return std::make_unique<TQueueProcess>(FFolder.Path(name), arguments);
  };
  auto first = start("first.txt", {FFolder.Path("settings"), FFolder.Path("system"), "add", set,
                                   FFolder.Path("out.png"), Budget()});
  ASSERT_EQ(first->Line("added"), "added");
  first->Kill();

  // Killed within the first seconds: the next start-up loads the job paused.
  auto second = start("second.txt", run);
  EXPECT_EQ(second->Line("attempts"), "attempts 1");
  EXPECT_TRUE(second->Line("job").ends_with(" active"));
  second->Kill();
  auto third = start("third.txt", run);
  EXPECT_EQ(third->Line("attempts"), "attempts 2");
  EXPECT_TRUE(third->Line("job").ends_with(" idle"));
  EXPECT_EQ(third->Wait(), 0);

  // That one ended normally, and the next one runs long enough for the counter to be reset: both count as good.
  std::vector<std::string> quick = {FFolder.Path("settings"), FFolder.Path("system"), "--reset-ms", "50", "run"};
  auto fourth = start("fourth.txt", quick);
  EXPECT_EQ(fourth->Line("attempts"), "attempts 1");
  EXPECT_TRUE(fourth->Line("job").ends_with(" active"));
  EXPECT_EQ(fourth->Line("reset"), "reset");
  fourth->Kill();
  auto fifth = start("fifth.txt", run);
  EXPECT_EQ(fifth->Line("attempts"), "attempts 1");
  EXPECT_TRUE(fifth->Line("job").ends_with(" active"));
}

}  // namespace
}  // namespace zt::render_manager
