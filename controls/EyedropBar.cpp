/*
 * Offers the Explore and Eyedropper modes in a floating strip, and covers a control's right end
 * with a square that stops the mode while it runs. NotifyEnter places the strip and starts a
 * timer; a tick either keeps the strip shown or drops it, and a button click goes to the control's
 * own interface before the strip hides. A panel reads its mode once, when it is made, and a click
 * on it leaves through the control's subject. Panels paint from the strip's image list, so they
 * need the shared bar.
 */
#include "controls/EyedropBar.h"

#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"

namespace zt {

namespace {

// Before scaling, the two buttons cover 1 to 21 and 21 to 41 of the 42 across and 20 of the 21
// down, which leaves one unit left, right and below for the border that paintEvent draws.
constexpr int kImageSize = 16;
constexpr int kEyedropBarImageEyedropper = 2;
constexpr int kEyedropBarImageExplore = 5;
constexpr int kPanelInset = 2;
constexpr int kBarWidth = 42;
constexpr int kBarHeight = 21;
constexpr int kEyedropBarButtonSize = 20;
constexpr int kExploreLeft = 1;
constexpr int kEyedropperLeft = 21;
constexpr int kTickMilliseconds = 250;

IAnimationEyedropControl* EyedropControl(QWidget* control) { return dynamic_cast<IAnimationEyedropControl*>(control); }

int ImageFor(TControlEyedropMode mode) {
  return mode == TControlEyedropMode::ceEyedropper ? kEyedropBarImageEyedropper : kEyedropBarImageExplore;
}

// The left edge of a combo box's drop-down button in its own coordinates, or -1 when the style has none.
int ComboArrowLeft(const QComboBox& combo) {
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.editable = combo.isEditable();
  option.subControls = QStyle::SC_All;
  const QRect arrow = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &combo);
  return arrow.isValid() && arrow.width() > 0 ? arrow.left() : -1;
}

}  // namespace

// ---- TEyedropPanel ----

TEyedropPanel::TEyedropPanel(QWidget& control)
    : QWidget(control.parentWidget()), FControl(&control), FMode(TControlEyedropMode::ceOff) {
  if (IAnimationEyedropControl* eyedrop = EyedropControl(&control)) FMode = eyedrop->GetEyedropMode();
  // Bounds as left, top and exclusive right and bottom, like the control's inflated by the inset.
  const int inset = ScaleDpi(control, kPanelInset);
  const QRect bounds = control.geometry();
  const int top = bounds.top() + inset;
  const int bottom = bounds.top() + bounds.height() - inset;
  int right = bounds.left() + bounds.width() - inset;
  if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
    // Leave the drop-down button uncovered.
    const int arrowLeft = ComboArrowLeft(*combo);
    right = arrowLeft >= 0 ? bounds.left() + arrowLeft : right - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  }
  const int side = bottom - top;
  // Example with an inset of 2: a plain control at (10, 10), 100 wide and 24 high, gives top 12,
  // bottom 32 and right 108, so the square has side 20 and starts at x 88.
  setGeometry(right - side, top, side, side);
  setToolTip(FMode == TControlEyedropMode::ceEyedropper ? tr("Stop Eyedropping") : tr("Stop Exploring"));
  setFocusPolicy(Qt::NoFocus);
  // The panel is a child of the control's parent, so the end of the control alone would not take
  // it along.
  connect(&control, &QObject::destroyed, this, &QObject::deleteLater);
  if (QWidget* parent = parentWidget()) {
    // Measured after setGeometry. In a parent 300 wide, a right edge at 108 keeps the distance
    // 192; when the parent grows to 400, eventFilter moves a panel 20 wide to x 188.
    FRightDistance = parent->width() - (x() + width());
    parent->installEventFilter(this);
  }
  raise();
  if (parentWidget() && control.isVisible()) show();
}

bool TEyedropPanel::eventFilter(QObject* watched, QEvent* event) {
  // Anchored to the parent's top and right edges.
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    move(parentWidget()->width() - FRightDistance - width(), y());
  return QWidget::eventFilter(watched, event);
}

void TEyedropPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), SystemColor(TSystemColor::clWindow));
  const TAdvImageList& images = EyedropBar().Images();
  images.Draw(painter, (width() - images.Width()) / 2, (height() - images.Height()) / 2, ImageFor(FMode),
              TAdvImageState::bisNormal);
}

void TEyedropPanel::mousePressEvent(QMouseEvent* event) {
  FClick.Press(*event);
  event->accept();
}

void TEyedropPanel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (FClick.Release(*this, *event)) Click();
}

