#pragma once
// The colour swatch: a framed box that shows a colour with its opacity over a checkerboard, optionally with the
// opaque colour in its left half.
//
// Main thread only.

#include "controls/DrawingRoutines.h"
#include "controls/widgets/SmallControls.h"

namespace zt {

class TAdvCustomColorBox : public TAdvHelpControl {
 public:
  explicit TAdvCustomColorBox(QWidget* parent = nullptr);

  // Sunken frame (bsSingle) or a flat one-pixel frame (bsNone).
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  // Side of a checkerboard square in pixels; below 1 is drawn as 1.
  int CheckerSize() const { return FCheckerSize; }
  void SetCheckerSize(int value);
  TColorRef Color() const { return FColor; }
  void SetColor(TColorRef value);
  // On: the left half shows the colour opaque, the right half with its opacity.
  bool DualView() const { return FDualView; }
  void SetDualView(bool value);
  // 0 (transparent) to 255 (opaque).
  int Opacity() const { return FOpacity; }
  void SetOpacity(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  template <typename T>
  void Assign(T& field, T value);

  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  int FCheckerSize = 32;
  TColorRef FColor = RGB(0, 0, 0);
  bool FDualView = false;
  int FOpacity = 255;
};

// The swatch the forms place.
using TAdvColorBox = TAdvCustomColorBox;

}  // namespace zt
