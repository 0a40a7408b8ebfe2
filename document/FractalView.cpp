// TFractal: the document with its display bitmap and display update thread.

#include "document/Fractal.h"
#include "document/FractalVisitors.h"
#include "engine/opengl/AcceleratedUpdateManager.h"
#include "foundation/ScopeExit.h"

namespace zt {

// Connects the document to an update manager that draws its layers into a display bitmap.
// CreateViewObjects builds the pair, and drawing events travel from the manager to the handlers
// and the listener. Changes to the item list or the image size suspend the manager until they are
// done, and layer starts and stops are passed on to it. Resizing and changing the pixels per inch
// need the view objects to exist.
TFractal::~TFractal() {
  // The display thread reads the layers: it goes before them.
  BeginDestroy();
  FreeViewObjects();
}

void TFractal::CreateViewObjects() {
  FPixelsPerInch = TLayer::kDefaultPixelsPerInch;
  // The bitmap comes first because the manager is constructed with a reference to it.
  FBitmap = std::make_unique<TDirectBitmap>();
  // A document a window shows can draw with OpenGL once the window hands over its surface; previews stay plain.
  if (CalculationPurpose() == TCalculationPurpose::cpNormal)
    FUpdateManager = CreateThread<TAcceleratedUpdateManager>(FUpdateRectList.get(), *FItems, *FBitmap);
  else
    FUpdateManager = CreateThread<TUpdateManager>(FUpdateRectList.get(), *FItems, *FBitmap);
  FUpdateManager->OnInvalidate = [this](TObject*, const TRect& r) {
    TInvalidateEvent handler;
    {
      // The handler is copied under the lock and called outside it, so it may itself call
      // SetOnInvalidate without a deadlock.
      std::lock_guard lock(FEventLock);
      handler = FOnInvalidate;
    }
    if (handler) handler(this, r);
    if (IFractalListener* listener = FListener.load()) listener->Invalidate(r);
  };
  FUpdateManager->OnProgress = [this](TObject*, std::int32_t percentDone) {
    TReportProgressEvent handler;
    {
      std::lock_guard lock(FEventLock);
      handler = FOnDrawing;
    }
    // Drawing progress is held back while the document is computing.
    if (handler && !Computing()) handler(this, percentDone);
  };
}

void TFractal::SetOnDrawing(TReportProgressEvent handler) {
  std::lock_guard lock(FEventLock);
  FOnDrawing = std::move(handler);
}

// A call that already copied the old handler can still run it after this returns.
void TFractal::SetOnInvalidate(TInvalidateEvent handler) {
  std::lock_guard lock(FEventLock);
  FOnInvalidate = std::move(handler);
}

void TFractal::FreeViewObjects() {
  // Released before the bitmap it draws into.
  FUpdateManager.reset();
  FBitmap.reset();
}

void TFractal::SetListener(IFractalListener* listener) { FListener.store(listener); }

void TFractal::SetPixelsPerInch(std::int32_t value) {
  if (value == FPixelsPerInch) return;
  FPixelsPerInch = value;
  FUpdateManager->SetPixelsPerInch(value);
  TLayerUpdatePixelsPerInchAction update(value);
  FItems->Enumerate(update);
  RequestUpdate(TFractalHistoryMode::fhNothing, {});
}

void TFractal::Redraw() {
  if (FUpdateManager) FUpdateManager->Redraw();
}

void TFractal::ResizeLayers(std::int32_t newWidth, std::int32_t newHeight) {
  // Held across both resizes, so no drawing happens while bitmap and layers differ in size. The
  // scope exit resumes it even if a resize throws.
  FUpdateManager->SuspendUpdate();
  TScopeExit resume([&] { FUpdateManager->ResumeUpdate(); });
  FUpdateManager->Resize(newWidth, newHeight);
  TCustomFractal::ResizeLayers(newWidth, newHeight);
}

double TFractal::ImageBytes(std::int32_t width, std::int32_t height, std::int32_t scale) const {
  // Worked out in double because the product can exceed 32 bits: 100000 x 100000 is
  // 10,000,000,000. Negative sizes count as zero, and the scale does not enlarge the display
  // bitmap.
  const double displayPixels = static_cast<double>(std::max(width, 0)) * std::max(height, 0);
  return TCustomFractal::ImageBytes(width, height, scale) + displayPixels * sizeof(TRGBAColor);
}

void TFractal::AttachItem(TLayerItem& item) {
  TCustomFractal::AttachItem(item);
  item.OnLockPreview = [this](TLayerItem*) { FUpdateManager->LockPreview(); };
  // A new layer takes the current value here; later changes reach it through SetPixelsPerInch.
  if (TLayer* layer = item.AsLayer()) layer->SetPixelsPerInch(FPixelsPerInch);
}

void TFractal::ItemsChanging(TLayerList* sender) {
  TCustomFractal::ItemsChanging(sender);
  // The flag keeps suspend and resume paired: a repeated notice does not suspend twice, and
  // without a manager the flag stays false, so ItemsChanged resumes nothing.
  if (FItemsChanging || !FUpdateManager) return;
  FItemsChanging = true;
  FUpdateManager->SuspendUpdate();
}

void TFractal::ItemsChanged(TLayerList* sender, const std::string& description) {
  if (FItemsChanging) {
    FItemsChanging = false;
    FUpdateManager->ResumeUpdate();
  }
  TCustomFractal::ItemsChanged(sender, description);
}

void TFractal::LayerStarted(TObject* sender, TLayerStartFlags flags) {
  if (FUpdateManager) FUpdateManager->NotifyLayerStart();
  TCustomFractal::LayerStarted(sender, flags);
}

void TFractal::LayerStopped(TObject* sender) {
  if (FUpdateManager) FUpdateManager->NotifyLayerStop();
  TCustomFractal::LayerStopped(sender);
}

}  // namespace zt
