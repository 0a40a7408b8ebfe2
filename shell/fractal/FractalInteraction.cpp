/*
 * Turns the mouse, wheel and key events of a fractal window into panning, zooming, selecting,
 * switching and picking with the eyedropper. Events come in through eventFilter, and one mouse
 * mode shared by the windows decides what they mean. A drag goes from a pending mode at the press,
 * past a distance threshold, to StartAction, UpdateAction and finally ApplyAction or CancelAction
 * on the document. Mode changes pass through SetStatus, which has StatusChanged bring the select
 * box, the mode tool and the status panels in line. The select box and the eyedropper are shared
 * too, so their owning window is checked where it matters.
 */
#include "shell/fractal/FractalInteraction.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <cmath>
#include <numbers>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvScrollControls.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/Eyedropper.h"
#include "controls/MouseInput.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolForm.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "engine/opengl/AcceleratedUpdateManager.h"
#include "engine/merge/MergeMode.h"
#include "engine/Layer.h"
#include "engine/display/UpdateManager.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/UpdateBracket.h"
#include "layers/Formula.h"
#include "shell/EditorServices.h"
#include "shell/fractal/FractalCommands.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/fractal/FractalSizing.h"
#include "shell/fractal/SelectionZoom.h"
#include "shell/ToolWindowServices.h"

