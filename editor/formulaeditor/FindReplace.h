#pragma once
// Find, Replace and Go to Line Number of the formula editor window. Find and Replace have modeless tool dialogs of
// their own that stay open while the user works in the text; both belong to one editor window and keep their
// search text and options in step, and each comes back where it was last closed (the editor settings' "FindLeft",
// "FindTop", "ReplaceLeft", "ReplaceTop"). Searches always run forwards from the caret and never wrap. Whole words
// are words of the formula language: a match next to a letter, digit or underscore is none.
//
// TFindReplace is owned by its editor window and owns the two dialogs. Main thread only.

#include <QDialog>
#include <QObject>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zt {

class TFormulaEdit;

struct TSearchOptions {
  bool MatchCase = false;
  bool WholeWord = false;
};

// Puts the caret at the end (FromEnd) or the start of the selection and selects the first match from there on;
// false (the caret left there, nothing selected) when there is none or Text is empty.
bool FindNext(QPlainTextEdit& edit, const QString& text, TSearchOptions options, bool fromEnd);
// One edit: the first match from the selection's start is replaced and the match after the replacement selected.
// False when the first search found nothing.
bool ReplaceNext(QPlainTextEdit& edit, const QString& text, const QString& replacement, TSearchOptions options);
// One edit that one Undo takes back: every match from the selection's start on, each search starting after the
// last replacement. False when nothing was found.
bool ReplaceAll(QPlainTextEdit& edit, const QString& text, const QString& replacement, TSearchOptions options);

// The Go to Line Number box with the caret's line; the caret goes to column 1 of the line typed (0 and below: the
// first, past the end: the last). Text that is no whole number raises EConvertError and leaves the caret.
void GoToLineNumber(TFormulaEdit& edit);

// The Find dialog, or with Replace the Replace dialog: the search text and options, Find Next and Cancel, and for
// Replace the replacement text with Replace and Replace All. Find Next, Replace and Replace All are enabled only
// with a search text. Cancel, Escape and the close button hide it.
class TEditorSearchDialog : public QDialog {
 public:
  TEditorSearchDialog(QWidget& owner, bool replace);

  QLineEdit& FindText() const { return *FFindText; }
  // Nullptr in the Find dialog, as the two Replace buttons.
  QLineEdit* ReplaceText() const { return FReplaceText; }
  QCheckBox& MatchCase() const { return *FMatchCase; }
  QCheckBox& WholeWord() const { return *FWholeWord; }
  QPushButton& FindNextButton() const { return *FFindNext; }
  QPushButton* ReplaceButton() const { return FReplace; }
  QPushButton* ReplaceAllButton() const { return FReplaceAll; }
  QPushButton& CancelButton() const { return *FCancel; }
  TSearchOptions Options() const;
  // Search text and options from Other.
  void TakeSearch(const TEditorSearchDialog& other);

  std::function<void()> OnFind;
  std::function<void(bool all)> OnReplace;
  std::function<void()> OnHide;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QLineEdit* FFindText;
  QLineEdit* FReplaceText = nullptr;
  QCheckBox* FMatchCase;
  QCheckBox* FWholeWord;
  QPushButton* FFindNext;
  QPushButton* FReplace = nullptr;
  QPushButton* FReplaceAll = nullptr;
  QPushButton* FCancel;
};

class TFindReplace : public QObject {
 public:
  TFindReplace(QWidget& owner, TFormulaEdit& edit);
  ~TFindReplace() override;

  // Shows the dialog where it was last closed (or where the system puts it the first time).
  void ShowFind();
  void ShowReplace();
  TEditorSearchDialog& FindDialog() const { return *FFindDialog; }
  TEditorSearchDialog& ReplaceDialog() const { return *FReplaceDialog; }

 private:
  void Show(TEditorSearchDialog& dialog, bool replace);
  // Find Next of Dialog (after its text and options went to the other one); "Could not find" when nothing is found.
  void Find(TEditorSearchDialog& dialog);
  void Replace(bool all);
  void NotFound(const QString& text);

  TFormulaEdit& FEdit;
  std::unique_ptr<TEditorSearchDialog> FFindDialog;
  std::unique_ptr<TEditorSearchDialog> FReplaceDialog;
};

}  // namespace zt
