#pragma once
// The "Exploring" window of Explore mode: a plane of candidate values for the parameter being explored (two
// dimensions for a complex value, one horizontal axis for a real or integer one) with value rulers along its top and
// left edge and a circle at the value the mode started from. Moving the pointer over the plane tries the value under
// it (the eyedropper hears it as a tracked value), a plain click picks it and ends the mode; Ctrl-dragging the plane
// or dragging a ruler pans, Shift-dragging and the zoom buttons change the range, which can also be typed.
//
// The mapping between pixels and values is the running mode's explore view, owned by the eyedropper; the window
// only drives it, and its content means something only while Explore mode runs. The range is kept within the
// positive normal 80-bit numbers, where the view's logarithms stay defined.
//
// One window for the program, made by ShowExploreForm and freed when it closes: closing it aborts Explore mode, and
// the mode ending elsewhere closes it without a second abort. The range ("Range") and the placement are kept in the
// window's settings; a real or integer value keeps them under "ScalarExploreForm", apart from the complex one's.
// Main thread only.

#include <QPoint>
#include <QWidget>

#include "controls/Eyedropper.h"
#include "controls/settings/FormPlacement.h"
#include "foundation/settings/SettingSerializer.h"
#include "shell/ToolWindowServices.h"

namespace zt {

class TAdvEdit;
class TAdvSpeedButton;
class TExploreRuler;

class TExploreForm : public QWidget, public IEyedropperSurface, public ISerialize, public IFormBorderStyle {
 public:
  // Client height of the scalar variant at 96 DPI.
  static constexpr int kScalarClientHeight = 140;

  // Made for the running Explore mode; reads its settings and placement.
  TExploreForm();
  ~TExploreForm() override;

  bool IsComplex() const { return FIsComplex; }
  long double Range() const { return FRange; }
  // Applies Value as the range across the plane's width (edit, view, rulers, plane); a value outside the positive
  // normal numbers is ignored.
  void SetRange(long double value);
  // Where the starting value's circle is drawn on the plane; false while it lies outside it (or no mode runs).
  bool StartPosition(QPoint& position) const;

  TAdvEdit& RangeEdit() const { return *FRangeEdit; }
  TAdvSpeedButton& ZoomInButton() const { return *FZoomInButton; }
  TAdvSpeedButton& ZoomOutButton() const { return *FZoomOutButton; }
  TExploreRuler& HorzRuler() const { return *FHorzRuler; }
  TExploreRuler& VertRuler() const { return *FVertRuler; }
  QWidget& Panel() const { return *FPanel; }

  // IEyedropperSurface: over the plane while exploring, the value under the pointer is tracked.
  bool TrackMouse(QPoint screenPoint) override;
  // ISerialize: "Range".
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class TMouseAction { maNothing, maDrag, maZoom };

  void CreateControls();
  void LayoutControls();
  void UpdateRulers();
  void PaintPanel();
  void PanelMouseDown(const QMouseEvent& event);
  void PanelMouseMove(const QMouseEvent& event);
  void PanelMouseUp(const QMouseEvent& event);
  void RulerDrag(TExploreRuler& sender, int distance);
  void RulerLabel(TExploreRuler& sender, int pos, QString& text);
  void EyedropperChanged(TObject* sender);
  void SaveSettings();
  // The running mode's view, null while Explore mode does not run.
  static TExploreView* View();

  bool FIsComplex = false;
  TMouseAction FMouseAction = TMouseAction::maNothing;
  QPoint FMousePos;
  long double FRange = TExploreView::kDefaultRange;
  bool FSilentClosing = false;

  TAdvEdit* FRangeEdit = nullptr;
  TAdvSpeedButton* FZoomInButton = nullptr;
  TAdvSpeedButton* FZoomOutButton = nullptr;
  TExploreRuler* FHorzRuler = nullptr;
  TExploreRuler* FVertRuler = nullptr;
  QWidget* FPanel = nullptr;
  QWidget* FToolPanel = nullptr;
};

// Makes the window on first use and shows it.
void ShowExploreForm();
// The open window, or null.
TExploreForm* ExploreForm();
// The window as the active fractal window shows it when Explore mode starts.
class TExploreWindow final : public IExploreWindow {
 public:
  void Show() override;
};

// Registers TExploreWindow.
void RegisterExploreForm();

}  // namespace zt
