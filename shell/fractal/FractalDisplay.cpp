#include "shell/fractal/FractalDisplay.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvScrollControls.h"
#include "controls/DrawingRoutines.h"
#include "controls/PainterCanvas.h"
#include "controls/settings/UIConfigManager.h"
#include "document/Fractal.h"
#include "engine/opengl/AcceleratedUpdateManager.h"
#include "foundation/ScopeExit.h"

namespace zt {

namespace {

QSize ImageSize(const TFractal& fractal) { return {fractal.Width(), fractal.Height()}; }

// A resize soon after the window was shown or changed its state (maximized, restored), or after the program asked
// for a size, is the window system's answer to that, not the user dragging the frame.
constexpr int kStateChangeQuiet = 500;

}  // namespace

TFractalDisplay::TFractalDisplay(QWidget& window, TAdvScrollDisplay& scrollBox)
    : FWindow(window),
      FScrollBox(scrollBox),
      FRelay(std::make_unique<TDisplayUpdateRelay>(static_cast<IDisplayUpdateTarget&>(*this),
                                                   platform::MainThreadDispatcher())) {
  FScrollBox.OnResizing = [this](TWindowState) { ScrollBoxResizing(); };
  FLiveResizeTimer.setSingleShot(true);
  FLiveResizeTimer.setInterval(kLiveResizeQuiet);
  connect(&FLiveResizeTimer, &QTimer::timeout, this, [this] { EndLiveResize(); });
  FStateChangeTimer.setSingleShot(true);
  FStateChangeTimer.setInterval(kStateChangeQuiet);
  FOwnSizeTimer.setSingleShot(true);
  FOwnSizeTimer.setInterval(kStateChangeQuiet);
  FFollowWindowTimer.setSingleShot(true);
  FFollowWindowTimer.setInterval(0);
  connect(&FFollowWindowTimer, &QTimer::timeout, this, [this] { FollowWindow(); });
  FKnownWindowSize = FWindow.size();
  FWindow.installEventFilter(this);
}

TFractalDisplay::~TFractalDisplay() {
  FRelay.reset();
  SetDisplay(nullptr);
  FScrollBox.OnResizing = nullptr;
  FWindow.removeEventFilter(this);
}

void TFractalDisplay::SetFractal(TFractal* fractal) {
  if (fractal == FFractal) return;
  FRelay->Bind(nullptr);
  DetachSurface();
  FFractal = fractal;
  if (fractal == nullptr) return;
  UpdateOpenGL();
  FRelay->Bind(fractal);
}

void TFractalDisplay::SetDisplay(TAdvPanel* panel) {
  if (panel == FDisplay) return;
  if (FDisplay != nullptr) {
    DetachSurface();
    FDisplay->OnPaint = nullptr;
    FDisplay->removeEventFilter(this);
  }
  FDisplay = panel;
  if (panel == nullptr) return;
  UpdateOpenGL();
  panel->installEventFilter(this);
  panel->OnPaint = [this](QPainter* painter) { DisplayPaint(painter); };
}

void TFractalDisplay::UpdateOpenGL() {
  if (FDisplay == nullptr) return;
  const bool wanted = UIConfigManager() != nullptr && UIConfigManager()->Fractal().OpenGL();
  // The manager lets go of the panel's surface before the panel frees it.
  if (!wanted) DetachSurface();
  FDisplay->SetOpenGL(wanted);
  if (FFractal == nullptr || !FDisplay->OpenGLAllocated()) return;
  TAcceleratedUpdateManager* manager = AcceleratedManager();
  if (manager != nullptr) {
    // A document that came while Animate mode was on gets the marks with its surface.
    manager->SetRedBorder(FRedBorder);
    manager->SetOpenGLSurface(FDisplay);
  }
  // A context the manager refused: the display paints the bitmap.
  if (SurfaceManager() == nullptr) FDisplay->SetOpenGL(false);
}

TAcceleratedUpdateManager* TFractalDisplay::AcceleratedManager() const {
  return FFractal != nullptr ? dynamic_cast<TAcceleratedUpdateManager*>(&FFractal->UpdateManager()) : nullptr;
}

TAcceleratedUpdateManager* TFractalDisplay::SurfaceManager() const {
  TAcceleratedUpdateManager* manager = AcceleratedManager();
  return manager != nullptr && FDisplay != nullptr && manager->OpenGLSurface() == FDisplay ? manager : nullptr;
}

void TFractalDisplay::DetachSurface() {
  // Waits for a render that runs on the update thread.
  if (TAcceleratedUpdateManager* manager = AcceleratedManager()) manager->SetOpenGLSurface(nullptr);
}

// ---- painting ----

double TFractalDisplay::Ratio() const {
  return FDisplay != nullptr ? FDisplay->devicePixelRatioF() : FWindow.devicePixelRatioF();
}

QSize TFractalDisplay::DisplayImageSize() const {
  const double ratio = Ratio();
  if (FFractal != nullptr) {
    const QSize bitmap(FFractal->Bitmap().Width(), FFractal->Bitmap().Height());
    if (LogicalDisplaySize(bitmap, ratio) == FDisplay->size()) return bitmap;
  }
  return ImageSizeOf(FDisplay->size(), ratio);
}

bool TFractalDisplay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FDisplay && event->type() == QEvent::Paint) {
    FPaintRect = static_cast<QPaintEvent*>(event)->rect();
  } else if (watched == &FWindow) {
    switch (event->type()) {
      case QEvent::Resize:
        WindowResized();
        break;
      case QEvent::Show:
      case QEvent::WindowStateChange:
        FStateChangeTimer.start();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

// The clip rectangle of the bitmap (the resize preview while the frame is dragged), pixel for pixel; the drop
// frame inverted over it; the red corner marks on top. The display's pixels beyond the bitmap get the scroll box's
// colour.
void TFractalDisplay::DisplayPaint(QPainter* painter) {
  // With OpenGL the manager draws the whole view, marks and selection box included.
  if (TAcceleratedUpdateManager* manager = SurfaceManager()) {
    manager->DrawSynchronously();
    return;
  }
  if (painter == nullptr) return;  // a surface the manager does not draw into
  const double ratio = Ratio();
  const QRect logical = FPaintRect.isValid() ? FPaintRect : FDisplay->rect();
  FPaintRect = QRect();
  const TRect clip = ImageRectOf(logical, ratio);
  const TDirectBitmap* bitmap = FResizeBitmap != nullptr ? FResizeBitmap.get()
                                : FFractal != nullptr    ? &FFractal->Bitmap()
                                                         : nullptr;
  const QRegion beyond =
      QRegion(clip.Left, clip.Top, clip.Right - clip.Left, clip.Bottom - clip.Top) -
      QRegion(0, 0, bitmap != nullptr ? bitmap->Width() : 0, bitmap != nullptr ? bitmap->Height() : 0);
  if (!beyond.isEmpty()) {
    painter->save();
    painter->setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
    for (const QRect& r : beyond) painter->fillRect(r, FScrollBox.Color());
    painter->restore();
  }
  if (bitmap != nullptr) {
    TPainterCanvas canvas(*painter, ratio);
    if (!FDropTarget) {
      bitmap->StretchDraw(canvas, clip, clip);
    } else {
      // Inverted by XOR on a copy of the clip (widened to even coordinates, so that the frame's checker keeps its
      // place whatever part is repainted); drawn again, the frame restores the picture.
      const TRect area{clip.Left & ~1, clip.Top & ~1, clip.Right, clip.Bottom};
      QImage part(area.Right - area.Left, area.Bottom - area.Top, QImage::Format_RGB32);
      part.fill(FScrollBox.Color());
      {
        QPainter partPainter(&part);
        TPainterCanvas partCanvas(partPainter);
        bitmap->StretchDraw(partCanvas, {0, 0, part.width(), part.height()}, area);
      }
      const QSize size = DisplayImageSize();
      DrawPatternFrame(part, {-area.Left, -area.Top, size.width() - area.Left, size.height() - area.Top},
                       kDropFrameWidth, true);
      painter->save();
      painter->setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
      painter->drawImage(QPoint(area.Left, area.Top), part);
      painter->restore();
    }
  }
  if (FRedBorder) DrawRedBorder(*painter, ratio);
  if (OnPaintOverlay) OnPaintOverlay(*painter, ratio);
}

void TFractalDisplay::DrawRedBorder(QPainter& painter, double ratio) const {
  const QSize size = DisplayImageSize();
  const int w = size.width(), h = size.height(), l = kRedBorderLength, t = kRedBorderWidth;
  const TRect marks[] = {{0, 0, l, t},     {0, t, t, l},         {w - l, 0, w, t},     {w - t, t, w, l},
                         {0, h - t, l, h}, {0, h - l, t, h - t}, {w - l, h - t, w, h}, {w - t, h - l, w, h - t}};
  painter.save();
  painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
  for (const TRect& r : marks)
    painter.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), QColor(255, 0, 0));
  painter.restore();
}

