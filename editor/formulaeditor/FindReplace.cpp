/*
 * Implements forward text search, replacement and line jumps on a text control, plus the two
 * dialogs that drive them. Every search goes through FindNext: ReplaceNext calls it before and
 * after one insertion, and ReplaceAll repeats ReplaceNext until nothing is found. The editor's
 * selection is the only search state, so a match selected by one call is the starting point of the
 * next. TFindReplace connects the dialog buttons to these functions, copies the search text and
 * options to the dialog not in use before it searches, and keeps dialog positions in the UI
 * settings.
 */
#include "editor/formulaeditor/FindReplace.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/animation/IntegerText.h"
#include "controls/MessageDialogs.h"
#include "controls/settings/UIConfigManager.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/TextConversion.h"

namespace zt {
namespace {

constexpr char kGoToLineCaption[] = "Go to Line Number";
constexpr char kGoToLinePrompt[] = "New Line Number:";
// A dialog position never stored.
constexpr int kDefaultPosition = -1;

// Letters and digits are judged by Unicode, so an accented letter continues a word just as an
// ASCII one does.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The match neither starts nor ends inside a word.
bool IsWholeWord(const QTextDocument& document, const QTextCursor& match) {
  const int start = match.selectionStart();
  const int end = match.selectionEnd();
  // The start is tested first because position 0 has no character before it. Searching "rate" in
  // "rate2" fails on the right side, where the character after the match is the digit 2.
  return (start == 0 || !IsWordChar(document.characterAt(start - 1))) && !IsWordChar(document.characterAt(end));
}

// Where a dialog goes on the screen, and where that is kept.
TPoint StoredPosition(bool replace) {
  // Without a settings manager the dialog counts as never placed, and Show leaves the choice of
  // place to the system.
  if (UIConfigManager() == nullptr) return {kDefaultPosition, kDefaultPosition};
  const TEditorUIConfiguration& editor = UIConfigManager()->Editor();
  return replace ? editor.ReplaceDialogPosition() : editor.FindDialogPosition();
}

void StorePosition(bool replace, QPoint position) {
  if (UIConfigManager() == nullptr) return;
  TEditorUIConfiguration& editor = UIConfigManager()->Editor();
  const TPoint point{position.x(), position.y()};
  if (replace)
    editor.SetReplaceDialogPosition(point);
  else
    editor.SetFindDialogPosition(point);
}

}  // namespace

// ---- searching ----

bool FindNext(QPlainTextEdit& edit, const QString& text, TSearchOptions options, bool fromEnd) {
  QTextCursor from = edit.textCursor();
  // This works on a copy of the caret, so the editor keeps its selection until the outcome is
  // known. Starting at the selection's end skips the current match; starting at its start can find
  // that same match again.
  from.setPosition(fromEnd ? from.selectionEnd() : from.selectionStart());
  if (text.isEmpty()) {
    edit.setTextCursor(from);
    return false;
  }
  const TBusyCursor busy;
  const QTextDocument& document = *edit.document();
  const QTextDocument::FindFlags flags = options.MatchCase ? QTextDocument::FindCaseSensitively
                                                           : QTextDocument::FindFlags();
  int position = from.position();
  for (;;) {
    const QTextCursor match = document.find(text, position, flags);
    if (match.isNull()) break;
    // A match refused here moves the search on by one character, not past the match. Searching
    // "x.x" in "ax.x.x", the match at 1 is refused because of the "a" before it, and the one at 3
    // is accepted; continuing from 4 would miss it.
    if (!options.WholeWord || IsWholeWord(document, match)) {
      edit.setTextCursor(match);
      return true;
    }
    // A whole word may begin inside the part found.
    position = match.selectionStart() + 1;
  }
  edit.setTextCursor(from);
  return false;
}

// The search begins at the selection's start, so a match that is already selected is the one
// replaced. With only a caret, the next match is replaced at once, without being shown first. The
// result tells about the first search; a failed second one just leaves the caret behind the
// replacement.
bool ReplaceNext(QPlainTextEdit& edit, const QString& text, const QString& replacement, TSearchOptions options) {
  QTextCursor step = edit.textCursor();
  step.beginEditBlock();
  const bool found = FindNext(edit, text, options, false);
  if (found) {
    QTextCursor match = edit.textCursor();
    // Inserting over the match's selection removes it and leaves this cursor after the new text.
    // Handing that cursor back to the editor makes the next search start behind the replacement.
    match.insertText(replacement);
    edit.setTextCursor(match);
    FindNext(edit, text, options, true);
  }
  step.endEditBlock();
  return found;
}

// The outer edit block encloses those opened by ReplaceNext, which makes them a single undo step.
// The loop ends even if the replacement contains the search text: replacing "a" by "aa" in "a a"
// gives "aa aa", since inserted text is not searched again.
bool ReplaceAll(QPlainTextEdit& edit, const QString& text, const QString& replacement, TSearchOptions options) {
  QTextCursor all = edit.textCursor();
  all.beginEditBlock();
  bool found = false;
  while (ReplaceNext(edit, text, replacement, options)) found = true;
  all.endEditBlock();
  return found;
}

// Rows count from 0 and the box from 1. In a text of 10 lines, typing 0 gives row 0 and typing 99
// gives row 9. A document has at least one block, so the clamping range is never empty. The caller
// has to handle the exception for text that is no number.
void GoToLineNumber(TFormulaEdit& edit) {
  bool accepted = false;
  const QString text = QInputDialog::getText(&edit, kGoToLineCaption, kGoToLinePrompt, QLineEdit::Normal,
                                             QString::number(edit.CodePosition().Row + 1), &accepted);
  if (!accepted) return;
  const std::optional<std::int32_t> number = ParseInt32Text(text.toStdString());
  if (!number) throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
  // A number that names no line goes to the nearest one.
  edit.SetCodePosition({std::clamp(*number, 1, edit.document()->blockCount()) - 1, 0});
}

// ---- the dialogs ----

TEditorSearchDialog::TEditorSearchDialog(QWidget& owner, bool replace) : QDialog(&owner, Qt::Tool) {
  setWindowTitle(replace ? "Replace" : "Find");
  setObjectName(replace ? "ReplaceDialog" : "FindDialog");
  auto* fields = new QGridLayout;
  FFindText = new QLineEdit(this);
  auto* findLabel = new QLabel("Fi&nd what:", this);
  findLabel->setBuddy(FFindText);
  fields->addWidget(findLabel, 0, 0);
  fields->addWidget(FFindText, 0, 1);
  if (replace) {
    FReplaceText = new QLineEdit(this);
    auto* replaceLabel = new QLabel("Re&place with:", this);
    replaceLabel->setBuddy(FReplaceText);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(FReplaceText, 1, 1);
  }
  FWholeWord = new QCheckBox("Match &whole word only", this);
  FMatchCase = new QCheckBox("Match &case", this);
  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addSpacing(8);
  left->addWidget(FWholeWord);
  left->addWidget(FMatchCase);
  left->addStretch();

  auto* buttons = new QVBoxLayout;
  FFindNext = new QPushButton("&Find Next", this);
  FFindNext->setDefault(true);
  buttons->addWidget(FFindNext);
  if (replace) {
    FReplace = new QPushButton("&Replace", this);
    FReplaceAll = new QPushButton("Replace &All", this);
    buttons->addWidget(FReplace);
    buttons->addWidget(FReplaceAll);
  }
  FCancel = new QPushButton("Cancel", this);
  buttons->addWidget(FCancel);
  buttons->addStretch();

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  setSizeGripEnabled(false);

  // The two Replace buttons are null in the Find dialog, hence the check in the loop. Spaces count
  // as search text, because the text is not trimmed.
  const auto enable = [this] {
    const bool any = !FFindText->text().isEmpty();
    for (QPushButton* button : {FFindNext, FReplace, FReplaceAll})
      if (button != nullptr) button->setEnabled(any);
  };
  connect(FFindText, &QLineEdit::textChanged, this, enable);
  // The signal reports only changes, so the state for the initially empty field has to be set once
  // by hand.
  enable();
  connect(FFindNext, &QPushButton::clicked, this, [this] {
    if (OnFind) OnFind();
  });
  if (replace) {
    connect(FReplace, &QPushButton::clicked, this, [this] {
      if (OnReplace) OnReplace(false);
    });
    connect(FReplaceAll, &QPushButton::clicked, this, [this] {
      if (OnReplace) OnReplace(true);
    });
  }
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TSearchOptions TEditorSearchDialog::Options() const { return {FMatchCase->isChecked(), FWholeWord->isChecked()}; }

// Setting the text also fires the receiving dialog's textChanged, which updates its buttons. The
// replacement text is left alone.
void TEditorSearchDialog::TakeSearch(const TEditorSearchDialog& other) {
  FFindText->setText(other.FindText().text());
  FMatchCase->setChecked(other.MatchCase().isChecked());
  FWholeWord->setChecked(other.WholeWord().isChecked());
}

void TEditorSearchDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (OnHide) OnHide();
}

// ---- the window's find and replace ----

TFindReplace::TFindReplace(QWidget& owner, TFormulaEdit& edit)
    : FEdit(edit),
      FFindDialog(std::make_unique<TEditorSearchDialog>(owner, false)),
      FReplaceDialog(std::make_unique<TEditorSearchDialog>(owner, true)) {
  // Both dialogs are Qt children of the owner and are also held by unique_ptr. This object must
  // therefore be destroyed before the owner deletes its children, as happens when it is a member
  // of the window.
  FFindDialog->OnFind = [this] { Find(*FFindDialog); };
  FReplaceDialog->OnFind = [this] { Find(*FReplaceDialog); };
  FReplaceDialog->OnReplace = [this](bool all) { Replace(all); };
  // Closed, each dialog leaves its place in the settings.
  for (TEditorSearchDialog* dialog : {FFindDialog.get(), FReplaceDialog.get()}) {
    const bool replace = dialog == FReplaceDialog.get();
    dialog->OnHide = [dialog, replace] { StorePosition(replace, dialog->pos()); };
  }
}

TFindReplace::~TFindReplace() {
  // Going with the window is no closing by the user.
  FFindDialog->OnHide = nullptr;
  FReplaceDialog->OnHide = nullptr;
}

void TFindReplace::ShowFind() { Show(*FFindDialog, false); }

void TFindReplace::ShowReplace() { Show(*FReplaceDialog, true); }

void TFindReplace::Show(TEditorSearchDialog& dialog, bool replace) {
  const TPoint position = StoredPosition(replace);
  // Only X is compared with the marker for a position that was never stored.
  if (position.X != kDefaultPosition) dialog.move(position.X, position.Y);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
}

void TFindReplace::Find(TEditorSearchDialog& dialog) {
  TEditorSearchDialog& other = &dialog == FFindDialog.get() ? *FReplaceDialog : *FFindDialog;
  // The other dialog is brought into step before searching, so it matches even when nothing is
  // found.
  other.TakeSearch(dialog);
  if (!FindNext(FEdit, dialog.FindText().text(), dialog.Options(), true)) NotFound(dialog.FindText().text());
}

// A match selected by Find Next is still the selection here, so Replace changes exactly that one.
// The message appears only if not a single match was replaced.
void TFindReplace::Replace(bool all) {
  TEditorSearchDialog& dialog = *FReplaceDialog;
  FFindDialog->TakeSearch(dialog);
  const QString text = dialog.FindText().text();
  const QString replacement = dialog.ReplaceText()->text();
  const bool found = all ? ReplaceAll(FEdit, text, replacement, dialog.Options())
                         : ReplaceNext(FEdit, text, replacement, dialog.Options());
  if (!found) NotFound(text);
}

void TFindReplace::NotFound(const QString& text) {
  AdvMessageDlg("Could not find '" + text.toStdString() + "'.", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

}  // namespace zt
