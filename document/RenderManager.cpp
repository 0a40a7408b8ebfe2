/*
 * Keeps a queue of render jobs, runs them in list order and carries the queue over to the next
 * start through the settings. Methods that change the queue lock the manager, alter the list,
 * write it with SaveQueue and call Notify once the lock is released. A job that finishes comes
 * back through JobFinishedEvent, which removes it and starts the next idle one. At start-up an
 * attempt is counted before the jobs are restored, and a timer or any save resets the count, so
 * repeated failed starts leave the interrupted jobs paused.
 */
#include "document/RenderManager.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "document/RenderBackup.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/InitializationManager.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "platform/MainThreadDispatcher.h"

namespace zt {

namespace {

// How often the queue looks whether its finishing jobs have removed themselves while it is destroyed.
constexpr std::chrono::milliseconds kDestroyPollInterval{100};
// Ids are drawn at random among 0..kMaxId; after this many draws the folder is taken as full.
constexpr int kMaxIdDraws = 1 << 20;

std::unique_ptr<TRenderManager> gRenderManager;

}  // namespace

// Waits Delay on a thread of its own, then posts Task to the main thread; cancelled (and joined) when it goes.
class TRenderManager::TLoadTimer {
 public:
  TLoadTimer(std::chrono::milliseconds delay, std::function<void()> task)
      : FThread([this, delay, task = std::move(task)] {
          std::unique_lock lock(FLock);
          // The wait returns false only when the delay has passed without a cancel, so a spurious
          // wake-up posts nothing. The task is posted, not run here, and may run after the timer
          // is gone; it must not refer to it.
          if (!FCancelled.wait_for(lock, delay, [this] { return FCancel; })) platform::MainThreadDispatcher().Post(task);
        }) {}

  ~TLoadTimer() {
    {
      // Set under the lock, so the change cannot fall between the thread's test of the flag and
      // its wait, where the notification would be lost.
      std::lock_guard lock(FLock);
      FCancel = true;
    }
    FCancelled.notify_all();
    FThread.join();
  }

