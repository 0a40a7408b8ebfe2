/*
 * Shows a fractal window's image on a black full-screen window and gives everything back
 * afterwards. TFractalForm::FullScreen lends the view's panel to the window's display and
 * interaction parts, resizes the fractal to the screen if it follows the window, and then blocks
 * in Exec. Meanwhile KeyDown passes keys to the fractal window's own commands and modes, so the
 * view holds no document state. Closing the view quits the local loop, and FullScreen then puts
 * the old display and size back before the view is destroyed.
 */
#include "shell/fractal/FullScreenForm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <memory>

#include "controls/widgets/AdvPanel.h"
#include "controls/MouseInput.h"
#include "document/InteractiveFractal.h"
#include "engine/display/UpdateManager.h"
#include "foundation/ScopeExit.h"
#include "shell/fractal/FractalCommands.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalInteraction.h"
#include "shell/fractal/FractalSizing.h"
#include "shell/fractal/SelectArea.h"

namespace zt {
namespace {

using TCommand = TFractalCommand;

// The physical key of an event: its native code where the platform gives one, else its key.
bool IsKey(const QKeyEvent& event, quint32 scanCode, int key) {
  // Matching the native code keeps these shortcuts on the same physical keys when the layout or
  // Shift changes the character; Shift with the comma key can arrive as Key_Less, for instance.
  return event.nativeScanCode() == scanCode || (event.nativeScanCode() == 0 && event.key() == key);
}

}  // namespace

// The view has no Qt parent, so the fractal window does not delete it; the unique_ptr in
// FullScreen does. The panel is a child and goes with the view.
TFullScreenForm::TFullScreenForm(TFractalForm& form, const QRect& bounds)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FForm(form) {
  setWindowTitle(kCaption);
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setGeometry(bounds);
  FDisplay = new TAdvPanel(this);
  FDisplay->setFrameStyle(QFrame::NoFrame);
  FDisplay->SetPaintInterior(false);
  FDisplay->setFocusPolicy(Qt::StrongFocus);
}

TFullScreenForm::~TFullScreenForm() = default;

void TFullScreenForm::SetFractalSize(int width, int height) {
  QSize size = LogicalDisplaySize(QSize(width, height), devicePixelRatioF());
  // The comparison is in logical pixels: an image 1620 pixels tall at 1.5 matches a 1080 high view
  // and becomes 1081, still at top 0 because the division truncates. An image larger than the view
  // gets a negative offset and is cut off evenly on both sides.
  if (size.height() == this->height()) size.setHeight(size.height() + 1);
  FDisplay->setGeometry((this->width() - size.width()) / 2, (this->height() - size.height()) / 2, size.width(),
                        size.height());
}

void TFullScreenForm::Exec() {
  QEventLoop loop;
  // closeEvent reaches the loop through this pointer. It is cleared once the loop ends, because
  // the loop is a local object and a later close must not touch it.
  FLoop = &loop;
  showFullScreen();
  raise();
  activateWindow();
  FDisplay->setFocus();
  loop.exec();
  FLoop = nullptr;
}

void TFullScreenForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Closing only ends the loop and does not delete the view, which FullScreen still owns and needs
  // until the display has been handed back.
  if (FLoop != nullptr) FLoop->quit();
}

void TFullScreenForm::keyPressEvent(QKeyEvent* event) {
  if (KeyDown(*event))
    event->accept();
  else
    QWidget::keyPressEvent(event);
}

bool TFullScreenForm::KeyDown(QKeyEvent& event) {
  const TShiftState shift = ShiftOf(event.modifiers());
  const int key = event.key();
  // In select mode the selection sees the key first, provided it belongs to this fractal window. A
  // key it takes, even Escape, therefore does not reach the commands or close the view.
  if (TFractalForm::Status() == TAdjustStatus::adjSelect && SelectArea().Window() == &FForm.Interaction() &&
      SelectArea().KeyDown(key, shift, event.modifiers().testFlag(Qt::KeypadModifier))) {
    FForm.UpdateStatusTexts();
    return true;
  }
  TFractalCommands& commands = FForm.Commands();
  // Refreshes the menus before each command and counts the key as handled whatever the command
  // does.
  const auto run = [&commands](TCommand command) {
    commands.UpdateMenus();
    commands.Execute(command);
    return true;
  };
  // Shift is not looked at for the letters and digits, so Ctrl+Shift+Z also undoes; it only
  // matters for comma and period, where it steps by key instead of by frame.
  if (shift.Ctrl) {
    switch (key) {
      case Qt::Key_1:
        return run(TCommand::fcRandomize);
      case Qt::Key_2:
        return run(TCommand::fcRandomizeBright);
      case Qt::Key_3:
        return run(TCommand::fcRandomizeMisty);
      case Qt::Key_4:
        return run(TCommand::fcRandomizeCustom);
      case Qt::Key_C:
        return run(TCommand::fcCopy);
      case Qt::Key_F:
        close();
        return true;
      case Qt::Key_J:
        return run(TCommand::fcAdjustColors);
      case Qt::Key_V:
        return run(TCommand::fcPaste);
      case Qt::Key_Y:
        return run(TCommand::fcRedo);
      case Qt::Key_Z:
        return run(TCommand::fcUndo);
      case Qt::Key_Space:
        return run(TCommand::fcPlay);
      default:
        break;
    }
    if (IsKey(event, TFractalInteraction::kLeftBracketScanCode, Qt::Key_BracketLeft)) return run(TCommand::fcCycleBackward);
    if (IsKey(event, TFractalInteraction::kRightBracketScanCode, Qt::Key_BracketRight))
      return run(TCommand::fcCycleForward);
    if (IsKey(event, TFractalInteraction::kCommaScanCode, Qt::Key_Comma))
      return run(shift.Shift ? TCommand::fcPreviousKey : TCommand::fcPreviousFrame);
    if (IsKey(event, TFractalInteraction::kPeriodScanCode, Qt::Key_Period))
      return run(shift.Shift ? TCommand::fcNextKey : TCommand::fcNextFrame);
    // Ends the Ctrl case here so that the plain keys below do not react with Ctrl held: Ctrl+F5
    // leaves the mouse mode alone.
    return false;
  }
  switch (key) {
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_PageUp:
    case Qt::Key_F6:
      FForm.SetStatus(TAdjustStatus::adjSelect);
      return true;
    case Qt::Key_F5:
      FForm.SetStatus(TAdjustStatus::adjNone);
      return true;
    case Qt::Key_F7:
      FForm.SetStatus(TAdjustStatus::adjSwitch);
      return true;
    case Qt::Key_F3:
      return run(TCommand::fcAnimate);
    default:
      return false;
  }
}

