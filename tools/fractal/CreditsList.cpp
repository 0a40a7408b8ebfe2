/*
 * Keeps authors and dates in two parallel string lists and paints them as rows under a header.
 * Every effective edit ends in Change, which either notes that an update is due while a bracket is
 * open or resizes the scroll range and requests a repaint. Paint then derives all positions from
 * the scroll position, the scaled row height and the measured date column, so no layout is stored
 * between paints.
 */
#include "tools/fractal/CreditsList.h"

#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>

#include "controls/DrawingRoutines.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"

namespace zt {

namespace {

constexpr int kHeaderTextLeft = 4;
constexpr int kCellTextLeft = 2;
constexpr int kDateHeaderRoom = 50;
constexpr int kDateRoom = 8;

}  // namespace

TCreditsList::TCreditsList(QWidget* parent) : TAdvScrollControl(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  VertScrollBar().SetTracking(true);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, SystemColor(TSystemColor::clWindow));
  setPalette(colors);
}

// Brackets nest through the counter, and only the outermost end applies a postponed change.
// Resetting the counter to zero keeps an unmatched call from leaving it negative, which would make
// the next BeginUpdate ineffective.
void TCreditsList::EndUpdate() {
  if (--FUpdating > 0) return;
  FUpdating = 0;
  if (FUpdateRequired) Change();
}

// Both lists must end up exactly as long as FCount, because the setters and the painting index
// them after checking against FCount alone.
void TCreditsList::SetCount(int value) {
  if (value == FCount) return;
  while (FAuthorList.size() > value) FAuthorList.removeLast();
  while (FDateList.size() > value) FDateList.removeLast();
  while (FAuthorList.size() < value) FAuthorList.append(QString());
  while (FDateList.size() < value) FDateList.append(QString());
  FCount = value;
  Change();
}

void TCreditsList::SetAuthor(int index, const QString& value) {
  if (index < 0 || index >= FCount || FAuthorList[index] == value) return;
  FAuthorList[index] = value;
  Change();
}

void TCreditsList::SetDate(int index, const QString& value) {
  if (index < 0 || index >= FCount || FDateList[index] == value) return;
  FDateList[index] = value;
  Change();
}

void TCreditsList::Change() {
  if (FUpdating > 0) {
    FUpdateRequired = true;
    return;
  }
  FUpdateRequired = false;
  ++FChangeCount;
  // The extra row is the header, which scrolls with the credits: 3 credits at 96 DPI give 4 * 17 =
  // 68.
  VertScrollBar().SetRange((FCount + 1) * ScaleDpi(*this, kRowHeight));
  viewport()->update();
}

int TCreditsList::DateColumnWidth() const {
  const QFontMetrics metrics(font());
  int width = ScaleDpi(*this, kDateHeaderRoom) + metrics.horizontalAdvance("Date");
  for (int i = 0; i < FCount; ++i)
    width = std::max(width, ScaleDpi(*this, kDateRoom) + metrics.horizontalAdvance(FDateList[i]));
  // With a widest date of 100 pixels at 96 DPI the column wants 108; a viewport of 90 cuts it to
  // 90, which leaves the author column no width.
  return std::min(width, viewport()->width());
}

// The deltas are not needed, since Paint reads the new position itself.
void TCreditsList::ScrollClientBy(int, int) { viewport()->update(); }

void TCreditsList::Paint(QPainter& painter) {
  const QRect client = viewport()->rect();
  painter.fillRect(client, palette().color(QPalette::Window));
  painter.setFont(font());
  const int position = VertScrollBar().Position();
  const int height = ScaleDpi(*this, kRowHeight);
  const int dateWidth = DateColumnWidth();
  const int authorWidth = client.width() - dateWidth;
  const QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);

  // The header cells: themed sections, or raised faces without visual styles.
  const auto headerCell = [&](const QRect& cell, const QString& caption) {
    if (VisualStylesActive()) {
      QStyleOptionHeader option;
      option.initFrom(this);
      option.rect = cell;
      style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
    } else {
      painter.fillRect(cell, SystemColor(TSystemColor::clBtnFace));
      DrawBevelFrame(painter, cell, SystemColor(TSystemColor::clBtnHighlight), SystemColor(TSystemColor::clBtnShadow));
    }
    painter.setPen(text);
    painter.drawText(cell.adjusted(ScaleDpi(*this, kHeaderTextLeft), -1, 0, -1),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
  };
  if (authorWidth > 0) headerCell(QRect(0, -position, authorWidth, height), "Author");
  headerCell(QRect(authorWidth, -position, dateWidth, height), "Date");

  painter.setPen(text);
  for (int i = 0; i < FCount; ++i) {
    const int top = height * (i + 1) - position;
    // Partly visible rows are still drawn: with height 17 and position 20, row 0 has top -3 and
    // bottom edge 14, so it stays.
    if (top >= client.height() || top + height <= 0) continue;
    if (authorWidth > 0)
      painter.drawText(QRect(ScaleDpi(*this, kCellTextLeft), top, authorWidth - ScaleDpi(*this, kCellTextLeft), height),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FAuthorList[i]);
    painter.drawText(QRect(authorWidth + ScaleDpi(*this, kCellTextLeft), top, dateWidth, height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FDateList[i]);
  }
}

}  // namespace zt
