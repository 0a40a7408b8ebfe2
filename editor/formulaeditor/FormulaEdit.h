#pragma once
// The text control of the formula editor: a plain-text edit in a fixed font (the system's until another is set) with
// a line-number gutter, a right edge at column 80 and the editing options of a code editor (automatic and smart
// indentation, tabs as blanks, trimmed trailing blanks, insert and overwrite, the top line shown while the scroll
// bar is dragged). Typed runs are merged into one undo step by Qt; every command that edits several places is one
// edit block. Main thread only.

#include <QPlainTextEdit>

#include "formula/language/CompilerTypes.h"

namespace zt {

struct TFormulaEditOptions {
  bool AutoIndent = true;          // Enter copies the leading white space of the line it splits
  bool TabsToSpaces = true;        // Tab inserts blanks up to the next tab stop, else a tab character
  bool SmartTabs = false;          // Tab goes below the next word start of the nearest non-empty line above
  bool SmartTabDelete = false;     // Backspace in leading white space goes back to an outer indent above
  bool EnhanceHomeKey = true;      // Home goes to the first non-blank, again to the line's start
  bool TrimTrailingSpaces = true;  // an edited line loses its trailing blanks when the caret leaves it
  bool ScrollByOneLess = true;     // paging moves the visible lines less one
  bool ShowScrollHint = true;      // dragging the vertical scroll bar shows the top line's number
  bool ShowLineNumbers = true;
  int TabWidth = 8;
};

class TFormulaEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TFormulaEdit(QWidget* parent = nullptr);

  const TFormulaEditOptions& Options() const { return FOptions; }
  void SetOptions(const TFormulaEditOptions& options);

  // The caret as the compiler counts places: 0-based row and column, one column per character (a tab too).
  TCodePosition CodePosition() const;
  // Moves the caret there (clamped to the text) and collapses the selection.
  void SetCodePosition(TCodePosition position);
  // The word of letters, digits and underscores at the caret; empty when there is none.
  QString WordAtCursor() const;
  // The gutter's width in pixels.
  int GutterWidth() const;
  // Where the line at column 80 is drawn, in viewport pixels.
  int RightEdgeX() const;

 signals:
  // The caret, the selection, the modified flag or the insert mode changed.
  void OnStatusChange();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class TGutter;

  bool HandleKey(QKeyEvent* event);
  void InsertTab();
  // Backspace in the leading white space; false when the caret lies elsewhere.
  bool SmartBackspace();
  void Home(bool select);
  void NewLine();
  void Page(bool down, bool select);
  // Typing in overwrite mode: each character replaces the one right of the caret.
  void Overwrite(const QString& text);
  void CaretMoved();
  void UpdateGutter();
  // Tab stops and gutter follow the font.
  void UpdateMetrics();
  void ScrollBarDragged(int value);
  void PaintGutter(QPaintEvent* event);

  TFormulaEditOptions FOptions;
  TGutter* FGutter;
  // Typing edits lines; setting the text or trimming does not.
  bool FInKeyPress = false;
  // The line typed in since the caret entered it, -1 for none: trimmed when the caret leaves it.
  int FEditedLine = -1;
  int FCaretLine = 0;
  // Set while the control trims a line itself, which is no edit of the line.
  bool FTrimming = false;
  // Where the last overwritten run ended and the document's revision after it: a run typed on from there joins
  // its undo step.
  int FOverwriteEnd = -1;
  int FOverwriteRevision = -1;
};

}  // namespace zt
