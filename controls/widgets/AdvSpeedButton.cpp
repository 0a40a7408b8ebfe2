/*
 * Runs a flat button that can be pressed, stay down as one of a group, open a menu and take drops.
 * A press sets FMouseDown, FState and FMenuState; the release, or the end of the menu, goes
 * through FinishPress, which ends the press, toggles Down and clicks. FDown is the lasting state,
 * and FState is the look that paintEvent draws. Two shared timers end the rollover look and open a
 * menu after a held press; each serves one owner at a time, so handlers are stopped by owner.
 */
#include "controls/widgets/AdvSpeedButton.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>

#include "controls/DrawingRoutines.h"
#include "controls/SystemColors.h"

namespace zt {
namespace {

constexpr int kButtonSize = 24;
// Room around the image or caption in the size a layout is told (at 96 DPI).
constexpr int kContentMargin = 4;
constexpr int kRolloverInterval = 100;
constexpr int kMenuInterval = 350;
constexpr int kMenuMarkSize = 6;
constexpr int kDropFrameWidth = 2;

struct TSharedTimer {
  int Interval;
  // The application deletes the timer; the QPointer is then null, and Assign makes a new one on
  // its next call.
  QPointer<QTimer> Timer;
  TTimerHandler Handler;
};

TSharedTimer& RolloverTimer() {
  static TSharedTimer timer{kRolloverInterval, {}, {}};
  return timer;
}

TSharedTimer& MenuTimer() {
  static TSharedTimer timer{kMenuInterval, {}, {}};
  return timer;
}

// A timer runs only while it has a handler; assigning one restarts its period. The timer belongs to the
// application, so it goes with it.
void Assign(TSharedTimer& shared, TTimerHandler handler) {
  if (shared.Timer == nullptr) {
    shared.Timer = new QTimer(QCoreApplication::instance());
    shared.Timer->setInterval(shared.Interval);
    QObject::connect(shared.Timer, &QTimer::timeout, [&shared] {
      // Runs a copy, because the handler may replace or clear shared.Handler while it is still
      // executing.
      if (const auto run = shared.Handler.Run) run();
    });
  }
  shared.Handler = std::move(handler);
  if (shared.Handler.Run)
    shared.Timer->start();
  else
    shared.Timer->stop();
}

void Stop(TSharedTimer& shared, const void* owner) {
  // A button that lost the timer to another one must not stop the new owner's handler.
  if (shared.Handler.Owner == owner) Assign(shared, {});
}

void FillDither(QPainter& painter, const QRect& area, const QColor& first, const QColor& second) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) painter.fillRect(x, y, 1, 1, ((x ^ y) & 1) != 0 ? second : first);
}

}  // namespace

// The former holder has to be checked before Assign replaces its handler; afterwards the timer
// would no longer poll it, and its rollover look could stay.
void StartRolloverTimer(TTimerHandler handler) {
  // The control holding the timer checks at once whether it still has the mouse.
  if (const auto present = RolloverTimer().Handler.Run) present();
  Assign(RolloverTimer(), std::move(handler));
}

void StopRolloverTimer(const void* owner) { Stop(RolloverTimer(), owner); }
void StartMenuTimer(TTimerHandler handler) { Assign(MenuTimer(), std::move(handler)); }
void StopMenuTimer(const void* owner) { Stop(MenuTimer(), owner); }

TAdvSpeedButton::TAdvSpeedButton(QWidget* parent) : TAdvHelpControl(parent) {
  resize(kButtonSize, kButtonSize);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Without tracking, move events come during a press alone, and mouseMoveEvent could not start
  // the rollover.
  setMouseTracking(true);
  setAcceptDrops(true);
}

TAdvSpeedButton::~TAdvSpeedButton() {
  SetImages(nullptr);
  // The handlers capture this button, so a timer still holding one would call into a destroyed
  // object.
  StopRolloverTimer(this);
  StopMenuTimer(this);
}

void TAdvSpeedButton::SetAllowAllUp(bool value) {
  if (value == FAllowAllUp) return;
  FAllowAllUp = value;
  UpdateExclusive();
}

