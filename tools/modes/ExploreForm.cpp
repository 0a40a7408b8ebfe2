/*
 * Turns input on a plane, two rulers and a range box into calls on the eyedropper's explore view,
 * and the view's state back into pictures. Zooming goes through SetRange and panning through the
 * view's Pan; both end with UpdateRulers and a repaint of the plane, since the view holds the
 * mapping. Picking and tracking ask the view for the value at a pixel and pass it to the
 * eyedropper. View() is null once the mode has ended, so the handlers check it first.
 * FSilentClosing tells a close caused by the mode's end from one by the user.
 */
#include "tools/modes/ExploreForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <cmath>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/ClientSize.h"
#include "controls/Cursors.h"
#include "controls/DrawingRoutines.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/ExtendedText.h"
#include "shell/ToolWindowServices.h"
#include "tools/modes/ExploreRuler.h"

namespace zt {

namespace {

// Help contexts of the controls.
constexpr int kRangeEditHelp = 4000;
constexpr int kZoomInHelp = 4001;
constexpr int kZoomOutHelp = 4002;
constexpr int kRulerHelp = 4003;
constexpr int kPanelHelp = 4004;

// In 96 DPI pixels; the constructor scales them and LoadForm may then replace the resulting size.
constexpr int kDefaultClientWidth = 300;
constexpr int kDefaultClientHeight = 300;
// The starting value's circle reaches this far left and up of its pixel, one more right and down.
constexpr int kCircleRadius = 4;
// Shift-dragging by this many pixels changes the range e-fold.
constexpr long double kZoomPixels = 100;
// Rounds the text in the edit; FRange itself keeps its full precision.
constexpr int kRangeDigits = 4;

// The QPointer turns null by itself when the form is destroyed, so a stale pointer cannot be
// handed out even if closeEvent did not run.
QPointer<TExploreForm>& TheForm() {
  static QPointer<TExploreForm> form;
  return form;
}

// The view takes logarithms of the range: zero, subnormal, infinite or negative ranges have no scale.
bool IsUsableRange(long double value) { return std::isnormal(value) && value > 0; }

}  // namespace

// The order matters. FIsComplex picks the object name, and the name picks the settings, so both
// precede LoadForm. The controls exist before the first resize, because resizeEvent lays them out.
// LoadForm reaches FRange through Serialize, which stores it without telling view or edit; the
// closing SetRange does that.
TExploreForm::TExploreForm() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Exploring");
  setWindowFlag(Qt::WindowContextHelpButtonHint);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
  // Read once: the variant stays fixed for the window's life, even when the eyedropper's status
  // changes later.
  FIsComplex = Eyedropper().Status() == TEyedropStatus::eyExploreComplex;
  setObjectName(FIsComplex ? "ExploreForm" : "ScalarExploreForm");
  CreateControls();
  resize(ScaledClientSize(*this, kDefaultClientWidth, FIsComplex ? kDefaultClientHeight : kScalarClientHeight));
  // Without a configuration manager the default size and range stand.
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
  Eyedropper().Subscribe(TNotifyEvent::Of<&TExploreForm::EyedropperChanged>(this));
  const QCursor grab = CursorFor(crHandGrab);
  FHorzRuler->setCursor(grab);
  FVertRuler->setCursor(grab);
  FVertRuler->setVisible(FIsComplex);
  // Esc closes the window wherever the focus is in it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  QObject::connect(escape, &QShortcut::activated, this, &QWidget::close);
  LayoutControls();
  // Comes after LayoutControls, because UpdateRulers takes the scale's size from the horizontal
  // ruler's width.
  SetRange(FRange);  // the settings keep it usable
}

// Unsubscribing keeps the eyedropper from calling into a dead form. When FSilentClosing is set,
// EyedropperChanged has already saved, and the object has since been renamed, so a second save
// here is skipped.
TExploreForm::~TExploreForm() {
  Eyedropper().Unsubscribe(TNotifyEvent::Of<&TExploreForm::EyedropperChanged>(this));
  if (!FSilentClosing) SaveSettings();
}

