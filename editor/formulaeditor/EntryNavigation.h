#pragma once
// Moving around in a file of many entries: the Active Formula box of the editor window's tool bar names the entry
// the caret stands in (a scan from the caret upwards, 300 ms after the last keystroke or caret move, and only over
// the new lines when the caret moved down inside the entry found last); dropped down or with Ctrl+Q it lists every
// entry to jump to. Previous and Next Section walk the section labels of the caret's entry.
//
// TEntryNavigation belongs to its editor window (which owns it) and does nothing in a window without a mode.
// Main thread only.

#include <QComboBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class QPlainTextEdit;
class QTextDocument;

namespace zt {

class TEditForm;

// Finds the first line, from FirstLine on (0-based) by Step (1 or -1), on which the first occurrence of Sign
// stands in code: no ";" before it, and an even number of double quotes. Nullopt when no line has one.
std::optional<int> SearchLine(const QTextDocument& document, QChar sign, int firstLine, int step);
// The line a section jump goes to from the caret line: the next label line before the entry's closing brace line,
// else that line; backwards the previous label line below the header line, else that line.
int NextSectionLine(const QTextDocument& document, int caretLine);
int PreviousSectionLine(const QTextDocument& document, int caretLine);
// Moves the caret to column 1 of that line, without a selection.
void GoToNextSection(QPlainTextEdit& edit);
void GoToPreviousSection(QPlainTextEdit& edit);

// The scan behind the Active Formula box. It remembers the header line found last and the caret line up to which
// that answer holds, so a caret that moves down inside the entry only has the new lines examined.
class TActiveEntryScan {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  // A longer scan gives up, so that typing in a very large file is never held up.
  static constexpr std::chrono::milliseconds kTimeLimit{500};

  explicit TActiveEntryScan(TClock clock = std::chrono::steady_clock::now) : FClock(std::move(clock)) {}

  // The next scan starts afresh.
  void Reset() { FCurLine = -1; }
  // The name for the caret line (0-based): an entry's identifier, "class " and a class identifier, or empty below
  // an entry's end. Nullopt when the box keeps its text.
  std::optional<QString> Update(const QTextDocument& document, int caretLine);
  // How many lines the last Update examined.
  int LinesExamined() const { return FLinesExamined; }

 private:
  TClock FClock;
  int FStartLine = 0;  // the header line found last
  int FCurLine = -1;   // the caret line up to which that answer holds; -1: none
  int FLinesExamined = 0;
};

// The entries of the text to jump to: every entry but comment blocks, sorted by name, and the index of the caret's
// entry (the nearest at or above the caret line; the first name when none).
struct TEntryJumpList {
  QStringList Names;
  int Selected = 0;
};
TEntryJumpList ListEntries(const QTextDocument& document, int caretLine);

// The Active Formula box: a drop-down list that tells before it drops down.
class TFormulaInputBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDroppingDown;
  void showPopup() override;
};

class TEntryNavigation : public QObject {
 public:
  static constexpr std::chrono::milliseconds kUpdateDelay{300};

  // Binds to the form's text, its Active Formula box and Ctrl+Q.
  explicit TEntryNavigation(TEditForm& form);

  // The scan's answer goes into the box; nothing without a mode.
  void UpdateActiveFormula();
  // A full scan, now (after a load).
  void Reset();
  // Fills the box with the jump list (Ctrl+Q also drops it down); nothing without a mode.
  void FillList();
  void DropDown();

  TActiveEntryScan& Scan() { return FScan; }
  QTimer& Timer() { return FTimer; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Jump(int index);
  void ShowName(const QString& name);

  TEditForm& FForm;
  TFormulaInputBox& FBox;
  TActiveEntryScan FScan;
  QTimer FTimer;
};

}  // namespace zt
