#include "controls/widgets/AdvPanel.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QStyleHints>
#include <QWindow>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "controls/MouseInput.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

// Posted behind a merged mouse move.
const QEvent::Type kPendingMoveEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Every context a panel makes gets a number of its own, so a user of a panel can tell a new context from the old.
std::atomic<std::uint64_t> GContextGenerations{0};

bool IsMouseButtonEvent(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick || type == QEvent::Wheel;
}

}  // namespace

QSurfaceFormat TAdvPanel::OpenGLSurfaceFormat() {
  QSurfaceFormat format;
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return format;
}

// The embedded window: its context lives from the creation of its platform surface until just before that surface
// goes, so a re-created window draws with a new context. The lock is held from activation to deactivation.
class TAdvPanel::TSurface : public QWindow {
 public:
  explicit TSurface(TAdvPanel& panel) : FPanel(panel) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(OpenGLSurfaceFormat());
  }
  ~TSurface() override { destroy(); }

  QOpenGLContext* Context() const { return FContext.get(); }
  // The number of the latest context made; 0 before the first.
  std::uint64_t Generation() const { return FGeneration; }
  TOpenGLProc GetProcAddress(const char* name) {
    const std::lock_guard<std::recursive_mutex> guard(FLock);
    return FContext != nullptr ? FContext->getProcAddress(name) : nullptr;
  }

  bool Activate() {
    FLock.lock();
    if (FContext != nullptr && FContext->makeCurrent(this)) return true;
    FLock.unlock();
    return false;
  }
  void Deactivate() {
    if (FContext != nullptr) FContext->doneCurrent();
    FLock.unlock();
  }
  void Swap() {
    const std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FContext != nullptr) FContext->swapBuffers(this);
  }

 protected:
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::PlatformSurface:
        if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
          CreateContext();
        else
          FreeContext();
        break;
      case QEvent::MouseButtonDblClick:
        // The panel makes its own double-clicks from the presses (below), as a widget gets them.
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove: {
        // Clicks on the embedded window never reach the panel by themselves.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QMouseEvent forwarded(PanelEventType(*mouse), mouse->position(), mouse->globalPosition(), mouse->button(),
                              mouse->buttons(), mouse->modifiers());
        QCoreApplication::sendEvent(&FPanel, &forwarded);
        return true;
      }
      case QEvent::Wheel: {
        std::unique_ptr<QEvent> forwarded(event->clone());
        QCoreApplication::sendEvent(&FPanel, forwarded.get());
        return true;
      }
      default:
        break;
    }
    return QWindow::event(event);
  }
  // Qt gives an embedded window no double-click of its own: the second press of a pair in the double-click time and
  // distance becomes the double-click that a widget gets in its place (press, release, double-click, release).
  QEvent::Type PanelEventType(const QMouseEvent& mouse) {
    if (mouse.type() != QEvent::MouseButtonPress) return mouse.type();
    const QStyleHints& hints = *QGuiApplication::styleHints();
    const bool second = mouse.button() == FLastPress.Button &&
                        mouse.timestamp() - FLastPress.Time < static_cast<quint64>(hints.mouseDoubleClickInterval()) &&
                        (mouse.globalPosition() - FLastPress.Position).manhattanLength() <=
                            hints.mouseDoubleClickDistance();
    // A third press starts a new pair.
    FLastPress = second ? TPress{} : TPress{mouse.button(), mouse.timestamp(), mouse.globalPosition()};
    return second ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress;
  }
  void exposeEvent(QExposeEvent*) override {
    if (isExposed() && FPanel.OnPaint) FPanel.OnPaint(nullptr);
  }

 private:
  void CreateContext() {
    const std::lock_guard<std::recursive_mutex> guard(FLock);
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(OpenGLSurfaceFormat());
    if (!context->create()) return;
    FContext = std::move(context);
    FGeneration = ++GContextGenerations;
  }
  void FreeContext() {
    const std::lock_guard<std::recursive_mutex> guard(FLock);
    FContext.reset();
  }

  struct TPress {
    Qt::MouseButton Button = Qt::NoButton;
    quint64 Time = 0;
    QPointF Position;
  };

  TAdvPanel& FPanel;
  TPress FLastPress;
  std::unique_ptr<QOpenGLContext> FContext;
  std::atomic<std::uint64_t> FGeneration{0};
  std::recursive_mutex FLock;
};

bool TAdvPanel::OpenGLAvailable() {
  // Showing an OpenGL window where no context can be made crashes: ask once, before any surface is made.
  static const bool available = [] {
    QOpenGLContext probe;
    return probe.create();
  }();
  return available;
}

TAdvPanel::TAdvPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  setMouseTracking(true);  // every move, with or without a button
}

TAdvPanel::~TAdvPanel() { DestroySurface(); }

void TAdvPanel::SetOpenGL(bool value) {
  if (value == FOpenGL) return;
  FOpenGL = value;
  if (!value)
    DestroySurface();
  else if (isVisible())
    CreateSurface();
}

void TAdvPanel::CreateSurface() {
  if (FSurface != nullptr || !OpenGLAvailable()) return;
  FSurface = new TSurface(*this);
  FSurfaceContainer = QWidget::createWindowContainer(FSurface, this);
  FSurfaceContainer->setGeometry(contentsRect());
  FSurfaceContainer->show();
  FSurface->create();
}