// A button without a group cannot stay down. With FAllowAllUp off, one that is down cannot be
// raised from here; it goes up when another button of the group goes down.
void TAdvSpeedButton::SetDown(bool value) {
  if (FGroupIndex == 0) value = false;
  if (value == FDown || (FDown && !FAllowAllUp)) return;
  FDown = value;
  FState = value ? TAdvSpeedButtonState::bsExclusive : TAdvSpeedButtonState::bsNormal;
  if (value) UpdateExclusive();
  update();
}

void TAdvSpeedButton::SetGroupIndex(int value) {
  if (value == FGroupIndex) return;
  FGroupIndex = value;
  UpdateExclusive();
}

void TAdvSpeedButton::SetImageIndex(int value) {
  if (value == FImageIndex) return;
  FImageIndex = value;
  update();
}

void TAdvSpeedButton::SetImages(TAdvImageList* images) {
  if (images == FImages) return;
  FImages = images;
  updateGeometry();
  update();
}

void TAdvSpeedButton::SetMenu(QMenu* menu) { FMenu = menu; }

void TAdvSpeedButton::SetCaption(const QString& caption) {
  FCaption = caption;
  updateGeometry();
  update();
}

void TAdvSpeedButton::Click() {
  if (OnClick) OnClick();
}

void TAdvSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || parentWidget() == nullptr) return;
  // Reaches the direct children of the same parent, so equal group numbers under different parents
  // stay independent. This button is among them and skips itself in ButtonPressed.
  for (QObject* child : parentWidget()->children())
    if (auto* button = dynamic_cast<TAdvSpeedButton*>(child))
      button->ButtonPressed(FGroupIndex + kGroupMessageOffset, *this);
}

void TAdvSpeedButton::ButtonPressed(int groupMessage, TAdvSpeedButton& sender) {
  if (groupMessage != FGroupIndex + kGroupMessageOffset || &sender == this) return;
  // Raised here and not through SetDown, which would refuse while FAllowAllUp is off.
  if (sender.FDown && FDown) {
    FDown = false;
    if (isEnabled()) FState = TAdvSpeedButtonState::bsNormal;
    update();
  }
  FAllowAllUp = sender.FAllowAllUp;
}

TAdvSpeedButtonState TAdvSpeedButton::RestingState() const {
  return FDown ? TAdvSpeedButtonState::bsExclusive : TAdvSpeedButtonState::bsNormal;
}

void TAdvSpeedButton::changeEvent(QEvent* event) {
  TAdvHelpControl::changeEvent(event);
  if (event->type() != QEvent::EnabledChange) return;
  // FDown survives the disabled time, so RestingState brings back the right look.
  FState = isEnabled() ? RestingState() : TAdvSpeedButtonState::bsDisabled;
  update();
}

void TAdvSpeedButton::SetRollover(bool value) {
  if (value == FRollover) return;
  FRollover = value;
  if (value)
    StartRolloverTimer({this, [this] { CheckRollover(); }});
  else
    StopRolloverTimer(this);
  update();
}

// The shared timer calls this about every 100 ms, and it ends the rollover once the cursor is
// outside or the button is hidden or disabled.
void TAdvSpeedButton::CheckRollover() {
  if (!FMouseDown && !IsMouseOver()) SetRollover(false);
}

bool TAdvSpeedButton::IsMouseOver() const {
  const QWidget* parent = parentWidget();
  return parent != nullptr && parent->isVisible() && isEnabled() && isVisible() &&
         rect().contains(mapFromGlobal(QCursor::pos()));
}

// The mouse events are taken here (accepted), so Qt does not pass them on to the parent: a click or menu action
// may have freed the button by the time the handler returns.
void TAdvSpeedButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const bool left = event->button() == Qt::LeftButton;
  if (!window()->testAttribute(Qt::WA_ShowWithoutActivating)) window()->activateWindow();
  // With a menu, a press of another mouse button counts as well; without one the left button alone
  // presses.
  if (left || FMenu != nullptr) {
    FMouseDown = true;
    SetRollover(false);
    FState = TAdvSpeedButtonState::bsDown;
    update();
  }
  if (FMenu == nullptr) {
    FMenuState = TAdvSpeedButtonMenuState::msNoMenu;
    return;
  }
  FMenuState = TAdvSpeedButtonMenuState::msAwaitingMenu;
  if (event->button() == Qt::RightButton) repaint();
  // A left press on a button with both OnClick and a menu waits: released within 350 ms it clicks,
  // held longer it opens the menu.
  if (!left || !OnClick) return ShowMenu();
  StartMenuTimer({this, [this] {
                    // The timer repeats, so it would fire again inside the menu's event loop if it
                    // were not stopped first.
                    StopMenuTimer(this);
                    ShowMenu();
                  }});
}

