#pragma once
// TFractalDisplay: how a fractal window shows its document's image and keeps image and window sizes in step. It
// paints the document's bitmap on the window's display panel (the clip rectangle pixel for pixel, one image pixel
// to one pixel of the screen), with the red corner marks of Animate mode and the inverted frame of a drop target;
// turns the display update thread's invalidations and progress into repaints and a progress notice on the
// user-interface thread; centres an image smaller than the scroll box and lets a larger one scroll; makes the image
// follow the window ("ResizeWithWindow", keeping its aspect with "MaintainAspect") and the window follow a new image
// size; and, while the user drags the window's frame, shows a stretched preview of the unchanged document,
// resizing the document once when the drag ends.
//
// The window owns it and the widgets it works on (the window, its scroll box and the display panels) and outlive
// it; SetFractal(nullptr) before the document goes. A live resize begins with the first resize the window system
// makes while the window is shown (not the program's own, nor maximizing or restoring) and ends after
// kLiveResizeQuiet ms without one; the window system cannot be refused a size, so the aspect is corrected once at
// the end.
//
// User-interface thread only, except the document's invalidation and progress handlers, which run on the display
// update thread and only read atomics and post to this object.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>

#include "controls/widgets/AdvPanel.h"
#include "shell/fractal/DisplayUpdateRelay.h"
#include "shell/fractal/FractalSizing.h"

class QPainter;

namespace zt {

class TAcceleratedUpdateManager;
class TAdvScrollDisplay;
class TDirectBitmap;
class TFractal;

class TFractalDisplay : public QObject, private IDisplayUpdateTarget {
 public:
  static constexpr int kLiveResizeQuiet = 250;
  // The corner marks of Animate mode and the drop frame, in image pixels.
  static constexpr int kRedBorderLength = 48;
  static constexpr int kRedBorderWidth = 2;
  static constexpr int kDropFrameWidth = 2;
  // The widest the preview's picture is magnified for a wide display: the aspect 4 : 3.
  static constexpr double kPreviewAspectLimit = 4.0 / 3.0;

  // Binds ScrollBox's OnResizing and watches Window's resizes.
  TFractalDisplay(QWidget& window, TAdvScrollDisplay& scrollBox);
  ~TFractalDisplay() override;

  // Binds the document's invalidation and progress (after UpdateOpenGL); nullptr unbinds.
  void SetFractal(TFractal* fractal);
  TFractal* Fractal() const { return FFractal; }
  // The panel the image is painted on; its OnPaint is bound here (the old one's cleared).
  TAdvPanel* Display() const { return FDisplay; }
  void SetDisplay(TAdvPanel* panel);
  // The display uses OpenGL as the settings say ("OpenGL" of the Fractal section): the document's update manager
  // draws into the display's surface, or, where no context can be made or the manager refuses it, the display
  // paints the bitmap. The manager lets go of a surface before the display can free it (here, at SetDisplay and
  // SetFractal), waiting for a render that runs.
  void UpdateOpenGL();
  // The document's update manager while it draws into the display's surface; nullptr while the display paints.
  TAcceleratedUpdateManager* SurfaceManager() const;

  void SetRedBorder(bool value);
  bool DropTarget() const { return FDropTarget; }
  void SetDropTarget(bool value);
  // The percentage of the running redraw, -1 when none runs. OnDrawingProgress tells of a change.
  int DrawingProgress() const { return FRelay->DrawingProgress(); }

  bool ResizeWithWindow() const { return FResizeWithWindow; }
  // Stores the setting; switching on with MaintainAspect first gives the window the image's aspect, then resizes
  // the image to the window. OnResizeWithWindowChanged follows.
  void SetResizeWithWindow(bool value);
  // The flag alone (remembered window flags).
  void SetResizeWithWindowFlag(bool value) { FResizeWithWindow = value; }
  bool MaintainAspect() const { return FMaintainAspect; }
  // Stores the setting too.
  void SetMaintainAspect(bool value);
  // The flag alone (the settings applied to the window).
  void SetMaintainAspectFlag(bool value) { FMaintainAspect = value; }

