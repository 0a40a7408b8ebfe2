/*
 * Runs the modal colour dialog for two kinds of caller: one gets a plain colour back, the other
 * has a selector edited live. In the second case the selected layers begin their previews first,
 * then the dialog's callback writes each change into the selector, and a scope guard ends the
 * previews on every way out. The accepted flag is shared by reference between the dialog step and
 * that guard, which reads it only when it runs.
 */
#include "tools/gradient/ColorPicker.h"

#include <QApplication>
#include <QPointer>
#include <vector>

#include "controls/animation/AnimationColorSelector.h"
#include "foundation/desktop/MainThreadServices.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "tools/gradient/ColorForm.h"

namespace zt {

namespace {

std::vector<TLayer*> SelectedLayers(TInteractiveFractal& fractal) {
  std::vector<TLayer*> layers;
  const TLayerRefList& all = fractal.All();
  for (std::int32_t i = 0; i < all.Count(); ++i)
    if (TLayer* layer = all.GetLayer(i); layer != nullptr && layer->Selected()) layers.push_back(layer);
  return layers;
}

// The selected layers end their previews, applying them or not, inside one update of the document.
void EndPreviews(TInteractiveFractal& fractal, const std::vector<TLayer*>& layers, bool apply) {
  const TBusyCursor busy;
  TUpdateBracket bracket(fractal);
  for (TLayer* layer : layers) layer->EndPreview(apply);
}

// Shows the dialog for the selector; Accepted is set as soon as the dialog closed with OK.
void RunSelectorDialog(TAnimationColorSelector& selector, bool& accepted) {
  std::unique_ptr<TColorForm> form;
  {
    // The busy cursor covers only the building of the dialog; the block ends before exec, so the
    // user works with the normal cursor.
    const TBusyCursor busy;
    form = std::make_unique<TColorForm>(QApplication::activeWindow());
    form->SetSelectedColor(selector.Color());
    form->SetSelectedOpacity(selector.Opacity());
    form->OnPreview = [&selector](TColorForm& dialog) {
      if (dialog.PreviewEnabled())
        selector.SetValue(dialog.SelectedColor(), dialog.SelectedOpacity());
      else
        selector.SetValue(dialog.OriginalColor(), dialog.OriginalOpacity());
    };
  }
  // Stored before the selector is touched, so that the caller's guard still applies the layers'
  // previews if a later call throws.
  accepted = form->exec() == QDialog::Accepted;
  form->OnPreview = nullptr;
  if (accepted) {
    selector.SetValue(form->SelectedColor(), form->SelectedOpacity());
    // The subject and OnChange hear of it even when the selector does not preview.
    selector.Change();
  } else {
    selector.SetValue(form->OriginalColor(), form->OriginalOpacity());
  }
}

}  // namespace

TColor SelectColor(TColor value) {
  std::unique_ptr<TColorForm> form;
  {
    const TBusyCursor busy;
    form = std::make_unique<TColorForm>(QApplication::activeWindow());
    form->SetSelectedColor(value);
    form->SetOpacityEnabled(false);
    form->SetPreviewEnabled(false);
  }
  return form->exec() == QDialog::Accepted ? form->SelectedColor() : value;
}

bool SelectAnimatedColor(TAnimationColorSelector& selector, TInteractiveFractal* fractal) {
  // QPointer turns null if the widget is destroyed while the dialog runs, hence the test before
  // the focus goes back.
  const QPointer<QWidget> focused = QApplication::focusWidget();
  std::vector<TLayer*> layers;
  // Taken once, so the layers that begin a preview are the same ones that end it.
  if (fractal != nullptr) layers = SelectedLayers(*fractal);
  for (TLayer* layer : layers) layer->BeginPreview();
  bool accepted = false;
  {
    TScopeExit endPreviews([&] {
      if (fractal != nullptr) EndPreviews(*fractal, layers, accepted);
    });
    RunSelectorDialog(selector, accepted);
  }
  if (focused) focused->setFocus();
  return accepted;
}

}  // namespace zt
