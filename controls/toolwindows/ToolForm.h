#pragma once
// The base of every tool window. An instance is either floating (a frameless Qt::Tool window owned by its tool's
// configuration, staying on top unless the manager names a popup parent, with the tool's opacity) or docked (a
// plain child of a dock bar's panel, owned by the panel).
//
// The user closing a floating tool (its close button, Alt+F4, the window manager's close) hides the tool (its
// Visible goes false); the form stays for the next show. A close by the application or the desktop (quitting,
// logging out) is accepted and leaves Visible as it was. Closing a docked one collapses its panel.
//
// Main thread only.

#include <QWidget>
#include <memory>
#include <vector>

#include "foundation/images/BackingBitmap.h"

namespace zt {

class TAdvDockBar;
class TToolConfig;
class TToolPanel;

enum class TToolFormStatus { tsIdle, tsStartMove, tsMoving };

// The rectangle that marks where a moving tool would dock: a stay-on-top window that takes neither input nor focus,
// filled with the highlight colour and translucent where the window system composes windows; without a compositor
// it would hide what lies beneath, so there it is only a patterned frame (four bars OutlineWidth wide).
class TDragOverlay : public QWidget {
 public:
  static constexpr int OutlineWidth = 4;

  explicit TDragOverlay(const TRect& rect);
  bool Translucent() const { return FTranslucent; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool FTranslucent;
};

// Where a floating tool of Rect is placed: the caption strip (CaptionHeight high) with its close button stays on
// its screen's work area, and with Snap an edge within WorkAreaSnapDistance of the work area's goes onto it.
inline constexpr int WorkAreaSnapDistance = 10;
TRect KeepOnWorkArea(const TRect& rect, int captionHeight, bool snap = true);

// Whether the window system shows translucent windows: on X, a compositing manager owns the selection
// "_NET_WM_CM_S0".
bool CompositorRunning();

// Whether something arranges the windows: on X, a window manager has announced itself on the root window
// ("_NET_SUPPORTING_WM_CHECK" naming a window that names itself); other window systems always do.
bool WindowManagerRunning();

// Where a tool being moved would land: in a dock bar before a panel (none: at the end), or floating.
struct TMoveFrame {
  bool Docked = false;
  TAdvDockBar* DockBar = nullptr;
  TToolPanel* Target = nullptr;
  TRect Rect;
};

class TToolForm : public QWidget {
 public:
  // Without a panel the form floats; with one it is the panel's child.
  TToolForm(TToolConfig& config, TToolPanel* panel);

  TToolConfig& ToolConfig() const { return FToolConfig; }
  // The panel of a docked instance; none for the floating one.
  TToolPanel* ToolPanel() const { return FToolPanel; }

  // Finishes the made form: the UI font, the floating rectangle the tool had before the form existed, and the
  // tool's docked height when none is known yet.
  void AfterConstruction();
  // Opacity below the full value makes the floating window translucent (seen only with a compositing manager).
  void ApplyOpacity();
  // Transient for Parent, or a stay-on-top window when Parent is none (floating forms only).
  void ApplyPopupParent(QWidget* parent);
  // Shows the form without taking the focus from the active window (a hint the window manager may ignore).
  void ShowNoActivate();
  // Closes the form as the user's request: a floating tool hides.
  void CloseByUser();

  // Starts moving the tool by the mouse from the cursor's position: from the floating form's caption strip or
  // the docked form's panel caption. The form takes the mouse until the button comes up.
  void BeginMove();
  TToolFormStatus Status() const { return FStatus; }
  // Where the tool would land with the cursor at P (screen).
  TMoveFrame ComputeMoveFrame(QPoint p) const;
  TDragOverlay* DragOverlay() const { return FDragOverlay.get(); }

  // The floating form's caption strip above the form's own contents (at 96 DPI).
  static constexpr int CaptionStripHeight = 18;
  // Ctrl+= and Ctrl+- and the strip's menu change the opacity by this much.
  static constexpr int OpacityStep = 16;
  void ChangeOpacity(int delta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A new title repaints the caption that shows it: the floating form's strip or the docked form's panel.
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class TMoveResult { mrFloat, mrDock, mrFloatAndDrag };
  void StoreFloatingRect();
  QRect CloseButtonRect() const;
  // The edges of a floating form within reach of P for resizing.
  Qt::Edges ResizeEdges(QPoint p) const;
  // Resizes by the edges pressed, the mouse now at Global, where no window manager does it.
  void ResizeTo(QPoint global);
  static constexpr int ResizeBorder = 4;
  void UpdateMoveFrame();
  void FinishMove(TMoveResult result, QPoint grabOffset);

  TToolConfig& FToolConfig;
  TToolPanel* FToolPanel;
  // Until then the form's geometry is its design's, not where the tool floats.
  bool FConstructed = false;
  bool FClosingByUser = false;
  TToolFormStatus FStatus = TToolFormStatus::tsIdle;
  QPoint FMousePos;
  QPoint FOrigin;
  Qt::Edges FResizeEdges;
  QRect FResizeOrigin;
  TMoveFrame FMoveFrame;
  std::unique_ptr<TDragOverlay> FDragOverlay;
};

// The top-level windows, front-most first, as far as this process saw them shown, raised or activated.
std::vector<QWidget*> FormsFrontToBack();

// The smallest panel a form fits in: its minimum size (height at least 32) with the panel's frame and caption bar;
// without a form only the caption bar.
void GetToolMinSize(const TToolForm* form, int& minWidth, int& minHeight);

}  // namespace zt