void TFractalDisplay::InvalidateImage(const TRect& r, bool now) {
  if (FDisplay == nullptr) return;
  const QRect logical = LogicalRectOf(r, Ratio());
  if (now)
    FDisplay->repaint(logical);
  else
    FDisplay->update(logical);
}

void TFractalDisplay::SetRedBorder(bool value) {
  if (value == FRedBorder) return;
  FRedBorder = value;
  if (TAcceleratedUpdateManager* manager = AcceleratedManager()) manager->SetRedBorder(value);
  if (FDisplay != nullptr) FDisplay->update();
}

void TFractalDisplay::SetDropTarget(bool value) {
  if (value == FDropTarget || FDisplay == nullptr) {
    FDropTarget = value;
    return;
  }
  FDropTarget = value;
  const QSize size = DisplayImageSize();
  const int w = size.width(), h = size.height(), t = kDropFrameWidth;
  for (const TRect& strip :
       {TRect{0, 0, w, t}, TRect{0, h - t, w, h}, TRect{0, t, t, h - t}, TRect{w - t, t, w, h - t}})
    InvalidateImage(strip, false);
}

void TFractalDisplay::DrawingProgressChanged() {
  if (OnDrawingProgress) OnDrawingProgress();
}

// ---- sizing ----

TScrollBarSizes TFractalDisplay::ScrollBarSizes() const {
  const int extent = FScrollBox.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &FScrollBox);
  return {extent, extent};
}

