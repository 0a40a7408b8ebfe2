/*
 * Keeps two scroll positions inside their ranges and turns each change of position into a
 * ScrollClientBy call, with Qt's bars serving as display and input. Ranges come from SetRange or,
 * with auto scroll on, from the children, whose events are gathered into one later alignment.
 * UpdateScrollBars then decides which bars are shown and derives the largest position and the page
 * step from the viewport. User input arrives through the bars' signals or the wheel and ends in
 * SetPosition, as do programmed scrolls.
 */
#include "controls/widgets/AdvScrollingWinControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "controls/widgets/AlignLayout.h"
#include "controls/SystemColors.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

constexpr int kMaxIncrement = 32767;

}  // namespace

// ---- TAdvControlScrollBar ----

void TAdvControlScrollBar::Assign(const TAdvControlScrollBar& source) {
  // The order matters: SetPosition clamps to the largest position, which SetVisible and SetRange
  // work out first. SetRange also turns off auto scroll on the control that owns this bar.
  SetVisible(source.FVisible);
  SetRange(source.FRange);
  SetPosition(source.FPosition);
  SetIncrement(source.FIncrement);
}

void TAdvControlScrollBar::SetIncrement(int value) { FIncrement = std::clamp(value, 1, kMaxIncrement); }

void TAdvControlScrollBar::SetPosition(int value) {
  // Values outside the limits are pulled in, so callers can pass an unchecked sum. From 30 to 50
  // the content moves by -20, up or to the left.
  value = std::clamp(value, 0, FCalcRange);
  if (value != FPosition) {
    const int old = FPosition;
    // Stored before the scroll, so an override of ScrollClientBy that reads Position gets the new
    // value.
    FPosition = value;
    if (FKind == TScrollBarKind::sbHorizontal)
      FControl.ScrollClientBy(old - value, 0);
    else
      FControl.ScrollClientBy(0, old - value);
  }
  QScrollBar& bar = FControl.QtBar(FKind);
  if (bar.value() != FPosition) {
    // Without the blocker valueChanged would start Qt's own handling of a move that is already
    // done.
    const QSignalBlocker quiet(bar);
    bar.setValue(FPosition);
  }
}

void TAdvControlScrollBar::SetRange(int value) {
  FControl.FAutoScroll = false;
  FScaled = true;
  FRange = std::max(value, 0);
  FControl.UpdateScrollBars();
}

void TAdvControlScrollBar::SetVisible(bool value) {
  FVisible = value;
  FControl.UpdateScrollBars();
}

void TAdvControlScrollBar::SetSize(int value) {
  FSize = std::max(value, 0);
  FControl.QtBar(FKind).setFixedHeight(FKind == TScrollBarKind::sbHorizontal ? FControl.BarThickness()
                                                                             : QWIDGETSIZE_MAX);
  if (FKind == TScrollBarKind::sbVertical) FControl.QtBar(FKind).setFixedWidth(FControl.BarThickness());
  FControl.UpdateScrollBars();
}

void TAdvControlScrollBar::SetColor(const QColor& value) {
  FColor = value;
  QPalette colours = FControl.QtBar(FKind).palette();
  colours.setColor(QPalette::Window, value);
  FControl.QtBar(FKind).setPalette(colours);
}

bool TAdvControlScrollBar::IsScrollBarVisible() const {
  const Qt::ScrollBarPolicy policy =
      FKind == TScrollBarKind::sbHorizontal ? FControl.horizontalScrollBarPolicy() : FControl.verticalScrollBarPolicy();
  return FVisible && policy == Qt::ScrollBarAlwaysOn;
}

// The client extent in this bar's direction; unless IgnoreOther, corrected for the other bar: as if it were shown
// (AssumeOther) or as if it were not.
int TAdvControlScrollBar::ControlSize(bool ignoreOther, bool assumeOther) const {
  const bool horizontal = FKind == TScrollBarKind::sbHorizontal;
  int size = horizontal ? FControl.viewport()->width() : FControl.viewport()->height();
  if (ignoreOther) return size;
  // With a viewport 200 wide, no frame and bars 17 thick: a hidden vertical bar assumed shown
  // gives 183, a shown one assumed hidden gives 217, and a state that matches the assumption
  // leaves 200.
  const TAdvControlScrollBar& other = horizontal ? FControl.FVertScrollBar : FControl.FHorzScrollBar;
  const bool otherShown = other.IsScrollBarVisible();
  const int border = FControl.frameWidth() > 0 ? 1 : 0;
  const int thickness = FControl.BarThickness() - border;
  if (assumeOther && !otherShown)
    size -= thickness;
  else if (!assumeOther && otherShown)
    size += thickness;
  return size;
}

