#pragma once
// The library's panel: a container that can leave its painting to its owner (OnPaint, no interior), decide whether
// a click activates its window, report horizontal wheel turns, and merge queued mouse moves so that a slow handler
// does not lag behind the mouse.
//
// With OpenGL on it carries an OpenGL surface (an embedded window with its own context, RGBA 8-8-8-8, double
// buffered, no depth or stencil) that the display update thread draws into through IOpenGLSurface. Where no context
// can be made (no display, no OpenGL) the panel has none and paints as a plain panel. The embedded window passes
// its mouse input on to the panel, so both behave alike.
//
// Main thread only, except InvalidateIndirect and the IOpenGLSurface operations (the display update thread and the
// main thread take the context in turn; the program sets Qt::AA_DontCheckOpenGLContextThreadAffinity).

#include <QFrame>
#include <QMouseEvent>
#include <functional>
#include <memory>
#include <string>

#include "controls/ControlHelp.h"
#include "controls/settings/UIConfiguration.h"
#include "foundation/desktop/OpenGLSurface.h"

class QOpenGLContext;
class QSurfaceFormat;
class QPainter;
class QWindow;

namespace zt {

class TAdvPanel : public QFrame, public IOpenGLSurface, public IHelpTextControl, public IHelpContainer {
 public:
  explicit TAdvPanel(QWidget* parent = nullptr);
  ~TAdvPanel() override;

  // Whether this process can make OpenGL contexts at all (asked once).
  static bool OpenGLAvailable();
  // The format of the panel's contexts and of the off-screen ones (controls/OpenGLContext.h): RGBA 8-8-8-8,
  // double buffered, no depth or stencil.
  static QSurfaceFormat OpenGLSurfaceFormat();

  // On (the default) the panel paints its background, frame and caption before OnPaint.
  bool PaintInterior() const { return FPaintInterior; }
  void SetPaintInterior(bool value);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& value);
  // On: the panel follows DPI changes (ChangeScale).
  bool Scaled() const { return FScaled; }
  // A DPI change by the factor m / d (new to old pixels per inch): with Scaled, the panel's width and height
  // scale by it.
  void ChangeScale(int m, int d);
  bool OpenGL() const { return FOpenGL; }
  // On: the surface is made at once when the panel is shown (else when it is); off frees it at once.
  void SetOpenGL(bool value);
  // Whether the panel has an OpenGL context; makes the surface when OpenGL is on and the panel has none yet.
  bool OpenGLAllocated();
  // The surface's context and window; nullptr when there is none.
  QOpenGLContext* OpenGLContext() const;
  QWindow* OpenGLWindow() const;
  // Marks Rect for repainting; may be called from any thread (the request is posted to the panel's thread).
  void InvalidateIndirect(const QRect& rect);

  bool ActivateOpenGLContext() override;
  void DeactivateOpenGLContext() override;
  bool IsOpenGLSurfaceDrawable() override;
  void SwapOpenGLBuffers() override;
  TOpenGLProc GetOpenGLProcAddress(const char* name) override;
  // Changes whenever the panel makes a new context: when its surface window is created again (destroyed and
  // shown, OpenGL switched off and on), every GL name made in the old context is gone.
  std::uint64_t OpenGLContextGeneration() override;

  const std::string& HelpText() const override { return FHelpText; }
  void SetHelpText(const std::string& value) { FHelpText = value; }
  void HelpRequested(QPoint globalPos) override { ForwardHelpToGraphicChildren(*this, globalPos); }

  // Draws the panel: with a QPainter on a plain panel, with OpenGL (Painter nullptr) on an OpenGL surface.
  std::function<void(QPainter* painter)> OnPaint;
  // Asked on a press; set CanActivate false to keep the window (and focus) where they are.
  std::function<void(bool& canActivate)> OnMouseActivate;
  // A horizontal wheel turn: Delta positive for a tilt to the right; set Handled when used.
  std::function<void(TShiftState shift, int delta, QPoint globalPos, bool& handled)> OnMouseWheelHor;
  std::function<void(TMouseButton button, TShiftState shift, QPoint position)> OnMouseDown;
  std::function<void(TShiftState shift, QPoint position)> OnMouseMove;
  std::function<void(TMouseButton button, TShiftState shift, QPoint position)> OnMouseUp;

 protected:
  // The child that holds the OpenGL window; nullptr without one.
  QWidget* OpenGLWindowContainer() const { return FSurfaceContainer; }
  virtual bool DoMouseWheelHor(TShiftState shift, int delta, QPoint globalPos);
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  class TSurface;

  void CreateSurface();
  void DestroySurface();

  bool FPaintInterior = true;
  bool FScaled = true;
  bool FOpenGL = false;
  QString FCaption;
  std::string FHelpText;
  // The latest queued move, delivered once the queue reaches the event posted for it.
  std::unique_ptr<QMouseEvent> FPendingMove;
  // The embedded window and its container (a child of the panel, which owns it through Qt).
  TSurface* FSurface = nullptr;
  QWidget* FSurfaceContainer = nullptr;
};

}  // namespace zt
