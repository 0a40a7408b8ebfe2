#pragma once
// The splitter: aligned (by its parent's TAlignLayout) it resizes the neighbour before it on the same side, and
// with CanDisappear off it never shrinks that neighbour to MinSize pixels or less; not aligned it is dragged freely
// along its parent (a highlighted shape shows where it goes), at least MinSize pixels from either side.
//
// Main thread only.

#include <QPointer>
#include <QWidget>
#include <functional>

namespace zt {

class TAdvSplitter : public QWidget {
 public:
  explicit TAdvSplitter(QWidget* parent = nullptr);

  void SetCanDisappear(bool value) { FCanDisappear = value; }
  int MinSize() const { return FMinSize; }
  void SetMinSize(int value) { FMinSize = value; }
  std::function<void()> OnMoved;
  std::function<void()> OnDblClick;

 protected:
  // May change NewSize, the neighbour's new width or height; false refuses the resize.
  virtual bool DoCanResize(int& newSize);
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  enum class TDragState { dsIdle, dsStarting, dsDragging };

  bool Vertical() const;
  void ResizeNeighbour(QPoint position);

  bool FCanDisappear = true;
  int FMinSize = 30;
  TDragState FDragState = TDragState::dsIdle;
  int FDragStart = 0;
  QPointer<QWidget> FDragShape;
  QPointer<QWidget> FNeighbour;
  QPoint FPressPosition;
  int FNeighbourSize = 0;
};

}  // namespace zt
