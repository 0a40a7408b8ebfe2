#pragma once
// The "Adjust" dialog: changes the colours of a gradient's colour nodes, all or only the selected ones, by a
// red/green/blue balance, a hue/saturation/luminance shift, contrast, brightness and gamma (ColorAdjustment.h). It
// previews on the gradient itself: every change of a control goes back to the colours the gradient had when the
// dialog opened and adjusts them again, so adjustments never pile up. OK keeps the result as one undo step
// "Adjust colors", Cancel (or closing) restores the gradient. The opacity nodes are never touched.
//
// The shown tab, "Preserve luminosity" and "Selection Only" are kept in the form's settings next to its place.
// A modal dialog made for one command; the gradient outlives it. Main thread only.

#include <QDialog>
#include <array>
#include <vector>

#include "foundation/settings/SettingSerializer.h"
#include "tools/gradient/ColorAdjustment.h"

class QTabWidget;
class QToolButton;

namespace zt {

class TAdvButton;
class TAdvCheckBox;
class TAdvEdit;
class TAdvTrackBar;
class TGradient;
class TNumberInput;

inline constexpr char kAdjustColorsUndo[] = "Adjust colors";

// Every colour node of the gradient (with a Selection, only those it marks, by index in position order) gets its
// colour adjusted from the colour it had when the gradient's preview began; one update of the gradient.
void ApplyColorAdjustment(TGradient& gradient, const TColorAdjustment& adjustment, const std::vector<bool>* selection);

class TGradientAdjustForm : public QDialog, public ISerialize {
 public:
  // The rows, in tab order.
  enum TRow { arRed, arGreen, arBlue, arHue, arSaturation, arLuminance, arContrast, arBrightness, arGamma };
  static constexpr int kRowCount = 9;
  // The client height (fixed), the least client width and the width it opens with, at 96 DPI.
  static constexpr int kClientHeight = 207;
  static constexpr int kMinimumClientWidth = 280;
  static constexpr int kClientWidth = 360;

  // Begins the gradient's preview.
  TGradientAdjustForm(TGradient& gradient, QWidget* parent = nullptr);
  // Ends a preview still running (as a cancel) and stores the settings.
  ~TGradientAdjustForm() override;

  TColorAdjustment Adjustment() const;

  TAdvTrackBar& TrackBar(TRow row) const { return *FTrackBars[row]; }
  // The inputs of all rows but gamma.
  TNumberInput& Input(TRow row) const { return *FInputs[row]; }
  TAdvEdit& GammaInput() const { return *FGammaInput; }
  QTabWidget& PageControl() const { return *FPageControl; }
  TAdvCheckBox& PreserveCheck() const { return *FPreserveCheck; }
  TAdvCheckBox& SelectCheck() const { return *FSelectCheck; }
  TAdvButton& ResetButton(int page) const { return *FResetButtons[static_cast<std::size_t>(page)]; }
  TAdvButton& OkButton() const { return *FOkButton; }
  TAdvButton& CancelButton() const { return *FCancelButton; }

  // "ActivePage", "PreserveLum", "SelectionOnly".
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  // OK applies once more and keeps the result as one step; anything else restores the gradient.
  void done(int result) override;

 private:
  void CreateControls();
  // A track bar moved: its page's inputs follow, then the gradient.
  void TrackBarChanged(TRow row);
  // The inputs show the track bars' positions (gamma as its value).
  void ShowPositions();
  void Reset(int page);
  void Apply();
  void EndPreview(bool apply);

  TGradient& FGradient;
  // The colour nodes selected when the dialog opened: going back to the saved gradient selects a node of a group
  // without selection, which Selection Only must not adjust.
  std::vector<bool> FSelected;
  bool FPreviewing = false;

  QTabWidget* FPageControl = nullptr;
  std::array<TAdvTrackBar*, kRowCount> FTrackBars{};
  std::array<TNumberInput*, kRowCount> FInputs{};  // none for gamma
  TAdvEdit* FGammaInput = nullptr;
  std::array<TAdvButton*, 3> FResetButtons{};
  TAdvCheckBox* FPreserveCheck = nullptr;
  TAdvCheckBox* FSelectCheck = nullptr;
  TAdvButton* FOkButton = nullptr;
  TAdvButton* FCancelButton = nullptr;
};

// Shows the dialog for the gradient modally.
void ShowGradientAdjustForm(TGradient& gradient, QWidget* parent);

}  // namespace zt
