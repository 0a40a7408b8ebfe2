#pragma once
// The gradient controls: a curve that shows one channel of a layer's gradient over its 400 cyclic positions and
// lets the user insert, delete, select and drag its nodes with the mouse, and the key panel that shows the
// animation state of every node of a group. Seven curves (red, green, blue, hue, saturation, luminance, opacity)
// and one key panel make up the Gradient window.
//
// A curve neither owns nor observes its gradient: its owner sets it, repaints the curve on every change of the
// gradient and sets no gradient before the gradient goes. Every edit passes through the gradient's own update
// brackets, which name the undo step. Main thread only.

#include <QImage>
#include <functional>
#include <vector>

#include "controls/DrawingRoutines.h"
#include "controls/Eyedropper.h"
#include "controls/widgets/SmallControls.h"
#include "foundation/Color.h"
#include "foundation/ShiftState.h"
#include "layers/Gradient.h"
#include "tools/gradient/GradientCurveGeometry.h"

class QMenu;

namespace zt {

// The horizontal geometry every gradient control shares, so that curves and key panel of one left and width line
// up their nodes.
class TGradientControl : public TAdvHelpControl {
 public:
  explicit TGradientControl(QWidget* parent = nullptr);
  TGradientCurveGeometry Geometry() const { return {width(), height(), logicalDpiY()}; }
};

class TGradientKeyPanel : public TGradientControl {
 public:
  explicit TGradientKeyPanel(QWidget* parent = nullptr);

  TGradientItems* Items() const { return FItems; }
  void SetItems(TGradientItems* value);
  // The panel's height at its density.
  int DefaultHeight() const { return ScaleDpi(*this, 11); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FBitmap;
  TGradientItems* FItems = nullptr;  // not owned
};

enum class TGradientCurveBackground { gcColorOpacity, gcOpacityOnly };

class TGradientCurve : public TGradientControl, public IEyedropperSurface {
 public:
  // What the mouse is doing: idle, pressed on a node (or just inserted or deleted one), dragging the selected
  // nodes, pressed on empty space, drawing a rubber band.
  enum class TAction { caIdle, caNodePressed, caDragging, caSpacePressed, caSelecting };

  explicit TGradientCurve(QWidget* parent = nullptr);

  TGradient* Gradient() const { return FGradient; }
  // A new gradient ends whatever the mouse was doing.
  void SetGradient(TGradient* value);
  // The group this curve edits; nullptr without gradient.
  TGradientItems* Items() const { return FItems; }
  TGradientCurveBackground Background() const { return FBackground; }
  void SetBackground(TGradientCurveBackground value);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // Insert mode: a plain click inserts or deletes a node. The owner sets it for all curves at once.
  bool Inserting() const { return FInserting; }
  void SetInserting(bool value) { FInserting = value; }
  // The menu an idle right click opens; not owned.
  void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
  TAction Action() const { return FAction; }
  const TRect& SelectRect() const { return FSelectRect; }

  // Insert mode, or Ctrl held; but not on a node (Item not -1) while another node of the group is selected.
  bool CanInsertDelete(TShiftState shift, int item) const;
  // The node (position order) nearest to Pos, the first on ties; -1 when its squared distance is not below
  // ScaleDpi(49), or without gradient.
  int ItemAtPos(QPoint pos) const;
  // The node's point in the control.
  TCurvePoint NodePoint(const TGradientNode& node) const;
  // The gradient's colour at the position of Pos.X; black without gradient.
  TColor ColorAtPos(QPoint pos) const;
  // While a colour is picked: reports the colour under ScreenPoint.
  bool TrackMouse(QPoint screenPoint) override;

  // The picture of the whole control as the next paint shows it (drawn now).
  const QImage& Bitmap();

  // A node was inserted in insert mode.
  std::function<void()> OnInserted;
  // Every mouse move over the curve, with the pointer's position and the modifier keys.
  std::function<void(TGradientCurve&, QPoint, TShiftState)> OnMouseMove;

 protected:
  virtual TGradientItems* GetGradientItems() const = 0;
  // The node's channel as 0..255.
  virtual int GetNodeValue(const TGradientNode& node) const = 0;
  virtual void SetNodeValue(TGradientNode& node, int value) = 0;
  // Takes what the range bars show from the selected nodes; called before they are painted.
  virtual void UpdateRangeBase() = 0;
  virtual TColor GetRangeColor(int y) const = 0;