namespace zt {
namespace {

constexpr const char* kSwitchText = "Switch";

// The mode lives in a function-local static, so there is one for the whole process, and it starts
// as adjNone. SetStatus assigns through the returned reference.
TAdjustStatus& StatusRef() {
  static TAdjustStatus status = TAdjustStatus::adjNone;
  return status;
}

// The result is null without a configuration manager. Callers then use a fallback, such as no
// mouse action for a press or the image centre for a zoom.
TFractalUIConfiguration* FractalInteractionFractalSettings() {
  return UIConfigManager() != nullptr ? &UIConfigManager()->Fractal() : nullptr;
}

// Selecting, the popup menu and doing nothing all map to faNone, and IsDragAction relies on that.
// A new drag action needs a case here before a press can start it.
TFractalAction FractalActionOf(TMouseAction action) {
  switch (action) {
    case TMouseAction::maDrag:
      return TFractalAction::faPan;
    case TMouseAction::maZoom:
      return TFractalAction::faZoom;
    case TMouseAction::maRotate:
      return TFractalAction::faRotate;
    case TMouseAction::maStretch:
      return TFractalAction::faStretch;
    case TMouseAction::maSkew:
      return TFractalAction::faSkew;
    default:
      return TFractalAction::faNone;
  }
}

bool IsDragAction(TMouseAction action) { return FractalActionOf(action) != TFractalAction::faNone; }

bool NoModifiers(TShiftState shift) { return !shift.Shift && !shift.Ctrl && !shift.Alt; }
bool OnlyCtrl(TShiftState shift) { return shift.Ctrl && !shift.Shift && !shift.Alt; }

// The modifiers held after Event: a modifier's own press or release counts, whatever the platform reports with it.
TShiftState ShiftAfter(const QKeyEvent& event) {
  // The reported modifiers are the starting point and the event's own key overrides its bit.
  // Releasing Ctrl while Shift is held therefore gives Shift alone, even if the event still
  // reports Ctrl.
  TShiftState shift = ShiftOf(event.modifiers());
  const bool pressed = event.type() == QEvent::KeyPress;
  switch (event.key()) {
    case Qt::Key_Shift:
      shift.Shift = pressed;
      break;
    case Qt::Key_Control:
      shift.Ctrl = pressed;
      break;
    case Qt::Key_Alt:
      shift.Alt = pressed;
      break;
    default:
      break;
  }
  return shift;
}

// Round(value) reduced by the integer remainder (sign of the dividend).
int DegreesOf(double radians, int modulus) {
  // Pi/2 gives 90, and a full turn of 2*pi gives 360 % 360 = 0. The sign is kept, so -pi/2 gives
  // -90, and a modulus of 0 leaves the degrees unreduced.
  const int degrees = RoundHalfEven(radians * 180 / std::numbers::pi);
  return modulus > 0 ? degrees % modulus : degrees;
}

}  // namespace

// ---- the mouse mode (TFractalForm's) ----

TAdjustStatus TFractalForm::Status() { return StatusRef(); }

// This is where the shared mode changes. The new value is stored before anything reacts, because
// the box's callback and the panel layout both read Status() again.
void TFractalForm::SetStatus(TAdjustStatus value) {
  if (value == StatusRef()) return;
  if (Eyedropper().Active()) Eyedropper().Abort();
  const TAdjustStatus from = StatusRef();
  // A refused Switch mode turns into adjNone. If the mode was adjNone already, the next check ends
  // the call without any notification.
  if (value == TAdjustStatus::adjSwitch && !FInteraction->CanSwitch()) value = TAdjustStatus::adjNone;
  if (value == from) return;
  StatusRef() = value;
  // The box reports its hiding back through SelectModeChanged, which finds the new value already set.
  if (from == TAdjustStatus::adjSelect) SelectArea().Hide();
  // Only this window's interaction rebuilds its tools and panels; the loop below then refreshes
  // the mode marks of the other fractal windows as well.
  FInteraction->StatusChanged(value);
  // The mode is every window's.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<TFractalForm*>(window); form != nullptr && form->FCommands)
      form->FCommands->UpdateModeMarks();
}

bool TFractalForm::TrackMouse(QPoint screenPoint) { return FInteraction->TrackMouse(screenPoint); }

void TFractalForm::CreateStatusPanels() { FInteraction->CreateStatusPanels(); }

// ---- TFractalInteraction ----

TFractalInteraction::TFractalInteraction(TFractalForm& form) : FForm(form) {
  // The filter on the form serves the keys, while mouse and wheel events come from the filter that
  // SetDisplay puts on the display panel.
  FForm.installEventFilter(this);
  FForm.DisplayPart().OnPaintOverlay = [this](QPainter& painter, double ratio) {
    if (SelectArea().Window() == this) SelectArea().ShowFrame(painter, ratio);
  };
  // The eyedropper outlives a single window, so the subscription has to be taken back in the
  // destructor, or a later pick would call into a destroyed object.
  Eyedropper().Subscribe(TNotifyEvent::Of<&TFractalInteraction::EyedropperChanged>(this));
  FSubscribed = true;
}

TFractalInteraction::~TFractalInteraction() {
  if (FSubscribed) Eyedropper().Unsubscribe(TNotifyEvent::Of<&TFractalInteraction::EyedropperChanged>(this));
  // The window left Select mode before; a box still here goes without calling back.
  if (SelectArea().Window() == this) {
    SelectArea().SetWindow(nullptr);
    SelectArea().Hide();
  }
  // This takes the event filter off the panel. The overlay callback below captures this object, so
  // it is cleared before the object goes.
  SetDisplay(nullptr);
  FForm.DisplayPart().OnPaintOverlay = nullptr;
  // A nonzero FSwallowKey means that the application-wide filter is installed; both are set and
  // cleared together.
  if (FSwallowKey != 0) qApp->removeEventFilter(this);
}

void TFractalInteraction::SetDisplay(TAdvPanel* panel) {
  if (panel == FDisplay) return;
  if (FDisplay != nullptr) FDisplay->removeEventFilter(this);
  FDisplay = panel;
  if (panel != nullptr) {
    panel->installEventFilter(this);
    // Without mouse tracking Qt reports moves only while a button is down, and the coordinates in
    // the status bar would stand still between clicks.
    panel->setMouseTracking(true);
  }
}

TInteractiveFractal& TFractalInteraction::Fractal() const { return FForm.Fractal(); }

// Qt reports positions in logical units while the image is addressed in pixels. The display's own
// ratio is used when there is a display, and the form's otherwise.
double TFractalInteraction::Ratio() const {
  return FDisplay != nullptr ? FDisplay->devicePixelRatioF() : FForm.devicePixelRatioF();
}

TPoint TFractalInteraction::ImagePoint(QPointF logical) const { return DisplayToImage(logical, Ratio()); }

// The new mode is already stored when this runs. The pending and running drag modes need no tool
// of their own and get only the new status panels and the notification.
void TFractalInteraction::StatusChanged(TAdjustStatus to) {
  switch (to) {
    case TAdjustStatus::adjNone:
      RestoreModeTool();
      break;
    case TAdjustStatus::adjSelect: {
      // The box is given its window before it is shown, since it asks its window for sizes, cursor
      // and scroll position.
      SelectArea().SetWindow(this);
      SelectArea().Show();
      ShowModeTool();
      // Focusing the display must not scroll the image.
      TAdvScrollDisplay& box = FForm.ScrollBox();
      // The position is read before the focus moves and put back afterwards, with updates off in
      // between so that no jump is painted.
      const QPoint scroll = ScrollPosition();
      box.setUpdatesEnabled(false);
      if (FDisplay != nullptr) FDisplay->setFocus(Qt::OtherFocusReason);
      box.HorzScrollBar().SetPosition(scroll.x());
      box.VertScrollBar().SetPosition(scroll.y());
      box.setUpdatesEnabled(true);
      break;
    }
    case TAdjustStatus::adjSwitch:
      ShowModeTool();
      break;
    default:
      break;
  }
  // The panels are rebuilt for each mode because their number and widths depend on it.
  FForm.InitStatusBar();
  FractalManager().Notify(TFractalEvent::feFormChange, &FForm);
}

bool TFractalInteraction::CanSwitch() const {
  const TLayer* layer = FForm.FractalOrNull() != nullptr ? Fractal().ActiveLayer() : nullptr;
  // Formula() cannot be called on a const layer, hence the cast; the call only asks whether the
  // formula can switch.
  return layer != nullptr && const_cast<TLayer*>(layer)->Formula().SwitchEnabled();
}

void TFractalInteraction::FormActivated() {
  // The mode may have been set in another window. If this window's active layer cannot switch, the
  // mode ends on activation rather than at the click.
  if (TFractalForm::Status() == TAdjustStatus::adjSwitch && !CanSwitch()) FForm.SetStatus(TAdjustStatus::adjNone);
  // The one box follows the active window.
  SelectArea().SetWindow(this);
}

void TFractalInteraction::DocumentChanged() {
  // Only the active window's document may end the shared mode; a change in a background document
  // leaves it alone.
  if (TFractalForm::Status() == TAdjustStatus::adjSwitch && FractalManager().FractalForm() == &FForm && !CanSwitch())
    FForm.SetStatus(TAdjustStatus::adjNone);
}

void TFractalInteraction::EyedropperChanged(TObject* /*sender*/) {
  if (FractalManager().FractalForm() == &FForm) {
    // The active window's Fractal Mode window previews the number being picked and goes back as it was after.
    if (Eyedropper().ActiveNumeric())
      ShowModeTool();
    else
      RestoreModeTool();
    // Explore mode is carried out in the Exploring window, which the active window shows as the mode starts.
    if (IExploreWindow* explore = Registered<IExploreWindow>(); explore != nullptr && Eyedropper().Exploring())
      explore->Show();
  }
  // Activation waited while the eyedropper picked; now the window that is active takes over, once the requester
  // has heard of the pick (a pick ends the mode before the requester hears it).
  if (Eyedropper().Eyedropping()) return;
  // The call is queued, so by the time it runs the window may be gone or a new pick may have
  // begun. The QPointer covers the first case and the repeated Eyedropping() check the second.
  QMetaObject::invokeMethod(
      &FForm,
      [form = QPointer<TFractalForm>(&FForm)] {
        if (form && !Eyedropper().Eyedropping() && form->isActiveWindow() && FractalManager().FractalForm() != form)
          form->FormActivate();
      },
      Qt::QueuedConnection);
}

// The mouse position counts only if the setting asks for it and the cursor is over the display.
// Otherwise the image centre is used: an 801 x 600 image gives (400, 300), the halves being cut to
// whole pixels.
TPoint TFractalInteraction::GetZoomCenter() const {
  const TFractalUIConfiguration* settings = FractalInteractionFractalSettings();
  if (FDisplay != nullptr && settings != nullptr && settings->ZoomDestination() == TZoomDestination::zoomToMouse) {
    const QPointF local = FDisplay->mapFromGlobal(QPointF(QCursor::pos()));
    if (FDisplay->rect().contains(local.toPoint())) return ImagePoint(local);
  }
  return {Fractal().Width() / 2, Fractal().Height() / 2};
}

bool TFractalInteraction::IsZoomKey(int key, TShiftState shift) {
  if ((key == Qt::Key_I || key == Qt::Key_O) && !shift.Alt && !shift.Ctrl) return true;
  return (key == Qt::Key_F9 || key == Qt::Key_F10) && NoModifiers(shift);
}

// ---- events ----

bool TFractalInteraction::eventFilter(QObject* watched, QEvent* event) {
  // Mouse events handled here return true, so the panel itself does not process them. Other types
  // on the display pass through untouched.
  if (watched == FDisplay && FDisplay != nullptr) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      // Qt sends a double click in place of the second press, so the first press and its release
      // have already gone through DisplayMouseDown and DisplayMouseUp.
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The eyedropper picks without activating the window.
        if (!Eyedropper().Eyedropping()) FForm.activateWindow();
        DisplayMouseDown(ButtonOf(mouse->button()), ShiftOf(mouse->modifiers()),
                         event->type() == QEvent::MouseButtonDblClick, ImagePoint(mouse->position()),
                         mouse->globalPosition().toPoint());
        return true;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        DisplayMouseMove(ShiftOf(mouse->modifiers()), ImagePoint(mouse->position()));
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        DisplayMouseUp(ButtonOf(mouse->button()), ShiftOf(mouse->modifiers()), ImagePoint(mouse->position()),
                       mouse->globalPosition().toPoint());
        return true;
      }
      case QEvent::Wheel:
        return DisplayWheel(*static_cast<QWheelEvent*>(event));
      default:
        return false;
    }
  }
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // While the filter sits on the application it sees the events of other objects too; only the
      // form's own override may run a command.
      if (watched != &FForm) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      if (!IsShortCut(*key)) return false;
      // Used: no menu shortcut runs, and the key press that follows is swallowed.
      key->accept();
      // The command has already run inside IsShortCut. The key is remembered because the ordinary
      // key press still follows and would otherwise reach the focused control. Installing a filter
      // that is already installed does not double it in Qt, so one removal is enough.
      FSwallowKey = key->key();
      qApp->installEventFilter(this);
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (FSwallowKey != 0) {
        // Seen first as the application's filter, wherever the key goes.
        const bool swallow = event->type() == QEvent::KeyPress && key->key() == FSwallowKey;
        FSwallowKey = 0;
        qApp->removeEventFilter(this);
        return swallow;
      }
      if (watched == &FForm) ModifierChanged(*key);
      return false;
    }
    default:
      return false;
  }
}