// FControl turns null when the control is destroyed, and a cast of null is null, so a late click
// does nothing.
void TEyedropPanel::Click() {
  auto* control = dynamic_cast<IAnimationControl*>(FControl.data());
  if (!control) return;
  TInterfacePtr<IAnimationSubject> subject;
  control->GetSubject(subject);
  if (auto* eyedrop = dynamic_cast<IAnimationEyedropSubject*>(subject.get())) eyedrop->AbortEyedropper();
}

// Mode only decides whether a panel is made. The panel asks the control what to show, so the
// control must already report the new mode here. The old panel lives on until the event loop
// deletes it, while the pointer already holds the new one or null.
void ReplaceEyedropPanel(QPointer<TEyedropPanel>& panel, QWidget& control, TControlEyedropMode mode) {
  if (panel) panel->deleteLater();
  panel = mode != TControlEyedropMode::ceOff ? new TEyedropPanel(control) : nullptr;
}

// ---- TEyedropBar ----

TEyedropBar::TEyedropBar()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FImages(TAdvImageList::CreateRes(kImageSize, kImageSize, "AnimationMenu", QColor(128, 0, 128))),
      FExploreButton(new TAdvSpeedButton(this)),
      FEyedropperButton(new TAdvSpeedButton(this)) {
  // A tool-tip window never takes the focus from the control it serves.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  resize(ScaleDpi(*this, kBarWidth), ScaleDpi(*this, kBarHeight));
  const int buttonSize = ScaleDpi(*this, kEyedropBarButtonSize);
  struct TButton {
    TAdvSpeedButton* Button;
    int Left;
    int Image;
    const char* Hint;
  };
  for (const TButton& button : {TButton{FExploreButton, kExploreLeft, kEyedropBarImageExplore, "Explore"},
                                TButton{FEyedropperButton, kEyedropperLeft, kEyedropBarImageEyedropper, "Eyedropper"}}) {
    button.Button->setGeometry(ScaleDpi(*this, button.Left), 0, buttonSize, buttonSize);
    button.Button->SetImages(&FImages);
    button.Button->SetImageIndex(button.Image);
    button.Button->setToolTip(tr(button.Hint));
    TAdvSpeedButton* sender = button.Button;
    button.Button->OnClick = [this, sender] { ButtonClick(*sender); };
  }
  FTimer.setInterval(kTickMilliseconds);
  connect(&FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
}

TEyedropBar::~TEyedropBar() {
  // The buttons point at the image list, which goes before them.
  FExploreButton->SetImages(nullptr);
  FEyedropperButton->SetImages(nullptr);
}

void TEyedropBar::NotifyEnter(QWidget& control) {
  // Repeated calls for the same control neither move the bar nor restart the timer.
  if (FControl == &control) return;
  // Without this the end of the former control would hide the bar under the new one.
  disconnect(FControlDestroyed);
  FControl = &control;
  FControlDestroyed = connect(&control, &QObject::destroyed, this, [this] { HideBar(); });
  const QPoint bottomRight = control.mapToGlobal(QPoint(control.width(), control.height()));
  move(bottomRight.x() - width(), bottomRight.y());
  FTimer.start();
}

// The timer runs on while the bar is shown, so a lost focus or a changed height on the screen
// hides it at the next tick. The height is compared with the lower edge where NotifyEnter put the
// bar.
void TEyedropBar::TimerTick() {
  // The control still has the focus and has not moved (a scroll moves it).
  if (FControl && FControl->hasFocus() && y() == FControl->mapToGlobal(QPoint(0, FControl->height())).y()) {
    if (!isVisible()) {
      show();
      raise();
    }
    return;
  }
  HideBar();
}

// Clearing FControl also lets NotifyEnter serve the same control again, which its first test would
// otherwise turn away.
void TEyedropBar::HideBar() {
  disconnect(FControlDestroyed);
  FControl = nullptr;
  FTimer.stop();
  hide();
}

void TEyedropBar::ButtonClick(TAdvSpeedButton& sender) {
  if (IAnimationEyedropControl* control = EyedropControl(FControl)) {
    if (&sender == FExploreButton)
      control->Explore();
    else
      control->Eyedropper();
  }
  HideBar();
}

void TEyedropBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The top edge stays open: the bar joins the control above it.
  painter.fillRect(rect(), SystemColor(TSystemColor::clBtnShadow));
  painter.fillRect(QRect(1, 0, width() - 2, height() - 1), SystemColor(TSystemColor::clBtnFace));
}

}  // namespace zt