QSize TFractalDisplay::AvailableArea() const {
  TScrollBoxMetrics box;
  box.Size = FScrollBox.contentsRect().size();
  // A scroll box never shown has its viewport laid out only when it shows: until then it has no scroll bars and
  // its viewport will fill it.
  box.ClientSize = FScrollBox.isVisible() ? FScrollBox.viewport()->size() : box.Size;
  box.VertBarShown = FScrollBox.VertScrollBar().IsScrollBarVisible();
  box.HorzBarShown = FScrollBox.HorzScrollBar().IsScrollBarVisible();
  return zt::AvailableDisplaySize(box, ScrollBarSizes());
}

QSize TFractalDisplay::AvailableDisplaySize() const { return ImageSizeOf(AvailableArea(), Ratio()); }

QSize TFractalDisplay::WindowSize() const { return FWindow.size(); }

void TFractalDisplay::ResizeWindow(QSize size) {
  FOwnSize = size;
  FOwnSizeTimer.start();
  ++FOwnResizes;
  FWindow.resize(size);
  --FOwnResizes;
}

void TFractalDisplay::SetMaintainAspect(bool value) {
  if (value == FMaintainAspect) return;
  FMaintainAspect = value;
  if (UIConfigManager() != nullptr) UIConfigManager()->Fractal().SetMaintainAspect(value);
}

void TFractalDisplay::SetResizeWithWindow(bool value) {
  if (value == FResizeWithWindow) return;
  if (value && FMaintainAspect && FFractal != nullptr)
    ResizeWindow(AspectWindowSize(WindowSize(), AvailableArea(), LogicalDisplaySize(ImageSize(*FFractal), Ratio())));
  FResizeWithWindow = value;
  if (UIConfigManager() != nullptr) UIConfigManager()->Fractal().SetResizeWithWindow(value);
  if (OnResizeWithWindowChanged) OnResizeWithWindowChanged();
  if (value) ResizeFractalToWindow();
}

void TFractalDisplay::ScrollBoxResizing() {
  WindowResized();
  if (FResizeWithWindow) {
    // The window lays itself out in several steps (when it shows, its bars take their places after the scroll box
    // took its first size): the document takes the size the window settles at, once, not every size on the way.
    // A live resize stretches its preview at once.
    if (FInLiveResize)
      ResizeFractalToWindow();
    else
      FFollowWindowTimer.start();
  }
  PlaceDisplay();
}

void TFractalDisplay::FollowWindow() {
  if (!FResizeWithWindow) return;
  ResizeFractalToWindow();
  PlaceDisplay();
}

