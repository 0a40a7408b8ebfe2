#pragma once
// How an animated control talks to the parameter it shows. The control never touches the animation model: it is
// bound to a subject, which stands for the parameter of every selected layer at once, answers what the control
// shows (text, state, key at the current frame) and takes the user's edits. The tool windows' adapters implement
// the subjects and bind the control again with the same subject after every change of the values behind it.
//
// Subjects are counted (TInterfacePtr); the controls implement their interfaces without counting (AddRef and
// Release answer -1) and are found with dynamic_cast.
//
// Other places name some of these calls differently: GetText is also called GetValue, SetIsKeyFrame
// SetIsKeyAtFrame, StartEyedropper Eyedropper, GetIsKeyFrame GetIsKeyAtFrame. The names here hold.
//
// The objects all animated controls share (the indicator images, the animation menu, the eyedrop bar) are made
// together on the first use of any of them once the application exists, and freed in reverse order with it.
//
// User-interface thread only.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "controls/widgets/EditMenu.h"
#include "foundation/Color.h"
#include "foundation/Interface.h"

class QKeyEvent;
class QWidget;

namespace zt {

enum class TAnimationSubjectStateFlag : std::uint16_t {
  ssEnabled,
  ssAnimated,
  ssRecording,
  ssCanGoToPreviousKey,
  ssCanGoToNextKey,
  ssAnimatable,
  ssAmbiguous,
  ssCanSetToDefault,
  ssModifiedParameterValue,
};

// A set of state flags kept as a 16-bit word: bit n is the flag with ordinal n.
class TAnimationSubjectState {
 public:
  constexpr TAnimationSubjectState() = default;
  constexpr TAnimationSubjectState(std::initializer_list<TAnimationSubjectStateFlag> flags) {
    for (TAnimationSubjectStateFlag flag : flags) FBits |= Bit(flag);
  }
  static constexpr TAnimationSubjectState FromWord(std::uint16_t word) {
    TAnimationSubjectState state;
    state.FBits = word;
    return state;
  }
  constexpr std::uint16_t Word() const { return FBits; }
  constexpr bool Contains(TAnimationSubjectStateFlag flag) const { return (FBits & Bit(flag)) != 0; }
  constexpr TAnimationSubjectState& Include(TAnimationSubjectStateFlag flag) {
    FBits |= Bit(flag);
    return *this;
  }
  constexpr TAnimationSubjectState& Exclude(TAnimationSubjectStateFlag flag) {
    FBits &= static_cast<std::uint16_t>(~Bit(flag));
    return *this;
  }
  friend constexpr bool operator==(TAnimationSubjectState, TAnimationSubjectState) = default;

 private:
  static constexpr std::uint16_t Bit(TAnimationSubjectStateFlag flag) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(flag));
  }
  std::uint16_t FBits = 0;
};

enum class TAnimationIndicatorState { isOff, isAnimated, isKeyFrame };
enum class TAnimationIndicatorPosition { ipLeft, ipRight };
enum class TControlEyedropMode { ceOff, ceEyedropper, ceExplore };

// ---- Subjects ----

class IAnimationSubject : public virtual IInterface {
 public:
  // Whether the parameter has a key at the current frame.
  virtual bool GetIsKeyFrame() = 0;
  virtual TAnimationSubjectState GetState() = 0;
  // Move the document's current frame to the parameter's next or previous key.
  virtual void GoToNextKey() = 0;
  virtual void GoToPreviousKey() = 0;
  // True inserts a key holding the current value at the current frame; false removes the key there.
  virtual void SetIsKeyFrame(bool value) = 0;
  virtual void SetToDefault() = 0;

 protected:
  ~IAnimationSubject() = default;
};

// Float, integer and enumerated parameters and flags: an enumeration's text is the item index, a flag's "0" or "1".
class IAnimationScalarSubject : public virtual IAnimationSubject {
 public:
  virtual void GetText(std::string& text) = 0;
  virtual bool IsValidText(const std::string& text) = 0;
  // Commits Text as the new value of every selected layer.
  virtual void SetText(const std::string& text) = 0;

 protected:
  ~IAnimationScalarSubject() = default;
};

class IAnimationComplexSubject : public virtual IAnimationSubject {
 public:
  virtual void GetImagText(std::string& text) = 0;
  virtual void GetRealText(std::string& text) = 0;
  virtual bool IsValidImagText(const std::string& text) = 0;
  virtual bool IsValidRealText(const std::string& text) = 0;
  // Commit one part and keep the other.
  virtual void SetImagText(const std::string& text) = 0;
  virtual void SetRealText(const std::string& text) = 0;
  // Commits both parts in one change.
  virtual void SetText(const std::string& realText, const std::string& imagText) = 0;