void TAdvSpeedButton::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!FMouseDown) {
    SetRollover(true);
    repaint();
    return;
  }
  // A press with a menu keeps the pressed look wherever the mouse goes; without one the look
  // follows the mouse in and out of the button.
  if (FMenuState != TAdvSpeedButtonMenuState::msNoMenu) return;
  const TAdvSpeedButtonState state =
      rect().contains(event->position().toPoint()) ? TAdvSpeedButtonState::bsDown : RestingState();
  if (state == FState) return;
  FState = state;
  update();
}

void TAdvSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  FinishPress(event->position().toPoint(), event->button() == Qt::LeftButton);
}

void TAdvSpeedButton::FinishPress(QPoint position, bool) {
  StopMenuTimer(this);
  // Taken before the reset, and the reset comes before Click, so a handler that runs an event loop
  // does not find a press still open.
  const bool pressed = FMouseDown;
  const TAdvSpeedButtonMenuState menuState = FMenuState;
  FMenuState = TAdvSpeedButtonMenuState::msNoMenu;
  FMouseDown = false;
  if (pressed && rect().contains(position)) {
    // Toggled before Click, so the handler reads the new Down. A group button that is down with
    // FAllowAllUp off stays down, but still clicks.
    if (FGroupIndex != 0) SetDown(!FDown);
    // Whatever the click does (it may even free the button), the button is drawn at rest afterwards.
    const QPointer<TAdvSpeedButton> self(this);
    struct TRest {
      QPointer<TAdvSpeedButton> Button;
      ~TRest() {
        if (Button == nullptr) return;
        Button->SetRollover(Button->IsMouseOver());
        if (Button->isEnabled()) Button->FState = Button->RestingState();
        Button->update();
      }
    } rest{self};
    if (menuState != TAdvSpeedButtonMenuState::msShowingMenu) Click();
  } else if (pressed && menuState != TAdvSpeedButtonMenuState::msNoMenu) {
    FState = RestingState();
    update();
  }
}

void TAdvSpeedButton::ShowMenu() {
  QToolTip::hideText();
  FMenuState = TAdvSpeedButtonMenuState::msShowingMenu;
  const QPointer<TAdvSpeedButton> self(this);
  const QPointer<QMenu> menu = FMenu;
  menu->exec(mapToGlobal(QPoint(0, height())));
  // The chosen action has run; it may have freed the button.
  if (self != nullptr) FinishPress(QPoint(0, 0), true);
}

// Qt sends this in place of the second press, so FMouseDown stays false and the second release
// does not click again.
void TAdvSpeedButton::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (OnDblClick) OnDblClick();
}

void TAdvSpeedButton::SetDropTarget(bool value) {
  if (value == FDropTarget) return;
  FDropTarget = value;
  update();
}

void TAdvSpeedButton::dragEnterEvent(QDragEnterEvent* event) {
  if (HandleDragEnterOrMove(*event, event->position().toPoint(), TDragState::dsDragEnter, OnDragOver))
    SetDropTarget(event->isAccepted());
}

void TAdvSpeedButton::dragMoveEvent(QDragMoveEvent* event) {
  HandleDragEnterOrMove(*event, event->position().toPoint(), TDragState::dsDragMove, OnDragOver);
}

void TAdvSpeedButton::dragLeaveEvent(QDragLeaveEvent*) {
  HandleDragLeave(OnDragOver);
  SetDropTarget(false);
}

void TAdvSpeedButton::dropEvent(QDropEvent* event) {
  HandleDrop(*event, event->position().toPoint(), OnDragDrop);
  SetDropTarget(false);
}

