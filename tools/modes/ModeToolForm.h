#pragma once
// The "Fractal Mode" tool window: shows and switches the mouse mode shared by every fractal window and tells what
// the mouse does in it. Beside its mode buttons (Normal, Select, Switch, and in their place an Eyedropper or
// Explore button while a number is being picked) it shows one of four pages without tabs:
// - Normal: which gesture zooms, pans, rotates, stretches and skews, from the mouse settings;
// - Select: zoom in, zoom out or crop with the selection box, resizing or stretching, and Apply;
// - Preview: the switch or eyedropper preview;
// - Info: the help text of the control the pointer rests on, anywhere in the program, scrolling when it is long,
//   its help keyword given to the main form for F1.
//
// The window holds no document state; the mode is the fractal windows' (TFractalForm::Status) and the eyedropper's.
// It hears the fractal manager, the settings and the eyedropper. Main thread only.

#include <QImage>
#include <QStackedWidget>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "controls/settings/FormPlacement.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfiguration.h"
#include "shell/ContextualToolForm.h"

namespace zt {

class TAdvSpeedButton;
class TFractalForm;
class TFractal;
class TObject;

// The gesture the mouse settings give Action: the first of the plain click, Shift, Ctrl, Alt, Shift + Ctrl and
// Ctrl + Alt whose left, then right button is assigned to it ("Shift + Left-drag"), else "(nothing assigned)".
std::string MouseAssignmentText(const TFractalUIConfiguration& settings, TMouseAction action);

enum class TModePage { mpNormal, mpSelect, mpPreview, mpInfo };
enum class TModePreviewKind { pkEyedropper, pkSwitch };
// Whether the preview shows a picture: only while the pointer is over the fractal and nothing failed.
enum class TModePreviewState { psInsideFractal, psOutsideFractal, psError };
// What the selection box does when applied: the values stored as "SelectAction".
enum class TModeSelectAction { saZoomIn, saZoomOut, saCrop };

// The panel a page draws its picture in (with a single border); its owner paints it.
class TModeDisplay : public TAdvHelpControl {
 public:
  explicit TModeDisplay(QWidget* parent);
  std::function<void(QPainter& painter)> OnPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TModeToolForm : public TContextualToolForm, public IFormBorderStyle {
 public:
  // The smallest client size at 96 DPI.
  static constexpr int kMinClientWidth = 233;
  static constexpr int kMinClientHeight = 112;
  // How often the control under the pointer is looked at; how long an empty text waits before the Info page
  // goes; when a long text starts scrolling and how fast it scrolls (one pixel a tick).
  static constexpr int kIdleInterval = 100;  // ms
  static constexpr int kInfoInterval = 500;  // ms
  static constexpr int kScrollDelay = 1500;  // ms
  static constexpr int kScrollInterval = 150;  // ms
  static constexpr int kPreviewInterval = 50;  // ms

  TModeToolForm(TToolConfig& config, TToolPanel* panel);
  ~TModeToolForm() override;

  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

  TAdvSpeedButton& NormalButton() const { return *FNormalButton; }
  TAdvSpeedButton& SelectButton() const { return *FSelectButton; }
  TAdvSpeedButton& SwitchButton() const { return *FSwitchButton; }
  TAdvSpeedButton& EyedropperButton() const { return *FEyedropperButton; }
  QStackedWidget& PageControl() const { return *FPageControl; }
  TModePage Page() const { return static_cast<TModePage>(FPageControl->currentIndex()); }
  // The Normal page's values: zoom, pan, rotate, stretch, skew.
  TAdvLabel& NormalValue(int index) const { return *FNormalValues[index]; }
  TAdvSpeedButton& SelectActionButton(TModeSelectAction action) const {
    return *FSelectActionButtons[static_cast<int>(action)];
  }
  TAdvSpeedButton& SelectResizeButton() const { return *FSelectResizeButton; }
  TAdvSpeedButton& SelectStretchButton() const { return *FSelectStretchButton; }
  TAdvSpeedButton& SelectApplyButton() const { return *FSelectApplyButton; }
  TModeSelectAction SelectAction() const { return FSelectAction; }
  const std::string& InfoText() const { return FInfoText; }
  TAdvLabel& InfoLabel() const { return *FInfoLabel; }
  TAdvLabel& InfoLinkLabel() const { return *FInfoLinkLabel; }
  QWidget& InfoPanel() const { return *FInfoPanel; }
  const QTimer& InfoTimer() const { return FInfoTimer; }
  const QTimer& InfoScrollTimer() const { return FInfoScrollTimer; }
  TModePreviewKind PreviewKind() const { return FPreviewKind; }
  TModeDisplay& SelectDisplay() const { return *FSelectDisplay; }
  TModeDisplay& PreviewDisplay() const { return *FPreviewDisplay; }
  // The pages' pictures exist only while their page shows.
  const QImage* SelectBitmap() const { return FSelectBitmap.get(); }
  TFractal* PreviewFractal() const { return FPreviewFractal.get(); }
  TModePreviewState PreviewState() const { return FPreviewState; }
  const QTimer& PreviewTimer() const { return FPreviewTimer; }
  // A tick of the preview: the switch formula at the pointer, or the eyedropper's value; blank off the fractal.
  void UpdatePreview();

  // Buttons, caption and page from the fractal windows' mode and the eyedropper.
  void UpdateMode();
  // What the idle handler does: the help text of the control under the pointer.
  void CheckControlUnderPointer();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void CreateControls();
  // The fractal window the mode is shown for, once its document exists.
  TFractalForm* Window() const;
  void ShowPage(TModePage page);
  void LeavePage(TModePage page);
  void FillNormalPage();
  void FillSelectPage();
  void FillPreviewPage();
  void PrepareSwitchPreview();
  void PrepareEyedropperPreview();
  void DrawSelectPicture();
  void PaintPreviewDisplay(QPainter& painter);
  // The largest size of Aspect within Width x Height (each at least 1).
  static QSize FitAspect(double aspect, int width, int height);
  void LayoutInfoPage();
  void InfoScrollTimerTimer();
  void NormalButtonClick();
  void SetStatus(int status);
  void SelectActionButtonClick(TModeSelectAction action);
  void SelectApplyButtonClick();
  void SelectBoxModeClick(bool stretch);
  void Changed(TObject* sender);
  void ReadSettings();
  void StoreSettings();

  std::string FInfoText;
  TModePreviewKind FPreviewKind = TModePreviewKind::pkSwitch;
  TModeSelectAction FSelectAction = TModeSelectAction::saZoomIn;
  bool FSelectSubscribed = false;
  bool FPageShown = false;  // a page was activated and filled
  QTimer FIdleTimer;
  QTimer FInfoTimer;
  QTimer FInfoScrollTimer;
  QTimer FPreviewTimer;
  // The Select page's picture: the active fractal's picture as the selection box would change it.
  std::unique_ptr<QImage> FSelectBitmap;
  // The Preview page's one-layer document and the kind it was made for.
  std::unique_ptr<TFractal> FPreviewFractal;
  TModePreviewKind FPreviewFractalKind = TModePreviewKind::pkSwitch;
  TModePreviewState FPreviewState = TModePreviewState::psInsideFractal;

  // Children of the form (Qt owns them through their parents).
  TAdvSpeedButton* FNormalButton = nullptr;
  TAdvSpeedButton* FSelectButton = nullptr;
  TAdvSpeedButton* FSwitchButton = nullptr;
  TAdvSpeedButton* FEyedropperButton = nullptr;
  TAdvBevel* FBevel = nullptr;
  QStackedWidget* FPageControl = nullptr;
  QWidget* FNormalPanel = nullptr;
  TAdvLabel* FNormalValues[5] = {};
  TAdvSpeedButton* FSelectActionButtons[3] = {};
  TAdvSpeedButton* FSelectResizeButton = nullptr;
  TAdvSpeedButton* FSelectStretchButton = nullptr;
  TAdvSpeedButton* FSelectApplyButton = nullptr;
  TModeDisplay* FSelectDisplay = nullptr;
  TModeDisplay* FPreviewDisplay = nullptr;
  QWidget* FInfoShape = nullptr;
  QWidget* FInfoPanel = nullptr;
  TAdvLabel* FInfoLabel = nullptr;
  TAdvLabel* FInfoLinkLabel = nullptr;
};

// Registers the Fractal Mode tool window class.
void RegisterModeToolForm();

}  // namespace zt