  void SetColors(TColor curveColor, TColor nodeColor);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void PaintBitmap();
  void PrepareBitmap(bool enabled);
  void PaintBackground();
  void PaintRangeBars();
  void PaintCurve(QImage& image);
  void PaintNodes(QImage& image);

  void PressLeft(QPoint pos, TShiftState shift);
  void InsertAt(QPoint pos);
  // The recorded values fit the group only while it is the one and has the count of the press.
  bool PressRecordFits() const;
  void Drag(QPoint pos, TShiftState shift);
  // Every node from its recorded position and value: the selected ones moved by DPos and DVal, the others where
  // they were (and with EveryValue also their recorded values back); one update named Description.
  void MoveNodes(int dPos, int dVal, bool everyValue, const std::string& description);
  void SelectInRect(QPoint pos);
  void FinishAction(QPoint pos, TShiftState shift);
  void Cancel();

  TAction FAction = TAction::caIdle;
  TGradientCurveBackground FBackground = TGradientCurveBackground::gcColorOpacity;
  QImage FBitmap;
  bool FBitmapValid = false;
  bool FIsBitmapEnabled = false;
  std::string FCaption;
  TColor FCurveColor = 0;
  TColor FNodeColor = 0x808080;
  TGradient* FGradient = nullptr;  // not owned
  bool FInserting = false;
  TGradientItems* FItems = nullptr;  // not owned
  int FLastItem = 0;
  std::vector<TRGBAColor> FLine;
  std::vector<TRGBAColor> FOddLine;
  QPoint FMousePos;
  // Each node's virtual position and value at the press, by node index, for the group and count of the press.
  std::vector<std::int32_t> FOldPositions;
  std::vector<std::int32_t> FOldValues;
  TGradientItems* FPressItems = nullptr;
  int FPressCount = 0;
  bool FPopupMenuEnabled = false;
  QMenu* FPopupMenu = nullptr;  // not owned
  TRect FSelectRect;
};

class TGradientColorCurve : public TGradientCurve {
 public:
  TGradientColorChannel Channel() const { return FChannel; }

 protected:
  TGradientColorCurve(QWidget* parent, TGradientColorChannel channel);
  TGradientItems* GetGradientItems() const override;
  int GetNodeValue(const TGradientNode& node) const override;
  void SetNodeValue(TGradientNode& node, int value) override;

 private:
  TGradientColorChannel FChannel;
};

// Red, green or blue: the range bars show the selected colour with the channel running through its values.
class TGradientRGBCurve : public TGradientColorCurve {
 protected:
  TGradientRGBCurve(QWidget* parent, TGradientColorChannel channel, TColor color);
  void UpdateRangeBase() override;
  TColor GetRangeColor(int y) const override;

 private:
  TColor FRangeBarMask = 0;
};

class TGradientRedCurve : public TGradientRGBCurve {
 public:
  explicit TGradientRedCurve(QWidget* parent = nullptr);
};
class TGradientGreenCurve : public TGradientRGBCurve {
 public:
  explicit TGradientGreenCurve(QWidget* parent = nullptr);
};
class TGradientBlueCurve : public TGradientRGBCurve {
 public:
  explicit TGradientBlueCurve(QWidget* parent = nullptr);
};

// Hue, saturation or luminance: the range bars show the selected nodes' common HSL value with the channel running
// through its values.
class TGradientHSLCurve : public TGradientColorCurve {
 protected:
  TGradientHSLCurve(QWidget* parent, TGradientColorChannel channel);
  void UpdateRangeBase() override;
  TColor GetRangeColor(int y) const override;

 private:
  THSLColor FRangeBarBase;
};

class TGradientHueCurve : public TGradientHSLCurve {
 public:
  explicit TGradientHueCurve(QWidget* parent = nullptr);
};
class TGradientSaturationCurve : public TGradientHSLCurve {
 public:
  explicit TGradientSaturationCurve(QWidget* parent = nullptr);
};
class TGradientLuminanceCurve : public TGradientHSLCurve {
 public:
  explicit TGradientLuminanceCurve(QWidget* parent = nullptr);
};

class TGradientOpacityCurve : public TGradientCurve {
 public:
  explicit TGradientOpacityCurve(QWidget* parent = nullptr);

 protected:
  TGradientItems* GetGradientItems() const override;
  int GetNodeValue(const TGradientNode& node) const override;
  void SetNodeValue(TGradientNode& node, int value) override;
  void UpdateRangeBase() override;
  TColor GetRangeColor(int y) const override;

 private:
  TColor FRangeBarColor = 0;
};

}  // namespace zt
