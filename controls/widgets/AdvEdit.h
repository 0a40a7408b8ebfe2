#pragma once
// The single-line and multi-line edits of every window. The edit hands its value to the program (OnInput) only when
// the input is committed (DelayedCommit.h): a delay after the last valid change, on Enter, or when the focus leaves
// it. Text the owner's OnValidate rejects is never committed and is put back to the last committed text on Enter or
// exit. Both edits colour their background by state and show the shared edit menu.
//
// Main thread only.

#include <QColor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <string>

#include "controls/ControlHelp.h"
#include "controls/widgets/DelayedCommit.h"
#include "controls/widgets/EditMenu.h"

namespace zt {

// The background of an edit-like control. With DefaultColor (the default) the palette's Base is the button face
// while the control is disabled or read-only, else the window colour; without it Base is Color.
class TEditBackground {
 public:
  explicit TEditBackground(QWidget& control);
  void SetDefaultColor(bool value);
  QColor Color() const { return FColor; }
  void SetColor(const QColor& value);
  // Applies the colour; the control calls it when its enabled or read-only state changed.
  void Update();
  // Whether Event changed a state the background follows.
  static bool Follows(const QEvent& event);

 private:
  QWidget& FControl;
  bool FDefaultColor = true;
  QColor FColor;
};

class TAdvEdit : public QLineEdit, public IEditCommands, public IHelpTextControl {
 public:
  explicit TAdvEdit(QWidget* parent = nullptr);

  // Sets the text as the program's own: a focused edit schedules a commit as for typing.
  void SetText(const QString& value);
  // Shows a value without committing it.
  void AssignText(const QString& value);

  TEditBackground& Background() { return FBackground; }
  // Commits typed text whose delayed commit is still pending, now.
  void CommitPendingInput();
  // Milliseconds from the last valid change to the commit; 0 commits every change, below 0 only Enter and exit.
  int Delay() const { return FCommit.Delay(); }
  void SetDelay(int value) { FCommit.SetDelay(value); }
  const std::string& HelpText() const override { return FHelpText; }
  void SetHelpText(const std::string& value) { FHelpText = value; }

  std::function<void(TAdvEdit&)> OnInput;
  std::function<void(TAdvEdit&, bool& isValid)> OnValidate;

  // IEditCommands
  bool CanUndo() const override { return isUndoAvailable(); }
  int SelectionLength() const override { return selectedText().size(); }
  int TextLength() const override { return text().size(); }
  void Undo() override { undo(); }
  void CutToClipboard() override;
  void CopyToClipboard() override;
  void PasteFromClipboard() override { paste(); }
  void ClearSelection() override;
  void SelectAll() override { selectAll(); }

 protected:
  // Called after the edit got the focus.
  virtual void DoSetFocus() {}
  virtual void DoInput();
  virtual TAdvPopupMenuHandler& GetPopupMenuHandler();
  virtual bool DoValidate();
  // Each change of the text: schedules the delayed commit of typed text.
  virtual void Change();

  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TEditBackground FBackground{*this};
  TDelayedCommit FCommit;
  std::string FHelpText;
};

class TAdvMemo : public QPlainTextEdit, public IEditCommands {
 public:
  explicit TAdvMemo(QWidget* parent = nullptr);

  TEditBackground& Background() { return FBackground; }

  // IEditCommands
  bool CanUndo() const override { return document()->isUndoAvailable(); }
  int SelectionLength() const override { return textCursor().selectedText().size(); }
  int TextLength() const override { return document()->characterCount() - 1; }
  void Undo() override { undo(); }
  void CutToClipboard() override;
  void CopyToClipboard() override;
  void PasteFromClipboard() override { paste(); }
  void ClearSelection() override { textCursor().removeSelectedText(); }
  void SelectAll() override { selectAll(); }

 protected:
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TEditBackground FBackground{*this};
};

// Where a context menu asked for by Event opens, in screen coordinates: a keyboard request at the client point
// (4, 4) of Control.
QPoint ContextMenuPosition(const QWidget& control, const QContextMenuEvent& event);
// Whether Event asks for a cut or copy, after which the clipboard manager hears of it.
bool IsClipboardKey(const QKeyEvent& event);
// Whether the focus left for good: leaving for a popup or another window is no exit, the focus comes back.
bool IsFocusExit(const QFocusEvent& event);

}  // namespace zt
