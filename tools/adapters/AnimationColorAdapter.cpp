// The adapter of colour values (with opacity): one colour selector, with the colour eyedropper for all sources.

#include <QPointer>
#include <QWidget>

#include "tools/adapters/AdapterControls.h"
#include "tools/adapters/AdapterSupport.h"
#include "tools/adapters/AnimationAdapter.h"
#include "values/ValueHolders.h"

namespace zt {

namespace {

// The alpha of a picked colour.
constexpr std::uint8_t kOpaque = 255;

// Serves the colour control from the first source and sends each edit or pick to all sources
// through Write. While the eyedropper tracks, the getters answer with the tracked colour instead,
// and the sources stay as they are until a pick is written.
class TAnimationColorAdapter : public TAnimationEyedropAdapter,
                               public IAnimationColorAdapter,
                               public IAnimationColorSubject {
 public:
  TAnimationColorAdapter(IAnimationColorControl& control, QWidget* label) : FControl(control), FLabel(label) {}

  void AddSource(TInterfacePtr<IColorValue> source, std::uint32_t flags) override {
    AddSourceInterface(std::move(source), flags);
  }

  TColor GetColor() override {
    IColorValue* first = FirstSource<IColorValue>();
    // The source check comes before the tracking check, so without sources the answer is 0 even
    // while tracking.
    return first == nullptr ? 0 : Tracking() ? FTrackColor : RGBAToColor(first->Value());
  }
  std::int32_t GetOpacity() override {
    IColorValue* first = FirstSource<IColorValue>();
    // A pick is written with kOpaque, so tracking already shows the opacity that the pick would
    // store.
    return first == nullptr ? 0 : Tracking() ? kOpaque : first->Value().A;
  }
  void SetColor(TColor color, std::int32_t opacity) override {
    // An edit during a running mode is dropped. Opacity has to lie in 0 to 255, because the cast
    // keeps the low eight bits only: 256 would arrive as 0.
    if (!Active()) Write(ColorToRGBA(color, static_cast<std::uint8_t>(opacity)));
  }

  void AbortEyedropper() override { AbortMode(); }
  void StartEyedropper() override {
    StartMode(TControlEyedropMode::ceEyedropper, [this] {
      // The template argument must name this class, since EyedropCallback casts the linked pointer
      // to it without a check.
      Eyedropper().StartEyedropper(TEyedropColorCallback(EyedropCallback<TAnimationColorAdapter, TColor>(Link())));
    });
  }
  void Eyedropped(TEyedropAction action, TColor color) {
    HandleEyedrop(action, [&] { FTrackColor = color; }, [&] { Write(ColorToRGBA(color, kOpaque)); });
  }

 protected:
  bool IsAmbiguous() override {
    // Needs at least one source, because index 0 is read without a check; a single source is never
    // ambiguous.
    const std::uint32_t first = Source<IColorValue>(0).Value().Value();
    for (std::size_t i = 1; i < SourceCount(); ++i)
      if (Source<IColorValue>(i).Value().Value() != first) return true;
    return false;
  }
  void RefreshControls() override {
    // The adapter only watches the control, so the pointer can be null by the time of a refresh.
    if (IAnimationColorControl* control = FControl.get())
      control->SetSubject(TInterfacePtr<IAnimationColorSubject>(this));
    EnableLabel(FLabel, SourceCount() > 0);
  }
  void ShowMode(bool active) override {
    if (IAnimationColorControl* control = FControl.get()) control->SetEyedropping(active);
  }

 private:
  void Write(TRGBAColor color) {
    WriteSources([&](std::size_t i) { Source<IColorValue>(i).SetValue(color); });
  }

  TWatchedControl<IAnimationColorControl> FControl;
  QPointer<QWidget> FLabel;
  // Has a meaning only while Tracking() holds; otherwise the getters read the source.
  TColor FTrackColor = 0;
};

}  // namespace

TInterfacePtr<IAnimationColorAdapter> CreateColorAdapter(IAnimationColorControl& control, QWidget* label) {
  TInterfacePtr<TAnimationColorAdapter> adapter = MakeInterfaced<TAnimationColorAdapter>(control, label);
  control.SetSubject(adapter);
  AddToCurrentAdapterGroup(adapter);
  return adapter;
}

}  // namespace zt
