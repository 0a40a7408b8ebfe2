#pragma once
// The colour swatch of an animated colour: shows the subject's colour and opacity beside the key indicator,
// opens the colour picker through OnSelect on a click, and hands every change to the subject (SetColor). While
// the owner's picker runs (OnSelect) with PreviewEnabled off, values are shown but not handed on until the owner
// calls Change. Colours go to the clipboard as one decimal integer: the colour in the $00BBGGRR order plus the
// opacity times 2^24.
//
// Main thread only.

#include <functional>

#include "controls/animation/AnimationIndicator.h"
#include "controls/animation/AnimationSubject.h"
#include "controls/MouseInput.h"
#include "controls/widgets/ColorBoxes.h"

namespace zt {

class TAnimationColorSelector : public TAdvCustomColorBox, public TIndicatedControl, public IAnimationColorControl {
 public:
  explicit TAnimationColorSelector(QWidget* parent = nullptr);

  void GetSubject(TInterfacePtr<IAnimationSubject>& subject) override { subject = FSubject; }
  void SetSubject(TInterfacePtr<IAnimationColorSubject> subject) override;
  // Whether the colour eyedropper runs for this control's subject; the subject clears it when it ends.
  bool Eyedropping() const { return FEyedropping; }
  void SetEyedropping(bool value) override { FEyedropping = value; }
  // On (the default): values set while OnSelect runs are handed to the subject at once.
  bool PreviewEnabled() const { return FPreviewEnabled; }
  void SetPreviewEnabled(bool value) { FPreviewEnabled = value; }

  // Shows Color and Opacity and, unless a selection without preview runs, hands them on (Change).
  void SetValue(TColor color, int opacity);
  // Hands the shown colour and opacity to the subject, then fires OnChange.
  void Change();
  // Runs OnSelect, the owner's colour picker.
  void Select();
  // Starts the colour eyedropper, or ends it when it runs; then fires OnEyedropper.
  void Eyedropper();
  void CopyToClipboard();
  // Takes a colour from clipboard text that is one integer; other text is ignored.
  void PasteFromClipboard();
  // A random colour and opacity.
  void Randomize();

  // The default size at the control's DPI; never lower, so a layout cannot squash the swatch.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  std::function<void(TAnimationColorSelector&)> OnChange;
  std::function<void(TAnimationColorSelector&)> OnEyedropper;
  std::function<void(TAnimationColorSelector&)> OnSelect;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TInterfacePtr<IAnimationColorSubject> FSubject;
  bool FEyedropping = false;
  bool FPreviewEnabled = true;
  bool FSelecting = false;
  TLeftClick FClick;
};

}  // namespace zt