void TFullScreenForm::mouseReleaseEvent(QMouseEvent* event) {
  // The black margin: the display's own mouse input is the fractal window's.
  if (event->button() == Qt::RightButton) {
    FForm.Commands().PopupGeneral(event->globalPosition().toPoint());
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// ---- the fractal window's Full Screen command ----

void TFractalForm::FullScreen() {
  // The local loop keeps delivering events, so the command can arrive again while the view is up.
  // It then only closes the view; the outer call, waiting in Exec, does the restoring.
  if (FFullScreenForm != nullptr) {
    FFullScreenForm->close();
    return;
  }
  // A resize of the window just before is finished first: the image's size to give back is the settled one, and
  // nothing of the window's resizing is left to run while the view shows.
  FDisplayPart->SettleResize();
  TInteractiveFractal& fractal = Fractal();
  const QScreen* monitor = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const auto view = std::make_unique<TFullScreenForm>(*this, monitor->geometry());
  // Size and following are noted before anything changes, since restore compares against them and
  // resizes only when the image followed the window and its size now differs.
  const int width = fractal.Width();
  const int height = fractal.Height();
  const bool resize = ResizeWithWindow();
  TUpdateManager& updates = fractal.UpdateManager();
  // Gives the window its display and the image its size back.
  const auto restore = [this, &fractal, &updates, width, height, resize] {
    updates.SuspendUpdate();
    FDisplayPart->SetDisplay(FDefaultDisplay);
    FInteraction->SetDisplay(FDefaultDisplay);
    FDefaultDisplay->update();
    {
      // Runs even when Resize throws, so the suspended updates are always resumed. FFullScreenForm
      // is cleared only after that, and so still names the view during the resize.
      TScopeExit resume([&] {
        updates.ResumeUpdate();
        FFullScreenForm = nullptr;
      });
      if (resize && (fractal.Width() != width || fractal.Height() != height)) fractal.Resize(width, height);
    }
    FCommands->UpdateMenus();
  };
  FFullScreenForm = view.get();
  updates.SuspendUpdate();
  {
    // The guards unwind in reverse: after a failure updates resume first, then restore runs with
    // its own suspend and resume, which keeps the pairs balanced. On success Release disarms the
    // restore, which is then left until the view has closed.
    TScopeExit restoreOnFailure([&] { restore(); });
    TScopeExit resume([&] { updates.ResumeUpdate(); });
    if (resize) {
      // The view is not shown yet; its size is the monitor's bounds set in the constructor. A 1280
      // x 720 view at 1.5 gives a 1920 x 1080 image.
      const QSize size = ImageSizeOf(view->size(), view->devicePixelRatioF());
      fractal.Resize(size.width(), size.height());
    }
    // Must follow the resize, because the panel is placed by the fractal's current size, which
    // stays unchanged when the image does not follow the window.
    view->SetFractalSize(fractal.Width(), fractal.Height());
    FDisplayPart->SetDisplay(&view->Display());
    FInteraction->SetDisplay(&view->Display());
    restoreOnFailure.Release();
  }
  FCommands->UpdateMenus();
  // The window can be destroyed while the local loop runs. The QPointer then turns null, and
  // neither restore nor the references taken from the window may be used; the view is a local and
  // is still destroyed properly.
  const QPointer<TFractalForm> window(this);
  view->Exec();
  // A window closed meanwhile took its display with it. Without a window manager nothing gives the window its
  // keys back.
  if (window == nullptr) return;
  // Has to come before the view goes out of scope, so that the display and interaction parts no
  // longer point at its panel when it is deleted.
  restore();
  activateWindow();
}

}  // namespace zt
