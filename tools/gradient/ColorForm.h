#pragma once
// The modal "Select Color" dialog: one colour, and where the caller allows it an opacity, set by red/green/blue
// and hue/saturation/luminance track bars with number inputs, by the desktop's colour dialog, at random, from the
// clipboard, or back to what the caller passed. Every change fires OnPreview while preview is on, so that the caller
// can show the colour live; turning preview off or on fires it too, so that the caller can withdraw or show it.
//
// The colour is kept in both models at once: a change of red, green or blue computes hue, saturation and luminance,
// and a change of those computes the colour, so that moving the hue keeps saturation and luminance as they were.
// The track bars' interiors (ramps over the current colour) are repainted 100 ms after the last change.
//
// The dialog's height is fixed; without opacity the opacity row is cut off. Its place on the screen is stored
// under "Forms\ColorForm". Main thread only.

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <random>

#include "foundation/Color.h"

class QAction;
class QColorDialog;
class QMenu;
class QLabel;
class QTimer;

namespace zt {

class TAdvButton;
class TAdvCustomColorBox;
class TAdvSpeedButton;
class TAdvTrackBar;
class TNumberInput;
class TObject;

// The generator of Randomize; seeded from the clock at start, the tests seed it.
std::mt19937& ColorFormRandom();

class TColorForm : public QDialog {
 public:
  // The channels in the order of the rows: red, green, blue, hue, saturation, luminance, opacity.
  enum TChannel { chRed, chGreen, chBlue, chHue, chSaturation, chLuminance, chOpacity };
  static constexpr int kChannelCount = 7;

  explicit TColorForm(QWidget* parent = nullptr);
  ~TColorForm() override;

  TColor SelectedColor() const { return FSelectedColor; }
  void SetSelectedColor(TColor value);
  // 0..255; 255 at first.
  int SelectedOpacity() const { return FSelectedOpacity; }
  void SetSelectedOpacity(int value);
  // On at first; off shortens the dialog so that the opacity row is cut off.
  bool OpacityEnabled() const { return FOpacityEnabled; }
  void SetOpacityEnabled(bool value);
  // The Preview button's state (down at first); setting it fires nothing.
  bool PreviewEnabled() const;
  void SetPreviewEnabled(bool value);
  // What the dialog showed when it opened (Revert goes back to them).
  TColor OriginalColor() const { return FOriginalColor; }
  int OriginalOpacity() const { return FOriginalOpacity; }
  THSLColor HSL() const { return FHSL; }

  // The commands of the buttons, the menu and the keys.
  void Choose();
  void Randomize();
  void Revert();
  void CopyToClipboard();
  // Takes a colour from clipboard text that is an integer; anything else is ignored without a message.
  void PasteFromClipboard();
  // Toggles preview and fires OnPreview.
  void TogglePreview();

  std::function<void(TColorForm&)> OnPreview;

  // The controls, for the tests.
  TAdvTrackBar& TrackBar(TChannel channel) const { return *FTrackBars[channel]; }
  TNumberInput& Input(TChannel channel) const { return *FInputs[channel]; }
  TAdvCustomColorBox& ColorBox() const { return *FColorBox; }
  TAdvSpeedButton& PreviewButton() const { return *FPreviewButton; }
  QAction& PasteItem() const { return *FPasteItem; }
  QAction& PreviewItem() const { return *FPreviewItem; }
  QMenu& PopupMenu() const { return *FPopupMenu; }
  TAdvButton& OkButton() const { return *FOkButton; }
  TAdvButton& CancelButton() const { return *FCancelButton; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  // The client height for the opacity state, as the fixed height.
  void ApplyHeight();
  // After every change of the colour.
  void Update();
  void RedrawTrackBars();
  void PaintInterior(TChannel channel, QPainter& painter, const QRect& rect);
  void RGBChanged(int red, int green, int blue);
  void HSLChanged(int hue, int saturation, int luminance);
  void ClipboardChanged(TObject* sender);
  void FirePreview();

  TRGBColor FRGB;
  THSLColor FHSL;
  TColor FSelectedColor = 0;
  int FSelectedOpacity = 255;
  TColor FOriginalColor = 0;
  int FOriginalOpacity = 255;
  bool FOpacityEnabled = true;

  TAdvCustomColorBox* FColorBox = nullptr;
  std::array<TAdvTrackBar*, kChannelCount> FTrackBars{};
  std::array<TNumberInput*, kChannelCount> FInputs{};
  std::array<QLabel*, kChannelCount> FLabels{};
  TAdvSpeedButton* FChooseButton = nullptr;
  TAdvSpeedButton* FRandomizeButton = nullptr;
  TAdvSpeedButton* FPreviewButton = nullptr;
  TAdvButton* FOkButton = nullptr;
  TAdvButton* FCancelButton = nullptr;
  QMenu* FPopupMenu = nullptr;
  QAction* FPasteItem = nullptr;
  QAction* FPreviewItem = nullptr;
  QTimer* FRedrawTimer = nullptr;
};

}  // namespace zt
