#pragma once
// The "Compiler Messages" tool window: the messages of the program's error manager. It lists the warnings and
// errors of the last compilation of the entry attached to the manager (typically the formula open in an editor
// window), a status row saying whether that compilation succeeded, and the run-time messages compiled formulas
// reported while calculating (print output and run-time errors). From a row the user jumps to its source in the
// formula editor or opens the help page of its code; the run-time messages can be copied and cleared. The window
// shows itself when a rebuild leaves more than one row and, with the general setting "HideMsgUponSuccess", hides
// after a compilation without problems.
//
// Made by the tool manager from the shell's Compiler Messages slot; it never docks in a fractal window.
//
// Threads: the error manager notifies on whichever thread reported. On the main thread the list is rebuilt at
// once; from other threads the window's relay posts one call to the main thread, which starts a single-shot timer
// whose tick rebuilds, so a flood of worker messages costs at most one rebuild per timer interval. Everything else
// runs on the main thread; every read of the manager's messages holds its lock and is bounded by its count.

#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "controls/settings/FormPlacement.h"
#include "controls/toolwindows/ToolForm.h"
#include "formula/CompilerMessages.h"

class QAction;
class QMenu;
class QTreeView;

namespace zt {

class TAdvImageList;
class TAdvSpeedButton;
class TErrorManagerRelay;
class TObject;

enum class TMessagesToolFormStatus { msNothing, msSuccess, msError };

// The state images of the rows. Rows with an image of kFirstStatusImage or more are status rows that no command
// acts on.
enum TMessageImage : int { miError, miWarning, miRunTimeMessage, miSuccess, miFailed };
inline constexpr int kFirstStatusImage = miSuccess;
inline constexpr int kMessageImageCount = 5;

// The help page of a message's code: "Html/writing/reference/warnings/<name>.html" for a warning,
// ".../errors/<name>.html" for an error or a run-time error, the name being the code's own without its two-letter
// prefix; empty for print output, which has no code.
std::string MessageHelpTopic(const TCompilerMessage& message);

class TMessagesToolForm : public TToolForm, public IFormBorderStyle {
 public:
  // The client size at 96 DPI, and the smallest.
  static constexpr int kClientWidth = 420;
  static constexpr int kClientHeight = 130;
  static constexpr int kMinClientWidth = 233;
  static constexpr int kMinClientHeight = 90;
  // At most this many of the manager's messages are listed.
  static constexpr int kMaxMessageRows = 10000;
  // Coalesces the notifications from other threads.
  static constexpr int kTimerInterval = 250;  // ms
  // The model role of a row's image index.
  static constexpr int kImageRole = 0x0100;  // Qt::UserRole

  TMessagesToolForm(TToolConfig& config, TToolPanel* panel);
  ~TMessagesToolForm() override;

  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

  QTreeView& List() const { return *FList; }
  int RowCount() const;
  QString RowCaption(int row) const;
  int RowImage(int row) const;
  // The focused row; -1 without one.
  int FocusedRow() const;
  TMessagesToolFormStatus Status() const { return FStatus; }
  // The status row; -1 when there is none.
  int StatusIndex() const { return FStatusIndex; }
  // The rows of the last rebuild that count as problems: warnings, errors and run-time errors.
  int CompilerMessages() const { return FCompilerMessages; }
  // Rebuilds so far.
  int RebuildCount() const { return FRebuildCount; }
  const QTimer& Timer() const { return FTimer; }
  TErrorManagerRelay& Relay() const { return *FRelay; }

  TAdvSpeedButton& TraceButton() const { return *FTraceButton; }
  TAdvSpeedButton& HelpButton() const { return *FHelpButton; }
  TAdvSpeedButton& ClearButton() const { return *FClearButton; }
  QMenu& PopupMenu() const { return *FPopupMenu; }
  QAction& TraceItem() const { return *FTraceItem; }
  QAction& HelpItem() const { return *FHelpItem; }
  QAction& CopyItem() const { return *FCopyItem; }
  QAction& ClearItem() const { return *FClearItem; }

  // Fills the rows from the error manager (under its lock, reusing rows), focuses the last error (else the first
  // row) and shows the window when more than one row remains.
  void RebuildList();

  // Go to Source (also the double click): opens the focused message's file in an editor window with the caret at
  // its position; a message without a file opens its help instead.
  void TraceItemClick();
  // Help on Error: the help page of the focused message's code.
  void HelpItemClick();
  // The texts of all run-time messages, each followed by CR LF, on the clipboard as plain text.
  void CopyItemClick();
  // Clears the run-time messages through the error manager (this never hides the window).
  void ClearItemClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TRows;

  void CreateControls();
  void LayOut();
  void UpdateButtons();
  // The rebuild a notification on the main thread asks for, then the hiding after a compilation without problems.
  void ManagerChanged();
  void ConfigChanged(TObject* sender);
  // The message of the focused row, read under the manager's lock; nothing on a status row or a message index the
  // manager no longer has.
  std::optional<TCompilerMessage> FocusedMessage() const;

  std::unique_ptr<TRows> FRows;
  std::unique_ptr<TAdvImageList> FButtonImages;
  QTreeView* FList;  // children of the form
  TAdvSpeedButton* FTraceButton;
  TAdvSpeedButton* FHelpButton;
  TAdvSpeedButton* FClearButton;
  QMenu* FPopupMenu;
  QAction* FTraceItem;
  QAction* FHelpItem;
  QAction* FCopyItem;
  QAction* FClearItem;
  QTimer FTimer;
  std::unique_ptr<TErrorManagerRelay> FRelay;
  bool FClearingMessages = false;
  int FCompilerMessages = 0;
  TMessagesToolFormStatus FStatus = TMessagesToolFormStatus::msNothing;
  int FStatusIndex = -1;
  int FRebuildCount = 0;
};

// Registers the window's class for the Compiler Messages tool window.
void InstallMessagesToolWindow();

}  // namespace zt