void TExploreForm::CreateControls() {
  FToolPanel = new QWidget(this);
  auto* row = new QHBoxLayout(FToolPanel);
  row->setContentsMargins(ScaleDpi(*this, 4), ScaleDpi(*this, 4), ScaleDpi(*this, 4), ScaleDpi(*this, 4));
  auto* label = new QLabel("Range:", FToolPanel);
  FRangeEdit = new TAdvEdit(FToolPanel);
  label->setBuddy(FRangeEdit);
  SetHelpContext(*FRangeEdit, kRangeEditHelp);
  // Judges the text without applying it; OnInput parses it again and applies it through SetRange.
  FRangeEdit->OnValidate = [](TAdvEdit& edit, bool& isValid) {
    long double value = 0;
    isValid = TryTextToExtended(edit.text().toStdString(), value) && IsUsableRange(value);
  };
  FRangeEdit->OnInput = [this](TAdvEdit& edit) {
    long double value = 0;
    if (View() != nullptr && TryTextToExtended(edit.text().toStdString(), value)) SetRange(value);
  };
  FZoomInButton = new TAdvSpeedButton(FToolPanel);
  FZoomInButton->SetCaption("+");
  FZoomInButton->setToolTip("Zoom In");
  SetHelpContext(*FZoomInButton, kZoomInHelp);
  // A range of 3 becomes 1.5. At the limits of the number type the step has no effect: halving the
  // smallest normal number gives a subnormal and doubling the largest gives infinity, and SetRange
  // refuses both.
  FZoomInButton->OnClick = [this] { SetRange(FRange * 0.5L); };
  FZoomOutButton = new TAdvSpeedButton(FToolPanel);
  FZoomOutButton->SetCaption("-");
  FZoomOutButton->setToolTip("Zoom Out");
  SetHelpContext(*FZoomOutButton, kZoomOutHelp);
  FZoomOutButton->OnClick = [this] { SetRange(FRange * 2); };
  row->addWidget(label);
  row->addWidget(FRangeEdit, 1);
  row->addWidget(FZoomInButton);
  row->addWidget(FZoomOutButton);

  FHorzRuler = new TExploreRuler(TExploreRulerOrientation::erHorizontal, this);
  FVertRuler = new TExploreRuler(TExploreRulerOrientation::erVertical, this);
  for (TExploreRuler* ruler : {FHorzRuler, FVertRuler}) {
    SetHelpContext(*ruler, kRulerHelp);
    ruler->OnDrag = [this](TExploreRuler& sender, int distance) { RulerDrag(sender, distance); };
    ruler->OnLabel = [this](TExploreRuler& sender, int pos, QString& text) { RulerLabel(sender, pos, text); };
  }
  FPanel = new QWidget(this);
  FPanel->setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves then arrive with no button held too, which is why PanelMouseMove checks the buttons.
  FPanel->setMouseTracking(true);
  SetHelpContext(*FPanel, kPanelHelp);
  // The plane is a bare QWidget; its painting and mouse handling live in eventFilter.
  FPanel->installEventFilter(this);
}

// Each ruler starts at the plane's edge and has its length, so a position along a ruler is also a
// plane coordinate; RulerLabel and PaintLines rely on this. With a 300 by 300 window, a tool row
// of 40 and a depth of 24, the complex plane sits at (24, 64) and measures 276 by 236. The scalar
// plane starts at x = 0, over the room of the hidden vertical ruler. std::max keeps sizes from
// going negative in a tiny window.
void TExploreForm::LayoutControls() {
  const int toolHeight = FToolPanel->sizeHint().height();
  const int depth = ScaleDpi(*this, TExploreRuler::kStripDepth);
  FToolPanel->setGeometry(0, 0, width(), toolHeight);
  const int left = FIsComplex ? depth : 0;
  const int top = toolHeight + depth;
  FHorzRuler->setGeometry(left, toolHeight, std::max(width() - left, 0), depth);
  FVertRuler->setGeometry(0, top, depth, std::max(height() - top, 0));
  FPanel->setGeometry(left, top, std::max(width() - left, 0), std::max(height() - top, 0));
}

TExploreView* TExploreForm::View() { return Eyedropper().Exploring() ? Eyedropper().View() : nullptr; }

// The view gets the range before UpdateRulers, which reads its metrics back from the view. An
// unusable value leaves everything as it was, so callers may pass unchecked results.
void TExploreForm::SetRange(long double value) {
  if (!IsUsableRange(value)) return;
  FRange = value;
  if (TExploreView* view = View()) view->SetRange(value);
  FRangeEdit->AssignText(QString::fromStdString(ExtendedToTextDigits(value, kRangeDigits)));
  UpdateRulers();
  FPanel->update();
}