void TFractalDisplay::SettleResize() {
  if (FFollowWindowTimer.isActive()) {
    FFollowWindowTimer.stop();
    FollowWindow();
  }
  if (FLiveResizeTimer.isActive()) {
    FLiveResizeTimer.stop();
    EndLiveResize();
  }
}

bool TFractalDisplay::InScrollBox() const {
  return FDisplay != nullptr && FDisplay->parentWidget() == FScrollBox.viewport();
}

void TFractalDisplay::PlaceDisplay() {
  // A display outside the scroll box (the full-screen view's) is placed by its own window.
  if (!InScrollBox()) return;
  const QRect rect = DisplayRectangle(AvailableArea(), FDisplay->size(),
                                      {FScrollBox.HorzScrollBar().Position(), FScrollBox.VertScrollBar().Position()},
                                      ScrollBarSizes());
  FScrollBox.SetDisplayRect(rect);
  if (FFractal == nullptr) {
    FDisplay->setGeometry(rect);
    return;
  }
  // The display thread rests while the display moves.
  TUpdateManager& updates = FFractal->UpdateManager();
  updates.SuspendUpdate();
  TScopeExit resume([&] { updates.ResumeUpdate(); });
  FDisplay->setGeometry(rect);
}

void TFractalDisplay::ResizeFractalToWindow() {
  // Not while the image is shown outside the window (full screen).
  if (FFractal == nullptr || !InScrollBox() || FWindow.isMinimized() || FResizingToWindow || FAwaitingWindow) return;
  FResizingToWindow = true;
  TScopeExit resizing([&] { FResizingToWindow = false; });
  if (FInLiveResize) {
    FFractal->Stop();
    if (FDisplay != nullptr) FDisplay->resize(LogicalDisplaySize(AvailableDisplaySize(), Ratio()));
    StartLiveResizePreview();
  } else {
    const QSize size = FollowingImageSize(ImageSize(*FFractal), AvailableArea(), Ratio());
    if (OnFollowOwnSize && NearOwnSize(WindowSize()))
      OnFollowOwnSize(size);
    else
      FFractal->Resize(size.width(), size.height());
  }
}

void TFractalDisplay::FitWindowToFractal() {
  if (FFractal == nullptr) return;
  const double ratio = Ratio();
  const QSize image = LogicalDisplaySize(ImageSize(*FFractal), ratio);
  const bool maximized = FWindow.isMaximized();
  const auto resetScrollPositions = [this] {
    FScrollBox.HorzScrollBar().SetPosition(0);
    FScrollBox.VertScrollBar().SetPosition(0);
  };
  if (FResizeWithWindow) {
    const QScreen* screen = FWindow.screen() != nullptr ? FWindow.screen() : QGuiApplication::primaryScreen();
    const TWindowFit fit =
        FitWindow(image, ImageSize(*FFractal), FFractal->PixelsPerInch(), DecorationSize(WindowSize(), AvailableArea()),
                  WindowSize(), maximized, screen->availableGeometry().size(), ScrollBarSizes());
    if (fit.ResetScrollPositions) resetScrollPositions();
    if (fit.ResizeWithWindowOff) SetResizeWithWindow(false);
    if (fit.SetWindowSize) ResizeWindow(fit.Size);
  } else if (maximized) {
    resetScrollPositions();
  }
  if (FDisplay != nullptr) FDisplay->resize(image);
  ScrollBoxResizing();
}

// ---- live resize ----

void TFractalDisplay::WindowResized() {
  const QSize size = WindowSize();
  if (size == FKnownWindowSize) return;
  const QSize old = FKnownWindowSize;
  FKnownWindowSize = size;
  // The window system may answer a size the program asked for in more than one step, rounded by a pixel (at a
  // fractional device pixel ratio): for a while, such sizes are the program's own.
  const bool own = FOwnResizes > 0 || (FOwnSizeTimer.isActive() && NearOwnSize(size));
  if (own || !FWindow.isVisible() || FStateChangeTimer.isActive() ||
      (FWindow.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) != 0)
    return;
  if (!FInLiveResize) BeginLiveResize();
  if (FResizeWithWindow && FMaintainAspect && FFractal != nullptr)
    AspectResizeSize(size, old, FResizeDecorationSize, ImageSize(*FFractal), WorkArea(), FResizeState);
  FLiveResizeTimer.start();
}

bool TFractalDisplay::NearOwnSize(QSize size) const {
  return FOwnSize.isValid() && std::abs(size.width() - FOwnSize.width()) <= 1 &&
         std::abs(size.height() - FOwnSize.height()) <= 1;
}