// The checks run from the most specific state to the most general: switching and picking, which
// act on release, then double clicks, the select box, a drag under way, and last the start of a
// new action from the settings.
void TFractalInteraction::DisplayMouseDown(TMouseButton button, TShiftState shift, bool doubleClick, TPoint point,
                                           QPoint /*globalPos*/) {
  // Each press allows the popup menu again; only the press that cancels a drag forbids it, and
  // that holds until the next press.
  FPopupMenuEnabled = true;
  const TAdjustStatus status = TFractalForm::Status();
  if (status == TAdjustStatus::adjSwitch || Eyedropper().Eyedropping()) return;
  if (button == TMouseButton::mbLeft) {
    // Keys now reach the window, not a tool window's control.
    FForm.ScrollBox().setFocus(Qt::MouseFocusReason);
  }
  if (doubleClick) {
    if (button != TMouseButton::mbLeft) return;
    if (status == TAdjustStatus::adjSelect) {
      if (shift.Ctrl)
        ZoomOutOfSelection();
      else
        ZoomInToSelection();
      return;
    }
    // The mode is left first, so the zoom does not run inside a pending or running mouse mode.
    FForm.SetStatus(TAdjustStatus::adjNone);
    if (shift.Ctrl)
      Fractal().ZoomOut(point, shift.Shift);
    else
      Fractal().ZoomIn(point, shift.Shift);
    return;
  }
  // A visible box of this window takes the press whatever the button, so no pan or zoom starts
  // from the settings while it is shown.
  if (SelectArea().Visible() && SelectArea().Window() == this) {
    SelectArea().MouseDown(button, shift, false, point);
    return;
  }
  if (status == TAdjustStatus::adjInitSelect || status == TAdjustStatus::adjInitAction ||
      status == TAdjustStatus::adjPerformingAction) {
    // A second button during a drag cancels it, and its release opens no menu.
    Fractal().CancelAction();
    FForm.SetStatus(TAdjustStatus::adjNone);
    FPopupMenuEnabled = false;
    return;
  }
  // This point is the reference for the drag threshold and later the start point of the action or
  // of the select box, so the distance covered before the drag is recognised is not lost.
  FMousePos = point;
  const TFractalUIConfiguration* settings = FractalInteractionFractalSettings();
  const TMouseAction action = settings != nullptr ? settings->GetMouseAction(button, shift) : TMouseAction::maNothing;
  if (action == TMouseAction::maSelect) {
    FForm.SetStatus(TAdjustStatus::adjInitSelect);
  } else if (IsDragAction(action)) {
    // The action may be stored after the mode change because the status panels read FFractalAction
    // only in adjPerformingAction, which begins with a later move.
    FForm.SetStatus(TAdjustStatus::adjInitAction);
    FFractalAction = FractalActionOf(action);
  }
}

