#pragma once
// The fractal window: a top-level document window that owns one interactive fractal document and shows its merged
// image in a display panel inside a scroll box, with a dock bar for the tool windows at its right edge and the
// animation bar below the image. It tells the fractal manager when it becomes active and when its document
// changes, asks about saving when it closes, and duplicates its document into a new window.
//
// Made with CreateDocumentForm<TFractalForm>(), or CreateDocumentForm<TFractalForm>(formulaFile, formulaEntry) for a
// new fractal whose first layer starts with that formula. The window deletes itself when closed. It owns its
// document, its animation bar and its display part; the fractal manager, the clipboard service and the settings are
// global services it subscribes to and leaves again when destroyed.
//
// Main thread only.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/Eyedropper.h"
#include "foundation/desktop/DesktopServices.h"
#include "shell/DocumentForm.h"
#include "shell/EditorServices.h"
#include "shell/fractal/FractalProgress.h"

class QEvent;
class QMimeData;
class QTimer;

namespace zt {

class TAdvDockBar;
class TAdvPanel;
class TAdvScrollDisplay;
class TAdvToolBar;
class TFractalCommands;
class TFullScreenForm;
class TFractalDisplay;
class TFractalInteraction;
class TInteractiveFractal;
class TObject;
class TToolForm;

// The mouse mode, one value shared by every fractal window.
enum class TAdjustStatus { adjNone, adjInitSelect, adjSelect, adjInitAction, adjPerformingAction, adjSwitch };

class TFractalForm : public TDocumentForm, public IFileHistoryFlagsOwner, public IEyedropperSurface {
 public:
  // The progress timer's interval in milliseconds; the status texts and the task bar follow every fourth tick.
  static constexpr int kTimerInterval = 250;
  static constexpr int kTicksPerReport = 4;
  // A finished calculation longer than this (in days: one minute) ends with the completion sound.
  static constexpr double kSoundMinimumElapsed = 1.0 / 1440;
  // The status bar's panel with the progress bar while the image is not finished.
  static constexpr int kProgressPanel = 5;

  // The undo step of a new window's first state.
  static constexpr const char* kNewFractalText = "New Fractal";
  // The undo step that fills a duplicate.
  static constexpr const char* kDuplicateText = "Duplicate";
  static constexpr const char* kToolBarSetting = "Fractal\\ToolBar";

  TFractalForm();
  // A new fractal whose first layer uses the formula Entry of FormulaFile; when that cannot be attached the window
  // keeps the default formula, silently.
  TFractalForm(std::string formulaFile, std::string formulaEntry);
  ~TFractalForm() override;

  TInteractiveFractal& Fractal() const { return *FFractal; }
  // nullptr while the window is being destroyed.
  TInteractiveFractal* FractalOrNull() const { return FFractal.get(); }

  // Where the document came from: the fractal file it was opened from or saved to, or the parameter entry; new,
  // pasted and default fractals have neither.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string value) { FFileName = std::move(value); }
  const std::string& ParameterFileName() const { return FParameterFileName; }
  const std::string& ParameterEntry() const { return FParameterEntry; }
  void SetParameterEntry(std::string fileName, std::string entry);
  // The untouched default fractal of the start-up action, which the next opened document may reuse; cleared by
  // the first recorded change.
  bool IsStartupDefaultFractal() const { return FIsStartupDefaultFractal; }
  void SetIsStartupDefaultFractal(bool value) { FIsStartupDefaultFractal = value; }

  // The image settings of a new fractal (the default size unless the image follows the window; anti-aliasing,
  // resolution and gamma); before every load into an existing window.
  void ResetFractalToDefault();
  // Once the current message is handled: the document's undo history starts afresh, the document counts as not
  // modified and records changes. After creating a window and after loading into a reused one.
  void PostHistoryReset();

  // The image size follows the window size (stored in the settings).
  bool ResizeWithWindow() const;
  void SetResizeWithWindow(bool value);
  // Live resizing keeps the image's aspect (stored in the settings).
  bool MaintainAspect() const;
  void SetMaintainAspect(bool value);
  // A drag over the display would be accepted: the display shows a frame.
  bool DropTarget() const;
  void SetDropTarget(bool value);
  bool ShowAnimationBar() const { return FShowAnimationBar; }
  // Shows or hides the animation bar; the window grows or shrinks by its height unless maximized.
  void SetShowAnimationBar(bool value);
  bool CrossCursor() const { return FCrossCursor; }
  void SetCrossCursor(bool value);
  // The display's cursor outside Select mode.
  Qt::CursorShape DefaultCursor() const { return FDefaultCursor; }
  // The mouse mode (one value for all fractal windows). Setting it ends an eyedropper's pick and Select mode, and
  // shows or hides this window's selection box and Fractal Mode tool.
  static TAdjustStatus Status();
  void SetStatus(TAdjustStatus value);
  // The mouse, the keys, the selection box and the eyedropper of this window (FractalInteraction.cpp).
  TFractalInteraction& Interaction() const { return *FInteraction; }
  // The window's menu, popup and tool-bar commands (FractalCommands.cpp).
  TFractalCommands& Commands() const { return *FCommands; }
  // The Full Screen command: shows the image alone on this window's monitor until the view is closed (Esc, Ctrl+F
  // or the command again), then gives the window its display and the image its size back (FullScreenForm.cpp).
  void FullScreen();
  bool FullScreenShown() const { return FFullScreenForm != nullptr; }
  bool TrackMouse(QPoint screenPoint) override;