  // After the document's size changed: the window follows when the image does, then the display takes the size.
  void FitWindowToFractal();
  // The scroll box changed size (or the display did): the image follows when it does, and the display is placed.
  void ScrollBoxResizing();
  void ResizeFractalToWindow();
  // What waits for the window to settle runs now: the image follows the window's new size, a live resize ends.
  void SettleResize();
  // The image size that fills the scroll box without scroll bars (image pixels).
  QSize AvailableDisplaySize() const;
  bool InLiveResize() const { return FInLiveResize; }
  // Whether a resize of the window now is taken for the user dragging its frame: not while the window system may
  // still be answering the window's showing, a change of its state or a size the program asked for.
  bool TakesResizeAsDrag() const { return !FStateChangeTimer.isActive() && !FOwnSizeTimer.isActive(); }
  TPreviewLiveResize PreviewLiveResize() const { return FRelay->PreviewLiveResize(); }

  // On the user-interface thread, after DrawingProgress changed.
  std::function<void()> OnDrawingProgress;
  // On the user-interface thread, after ResizeWithWindow changed through its setter.
  std::function<void()> OnResizeWithWindowChanged;
  // Draws over the painted image (the selection box): Painter in logical units, Ratio device pixels per unit.
  std::function<void(QPainter& painter, double ratio)> OnPaintOverlay;
  // Resizes the document to the window's size when that is within a pixel of the size the program last gave the
  // window: the window system's answer to it (under a window manager it may come well after the window showed, and
  // rounded by a pixel at a fractional ratio, as the window manager keeps Qt's resize increments), the end of the
  // window's own layout, which the window makes part of an unchanged document's opening. Without it the document
  // is resized.
  std::function<void(QSize imageSize)> OnFollowOwnSize;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double Ratio() const;
  // The document's accelerated update manager (with a surface or without); nullptr when it has none.
  TAcceleratedUpdateManager* AcceleratedManager() const;
  void DetachSurface();
  // The display's size in image pixels: the bitmap's when the display shows it whole.
  QSize DisplayImageSize() const;
  TScrollBarSizes ScrollBarSizes() const;
  QSize AvailableArea() const;
  QSize WindowSize() const;
  // Gives the window a size of the program's own (not a live resize).
  void ResizeWindow(QSize size);
  void DisplayPaint(QPainter* painter);
  void DrawRedBorder(QPainter& painter, double ratio) const;
  // ---- IDisplayUpdateTarget ----
  void InvalidateImage(const TRect& r, bool now) override;
  void DrawingProgressChanged() override;
  void LiveResizePreviewDone() override;
  // Whether the display is the window's own, inside the scroll box.
  bool InScrollBox() const;
  // The display placed in the scroll box: centred when smaller, scrolled when larger.
  void PlaceDisplay();
  QSize WorkArea() const;
  // The window's size changed (seen at the window's resize or the scroll box's, whichever comes first): a resize
  // of the window system's while the window is shown begins or continues a live resize.
  void WindowResized();
  // Whether Size lies within a pixel of the window size the program last set.
  bool NearOwnSize(QSize size) const;
  void BeginLiveResize();
  void EndLiveResize();
  // The image at the window's size once the window's layout has settled.
  void FollowWindow();
  // The document and its view at the window's size after a live resize.
  void FinishLiveResize();
  void StartLiveResizePreview();

  QWidget& FWindow;
  TAdvScrollDisplay& FScrollBox;
  QPointer<TAdvPanel> FDisplay;
  TFractal* FFractal = nullptr;
  // The document's handlers reach this object through it.
  std::unique_ptr<TDisplayUpdateRelay> FRelay;
  bool FDropTarget = false;
  bool FRedBorder = false;
  bool FResizeWithWindow = false;
  bool FMaintainAspect = false;
  bool FInLiveResize = false;
  std::unique_ptr<TDirectBitmap> FResizeBitmap;
  QSize FResizeDecorationSize;
  TResizeState FResizeState = 0;
  bool FResizingToWindow = false;
  // After a live resize, until the window system has answered the size that keeps the aspect.
  bool FAwaitingWindow = false;
  // The window's size as the program last set it (taken as the program's own while the timer runs), and whether a
  // resize of the window is the program's own.
  QSize FOwnSize;
  QTimer FOwnSizeTimer;
  int FOwnResizes = 0;
  QSize FKnownWindowSize;
  QTimer FLiveResizeTimer;
  // The image follows the window's size once the window's layout has settled.
  QTimer FFollowWindowTimer;
  // Runs for a while after the window was shown or changed its state.
  QTimer FStateChangeTimer;
  // The logical rectangle the display's current paint event covers.
  QRect FPaintRect;
};

}  // namespace zt
