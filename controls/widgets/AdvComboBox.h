#pragma once
// The combo box of every window. It commits its text like the edits do (DelayedCommit.h: OnInput after a delay, on
// Enter or on exit, guarded by OnValidate), reports the list opening and closing, can leave painting the list's
// items to its owner, and carries out the edit commands on its edit part.
//
// Main thread only.

#include <QColor>
#include <QComboBox>
#include <QStyleOptionViewItem>
#include <functional>
#include <string>

#include "controls/widgets/AdvEdit.h"
#include "controls/ControlHelp.h"
#include "controls/widgets/DelayedCommit.h"
#include "controls/widgets/EditMenu.h"

namespace zt {

// csDropDown: an editable text with a list; csDropDownList: a choice from the list only.
enum class TComboBoxStyle { csDropDown, csDropDownList };

class TAdvComboBox : public QComboBox, public IEditCommands, public IHelpTextControl {
 public:
  explicit TAdvComboBox(TComboBoxStyle style = TComboBoxStyle::csDropDown, QWidget* parent = nullptr);

  TComboBoxStyle Style() const { return isEditable() ? TComboBoxStyle::csDropDown : TComboBoxStyle::csDropDownList; }
  void SetStyle(TComboBoxStyle value);

  QString Text() const { return currentText(); }
  // Sets the text as the program's own: a focused combo box schedules a commit as for typing. Without an edit
  // part the item with that text is chosen.
  void SetText(const QString& value);
  // Shows a value without committing it.
  void AssignText(const QString& value);

  TEditBackground& Background() { return FBackground; }
  // Milliseconds from the last valid change to the commit; 0 commits every change, below 0 only Enter, exit and a
  // choice from the list.
  int Delay() const { return FCommit.Delay(); }
  void SetDelay(int value) { FCommit.SetDelay(value); }
  // On (editable combo boxes only): OnDrawItem paints the list's items, FItemHeight pixels high.
  void SetDropDownOwnerDraw(bool value);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int value);
  const std::string& HelpText() const override { return FHelpText; }
  void SetHelpText(const std::string& value) { FHelpText = value; }

  std::function<void(TAdvComboBox&)> OnInput;
  std::function<void(TAdvComboBox&, bool& isValid)> OnValidate;
  // An item was picked from the list.
  std::function<void(TAdvComboBox&)> OnClick;
  // The list is about to open on a click.
  std::function<void(TAdvComboBox&)> OnDroppingDown;
  // The list closed; the text shows the item chosen, if any.
  std::function<void(TAdvComboBox&)> OnClose;
  std::function<void(TAdvComboBox&, int index, QPainter&, const QStyleOptionViewItem&)> OnDrawItem;

  // IEditCommands, on the edit part
  bool CanUndo() const override;
  int SelectionLength() const override;
  int TextLength() const override { return currentText().size(); }
  bool HasEditPart() const override { return isEditable(); }
  void Undo() override;
  void CutToClipboard() override;
  void CopyToClipboard() override;
  void PasteFromClipboard() override;
  void ClearSelection() override;
  void SelectAll() override;

  void hidePopup() override;

 protected:
  virtual void DoSetFocus() {}
  virtual void DoInput();
  virtual TAdvPopupMenuHandler& GetPopupMenuHandler();
  virtual bool DoValidate();
  // Each change of the text or, without an edit part, of the chosen item: schedules the delayed commit.
  virtual void Change();
  // An item was picked from the list: fires OnClick and, with a negative Delay, commits.
  virtual void Click();
  // Chooses the item at Index (−1: none) without committing it.
  void AssignItemIndex(int index);

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void SetUpEditPart();
  void UpdateItemDelegate();
  // Shows Value: as the edit part's text, or without one as the item of that text.
  void ShowText(const QString& value);

  TEditBackground FBackground{*this};
  TDelayedCommit FCommit;
  bool FDropDownOwnerDraw = false;
  int FItemHeight = 0;
  std::string FHelpText;
};

}  // namespace zt