  // The display panel in use.
  TAdvPanel& Display() const;
  // How the document's image is shown and sized.
  TFractalDisplay& DisplayPart() const { return *FDisplayPart; }
  TAdvScrollDisplay& ScrollBox() const { return *FScrollBox; }
  TAdvDockBar& FractalDockBar() const { return *FDockBar; }
  // The animation bar; nullptr when the program has none.
  QWidget* AnimationBar() const { return FAnimationBar; }

  // A copy of this window's document, with every layer's calculated data, in a new window "Copy of ...".
  void Duplicate() override;
  TAdvDockBar* GetDockBar() const override { return FDockBar; }
  TAdvToolBar* GetToolBar() const override { return FToolBar; }
  // Save, Save As, Save a Copy (FractalFormFiles.cpp): false when the user cancels the file dialog.
  bool SaveDocument(TSaveToFileOptions options) override;
  // Saves the document as an entry of a parameter file, chosen through the browser's save dialog.
  void SaveParametersItemClick();
  // Exports the image in a format chosen in the file dialog, with the exporter's default settings.
  void ExportImageItemClick();
  // Copy and Copy Formulas: the parameters as one entry, or with the formula entries they use, as clipboard text.
  void CopyParameters();
  void CopyFormulasItemClick();
  // Copy Image: the finished picture as a bitmap; nothing while the document is not finished.
  void CopyImageToClipboard();
  // Paste: the clipboard's parameter text replaces the document as one undo step "Paste".
  void PasteItemClick();
  // Drops on the display (FractalFormDrops.cpp): fractal files and parameter entries of a browser, and layers of
  // another window's Layers list.
  bool DisplayDragOver(const QMimeData* source) const;
  void DisplayDragDrop(const QMimeData* source);
  // With "SaveWhenClosing", a modified document asks whether to save it; the file history records the closing.
  bool CloseQuery() override;
  void ShowHelp() override;
  void CreateStatusPanels() override;
  // The status bar's texts for the mouse mode, the running action or the calculation (FractalFormStatus.cpp).
  void UpdateStatusTexts();
  // What the status bar and the progress timer read of the calculation: the document's, unless a test puts in
  // a double.
  void SetProgressSource(std::unique_ptr<IFractalProgress> source);
  IFractalProgress& Progress() const { return *FProgress; }
  // The timer runs from the document's start of a calculation to the first tick that finds it ended.
  bool ProgressTimerActive() const;
  // The window's identity for the task bar progress.
  TWindowHandle TaskbarHandle() const;
  // The window's title from its document's caption, marked while the document records animation keys.
  void UpdateCaption();

  // IFileHistoryFlagsOwner: bit 0 is ResizeWithWindow.
  std::int32_t GetFlags() override { return ResizeWithWindow() ? 1 : 0; }
  void SetFlags(std::int32_t flags) override;

  // The tool windows that may dock in a fractal window (not Render to Disk, Compiler Messages, Network).
  static bool CanDockTool(const TToolForm& form);

 protected:
  void BuildOwnMenu(TMenuItem& root) override;
  void FormCreate() override;
  bool event(QEvent* event) override;

 private:
  friend class TFractalInteraction;

  void CreateFractal();
  // The undo history starts afresh; the document counts as not modified and records changes.
  void StartHistory();
  // The image takes the size the window settled at after the program asked for one: for a document without
  // changes since its history began, as part of its opening.
  void FollowOwnSize(QSize imageSize);
  void ApplyFractalSettings();
  void FormActivate();
  void FormDeactivate();
  // The progress timer and the calculation's panels (FractalFormStatus.cpp).
  void CreateProgressTimer();
  void ListenForStarts();
  void StopProgressReports();
  void FractalStart();
  void TimerTimer();
  void CreateCalculationPanels();
  void UpdateCalculationTexts();
  // Notification handlers (main thread).
  void FractalChange(TObject* sender);
  void FractalManagerEvent(TObject* sender);
  void ConfigChanged(TObject* sender);
  void ClipboardChanged(TObject* sender);
  // The keys of the popups' commands, which the window's key filter finds.
  void ConnectCommandKeys();
  // The display takes part in drag and drop (FractalFormDrops.cpp).
  void InstallDropSupport(QWidget& display);
  void DropBrowserItems(const IBrowseDragData& data);

  TAdvToolBar* FToolBar;  // children of the form
  TAdvDockBar* FDockBar;
  TAdvScrollDisplay* FScrollBox;
  TAdvPanel* FDefaultDisplay;
  std::unique_ptr<TFractalDisplay> FDisplayPart;
  std::unique_ptr<TFractalInteraction> FInteraction;
  std::unique_ptr<TFractalCommands> FCommands;
  TFullScreenForm* FFullScreenForm = nullptr;  // owned by FullScreen while it runs
  QWidget* FAnimationBar = nullptr;
  bool FCrossCursor = false;
  std::string FCurCaption;
  std::int32_t FCurHeight = 0;
  std::int32_t FCurWidth = 0;
  Qt::CursorShape FDefaultCursor = Qt::ArrowCursor;
  std::string FFileName;
  std::unique_ptr<TInteractiveFractal> FFractal;
  std::string FInitEntry;
  std::string FInitFileName;
  bool FIsStartupDefaultFractal = false;
  std::string FParameterEntry;
  std::string FParameterFileName;
  bool FShowAnimationBar = false;
  std::unique_ptr<IFractalProgress> FProgress;
  QTimer* FTimer = nullptr;  // child of the form
  int FStatusCount = 0;
  // The calculation's panels show a finished image.
  bool FStatusBarFinished = false;
};

}  // namespace zt
