// The adapters of integer (Boolean, enumerated, function choice) and float values: one scalar control each, with
// the eyedropper and Explore mode for the first source.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "controls/animation/IntegerText.h"
#include "tools/adapters/AdapterControls.h"
#include "tools/adapters/AdapterSupport.h"
#include "tools/adapters/AnimationAdapter.h"
#include "values/ValueHolders.h"

namespace zt {

namespace {

// What the two kinds share: one scalar control with its label, and the eyedrop subject's calls.
class TAnimationScalarAdapter : public TAnimationEyedropAdapter,
                                public IAnimationScalarSubject,
                                public IAnimationEyedropSubject {
 public:
  TAnimationScalarAdapter(IAnimationScalarControl& control, QWidget* label) : FControl(control), FLabel(label) {}

  void AbortEyedropper() override { AbortMode(); }

 protected:
  void RefreshControls() override {
    // Runs also when the sources are gone: the control is bound again and the label is then
    // disabled.
    if (IAnimationScalarControl* control = FControl.get())
      control->SetSubject(TInterfacePtr<IAnimationScalarSubject>(this));
    EnableLabel(FLabel, SourceCount() > 0);
  }
  void ShowMode(bool active) override {
    // Passes ceOff outright when no mode runs, whatever Mode() still returns.
    ShowEyedropMode(FControl.get(), active ? Mode() : TControlEyedropMode::ceOff);
  }

 private:
  TWatchedControl<IAnimationScalarControl> FControl;
  QPointer<QWidget> FLabel;
};

// Works with two number scales. Sources, picks and FTrackValue use the real value, while the
// control's text is that value less FMinValue. With FMinValue 1, a source value of 3 shows as 2,
// and entering 2 writes 3. GetText subtracts the shift; IsValidText and SetText add it.
class TAnimationOrdinalAdapter : public TAnimationScalarAdapter, public IAnimationOrdinalAdapter {
 public:
  using TAnimationScalarAdapter::TAnimationScalarAdapter;

  void AddSource(TInterfacePtr<IOrdinalValue> source, std::uint32_t flags, std::int32_t minValue) override {
    // Must be set before the source is added: outside a multi-update that call already refreshes
    // the control, whose text depends on the shift. It is set for a null source too.
    FMinValue = minValue;
    AddSourceInterface(std::move(source), flags);
  }

  void GetText(std::string& text) override {
    IOrdinalValue* first = FirstSource<IOrdinalValue>();
    if (first == nullptr) {
      text.clear();
      return;
    }
    // The tracked value is on the sources' scale as well, so the shift below applies to both.
    std::int32_t value = Tracking() ? FTrackValue : first->Value();
    // A combo box shows the item index: MinValue is item 0.
    if (FMinValue > 0) value = value - FMinValue > 0 ? value - FMinValue : 0;
    text = std::to_string(value);
  }
  bool IsValidText(const std::string& text) override {
    IOrdinalValue* first = FirstSource<IOrdinalValue>();
    const std::optional<std::int64_t> value = ParseInt64Text(text);
    if (first == nullptr || !value) return false;
    // Added in 64 bits so that the sum can leave the 32-bit range and be refused: 2147483647 with
    // FMinValue 1 gives 2147483648, where a 32-bit sum would overflow.
    const std::int64_t shifted = *value + FMinValue;
    // The range tests have to stand before the cast, which would otherwise hand the source a
    // different number. The first source alone then judges the value.
    return shifted >= INT32_MIN && shifted <= INT32_MAX && first->IsValidValue(static_cast<std::int32_t>(shifted));
  }
  void SetText(const std::string& text) override {
    // While a mode runs, its pick is what gets written, so texts from the control are ignored.
    if (Active()) return;
    const std::int32_t value = AdapterTextToInt(text) + FMinValue;
    Write(value);
  }

  void StartEyedropper() override {
    StartMode(TControlEyedropMode::ceEyedropper, [this] {
      // The template argument must be this class and not the shared base, because the callback
      // casts to it and calls its Eyedropped.
      Eyedropper().StartEyedropper(TEyedropIntegerCallback(EyedropCallback<TAnimationOrdinalAdapter, std::int32_t>(Link())),
                                   FirstSource<IOrdinalValue>());
    });
  }
  void StartExplore() override {
    StartMode(TControlEyedropMode::ceExplore, [this] {
      Eyedropper().StartExplore(TEyedropIntegerCallback(EyedropCallback<TAnimationOrdinalAdapter, std::int32_t>(Link())),
                                FirstSource<IOrdinalValue>());
    });
  }
  void Eyedropped(TEyedropAction action, std::int32_t value) {
    HandleEyedrop(
        action, [&] { if (action == TEyedropAction::eaTrack) FTrackValue = value; }, [&] { Write(value); });
  }