void TAdvPanel::DestroySurface() {
  if (FSurfaceContainer == nullptr) return;
  // The container owns the window; freeing it frees the surface and, first, the context.
  delete FSurfaceContainer;
  FSurfaceContainer = nullptr;
  FSurface = nullptr;
}

bool TAdvPanel::OpenGLAllocated() {
  if (!FOpenGL) return false;
  CreateSurface();
  return OpenGLContext() != nullptr;
}

QOpenGLContext* TAdvPanel::OpenGLContext() const { return FSurface != nullptr ? FSurface->Context() : nullptr; }

QWindow* TAdvPanel::OpenGLWindow() const { return FSurface; }

bool TAdvPanel::ActivateOpenGLContext() { return FSurface != nullptr && FSurface->Activate(); }

void TAdvPanel::DeactivateOpenGLContext() {
  if (FSurface != nullptr) FSurface->Deactivate();
}

bool TAdvPanel::IsOpenGLSurfaceDrawable() {
  return FOpenGL && FSurface != nullptr && FSurface->Context() != nullptr && FSurface->isExposed();
}

void TAdvPanel::SwapOpenGLBuffers() {
  if (FSurface != nullptr) FSurface->Swap();
}

TOpenGLProc TAdvPanel::GetOpenGLProcAddress(const char* name) {
  return FSurface != nullptr ? FSurface->GetProcAddress(name) : nullptr;
}

std::uint64_t TAdvPanel::OpenGLContextGeneration() { return FSurface != nullptr ? FSurface->Generation() : 0; }

void TAdvPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  if (FSurfaceContainer != nullptr) FSurfaceContainer->setGeometry(contentsRect());
}

void TAdvPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (FOpenGL) CreateSurface();
}

void TAdvPanel::SetPaintInterior(bool value) {
  FPaintInterior = value;
  // Without the interior nothing erases the background: only OnPaint draws.
  setAutoFillBackground(value);
  setAttribute(Qt::WA_OpaquePaintEvent, !value);
  update();
}

void TAdvPanel::SetCaption(const QString& value) {
  FCaption = value;
  update();
}

void TAdvPanel::ChangeScale(int m, int d) {
  if (!FScaled || m == d) return;
  resize(platform::MulDiv(width(), m, d), platform::MulDiv(height(), m, d));
}

void TAdvPanel::InvalidateIndirect(const QRect& rect) {
  QMetaObject::invokeMethod(
      this, [this, rect] { update(rect); }, Qt::QueuedConnection);
}

bool TAdvPanel::DoMouseWheelHor(TShiftState shift, int delta, QPoint globalPos) {
  bool handled = false;
  if (OnMouseWheelHor) OnMouseWheelHor(shift, delta, globalPos, handled);
  return handled;
}

// A run of queued moves is handled as one move to the latest position; a button or wheel event that follows
// them is handled without them.
bool TAdvPanel::event(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseMove) {
    const bool posted = FPendingMove != nullptr;
    FPendingMove.reset(static_cast<QMouseEvent*>(event->clone()));
    if (!posted) QCoreApplication::postEvent(this, new QEvent(kPendingMoveEvent));
    return true;
  }
  if (type == kPendingMoveEvent) {
    if (const std::unique_ptr<QMouseEvent> move = std::move(FPendingMove)) mouseMoveEvent(move.get());
    return true;
  }
  if (IsMouseButtonEvent(type)) FPendingMove.reset();
  if (type == QEvent::WhatsThis) {
    HelpRequested(static_cast<QHelpEvent*>(event)->globalPos());
    return true;
  }
  return QFrame::event(event);
}

// With an OpenGL surface the surface's expose draws (OnPaint without a painter); the panel draws nothing.
void TAdvPanel::paintEvent(QPaintEvent* event) {
  if (OpenGLContext() != nullptr) return;
  if (FPaintInterior) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, FCaption);
  }
  if (OnPaint) {
    QPainter painter(this);
    OnPaint(&painter);
  }
}

void TAdvPanel::mousePressEvent(QMouseEvent* event) {
  bool canActivate = true;
  if (OnMouseActivate) OnMouseActivate(canActivate);
  if (canActivate) {
    window()->activateWindow();
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  }
  event->accept();
  if (OnMouseDown) OnMouseDown(ButtonOf(event->button()), ShiftOf(event->modifiers()), event->position().toPoint());
}

void TAdvPanel::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (OnMouseMove) OnMouseMove(ShiftOf(event->modifiers()), event->position().toPoint());
}

void TAdvPanel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (OnMouseUp) OnMouseUp(ButtonOf(event->button()), ShiftOf(event->modifiers()), event->position().toPoint());
}

// Qt counts a tilt to the left as positive; the handlers get a tilt to the right as positive.
void TAdvPanel::wheelEvent(QWheelEvent* event) {
  const int horizontal = event->angleDelta().x();
  if (horizontal != 0 && DoMouseWheelHor(ShiftOf(event->modifiers()), -horizontal, event->globalPosition().toPoint())) {
    event->accept();
    return;
  }
  QFrame::wheelEvent(event);
}

}  // namespace zt