QSize TAdvSpeedButton::sizeHint() const {
  const int margin = 2 * ScaleDpi(*this, kContentMargin);
  QSize content;
  if (FImages != nullptr) content = QSize(FImages->Width(), FImages->Height());
  // Image and caption are both centred and overlap, so the larger extent counts and not the sum.
  // At 96 DPI an image of 32 by 32 with margins of 4 asks for 40 by 40, while one of 10 by 10
  // comes to 18 and is raised to 24.
  if (!FCaption.isEmpty()) content = content.expandedTo(fontMetrics().size(Qt::TextSingleLine, FCaption));
  const int side = ScaleDpi(*this, kButtonSize);
  return (content + QSize(margin, margin)).expandedTo(QSize(side, side));
}

QSize TAdvSpeedButton::minimumSizeHint() const { return sizeHint(); }

void TAdvSpeedButton::paintEvent(QPaintEvent*) {
  using enum TAdvSpeedButtonState;
  // Drawn at the screen's own pixels, so images and frames stay sharp on a scaled screen.
  const qreal ratio = devicePixelRatioF();
  // A 24 pixel button at ratio 1.5 gets a canvas of 36 by 36; the ratio set on it keeps the
  // drawing below in logical units.
  QImage canvas(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  const QRect area = rect();
  const bool pressed = FState == bsDown || FState == bsExclusive;
  if (VisualStylesActive()) {
    // Flat, as Qt's tool buttons in a tool bar: the parent shows through at rest; the frame comes with the mouse
    // over the button, a press, or the button staying down.
    if (pressed || FRollover) {
      QStyleOption option;
      option.initFrom(this);
      option.rect = area;
      option.state |= QStyle::State_AutoRaise;
      if (pressed) option.state |= QStyle::State_Sunken;
      if (FState == bsExclusive) option.state |= QStyle::State_On;
      if (FRollover) option.state |= QStyle::State_MouseOver | QStyle::State_Raised;
      style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    }
  } else {
    QRect inside = area;
    if (pressed || FRollover) {
      const QColor light = SystemColor(TSystemColor::clBtnHighlight), dark = SystemColor(TSystemColor::clBtnShadow);
      DrawBevelFrame(painter, area, pressed ? dark : light, pressed ? light : dark);
      inside.adjust(1, 1, -1, -1);
    }
    if (FState == bsExclusive)
      FillDither(painter, inside, SystemColor(TSystemColor::clBtnFace), SystemColor(TSystemColor::clBtnHighlight));
    else
      painter.fillRect(inside, SystemColor(TSystemColor::clBtnFace));
  }
  const int offset = pressed ? 1 : 0;
  if (FImages != nullptr && FImageIndex >= 0 && FImageIndex < FImages->Count()) {
    const TAdvImageState state = FState == bsDisabled ? TAdvImageState::bisDisabled
                                 : FRollover          ? TAdvImageState::bisActive
                                                      : TAdvImageState::bisNormal;
    FImages->Draw(painter, (width() - FImages->Width()) / 2 + offset, (height() - FImages->Height()) / 2 + offset,
                  FImageIndex, state);
  }
  if (!FCaption.isEmpty()) {
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(area.translated(offset, offset), Qt::AlignCenter, FCaption);
  }
  // The corner triangle marks a button whose left press can either click or open the menu. At 24
  // by 24 and a mark of 6 its corners are (18, 23), (23, 23) and (23, 18).
  if (OnClick && FMenu != nullptr) {
    const int s = ScaleDpi(*this, kMenuMarkSize);
    const QPoint corners[] = {{width() - s, height() - 1}, {width() - 1, height() - 1}, {width() - 1, height() - s}};
    painter.setBrush(SystemColor(TSystemColor::clBtnHighlight));
    painter.setPen(SystemColor(TSystemColor::clBtnShadow));
    painter.drawPolygon(corners, 3);
  }
  painter.end();
  if (FDropTarget) {
    // Counted in the canvas's own pixels, unlike the drawing above: a width of 2 at ratio 1.5
    // gives 3.
    const int frame = ScaleDpi(*this, kDropFrameWidth);
    DrawPatternFrame(canvas, {0, 0, canvas.width(), canvas.height()}, static_cast<int>(frame * ratio), true);
  }
  QPainter(this).drawImage(0, 0, canvas);
}

}  // namespace zt