 protected:
  bool IsAmbiguous() override {
    // Needs at least one source. The values are compared unshifted, which gives the same answer
    // because all sources share one FMinValue.
    const std::int32_t first = Source<IOrdinalValue>(0).Value();
    for (std::size_t i = 1; i < SourceCount(); ++i)
      if (Source<IOrdinalValue>(i).Value() != first) return true;
    return false;
  }

 private:
  void Write(std::int32_t value) {
    WriteSources([&](std::size_t i) { Source<IOrdinalValue>(i).SetValue(value); });
  }

  // One shift for all sources; the control's item 0 stands for this value.
  std::int32_t FMinValue = 0;
  std::int32_t FTrackValue = 0;
};

// Carries the value as text from source to control and back, so no digits change through a
// conversion to a binary number and no shift applies.
class TAnimationFloatAdapter : public TAnimationScalarAdapter, public IAnimationFloatAdapter {
 public:
  using TAnimationScalarAdapter::TAnimationScalarAdapter;

  void AddSource(TInterfacePtr<IFloatValue> source, std::uint32_t flags) override {
    AddSourceInterface(std::move(source), flags);
  }

  void GetText(std::string& text) override {
    IFloatValue* first = FirstSource<IFloatValue>();
    // Without sources the text is empty even while tracking; the tracked text comes before the
    // source's own.
    text = first == nullptr ? std::string() : Tracking() ? FTrackValue : first->Value();
  }
  bool IsValidText(const std::string& text) override {
    IFloatValue* first = FirstSource<IFloatValue>();
    // Only the first source is asked, though the text is then written to all of them.
    return first != nullptr && first->IsValidValue(text);
  }
  void SetText(const std::string& text) override {
    if (!Active()) Write(text);
  }

  void StartEyedropper() override {
    StartMode(TControlEyedropMode::ceEyedropper, [this] {
      // The eyedropper gets the first source as its starting object, but a pick reaches every
      // source through Write.
      Eyedropper().StartEyedropper(TEyedropFloatCallback(EyedropCallback<TAnimationFloatAdapter, TFloatValue*>(Link())),
                                   FirstSource<IFloatValue>());
    });
  }
  void StartExplore() override {
    StartMode(TControlEyedropMode::ceExplore, [this] {
      Eyedropper().StartExplore(TEyedropFloatCallback(EyedropCallback<TAnimationFloatAdapter, TFloatValue*>(Link())),
                                FirstSource<IFloatValue>());
    });
  }
  void Eyedropped(TEyedropAction action, TFloatValue* value) {
    // The text is copied before either lambda can run, so the pointer serves only for the null
    // test afterwards.
    const std::string text = value != nullptr ? value->Value() : std::string();
    HandleEyedrop(
        action, [&] { if (action == TEyedropAction::eaTrack) FTrackValue = text; },
        [&] { if (value != nullptr) Write(text); });
  }

 protected:
  // Texts compare character by character: 0.5 and 0.50 differ.
  bool IsAmbiguous() override {
    // A copy of the first text, compared with each further source; at least one source must exist.
    const std::string first = Source<IFloatValue>(0).Value();
    for (std::size_t i = 1; i < SourceCount(); ++i)
      if (Source<IFloatValue>(i).Value() != first) return true;
    return false;
  }

 private:
  void Write(const std::string& text) {
    WriteSources([&](std::size_t i) { Source<IFloatValue>(i).SetValue(text); });
  }

  // Read only while Tracking() holds, so a text left from an earlier mode does not show.
  std::string FTrackValue;
};

}  // namespace

TInterfacePtr<IAnimationOrdinalAdapter> CreateOrdinalAdapter(IAnimationScalarControl& control, QWidget* label) {
  TInterfacePtr<TAnimationOrdinalAdapter> adapter = MakeInterfaced<TAnimationOrdinalAdapter>(control, label);
  // The control takes its own reference here; without sources yet, GetText gives it an empty text.
  control.SetSubject(adapter);
  AddToCurrentAdapterGroup(adapter);
  return adapter;
}

TInterfacePtr<IAnimationFloatAdapter> CreateFloatAdapter(IAnimationScalarControl& control, QWidget* label) {
  TInterfacePtr<TAnimationFloatAdapter> adapter = MakeInterfaced<TAnimationFloatAdapter>(control, label);
  // Bound before any source exists, so until the first AddSource the text is empty and no text is
  // valid.
  control.SetSubject(adapter);
  AddToCurrentAdapterGroup(adapter);
  return adapter;
}

}  // namespace zt
