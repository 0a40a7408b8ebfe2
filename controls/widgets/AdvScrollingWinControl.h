#pragma once
// The base of every scrolling control of the library: two scroll bars whose ranges follow the children (while
// AutoScroll is on) or are set, positions kept inside them, line and page steps (smooth ones in several small
// steps), and every scroll of the client area going through the virtual ScrollClientBy, so a descendant can move
// its content itself. Children live on the viewport.
//
// Main thread only.

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>

namespace zt {

class TAdvScrollingWinControl;

enum class TScrollBarKind { sbHorizontal, sbVertical };
enum class TScrollBarStyle { ssRegular, ssFlat, ssHotTrack };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// The settings of one scroll bar of a TAdvScrollingWinControl.
class TAdvControlScrollBar {
 public:
  static constexpr int kLineDiv = 4;
  static constexpr int kPageDiv = 12;

  TAdvControlScrollBar(TAdvScrollingWinControl& control, TScrollBarKind kind) : FControl(control), FKind(kind) {}

  // Copies Visible, Range, Position and Increment.
  void Assign(const TAdvControlScrollBar& source);

  int Increment() const { return FIncrement; }
  void SetIncrement(int value);
  int PageIncrement() const { return FPageIncrement; }
  int Position() const { return FPosition; }
  // Kept inside 0..CalcRange; a change scrolls the client area through the control's ScrollClientBy.
  void SetPosition(int value);
  int Range() const { return FRange; }
  // An explicit range turns the control's AutoScroll off.
  void SetRange(int value);
  // The largest position: Range less the visible extent, never below 0.
  int CalcRange() const { return FCalcRange; }
  int Margin() const { return FMargin; }
  void SetMargin(int value) { FMargin = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  bool Tracking() const { return FTracking; }
  void SetTracking(bool value) { FTracking = value; }
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool value) { FSmooth = value; }
  int Delay() const { return FDelay; }
  void SetDelay(int value) { FDelay = value; }
  // Stored for the form files of the desktop the program was first made for; Qt's style draws the bars.
  TScrollBarStyle Style() const { return FStyle; }
  void SetStyle(TScrollBarStyle value) { FStyle = value; }
  // The thickness (0: the style's) and background colour of the bar.
  int Size() const { return FSize; }
  void SetSize(int value);
  QColor Color() const { return FColor; }
  void SetColor(const QColor& value);
  // Visible and shown by the control.
  bool IsScrollBarVisible() const;

 private:
  friend class TAdvScrollingWinControl;

  // The visible extent, corrected for the other bar (see the control).
  int ControlSize(bool ignoreOther, bool assumeOther) const;
  bool NeedsBar() const { return ControlSize(false, false) < FRange; }
  void Update(bool ignoreOther, bool assumeOther);
  void ScrollMessage(int action, int trackPosition);
  void SmoothSteps(int total, int divisions, int direction);
  void Scale(int m, int d);

  TAdvScrollingWinControl& FControl;
  TScrollBarKind FKind;
  int FIncrement = 8;
  int FPageIncrement = 80;
  int FPosition = 0;
  int FRange = 0;
  int FCalcRange = 0;
  int FMargin = 0;
  bool FVisible = true;
  bool FTracking = false;
  bool FScaled = false;
  bool FSmooth = false;
  int FDelay = 10;
  QColor FColor;
  int FSize = 0;
  TScrollBarStyle FStyle = TScrollBarStyle::ssRegular;
};

class TAdvScrollingWinControl : public QAbstractScrollArea {
 public:
  explicit TAdvScrollingWinControl(QWidget* parent = nullptr);

  TAdvControlScrollBar& HorzScrollBar() { return FHorzScrollBar; }
  TAdvControlScrollBar& VertScrollBar() { return FVertScrollBar; }
  bool AutoScroll() const { return FAutoScroll; }
  // On: the ranges follow the children; off: both ranges become 0.
  void SetAutoScroll(bool value);
  // Scrolls so that Control (a child on the viewport) and the bars' margins around it are visible.
  void ScrollInView(QWidget* control);
  // A pan gesture at Location (screen pixels); Begin marks its first event.
  void Pan(QPoint location, bool begin);
  // A DPI change by the factor m / d (new to old pixels per inch): positions go to 0 and set ranges scale by it.
  void ChangeScale(int m, int d);
  // The bars' ranges and settings brought up to date.
  void UpdateScrollBars();

  virtual bool IsAutoScrollEnabled() const { return true; }
  // Moves the content of the client area; every position change of a bar comes through here.
  virtual void ScrollClientBy(int deltaX, int deltaY);

 protected:
  virtual void DoResizing(TWindowState state);
  // Called after each scroll the user made with a bar.
  virtual void Scrolled();
  // The bars' positions are ours: Qt's own scrolling of the viewport is not used.
  void scrollContentsBy(int, int) override {}
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void CalcAutoRange();
  // Children came, went, moved or changed size: the ranges are recomputed (here the automatic ones).
  virtual void AlignControls() { CalcAutoRange(); }
  // Runs AlignControls once the pending events are handled.
  void RequestAlignment();

 private:
  friend class TAdvControlScrollBar;

  QScrollBar& QtBar(TScrollBarKind kind) const;
  int BarThickness() const;

  TAdvControlScrollBar FHorzScrollBar{*this, TScrollBarKind::sbHorizontal};
  TAdvControlScrollBar FVertScrollBar{*this, TScrollBarKind::sbVertical};
  bool FAutoScroll = false;
  bool FUpdatingScrollBars = false;
  bool FAlignmentRequested = false;
  QPoint FPanPoint;
};

}  // namespace zt