void TExploreForm::UpdateRulers() {
  TExploreView* view = View();
  if (view == nullptr) return;
  const TExploreRulerMetrics metrics = view->GetRulerMetrics();
  for (TExploreRuler* ruler : {FHorzRuler, FVertRuler}) {
    // Both rulers get the horizontal width as their size, so one ruler unit is equally long on
    // both axes whatever the plane's height.
    ruler->SetSize(FHorzRuler->width());
    ruler->SetRange(metrics.RangeUnits);
  }
  FHorzRuler->SetOrigin(metrics.HorzOrigin);
  FVertRuler->SetOrigin(metrics.VertOrigin);
  // The setters ignore equal numbers, yet the label texts come from the view and can change while
  // origin and range stay the same, so the strips are dropped explicitly.
  FHorzRuler->InvalidateScale();
  FVertRuler->InvalidateScale();
}

// A scalar value has no vertical coordinate, so its circle sits at half height. The position is
// filled in even when the result is false because it lies outside the plane.
bool TExploreForm::StartPosition(QPoint& position) const {
  TExploreView* view = View();
  if (view == nullptr) return false;
  position = view->GetOriginalPos(*FPanel);
  if (!FIsComplex) position.setY(FPanel->height() / 2);
  return FPanel->rect().contains(position);
}

void TExploreForm::PaintPanel() {
  QPainter painter(FPanel);
  if (View() == nullptr) {
    painter.fillRect(FPanel->rect(), SystemColor(TSystemColor::clBtnFace));
    return;
  }
  // The frame of an input control around the window's client area: only its right and bottom edges fall on the
  // plane.
  const QPoint offset = FPanel->pos();
  // The window's client area in plane coordinates: for a plane at (24, 64) in a 300 by 300 window
  // it runs from (-24, -64) to (276, 236).
  TRect frame{-offset.x(), -offset.y(), width() - offset.x(), height() - offset.y()};
  DrawControlFrame(painter, frame, kFrameFill);
  const QColor shadow = SystemColor(TSystemColor::clBtnShadow);
  const QColor window = SystemColor(TSystemColor::clWindow);
  // Grid lines go over the frame's fill and the circle goes last, on top of both.
  FHorzRuler->PaintLines(painter, FPanel->rect(), shadow, window);
  if (FIsComplex) FVertRuler->PaintLines(painter, FPanel->rect(), shadow, window);
  QPoint start;
  if (StartPosition(start)) {
    painter.setPen(SystemColor(TSystemColor::clWindowText));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(start.x() - kCircleRadius, start.y() - kCircleRadius, 2 * kCircleRadius + 1,
                              2 * kCircleRadius + 1));
  }
}

// The modifiers at the press decide the whole gesture; letting go of Ctrl midway changes nothing.
// Ctrl wins over Shift, and maNothing leaves the release free to pick.
void TExploreForm::PanelMouseDown(const QMouseEvent& event) {
  if (event.modifiers() & Qt::ControlModifier)
    FMouseAction = TMouseAction::maDrag;
  else if (event.modifiers() & Qt::ShiftModifier)
    FMouseAction = TMouseAction::maZoom;
  else
    FMouseAction = TMouseAction::maNothing;
  FMousePos = event.position().toPoint();
}

// Works in steps from the previous move, so FMousePos has to advance after every handled event or
// the same distance would be applied again.
void TExploreForm::PanelMouseMove(const QMouseEvent& event) {
  TExploreView* view = View();
  if (view == nullptr || FMouseAction == TMouseAction::maNothing || event.buttons() == Qt::NoButton) return;
  const QPoint pos = event.position().toPoint();
  if (FMouseAction == TMouseAction::maDrag) {
    view->Pan(*FPanel, pos.x() - FMousePos.x(), pos.y() - FMousePos.y());
    UpdateRulers();
    FPanel->update();
  } else {
    // Dragging 100 pixels down multiplies the range by e, about 2.718, and 100 up divides by it.
    // Factors of successive moves multiply to the exponential of the total distance, so the number
    // of events hardly matters.
    SetRange(FRange * std::exp(static_cast<long double>(pos.y() - FMousePos.y()) / kZoomPixels));
  }
  FMousePos = pos;
}

