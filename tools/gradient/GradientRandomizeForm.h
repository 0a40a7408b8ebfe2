#pragma once
// The "Randomize" dialog: fills a gradient with random control points and colours within limits the user sets:
// how many points and how they are spaced, and ranges for hue, saturation, luminance (separately for even and odd
// points) and opacity. When nothing of the gradient would survive it builds new points; otherwise it re-rolls the
// positions and the chosen channels of the existing ones. It previews on the gradient itself: every change rolls
// again from the state the gradient had when the dialog opened; OK keeps the last result as one undo step
// "Randomize Gradient", Cancel (or closing) restores the gradient.
//
// The check boxes, the spacing and the limits are kept in the form's settings next to its place. A modal dialog
// made for one command; the gradient outlives it. Main thread only.

#include <QDialog>
#include <array>
#include <random>
#include <vector>

#include "foundation/settings/SettingSerializer.h"

namespace zt {

class TAdvButton;
class TAdvCheckBox;
class TAdvGroupBox;
class TAdvRadioButton;
class TGradient;
class TGradientItems;
class TNumberInput;

inline constexpr char kRandomizeGradientUndo[] = "Randomize Gradient";

// The generator of the dialog; seeded from the clock at start, the tests seed it.
std::mt19937& GradientRandomizeRandom();

class TGradientRandomizeForm : public QDialog, public ISerialize {
 public:
  // The limited quantities; each has a minimum and a maximum input.
  enum TLimit { rlCount, rlHue, rlSaturation, rlEvenLuminance, rlOddLuminance, rlOpacity };
  static constexpr int kLimitCount = 6;
  struct TRange {
    int Min;
    int Max;
  };

  // Reads the settings, begins the gradient's preview and generates a first result.
  TGradientRandomizeForm(TGradient& gradient, QWidget* parent = nullptr);
  // Ends a preview still running (as a cancel) and stores the settings.
  ~TGradientRandomizeForm() override;

  TRange Limit(TLimit limit) const { return FLimits[limit]; }
  // A new minimum above the maximum raises the maximum to it, a new maximum below the minimum lowers the minimum;
  // then a new result and the controls.
  void SetLimit(TLimit limit, bool maximum, int value);
  // Every point and value goes (both groups' checks allow it): new points are built.
  bool FullRegeneration() const;
  // A new result from the state the gradient had when the dialog opened.
  void Generate();

  TAdvCheckBox& PositionCheck() const { return *FPositionCheck; }
  TAdvCheckBox& ColorCheck() const { return *FColorCheck; }
  TAdvCheckBox& HueCheck() const { return *FHueCheck; }
  TAdvCheckBox& SaturationCheck() const { return *FSaturationCheck; }
  TAdvCheckBox& LuminanceCheck() const { return *FLuminanceCheck; }
  TAdvCheckBox& OpacityCheck() const { return *FOpacityCheck; }
  TAdvRadioButton& SpaceRandomlyRadio() const { return *FSpaceRandomlyRadio; }
  TAdvRadioButton& SpaceEvenlyRadio() const { return *FSpaceEvenlyRadio; }
  TNumberInput& Input(TLimit limit, bool maximum) const { return *FInputs[limit][maximum ? 1 : 0]; }
  TAdvButton& GenerateButton() const { return *FGenerateButton; }
  TAdvButton& OkButton() const { return *FOkButton; }
  TAdvButton& CancelButton() const { return *FCancelButton; }

  // "Position", "SpaceRandomly", "Color", "Hue", "Saturation", "Luminance", "Opacity" and the limits ("MinCount",
  // "MaxCount", "MinHue", ...).
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  // OK keeps the result as one step; anything else restores the gradient.
  void done(int result) override;

 private:
  void CreateControls();
  void UpdateControls();
  // The group edited: the colour group when active, else the opacity group.
  TGradientItems& EditedGroup() const;
  void Regenerate();
  void RandomizePositions();
  void RandomizeValues();
  // The colour (TColor) with the checked channels drawn; K counts the points (odd ones take the odd luminance).
  std::uint32_t RandomColor(std::uint32_t color, int k);
  int RandomOpacity();
  int RandomIn(TRange range);
  int Step(int remaining, int parts);
  void EndPreview(bool apply);

  TGradient& FGradient;
  bool FPreviewing = false;
  std::array<TRange, kLimitCount> FLimits = {{{4, 10}, {0, 359}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}};

  TAdvCheckBox* FPositionCheck = nullptr;
  TAdvGroupBox* FPositionGroup = nullptr;
  TAdvRadioButton* FSpaceRandomlyRadio = nullptr;
  TAdvRadioButton* FSpaceEvenlyRadio = nullptr;
  TAdvCheckBox* FColorCheck = nullptr;
  TAdvGroupBox* FColorGroup = nullptr;
  TAdvCheckBox* FHueCheck = nullptr;
  TAdvCheckBox* FSaturationCheck = nullptr;
  TAdvCheckBox* FLuminanceCheck = nullptr;
  TAdvCheckBox* FOpacityCheck = nullptr;
  std::array<std::array<TNumberInput*, 2>, kLimitCount> FInputs{};
  // The labels of each limit's row, enabled with it.
  std::array<std::vector<QWidget*>, kLimitCount> FRowLabels;
  TAdvButton* FGenerateButton = nullptr;
  TAdvButton* FOkButton = nullptr;
  TAdvButton* FCancelButton = nullptr;
};

// Shows the dialog for the gradient modally.
void ShowGradientRandomizeForm(TGradient& gradient, QWidget* parent);

}  // namespace zt
