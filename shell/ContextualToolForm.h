#pragma once
// The base of the tool windows that work on a fractal. A tool docked in a fractal window's dock bar works on that
// window's document whichever window is active; a floating one follows the active fractal window (the fractal
// manager's). The docked instance lives in its window's dock bar and goes with it.
//
// Main thread only.

#include "controls/toolwindows/ToolForm.h"

namespace zt {

class TFractalForm;
class TInteractiveFractal;
class TLayer;

class TContextualToolForm : public TToolForm {
 public:
  TContextualToolForm(TToolConfig& config, TToolPanel* panel);

  // The window whose dock bar holds this form, else the active fractal window; nullptr when there is none.
  TFractalForm* FractalForm() const;
  TInteractiveFractal* Fractal() const;
  TLayer* ActiveLayer() const;
  bool FractalFormValid() const { return FractalForm() != nullptr; }
  bool FractalValid() const { return Fractal() != nullptr; }
  bool ActiveLayerValid() const { return ActiveLayer() != nullptr; }

 private:
  TFractalForm* FFractalForm = nullptr;  // the window holding the docked form; nullptr while floating
};

}  // namespace zt
