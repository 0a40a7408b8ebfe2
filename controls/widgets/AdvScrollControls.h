#pragma once
// The scrolling controls the windows use: one that paints itself (the credits list, the timeline view), a group of
// controls whose vertical range follows its children (the formula parameter panel), and the scroll display, the
// grey frame around the rectangle where a window shows its image.
//
// Main thread only.

#include <QRect>
#include <functional>

#include "controls/widgets/AdvScrollingWinControl.h"
#include "controls/ControlHelp.h"
#include "controls/DrawingRoutines.h"

class QPainter;

namespace zt {

class TAdvScrollControl : public TAdvScrollingWinControl {
 public:
  using TAdvScrollingWinControl::TAdvScrollingWinControl;

 protected:
  // Draws the control on its viewport.
  virtual void Paint(QPainter& painter);
  void paintEvent(QPaintEvent* event) override;
};

class TAdvGroup : public TAdvScrollControl, public IHelpContainer {
 public:
  explicit TAdvGroup(QWidget* parent = nullptr);

  // The vertical range: the lowest child's bottom plus the bar's margin.
  virtual void UpdateScrollBar();
  void HelpRequested(QPoint globalPos) override { ForwardHelpToGraphicChildren(*viewport(), globalPos); }

 protected:
  void Paint(QPainter& painter) override;
  void AlignControls() override { UpdateScrollBar(); }
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
};

class TAdvScrollDisplay : public TAdvScrollControl {
 public:
  explicit TAdvScrollDisplay(QWidget* parent = nullptr);

  // The area the window's image occupies, in client coordinates (left, top, right, bottom).
  QRect DisplayRect() const { return FDisplayRect; }
  void SetDisplayRect(const QRect& rect);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  QColor Color() const { return FColor; }
  void SetColor(const QColor& value);

  // With one child that is a panel with an OpenGL surface, the panel moves instead of window pixels scrolling.
  void ScrollClientBy(int deltaX, int deltaY) override;

  std::function<void(TWindowState state)> OnResizing;
  std::function<void()> OnScroll;
  std::function<void()> OnResize;

 protected:
  void Paint(QPainter& painter) override;
  void DoResizing(TWindowState state) override;
  void Scrolled() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TBorderStyle FBorderStyle = TBorderStyle::bsNone;
  QRect FDisplayRect;
  QColor FColor;
};

}  // namespace zt
