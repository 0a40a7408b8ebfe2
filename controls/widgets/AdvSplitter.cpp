/*
 * Lets the user drag a boundary in one of two ways, chosen by the splitter's alignment in its
 * parent. Aligned, the press records the pointer and the neighbour's size, each move derives a new
 * size from the whole distance and lays the parent out again, and the release forgets the
 * neighbour. Unaligned, the press puts a coloured shape over the splitter, moves shift only that
 * shape, and the release brings the splitter to it.
 */
#include "controls/widgets/AdvSplitter.h"

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>

#include "controls/widgets/AlignLayout.h"
#include "controls/SystemColors.h"

namespace zt {
namespace {

TAlignLayout* ParentLayout(const QWidget& widget) {
  return widget.parentWidget() != nullptr ? dynamic_cast<TAlignLayout*>(widget.parentWidget()->layout()) : nullptr;
}

}  // namespace

TAdvSplitter::TAdvSplitter(QWidget* parent) : QWidget(parent) { setCursor(Qt::SplitHCursor); }

bool TAdvSplitter::Vertical() const {
  const TAlign align = ChildAlign(*this);
  return align == TAlign::alTop || align == TAlign::alBottom;
}

// With MinSize 30, a wanted size of 25 becomes 0 when the neighbour may disappear and 31 when it
// may not. Nothing is refused here, but ResizeNeighbour heeds a false from an override.
bool TAdvSplitter::DoCanResize(int& newSize) {
  if (newSize > FMinSize || FCanDisappear) {
    if (newSize <= FMinSize) newSize = 0;  // snaps the neighbour away
    return true;
  }
  newSize = FMinSize + 1;
  return true;
}

void TAdvSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  FPressPosition = event->position().toPoint();
  if (ChildAlign(*this) != TAlign::alNone) {
    // An aligned splitter moves with its neighbour while it is dragged: the pointer counts on the parent.
    FPressPosition = mapToParent(FPressPosition);
    const TAlignLayout* layout = ParentLayout(*this);
    FNeighbour = layout->Neighbour(this);
    if (FNeighbour != nullptr) FNeighbourSize = Vertical() ? FNeighbour->height() : FNeighbour->width();
    return;
  }
  if (FDragState != TDragState::dsIdle || parentWidget() == nullptr) return;
  FDragState = TDragState::dsStarting;
  FDragStart = FPressPosition.x();
  FDragShape = new QWidget(parentWidget());
  FDragShape->setGeometry(geometry());
  QPalette colours = FDragShape->palette();
  colours.setColor(QPalette::Window, SystemColor(TSystemColor::clHighlight));
  FDragShape->setPalette(colours);
  FDragShape->setAutoFillBackground(true);
  FDragShape->show();
}

void TAdvSplitter::ResizeNeighbour(QPoint position) {
  if (FNeighbour == nullptr) return;
  const TAlign align = ChildAlign(*this);
  // Counted from the press, not from the last move, so a clamped move leaves no error behind. For
  // alRight, 10 pixels to the left give +10.
  const QPoint moved = position - FPressPosition;
  const int delta = align == TAlign::alLeft    ? moved.x()
                    : align == TAlign::alRight ? -moved.x()
                    : align == TAlign::alTop   ? moved.y()
                                               : -moved.y();
  const int extent = Vertical() ? parentWidget()->height() - height() : parentWidget()->width() - width();
  // Leaves MinSize pixels beyond neighbour and splitter: a parent 400 wide, a splitter of 4 and
  // MinSize 30 stop the size at 366.
  int newSize = std::min(FNeighbourSize + delta, extent - FMinSize);
  if (!DoCanResize(newSize)) return;
  if (Vertical())
    FNeighbour->resize(FNeighbour->width(), std::max(newSize, 0));
  else
    FNeighbour->resize(std::max(newSize, 0), FNeighbour->height());
  if (QLayout* layout = parentWidget()->layout()) layout->setGeometry(parentWidget()->rect());
}

void TAdvSplitter::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (!event->buttons().testFlag(Qt::LeftButton)) return;
  const int x = event->position().toPoint().x();
  if (ChildAlign(*this) != TAlign::alNone) return ResizeNeighbour(mapToParent(event->position().toPoint()));
  if (FDragState == TDragState::dsStarting && std::abs(x - FDragStart) > QApplication::startDragDistance())
    FDragState = TDragState::dsDragging;
  if (FDragState != TDragState::dsDragging || FDragShape == nullptr) return;
  const QRect shape = FDragShape->geometry();
  // Raised to the minimum first, then lowered to the maximum.
  int dx = std::max(x - FDragStart, FMinSize - shape.left());
  dx = std::min(dx, parentWidget()->width() - FMinSize - (shape.left() + shape.width()));
  FDragShape->move(shape.left() + dx, shape.top());
  // Advances by what the shape really moved, so after a stop at a limit the shape waits until the
  // pointer is back at the same place on it.
  FDragStart += dx;
}

void TAdvSplitter::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if (ChildAlign(*this) != TAlign::alNone) {
    FNeighbour = nullptr;
    if (OnMoved) OnMoved();
    return;
  }
  if (FDragState == TDragState::dsIdle) return;
  if (FDragShape != nullptr) move(FDragShape->pos());
  // The QPointer turns null with the deletion, which the null checks in the mouse handlers rely
  // on.
  delete FDragShape;
  FDragState = TDragState::dsIdle;
  if (OnMoved) OnMoved();
}

void TAdvSplitter::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (OnDblClick) OnDblClick();
}

}  // namespace zt
