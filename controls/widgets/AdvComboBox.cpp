/*
 * Couples Qt's combo box to the delayed commit, the shared edit menu and an optional owner-drawn
 * list. Text changes and, without an edit part, index changes go through Change to FCommit, which
 * calls back to read, restore, validate and report the text. Making the box editable creates a new
 * line edit, so its set-up and the choice of item delegate are repeated in SetStyle. The edit
 * commands act on that line edit and do nothing when there is none.
 */
#include "controls/widgets/AdvComboBox.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "controls/widgets/AdvEdit.h"

namespace zt {
namespace {

// Leaves painting the list's items to the combo box's owner.
class TOwnerDrawDelegate : public QStyledItemDelegate {
 public:
  explicit TOwnerDrawDelegate(TAdvComboBox& combo) : QStyledItemDelegate(&combo), FCombo(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (FCombo.OnDrawItem)
      FCombo.OnDrawItem(FCombo, index.row(), *painter, option);
    else
      QStyledItemDelegate::paint(painter, option, index);
  }

  // Only the height is replaced, and only by a positive ItemHeight; the width still comes from the
  // item's content.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (FCombo.ItemHeight() > 0) size.setHeight(FCombo.ItemHeight());
    return size;
  }

 private:
  TAdvComboBox& FCombo;
};

}  // namespace

TAdvComboBox::TAdvComboBox(TComboBoxStyle style, QWidget* parent)
    : QComboBox(parent),
      FCommit(*this, {.Text = [this] { return currentText(); },
                      .Restore = [this](const QString& committed) { ShowText(committed); },
                      .Validate = [this] { return DoValidate(); },
                      .Input = [this] { DoInput(); }}) {
  SetStyle(style);
  // A list without rows has no row height to give (Qt answers −1), so the font's line height is
  // used instead.
  FItemHeight = view()->sizeHintForRow(0) > 0 ? view()->sizeHintForRow(0) : fontMetrics().height();
  connect(this, &QComboBox::editTextChanged, this, [this] { Change(); });
  // With an edit part, a new choice also changes the edit text and is reported by editTextChanged;
  // handling it here too would count it twice.
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    if (!isEditable()) Change();
  });
  connect(this, &QComboBox::activated, this, [this] { Click(); });
  FBackground.Update();
}

void TAdvComboBox::SetStyle(TComboBoxStyle value) {
  const bool editable = value == TComboBoxStyle::csDropDown;
  // A new QComboBox is not editable, so constructing a csDropDownList box returns here.
  if (editable == isEditable() && (lineEdit() != nullptr) == editable) return;
  setEditable(editable);
  if (editable) SetUpEditPart();
  UpdateItemDelegate();
}

// Enter must not add the typed text to the list, and no completer may extend what the user types.
// The event filter lets the combo box answer the line edit's context menu requests.
void TAdvComboBox::SetUpEditPart() {
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  lineEdit()->installEventFilter(this);
}

// Without an edit part, a text that matches no item gives index −1, which clears the choice.
// FCommit restores a committed text through this method and not through SetText, which would call
// Settle.
void TAdvComboBox::ShowText(const QString& value) {
  if (isEditable())
    setEditText(value);
  else
    setCurrentIndex(findText(value));
}

void TAdvComboBox::SetText(const QString& value) {
  // The change signals run Change during this call, so Settle comes after it.
  ShowText(value);
  FCommit.Settle();
}

void TAdvComboBox::AssignText(const QString& value) {
  FCommit.Assign([&] { SetText(value); });
}

// Works like AssignText but by index, so it can tell apart items with equal text.
void TAdvComboBox::AssignItemIndex(int index) {
  FCommit.Assign([&] {
    setCurrentIndex(index);
    FCommit.Settle();
  });
}

void TAdvComboBox::SetDropDownOwnerDraw(bool value) {
  if (value == FDropDownOwnerDraw) return;
  FDropDownOwnerDraw = value;
  UpdateItemDelegate();
}

void TAdvComboBox::SetItemHeight(int value) {
  if (value == FItemHeight) return;
  FItemHeight = value;
  if (value > 0 && FDropDownOwnerDraw) UpdateItemDelegate();
}