void TFractalInteraction::DisplayMouseMove(TShiftState shift, TPoint point) {
  TAdjustStatus status = TFractalForm::Status();
  if (status == TAdjustStatus::adjNone || status == TAdjustStatus::adjSwitch) {
    // Coordinates count from the image centre with Y pointing up. In an 800 x 600 image the point
    // (500, 200) shows X: 100 and Y: 300 - 200 = 100.
    SetStatusPanel(1, QString::asprintf(" X: %d", point.X - Fractal().Width() / 2));
    SetStatusPanel(2, QString::asprintf(" Y: %d", Fractal().Height() / 2 - point.Y));
  }
  // In Select mode the box sets the cursor itself through SetDisplayCursor, so it is left alone
  // here.
  if (status != TAdjustStatus::adjSelect && FDisplay != nullptr) FDisplay->setCursor(FForm.DefaultCursor());
  if (status == TAdjustStatus::adjInitSelect || status == TAdjustStatus::adjInitAction) {
    const int threshold = DragThreshold();
    // The move must exceed the threshold in at least one direction. With a threshold of 15, a
    // shift of 15 pixels still counts as a click and 16 starts the drag.
    if (std::abs(point.X - FMousePos.X) > threshold || std::abs(point.Y - FMousePos.Y) > threshold) {
      if (status == TAdjustStatus::adjInitAction) {
        FForm.SetStatus(TAdjustStatus::adjPerformingAction);
        // The modifiers held at the press chose the action, so they must not also constrain it.
        // They are ignored until a move or key event arrives with none held; from then on they
        // count.
        FUseShiftState = false;
        Fractal().StartAction(FFractalAction, FMousePos);
      } else {
        // The box starts drawing from the press point; it sets Select mode.
        SelectArea().SetWindow(this);
        SelectArea().MouseDown(TMouseButton::mbLeft, shift, false, FMousePos);
      }
      // The mode is read again because starting the drag has changed it. The switch below then
      // handles this same move in the new mode, and the first update does not wait for another
      // event.
      status = TFractalForm::Status();
    }
  }
  if (NoModifiers(shift)) FUseShiftState = true;
  switch (status) {
    case TAdjustStatus::adjSelect:
      if (SelectArea().Window() == this) SelectArea().MouseMove(shift, point);
      UpdateStatusTexts();
      break;
    case TAdjustStatus::adjSwitch:
      UpdateStatusTexts();
      break;
    case TAdjustStatus::adjPerformingAction:
      // Until FUseShiftState is set the action gets an empty modifier state, whatever keys are
      // down.
      Fractal().UpdateAction(point, FUseShiftState ? shift : TShiftState{});
      UpdateStatusTexts();
      break;
    default:
      break;
  }
}

// The popup menu is looked at first and leaves the mode unchanged. After it come the eyedropper's
// click and then the end of whatever mode is active.
void TFractalInteraction::DisplayMouseUp(TMouseButton button, TShiftState shift, TPoint point, QPoint globalPos) {
  const TAdjustStatus status = TFractalForm::Status();
  const TFractalUIConfiguration* settings = FractalInteractionFractalSettings();
  if (status != TAdjustStatus::adjSelect && FPopupMenuEnabled && settings != nullptr &&
      settings->GetMouseAction(button, shift) == TMouseAction::maPopupMenu) {
    if (OnGeneralPopup) OnGeneralPopup(globalPos);
    return;
  }
  if (Eyedropper().Eyedropping()) {
    EyedropAt(point, true);
    return;
  }
  switch (status) {
    case TAdjustStatus::adjSelect:
      if (button == TMouseButton::mbRight) {
        if (OnSelectPopup) OnSelectPopup(globalPos);
      } else if (SelectArea().Window() == this) {
        SelectArea().MouseUp(button, shift, point);
      }
      break;
    case TAdjustStatus::adjPerformingAction:
      // The action is applied with the same modifier rule as during the drag, so the result
      // matches the last update. The mode ends only after that.
      Fractal().ApplyAction(point, FUseShiftState ? shift : TShiftState{});
      FForm.SetStatus(TAdjustStatus::adjNone);
      break;
    case TAdjustStatus::adjSwitch:
      SwitchAt(point);
      FForm.SetStatus(TAdjustStatus::adjNone);
      break;
    default:
      // A press that never passed the drag threshold ends here: the pending mode is dropped and
      // the document is not touched.
      FForm.SetStatus(TAdjustStatus::adjNone);
      break;
  }
}

bool TFractalInteraction::DisplayWheel(QWheelEvent& event) {
  // Only while the whole image is visible: otherwise the scroll box scrolls.
  TAdvScrollDisplay& box = FForm.ScrollBox();
  if (box.HorzScrollBar().CalcRange() > 0 || box.VertScrollBar().CalcRange() > 0) return false;
  const QPoint delta = event.angleDelta();
  // The vertical wheel's turn away from the user pans up; a tilt to the right (Qt's negative x) pans right.
  FWheelRemainderY += -delta.y() / static_cast<double>(kWheelDivisor);
  FWheelRemainderX += -delta.x() / static_cast<double>(kWheelDivisor);
  // Only whole steps are panned and the fraction waits for the next event. A remainder of 0.4 plus
  // a turn worth 0.8 gives 1.2, so the image pans by 1 and 0.2 stays. Truncation treats both
  // directions alike, -1.2 giving -1 and -0.2.
  const double dx = std::trunc(FWheelRemainderX), dy = std::trunc(FWheelRemainderY);
  FWheelRemainderX -= dx;
  FWheelRemainderY -= dy;
  if (dx != 0 || dy != 0) Fractal().Pan(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy));
  // The event counts as used even when the turn was too small to pan yet.
  event.accept();
  return true;
}

