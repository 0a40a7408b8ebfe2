#pragma once
// The "Render to Disk" tool window: the render queue, one line per job with an icon of its kind and a mark while
// it runs, and below the list the selected job's status, progress, elapsed and remaining time, speed, source and
// destination. From it the user adds jobs (a parameter set, fractal files, parameter files, a job backup), pauses,
// starts, deletes (also by dragging a job onto the Delete button) and reorders jobs (by menu or by dragging a job
// onto another line), and backs a job up. Every change goes through the queue; the list follows the queue's
// notifications only.
//
// Threads: the queue notifies on any thread (a finishing job's too). The window's observer only queues one call of
// UpdateList to the window (at most one waits at a time); the destructor unsubscribes, which waits for a
// notification that is running, and Qt drops a queued call once the window is gone. Every read of the queue takes
// its lock. Everything else runs on the main thread.

#include <QTimer>
#include <memory>
#include <string>

#include "controls/widgets/EditListBox.h"
#include "controls/settings/FormPlacement.h"
#include "controls/toolwindows/ToolForm.h"
#include "shell/ToolFormControls.h"
#include "shell/ToolWindowServices.h"

class QAction;
class QMenu;
class QProgressBar;

namespace zt {

class IBrowseDragData;
class TAdvLabel;
class TAdvSpeedButton;
class TObject;
class TRenderJob;
class TRenderManager;

// The status line of a job: "Calculating 3 of 5 (12.34%) - Frame 2/10 (45.0%)", "Loading 2 of 5...",
// "Saving...", "Waiting", "Paused 2 of 5" (an idle job the queue leaves to the user), followed by " - " and the error
// the job keeps, when it keeps one. The caller holds the queue's lock.
std::string RenderJobStatusText(TRenderJob& job);

// Marks the drags of jobs out of the window's list.
class TRenderDragObject : public TEditListDragObject {
 public:
  using TEditListDragObject::TEditListDragObject;
};

class TRenderToolForm : public TToolForm, public IFormBorderStyle {
 public:
  // The client size at 96 DPI, and the smallest.
  static constexpr int kClientWidth = 259;
  static constexpr int kClientHeight = 290;
  static constexpr int kMinClientWidth = 199;
  static constexpr int kMinClientHeight = 201;
  static constexpr int kTimerInterval = 400;  // ms

  // Lists the jobs of Queue, which must outlive the window.
  TRenderToolForm(TToolConfig& config, TToolPanel* panel, TRenderManager& queue);
  ~TRenderToolForm() override;

  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

  TEditListBox& List() const { return *FList; }
  TAdvSpeedButton& PauseButton() const { return *FPauseButton; }
  TAdvSpeedButton& StartButton() const { return *FStartButton; }
  TAdvSpeedButton& AddButton() const { return *FAddButton; }
  TAdvSpeedButton& DeleteButton() const { return *FDeleteButton; }
  QMenu& ListMenu() const { return *FListMenu; }
  QMenu& AddMenu() const { return *FAddMenu; }
  const QProgressBar& ProgressBar() const { return *FProgressBar; }
  const QTimer& Timer() const { return FTimer; }

  // Brings the lines in line with the queue (a job that started at once on an empty or idle queue becomes the
  // selection), then UpdateActions and UpdateStatus.
  void UpdateList();
  // The commands' states for the selected job; the timer runs while that job is active.
  void UpdateActions();
  // The selected job's values; empty, and the captions disabled, without a selection.
  void UpdateStatus();
  // Selects line Index (when there is one) and shows its job.
  void SelectJob(int index);

  // The commands, on the selected job.
  void PauseJob();
  void StartJob();
  // Asks first.
  void DeleteJob();
  void MoveUp();
  void MoveDown();
  void BackupJob();
  // The file dialogs and the entry browser, then the render dialog for what was chosen.
  void AddParameterSet();
  void AddFractal();
  void AddParameterFile();
  // The open dialog, then RestoreRenderJob (which asks before it queues anything).
  void RestoreJob();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void CreateMenus();
  QAction& NewMenuItem(QMenu& menu, const char* name, const char* caption, const char* hint, int imageIndex,
                       void (TRenderToolForm::*command)());
  void LayOut();
  // The selected line when it names a job; -1 otherwise. The caller holds the queue's lock.
  int ValidSelection() const;
  // On any thread: queues one UpdateList.
  void RenderManagerChanged(TObject* sender);
  bool IsJobDrag(const TDragSource& source) const;
  void DropBrowserItems(const IBrowseDragData& data);
  void MoveJob(int from, int to);

  TRenderManager& FQueue;
  TEditListBox* FList;
  TAdvSpeedButton* FPauseButton;
  TAdvSpeedButton* FStartButton;
  TAdvSpeedButton* FAddButton;
  TAdvSpeedButton* FDeleteButton;
  TAdvLabel* FStatusLabel;
  TAdvLabel* FStatusValue;
  QProgressBar* FProgressBar;
  TAdvLabel* FElapsedLabel;
  TAdvLabel* FElapsedValue;
  TAdvLabel* FRemainingLabel;
  TAdvLabel* FRemainingValue;
  TAdvLabel* FPixelsLabel;
  TAdvLabel* FPixelsValue;
  TAdvLabel* FSourceLabel;
  TAdvLabel* FSourceValue;
  TAdvLabel* FDestinationLabel;
  TAdvLabel* FDestinationValue;
  QMenu* FListMenu;
  QMenu* FAddMenu;
  QAction* FPauseItem;
  QAction* FStartItem;
  QAction* FDeleteItem;
  QAction* FMoveUpItem;
  QAction* FMoveDownItem;
  QAction* FBackupItem;
  QTimer FTimer;
  TQueuedUpdate FUpdate;
};

// The program's window when it has one.
TRenderToolForm* RenderQueueWindow();

// Restores the render job backup FileName: shows what it would write ("Restore the job '%s'? It will write to
// '%s'.") and, after Yes only, queues it paused, shows the window and selects the job there. Returns whether it
// queued the job. Raises the backup's errors (a file that is no backup, or a damaged one) before asking.
bool RestoreRenderJob(const std::string& fileName);

// Makes the Render to Disk tool window over the program's render queue.
class TRenderToolWindowClass final : public IToolWindowClass {
 public:
  std::unique_ptr<TToolForm> Create(TToolConfig& config, TToolPanel* panel) override;
};

// Registers TRenderToolWindowClass for the Render to Disk tool window.
void InstallRenderToolWindow();

}  // namespace zt
