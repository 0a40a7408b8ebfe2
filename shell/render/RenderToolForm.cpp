/*
 * Shows the render queue as a list, follows the selected job, and offers the commands that add,
 * pause, start, move, delete, back up and restore jobs. A list row and a queue index are the same
 * number, but the list can lag behind the queue: a change notification only posts FUpdate, which
 * later runs UpdateList in the window's thread. UpdateList then refreshes the buttons and the
 * status, and a timer repeats those two while the selected job is active. Jobs are read under the
 * queue's lock, which is not held while a question or a file dialog is open. New sources go
 * through the registered IRenderDialogs.
 */
#include "shell/render/RenderToolForm.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/ClientSize.h"
#include "controls/HelpContexts.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "document/RenderBackup.h"
#include "document/RenderManager.h"
#include "foundation/files/FileTypes.h"
#include "foundation/files/Paths.h"
#include "platform/AsciiCase.h"
#include "platform/SafeSave.h"
#include "shell/EditorServices.h"
#include "shell/fractal/FractalFileDialogs.h"
#include "shell/ListWindowLayout.h"
#include "shell/MainForm.h"
#include "shell/MenuImages.h"
#include "shell/ToolFormControls.h"
#include "shell/ToolWindowServices.h"
#include "shell/render/RenderRoutines.h"