// Pressing or releasing a modifier moves no mouse, yet it changes a running action. A move at the
// current cursor position is replayed with the new modifiers, which also lets a release set
// FUseShiftState.
void TFractalInteraction::ModifierChanged(QKeyEvent& event) {
  if (TFractalForm::Status() != TAdjustStatus::adjPerformingAction || FDisplay == nullptr) return;
  const int key = event.key();
  if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt) return;
  DisplayMouseMove(ShiftAfter(event), ImagePoint(FDisplay->mapFromGlobal(QPointF(QCursor::pos()))));
}

// Carries out the command for the key and returns true if it was used. The order matters: a
// focused editor comes first, then a running mouse mode, then the select box, and only then the
// general commands.
bool TFractalInteraction::IsShortCut(QKeyEvent& event) {
  const int key = event.key();
  const TShiftState shift = ShiftOf(event.modifiers());
  // The focused control of a tool window keeps its editing keys.
  QWidget* focus = QApplication::focusWidget();
  const bool editing = qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QComboBox*>(focus) != nullptr ||
                       qobject_cast<QAbstractSpinBox*>(focus) != nullptr ||
                       qobject_cast<QPlainTextEdit*>(focus) != nullptr || qobject_cast<QTextEdit*>(focus) != nullptr;
  if (editing) {
    if (OnlyCtrl(shift) && (key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X)) {
      const char* method = key == Qt::Key_C ? "copy" : key == Qt::Key_V ? "paste" : "cut";
      QWidget* target = focus;
      // An editable combo box keeps its text in an inner line edit, and that is where the copy,
      // cut and paste slots are.
      if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->lineEdit() != nullptr)
        target = combo->lineEdit();
      QMetaObject::invokeMethod(target, method);
      return true;
    }
    if ((key == Qt::Key_I || key == Qt::Key_O) && !shift.Ctrl && !shift.Alt) {
      // The letter is typed: the key is the control's, no shortcut.
      event.accept();
      return false;
    }
  }
  const TAdjustStatus status = TFractalForm::Status();
  if (status == TAdjustStatus::adjPerformingAction || status == TAdjustStatus::adjSwitch) {
    // While an action or Switch mode runs, Escape is the only key used here. The document's action
    // is cancelled before the mode is left; Switch mode has nothing to undo.
    if (key != Qt::Key_Escape) return false;
    if (status == TAdjustStatus::adjPerformingAction) Fractal().CancelAction();
    FForm.SetStatus(TAdjustStatus::adjNone);
    return true;
  }
  // The visible box sees the key before the general commands, and a key it does not use falls
  // through to them. Its texts are refreshed in both cases.
  if (SelectArea().Visible() && SelectArea().Window() == this) {
    const bool used = SelectArea().KeyDown(key, shift, event.modifiers().testFlag(Qt::KeypadModifier));
    UpdateStatusTexts();
    if (used) return true;
  }
  if (key == Qt::Key_PageUp && !shift.Alt && !shift.Ctrl) {
    FForm.SetStatus(TAdjustStatus::adjSelect);
    return true;
  }
  if (shift.Ctrl && !shift.Alt &&
      (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
    // Left and up are negative. Ctrl+Shift+Left therefore pans by (-kShiftArrowPan, 0), and
    // Ctrl+Down by (0, kArrowPan).
    const int step = shift.Shift ? kShiftArrowPan : kArrowPan;
    const int dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
    const int dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
    Fractal().Pan(dx, dy);
    return true;
  }
  if (IsZoomKey(key, shift)) {
    const TPoint center = GetZoomCenter();
    if (key == Qt::Key_I || key == Qt::Key_F9)
      Fractal().ZoomIn(center, shift.Shift);
    else
      Fractal().ZoomOut(center, shift.Shift);
    return true;
  }
  // Without a frame handler the block is skipped and the key goes on to the checks below.
  if (shift.Ctrl && !shift.Alt && OnFrameStep) {
    // The physical keys: with Shift the layout gives them other characters.
    const quint32 scanCode = event.nativeScanCode();
    // The scan code decides when the platform supplies one. Qt reports 0 when it has none, and
    // only then is the translated key compared.
    const bool comma = scanCode == kCommaScanCode || (scanCode == 0 && key == Qt::Key_Comma);
    const bool period = scanCode == kPeriodScanCode || (scanCode == 0 && key == Qt::Key_Period);
    if (comma || period) {
      OnFrameStep(period, shift.Shift);
      return true;
    }
  }
  if (OnlyCtrl(shift)) {
    const quint32 scanCode = event.nativeScanCode();
    // The command has no value until a branch sets it. The last branch returns, so it is not read
    // unset.
    TGradientCommand command;
    if (key == Qt::Key_1)
      command = TGradientCommand::gcRandomize;
    else if (key == Qt::Key_2)
      command = TGradientCommand::gcRandomizeBright;
    else if (key == Qt::Key_3)
      command = TGradientCommand::gcRandomizeMisty;
    else if (key == Qt::Key_4)
      command = TGradientCommand::gcRandomizeCustom;
    else if (key == Qt::Key_J)
      command = TGradientCommand::gcAdjust;
    else if (scanCode == kLeftBracketScanCode || (scanCode == 0 && key == Qt::Key_BracketLeft))
      command = TGradientCommand::gcCycleBackward;
    else if (scanCode == kRightBracketScanCode || (scanCode == 0 && key == Qt::Key_BracketRight))
      command = TGradientCommand::gcCycleForward;
    else
      return false;
    // The key counts as used even when no handler is set, so no menu shortcut runs for it.
    if (OnGradientCommand) OnGradientCommand(command);
    return true;
  }
  return false;
}

// ---- selection box ----

void TFractalInteraction::ZoomInToSelection() { zt::ZoomInToSelection(Fractal(), SelectArea()); }