// The action is copied before the reset, because a release that ends a pan or zoom must not pick.
// A release outside the plane picks nothing either, which lets the user back out of a click.
void TExploreForm::PanelMouseUp(const QMouseEvent& event) {
  const TMouseAction action = FMouseAction;
  FMouseAction = TMouseAction::maNothing;
  TExploreView* view = View();
  const QPoint pos = event.position().toPoint();
  if (action != TMouseAction::maNothing || view == nullptr || !FPanel->rect().contains(pos)) return;
  TComplexValue value;
  view->GetPixelValue(*FPanel, pos.x(), pos.y(), value);
  // The pick ends the mode, which closes this window.
  Eyedropper().Process(value, TEyedropProcessAction::epClick);
}

// False tells the caller that the point is not on the plane or no mode runs. The value goes out as
// epTrack, unlike the epClick of a pick.
bool TExploreForm::TrackMouse(QPoint screenPoint) {
  TExploreView* view = View();
  if (view == nullptr) return false;
  const QPoint pos = FPanel->mapFromGlobal(screenPoint);
  if (!FPanel->rect().contains(pos)) return false;
  TComplexValue value;
  view->GetPixelValue(*FPanel, pos.x(), pos.y(), value);
  Eyedropper().Process(value, TEyedropProcessAction::epTrack);
  return true;
}

// A ruler moves the plane along its own axis alone, with the same sign as dragging the plane
// itself.
void TExploreForm::RulerDrag(TExploreRuler& sender, int distance) {
  TExploreView* view = View();
  if (view == nullptr) return;
  if (&sender == FHorzRuler)
    view->Pan(*FPanel, distance, 0);
  else
    view->Pan(*FPanel, 0, distance);
  UpdateRulers();
  FPanel->update();
}

void TExploreForm::RulerLabel(TExploreRuler& sender, int pos, QString& text) {
  TExploreView* view = View();
  if (view == nullptr) return;
  TComplexValue value;
  const bool horizontal = &sender == FHorzRuler;
  // The coordinate across the ruler can be 0, since just the part along it is read. Without a view
  // the text is left empty and no label appears.
  view->GetPixelValue(*FPanel, horizontal ? pos : 0, horizontal ? 0 : pos, value,
                      TExplorePixelOptions{TExplorePixelOption::eoLabelRounding});
  text = QString::fromStdString(horizontal ? value.RealValue() : value.ImagValue());
}

// Returning true keeps QWidget's own handling away from the events dealt with here; the others
// pass through.
bool TExploreForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FPanel) {
    switch (event->type()) {
      case QEvent::Paint:
        PaintPanel();
        return true;
      case QEvent::MouseButtonPress:
        PanelMouseDown(*static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseMove:
        PanelMouseMove(*static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseButtonRelease:
        PanelMouseUp(*static_cast<QMouseEvent*>(event));
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Order matters: the flag is set first, so that closeEvent does not abort and the destructor does
// not save again; saving precedes the renaming, because the settings are kept under the object's
// name.
void TExploreForm::EyedropperChanged(TObject*) {
  if (Eyedropper().Exploring() || FSilentClosing) return;
  FSilentClosing = true;
  SaveSettings();
  setObjectName("ExploreForm_Closing");
  close();
}

void TExploreForm::SaveSettings() {
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

// The text that comes back from the serializer is parsed into FRange; one that does not parse or
// is unusable yields kDefaultRange.
void TExploreForm::Serialize(TStructuredSerializer& serializer) {
  const std::string text = serializer.SerializeString("Range", ExtendedToText(FRange), "4");
  long double range = 0;
  FRange = TryTextToExtended(text, range) && IsUsableRange(range) ? range : TExploreView::kDefaultRange;
}

// The pointer is cleared before Abort, so code run by it finds no open window, and the next
// ShowExploreForm makes a fresh form instead of showing one due for deletion.
void TExploreForm::closeEvent(QCloseEvent* event) {
  if (TheForm() == this) TheForm() = nullptr;
  if (!FSilentClosing && Eyedropper().Exploring()) Eyedropper().Abort();
  QWidget::closeEvent(event);
}

// Layout comes first: UpdateRulers needs the new ruler width.
void TExploreForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutControls();
  UpdateRulers();
  FPanel->update();
}

void ShowExploreForm() {
  if (TheForm().isNull()) TheForm() = new TExploreForm();
  TheForm()->show();
}

TExploreForm* ExploreForm() { return TheForm().data(); }

void TExploreWindow::Show() { ShowExploreForm(); }

void RegisterExploreForm() {
  // Static, so the registered pointer stays valid after this function returns.
  static TExploreWindow window;
  Register<IExploreWindow>(&window);
}

}  // namespace zt
