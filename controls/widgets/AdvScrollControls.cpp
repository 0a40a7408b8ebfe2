/*
 * Draws and sizes the scrolling areas built on TAdvScrollingWinControl. Qt's paint event opens a
 * painter on the viewport and hands it to the virtual Paint, so a descendant overrides Paint
 * alone. The group recomputes its vertical range from its children when it is resized or the base
 * asks for alignment, while the display paints bands around a rectangle and passes scrolls,
 * resizes and window state changes to its callbacks.
 */
#include "controls/widgets/AdvScrollControls.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <algorithm>

#include "controls/widgets/AdvPanel.h"
#include "controls/DrawingRoutines.h"
#include "controls/SystemColors.h"

namespace zt {
namespace {

constexpr int kGroupWidth = 65;
constexpr int kGroupHeight = 49;
const QColor kDisplayColor(0x92, 0x92, 0x92);

// Left, top, right, bottom as a rectangle whose right and bottom lie just outside.
QRect Bands(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

}  // namespace

void TAdvScrollControl::Paint(QPainter&) {}

void TAdvScrollControl::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  Paint(painter);
}

// ---- TAdvGroup ----

TAdvGroup::TAdvGroup(QWidget* parent) : TAdvScrollControl(parent) {
  resize(kGroupWidth, kGroupHeight);
  VertScrollBar().SetTracking(true);
}

// Child positions are relative to the scrolled viewport, so the bar's position is added back to
// get the place in the content: at position 30 a child at y -10 with height 50 ends at 70. Hidden
// children count too, and without children the range is the margin alone.
void TAdvGroup::UpdateScrollBar() {
  int bottom = 0;
  for (const QObject* object : viewport()->children())
    if (const auto* child = qobject_cast<const QWidget*>(object))
      bottom = std::max(bottom, VertScrollBar().Position() + child->y() + child->height());
  const int range = bottom + VertScrollBar().Margin();
  // SetRange updates the bars, which can resize the viewport and lead back here; an unchanged
  // range ends that round.
  if (range != VertScrollBar().Range()) VertScrollBar().SetRange(range);
}

void TAdvGroup::Paint(QPainter& painter) {
  if (!VisualStylesActive()) painter.fillRect(0, 0, width(), height(), SystemColor(TSystemColor::clBtnFace));
}

void TAdvGroup::resizeEvent(QResizeEvent* event) {
  TAdvScrollControl::resizeEvent(event);
  UpdateScrollBar();
}

bool TAdvGroup::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::WhatsThis) return TAdvScrollControl::viewportEvent(event);
  HelpRequested(static_cast<QHelpEvent*>(event)->globalPos());
  return true;
}

// ---- TAdvScrollDisplay ----

TAdvScrollDisplay::TAdvScrollDisplay(QWidget* parent)
    : TAdvScrollControl(parent), FDisplayRect(10, 10, 30, 20), FColor(kDisplayColor) {}

void TAdvScrollDisplay::SetDisplayRect(const QRect& rect) {
  if (rect == FDisplayRect) return;
  FDisplayRect = rect;
  viewport()->update();
}

void TAdvScrollDisplay::SetBorderStyle(TBorderStyle value) {
  FBorderStyle = value;
  setFrameStyle(value == TBorderStyle::bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

void TAdvScrollDisplay::SetColor(const QColor& value) {
  FColor = value;
  viewport()->update();
}

// The four bands around the display rectangle in the display's colour, the rectangle in the button face and a
// black line around it.
void TAdvScrollDisplay::Paint(QPainter& painter) {
  const int width = viewport()->width(), height = viewport()->height();
  const int left = FDisplayRect.left(), top = FDisplayRect.top();
  // QRect::right() and bottom() name the last pixel inside, so the outer edges are built from the
  // size: the initial 10, 10, 30 by 20 gives right 40 and bottom 30.
  const int right = FDisplayRect.left() + FDisplayRect.width(), bottom = FDisplayRect.top() + FDisplayRect.height();
  // The bands stop one pixel short of the rectangle and leave a ring for the black line: with top
  // 10 this band fills rows 0 to 8 and the line lies on row 9.
  painter.fillRect(Bands(0, 0, width, top - 1), FColor);
  painter.fillRect(Bands(0, top - 1, left - 1, bottom + 1), FColor);
  painter.fillRect(Bands(right + 1, top - 1, width, bottom + 1), FColor);
  painter.fillRect(Bands(0, bottom + 1, width, height), FColor);
  painter.fillRect(FDisplayRect, SystemColor(TSystemColor::clBtnFace));
  const QRect frame = FDisplayRect.adjusted(-1, -1, 1, 1);
  DrawBevelFrame(painter, frame, Qt::black, Qt::black);
}

void TAdvScrollDisplay::ScrollClientBy(int deltaX, int deltaY) {
  // The panel class declares no meta-object of its own, so Qt's casts would take any frame for it.
  const QList<QWidget*> children = viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  auto* panel = children.size() == 1 ? dynamic_cast<TAdvPanel*>(children.front()) : nullptr;
  if (panel != nullptr && panel->OpenGLAllocated()) return panel->move(panel->pos() + QPoint(deltaX, deltaY));
  TAdvScrollControl::ScrollClientBy(deltaX, deltaY);
}

void TAdvScrollDisplay::DoResizing(TWindowState state) {
  if (OnResizing) OnResizing(state);
}

void TAdvScrollDisplay::Scrolled() {
  if (OnScroll) OnScroll();
}

void TAdvScrollDisplay::resizeEvent(QResizeEvent* event) {
  TAdvScrollControl::resizeEvent(event);
  if (OnResize) OnResize();
  // The bands reach to the viewport's edges, so a new size calls for a full redraw.
  viewport()->update();
}

}  // namespace zt
