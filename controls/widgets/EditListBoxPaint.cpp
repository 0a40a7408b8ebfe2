// How the editable list draws its background, its rows (gutter buttons, margin, text, separators) and the drop
// mark of a drag.
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "controls/widgets/AdvImageList.h"
#include "controls/DrawingRoutines.h"
#include "controls/widgets/EditListBox.h"
#include "controls/SystemColors.h"

namespace zt {
namespace {

// Painting runs top down: paintEvent fills the background, then sends each row in view through
// DrawRow, which calls the gutter buttons, margin, text and drop mark in that order, so the drop
// mark lies over the rest of its row. The canvas brush carries the row colour from DrawRow to the
// margin and text steps. Gutter buttons are first composed in the shared image FBuffer and then
// copied to the canvas in one go. Handlers can take over single steps, and the drop mark depends
// only on FDropTarget, FDropPart and the row margins.
constexpr int kEditListBoxPaintButtonLeft = 3;
constexpr int kEditListBoxPaintButtonPitch = 20;
constexpr int kEditListBoxPaintButtonSize = 18;
constexpr int kTextIndent = 6;
constexpr int kSelectedWeight = 200;

QColor Sys(TSystemColor color) { return SystemColor(color); }

// Alpha is dropped; FromColorRef reads the same layout back, with red in the low byte, so red 255,
// green 128, blue 0 is 0x0080FF.
TColorRef EditListBoxPaintToColorRef(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

QColor FromColorRef(TColorRef color) { return QColor(color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF); }

// A 50 % pattern of Foreground over Background along one pixel line.
void FillPatternLine(QPainter& canvas, const QRect& line, const QColor& foreground, const QColor& background) {
  // The pattern brush leaves its gaps unpainted, so the background has to go down first.
  canvas.fillRect(line, background);
  canvas.fillRect(line, QBrush(foreground, Qt::Dense4Pattern));
}

}  // namespace

void TEditListBox::paintEvent(QPaintEvent* event) {
  QPainter canvas(viewport());
  canvas.setClipRegion(event->region());
  DrawBackground(canvas);
  const int first = TopIndex();
  // The quotient counts whole rows; the extra rows cover ones cut off at the bottom. A height of
  // 100 with rows of 24 gives 5, so up to six rows from first are drawn. FItemHeight must not be
  // zero.
  const int visible = viewport()->height() / FItemHeight + 1;
  for (int item = first; item < count() && item <= first + visible; ++item) {
    // Keeps the brush, pen and font set for one row from reaching the next.
    canvas.save();
    DrawRow(canvas, item, ItemRect(item));
    canvas.restore();
  }
}

void TEditListBox::DrawBackground(QPainter& canvas) {
  const QRect client = viewport()->rect();
  // With a gutter of 30, the face fills columns 0 to 27, the bevel line is column 28, the shadow
  // line column 29, and the window colour starts at 30. A disabled list gets one plain fill
  // without gutter lines.
  if (FGutter > 0 && isEnabled()) {
    canvas.fillRect(QRect(0, 0, FGutter - 2, client.height()), Sys(TSystemColor::clBtnFace));
    canvas.fillRect(QRect(FGutter - 2, 0, 1, client.height()),
                    Sys(FGutterBevel ? TSystemColor::clBtnHighlight : TSystemColor::clBtnFace));
    canvas.fillRect(QRect(FGutter - 1, 0, 1, client.height()), Sys(TSystemColor::clBtnShadow));
    canvas.fillRect(QRect(FGutter, 0, client.width() - FGutter, client.height()), Sys(TSystemColor::clWindow));
  } else {
    canvas.fillRect(client, palette().color(QPalette::Base));
  }
  if (OnDrawBackground) OnDrawBackground(*this);
}

void TEditListBox::DrawRow(QPainter& canvas, int item, const QRect& rect) {
  TOwnerDrawState state;
  state.Selected = Selected(item);
  state.Focused = item == currentRow();
  bool separator = FItemSeparators;
  if (OnDrawSeparator) OnDrawSeparator(*this, item, separator);
  const int margin = GetItemMargin(item);
  const QColor rowColor = Sys(state.Selected ? TSystemColor::clHighlight : TSystemColor::clWindow);
  // Set again before each step, because a step may change the brush (DrawText does) and the next
  // one would take the wrong row colour from it.
  canvas.setBrush(rowColor);
  DrawButtons(canvas, item, rect, separator);
  canvas.setBrush(rowColor);
  DrawMargin(canvas, item, margin, rect, state);
  canvas.setBrush(rowColor);
  DrawText(canvas, item, margin, rect, state, separator);
  canvas.setBrush(rowColor);
  DrawDropMark(canvas, item, rect);
}

// Draws all buttons of the row into FBuffer, whose coordinates start at the first button's half
// gap, not at the row's left edge. The buffer is kept between rows and reallocated only when its
// size changes, so it must be filled anew for each row.
void TEditListBox::DrawButtons(QPainter& canvas, int item, const QRect& rect, bool separator) {
  const QColor face = Sys(TSystemColor::clBtnFace);
  if (FButtonCount > 0) {
    const int pitch = Scaled(kEditListBoxPaintButtonPitch);
    const int size = Scaled(kEditListBoxPaintButtonSize);
    const int height = FItemHeight - (separator ? 1 : 0);
    if (FBuffer.width() != FButtonCount * pitch || FBuffer.height() != height)
      FBuffer = QImage(FButtonCount * pitch, height, QImage::Format_RGB32);
    FBuffer.fill(face);
    // Half the gap between buttons lies before the first, so a frame grown by one pixel fits in.
    const int halfGap = (pitch - size) / 2;
    // Unscaled, pitch 20 and size 18 give a half gap of 1 and a buffer left of 2, so the first
    // button lands at 3 and the second at 23.
    const int bufferLeft = Scaled(kEditListBoxPaintButtonLeft) - halfGap;
    for (int button = 0; button < FButtonCount; ++button) {
      // Centred on the full FItemHeight, not on the buffer height, so a separator does not shift
      // the buttons.
      QRect square(button * pitch + halfGap, (FItemHeight - size) / 2, size, size);
      int imageIndex = -1;
      TEditListButtonState state = TEditListButtonState::lbsChecked;
      GetButtonState(item, button, imageIndex, state);
      bool defaultDraw = true;
      {
        // The block ends this painter before another opens on FBuffer, since an image takes only
        // one active painter. The handler gets the row in list coordinates but the button square
        // in buffer coordinates.
        QPainter buffer(&FBuffer);
        DoButtonDraw(item, button, buffer, rect, square, defaultDraw);
      }
      // What the handler painted stays in the buffer; only the frame and icon are skipped.
      if (!defaultDraw) continue;
      const bool checked = state != TEditListButtonState::lbsUnchecked;
      if (FButtonBevels) {
        QPainter buffer(&FBuffer);
        if (VisualStylesActive()) {
          QStyleOptionToolButton option;
          option.initFrom(this);
          option.rect = square.adjusted(-1, -1, 1, 1);
          option.state = QStyle::State_Enabled | QStyle::State_AutoRaise | QStyle::State_Raised;
          // No hover look while a drag is running.
          if (item == FRolloverItem && button == FRolloverButton && !FDragRunning)
            option.state |= QStyle::State_MouseOver;
          if (checked) option.state |= QStyle::State_On | QStyle::State_Sunken;
          style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &buffer, this);
        } else if (checked) {
          DrawBevelFrame(buffer, square, Sys(TSystemColor::clBtnShadow), Sys(TSystemColor::clBtnHighlight));
        }
      }
      // The icon sits one pixel inside the square: 18 becomes 16.
      square.adjust(1, 1, -1, -1);
      // A button without a valid image index keeps its frame and gets no icon; -1 is the value
      // when GetButtonState sets none.
      if (!FImages || imageIndex < 0 || imageIndex >= FImages->Count()) continue;
      if (state == TEditListButtonState::lbsChecked) {
        QPainter buffer(&FBuffer);
        FImages->Draw(buffer, square.left(), square.top(), imageIndex, TAdvImageState::bisNormal);
      } else {
        // Both unchecked and inactive buttons take this path. The fill removes the previous
        // button's icon from the shared image.
        FButtonImage.fill(face);
        {
          QPainter icon(&FButtonImage);
          FImages->Draw(icon, 0, 0, imageIndex, TAdvImageState::bisNormal);
        }
        DrawEmbossedBitmap(FBuffer, FButtonImage, square.left(), square.top(), 0);
      }
    }
    canvas.drawImage(rect.left() + bufferLeft, rect.top(), FBuffer);
  }
  // Stops two pixels short of the gutter's edge to spare the bevel and shadow lines.
  const QRect line(rect.left(), rect.bottom(), FGutter - 2, 1);
  if (separator)
    FillPatternLine(canvas, line, Sys(TSystemColor::clBtnShadow), face);
  else
    canvas.fillRect(line, face);
}

void TEditListBox::DrawMargin(QPainter& canvas, int item, int margin, const QRect& rect, TOwnerDrawState state) {
  if (FMargin <= 0) return;
  const QRect area(FGutter, rect.top(), margin, rect.height());
  // A handler replaces the fill entirely; otherwise the brush set by DrawRow gives the colour.
  if (OnDrawMargin)
    OnDrawMargin(*this, item, area, state);
  else
    canvas.fillRect(area, canvas.brush());
}

void TEditListBox::DrawText(QPainter& canvas, int item, int margin, const QRect& rect, TOwnerDrawState state,
                            bool separator) {
  const QColor rowColor = canvas.brush().color();
  QColor fill = rowColor;
  // Selected rows other than the focused one get a highlight blended with the window colour, so
  // the focused row stands out. rowColor stays unblended for the separator below.
  if (state.Selected && !state.Focused)
    fill = FromColorRef(BlendColors(EditListBoxPaintToColorRef(rowColor), EditListBoxPaintToColorRef(Sys(TSystemColor::clWindow)), kSelectedWeight));
  const QRect area(QPoint(FGutter + margin, rect.top()), rect.bottomRight());
  bool defaultDraw = true;
  canvas.setBrush(fill);
  if (OnDrawText) OnDrawText(*this, item, area, state, defaultDraw);
  if (defaultDraw) {
    canvas.fillRect(area, fill);
    canvas.setPen(Sys(state.Selected ? TSystemColor::clHighlightText : TSystemColor::clWindowText));
    canvas.setFont(font());
    // The parameter item hides the inherited item(), hence the explicit this.
    canvas.drawText(area.adjusted(Scaled(kTextIndent), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    this->item(item)->text());
  }
  // Drawn even when a handler has replaced the text.
  if (separator) {
    // The line starts at the next row's indent: with gutter 30, default margin 10 and a next
    // margin of 26 it begins at 46. The last row has no successor, so its line starts at the
    // gutter.
    const int left = item + 1 < count() ? FGutter + GetItemMargin(item + 1) - FMargin : FGutter;
    FillPatternLine(canvas, QRect(left, rect.bottom(), rect.right() + 1 - left, 1), Sys(TSystemColor::clWindowText),
                    rowColor);
  }
}

// Called for every row drawn, but paints only on the one that carries the mark.
void TEditListBox::DrawDropMark(QPainter& canvas, int item, const QRect& rect) {
  if (FDropTarget < 0) return;
  // A mark before a row goes on the bottom edge of the row above: with five rows, target 3 with
  // lpTop marks row 2, and target 5 marks row 4. Target 0 has no row above and is marked on its
  // own top edge.
  const bool markAbove = FDropTarget == count() || (FDropTarget > 0 && FDropPart == TEditListPart::lpTop);
  if (item != (markAbove ? FDropTarget - 1 : FDropTarget)) return;
  QRect area(QPoint(FGutter, rect.top()), rect.bottomRight());
  if (FDropTarget < count()) {
    // The mark follows the target's indent; for a drop after it, the deeper of the target and the
    // next row counts. Margins 10 and 26 with a default of 10 shift it by 16. A target equal to
    // the row count has no margin to ask for.
    int margin = GetItemMargin(FDropTarget);
    if (FDropPart == TEditListPart::lpBottom && FDropTarget + 1 < count())
      margin = std::max(margin, GetItemMargin(FDropTarget + 1));
    area.setLeft(area.left() + std::max(0, margin - FMargin));
  }
  const int width = Scaled(2);
  if (!IsCenterPart(FDropPart)) {
    const bool atTop = FDropPart == TEditListPart::lpTop && item == FDropTarget;
    canvas.fillRect(QRect(area.left(), atTop ? area.top() : area.bottom() + 1 - width, area.width(), width),
                    Qt::black);
    return;
  }
  // A drop onto a row is shown as a patterned frame around it instead of a solid bar at one edge.
  const QBrush pattern(Qt::black, Qt::Dense4Pattern);
  canvas.fillRect(QRect(area.left(), area.top(), area.width(), width), pattern);
  canvas.fillRect(QRect(area.left(), area.bottom() + 1 - width, area.width(), width), pattern);
  canvas.fillRect(QRect(area.left(), area.top(), width, area.height()), pattern);
  canvas.fillRect(QRect(area.right() + 1 - width, area.top(), width, area.height()), pattern);
}

}  // namespace zt