 protected:
  ~IAnimationComplexSubject() = default;
};

class IAnimationColorSubject : public virtual IAnimationSubject {
 public:
  // Ends this subject's running colour eyedropper.
  virtual void AbortEyedropper() = 0;
  virtual TColor GetColor() = 0;
  // 0..255.
  virtual std::int32_t GetOpacity() = 0;
  virtual void SetColor(TColor color, std::int32_t opacity) = 0;
  virtual void StartEyedropper() = 0;

 protected:
  ~IAnimationColorSubject() = default;
};

// A scalar or complex subject that also implements this one supports the eyedropper and Explore mode.
class IAnimationEyedropSubject : public virtual IInterface {
 public:
  // Ends the subject's running eyedropper or Explore mode.
  virtual void AbortEyedropper() = 0;
  virtual void StartExplore() = 0;
  virtual void StartEyedropper() = 0;

 protected:
  ~IAnimationEyedropSubject() = default;
};

// ---- Controls ----
// SetSubject binds the control and refreshes it; nullptr unbinds.

class IAnimationControl : public virtual IInterface {
 public:
  virtual void GetSubject(TInterfacePtr<IAnimationSubject>& subject) = 0;

 protected:
  ~IAnimationControl() = default;
};

class IAnimationScalarControl : public virtual IAnimationControl {
 public:
  virtual void SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) = 0;

 protected:
  ~IAnimationScalarControl() = default;
};

class IAnimationComplexControl : public virtual IAnimationControl {
 public:
  virtual void SetSubject(TInterfacePtr<IAnimationComplexSubject> subject) = 0;

 protected:
  ~IAnimationComplexControl() = default;
};

class IAnimationColorControl : public virtual IAnimationControl {
 public:
  virtual void SetEyedropping(bool value) = 0;
  virtual void SetSubject(TInterfacePtr<IAnimationColorSubject> subject) = 0;

 protected:
  ~IAnimationColorControl() = default;
};

// The edits and the combo box.
class IAnimationEyedropControl : public virtual IInterface {
 public:
  // Toggle Explore mode or the eyedropper for the control's subject.
  virtual void Explore() = 0;
  virtual void Eyedropper() = 0;
  // Whether the control offers both.
  virtual bool GetEyedropEnabled() = 0;
  virtual TControlEyedropMode GetEyedropMode() = 0;
  // Set by the adapter when a mode starts or ends for its subject.
  virtual void SetEyedropMode(TControlEyedropMode mode) = 0;

 protected:
  ~IAnimationEyedropControl() = default;
};

// ---- Clipboard ----

// The application's clipboard service as the animated controls see it.
class IAnimationClipboardManager : public IAdvClipboardManager {
 public:
  virtual bool CanPasteColor() = 0;
  virtual bool CanPasteComplex() = 0;
  // A control has just put a colour or a complex number on the clipboard.
  virtual void ColorCopied() = 0;
  virtual void ComplexCopied() = 0;
};

// Registers Manager for the edits as well (RegisterAdvClipboardManager) and keeps it for the animated controls.
// The reference is released when the application ends.
void RegisterAnimationClipboardManager(std::shared_ptr<IAnimationClipboardManager> manager);
// The registered manager, or nullptr.
IAnimationClipboardManager* AnimationClipboardManager();

// With a subject: Control is enabled with ssEnabled and its font bold with ssModifiedParameterValue.
// Nothing without one.
void ApplySubjectState(QWidget& control, IAnimationSubject* subject);

// Whether Event is Key typed with exactly Ctrl and Shift held: the animated controls' shortcuts.
bool IsAnimationShortcut(const QKeyEvent& event, int key);
// Ctrl+Shift+K: the key at the current frame on or off. Nothing without a subject.
void ToggleKeyFrame(IAnimationSubject* subject);
// Ctrl+Shift+E (Eyedropper) and Ctrl+Shift+X (Explore) on Control, after the control's own key handling; the
// event is accepted then, so it does not go on to the parent.
void HandleEyedropShortcuts(IAnimationEyedropControl& control, QKeyEvent& event);
// What Explore and Eyedropper do for a control in Current mode: end Wanted when it runs, otherwise start it.
// Nothing when the subject offers no modes (nullptr).
void ToggleEyedropMode(IAnimationEyedropSubject* subject, TControlEyedropMode current, TControlEyedropMode wanted);

}  // namespace zt