// The zt:: prefix selects the free function of the same name; without it the name would resolve to
// this member.
void TFractalInteraction::ZoomOutOfSelection() { zt::ZoomOutOfSelection(Fractal(), SelectArea()); }

void TFractalInteraction::CropToSelection() { zt::CropToSelection(Fractal(), SelectArea()); }

std::int32_t TFractalInteraction::ImageWidth() const { return Fractal().Width(); }

std::int32_t TFractalInteraction::ImageHeight() const { return Fractal().Height(); }

std::int32_t TFractalInteraction::PixelsPerInch() const {
  return static_cast<std::int32_t>(std::lround(FForm.logicalDpiY() * Ratio()));
}

// Mouse points are compared in image pixels, so Qt's logical drag distance is scaled as well. A
// distance of 10 at a ratio of 1.25 gives 12.5, cut to 12.
std::int32_t TFractalInteraction::DragThreshold() const {
  return static_cast<std::int32_t>(QApplication::startDragDistance() * Ratio());
}

void TFractalInteraction::InvalidateDisplay() {
  if (FDisplay != nullptr) FDisplay->update();
}

void TFractalInteraction::SetDisplayCursor(Qt::CursorShape cursor) {
  if (FDisplay != nullptr) FDisplay->setCursor(cursor);
}

Qt::CursorShape TFractalInteraction::DefaultCursor() const { return FForm.DefaultCursor(); }

// Position and size refer to the scroll box's viewport in logical units, not to the image, which
// may be larger and scrolled.
QPoint TFractalInteraction::ClientCursorPos() const { return FForm.ScrollBox().viewport()->mapFromGlobal(QCursor::pos()); }

QSize TFractalInteraction::ClientSize() const { return FForm.ScrollBox().viewport()->size(); }

QPoint TFractalInteraction::ScrollPosition() const {
  TAdvScrollDisplay& box = FForm.ScrollBox();
  return {box.HorzScrollBar().Position(), box.VertScrollBar().Position()};
}

// A bar is set only when its direction moves, so a purely horizontal scroll leaves the vertical
// bar alone.
void TFractalInteraction::ScrollBy(int dx, int dy) {
  TAdvScrollDisplay& box = FForm.ScrollBox();
  if (dx != 0) box.HorzScrollBar().SetPosition(box.HorzScrollBar().Position() + dx);
  if (dy != 0) box.VertScrollBar().SetPosition(box.VertScrollBar().Position() + dy);
}

// The box reports here when it appears or disappears, and SetStatus shows or hides the box in
// turn. Comparing with the current mode breaks that circle: whichever side began the change, the
// other finds it done.
void TFractalInteraction::SelectModeChanged(bool shown) {
  const TAdjustStatus status = TFractalForm::Status();
  if (shown && status != TAdjustStatus::adjSelect)
    FForm.SetStatus(TAdjustStatus::adjSelect);
  else if (!shown && status == TAdjustStatus::adjSelect)
    FForm.SetStatus(TAdjustStatus::adjNone);
}

// The feFormChange notification is the same one a mode change sends, so listeners hear of a moved
// box as well as of a new mode.
void TFractalInteraction::SelectionChanged() {
  UpdateStatusTexts();
  FractalManager().Notify(TFractalEvent::feFormChange, &FForm);
}

bool TFractalInteraction::HasSelectOverlay() const { return FForm.DisplayPart().SurfaceManager() != nullptr; }

// Without an accelerated surface there is no overlay to place and the call does nothing;
// HasSelectOverlay tells the box which case applies.
void TFractalInteraction::PlaceSelectOverlay(const TRect& rect, float angle, float skew) {
  TAcceleratedUpdateManager* manager = FForm.DisplayPart().SurfaceManager();
  if (manager == nullptr) return;
  manager->SetSelectAngle(angle);
  manager->SetSelectSkew(skew);
  manager->SetSelectRect(rect);
}

void TFractalInteraction::ShowSelectOverlay(bool visible) {
  if (TAcceleratedUpdateManager* manager = FForm.DisplayPart().SurfaceManager()) manager->SetSelectVisible(visible);
}

// ---- mode tool ----

void TFractalInteraction::ShowModeTool() {
  // The earlier visibility may be recorded only once. A second call would find the tool already
  // shown and remember that as its original state.
  if (FModeToolShowing) return;
  const std::string name = ToolClassName(TToolKind::tkMode);
  TToolPanel* panel = nullptr;
  for (int i = 0; i < FForm.FractalDockBar().ToolCount(); ++i)
    if (FForm.FractalDockBar().Tools(i).Config().FormClassName() == name) panel = &FForm.FractalDockBar().Tools(i);
  // If the dock bar has no such tool, the showing flag stays false and RestoreModeTool later does
  // nothing.
  if (panel == nullptr) return;
  TToolConfig& config = panel->Config();
  if (config.Docked()) {
    // The dock bar lays its panels out by what is wanted of them: expanding alone would not last.
    FModeToolOrgVisible = panel->WantsVisible();
    panel->MakeVisible(true);
  } else {
    if (config.Form() == nullptr) return;
    // The visibility is read before the form is shown. Showing it without activation keeps the
    // keyboard focus in the fractal window.
    FModeToolOrgVisible = config.Visible();
    config.Form()->ShowNoActivate();
  }
  FModeToolShowing = true;
}

void TFractalInteraction::RestoreModeTool() {
  if (!FModeToolShowing) return;
  // The flag is cleared before the tool changes, so a nested call returns at the check above.
  FModeToolShowing = false;
  const std::string name = ToolClassName(TToolKind::tkMode);
  for (int i = 0; i < FForm.FractalDockBar().ToolCount(); ++i) {
    TToolPanel& panel = FForm.FractalDockBar().Tools(i);
    if (panel.Config().FormClassName() != name) continue;
    // Docking is checked anew, since the tool may have been docked or floated since it was shown.
    if (panel.Config().Docked()) {
      if (panel.WantsVisible() != FModeToolOrgVisible) panel.MakeVisible(FModeToolOrgVisible);
    } else
      panel.Config().SetVisible(FModeToolOrgVisible);
  }
}

