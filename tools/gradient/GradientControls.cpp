/*
 * Draws and edits the nodes of a gradient, one curve control for each channel, plus a panel that
 * marks animated nodes. The base curve does the painting, hit testing and mouse handling in terms
 * of values per node, and the derived classes supply the node group, the conversion of a node's
 * value and the colours of the side bars. A left press records every node's position and value;
 * moves past the drag threshold turn it into a drag or a rectangle selection, and release or a
 * right click ends it. Drags are computed from that record, so it must still fit the group.
 */
#include "tools/gradient/GradientControls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "controls/animation/AnimationIndicator.h"
#include "controls/MouseInput.h"
#include "controls/SystemColors.h"

namespace zt {

namespace {

// TColor holds red in its lowest byte and blue in the third, so 0x0000FF is red. That is the
// reverse of QRgb, which is why the conversions below take the bytes apart.
constexpr TColor kGradientControlsBlack = 0x000000;
constexpr TColor kGradientControlsWhite = 0xFFFFFF;
constexpr TColor kGradientControlsSilver = 0xC0C0C0;
constexpr TColor kGray = 0x808080;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kLime = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;

QColor GradientControlsToQColor(TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }
QRgb ToQRgb(TColor color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }
QRgb ToQRgb(TRGBAColor color) { return qRgb(color.R, color.G, color.B); }
// Right and Bottom of a TRect are exclusive, so they turn into a width and a height: 2..5 becomes
// 3 pixels.
QRect ToQRect(const TRect& rect) { return QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top); }

// Positions that do not implement IAnimatedObject count as not animated; otherwise either of the
// two lowest state bits is enough.
bool IsAnimatedPosition(TGradientNode& node) {
  auto* animated = dynamic_cast<IAnimatedObject*>(&node.VirtualPosition());
  return animated != nullptr && (animated->State() & 3) != 0;
}

int NormalizedPosition(std::int32_t position) {
  // The remainder of a negative number is negative in C++, so one turn is added before the second
  // remainder: -1 becomes kCurvePositions - 1.
  return ((position % kCurvePositions) + kCurvePositions) % kCurvePositions;
}

// The dotted frame of a focus rectangle: every other pixel of its one-pixel border inverted, so that drawing it
// twice restores the picture.
void GradientControlsDrawFocusRect(QImage& image, const TRect& rect, const TRect& clip) {
  const auto invert = [&](int x, int y) {
    if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) return;
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The mask leaves the top byte alone and flips the other three, so a second pass gives back
    // the same pixel.
    line[x] ^= 0x00FFFFFF;
  };
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
  for (int x = rect.Left; x < rect.Right; ++x) {
    if (((x + rect.Top) & 1) == 0) invert(x, rect.Top);
    // The bottom row is skipped when it is also the top one, since inverting a pixel twice would
    // cancel it. For the same reason the loop over the sides leaves out the corner rows, and the
    // right side is skipped when it is also the left.
    if (rect.Bottom - 1 > rect.Top && ((x + rect.Bottom - 1) & 1) == 0) invert(x, rect.Bottom - 1);
  }
  for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
    if (((rect.Left + y) & 1) == 0) invert(rect.Left, y);
    if (rect.Right - 1 > rect.Left && ((rect.Right - 1 + y) & 1) == 0) invert(rect.Right - 1, y);
  }
}

}  // namespace

// ---- TGradientControl ----