void TAdvControlScrollBar::Update(bool ignoreOther, bool assumeOther) {
  const int size = ControlSize(ignoreOther, assumeOther);
  // A range of 500 in an extent of 200 leaves positions 0 to 300; a bar that is not Visible gets 0
  // and so cannot scroll.
  FCalcRange = FVisible ? std::max(FRange - size, 0) : 0;
  const Qt::ScrollBarPolicy policy = FCalcRange > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (FKind == TScrollBarKind::sbHorizontal)
    FControl.setHorizontalScrollBarPolicy(policy);
  else
    FControl.setVerticalScrollBarPolicy(policy);
  QScrollBar& bar = FControl.QtBar(FKind);
  {
    const QSignalBlocker quiet(bar);
    bar.setRange(0, FCalcRange);
    bar.setPageStep(std::max(size + 1, 1));
  }
  // Clamps the old position to the new limit, which scrolls the content back when the range shrank
  // or the view grew.
  SetPosition(FPosition);
  // The smooth page step is nine tenths of the view: 200 gives 180, and with smooth scrolling a
  // line step of 18, which replaces a value given to SetIncrement.
  FPageIncrement = std::max(ControlSize(true, false) * 9 / 10, 1);
  if (FSmooth) FIncrement = FPageIncrement / 10;
}

// Total in Divisions steps, Delay milliseconds apart, each shown at once; the remainder last, without waiting.
void TAdvControlScrollBar::SmoothSteps(int total, int divisions, int direction) {
  // A line step of 18 in 4 divisions makes four moves of 4 and a last one of 2; a total smaller
  // than the divisions moves by the remainder alone.
  const int step = total / divisions;
  QElapsedTimer sinceStep;
  for (int i = 0; i < divisions; ++i) {
    if (i > 0) {
      const qint64 left = FDelay - sinceStep.elapsed();
      if (left > 0) QThread::msleep(static_cast<unsigned long>(left));
    }
    // Restarted ahead of the move, so the time spent painting counts towards the delay. The waits
    // block the main thread.
    sinceStep.restart();
    SetPosition(FPosition + direction * step);
    FControl.viewport()->repaint();
  }
  SetPosition(FPosition + direction * (total % divisions));
}

void TAdvControlScrollBar::ScrollMessage(int action, int trackPosition) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub: {
      const int direction = action == QAbstractSlider::SliderSingleStepAdd ? 1 : -1;
      if (FSmooth) return SmoothSteps(FIncrement, kLineDiv, direction);
      return SetPosition(FPosition + direction * FIncrement);
    }
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub: {
      const int direction = action == QAbstractSlider::SliderPageStepAdd ? 1 : -1;
      if (FSmooth) return SmoothSteps(FPageIncrement, kPageDiv, direction);
      // Without smooth scrolling a page is the whole visible extent, not FPageIncrement.
      return SetPosition(FPosition + direction * ControlSize(true, false));
    }
    case QAbstractSlider::SliderToMinimum:
      return SetPosition(0);
    case QAbstractSlider::SliderToMaximum:
      return SetPosition(FCalcRange);
    case QAbstractSlider::SliderMove:
      // The thumb while tracking, or a wheel turned over the bar.
      return SetPosition(trackPosition);
    default:
      return;
  }
}

// Scales an explicit range once: 300 from 96 to 144 pixels per inch becomes 450. An automatic
// range is left alone, since CalcAutoRange takes it from the children.
void TAdvControlScrollBar::Scale(int m, int d) {
  if (FScaled && !FControl.FAutoScroll) FRange = platform::MulDiv(FRange, m, d);
  FScaled = false;
}

// ---- TAdvScrollingWinControl ----

