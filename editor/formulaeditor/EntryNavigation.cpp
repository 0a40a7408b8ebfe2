/*
 * Finds sections and entries in the formula text, moves the caret to them, and keeps a combo box
 * showing the entry around the caret. Edits and caret moves restart a timer; when it runs out,
 * TActiveEntryScan looks upwards from the caret for an entry header, and the box shows the name if
 * the scan has a new answer. Dropping the box down replaces that single name by the sorted list
 * from ListEntries, and picking one seeks it in the form. The scan remembers lines between calls,
 * so it must be reset when the text may have changed as a whole.
 */
#include "editor/formulaeditor/EntryNavigation.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <algorithm>
#include <numeric>
#include <vector>

#include "editor/formulaeditor/FormEditor.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/EntryScanner.h"
#include "foundation/AnsiCodePage.h"

namespace zt {
namespace {

// Put before class names both in the box and in the list, so the two show the same name for an
// entry.
constexpr char kClassPrefix[] = "class ";
constexpr char kDropDownKey[] = "Ctrl+Q";

// The part of a line before its comment.
QString LivePart(const QString& line) {
  const qsizetype semicolon = line.indexOf(u';');
  return semicolon < 0 ? line : line.left(semicolon);
}

void CaretToLine(QPlainTextEdit& edit, int line) {
  edit.setTextCursor(QTextCursor(edit.document()->findBlockByNumber(line)));
}

}  // namespace

// ---- sections ----

std::optional<int> SearchLine(const QTextDocument& document, QChar sign, int firstLine, int step) {
  for (int line = firstLine; line >= 0 && line < document.blockCount(); line += step) {
    const QString text = document.findBlockByNumber(line).text();
    const qsizetype at = text.indexOf(sign);
    if (at < 0) continue;
    // A sign after a semicolon is in a comment, and one after an odd number of quotes is inside a
    // string; such a line is passed over.
    const QString before = text.left(at);
    if (!before.contains(u';') && before.count(u'"') % 2 == 0) return line;
  }
  return std::nullopt;
}

int NextSectionLine(const QTextDocument& document, int caretLine) {
  const int end = SearchLine(document, u'}', caretLine, 1).value_or(caretLine);
  const std::optional<int> label = SearchLine(document, u':', caretLine + 1, 1);
  return label && *label < end ? *label : end;
}

// The mirror image going up: the nearest label above the caret wins if it lies below the line of
// the opening brace, else that line is the target. Without an opening brace the caret's line is
// returned.
int PreviousSectionLine(const QTextDocument& document, int caretLine) {
  const int header = SearchLine(document, u'{', caretLine, -1).value_or(caretLine);
  const std::optional<int> label = SearchLine(document, u':', caretLine - 1, -1);
  return label && *label > header ? *label : header;
}

void GoToNextSection(QPlainTextEdit& edit) {
  CaretToLine(edit, NextSectionLine(*edit.document(), edit.textCursor().blockNumber()));
}

void GoToPreviousSection(QPlainTextEdit& edit) {
  CaretToLine(edit, PreviousSectionLine(*edit.document(), edit.textCursor().blockNumber()));
}

// ---- the active entry ----

std::optional<QString> TActiveEntryScan::Update(const QTextDocument& document, int caretLine) {
  FLinesExamined = 0;
  // Still below the header found last and not below the line scanned last: the answer holds.
  if (FStartLine < caretLine && caretLine <= FCurLine) return std::nullopt;
  // Above the header found last everything up to the top is scanned again, else only the lines added below.
  const int lowest = std::max(0, caretLine < FStartLine ? 0 : FCurLine);
  FCurLine = caretLine;
  const auto start = FClock();
  for (int line = caretLine; line >= lowest; --line) {
    ++FLinesExamined;
    const QString text = document.findBlockByNumber(line).text();
    const QString live = LivePart(text);
    // Below the end of an entry.
    if (line < caretLine && live.contains(u'}')) {
      FCurLine = -1;
      return QString();
    }
    const qsizetype brace = live.indexOf(u'{');
    if (brace >= 0) {
      // A brace whose line isn't an entry or class header doesn't end the scan; it goes on with
      // the line above.
      const TEntryHeader header = ParseEntryHeader(Utf8ToAnsi(text.left(brace + 1).toStdString()));
      if (header.Kind == THeaderKind::hkEntry || header.Kind == THeaderKind::hkClass) {
        FStartLine = line;
        const QString identifier = QString::fromStdString(header.Identifier);
        return header.Kind == THeaderKind::hkClass ? kClassPrefix + identifier : identifier;
      }
    }
    // Checked after a line is done, so even a slow scan examines at least one.
    if (FClock() - start > kTimeLimit) break;
  }
  // Scanned (or given up) down to the top: no entry around the caret. Otherwise the old answer stands.
  return lowest == 0 ? std::optional<QString>(QString()) : std::nullopt;
}

TEntryJumpList ListEntries(const QTextDocument& document, int caretLine) {
  QStringList lines;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) lines.push_back(block.text());
  // Joined with a bare line feed, so the number of line feeds before an identifier's offset is its
  // 0-based block number. Offsets and count both refer to these converted bytes, not to the
  // document's characters.
  const std::string storage = Utf8ToAnsi(lines.join(u'\n').toStdString());
  struct TJumpEntry {
    QString Name;
    int Line;
  };
  std::vector<TJumpEntry> entries;
  ScanEntries(storage, [&](const TScannedEntry& entry) {
    if (IsCommentIdentifier(entry.Identifier)) return;
    const QString identifier = QString::fromStdString(entry.Identifier);
    const auto line = std::count(storage.begin(), storage.begin() + entry.IdentifierOffset, '\n');
    entries.push_back({entry.Kind == TEntryKind::ekClass ? kClassPrefix + identifier : identifier,
                       static_cast<int>(line)});
  });
  // The caret's entry: the nearest header at or above the caret line, the first of equals in file order.
  std::size_t caretEntry = entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Line <= caretLine &&
        (caretEntry == entries.size() || entries[i].Line > entries[caretEntry].Line))
      caretEntry = i;
  std::vector<std::size_t> order(entries.size());
  // Indexes are sorted instead of the entries, so that caretEntry stays valid and can be found
  // again in the sorted order. The stable sort keeps entries of equal name in file order.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].Name.compare(entries[b].Name, Qt::CaseInsensitive) < 0;
  });
  TEntryJumpList list;
  for (std::size_t i = 0; i < order.size(); ++i) {
    list.Names.push_back(entries[order[i]].Name);
    if (order[i] == caretEntry) list.Selected = static_cast<int>(i);
  }
  return list;
}