TGradientControl::TGradientControl(QWidget* parent) : TAdvHelpControl(parent) {
  // Tells Qt not to clear the background first, so every paint has to cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// ---- TGradientKeyPanel ----

TGradientKeyPanel::TGradientKeyPanel(QWidget* parent) : TGradientControl(parent) {}

void TGradientKeyPanel::SetItems(TGradientItems* value) {
  if (value == FItems) return;
  FItems = value;
  update();
}

void TGradientKeyPanel::paintEvent(QPaintEvent*) {
  // The buffer is allocated in device pixels and told its ratio, so the drawing below can keep to
  // logical coordinates and stays sharp on scaled screens.
  const qreal ratio = devicePixelRatioF();
  if (FBitmap.size() != size() * ratio) FBitmap = QImage(size() * ratio, QImage::Format_RGB32);
  FBitmap.setDevicePixelRatio(ratio);
  FBitmap.fill(palette().color(backgroundRole()));
  if (FItems != nullptr) {
    QPainter painter(&FBitmap);
    const TGradientCurveGeometry geometry = Geometry();
    const TAdvImageList& images = AnimationImageList();
    const int y = (height() - ScaleDpi(*this, 9)) / 2;
    for (int i = 0; i < FItems->Count(); ++i) {
      TGradientNode& node = FItems->GetItem(i);
      const TGradientAnimationState state = node.AnimationState();
      // Shifts the image left by half of a 7 pixel width, 3 pixels at 96 DPI, to centre it on the
      // node's column.
      const int x = geometry.NodeX(node.Position()) - ScaleDpi(*this, 7) / 2;
      // A key at the current frame takes precedence over plain animation; the recording mark is
      // drawn on top of either.
      if (state.Contains(TGradientAnimation::gasKeyAtFrame)) {
        images.Draw(painter, x, y, 1, TAdvImageState::bisNormal);
      } else if (state.Contains(TGradientAnimation::gasAnimated)) {
        images.Draw(painter, x, y, 0, TAdvImageState::bisNormal);
      }
      if (state.Contains(TGradientAnimation::gasRecording)) images.Draw(painter, x, y, 2, TAdvImageState::bisNormal);
    }
  }
  QPainter(this).drawImage(0, 0, FBitmap);
}

// ---- TGradientCurve ----

TGradientCurve::TGradientCurve(QWidget* parent) : TGradientControl(parent) { setMouseTracking(true); }

void TGradientCurve::SetGradient(TGradient* value) {
  if (value == FGradient) return;
  FGradient = value;
  // FGradient must be set by now, because the derived GetGradientItems reaches the group through
  // Gradient(), and it is called only for a gradient that is not null. Clearing the action and the
  // press record below keeps a drag begun on the old gradient from moving nodes of the new one.
  FItems = value != nullptr ? GetGradientItems() : nullptr;
  FAction = TAction::caIdle;
  FSelectRect = {};
  FPressItems = nullptr;
  FBitmapValid = false;
  update();
}

void TGradientCurve::SetBackground(TGradientCurveBackground value) {
  if (value == FBackground) return;
  FBackground = value;
  FBitmapValid = false;
  update();
}

// The caption is drawn in paintEvent over the finished picture, so the cached bitmap stays valid.
void TGradientCurve::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  update();
}

void TGradientCurve::SetColors(TColor curveColor, TColor nodeColor) {
  FCurveColor = curveColor;
  FNodeColor = nodeColor;
}

// Insert mode or Ctrl is required. Empty space (-1) then allows an insert, but a node may be
// deleted only if no other node is selected. With nodes 2 and 5 selected, Ctrl on node 2 therefore
// falls through to toggling its selection.
bool TGradientCurve::CanInsertDelete(TShiftState shift, int item) const {
  if (!FInserting && !shift.Ctrl) return false;
  if (item == -1 || FItems == nullptr) return true;
  for (int i = 0; i < FItems->Count(); ++i) {
    if (i != item && FItems->GetItem(i).Selected()) return false;
  }
  return true;
}

TCurvePoint TGradientCurve::NodePoint(const TGradientNode& node) const {
  return Geometry().NodePoint(node.Position(), GetNodeValue(node));
}