 private:
  std::mutex FLock;
  std::condition_variable FCancelled;
  bool FCancel = false;
  // Declared last because members are constructed in this order: the thread uses the lock, the
  // condition and the flag as soon as it starts.
  std::thread FThread;
};

TRenderManager::TRenderManager(std::string folder, TInitializationManager* startup,
                               std::chrono::milliseconds resetDelay)
    : FFolder(std::move(folder)) {
  FLoadTimer = std::make_unique<TLoadTimer>(resetDelay, [] { ResetLoadAttempts(); });
  // Without a start-up manager the queue is not loaded here. The job holds a pointer to this
  // object, which must still exist when it runs.
  if (startup) startup->AddJob([this] { LoadQueue(); });
}

// Stops the jobs, destroys those that have not finished, then waits for the finished ones to take
// themselves off the list.
TRenderManager::~TRenderManager() {
  FLoadTimer.reset();
  std::vector<std::unique_ptr<TRenderJob>> stopped;
  {
    TLockGuard guard(*this);
    FDestroying = true;
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (auto i = static_cast<std::int32_t>(FList.size()) - 1; i >= 0; --i) {
      TRenderJob& job = *FList[static_cast<std::size_t>(i)];
      job.Stop();
      // A finished job is about to remove itself.
      if (job.Status() != TRenderStatus::rsFinished) {
        stopped.push_back(std::move(FList[static_cast<std::size_t>(i)]));
        FList.erase(FList.begin() + i);
      }
    }
  }
  // Destroyed outside the lock, so a finish event arriving meanwhile can take it; the event finds
  // its job no longer listed and returns.
  stopped.clear();
  for (;;) {
    {
      TLockGuard guard(*this);
      // An empty list is not enough: an event that has removed its job may still be in Notify,
      // using this object.
      if (FList.empty() && FFinishingEvents == 0) break;
    }
    std::this_thread::sleep_for(kDestroyPollInterval);
  }
  ResetLoadAttempts();
}

// A folder given to the constructor wins; otherwise the configured system folder is used, or an
// empty string when there is no configuration.
std::string TRenderManager::Folder() const {
  if (!FFolder.empty() || !ConfigManager()) return FFolder;
  return IncludeTrailingPathDelimiterOrEmpty(ConfigManager()->Folder().Folders(TFolderType::foSystem));
}

// The lock covers only the lookup. The pointer stays valid only while the job is listed, and an
// index out of range throws.
TRenderJob* TRenderManager::Job(std::int32_t index) {
  TLockGuard guard(*this);
  return FList.at(static_cast<std::size_t>(index)).get();
}

std::int32_t TRenderManager::Count() {
  TLockGuard guard(*this);
  return static_cast<std::int32_t>(FList.size());
}

// An id is refused if a listed job has it or if a header file with it exists in the folder.
// Nothing reserves the result: it counts as taken once a header is saved under it or its job is
// listed.
std::int32_t TRenderManager::NewJobId() {
  TLockGuard guard(*this);
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::int32_t> ids(0, TRenderJobFiles::kMaxId);
  const TRenderJobHeader names;
  for (int draw = 0; draw < kMaxIdDraws; ++draw) {
    const std::int32_t id = ids(random);
    if (std::any_of(FList.begin(), FList.end(), [id](const auto& job) { return job->Id() == id; })) continue;
    std::error_code error;
    if (!std::filesystem::exists(TRenderJobFiles(Folder(), id, names).JobFileName(TRenderJobFiles::kHeaderFileNumber),
                                 error))
      return id;
  }
  throw std::runtime_error("No free render job id in " + Folder());
}

void TRenderManager::BindJob(TRenderJob& job) {
  job.OnFinished = [this](TRenderJob* sender) { JobFinishedEvent(sender); };
}

// Returns whether the job was active before the stop, so the caller can restart it or start
// another in its place. A job can reach the finished state despite the stop, which callers check
// afterwards.
bool TRenderManager::StopJob(TRenderJob& job) {
  const bool active = job.Status() != TRenderStatus::rsIdle;
  if (active) job.Stop();
  return active;
}

void TRenderManager::Add(std::unique_ptr<TRenderJob> job) {
  // The files are written before the job is listed, so the queue saved by AppendJob names an id
  // that exists on disk.
  job->SaveToDisk(NewJobId());
  AppendJob(std::move(job), true);
}

void TRenderManager::AppendJob(std::unique_ptr<TRenderJob> job, bool startWhenIdle) {
  {
    TLockGuard guard(*this);
    BindJob(*job);
    TRenderJob& appended = *job;
    FList.push_back(std::move(job));
    const bool anyActive = std::any_of(FList.begin(), FList.end(), [](const auto& queued) {
      return queued->Status() != TRenderStatus::rsIdle;
    });
    // Started before the save, because SaveQueue records from the status whether the job is
    // calculating, and the next start-up resumes by that.
    if (startWhenIdle && !anyActive) appended.Start();
    SaveQueue();
  }
  Notify();
}

void TRenderManager::Delete(std::int32_t index) {
  bool wasActive = false;
  // Declared outside the locked scope so that the job is destroyed after the lock is released.
  std::unique_ptr<TRenderJob> deleted;
  {
    TLockGuard guard(*this);
    TRenderJob& job = *FList.at(static_cast<std::size_t>(index));
    wasActive = StopJob(job);
    job.Cancel();
    // A finished job removes itself.
    if (job.Status() == TRenderStatus::rsFinished) return;
    deleted = std::move(FList[static_cast<std::size_t>(index)]);
    FList.erase(FList.begin() + index);
    // The entry has already been erased, so the same index is now the following job: deleting B
    // from A, B, C looks at C first, and not at A.
    if (wasActive) StartNextIdle(index);
    SaveQueue();
  }
  deleted.reset();
  Notify();
}

void TRenderManager::Move(std::int32_t oldIndex, std::int32_t newIndex) {
  {
    TLockGuard guard(*this);
    const auto count = static_cast<std::int32_t>(FList.size());
    if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex >= count)
      throw std::out_of_range("Render job index out of range");
    auto job = std::move(FList[static_cast<std::size_t>(oldIndex)]);
    FList.erase(FList.begin() + oldIndex);
    // The new index is the position after the removal: moving 0 to 2 in A, B, C gives B, C, A. It
    // may equal the shortened list's size, which inserts at the end.
    FList.insert(FList.begin() + newIndex, std::move(job));
    SaveQueue();
  }
  Notify();
}