// ---- the Active Formula box ----

void TFormulaInputBox::showPopup() {
  // Filling comes first, so the popup opens with the new items whether the mouse or the shortcut
  // asked for it.
  if (OnDroppingDown) OnDroppingDown();
  QComboBox::showPopup();
}

TEntryNavigation::TEntryNavigation(TEditForm& form) : FForm(form), FBox(form.FormulaInput()) {
  FTimer.setSingleShot(true);
  FTimer.setInterval(kUpdateDelay);
  connect(&FTimer, &QTimer::timeout, this, &TEntryNavigation::UpdateActiveFormula);
  // Every text change and caret move starts the wait again.
  const auto restart = [this] { FTimer.start(); };
  connect(&form.Edit(), &QPlainTextEdit::textChanged, this, restart);
  connect(&form.Edit(), &QPlainTextEdit::cursorPositionChanged, this, restart);
  FBox.OnDroppingDown = [this] { FillList(); };
  // The activated signal comes only from a choice by the user, so the index changes in ShowName
  // and FillList don't make the caret jump.
  connect(&FBox, &QComboBox::activated, this, &TEntryNavigation::Jump);
  auto* dropDown = new QShortcut(QKeySequence(QString::fromUtf8(kDropDownKey)), &form);
  connect(dropDown, &QShortcut::activated, this, &TEntryNavigation::DropDown);
  form.installEventFilter(this);
}

bool TEntryNavigation::eventFilter(QObject* watched, QEvent* event) {
  // Another window may have changed the file meanwhile: a fresh scan after every activation.
  if (watched == &FForm && event->type() == QEvent::WindowActivate) {
    FScan.Reset();
    FTimer.start();
  }
  return QObject::eventFilter(watched, event);
}

void TEntryNavigation::UpdateActiveFormula() {
  // Reset calls this directly, and a wait still running would only repeat the work.
  FTimer.stop();
  if (FForm.Mode() == nullptr) return;
  // The list being shown stays as it is until it closes.
  if (FBox.view()->isVisible()) {
    // Tries again after another delay, so the update is put off and not lost.
    FTimer.start();
    return;
  }
  if (const std::optional<QString> name = FScan.Update(*FForm.Edit().document(), FForm.Edit().textCursor().blockNumber()))
    ShowName(*name);
}

void TEntryNavigation::Reset() {
  FScan.Reset();
  UpdateActiveFormula();
}

void TEntryNavigation::ShowName(const QString& name) {
  // A single item is renamed in place; anything else, such as the full list left by FillList, is
  // replaced by the one name.
  if (FBox.count() == 1) {
    FBox.setItemText(0, name);
  } else {
    FBox.clear();
    FBox.addItem(name);
  }
  FBox.setCurrentIndex(0);
}

void TEntryNavigation::FillList() {
  if (FForm.Mode() == nullptr) return;
  const TEntryJumpList list = ListEntries(*FForm.Edit().document(), FForm.Edit().textCursor().blockNumber());
  FBox.clear();
  FBox.addItems(list.Names);
  FBox.setCurrentIndex(list.Names.isEmpty() ? -1 : list.Selected);
}

void TEntryNavigation::DropDown() {
  if (FForm.Mode() == nullptr) return;
  FBox.setFocus();
  // Filled as it drops down.
  FBox.showPopup();
}

void TEntryNavigation::Jump(int index) {
  if (index < 0) return;
  // The text is passed as listed, with the class prefix where there is one.
  FForm.Seek(FBox.itemText(index).toStdString());
  FForm.Edit().setFocus();
}

}  // namespace zt