// Finds the nearest node by squared distance, and the earlier one wins a tie. The limit of 49 is 7
// squared: at 96 DPI a node 6 pixels away (36) is hit and one 7 pixels away is not.
int TGradientCurve::ItemAtPos(QPoint pos) const {
  if (FItems == nullptr) return -1;
  int best = -1;
  std::int64_t bestDistance = 0;
  for (int i = 0; i < FItems->Count(); ++i) {
    const TCurvePoint point = NodePoint(FItems->GetItem(i));
    const std::int64_t dx = point.X - pos.x(), dy = point.Y - pos.y();
    const std::int64_t distance = dx * dx + dy * dy;
    if (best == -1 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best != -1 && bestDistance < ScaleDpi(*this, 49) ? best : -1;
}

TColor TGradientCurve::ColorAtPos(QPoint pos) const {
  if (FGradient == nullptr) return kGradientControlsBlack;
  const int position = Geometry().PositionAtColumn(pos.x());
  return RGBAToColor(FGradient->Table()[static_cast<std::size_t>(position * kEntriesPerPosition)]);
}

// False tells the caller that no colour is being picked, and the eyedropper is left alone.
bool TGradientCurve::TrackMouse(QPoint screenPoint) {
  if (Eyedropper().Status() != TEyedropStatus::eyColor) return false;
  Eyedropper().Process(ColorAtPos(mapFromGlobal(screenPoint)), TEyedropProcessAction::epTrack);
  return true;
}

// ---- painting ----

const QImage& TGradientCurve::Bitmap() {
  PaintBitmap();
  return FBitmap;
}

void TGradientCurve::PrepareBitmap(bool enabled) {
  // The frames are redrawn only after a change of size or enabled state or an explicit
  // invalidation; otherwise the old bitmap is kept and its inside painted over.
  if (FBitmap.size() == size() && FIsBitmapEnabled == enabled && FBitmapValid) return;
  FBitmap = QImage(size(), QImage::Format_RGB32);
  FBitmap.fill(SystemColor(TSystemColor::clBtnFace));
  FLine.assign(static_cast<std::size_t>(std::max(width(), 0)), {});
  FOddLine.assign(FLine.size(), {});
  FIsBitmapEnabled = enabled;
  FBitmapValid = true;
  // At 96 DPI the bar is 6 and the gap 1: the left frame covers columns 0 to 9, the curve's frame
  // starts at 11 and ends 11 before the right edge, and the right frame takes the last 10 columns.
  const int bar = ScaleDpi(*this, 6), gap = ScaleDpi(*this, 1);
  const int flags = kFrameFill | (enabled ? 0 : kFrameDisabled);
  QPainter painter(&FBitmap);
  for (TRect frame : {TRect{0, 0, bar + 4, height()}, TRect{bar + gap + 4, 0, width() - bar - gap - 4, height()},
                      TRect{width() - bar - 4, 0, width(), height()}}) {
    DrawControlFrame(painter, frame, flags);
  }
}

void TGradientCurve::PaintBitmap() {
  const bool enabled = isEnabled() && FGradient != nullptr;
  PrepareBitmap(enabled);
  // Without an area for the curve only the empty frames are shown; the painting below divides by
  // the curve's width.
  if (!enabled || !Geometry().HasCurveArea()) return;
  PaintBackground();
  PaintRangeBars();
  PaintCurve(FBitmap);
  if (FItems != nullptr && FItems->Active()) PaintNodes(FBitmap);
}

void TGradientCurve::PaintBackground() {
  const TGradientCurveGeometry geometry = Geometry();
  const int margin = geometry.Margin(), curveWidth = geometry.CurveWidth(), checker = geometry.Scale(8);
  const TConvertTable& table = FGradient->Table();
  // Spreads the whole table over the curve's width: column 0 takes entry 0, the middle column the
  // middle entry, and the last column stays below kGradientEntries.
  const auto entry = [&](int i) { return table[static_cast<std::size_t>(i * kGradientEntries / curveWidth)]; };
  if (FBackground == TGradientCurveBackground::gcOpacityOnly) {
    for (int i = 0; i < curveWidth; ++i) FLine[i] = GrayToRGBA(GetRGBAAlpha(entry(i)), 255);
  } else {
    const TRGBAColor white = ColorToRGBA(kGradientControlsWhite, 255), silver = ColorToRGBA(kGradientControlsSilver, 255);
    for (int i = 0; i < curveWidth; ++i) {
      // With a checker of 8 pixels, columns 0 to 7 lie over white and 8 to 15 over silver. The
      // second line has the two swapped, so each row only has to copy one of two prepared lines.
      const bool odd = (i / checker) % 2 != 0;
      FLine[i] = BlendRGBA(entry(i), odd ? silver : white);
      FOddLine[i] = BlendRGBA(entry(i), odd ? white : silver);
    }
  }
  // Starts at 2 and stops at height - 3 to leave the two-pixel frame at the top and bottom.
  for (int y = 2; y <= height() - 3; ++y) {
    const bool oddRow = FBackground == TGradientCurveBackground::gcColorOpacity && ((y - 2) / checker) % 2 != 0;
    const std::vector<TRGBAColor>& line = oddRow ? FOddLine : FLine;
    auto* pixels = reinterpret_cast<QRgb*>(FBitmap.scanLine(y)) + margin;
    for (int i = 0; i < curveWidth; ++i) pixels[i] = ToQRgb(line[i]);
  }
}

void TGradientCurve::PaintRangeBars() {
  // Must come before the loop: GetRangeColor builds each row's colour on the base that this call
  // takes from the current selection.
  UpdateRangeBase();
  const int bar = ScaleDpi(*this, 6);
  for (int y = 2; y <= height() - 3; ++y) {
    const QRgb color = ToQRgb(GetRangeColor(y));
    auto* pixels = reinterpret_cast<QRgb*>(FBitmap.scanLine(y));
    std::fill(pixels + 2, pixels + 2 + bar, color);
    std::fill(pixels + width() - bar - 2, pixels + width() - 2, color);
  }
}

void TGradientCurve::PaintCurve(QImage& image) {
  const TGradientCurveGeometry geometry = Geometry();
  const int count = FItems->Count();
  if (count == 0) return;
  std::vector<TCurvePoint> points;
  points.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) points.push_back(NodePoint(FItems->GetItem(i)));
  const int curveWidth = geometry.CurveWidth();
  QPainter painter(&image);
  // The curve is drawn beyond both ends on purpose, so the clip keeps it off the frames and the
  // side bars.
  painter.setClipRect(geometry.Margin(), 2, curveWidth, geometry.CurveHeight());
  // Dotted: every other pixel, the gaps white.
  QPen pen(GradientControlsToQColor(FCurveColor), 0, Qt::CustomDashLine);
  pen.setDashPattern({1, 1});
  painter.setPen(pen);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(Qt::white);
  QPainterPath path;
  if (FItems->Smooth()) {
    for (const TCurveSegment& segment : SmoothCurveSegments(points, curveWidth)) {
      path.moveTo(segment.P1.X, segment.P1.Y);
      path.cubicTo(segment.C1.X, segment.C1.Y, segment.C2.X, segment.C2.Y, segment.P2.X, segment.P2.Y);
    }
  } else {
    // The gradient is cyclic, so the line enters from the last node one width to the left and
    // leaves towards the first node one width to the right. With a width of 200 and nodes at
    // columns 20 and 150 it runs from -50 over both nodes to 220.
    path.moveTo(points.back().X - curveWidth, points.back().Y);
    for (const TCurvePoint& point : points) path.lineTo(point.X, point.Y);
    path.lineTo(points.front().X + curveWidth, points.front().Y);
  }
  painter.drawPath(path);
}

void TGradientCurve::PaintNodes(QImage& image) {
  const TGradientCurveGeometry geometry = Geometry();
  const TRect clip{geometry.Margin(), 2, geometry.Margin() + geometry.CurveWidth(), height() - 2};
  // The frame of a selected node is 3 pixels wide, and a node is a black square of 2 * 3 + 1 = 7
  // pixels with a filled 5 pixel square inside, at 96 DPI.
  const int focusWidth = ScaleDpi(*this, 3), s = ScaleDpi(*this, 3);
  for (int i = 0; i < FItems->Count(); ++i) {
    if (!FItems->GetItem(i).Selected()) continue;
    const int left = NodePoint(FItems->GetItem(i)).X - focusWidth / 2;
    GradientControlsDrawFocusRect(image, {left, 2, left + focusWidth, height() - 2}, clip);
  }
  // Opened only after the focus frames, which are written straight into the image's pixels.
  QPainter painter(&image);
  painter.setClipRect(ToQRect(clip));
  const auto drawNode = [&](const TCurvePoint& point, TColor fill) {
    painter.fillRect(point.X - s, point.Y - s, 2 * s + 1, 2 * s + 1, Qt::black);
    painter.fillRect(point.X - s + 1, point.Y - s + 1, 2 * s - 1, 2 * s - 1, GradientControlsToQColor(fill));
  };
  // Two passes put the selected nodes on top of the others where they overlap.
  for (bool selected : {false, true}) {
    for (int i = 0; i < FItems->Count(); ++i) {
      TGradientNode& node = FItems->GetItem(i);
      if (node.Selected() == selected) drawNode(NodePoint(node), selected ? kGradientControlsWhite : FNodeColor);
    }
  }
}

void TGradientCurve::paintEvent(QPaintEvent*) {
  PaintBitmap();
  // The selection rectangle is inverted into a copy, which detaches on the first write, so the
  // cached bitmap does not keep traces of it.
  QImage screen = FBitmap;
  if (FSelectRect.Right > FSelectRect.Left && FSelectRect.Bottom > FSelectRect.Top) {
    const TGradientCurveGeometry geometry = Geometry();
    GradientControlsDrawFocusRect(screen, FSelectRect,
                  {geometry.Margin(), 2, geometry.Margin() + geometry.CurveWidth(), height() - 2});
  }
  QPainter painter(this);
  painter.drawImage(0, 0, screen);
  if (!FCaption.empty()) {
    const QString text = QString::fromStdString(FCaption);
    const QFontMetrics metrics(font());
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    const QRect rect((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    painter.fillRect(rect, SystemColor(TSystemColor::clBtnFace));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect, Qt::AlignCenter, text);
  }
}

// ---- mouse ----

void TGradientCurve::mousePressEvent(QMouseEvent* event) {
  if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::MouseFocusReason);
  const bool left = event->button() == Qt::LeftButton;
  // While the eyedropper is active a left press is ignored here; the colour is taken on release.
  if (FGradient == nullptr || (left && Eyedropper().Active())) return;
  if (!left) {
    if (event->button() == Qt::RightButton) Cancel();
    return;
  }
  if (FItems == nullptr) return;
  // The first click on an inactive group only activates it and does not touch a node.
  if (!FItems->Active()) {
    FItems->SetActive(true);
    return;
  }
  PressLeft(event->position().toPoint(), ShiftOf(event->modifiers()));
}

// Decides by priority: clear the selection on empty space, insert, delete, toggle with Ctrl,
// select a range with Shift, or select the one node. A node that is already selected keeps the
// whole selection, so that a group can be dragged. Except after a press on empty space, the state
// is then recorded for the drag.
void TGradientCurve::PressLeft(QPoint pos, TShiftState shift) {
  FMousePos = pos;
  int item = ItemAtPos(pos);
  const bool insertDelete = CanInsertDelete(shift, item);
  if (!insertDelete && item == -1) {
    FItems->SelectNone();
    FLastItem = 0;
    FAction = TAction::caSpacePressed;
    return;
  }
  FAction = TAction::caNodePressed;
  if (insertDelete && item == -1) {
    InsertAt(pos);
    // InsertAt leaves the new node's index in FLastItem; if nothing was inserted the old index
    // stays, so it is limited to the nodes that exist.
    item = std::max(0, std::min(FLastItem, FItems->Count() - 1));
    if (FInserting && OnInserted) OnInserted();
  } else if (insertDelete) {
    FItems->Delete(item);
  } else if (shift.Ctrl) {
    TGradientNode& node = FItems->GetItem(item);
    node.SetSelected(!node.Selected());
  } else if (shift.Shift) {
    FItems->BeginUpdate();
    FItems->SelectNone();
    // The last item may have been deleted since, so it is brought back into range. With the anchor
    // at 2, Shift on node 5 selects 2, 3, 4 and 5, and 5 becomes the next anchor.
    const int anchor = std::clamp(FLastItem, 0, FItems->Count() - 1);
    for (int i = std::min(anchor, item); i <= std::max(anchor, item); ++i) FItems->GetItem(i).SetSelected(true);
    FItems->EndUpdate({});
  } else if (!FItems->GetItem(item).Selected()) {
    FItems->BeginUpdate();
    FItems->SelectNone();
    FItems->GetItem(item).SetSelected(true);
    FItems->EndUpdate({});
  }
  FLastItem = item;
  const int count = FItems->Count();
  FOldPositions.assign(static_cast<std::size_t>(count), 0);
  FOldValues.assign(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    // Stored by GetNode index, which MoveNodes finds again through NodeIndex(), because the
    // position order used by GetItem can change as nodes move. The raw position is kept, not one
    // reduced to a single turn.
    const TGradientNode& node = FItems->GetNode(i);
    FOldPositions[static_cast<std::size_t>(i)] = node.VirtualPosition().Value();
    FOldValues[static_cast<std::size_t>(i)] = GetNodeValue(node);
  }
  FPressItems = FItems;
  FPressCount = count;
}

void TGradientCurve::InsertAt(QPoint pos) {
  const TGradientCurveGeometry geometry = Geometry();
  FItems->BeginUpdate();
  FItems->SelectNone();
  // A negative index means no node was inserted; the update is still closed below, since each
  // BeginUpdate needs its EndUpdate.
  const int index = FItems->Insert(geometry.PositionAtColumn(pos.x()));
  if (index >= 0) {
    TGradientNode& node = FItems->GetItem(index);
    SetNodeValue(node, geometry.ValueAtRow(pos.y()));
    node.SetSelected(true);
    // The new node may have moved in position order while its value was set.
    FLastItem = node.Index();
  }
  FItems->EndUpdate("Insert Gradient Point");
}

// The recorded arrays are indexed by node, so they may be used only for the same group with the
// same number of nodes.
bool TGradientCurve::PressRecordFits() const {
  return FItems != nullptr && FItems == FPressItems && FItems->Count() == FPressCount;
}

void TGradientCurve::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const TShiftState shift = ShiftOf(event->modifiers());
  if (OnMouseMove) OnMouseMove(*this, pos, shift);
  if (FAction == TAction::caNodePressed || FAction == TAction::caSpacePressed) {
    // Small movements during a click must not shift a node: with a distance of 10, a move of 10
    // pixels does nothing and one of 11 starts the drag. From then on the action stays, even if
    // the mouse comes back.
    const int threshold = QApplication::startDragDistance();
    if (std::abs(pos.x() - FMousePos.x()) > threshold || std::abs(pos.y() - FMousePos.y()) > threshold)
      FAction = FAction == TAction::caNodePressed ? TAction::caDragging : TAction::caSelecting;
  }
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (FAction == TAction::caDragging) Drag(pos, shift);
  else if (FAction == TAction::caSelecting) SelectInRect(pos);
}