// The owner-draw delegate is used only while the box is both owner-drawn and editable. The type
// check replaces just that delegate, so one set from elsewhere stays.
void TAdvComboBox::UpdateItemDelegate() {
  if (FDropDownOwnerDraw && isEditable()) {
    setItemDelegate(new TOwnerDrawDelegate(*this));
  } else if (dynamic_cast<TOwnerDrawDelegate*>(itemDelegate()) != nullptr) {
    setItemDelegate(new QStyledItemDelegate(this));
  }
}

void TAdvComboBox::DoInput() {
  if (OnInput) OnInput(*this);
}

TAdvPopupMenuHandler& TAdvComboBox::GetPopupMenuHandler() { return EditPopupMenuHandler(); }

bool TAdvComboBox::DoValidate() {
  bool isValid = true;
  if (OnValidate) OnValidate(*this, isValid);
  return isValid;
}

void TAdvComboBox::Change() { FCommit.Change(); }

// Qt updates the current item before it signals the pick, so OnClick already sees the new text.
// With a delay of 0 or more the commit is left to Change.
void TAdvComboBox::Click() {
  if (OnClick) OnClick(*this);
  if (FCommit.Delay() < 0) FCommit.Commit();
}

bool TAdvComboBox::CanUndo() const { return lineEdit() != nullptr && lineEdit()->isUndoAvailable(); }

int TAdvComboBox::SelectionLength() const { return lineEdit() != nullptr ? lineEdit()->selectedText().size() : 0; }

void TAdvComboBox::Undo() {
  if (lineEdit() != nullptr) lineEdit()->undo();
}

void TAdvComboBox::CutToClipboard() {
  if (lineEdit() == nullptr) return;
  lineEdit()->cut();
  NotifyClipboardChanged();
}

void TAdvComboBox::CopyToClipboard() {
  if (lineEdit() == nullptr) return;
  lineEdit()->copy();
  NotifyClipboardChanged();
}

// Pasting only reads the clipboard, so unlike cut and copy it sends no notification.
void TAdvComboBox::PasteFromClipboard() {
  if (lineEdit() != nullptr) lineEdit()->paste();
}

void TAdvComboBox::ClearSelection() {
  // Without a selection, del() would remove the character after the cursor.
  if (lineEdit() != nullptr && lineEdit()->hasSelectedText()) lineEdit()->del();
}

void TAdvComboBox::SelectAll() {
  if (lineEdit() != nullptr) lineEdit()->selectAll();
}

void TAdvComboBox::hidePopup() {
  QComboBox::hidePopup();
  // Qt applies a choice from the list after closing it: OnClose runs once that is done. A typed text that is no
  // item stays as it is.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (OnClose) OnClose(*this);
      },
      Qt::QueuedConnection);
}

bool TAdvComboBox::event(QEvent* event) {
  return ShowHelpTextOnRequest(*this, event) || QComboBox::event(event);
}

bool TAdvComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::ContextMenu) {
    // Returning true below keeps the line edit from opening Qt's own menu. The focus is set first,
    // so the menu's commands meet a focused control.
    setFocus(Qt::MouseFocusReason);
    const auto& request = *static_cast<QContextMenuEvent*>(event);
    GetPopupMenuHandler().Popup(*this, ContextMenuPosition(*lineEdit(), request));
    return true;
  }
  return QComboBox::eventFilter(watched, event);
}

void TAdvComboBox::contextMenuEvent(QContextMenuEvent* event) {
  GetPopupMenuHandler().Popup(*this, ContextMenuPosition(*this, *event));
  event->accept();
}

void TAdvComboBox::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  if (TEditBackground::Follows(*event)) FBackground.Update();
}

void TAdvComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  DoSetFocus();
}

void TAdvComboBox::focusOutEvent(QFocusEvent* event) {
  FCommit.FocusOut(*event);
  QComboBox::focusOutEvent(event);
}

void TAdvComboBox::keyPressEvent(QKeyEvent* event) {
  // Qt handles the key first, so the text and the clipboard are up to date for the steps below.
  QComboBox::keyPressEvent(event);
  if (IsClipboardKey(*event) && isEditable()) NotifyClipboardChanged();
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    FCommit.Accept();
    SelectAll();
  }
}

void TAdvComboBox::mousePressEvent(QMouseEvent* event) {
  // Runs before Qt opens the list, so a handler can still change the items.
  if (event->button() == Qt::LeftButton && OnDroppingDown) OnDroppingDown(*this);
  QComboBox::mousePressEvent(event);
}

}  // namespace zt