void TRenderManager::Pause(std::int32_t index) {
  {
    TLockGuard guard(*this);
    TRenderJob& job = *FList.at(static_cast<std::size_t>(index));
    StopJob(job);
    // Marks the job so that StartNextIdle passes over it. No other job is started in its place.
    job.SetPaused(true);
    SaveQueue();
  }
  Notify();
}

void TRenderManager::Start(std::int32_t index) {
  {
    TLockGuard guard(*this);
    TRenderJob& job = *FList.at(static_cast<std::size_t>(index));
    // Only an idle job is touched, and no check is made for other active ones, so several jobs can
    // run at once when started by hand.
    if (job.Status() == TRenderStatus::rsIdle) {
      job.SetPaused(false);
      job.Start();
    }
    SaveQueue();
  }
  Notify();
}

void TRenderManager::Backup(std::int32_t index, const std::string& fileName) {
  TLockGuard guard(*this);
  TRenderJob& job = *FList.at(static_cast<std::size_t>(index));
  // Stopped so that the job does not write its files while they are copied. If it turns out
  // finished, no backup is made, as it is about to remove itself.
  const bool wasActive = StopJob(job);
  if (job.Status() == TRenderStatus::rsFinished) return;
  TRenderBackup(Folder(), job.Id()).SaveToFile(fileName);
  if (wasActive) job.Start();
}

// Unpacks the backup under a fresh id, so it cannot collide with a listed job, and loads it from
// there like any stored one. It joins the queue paused and is not started.
void TRenderManager::Restore(const std::string& fileName) {
  const std::int32_t id = NewJobId();
  TRenderBackup(Folder(), id).LoadFromFile(fileName);
  auto job = std::make_unique<TRenderJob>(Folder());
  {
    // Until the release below, an exception cancels the half-restored job. After the release the
    // job is complete on disk.
    TScopeExit cancel([&] { job->Cancel(); });
    try {
      job->LoadFromDisk(id);
    } catch (const std::exception&) {
      // The backup holds no job (no header, or not a header a job wrote).
      throw ERenderError(kCouldNotReadBackup);
    }
    job->Settings().Options.Exclude(TRenderOption::roOpenFinished);
    job->SaveToDisk(id);
    job->SetPaused(true);
    cancel.Release();
  }
  AppendJob(std::move(job), false);
}

void TRenderManager::JobFinishedEvent(TRenderJob* job) {
  {
    TLockGuard guard(*this);
    const auto it = std::find_if(FList.begin(), FList.end(), [job](const auto& queued) { return queued.get() == job; });
    // Delete or the destructor may have taken the job off the list before its event got the lock.
    if (it == FList.end()) return;
    const auto index = static_cast<std::int32_t>(it - FList.begin());
    if (!FDestroying && OnPlaySound && ConfigManager()) {
      const TRenderConfiguration& settings = ConfigManager()->Render();
      if (settings.SoundEnabled() && job->Timer().Elapsed() > kSoundMinimumElapsed) OnPlaySound(settings.SoundFile());
    }
    // Erasing destroys the job, so everything needed from it, such as the elapsed time for the
    // sound, is read before this line.
    FList.erase(it);
    if (FDestroying) return;
    StartNextIdle(index);
    SaveQueue();
    // Counted under the same lock as the removal, so the destructor cannot see an empty list
    // without also seeing this event.
    ++FFinishingEvents;
  }
  Notify();
  TLockGuard guard(*this);
  --FFinishingEvents;
}

// Looks only from the index to the end of the list, so idle jobs further up are not started by it.
// Callers already hold the lock, as they do for SaveQueue, so it must allow its owning thread to
// enter again.
void TRenderManager::StartNextIdle(std::int32_t index) {
  TLockGuard guard(*this);
  for (auto i = static_cast<std::size_t>(std::max(index, 0)); i < FList.size(); ++i)
    if (FList[i]->Status() == TRenderStatus::rsIdle && !FList[i]->Paused()) {
      FList[i]->Start();
      return;
    }
}

