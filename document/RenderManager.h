#pragma once
// The render queue: the one list of render jobs of the program, in display and start order. It numbers new jobs,
// starts the first job when none runs and the next waiting one when a job finishes (paused jobs wait for the user:
// TRenderJob::Paused), lets the user pause, start, delete and reorder jobs, and keeps the list in the "Render"
// settings so that it survives a restart: the jobs that were calculating are started again at the next start-up,
// unless the program evidently failed while doing so (it ended twice in a row within kLoadAttemptsResetDelay of
// its start without a change to the queue; then they come back paused). A job can be copied into a backup file and
// restored from one (RenderBackup.h).
//
// Ownership: the queue owns its jobs; Job(Index) lends one. Threads: the user-interface thread calls the public
// operations; a job that finishes calls back on its own thread. One re-entrant lock (Lock) guards the list;
// stopping a job happens under it and waits for the job to fall idle (a stopping job never finishes, so the wait
// cannot meet the job's callback). Observers (Subscribe) are told of every change.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/RenderJob.h"
#include "foundation/NotificationManager.h"

namespace zt {

class TInitializationManager;

class TRenderManager : public TLockedNotificationManager {
 public:
  // A start-up after which the program ran this long, or changed the queue, went well.
  static constexpr std::chrono::milliseconds kLoadAttemptsResetDelay{90000};
  // From this many start-ups in a row that did not go well, the saved jobs are loaded paused.
  static constexpr std::int32_t kMaxLoadAttempts = 2;
  static constexpr const char* kSettingsSection = "Render";
  static constexpr const char* kLoadAttemptsSetting = "LoadAttempts";
  // A finished job plays the sound when it took longer than this (in days: one minute).
  static constexpr double kSoundMinimumElapsed = 1.0 / 1440;

  // Folder: where the job files live; empty: the configured system folder. Startup: the list of deferred
  // start-up jobs that loads the saved queue (LoadQueue), none for a queue that is loaded by hand. The counter of
  // start-ups is reset ResetDelay after the queue was made (on the main thread, through its dispatcher).
  explicit TRenderManager(std::string folder = {}, TInitializationManager* startup = nullptr,
                          std::chrono::milliseconds resetDelay = kLoadAttemptsResetDelay);
  // Stops every job (their files stay; the saved queue is not rewritten, so the jobs that were calculating are
  // started again at the next start-up), waits for finishing jobs to remove themselves, resets the counter.
  ~TRenderManager() override;
  TRenderManager(const TRenderManager&) = delete;
  TRenderManager& operator=(const TRenderManager&) = delete;

  // A new job (from the render dialog): stored under a new id and appended; started when no job runs.
  void Add(std::unique_ptr<TRenderJob> job);
  // Stops the job and deletes it with its files; the next waiting job after it starts when it was running. A job
  // that just finished is left alone: it removes itself.
  void Delete(std::int32_t index);
  void Move(std::int32_t oldIndex, std::int32_t newIndex);
  // Stops and pauses the job; starts nothing else.
  void Pause(std::int32_t index);
  // Starts the job when it is idle, paused or not (several jobs may run at once this way).
  void Start(std::int32_t index);
  // Copies the job into a backup file; a running job is stopped for that and started again. A job that finished
  // meanwhile is not backed up. An exception leaves the job stopped.
  void Backup(std::int32_t index, const std::string& fileName);
  // Queues the job of a backup file under a new id, paused and with "open when finished" cleared: the file comes
  // from outside and names where the job writes, so the user sees caption and destination before starting it.
  // Raises what the backup or the job files raise (kCouldNotReadBackup); nothing is left behind then.
  void Restore(const std::string& fileName);

  // The job at Index (lent; valid until the queue changes).
  TRenderJob* Job(std::int32_t index);
  std::int32_t Count();
  // A free job id: no queued job and no header file in the folder has it.
  std::int32_t NewJobId();
  std::string Folder() const;

  // Start-up: counts the attempt in the settings at once, then takes up the saved queue. Nothing is saved and no
  // observer is told.
  void LoadQueue();
  // The counter of start-ups as LoadQueue found it (this one included).
  std::int32_t LoadAttempts() const { return FLoadAttempts; }

  // Plays a sound file without waiting, when the settings ask for a sound after a job of more than a minute; the
  // user interface sets it (headless nothing is played). Called on the finishing job's thread.
  std::function<void(const std::string& soundFile)> OnPlaySound;

 private:
  class TLoadTimer;

  void AppendJob(std::unique_ptr<TRenderJob> job, bool startWhenIdle);
  void BindJob(TRenderJob& job);
  void JobFinishedEvent(TRenderJob* job);
  void StartNextIdle(std::int32_t index);
  void SaveQueue();
  void IncLoadAttempts();
  void RestoreQueue();
  static void ResetLoadAttempts();
  // Stops the job under the lock; true when it was not idle.
  static bool StopJob(TRenderJob& job);

  std::string FFolder;
  std::vector<std::unique_ptr<TRenderJob>> FList;
  std::int32_t FLoadAttempts = 0;
  std::unique_ptr<TLoadTimer> FLoadTimer;
  bool FDestroying = false;
  // Finish events past taking their job off the list but still notifying; the destructor waits for them.
  std::int32_t FFinishingEvents = 0;
};

// The process's queue; InitializeRenderManager makes it (its start-up job loads the saved queue) and
// FreeRenderManager frees it before the settings go.
TRenderManager& RenderManager();
void InitializeRenderManager();
void FreeRenderManager();

}  // namespace zt