void TGradientCurve::Drag(QPoint pos, TShiftState shift) {
  if (!PressRecordFits()) {
    // The group changed under the drag (another layer, an undo): the recorded values belong to other nodes.
    FAction = TAction::caIdle;
    return;
  }
  const TGradientCurveGeometry geometry = Geometry();
  if (!geometry.HasCurveArea()) return;
  // Measured from the press point and applied to the recorded state, so rounding does not add up
  // from one move to the next. Half the curve's width shifts by half of kCurvePositions; rows grow
  // downwards, so the vertical difference is reversed to make upwards raise the value.
  const int dx = pos.x() - FMousePos.x(), dy = pos.y() - FMousePos.y();
  int dPos = dx * kCurvePositions / geometry.CurveWidth();
  int dVal = (FMousePos.y() - pos.y()) * kCurveValues / geometry.CurveHeight();
  if (shift.Shift) {
    // Shift holds the move to the axis with the larger distance; on a tie the vertical one wins.
    if (std::abs(dx) <= std::abs(dy)) dPos = 0;
    else dVal = 0;
  }
  MoveNodes(dPos, dVal, false, FItems->Selected() <= 1 ? "Adjust Gradient Point" : "Adjust Gradient Points");
}

// Computes every node from the press record plus the given offsets. Values are written one by one
// while the positions are collected and handed over in a single Move. With everyValue the
// unselected nodes get their recorded values back too, which Cancel needs.
void TGradientCurve::MoveNodes(int dPos, int dVal, bool everyValue, const std::string& description) {
  FItems->BeginUpdate();
  const int count = FItems->Count();
  std::vector<std::int32_t> positions(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TGradientNode& node = FItems->GetItem(i);
    const auto nodeIndex = static_cast<std::size_t>(node.NodeIndex());
    std::int32_t position = FOldPositions[nodeIndex];
    if (node.Selected() || everyValue) SetNodeValue(node, FOldValues[nodeIndex] + (node.Selected() ? dVal : 0));
    if (node.Selected()) {
      if (IsAnimatedPosition(node)) {
        position += dPos;
      } else {
        // A node without animation stops at either end of the gradient.
        const int normalized = NormalizedPosition(position);
        // Only the permitted part of the shift is added, so whole turns in the raw position
        // survive. A node at 10 dragged by -30 would reach -20, is held at 0, and so moves by -10.
        position += std::clamp(normalized + dPos, 0, kCurvePositions - 1) - normalized;
      }
    }
    positions[static_cast<std::size_t>(i)] = position;
  }
  FItems->Move(positions, {});
  FItems->EndUpdate(description);
}