TAdvScrollingWinControl::TAdvScrollingWinControl(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (TAdvControlScrollBar* settings : {&FHorzScrollBar, &FVertScrollBar}) {
    QScrollBar* bar = &QtBar(settings->FKind);
    // Our steps replace Qt's: the slider is put back where our position is. A thumb the user drags without
    // tracking follows the mouse alone; letting it go scrolls there.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, settings, bar](int action) {
      if (action == QAbstractSlider::SliderMove && bar->isSliderDown() && !settings->FTracking) return;
      settings->ScrollMessage(action, bar->sliderPosition());
      // Qt has moved the slider but not yet taken the value when this signal comes, so the slider
      // position set here decides the value it takes.
      bar->setSliderPosition(settings->FPosition);
      Scrolled();
    });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, settings, bar] {
      const int position = settings->FPosition;
      settings->SetPosition(bar->sliderPosition());
      if (settings->FPosition != position) Scrolled();
    });
  }
}

QScrollBar& TAdvScrollingWinControl::QtBar(TScrollBarKind kind) const {
  return *(kind == TScrollBarKind::sbHorizontal ? horizontalScrollBar() : verticalScrollBar());
}

int TAdvScrollingWinControl::BarThickness() const {
  const int own = (FHorzScrollBar.FSize > 0 ? FHorzScrollBar.FSize : FVertScrollBar.FSize);
  return own > 0 ? own : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void TAdvScrollingWinControl::SetAutoScroll(bool value) {
  FAutoScroll = value;
  if (value) return CalcAutoRange();
  FHorzScrollBar.FRange = 0;
  FVertScrollBar.FRange = 0;
  UpdateScrollBars();
}

// Over the visible children: those kept at the left (top) edge extend the range, those aligned to the right
// (bottom) edge add their width (height); the bar's margin comes on top.
void TAdvScrollingWinControl::CalcAutoRange() {
  if (!FAutoScroll) return;
  for (TAdvControlScrollBar* bar : {&FHorzScrollBar, &FVertScrollBar}) {
    const bool horizontal = bar->FKind == TScrollBarKind::sbHorizontal;
    const TAlign nearSide = horizontal ? TAlign::alLeft : TAlign::alTop;
    const TAlign farSide = horizontal ? TAlign::alRight : TAlign::alBottom;
    const int nearAnchor = horizontal ? akLeft : akTop;
    const int farAnchor = horizontal ? akRight : akBottom;
    int extent = 0;
    int alignMargin = 0;
    if (IsAutoScrollEnabled()) {
      for (const QObject* object : viewport()->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child == nullptr || child->isHidden()) continue;
        const TAlign align = ChildAlign(*child);
        const int anchors = ChildAnchors(*child);
        // A child anchored to both sides follows the viewport's size; counting it would make the
        // range depend on the extent it is compared with.
        const bool nearKept = align == nearSide || ((anchors & nearAnchor) != 0 && (anchors & farAnchor) == 0);
        if ((align == TAlign::alNone || align == nearSide) && nearKept)
          extent = std::max(extent,
                            bar->FPosition + (horizontal ? child->x() + child->width() : child->y() + child->height()));
        else if (align == farSide)
          alignMargin += horizontal ? child->width() : child->height();
      }
      // At position 20, a child at x -20 and 100 wide reaches 100; with a right-aligned child 40
      // wide and a margin of 8 the range is 148.
      bar->FRange = extent + alignMargin + bar->FMargin;
    } else {
      bar->FRange = 0;
    }
  }
  UpdateScrollBars();
}

void TAdvScrollingWinControl::UpdateScrollBars() {
  // Changing a bar's policy can resize the viewport, and resizeEvent would come back here in the
  // middle of the update.
  if (FUpdatingScrollBars) return;
  FUpdatingScrollBars = true;
  // Showing one bar takes room from the other. With a 200 by 200 viewport, no bars yet, bars 17
  // thick and ranges of 190 across and 300 down, the vertical bar is needed, so the horizontal one
  // is measured against 183 and is shown too, with 7 as its largest position. The second Update
  // ignores the other bar because that one is settled.
  if (FVertScrollBar.NeedsBar()) {
    FHorzScrollBar.Update(false, true);
    FVertScrollBar.Update(true, false);
  } else {
    FVertScrollBar.Update(false, FHorzScrollBar.NeedsBar());
    FHorzScrollBar.Update(true, false);
  }
  FUpdatingScrollBars = false;
}

