/*
 * Finds the fractal a tool window works on by going from form to fractal to layer, where a null at
 * one step gives null at the next. The lookup is repeated at each call, so a floating tool follows
 * the active window.
 */
#include "shell/ContextualToolForm.h"

#include "controls/toolwindows/AdvDockBar.h"
#include "document/InteractiveFractal.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"

namespace zt {

TContextualToolForm::TContextualToolForm(TToolConfig& config, TToolPanel* panel) : TToolForm(config, panel) {
  // The cast gives null when the dock bar sits in another kind of window; FractalForm() then falls
  // back to the active one.
  if (panel != nullptr) FFractalForm = dynamic_cast<TFractalForm*>(panel->DockBar().window());
}

TFractalForm* TContextualToolForm::FractalForm() const {
  return FFractalForm != nullptr ? FFractalForm : FractalManager().FractalForm();
}

TInteractiveFractal* TContextualToolForm::Fractal() const {
  TFractalForm* form = FractalForm();
  return form != nullptr ? form->FractalOrNull() : nullptr;
}

TLayer* TContextualToolForm::ActiveLayer() const {
  TInteractiveFractal* fractal = Fractal();
  return fractal != nullptr ? fractal->ActiveLayer() : nullptr;
}

}  // namespace zt