// Rewrites the entries by position, which makes the order of the list the order restored at the
// next start.
void TRenderManager::SaveQueue() {
  TLockGuard guard(*this);
  if (TConfigManager* manager = ConfigManager()) {
    TRenderConfiguration& settings = manager->Render();
    settings.SetCount(static_cast<std::int32_t>(FList.size()));
    for (std::size_t i = 0; i < FList.size(); ++i) {
      settings.SetCalculating(static_cast<int>(i), FList[i]->Status() != TRenderStatus::rsIdle);
      settings.SetPaused(static_cast<int>(i), FList[i]->Paused());
      settings.SetId(static_cast<int>(i), FList[i]->Id());
    }
    // Only this section: the whole configuration's writer would also write the other sections' values back into
    // them, while jobs read them on their threads.
    settings.Serialize(manager->AutoWriter(kSettingsSection)->GetSerializer());
  }
  // A save also ends the counting of failed starts. RestoreQueue itself does not save, so the
  // count stands while jobs are being restored.
  ResetLoadAttempts();
}

void TRenderManager::LoadQueue() {
  // Written before anything is restored, so that a crash during the restore leaves the raised
  // count for the next start.
  IncLoadAttempts();
  RestoreQueue();
}

void TRenderManager::IncLoadAttempts() {
  TConfigManager* manager = ConfigManager();
  if (!manager) return;
  const std::int32_t stored =
      manager->AutoReader(kSettingsSection)->GetSerializer().SerializeInteger(kLoadAttemptsSetting, 0, 0);
  FLoadAttempts = stored + 1;
  manager->AutoWriter(kSettingsSection)->GetSerializer().SerializeInteger(kLoadAttemptsSetting, FLoadAttempts);
}

void TRenderManager::ResetLoadAttempts() {
  if (TConfigManager* manager = ConfigManager())
    manager->AutoWriter(kSettingsSection)->GetSerializer().SerializeInteger(kLoadAttemptsSetting, 0);
}

// Rebuilds the list from the settings and restarts the jobs that were calculating, unless they are
// paused. Entries that cannot be loaded are skipped without stopping the rest.
void TRenderManager::RestoreQueue() {
  TLockGuard guard(*this);
  if (!ConfigManager()) return;
  const TRenderConfiguration& settings = ConfigManager()->Render();
  for (std::int32_t i = 0; i < settings.Count(); ++i) {
    const std::int32_t id = settings.Id(i);
    // Damaged settings may name a job twice; its files belong to one job.
    if (std::any_of(FList.begin(), FList.end(), [id](const auto& job) { return job->Id() == id; })) continue;
    auto job = std::make_unique<TRenderJob>(Folder());
    BindJob(*job);
    try {
      job->LoadFromDisk(id);
    } catch (const std::exception&) {
      // A job whose files cannot be read is left out; the settings forget it at the next save. Files whose
      // header went (a job ended while deleting them) belong to no job any more.
      const TRenderJobHeader none;
      const TRenderJobFiles files(Folder(), id, none);
      std::error_code error;
      // Files are deleted only when the header is known to be absent. If the lookup itself fails,
      // or the header exists but cannot be read, they are left alone.
      if (!std::filesystem::exists(files.JobFileName(TRenderJobFiles::kHeaderFileNumber), error) && !error)
        files.DeleteJobFiles();
      continue;
    }
    if (job->IsDone()) {
      // It ended while deleting its files.
      job->Cancel();
      continue;
    }
    TRenderJob& restored = *job;
    // Listed before it is started, because JobFinishedEvent ignores a job it cannot find in the
    // list.
    FList.push_back(std::move(job));
    // After start-ups that failed, the jobs that were calculating wait for the user.
    restored.SetPaused(settings.Paused(i) || (settings.Calculating(i) && FLoadAttempts >= kMaxLoadAttempts));
    if (settings.Calculating(i) && !restored.Paused()) restored.Start();
  }
}

TRenderManager& RenderManager() {
  if (!gRenderManager) throw std::logic_error("The render queue is not made yet");
  return *gRenderManager;
}

void InitializeRenderManager() {
  // The empty folder name makes Folder take the configured one. A second call changes nothing.
  if (!gRenderManager) gRenderManager = std::make_unique<TRenderManager>(std::string(), &InitializationManager());
}

// The pointer is cleared before the destructor runs, so RenderManager throws during the shutdown;
// the jobs' finish events reach the manager through their own captured pointer.
void FreeRenderManager() { gRenderManager.reset(); }

}  // namespace zt
