// The adapter over plain integers that its owner hands over one by one (the layer list's merge modes and the like):
// never animatable, and a write only calls the owner back.

#include <QPointer>
#include <QWidget>

#include "controls/animation/IntegerText.h"
#include "tools/adapters/AdapterControls.h"
#include "tools/adapters/AdapterSupport.h"

namespace zt {

namespace {

// Keeps no list of what the owner adds, just the first value and two flags: whether there was a
// value at all, and whether a later one differed. A written text goes to the callback and does not
// change the stored value, so the control's new value comes from the owner feeding the adapter
// again.
class TAnimationOrdinalDirectAdapter : public TInterfacedObject,
                                       public IAnimationOrdinalDirectAdapter,
                                       public IAnimationScalarSubject {
 public:
  TAnimationOrdinalDirectAdapter(IAnimationScalarControl& control, QWidget* label,
                                 TAnimationOrdinalDirectCallback callback, std::int32_t minValue,
                                 std::int32_t maxValue)
      : FCallback(std::move(callback)), FControl(control), FLabel(label), FMaxValue(maxValue), FMinValue(minValue) {}

  // IAnimationAdapter
  void BeginMultiUpdate() override {
    // Only the outermost begin clears; a nested one must keep the values gathered so far.
    if (FMultiUpdateCount == 0) Clear();
    ++FMultiUpdateCount;
  }
  void EndMultiUpdate() override {
    // Inner ends return here: at depth 2 the first end leaves 1 and does nothing, the second
    // reaches 0 and refreshes.
    if (--FMultiUpdateCount > 0) return;
    // Brings the count back to 0 after an end without a begin, which would otherwise leave -1 and
    // make the next begin skip its Clear.
    FMultiUpdateCount = 0;
    if (IAnimationScalarControl* control = FControl.get()) control->SetSubject(TInterfacePtr<IAnimationScalarSubject>(this));
    EnableLabel(FLabel, FIsEnabled);
  }
  // No listener is kept, because SetToDefault does nothing in this adapter.
  void SetSetToDefaultListener(ISetToDefaultListener*) override {}

  // IAnimationOrdinalDirectAdapter
  void Clear() override {
    // Resets the gathered values but neither the nesting count nor the control, which is told at
    // the next outermost EndMultiUpdate.
    FIsAmbiguous = false;
    FIsEnabled = false;
    FValue = 0;
  }
  void AddValue(std::int32_t value) override {
    // A lone call replaces all earlier values: the begin clears, the inner call runs at depth 1
    // and stores the value, and the end refreshes the control.
    if (FMultiUpdateCount == 0) {
      BeginMultiUpdate();
      AddValue(value);
      EndMultiUpdate();
      return;
    }
    // FIsEnabled also means that a value was stored, so 0 is a usable first value. Adding 3, 3 and
    // 5 keeps 3 and turns ambiguous at the 5; the flag then stays until Clear.
    if (!FIsEnabled) {
      FIsEnabled = true;
      FValue = value;
    } else if (value != FValue) {
      FIsAmbiguous = true;
    }
  }

  // IAnimationSubject
  bool GetIsKeyFrame() override { return false; }
  // Only these two flags can be set, so the control is never told of keys or of a modified value.
  TAnimationSubjectState GetState() override {
    TAnimationSubjectState state;
    if (FIsEnabled) state.Include(TAnimationSubjectStateFlag::ssEnabled);
    if (FIsAmbiguous) state.Include(TAnimationSubjectStateFlag::ssAmbiguous);
    return state;
  }
  void GoToNextKey() override {}
  void GoToPreviousKey() override {}
  void SetIsKeyFrame(bool) override {}
  void SetToDefault() override {}

  // IAnimationScalarSubject
  void GetText(std::string& text) override { text = FIsEnabled ? std::to_string(FValue) : std::string(); }
  bool IsValidText(const std::string& text) override {
    const std::optional<std::int32_t> value = ParseInt32Text(text);
    // Both limits are inclusive: with 0 and 15, the text 15 passes and 16 fails, as does text that
    // is no integer. FMinValue is only a limit here; the text is not shifted by it.
    return value && *value >= FMinValue && *value <= FMaxValue;
  }
  void SetText(const std::string& text) override {
    // The range is not checked here; callers ask IsValidText first if they need it.
    const std::int32_t value = AdapterTextToInt(text);
    if (FCallback) FCallback(*this, value);
  }

 private:
  TAnimationOrdinalDirectCallback FCallback;
  TWatchedControl<IAnimationScalarControl> FControl;
  QPointer<QWidget> FLabel;
  bool FIsAmbiguous = false;
  bool FIsEnabled = false;
  std::int32_t FMaxValue;
  std::int32_t FMinValue;
  int FMultiUpdateCount = 0;
  std::int32_t FValue = 0;
};

}  // namespace

TInterfacePtr<IAnimationOrdinalDirectAdapter> CreateOrdinalDirectAdapter(IAnimationScalarControl& control,
                                                                         QWidget* label,
                                                                         TAnimationOrdinalDirectCallback callback,
                                                                         std::int32_t minValue,
                                                                         std::int32_t maxValue) {
  TInterfacePtr<TAnimationOrdinalDirectAdapter> adapter =
      MakeInterfaced<TAnimationOrdinalDirectAdapter>(control, label, std::move(callback), minValue, maxValue);
  // No value was added yet, so GetState reports the adapter as not enabled and GetText gives an
  // empty text.
  control.SetSubject(adapter);
  AddToCurrentAdapterGroup(adapter);
  return adapter;
}

}  // namespace zt
