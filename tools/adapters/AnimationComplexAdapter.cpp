// The adapter of complex values: a real-part and an imaginary-part control with their labels, with the
// eyedropper and Explore mode for the first source.

#include <QPointer>
#include <QWidget>

#include "tools/adapters/AdapterControls.h"
#include "tools/adapters/AdapterSupport.h"
#include "tools/adapters/AnimationAdapter.h"
#include "values/ValueHolders.h"

namespace zt {

namespace {

// One adapter is the subject of both controls, and both parts travel as text from source to
// control and back. An edit of one part leaves the other part of each source alone, while a pick
// or SetText replaces both.
class TAnimationComplexAdapter : public TAnimationEyedropAdapter,
                                 public IAnimationComplexAdapter,
                                 public IAnimationComplexSubject,
                                 public IAnimationEyedropSubject {
 public:
  TAnimationComplexAdapter(IAnimationComplexControl& realControl, IAnimationComplexControl& imagControl,
                           QWidget* realLabel, QWidget* imagLabel)
      : FRealControl(realControl), FImagControl(imagControl), FRealLabel(realLabel), FImagLabel(imagLabel) {}

  void AddSource(TInterfacePtr<IComplexValue> source, std::uint32_t flags) override {
    AddSourceInterface(std::move(source), flags);
  }

  // Part picks among empty, tracked and source text; the member pointer and the tracked field must
  // name the same part, or the control would jump to the other part during tracking.
  void GetRealText(std::string& text) override { text = Part(&IComplexValue::RealValue, FTrackReal); }
  void GetImagText(std::string& text) override { text = Part(&IComplexValue::ImagValue, FTrackImag); }
  bool IsValidRealText(const std::string& text) override {
    IComplexValue* first = FirstSource<IComplexValue>();
    // The first source alone judges the text, though a write then goes to all of them. Without
    // sources no text is valid.
    return first != nullptr && first->IsValidRealValue(text);
  }
  bool IsValidImagText(const std::string& text) override {
    IComplexValue* first = FirstSource<IComplexValue>();
    return first != nullptr && first->IsValidImagValue(text);
  }
  void SetRealText(const std::string& text) override {
    // Writes the real part only, so sources that differ in the imaginary part keep that
    // difference: with 1, 2 and 3, 4 as real and imaginary parts, the text 5 gives 5, 2 and 5, 4.
    if (!Active()) WriteSources([&](std::size_t i) { Source<IComplexValue>(i).SetRealValue(text); });
  }
  void SetImagText(const std::string& text) override {
    if (!Active()) WriteSources([&](std::size_t i) { Source<IComplexValue>(i).SetImagValue(text); });
  }
  void SetText(const std::string& realText, const std::string& imagText) override {
    // Both parts go through a single WriteSources call and so share one update; SetRealText
    // followed by SetImagText would open two.
    if (!Active()) Write(realText, imagText);
  }

  void AbortEyedropper() override { AbortMode(); }
  void StartEyedropper() override {
    StartMode(TControlEyedropMode::ceEyedropper, [this] {
      Eyedropper().StartEyedropper(
          TEyedropComplexCallback(EyedropCallback<TAnimationComplexAdapter, TComplexValue*>(Link())),
          FirstSource<IComplexValue>());
    });
  }
  void StartExplore() override {
    // Differs from StartEyedropper in the mode and the eyedropper call; the results of both arrive
    // in Eyedropped.
    StartMode(TControlEyedropMode::ceExplore, [this] {
      Eyedropper().StartExplore(
          TEyedropComplexCallback(EyedropCallback<TAnimationComplexAdapter, TComplexValue*>(Link())),
          FirstSource<IComplexValue>());
    });
  }
  void Eyedropped(TEyedropAction action, TComplexValue* value) {
    // The texts are copied out before HandleEyedrop runs, so the lambdas work on these copies and
    // use the pointer for the null test only. A null value gives two empty texts.
    const std::string real = value != nullptr ? value->RealValue() : std::string();
    const std::string imag = value != nullptr ? value->ImagValue() : std::string();
    HandleEyedrop(
        action,
        [&] {
          // Calls with another action must not replace the tracked texts, as their value may be
          // null and would blank both fields.
          if (action != TEyedropAction::eaTrack) return;
          FTrackReal = real;
          FTrackImag = imag;
        },
        [&] {
          // Without this test a null value would write empty texts to every source.
          if (value != nullptr) Write(real, imag);
        });
  }

 protected:
  bool IsAmbiguous() override {
    IComplexValue& first = Source<IComplexValue>(0);
    // Copies of the first source's texts, taken once and compared with each further source. At
    // least one source must exist, since index 0 is read without a check.
    const std::string real = first.RealValue();
    const std::string imag = first.ImagValue();
    for (std::size_t i = 1; i < SourceCount(); ++i) {
      IComplexValue& source = Source<IComplexValue>(i);
      // One differing part is enough: 1, 2 against 1, 3 is ambiguous. The comparison is by text,
      // so 0.5 and 0.50 count as different.
      if (source.RealValue() != real || source.ImagValue() != imag) return true;
    }
    return false;
  }
  void RefreshControls() override {
    // This reference also holds the adapter through both SetSubject calls, even if a control lets
    // go of its earlier reference in between.
    const TInterfacePtr<IAnimationComplexSubject> self(this);
    if (IAnimationComplexControl* control = FRealControl.get()) control->SetSubject(self);
    if (IAnimationComplexControl* control = FImagControl.get()) control->SetSubject(self);
    EnableLabel(FRealLabel, SourceCount() > 0);
    EnableLabel(FImagLabel, SourceCount() > 0);
  }
  void ShowMode(bool active) override {
    // When no mode runs, ceOff is passed outright, so the controls do not depend on what Mode()
    // still returns.
    const TControlEyedropMode mode = active ? Mode() : TControlEyedropMode::ceOff;
    ShowEyedropMode(FRealControl.get(), mode);
    ShowEyedropMode(FImagControl.get(), mode);
  }

 private:
  std::string Part(std::string (IComplexValue::*part)(), const std::string& tracked) const {
    IComplexValue* first = FirstSource<IComplexValue>();
    // Order matters: no source gives an empty text even while tracking, then the tracked text
    // wins, and only then is the source asked through the member pointer.
    return first == nullptr ? std::string() : Tracking() ? tracked : (first->*part)();
  }
  void Write(const std::string& real, const std::string& imag) {
    WriteSources([&](std::size_t i) { Source<IComplexValue>(i).SetValue(real, imag); });
  }

  TWatchedControl<IAnimationComplexControl> FRealControl;
  TWatchedControl<IAnimationComplexControl> FImagControl;
  QPointer<QWidget> FRealLabel;
  QPointer<QWidget> FImagLabel;
  // Both track texts are set together by an eaTrack call and read only while Tracking() holds.
  std::string FTrackReal;
  std::string FTrackImag;
};

}  // namespace

TInterfacePtr<IAnimationComplexAdapter> CreateComplexAdapter(IAnimationComplexControl& realControl,
                                                             IAnimationComplexControl& imagControl,
                                                             QWidget* realLabel, QWidget* imagLabel) {
  TInterfacePtr<TAnimationComplexAdapter> adapter =
      MakeInterfaced<TAnimationComplexAdapter>(realControl, imagControl, realLabel, imagLabel);
  // Both controls get the same adapter, so a change made through one is seen by the other at the
  // next refresh.
  realControl.SetSubject(adapter);
  imagControl.SetSubject(adapter);
  AddToCurrentAdapterGroup(adapter);
  return adapter;
}

}  // namespace zt