void TAdvScrollingWinControl::ScrollInView(QWidget* control) {
  if (control == nullptr) return;
  const QRect bounds = control->geometry().adjusted(-FHorzScrollBar.FMargin, -FVertScrollBar.FMargin,
                                                    FHorzScrollBar.FMargin, FVertScrollBar.FMargin);
  // When the far end sticks out, the shift is limited to low, so a control larger than the view
  // keeps its near edge visible: low 80, high 220 and client 100 shift by 80, not 120.
  const auto bring = [](TAdvControlScrollBar& bar, int low, int high, int client) {
    if (low < 0)
      bar.SetPosition(bar.FPosition + low);
    else if (high > client)
      bar.SetPosition(bar.FPosition + std::min(high - client, low));
  };
  bring(FHorzScrollBar, bounds.left(), bounds.left() + bounds.width(), viewport()->width());
  bring(FVertScrollBar, bounds.top(), bounds.top() + bounds.height(), viewport()->height());
}

// The content follows the pointer: a move from x 100 to 90 adds 10 to the position. The first
// event stores its point without scrolling, since FPanPoint may still hold the end of an earlier
// pan.
void TAdvScrollingWinControl::Pan(QPoint location, bool begin) {
  if (!begin) {
    FHorzScrollBar.SetPosition(FHorzScrollBar.FPosition + FPanPoint.x() - location.x());
    FVertScrollBar.SetPosition(FVertScrollBar.FPosition + FPanPoint.y() - location.y());
  }
  FPanPoint = location;
}

void TAdvScrollingWinControl::ChangeScale(int m, int d) {
  if (m == d) return;
  for (TAdvControlScrollBar* bar : {&FHorzScrollBar, &FVertScrollBar}) {
    bar->FScaled = true;
    bar->SetPosition(0);
    bar->Scale(m, d);
  }
  UpdateScrollBars();
}

void TAdvScrollingWinControl::ScrollClientBy(int deltaX, int deltaY) { viewport()->scroll(deltaX, deltaY); }

// The wheel scrolls vertically, with Shift horizontally (a tilting wheel or a touchpad gives both), by the desktop's
// lines per notch times the bar's line step.
void TAdvScrollingWinControl::wheelEvent(QWheelEvent* event) {
  QPoint delta = event->angleDelta();
  if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0) delta = delta.transposed();
  const int lines = QApplication::wheelScrollLines();
  bool scrolled = false;
  for (TAdvControlScrollBar* bar : {&FHorzScrollBar, &FVertScrollBar}) {
    const int notches = bar->FKind == TScrollBarKind::sbHorizontal ? delta.x() : delta.y();
    if (notches == 0 || !bar->FVisible || bar->FCalcRange == 0) continue;
    const int position = bar->FPosition;
    // Multiplied before dividing, so parts of a notch count: with 3 lines and a step of 8 a notch
    // of 120 gives 24 and a touchpad's 15 gives 3. Turning the wheel away from the user is
    // positive and lowers the position.
    bar->SetPosition(position - notches * lines * bar->FIncrement / QWheelEvent::DefaultDeltasPerStep);
    scrolled = scrolled || bar->FPosition != position;
  }
  // Left unaccepted at the end of the range, so Qt offers the event to the parent.
  event->setAccepted(scrolled);
  if (scrolled) Scrolled();
}

void TAdvScrollingWinControl::DoResizing(TWindowState) {}

void TAdvScrollingWinControl::Scrolled() {}

void TAdvScrollingWinControl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (FUpdatingScrollBars) return;
  const Qt::WindowStates state = window()->windowState();
  DoResizing(state.testFlag(Qt::WindowMinimized)   ? TWindowState::wsMinimized
             : state.testFlag(Qt::WindowMaximized) ? TWindowState::wsMaximized
                                                   : TWindowState::wsNormal);
  if (FAutoScroll)
    CalcAutoRange();
  else if (FHorzScrollBar.FVisible || FVertScrollBar.FVisible)
    UpdateScrollBars();
}

// Children that come, go, move or change size: the ranges are recomputed once, when the events are done.
bool TAdvScrollingWinControl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
    // The child may still be under construction here, so it gets a filter and is not measured
    // until the alignment.
    if (event->type() == QEvent::ChildAdded) static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
    RequestAlignment();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

bool TAdvScrollingWinControl::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      if (watched->parent() == viewport()) RequestAlignment();
      break;
    default:
      break;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void TAdvScrollingWinControl::RequestAlignment() {
  if (FAlignmentRequested) return;
  FAlignmentRequested = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the call, so changes that AlignControls causes can ask for another pass.
    FAlignmentRequested = false;
    AlignControls();
  });
}

}  // namespace zt