QSize TFractalDisplay::WorkArea() const { return QGuiApplication::primaryScreen()->availableGeometry().size(); }

void TFractalDisplay::BeginLiveResize() {
  FInLiveResize = true;
  FResizeState = 0;
}

void TFractalDisplay::StartLiveResizePreview() {
  if (FFractal == nullptr || FDisplay == nullptr) return;
  // With OpenGL the manager draws the preview straight into the display. Without it, one preview at a time (a
  // newer size waits for the running one), and the display shows a copy of the last finished one meanwhile.
  if (SurfaceManager() == nullptr) {
    if (!FRelay->BeginPreview()) return;
    if (FResizeBitmap == nullptr) {
      FResizeBitmap = std::make_unique<TDirectBitmap>();
      FResizeBitmap->CopyFrom(FFractal->Bitmap());
    }
  }
  TUpdateManager& updates = FFractal->UpdateManager();
  // The unchanged document stretched into the display's new size.
  const QSize display = ImageSizeOf(FDisplay->size(), Ratio());
  updates.Resize(display.width(), display.height());
  const double aspect = static_cast<double>(FFractal->Width()) / FFractal->Height();
  const double displayAspect = static_cast<double>(display.width()) / display.height();
  TAnimatedCorners& corners = updates.Corners();
  corners.Initialize();
  corners.Stretch(aspect / displayAspect);
  corners.Magnify(std::min(displayAspect, kPreviewAspectLimit) / std::min(aspect, kPreviewAspectLimit));
  updates.SetAnimateAllLayers(true);
  updates.Redraw();
}

void TFractalDisplay::LiveResizePreviewDone() {
  const TPreviewLiveResize state = FRelay->PreviewLiveResize();
  if (state == TPreviewLiveResize::lrIdle || FFractal == nullptr) return;
  if (FResizeBitmap != nullptr) FResizeBitmap->CopyFrom(FFractal->Bitmap());
  if (FDisplay != nullptr) FDisplay->repaint();
  FRelay->SetPreviewLiveResize(TPreviewLiveResize::lrIdle);
  if (state == TPreviewLiveResize::lrPending) StartLiveResizePreview();
}

void TFractalDisplay::EndLiveResize() {
  if (!FInLiveResize) return;
  FInLiveResize = false;
  FRelay->SetPreviewLiveResize(TPreviewLiveResize::lrIdle);
  FResizeBitmap.reset();
  if (FFractal == nullptr) return;
  TUpdateManager& updates = FFractal->UpdateManager();
  updates.Corners().Initialize();
  updates.SetAnimateAllLayers(false);
  if (FResizeWithWindow && FMaintainAspect) {
    // The window system could not be refused a size: the aspect is kept now. The window and its scroll box agree
    // by now (at the first resize of a drag the scroll box may not have followed yet), so the decoration is taken
    // here. The window system may answer the corrected size late, and rounded: the document takes the size the
    // window shows once the answer is in.
    FResizeDecorationSize = DecorationSize(WindowSize(), AvailableArea());
    const QSize window = AspectResizeSize(WindowSize(), WindowSize(), FResizeDecorationSize, ImageSize(*FFractal),
                                          WorkArea(), FResizeState);
    if (window != WindowSize()) {
      FAwaitingWindow = true;
      ResizeWindow(window);
      QTimer::singleShot(kLiveResizeQuiet, this, [this] {
        FAwaitingWindow = false;
        FinishLiveResize();
      });
      return;
    }
  }
  FinishLiveResize();
}

void TFractalDisplay::FinishLiveResize() {
  if (FInLiveResize || FAwaitingWindow || FFractal == nullptr) return;
  if (FResizeWithWindow) ResizeFractalToWindow();
  // A drag back to the document's own size changes nothing of the document: its view and calculation come back.
  TUpdateManager& updates = FFractal->UpdateManager();
  if (updates.Width() != FFractal->Width() || updates.Height() != FFractal->Height()) {
    updates.Resize(FFractal->Width(), FFractal->Height());
    updates.Redraw();
  }
  if (FFractal->Resumable() && !FFractal->Computing()) FFractal->Resume();
  // A display outside the window (full screen) is sized by its own window.
  if (InScrollBox()) FDisplay->resize(LogicalDisplaySize(ImageSize(*FFractal), Ratio()));
  PlaceDisplay();
}

}  // namespace zt