namespace zt {
namespace {

// The layout at 96 DPI: the list with the buttons at its right, and below it the rows of values that keep their
// distance to the bottom edge.
constexpr int kListBottomGap = 136;
// Must stay below kListBottomGap, or the list would cover this row. From the elapsed time down the
// rows are 16 apart (92, 76, 60, 44, 28), so inserting one means shifting the gaps above it.
constexpr int kStatusRowGap = 130;
constexpr int kProgressBarGap = 111;
constexpr int kProgressBarHeight = 14;
constexpr int kElapsedRowGap = 92;
constexpr int kRemainingRowGap = 76;
constexpr int kPixelsRowGap = 60;
constexpr int kSourceRowGap = 44;
constexpr int kDestinationRowGap = 28;
constexpr int kCaptionWidth = 68;

constexpr int kGutter = 45;

// The popup help of the window's controls.
constexpr int kHelpList = 1600;
constexpr int kHelpPause = 1601;
constexpr int kHelpStart = 1602;
constexpr int kHelpAdd = 1603;
constexpr int kHelpDelete = 1604;
constexpr int kHelpProgress = 1605;
constexpr int kHelpStatus = 1606;
constexpr int kHelpElapsed = 1607;
constexpr int kHelpRemaining = 1608;
constexpr int kHelpPixels = 1609;
constexpr int kHelpSource = 1610;
constexpr int kHelpDestination = 1611;

// The file dialogs.
constexpr char kParameterFileTitle[] = "Render Parameter File";
constexpr char kParameterFileFilters[] = "Parameter files (*.zpr *.par);;All files (*)";
constexpr char kFractalTitle[] = "Render Fractal";
constexpr char kFractalFilters[] = "Fractal files (*.zfr);;All files (*)";
constexpr char kRestoreTitle[] = "Restore Job";
constexpr char kRestoreFilters[] = "Render jobs (*.zrj);;All files (*)";
constexpr char kBackupTitle[] = "Backup Job";
constexpr char kBackupFilter[] = "Render job (*.zrj)";

constexpr char kBackupFailed[] = "Could not create a backup copy of the job. The destination drive may be full.";

// Null while there is no configuration manager; Folder then gives an empty path and RememberFolder
// does nothing.
TFolderConfiguration* Folders() { return UIConfigManager() != nullptr ? &UIConfigManager()->Folder() : nullptr; }

std::string Folder(TFolderType type) {
  TFolderConfiguration* folders = Folders();
  return folders != nullptr ? folders->Folders(type) : std::string();
}

// Qt's own open dialog (as every file dialog of the program): the chosen files, none when the user cancels.
std::vector<std::string> RunOpenDialog(QWidget* owner, const char* title, const char* filters, const char* suffix,
                                       TFolderType folder, bool several) {
  QFileDialog dialog(owner, title, QString::fromStdString(Folder(folder)), filters);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(suffix);
  std::vector<std::string> files;
  if (dialog.exec() != QDialog::Accepted) return files;
  for (const QString& file : dialog.selectedFiles()) files.push_back(file.toStdString());
  return files;
}

// Keeps the folder of the chosen File as the folder of Type when the settings ask for it.
void RememberFolder(TFolderType type, const std::string& file) {
  TFolderConfiguration* folders = Folders();
  if (folders == nullptr) return;
  // Only foFractal has a setting of its own here; every other type passed in follows the export
  // setting.
  const bool remember =
      type == TFolderType::foFractal ? folders->RememberFractalFolder() : folders->RememberExportFolder();
  if (remember) folders->SetFolders(type, platform::FolderOf(file));
}

// Formats twice: the first call only measures, the second writes. "Could not restore the job
// '%s'." with "a" measures 30, gets a buffer of 31 for the closing zero, and is cut back to 30.
// The format may hold at most two %s and nothing else. File names and captions belong in the
// arguments, where a percent sign is printed as it is. A failed measurement counts as 0 and gives
// an empty text.
std::string Formatted(const char* format, const std::string& a, const std::string& b = {}) {
  const int size = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
  std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
  text.resize(text.size() - 1);
  return text;
}

void ShowWarning(const std::string& message) {
  AdvMessageDlg(message, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

// The render dialog's ways in, through the registered render dialogs (InstallRenderRoutines registers them); a
// source the dialog cannot read is named in a warning and the next one goes on.
template <class... TArgs>
void AddSource(void (IRenderDialogs::*render)(TArgs...), const std::string& name, const std::string& file = {}) {
  // The method pointer decides the call: a method with one parameter gets the name alone, one with
  // two also the file. The choice has to be made by if constexpr, since the call with the wrong
  // number of arguments would not compile. ERenderSourceError is the only exception caught; others
  // pass to the caller.
  IRenderDialogs* dialogs = Registered<IRenderDialogs>();
  if (dialogs == nullptr) return;
  try {
    if constexpr (sizeof...(TArgs) == 1)
      (dialogs->*render)(name);
    else
      (dialogs->*render)(name, file);
  } catch (const ERenderSourceError& e) {
    ShowWarning(e.what());
  }
}

// A job of the queue found again after the queue may have changed (a dialog was open): its line, or -1.
int FindJob(TRenderManager& queue, const TRenderJob* job, std::int32_t id) {
  // The caller must hold the queue's lock. The pointers are compared before the job is read, so a
  // job deleted meanwhile is not touched: no line matches it. The id then tells the old job from a
  // new one that was allocated at the same address.
  for (std::int32_t i = 0; i < queue.Count(); ++i)
    if (queue.Job(i) == job && job->Id() == id) return i;
  return -1;
}

void SetValue(TAdvLabel& label, const std::string& text) {
  const QString caption = QString::fromStdString(text);
  label.SetCaption(caption);
  // The tooltip carries the whole text, which the label itself may have to shorten.
  label.setToolTip(caption);
}

}  // namespace

// Builds the status line from the most specific state down: calculation progress, loading, any
// other busy state as saving, then idle. Set index 2 of 5 at progress 0.4567 reads "Calculating 3
// of 5 (45.67%)", or "Paused 3 of 5 (45.67%)" when the status is not rsCalculating. The last error
// is added whatever the state. UpdateStatus calls this with the queue locked.
std::string RenderJobStatusText(TRenderJob& job) {
  const TRenderJobHeader& settings = job.Settings();
  std::string part;
  if (settings.Mode == TRenderMode::rmParameterFile)
    part = " " + std::to_string(settings.ParameterIndex + 1) + " of " + std::to_string(job.ParameterCount());
  const TRenderStatus status = job.Status();
  std::string text;
  if (job.HasCalculationProgress()) {
    char percent[32];
    std::snprintf(percent, sizeof percent, " (%.2f%%)", job.Timer().Progress() * 100);
    text = (status == TRenderStatus::rsCalculating ? "Calculating" : "Paused") + part + percent;
    if (const std::string frame = job.FrameProgressText(); !frame.empty()) text += " - " + frame;
  } else if (status == TRenderStatus::rsLoading) {
    text = "Loading" + part + "...";
  } else if (status != TRenderStatus::rsIdle) {
    text = "Saving" + part + "...";
  } else {
    // A waiting job shows no set number, only a paused one does.
    text = job.Paused() ? "Paused" + part : "Waiting";
  }
  if (const std::string error = job.LastError(); !error.empty()) text += " - " + error;
  return text;
}

// ---- TRenderToolForm ----

TRenderToolForm::TRenderToolForm(TToolConfig& config, TToolPanel* panel, TRenderManager& queue)
    : TToolForm(config, panel), FQueue(queue), FUpdate(*this, [this] { UpdateList(); }) {
  setObjectName("RenderToolForm");
  setWindowTitle("Render to Disk");
  CreateControls();
  CreateMenus();
  setMinimumSize(ScaledClientSize(*this, kMinClientWidth, kMinClientHeight));
  resize(ScaledClientSize(*this, kClientWidth, kClientHeight));
  FTimer.setInterval(kTimerInterval);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    // A job that fell idle on its own (a pause after an error) turns Pause into Start.
    UpdateActions();
    // Also runs when UpdateActions has just stopped the timer, so the final state of the job still
    // reaches the labels.
    UpdateStatus();
  });
  // Comes after the controls, menus and timer exist, since a notification ends in code that uses
  // them, and before the first UpdateList, so a change made between the two is not missed.
  FQueue.Subscribe(TNotifyEvent::Of<&TRenderToolForm::RenderManagerChanged>(this));
  UpdateList();
}

// Unsubscribing happens in the body, while FUpdate still exists; the members are destroyed only
// after it.
TRenderToolForm::~TRenderToolForm() {
  // Waits for a notification that is running on a job's thread; what it queued dies with the window.
  FQueue.Unsubscribe(TNotifyEvent::Of<&TRenderToolForm::RenderManagerChanged>(this));
}

void TRenderToolForm::CreateControls() {
  // The window is the parent, so Qt deletes the list together with it and the plain pointer needs
  // no delete.
  FList = new TEditListBox(this);
  FList->setObjectName("List");
  // Button 0 shows the kind of job, button 1 the mark of a running one; OnButtonGet below supplies
  // both.
  FList->SetButtonCount(2);
  FList->SetGutter(ScaleDpi(*this, kGutter));
  FList->SetMargin(0);
  FList->SetItemSeparators(true);
  FList->SetImages(MainFormMenuImages());
  SetHelpContext(*FList, kHelpList);

  // Pause and Start share one place; only one of them shows.
  FPauseButton = NewToolButton(*this, "PauseButton", "Pause", kImageRenderPause, kHelpPause);
  FPauseButton->OnClick = [this] { PauseJob(); };
  FStartButton = NewToolButton(*this, "StartButton", "Start", kImageRenderStart, kHelpStart);
  FStartButton->OnClick = [this] { StartJob(); };
  FStartButton->hide();
  FAddButton = NewToolButton(*this, "AddButton", "Add...", kImageRenderAdd, kHelpAdd);
  FAddButton->OnClick = [this] { AddParameterSet(); };
  FDeleteButton = NewToolButton(*this, "DeleteButton", "Delete", kImageDelete, kHelpDelete);
  FDeleteButton->OnClick = [this] { DeleteJob(); };

  // The caption and the value of a row share one help number, so both halves give the same help.
  FStatusLabel = NewToolLabel(*this, "StatusLabel", "Status:", kHelpStatus);
  FStatusValue = NewToolLabel(*this, "StatusValue", {}, kHelpStatus);
  FStatusValue->SetClipStyle(TClipStyle::csEndEllipsis);
  FElapsedLabel = NewToolLabel(*this, "ElapsedLabel", "Elapsed:", kHelpElapsed);
  FElapsedValue = NewToolLabel(*this, "ElapsedValue", {}, kHelpElapsed);
  FRemainingLabel = NewToolLabel(*this, "RemainingLabel", "Remaining:", kHelpRemaining);
  FRemainingValue = NewToolLabel(*this, "RemainingValue", {}, kHelpRemaining);
  FPixelsLabel = NewToolLabel(*this, "PixelsLabel", "Pixels/sec:", kHelpPixels);
  FPixelsValue = NewToolLabel(*this, "PixelsValue", {}, kHelpPixels);
  FSourceLabel = NewToolLabel(*this, "SourceLabel", "Source:", kHelpSource);
  FSourceValue = NewToolLabel(*this, "SourceValue", {}, kHelpSource);
  FSourceValue->SetClipStyle(TClipStyle::csPathEllipsis);
  FDestinationLabel = NewToolLabel(*this, "DestinationLabel", "Destination:", kHelpDestination);
  FDestinationValue = NewToolLabel(*this, "DestinationValue", {}, kHelpDestination);
  FDestinationValue->SetClipStyle(TClipStyle::csPathEllipsis);

  FProgressBar = new QProgressBar(this);
  FProgressBar->setObjectName("ProgressBar");
  FProgressBar->setRange(0, 100);
  FProgressBar->setTextVisible(false);
  SetHelpContext(*FProgressBar, kHelpProgress);

  // UpdateList blocks this signal while it changes the rows and calls the two updates itself.
  // OnClick below covers a click on the row that is already current, which changes no row.
  connect(FList, &QListWidget::currentRowChanged, this, [this] {
    UpdateActions();
    UpdateStatus();
  });
  FList->OnClick = [this](TEditListBox&) {
    UpdateActions();
    UpdateStatus();
  };
  FList->OnButtonGet = [this](TEditListBox&, int item, int button, int& imageIndex, bool& enabled) {
    enabled = true;
    TLockGuard guard(FQueue);
    // The list can still have rows for jobs that have left the queue, because its update is only
    // posted; such a row keeps the image index it came with.
    if (item < 0 || item >= FQueue.Count()) return;
    TRenderJob& job = *FQueue.Job(item);
    if (button == 0)
      imageIndex = job.Settings().Mode == TRenderMode::rmParameterFile ? kImageRenderParameterFile
                                                                        : kImageRenderParameters;
    else
      imageIndex = job.Status() != TRenderStatus::rsIdle ? kImageRenderRunning : -1;
  };
  FList->OnEditing = [](TEditListBox&, QString&, bool& allowEdit) { allowEdit = false; };
  FList->OnStartDrag = [this](std::unique_ptr<TDragObject>& object) {
    // The object names its list, by which IsJobDrag recognises a job's drag.
    object = std::make_unique<TRenderDragObject>(FList);
  };
  FList->OnDragOver = [this](const TDragSource& source, QPoint point, TDragState state, bool& accept) {
    // Two kinds of drag are taken: a job of this list, which changes its place, and browser items
    // of the fractal or parameter type, which are added. Others are refused.
    if (IsJobDrag(source)) {
      const int row = FList->ItemAtPos(point);
      // Qt sends no moves to a widget that refused the drag's entry, and a job's drag enters over its own line:
      // the entry is taken, the line under the mouse decides from the first move on.
      accept = state == TDragState::dsDragEnter || (row >= 0 && row != FList->ItemIndex());
      return;
    }
    const auto* browse = dynamic_cast<const IBrowseDragData*>(source.Object);
    const TFileType* kind = browse != nullptr ? browse->DragType() : nullptr;
    accept = kind != nullptr && !browse->Items().empty() &&
             (kind->Id() == TFileTypeId::fiFractal || kind->Id() == TFileTypeId::fiParameters);
  };
  FList->OnDragDrop = [this](const TDragSource& source, QPoint point) {
    if (IsJobDrag(source)) {
      // The dragged job is taken to be the selected row; the drag object itself carries no index
      // here. A drop outside the rows or on the same row does nothing.
      const int from = FList->ItemIndex();
      const int to = FList->ItemAtPos(point);
      if (from >= 0 && to >= 0 && from != to) MoveJob(from, to);
      return;
    }
    if (const auto* browse = dynamic_cast<const IBrowseDragData*>(source.Object)) DropBrowserItems(*browse);
  };
  FDeleteButton->OnDragOver = [this](const TDragSource& source, QPoint, TDragState, bool& accept) {
    accept = IsJobDrag(source);
  };
  // The click reaches DeleteJob, which acts on the selected job. The call is posted to the button,
  // so Qt drops it if the button is destroyed first.
  FDeleteButton->OnDragDrop = [this](const TDragSource& source, QPoint) {
    // The question waits until the drag has ended: a modal loop inside the drop would run under the list's drag.
    if (IsJobDrag(source))
      QMetaObject::invokeMethod(FDeleteButton, [this] { FDeleteButton->Click(); }, Qt::QueuedConnection);
  };
}

// Builds the list's popup menu and the Add button's menu, which offer the same add and restore
// commands under different object names. The items kept in fields are those that UpdateActions
// shows, hides or enables later.
void TRenderToolForm::CreateMenus() {
  constexpr char kParametersHint[] = "Adds a parameter set to the queue of render jobs.";
  constexpr char kFractalHint[] = "Adds a fractal file (*.zfr) to the queue of render jobs.";
  constexpr char kParameterFileHint[] = "Adds a parameter file (*.zpr) to the queue of render jobs.";
  constexpr char kRestoreHint[] = "Restores a previously backed up render job.";
  using F = TRenderToolForm;

  FListMenu = new QMenu(this);
  FListMenu->setObjectName("ListMenu");
  FPauseItem = &NewMenuItem(*FListMenu, "PauseItem", "&Pause", "Pauses the selected render job.", kImageRenderPause,
                            &F::PauseJob);
  FStartItem = &NewMenuItem(*FListMenu, "StartItem", "&Start", "Starts or resumes the selected render job.",
                            kImageRenderStart, &F::StartJob);
  FListMenu->addSeparator();
  QMenu* add = FListMenu->addMenu("&Add");
  add->setObjectName("AddItem");
  add->menuAction()->setObjectName("AddItem");
  add->menuAction()->setStatusTip("Adds a new job.");
  if (TAdvImageList* images = MainFormMenuImages()) add->menuAction()->setIcon(images->Icon(kImageRenderAdd));
  NewMenuItem(*add, "ListAddParametersItem", "Parameter &Set...", kParametersHint, kImageRenderParameters,
              &F::AddParameterSet);
  NewMenuItem(*add, "ListAddFractalItem", "&Fractal...", kFractalHint, -1, &F::AddFractal);
  add->addSeparator();
  NewMenuItem(*add, "ListAddParameterFileItem", "&Parameter File...", kParameterFileHint, kImageRenderParameterFile,
              &F::AddParameterFile);
  add->addSeparator();
  NewMenuItem(*add, "RestoreItem", "&Restore Job...", kRestoreHint, -1, &F::RestoreJob);
  FDeleteItem = &NewMenuItem(*FListMenu, "DeleteItem", "&Delete", "Deletes the selected job.", kImageDelete,
                             &F::DeleteJob);
  FMoveUpItem = &NewMenuItem(*FListMenu, "MoveUpItem", "Move &Up",
                             "Moves the selected job up, so it will be rendered sooner.", -1, &F::MoveUp);
  FMoveDownItem = &NewMenuItem(*FListMenu, "MoveDownItem", "Move D&own",
                               "Moves the selected job down, so it will be rendered later.", -1, &F::MoveDown);
  FListMenu->addSeparator();
  FBackupItem = &NewMenuItem(*FListMenu, "BackupItem", "&Backup Job...", "Creates a backup copy of the selected job.",
                             -1, &F::BackupJob);
  FList->SetPopupMenu(FListMenu);

  FAddMenu = new QMenu(this);
  FAddMenu->setObjectName("AddMenu");
  QAction& parameters = NewMenuItem(*FAddMenu, "AddParametersItem", "Add Parameter &Set...", kParametersHint,
                                    kImageRenderParameters, &F::AddParameterSet);
  // Matches the Add button's own click, which also runs AddParameterSet.
  FAddMenu->setDefaultAction(&parameters);
  NewMenuItem(*FAddMenu, "AddFractalItem", "Add &Fractal...", kFractalHint, -1, &F::AddFractal);
  FAddMenu->addSeparator();
  NewMenuItem(*FAddMenu, "AddParameterFileItem", "Add &Parameter File...", kParameterFileHint,
              kImageRenderParameterFile, &F::AddParameterFile);
  FAddMenu->addSeparator();
  NewMenuItem(*FAddMenu, "AddRestoreItem", "&Restore Job...", kRestoreHint, -1, &F::RestoreJob);
  FAddButton->SetMenu(FAddMenu);
}

QAction& TRenderToolForm::NewMenuItem(QMenu& menu, const char* name, const char* caption, const char* hint,
                                      int imageIndex, void (TRenderToolForm::*command)()) {
  QAction& action = NewToolMenuItem(menu, *this, name, caption, imageIndex, [this, command] { (this->*command)(); });
  action.setStatusTip(hint);
  return action;
}

// Comparing the control keeps out a job drag that began in another list, whose rows would not be
// the rows of this one.
bool TRenderToolForm::IsJobDrag(const TDragSource& source) const {
  const auto* object = dynamic_cast<const TRenderDragObject*>(source.Object);
  return object != nullptr && object->Control() == FList;
}

void TRenderToolForm::resizeEvent(QResizeEvent* event) {
  TToolForm::resizeEvent(event);
  LayOut();
}

void TRenderToolForm::showEvent(QShowEvent* event) {
  TToolForm::showEvent(event);
  UpdateList();
}

void TRenderToolForm::LayOut() {
  TListWindowLayout layout(*this, kListBottomGap, kCaptionWidth);
  layout.PlaceList(*FList);
  layout.PlaceButton(*FPauseButton, 0);
  // Both buttons take place 0, so swapping them moves nothing else in the window.
  FStartButton->setGeometry(FPauseButton->geometry());
  layout.PlaceButton(*FAddButton, 1);
  layout.PlaceButton(*FDeleteButton, 2);
  // The captions keep their whole text in the program's font; the values start after the widest one.
  for (const TAdvLabel* caption :
       {FStatusLabel, FElapsedLabel, FRemainingLabel, FPixelsLabel, FSourceLabel, FDestinationLabel})
    layout.WidenCaptions(caption->sizeHint().width());
  // Rows are placed only after the loop above has widened the caption column, because each row's
  // value starts where that column ends.
  layout.PlaceRow(*FStatusLabel, *FStatusValue, kStatusRowGap);
  layout.PlaceAcrossRows(*FProgressBar, kProgressBarGap, kProgressBarHeight);
  layout.PlaceRow(*FElapsedLabel, *FElapsedValue, kElapsedRowGap);
  layout.PlaceRow(*FRemainingLabel, *FRemainingValue, kRemainingRowGap);
  layout.PlaceRow(*FPixelsLabel, *FPixelsValue, kPixelsRowGap);
  layout.PlaceRow(*FSourceLabel, *FSourceValue, kSourceRowGap);
  layout.PlaceRow(*FDestinationLabel, *FDestinationValue, kDestinationRowGap);
}

// The selected row, but only when the queue still has a job at that index, else -1. Callers hold
// the queue's lock, so that the result still fits when they use it.
int TRenderToolForm::ValidSelection() const {
  const int index = FList->ItemIndex();
  return index >= 0 && index < FQueue.Count() ? index : -1;
}

// May run on a job's thread, so it touches no control and only posts the update.
void TRenderToolForm::RenderManagerChanged(TObject*) { FUpdate.Post(); }

// Brings the rows in line with the queue. With an unchanged count only differing captions are
// rewritten, which also covers moved jobs and keeps the selection; with another count the list is
// rebuilt. Both the selection and the row count are read before the list is cleared.
void TRenderToolForm::UpdateList() {
  FList->CancelEdit();
  int index = FList->ItemIndex();
  {
    TLockGuard guard(FQueue);
    const int count = FQueue.Count();
    if (FList->Count() == count) {
      for (int i = 0; i < count; ++i) {
        const QString caption = QString::fromStdString(FQueue.Job(i)->Settings().Caption);
        if (FList->item(i)->text() != caption) FList->item(i)->setText(caption);
      }
      // The running marks may have changed.
      FList->viewport()->update();
    } else {
      const bool grew = count > FList->Count();
      // Clearing and filling would otherwise send currentRowChanged and run the updates on a
      // half-filled list.
      const QSignalBlocker quiet(FList);
      FList->setUpdatesEnabled(false);
      FList->clear();
      for (int i = 0; i < count; ++i) FList->addItem(QString::fromStdString(FQueue.Job(i)->Settings().Caption));
      FList->setUpdatesEnabled(true);
      // A job that started at once (the queue had nothing running) is the one the user wants to see.
      if (grew && FQueue.Job(count - 1)->Status() != TRenderStatus::rsIdle) index = count - 1;
    }
    // Keeps the selection within the rows: with row 4 selected and one of five jobs deleted, 4
    // becomes 3, and no selection (-1) becomes row 0. An empty queue must be left out, since clamp
    // needs an upper limit not below the lower one.
    if (count > 0) {
      const QSignalBlocker quiet(FList);
      FList->SetItemIndex(std::clamp(index, 0, count - 1));
    }
  }
  // Needed here because the blocked signal did not trigger them. Both take the lock themselves.
  UpdateActions();
  UpdateStatus();
}

// Collects what it needs under the lock and sets the controls after releasing it.
void TRenderToolForm::UpdateActions() {
  bool valid = false;
  bool active = false;
  int index = -1;
  int count = 0;
  {
    TLockGuard guard(FQueue);
    index = ValidSelection();
    count = FQueue.Count();
    valid = index >= 0;
    active = valid && FQueue.Job(index)->Status() != TRenderStatus::rsIdle;
  }
  // Start shows only for a selected idle job. Without a selection Pause shows, but disabled.
  const bool pauseVisible = active || !valid;
  FPauseItem->setVisible(pauseVisible);
  FPauseItem->setEnabled(valid);
  FStartItem->setVisible(!pauseVisible);
  FDeleteItem->setEnabled(valid);
  FBackupItem->setEnabled(valid);
  FMoveUpItem->setEnabled(valid && index > 0);
  // With three jobs, index 2 fails 2 < 2 and cannot move down, while index 1 can move both ways.
  FMoveDownItem->setEnabled(valid && index < count - 1);
  FPauseButton->setVisible(pauseVisible);
  FPauseButton->setEnabled(valid);
  FStartButton->setVisible(!pauseVisible);
  FDeleteButton->setEnabled(valid);
  // Together the two conditions mean that the selected job is active, the only case in which the
  // values change by themselves.
  if (valid && pauseVisible) {
    // Starting a running timer would begin its interval again, so frequent notifications could
    // keep putting off the next tick.
    if (!FTimer.isActive()) FTimer.start();
  } else {
    FTimer.stop();
  }
}

// Holds the lock to the end, because the job and its timer are used by reference throughout.
void TRenderToolForm::UpdateStatus() {
  TLockGuard guard(FQueue);
  const int index = ValidSelection();
  const bool valid = index >= 0;
  for (TAdvLabel* caption :
       {FStatusLabel, FElapsedLabel, FRemainingLabel, FPixelsLabel, FSourceLabel, FDestinationLabel})
    caption->setEnabled(valid);
  if (!valid) {
    for (TAdvLabel* value :
         {FStatusValue, FElapsedValue, FRemainingValue, FPixelsValue, FSourceValue, FDestinationValue})
      SetValue(*value, {});
    FProgressBar->setValue(0);
    return;
  }
  TRenderJob& job = *FQueue.Job(index);
  SetValue(*FStatusValue, RenderJobStatusText(job));
  // QProgressBar ignores a value outside its range, so without the clamp 101 would leave the bar
  // where it was.
  FProgressBar->setValue(std::clamp(job.Progress(), 0, 100));
  TRenderTimer& timer = job.Timer();
  SetValue(*FElapsedValue, timer.ElapsedText());
  SetValue(*FRemainingValue, timer.RemainingText());
  char speed[64];
  std::snprintf(speed, sizeof speed, "%.2f", timer.PixelsPerSec());
  SetValue(*FPixelsValue, speed);
  SetValue(*FSourceValue, job.Settings().Source);
  SetValue(*FDestinationValue, EncodeSpecialFolderPath(job.Settings().Destination));
}

// Updates the list at once instead of waiting for the posted update, since a job just added may
// not have a row yet. An index without a row leaves the selection that UpdateList made.
void TRenderToolForm::SelectJob(int index) {
  UpdateList();
  if (index >= 0 && index < FList->Count()) FList->SetItemIndex(index);
  UpdateActions();
  UpdateStatus();
}

// ---- Commands ----

void TRenderToolForm::PauseJob() {
  {
    // One lock covers finding the selected job and pausing it, so the index cannot come to mean
    // another job in between.
    TLockGuard guard(FQueue);
    if (const int index = ValidSelection(); index >= 0) FQueue.Pause(index);
  }
  // Swaps Pause for Start if the job is idle by now; if it is still active, the timer does this
  // later.
  UpdateList();
}

void TRenderToolForm::StartJob() {
  {
    TLockGuard guard(FQueue);
    if (const int index = ValidSelection(); index >= 0) FQueue.Start(index);
  }
  UpdateList();
}

// Remembers the job by pointer and id instead of by index, since jobs may move or disappear while
// the question is open. FindJob looks it up again afterwards, and if it has left the queue nothing
// is deleted.
void TRenderToolForm::DeleteJob() {
  TRenderJob* job = nullptr;
  std::int32_t id = 0;
  std::string caption;
  {
    TLockGuard guard(FQueue);
    const int index = ValidSelection();
    if (index < 0) return;
    job = FQueue.Job(index);
    id = job->Id();
    caption = job->Settings().Caption;
  }
  // The queue stays unlocked while the user answers: a job that finishes meanwhile must not wait for the answer.
  if (AdvMessageDlg(Formatted("Are you sure you want to delete the job '%s'?", caption), TMsgDlgType::mtConfirmation,
                    {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  {
    TLockGuard guard(FQueue);
    if (const int index = FindJob(FQueue, job, id); index >= 0) FQueue.Delete(index);
  }
  UpdateList();
}

void TRenderToolForm::MoveUp() {
  // Held through MoveJob, whose UpdateList locks the queue again, so this relies on a lock that
  // one thread can take more than once.
  TLockGuard guard(FQueue);
  if (const int index = ValidSelection(); index > 0) MoveJob(index, index - 1);
}

void TRenderToolForm::MoveDown() {
  TLockGuard guard(FQueue);
  if (const int index = ValidSelection(); index >= 0 && index < FQueue.Count() - 1) MoveJob(index, index + 1);
}

void TRenderToolForm::MoveJob(int from, int to) {
  FQueue.Move(from, to);
  // Selects the target line, so the selection follows the job and repeated moves carry the same
  // one along.
  SelectJob(to);
}

// As in DeleteJob, the job is looked up again after the dialog, because its index may have changed
// while the user chose a file.
void TRenderToolForm::BackupJob() {
  TRenderJob* job = nullptr;
  std::int32_t id = 0;
  {
    TLockGuard guard(FQueue);
    const int index = ValidSelection();
    if (index < 0) return;
    job = FQueue.Job(index);
    id = job->Id();
  }
  TSaveDialogRequest request;
  request.Title = kBackupTitle;
  request.Filters = {kBackupFilter};
  request.DefaultSuffixes = {"zrj"};
  request.Folder = Folder(TFolderType::foExport);
  const std::optional<TSaveDialogAnswer> answer = RunSaveDialog(this, request);
  if (!answer) return;
  RememberFolder(TFolderType::foExport, answer->FileName);
  try {
    TLockGuard guard(FQueue);
    if (const int index = FindJob(FQueue, job, id); index >= 0) FQueue.Backup(index, answer->FileName);
  } catch (const std::exception&) {
    // The guard inside the try block is already gone here, so the queue is not locked while the
    // warning is open.
    ShowWarning(kBackupFailed);
  }
}

void TRenderToolForm::AddParameterSet() {
  std::string fileName, entry;
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  // Fills in the file and the entry; when it returns false, nothing is added.
  if (dialogs != nullptr && dialogs->BrowseForEntry(TFileTypeId::fiParameters, fileName, entry))
    AddSource(&IRenderDialogs::RenderParameterEntry, entry, fileName);
}

void TRenderToolForm::AddFractal() {
  const std::vector<std::string> files =
      RunOpenDialog(this, kFractalTitle, kFractalFilters, "zfr", TFolderType::foFractal, true);
  if (files.empty()) return;
  RememberFolder(TFolderType::foFractal, files.front());
  // The files are taken one after the other, each with its own modal dialog; one that cannot be
  // read costs a warning and the rest still follow.
  for (const std::string& file : files) AddSource(&IRenderDialogs::RenderFractalFile, file);
}

void TRenderToolForm::AddParameterFile() {
  const std::vector<std::string> files =
      RunOpenDialog(this, kParameterFileTitle, kParameterFileFilters, "zpr", TFolderType::foParameters, true);
  for (const std::string& file : files) AddSource(&IRenderDialogs::RenderParameterFile, file);
}

void TRenderToolForm::RestoreJob() {
  const std::vector<std::string> files =
      RunOpenDialog(this, kRestoreTitle, kRestoreFilters, "zrj", TFolderType::foExport, false);
  if (files.empty()) return;
  RememberFolder(TFolderType::foExport, files.front());
  // Answering No also ends here, as a false result that needs no message; only exceptions lead to
  // the warning.
  try {
    RestoreRenderJob(files.front());
  } catch (const std::exception&) {
    ShowWarning(Formatted("Could not restore the job '%s'.", files.front()));
  }
}

// When entries are dragged, the container is the file that holds them; otherwise it is a folder
// and the items are the names of files in it.
void TRenderToolForm::DropBrowserItems(const IBrowseDragData& data) {
  const std::vector<std::string>& items = data.Items();
  if (data.DragEntries()) {
    const std::string& file = data.Container();
    if (SameTextAscii(std::filesystem::path(file).extension().string(), ".zfr")) {
      // A fractal file is added once as a whole, however many items were dragged from it.
      AddSource(&IRenderDialogs::RenderFractalFile, file);
    } else {
      for (const std::string& entry : items) AddSource(&IRenderDialogs::RenderParameterEntry, entry, file);
    }
    return;
  }
  const bool parameters = data.DragType() != nullptr && data.DragType()->Id() == TFileTypeId::fiParameters;
  // Both methods have the same signature, so one pointer can hold either and AddSource uses its
  // one-argument call. The list accepts just the two types, so what is not a parameter file is a
  // fractal file.
  const auto render = parameters ? &IRenderDialogs::RenderParameterFile : &IRenderDialogs::RenderFractalFile;
  for (const std::string& item : items) AddSource(render, JoinPath(data.Container(), item));
}

// ---- the program's window ----

TRenderToolForm* RenderQueueWindow() {
  TMainForm* main = TMainForm::Instance();
  if (main == nullptr) return nullptr;
  TToolManager& tools = main->ToolManager();
  // Ends at the first tool of the render class. The cast gives null when that tool has no form or
  // one of another type, so callers must test the result.
  for (int i = 0; i < tools.ToolCount(); ++i)
    if (TToolConfig& tool = tools.Tools(i); tool.FormClassName() == ToolClassName(TToolKind::tkRender))
      return dynamic_cast<TRenderToolForm*>(tool.Form());
  return nullptr;
}

// Reads the header first, so the question can name the caption and the destination before the
// queue is changed. False means that the user declined; exceptions from reading or restoring pass
// to the caller.
bool RestoreRenderJob(const std::string& fileName) {
  TRenderJobHeader header;
  TRenderBackup::ReadHeader(fileName, header);
  const std::string destination = EncodeSpecialFolderPath(header.Destination);
  if (AdvMessageDlg(Formatted("Restore the job '%s'? It will write to '%s'.", header.Caption, destination),
                    TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return false;
  TRenderManager& queue = RenderManager();
  int index = -1;
  {
    // A job finishing meanwhile would move the restored one's line.
    TLockGuard guard(queue);
    queue.Restore(fileName);
    // Takes the restored job to be the last in the queue, which holds only while the same lock
    // covers both steps.
    index = queue.Count() - 1;
  }
  ShowRenderQueueWindow();
  // Without a main window or a render tool there is nothing to select, and the job is restored all
  // the same.
  if (TRenderToolForm* window = RenderQueueWindow()) window->SelectJob(index);
  return true;
}

std::unique_ptr<TToolForm> TRenderToolWindowClass::Create(TToolConfig& config, TToolPanel* panel) {
  // The window keeps a reference to the queue and unsubscribes in its destructor, so the queue
  // must outlive it.
  auto form = std::make_unique<TRenderToolForm>(config, panel, RenderManager());
  form->AfterConstruction();
  return form;
}

void InstallRenderToolWindow() {
  // Static, because its address is handed out and has to stay valid after this function returns.
  static TRenderToolWindowClass windowClass;
  SetToolWindowClass(TToolKind::tkRender, &windowClass);
}

}  // namespace zt