// ---- eyedropper ----

bool TFractalInteraction::TrackMouse(QPoint screenPoint) {
  // False means that nothing was tracked, because the eyedropper is idle or the point lies outside
  // the display.
  if (!Eyedropper().Eyedropping() || FDisplay == nullptr) return false;
  const QPointF local = FDisplay->mapFromGlobal(QPointF(screenPoint));
  if (!FDisplay->rect().contains(local.toPoint())) return false;
  EyedropAt(ImagePoint(local), false);
  return true;
}

void TFractalInteraction::EyedropAt(TPoint point, bool click) {
  const TEyedropProcessAction action = click ? TEyedropProcessAction::epClick : TEyedropProcessAction::epTrack;
  TInteractiveFractal& fractal = Fractal();
  // Picks other than colours take complex coordinates, which exist outside the image as well, so
  // the bounds check comes only after this branch.
  if (Eyedropper().Status() != TEyedropStatus::eyColor) {
    TComplexValue value;
    fractal.GetActiveLayerPixelCoordinates(point.X, point.Y, value);
    Eyedropper().Process(value, action);
    return;
  }
  // The point is used below as a row number and as an index into the line, so a position outside
  // the image must end here.
  if (point.X < 0 || point.Y < 0 || point.X >= fractal.Width() || point.Y >= fractal.Height()) return;
  // The image is read by whole rows, so the buffer holds a full width even though only one pixel
  // is wanted.
  std::vector<TRGBAColor> line(static_cast<std::size_t>(fractal.Width()));
  fractal.UpdateManager().GetImageLine(point.Y, line.data(), TMergeBackgroundMode::mbTransparent);
  TRGBAColor pixel = line[static_cast<std::size_t>(point.X)];
  // Alpha is set to zero before the conversion, so the picked colour does not depend on the
  // pixel's transparency.
  pixel.A = 0;
  Eyedropper().Process(RGBAToColor(pixel), action);
}

// ---- switch mode ----

void PrepareSwitchLayer(TLayer& layer, TLayer& active, TSwitchOptions options, TComplexValue* pixel) {
  // The formula is attached first, because the values set afterwards belong to the attached
  // formula. The pixel may be null, in which case the switch by a point is left out. Colouring and
  // gradient are copied only when their option bits are set, and the location is reset last.
  TFormula& formula = layer.Formula();
  formula.AttachAndAssign(active.Formula().FileName(), active.Formula().SwitchTo());
  if (pixel != nullptr) formula.Switch(active.Formula(), *pixel, true);
  layer.Method().SetValue(active.Method().Value());
  formula.PerCheck().SetValue(active.Formula().PerCheck().Value());
  formula.MaxIter().SetValue(active.Formula().MaxIter().Value());
  if ((options & swOriginalColoring) != 0) {
    layer.Inside().CopyFrom(active.Inside());
    layer.Outside().CopyFrom(active.Outside());
  }
  if ((options & swOriginalGradient) != 0) layer.Gradient().CopyFrom(active.Gradient());
  layer.ResetLocation();
}

void TFractalInteraction::SwitchAt(TPoint point) {
  // The mode ends before the checks, so a click that cannot switch still leaves Switch mode.
  FForm.SetStatus(TAdjustStatus::adjNone);
  TInteractiveFractal& source = Fractal();
  TLayer* active = source.ActiveLayer();
  if (active == nullptr || !active->Formula().SwitchEnabled()) return;
  const TBusyCursor busy;
  const TFractalUIConfiguration* settings = FractalInteractionFractalSettings();
  const TSwitchOptions options = settings != nullptr ? settings->SwitchOptions() : 0;
  const bool newWindow = (options & swNewWindow) != 0;
  // The related fractal is made in a document of its own, then copied into its window as one step.
  std::unique_ptr<TInteractiveFractal> related = CreateFractal<TInteractiveFractal>();
  // This document is only a workplace, so its changes are not recorded; the step that counts is
  // made on the destination below.
  related->SetRecordChanges(false);
  {
    TUpdateBracket bracket(*related);
    // The default size applies only to a new window without swOriginalSize and with settings
    // available. In the other cases the related fractal takes the source's size.
    if (newWindow && (options & swOriginalSize) == 0 && settings != nullptr)
      related->Resize(settings->DefaultWidth(), settings->DefaultHeight());
    else
      related->Resize(source.Width(), source.Height());
    TLayer& layer = *related->All().GetLayer(0);
    TComplexValue pixel;
    // The coordinates are asked of the source, whose image was clicked. The related document may
    // have another size, where the same point would mean another place.
    source.GetActiveLayerPixelCoordinates(point.X, point.Y, pixel);
    PrepareSwitchLayer(layer, *active, options, &pixel);
  }
  TFractalForm* target = &FForm;
  if (newWindow) {
    if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyOpenNew();
    target = CreateDocumentForm<TFractalForm>();
    target->show();
    target->raise();
    target->activateWindow();
  }
  TInteractiveFractal& destination = target->Fractal();
  // The caption is saved because CopyFrom takes over the related document's contents; it is put
  // back inside the same bracket, so copying and naming form one step.
  const std::string caption = destination.Caption();
  TUpdateBracket bracket(destination, kSwitchText);
  // Without a new window the destination is the source itself, so the active layer's pointer must
  // not be used after this copy.
  destination.CopyFrom(*related);
  destination.SetCaption(caption);
}

// ---- status bar ----