void TGradientCurve::SelectInRect(QPoint pos) {
  FSelectRect = {std::min(FMousePos.x(), pos.x() + 1), std::min(FMousePos.y(), pos.y() + 1),
                 std::max(FMousePos.x(), pos.x() + 1), std::max(FMousePos.y(), pos.y() + 1)};
  if (FItems != nullptr) {
    // 9 is 3 squared: at 96 DPI a node 2 pixels outside the rectangle (4) is still selected, one 3
    // pixels away is not. The distances are 0 inside, and a node in the exclusive Right column
    // counts as 1 away.
    const int nearSquared = ScaleDpi(*this, 9);
    FItems->BeginUpdate();
    for (int i = 0; i < FItems->Count(); ++i) {
      TGradientNode& node = FItems->GetItem(i);
      const TCurvePoint point = NodePoint(node);
      const int dx = point.X < FSelectRect.Left ? FSelectRect.Left - point.X
                     : point.X >= FSelectRect.Right ? point.X - FSelectRect.Right + 1 : 0;
      const int dy = point.Y < FSelectRect.Top ? FSelectRect.Top - point.Y
                     : point.Y >= FSelectRect.Bottom ? point.Y - FSelectRect.Bottom + 1 : 0;
      const bool selected = dx * dx + dy * dy < nearSquared;
      // Written only when it differs, so nodes whose state stays the same are not touched on each
      // mouse move.
      if (node.Selected() != selected) node.SetSelected(selected);
    }
    FItems->EndUpdate({});
  }
  update();
}

