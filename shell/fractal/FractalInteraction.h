#pragma once
// TFractalInteraction: how a fractal window turns the mouse and the keyboard into edits of its document. It holds
// the window's side of the mouse mode (TFractalForm::Status, one value for every window): the drag actions the
// settings assign to buttons and modifiers (zoom, pan, rotate, stretch, skew) previewed while the mouse moves and
// applied at the release, the double click and key zooms, the wheel's pans, Ctrl+arrow pans, Select mode with the
// program's one selection box (this object is the box's window while it lies here), Switch mode, the window's
// eyedropper surface, and the status bar's mouse texts.
//
// Mouse input comes from the display panel (an event filter, which sees the exact position at any pixel ratio:
// window points are image pixels); keys from a ShortcutOverride filter on the window, which runs before the
// menus' shortcuts, and its key presses and releases (a modifier pressed during a drag refines the preview at once).
//
// Owned by its window, which outlives it. Main thread only.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

#include "controls/widgets/AdvPanel.h"
#include "controls/settings/UIConfiguration.h"
#include "document/InteractiveFractal.h"
#include "shell/fractal/SelectArea.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace zt {

class TFractalForm;
enum class TAdjustStatus;

class TLayer;

// Makes Layer (of a document of its own, inside its update) the related fractal of Active as Switch mode opens it:
// the formula Active's names, taking over its parameters and, when given, the point Pixel; Active's drawing method,
// periodicity check and maximum iterations, the colorings and gradient as Options say, and the switch formula's
// default location.
void PrepareSwitchLayer(TLayer& layer, TLayer& active, TSwitchOptions options, TComplexValue* pixel);

// The items of the general popup's Gradient menu that keys reach.
enum class TGradientCommand { gcRandomize, gcRandomizeBright, gcRandomizeMisty, gcRandomizeCustom, gcAdjust,
                              gcCycleBackward, gcCycleForward };

class TFractalInteraction : public QObject, public ISelectAreaWindow {
 public:
  // Pixels one wheel notch (120) pans: the delta divided by this.
  static constexpr int kWheelDivisor = 12;
  // Ctrl+arrow pans by these many pixels (with Shift the larger).
  static constexpr int kArrowPan = 1;
  static constexpr int kShiftArrowPan = 10;
  // The physical bracket keys' native codes (X key codes), whatever character the layout gives them.
  static constexpr quint32 kLeftBracketScanCode = 34;
  static constexpr quint32 kRightBracketScanCode = 35;
  static constexpr quint32 kCommaScanCode = 59;
  static constexpr quint32 kPeriodScanCode = 60;

  explicit TFractalInteraction(TFractalForm& form);
  ~TFractalInteraction() override;

  // Takes the mouse input of Panel (the window's display); nullptr lets it go.
  void SetDisplay(TAdvPanel* panel);

  // The mouse mode's changes that belong to this window (the Status setter's work).
  void StatusChanged(TAdjustStatus to);
  // The active layer's formula names a related fractal to switch to.
  bool CanSwitch() const;
  // Where the zoom commands zoom: the mouse, when it is over the display and the settings say so; else the centre.
  TPoint GetZoomCenter() const;
  // I and O without Ctrl and Alt, or F9 and F10 without modifiers.
  static bool IsZoomKey(int key, TShiftState shift);
  // The window became active, or its document changed: Switch mode ends where it has no target; the box follows.
  void FormActivated();
  // The active window's document changed: Switch mode ends where it has no target.
  void DocumentChanged();
  // The eyedropper surface (the window's TrackMouse).
  bool TrackMouse(QPoint screenPoint);

  void ZoomInToSelection() override;
  void ZoomOutOfSelection() override;
  void CropToSelection();
  // Switch mode's click at Point.
  void SwitchAt(TPoint point);

  // The status bar's panels for the mouse mode, and their texts.
  void CreateStatusPanels();
  void UpdateStatusTexts();

  // The popup menus and the Gradient menu's items the mouse and keys reach (the window's menus fill them).
  std::function<void(QPoint globalPos)> OnGeneralPopup;
  std::function<void(QPoint globalPos)> OnSelectPopup;
  std::function<void(TGradientCommand command)> OnGradientCommand;
  // Ctrl+Comma and Ctrl+Period step a frame back or forward, with Shift to the previous or next key.
  std::function<void(bool forward, bool toKey)> OnFrameStep;

  // ---- ISelectAreaWindow ----
  std::int32_t ImageWidth() const override;
  std::int32_t ImageHeight() const override;
  std::int32_t PixelsPerInch() const override;
  std::int32_t DragThreshold() const override;
  void InvalidateDisplay() override;
  void SetDisplayCursor(Qt::CursorShape cursor) override;
  Qt::CursorShape DefaultCursor() const override;
  QPoint ClientCursorPos() const override;
  QSize ClientSize() const override;
  QPoint ScrollPosition() const override;
  void ScrollBy(int dx, int dy) override;
  void SelectModeChanged(bool shown) override;
  void SelectionChanged() override;
  bool HasSelectOverlay() const override;
  void PlaceSelectOverlay(const TRect& rect, float angle, float skew) override;
  void ShowSelectOverlay(bool visible) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TInteractiveFractal& Fractal() const;
  double Ratio() const;
  TPoint ImagePoint(QPointF logical) const;
  void DisplayMouseDown(TMouseButton button, TShiftState shift, bool doubleClick, TPoint point, QPoint globalPos);
  void DisplayMouseMove(TShiftState shift, TPoint point);
  void DisplayMouseUp(TMouseButton button, TShiftState shift, TPoint point, QPoint globalPos);
  bool DisplayWheel(QWheelEvent& event);
  // The ShortcutOverride of a key: true when the window used it.
  bool IsShortCut(QKeyEvent& event);
  // A modifier pressed or released during a drag.
  void ModifierChanged(QKeyEvent& event);
  void EyedropAt(TPoint point, bool click);
  void ShowModeTool();
  void RestoreModeTool();
  void SetStatusPanel(int index, const QString& text);
  // The eyedropper ended: an activation it held back happens now.
  void EyedropperChanged(TObject* sender);

  TFractalForm& FForm;
  QPointer<TAdvPanel> FDisplay;
  TPoint FMousePos;
  TFractalAction FFractalAction = TFractalAction::faNone;
  bool FPopupMenuEnabled = false;
  bool FUseShiftState = false;
  bool FModeToolShowing = false;
  bool FModeToolOrgVisible = false;
  // The key press that follows a ShortcutOverride the window used is not the focus widget's.
  int FSwallowKey = 0;
  // Fractions of a wheel's pan, kept for the next turn.
  double FWheelRemainderX = 0;
  double FWheelRemainderY = 0;
  bool FSubscribed = false;
};

}  // namespace zt