void TFractalInteraction::SetStatusPanel(int index, const QString& text) {
  // Panels that do not belong to the document, or that the current layout lacks, are skipped
  // silently, so callers need not know the layout. Comparing the text first avoids setting a panel
  // again on each mouse move.
  TAdvStatusBar& bar = FForm.StatusBar();
  if (FForm.StatusBarOwner() != TStatusBarOwner::sboDocument || index >= bar.PanelCount()) return;
  if (bar.Panel(index).Text != text) bar.SetPanel(index, {text, bar.Panel(index).Width});
}

// The widths are scaled to the form's DPI. Their number has to cover the indexes that
// UpdateStatusTexts fills: Select and Switch modes use panels up to 4, panning and stretching up
// to 2.
void TFractalInteraction::CreateStatusPanels() {
  std::vector<int> widths;
  switch (TFractalForm::Status()) {
    case TAdjustStatus::adjSelect:
      widths = {400, 130, 90, 90, 90};
      break;
    case TAdjustStatus::adjSwitch:
      widths = {210, 50, 50, 150, 150};
      break;
    case TAdjustStatus::adjPerformingAction:
      switch (FFractalAction) {
        case TFractalAction::faZoom:
        case TFractalAction::faRotate:
          widths = {350, 80};
          break;
        case TFractalAction::faPan:
          widths = {350, 80, 80};
          break;
        case TFractalAction::faStretch:
          widths = {400, 80, 80};
          break;
        case TFractalAction::faSkew:
          widths = {250, 80};
          break;
        case TFractalAction::faNone:
          widths = {};
          break;
      }
      break;
    default:
      // The calculation's own panels.
      FForm.CreateCalculationPanels();
      break;
  }
  for (int width : widths) FForm.StatusBar().AddPanel({{}, ScaleDpi(FForm, width)});
  // The new panels are empty, so they are filled at once rather than at the next mouse move.
  UpdateStatusTexts();
}

void TFractalInteraction::UpdateStatusTexts() {
  if (FForm.FractalOrNull() == nullptr) return;
  TInteractiveFractal& fractal = Fractal();
  const TSelectArea& area = SelectArea();
  switch (TFractalForm::Status()) {
    case TAdjustStatus::adjSelect:
      // The mode is stored before its panels are built, so a call in between can find an earlier
      // mode's layout. Too few panels means it is too soon to write.
      if (FForm.StatusBar().PanelCount() < 5) return;
      SetStatusPanel(0, area.StatusText());
      SetStatusPanel(1, QString::asprintf(" Magnification: %.2f", area.Magnification()));
      // The box's angle is shown in the opposite direction: pi/2 becomes 2*pi - pi/2, or 270
      // degrees, and 0 becomes 360 % 360 = 0.
      SetStatusPanel(2, QString::asprintf(" Rotation: %d°", DegreesOf(2 * std::numbers::pi - area.Angle(), 360)));
      // The reciprocal is shown, so a box stretch of 0.5 reads as 2.00.
      SetStatusPanel(3, QString::asprintf(" Stretch: %.2f", 1 / area.Stretch()));
      SetStatusPanel(4, QString::asprintf(" Skew: %d°", DegreesOf(area.Skew(), 180)));
      break;
    case TAdjustStatus::adjPerformingAction:
      switch (FFractalAction) {
        case TFractalAction::faZoom:
          SetStatusPanel(0, " Drag to zoom. Use Ctrl for fine adjustment, Esc to cancel.");
          SetStatusPanel(1, QString::asprintf(" Factor: %.2f", fractal.Magnification()));
          break;
        case TFractalAction::faPan:
          SetStatusPanel(0, " Drag to pan. Use Ctrl for fine adjustment, Esc to cancel.");
          SetStatusPanel(1, QString::asprintf(" X: %d", fractal.CenterDX()));
          SetStatusPanel(2, QString::asprintf(" Y: %d", fractal.CenterDY()));
          break;
        case TFractalAction::faRotate:
          SetStatusPanel(0, " Drag to rotate. Use Shift to constrain, Esc to cancel.");
          SetStatusPanel(1, QString::asprintf(" Angle: %d°", DegreesOf(fractal.Angle(), 360)));
          break;
        case TFractalAction::faStretch:
          SetStatusPanel(0, " Drag to stretch. Use Shift to constrain, Alt to squeeze, Esc to cancel.");
          SetStatusPanel(1, QString::asprintf(" Stretch: %.2f", fractal.StretchFactor()));
          SetStatusPanel(2, QString::asprintf(" Angle: %d°", DegreesOf(fractal.StretchAngle(), 180)));
          break;
        case TFractalAction::faSkew:
          SetStatusPanel(0, " Drag to skew. Use Esc to cancel.");
          // The modulus of 0 shows the skew as it is, without reducing it by a full or half turn.
          SetStatusPanel(1, QString::asprintf(" Angle: %d°", DegreesOf(fractal.Skew(), 0)));
          break;
        case TFractalAction::faNone:
          break;
      }
      break;
    case TAdjustStatus::adjSwitch: {
      if (FForm.StatusBar().PanelCount() < 5 || FDisplay == nullptr) return;
      SetStatusPanel(0, " Click to switch. Use Esc to cancel.");
      // The cursor is read directly because this method has no mouse event at hand and is also
      // called when the panels are created. Panels 1 and 2 hold the pixel position, which
      // DisplayMouseMove writes.
      const TPoint p = ImagePoint(FDisplay->mapFromGlobal(QPointF(QCursor::pos())));
      TComplexValue value;
      fractal.GetActiveLayerPixelCoordinates(p.X, p.Y, value);
      SetStatusPanel(3, QString::fromStdString(" X: " + value.RealValue()));
      SetStatusPanel(4, QString::fromStdString(" Y: " + value.ImagValue()));
      break;
    }
    default:
      // With no mode that has panels of its own, the texts are those of the calculation, and a
      // pending drag keeps them too until it passes the threshold.
      FForm.UpdateCalculationTexts();
      break;
  }
}

}  // namespace zt