void TGradientCurve::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton && Eyedropper().Active()) {
    Eyedropper().Process(ColorAtPos(pos), TEyedropProcessAction::epClick);
    return;
  }
  FinishAction(pos, ShiftOf(event->modifiers()));
}

void TGradientCurve::FinishAction(QPoint pos, TShiftState shift) {
  if (FAction == TAction::caDragging) {
    // Applies the release position, which may differ from the last move, before the gradient is
    // told that the series of updates is over.
    Drag(pos, shift);
    if (FGradient != nullptr) FGradient->FinishUpdate();
  } else if (FAction == TAction::caSelecting) {
    SelectInRect(pos);
    FSelectRect = {};
    update();
  }
  FAction = TAction::caIdle;
}

void TGradientCurve::Cancel() {
  // Must be read before the action is reset: a right click that cancels a drag or a selection
  // should not open the menu as well.
  FPopupMenuEnabled = FAction == TAction::caIdle;
  if (FAction == TAction::caDragging && PressRecordFits()) {
    // Zero offsets put every recorded position and value back.
    MoveNodes(0, 0, true, {});
    FGradient->FinishUpdate();
  } else if (FAction == TAction::caSelecting) {
    FSelectRect = {};
    update();
  }
  FAction = TAction::caIdle;
}

void TGradientCurve::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // The permission is used up here, so each menu needs its own right press while idle. The event
  // is accepted either way and does not go on to the parent.
  const bool enabled = std::exchange(FPopupMenuEnabled, false);
  if (enabled && FPopupMenu != nullptr) FPopupMenu->popup(event->globalPos());
}

// ---- the channels ----

TGradientColorCurve::TGradientColorCurve(QWidget* parent, TGradientColorChannel channel)
    : TGradientCurve(parent), FChannel(channel) {}

TGradientItems* TGradientColorCurve::GetGradientItems() const { return &Gradient()->Color(); }

int TGradientColorCurve::GetNodeValue(const TGradientNode& node) const {
  const std::int32_t value = static_cast<const TGradientColorNode&>(node).GetChannel(FChannel);
  // Hue runs over 360 degrees but the curve over 256 values: 180 becomes 128 and 359 becomes 255.
  // SetNodeValue turns 128 back into 180.
  return FChannel == TGradientColorChannel::gcHue ? value * 256 / 360 : value;
}

void TGradientColorCurve::SetNodeValue(TGradientNode& node, int value) {
  static_cast<TGradientColorNode&>(node).SetChannel(
      FChannel, FChannel == TGradientColorChannel::gcHue ? value * 360 / 256 : value);
}

TGradientRGBCurve::TGradientRGBCurve(QWidget* parent, TGradientColorChannel channel, TColor color)
    : TGradientColorCurve(parent, channel) {
  SetColors(color, color);
}

void TGradientRGBCurve::UpdateRangeBase() {
  const TGradientColorItems& items = Gradient()->Color();
  const std::int32_t selected = items.SelectedColor();
  // Both sentinels mean there is no single colour to show, so the bars then vary their channel
  // over black.
  FRangeBarMask = items.Active() && selected != kNoNodeSelected && selected != kSelectedNodesDiffer
                      ? static_cast<TColor>(selected)
                      : kGradientControlsBlack;
}

TColor TGradientRGBCurve::GetRangeColor(int y) const {
  const int shift = 8 * static_cast<int>(Channel());
  const auto value = static_cast<TColor>(Geometry().ValueAtRow(y));
  // Replaces one byte of the base colour, which relies on red, green and blue being numbered 0, 1
  // and 2 like their bytes. With a base of 0x102030, green at 255 gives 0x10FF30.
  return (FRangeBarMask & ~(TColor{0xFF} << shift)) | value << shift;
}

TGradientRedCurve::TGradientRedCurve(QWidget* parent)
    : TGradientRGBCurve(parent, TGradientColorChannel::gcRed, kRed) {}
TGradientGreenCurve::TGradientGreenCurve(QWidget* parent)
    : TGradientRGBCurve(parent, TGradientColorChannel::gcGreen, kLime) {}
TGradientBlueCurve::TGradientBlueCurve(QWidget* parent)
    : TGradientRGBCurve(parent, TGradientColorChannel::gcBlue, kBlue) {}

TGradientHSLCurve::TGradientHSLCurve(QWidget* parent, TGradientColorChannel channel)
    : TGradientColorCurve(parent, channel) {
  SetColors(kGradientControlsBlack, kGray);
}

void TGradientHSLCurve::UpdateRangeBase() {
  const TGradientColorItems& items = Gradient()->Color();
  const std::int32_t h = items.GetSelectedChannel(TGradientColorChannel::gcHue);
  const std::int32_t s = items.GetSelectedChannel(TGradientColorChannel::gcSaturation);
  const std::int32_t l = items.GetSelectedChannel(TGradientColorChannel::gcLuminance);
  const auto sentinel = [](std::int32_t v) { return v == kNoNodeSelected || v == kSelectedNodesDiffer; };
  if (!items.Active() || sentinel(h) || sentinel(s) || sentinel(l)) {
    // Used unless all three channels have one common value: hue 0 at full saturation and middle
    // luminance, a base on which a change of any channel shows.
    FRangeBarBase = {0, 255, 128};
  } else {
    FRangeBarBase = {static_cast<THueValue>(h), static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(l)};
  }
}

TColor TGradientHSLCurve::GetRangeColor(int y) const {
  const int value = Geometry().ValueAtRow(y);
  THSLColor hsl = FRangeBarBase;
  switch (Channel()) {
    case TGradientColorChannel::gcHue: hsl.H = static_cast<THueValue>(value * 360 / 256); break;
    case TGradientColorChannel::gcSaturation: hsl.S = static_cast<std::uint8_t>(value); break;
    default: hsl.L = static_cast<std::uint8_t>(value); break;
  }
  return HSLToColor(hsl);
}

TGradientHueCurve::TGradientHueCurve(QWidget* parent) : TGradientHSLCurve(parent, TGradientColorChannel::gcHue) {}
TGradientSaturationCurve::TGradientSaturationCurve(QWidget* parent)
    : TGradientHSLCurve(parent, TGradientColorChannel::gcSaturation) {}
TGradientLuminanceCurve::TGradientLuminanceCurve(QWidget* parent)
    : TGradientHSLCurve(parent, TGradientColorChannel::gcLuminance) {}

TGradientOpacityCurve::TGradientOpacityCurve(QWidget* parent) : TGradientCurve(parent) { SetColors(kGradientControlsBlack, kGray); }

TGradientItems* TGradientOpacityCurve::GetGradientItems() const { return &Gradient()->Opacity(); }

int TGradientOpacityCurve::GetNodeValue(const TGradientNode& node) const {
  return static_cast<const TGradientOpacityNode&>(node).Opacity().Value();
}

void TGradientOpacityCurve::SetNodeValue(TGradientNode& node, int value) {
  // A drag adds its offset without limits, so 240 raised by 30 arrives as 270 and is stored as
  // 255.
  static_cast<TGradientOpacityNode&>(node).Opacity().SetValue(std::clamp(value, 0, 255));
}

void TGradientOpacityCurve::UpdateRangeBase() {
  const TGradientOpacityItems& items = Gradient()->Opacity();
  FRangeBarColor = kGradientControlsBlack;
  // Only a single selected node gives the bars a colour; with none or several they are based on
  // black.
  if (!items.Active() || items.Selected() != 1) return;
  for (int i = 0; i < items.Count(); ++i) {
    if (items.GetItem(i).Selected()) {
      // An opacity node is asked only for its position; the colour comes from the gradient's table
      // at that place.
      FRangeBarColor = RGBAToColor(
          Gradient()->Table()[static_cast<std::size_t>(items.GetItem(i).Position() * kEntriesPerPosition)]);
    }
  }
}

TColor TGradientOpacityCurve::GetRangeColor(int y) const {
  const int value = Geometry().ValueAtRow(y);
  // Repeats the value in all three bytes, so 0x80 gives the grey 0x808080.
  if (Background() == TGradientCurveBackground::gcOpacityOnly) return static_cast<TColor>(value * 0x010101);
  // Counts rows from the inner edge of the frame in steps of 8 scaled pixels, as the background
  // does, so that the squares line up with it.
  const TColor checker = ((y - 2) / ScaleDpi(*this, 8)) % 2 != 0 ? kGradientControlsSilver : kGradientControlsWhite;
  return BlendColors(FRangeBarColor, checker, value);
}

}  // namespace zt
