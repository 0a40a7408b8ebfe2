#pragma once
// Adapters bind one animated control of a tool window (and the label in front of it) to one value of every
// selected object at once: the same formula parameter of all selected layers, the merge mode of all selected
// layers, the value a timeline key editor edits. The control talks to its adapter only, through the subject
// interfaces of controls/animation/AnimationSubject.h. Reads come from the first source, with the ambiguity flag when
// the sources differ; every write goes to all sources inside one update of the active document, so that one edit
// is one undo step whatever the number of selected objects.
//
// Ownership: adapters are counted. A control keeps its adapter alive (as its subject); the owner and the group
// hold further references. An adapter does not hold its sources: they belong to the document's objects, are
// valid only until the owner's next refresh (which every change of the document brings), and the next refresh
// drops them without touching them, so an object deleted meanwhile is never reached; controls and labels it only
// watches.
//
// An owner creates its adapters between BeginAdapterGroup and SetCurrentAdapterGroup(nullptr) and, on every
// change of the document, the selection or the frame, re-feeds them: group BeginMultiUpdate, AddSource for every
// selected object, group EndMultiUpdate (also when the refresh fails).
//
// User-interface thread only.

#include <cstdint>
#include <functional>

#include "controls/animation/AnimationSubject.h"
#include "foundation/Interface.h"

class QWidget;

namespace zt {

class IColorValue;
class IComplexValue;
class IFloatValue;
class IOrdinalValue;

// Who performs SetToDefault for an adapter (the parameter rows).
class ISetToDefaultListener {
 public:
  virtual void SetToDefault() = 0;

 protected:
  ~ISetToDefaultListener() = default;
};

// The flags of AddSource.
enum TAdapterSourceFlag : std::uint32_t {
  // The source's object is switched off (a disabled formula parameter).
  kSourceDisabled = 1,
  // The source's value differs from its default.
  kSourceModified = 2,
};

class IAnimationAdapter : public virtual IInterface {
 public:
  // Nested; the first begin drops the sources, the last end gathers the state and refreshes the control.
  virtual void BeginMultiUpdate() = 0;
  virtual void EndMultiUpdate() = 0;
  // Not counted; nullptr removes it.
  virtual void SetSetToDefaultListener(ISetToDefaultListener* listener) = 0;

 protected:
  ~IAnimationAdapter() = default;
};

// A lone AddSource (outside a multi-update) replaces all sources by this one; a null source adds nothing.
class IAnimationOrdinalAdapter : public virtual IAnimationAdapter {
 public:
  // MinValue (0 or more) is the value the control shows as 0; the last call wins.
  virtual void AddSource(TInterfacePtr<IOrdinalValue> source, std::uint32_t flags, std::int32_t minValue) = 0;

 protected:
  ~IAnimationOrdinalAdapter() = default;
};

class IAnimationFloatAdapter : public virtual IAnimationAdapter {
 public:
  virtual void AddSource(TInterfacePtr<IFloatValue> source, std::uint32_t flags) = 0;

 protected:
  ~IAnimationFloatAdapter() = default;
};

class IAnimationComplexAdapter : public virtual IAnimationAdapter {
 public:
  virtual void AddSource(TInterfacePtr<IComplexValue> source, std::uint32_t flags) = 0;

 protected:
  ~IAnimationComplexAdapter() = default;
};

class IAnimationColorAdapter : public virtual IAnimationAdapter {
 public:
  virtual void AddSource(TInterfacePtr<IColorValue> source, std::uint32_t flags) = 0;

 protected:
  ~IAnimationColorAdapter() = default;
};

// Plain integers handed over one by one; never animatable, writes go to the owner's callback.
class IAnimationOrdinalDirectAdapter : public virtual IAnimationAdapter {
 public:
  virtual void Clear() = 0;
  virtual void AddValue(std::int32_t value) = 0;

 protected:
  ~IAnimationOrdinalDirectAdapter() = default;
};

// The adapters of one tool window, page or editor, begun and ended together.
class IAnimationAdapterGroup : public virtual IInterface {
 public:
  virtual void BeginMultiUpdate() = 0;
  virtual void EndMultiUpdate() = 0;
  virtual void Add(TInterfacePtr<IAnimationAdapter> adapter) = 0;
  virtual void Remove(IAnimationAdapter* adapter) = 0;

 protected:
  ~IAnimationAdapterGroup() = default;
};

// The owner applies Value and brackets its own update.
using TAnimationOrdinalDirectCallback = std::function<void(IAnimationOrdinalDirectAdapter& sender, std::int32_t value)>;

// A new group, which becomes the current group: the factories add every adapter they make to it.
TInterfacePtr<IAnimationAdapterGroup> BeginAdapterGroup();
// Owners call it with nullptr once all their adapters exist.
void SetCurrentAdapterGroup(TInterfacePtr<IAnimationAdapterGroup> group);
TInterfacePtr<IAnimationAdapterGroup> CurrentAdapterGroup();

// Each factory hands the new adapter to its control(s) as subject at once (the control stays disabled until
// sources arrive). Labels may be nullptr.
TInterfacePtr<IAnimationOrdinalAdapter> CreateOrdinalAdapter(IAnimationScalarControl& control, QWidget* label);
TInterfacePtr<IAnimationOrdinalDirectAdapter> CreateOrdinalDirectAdapter(IAnimationScalarControl& control,
                                                                         QWidget* label,
                                                                         TAnimationOrdinalDirectCallback callback,
                                                                         std::int32_t minValue,
                                                                         std::int32_t maxValue);
TInterfacePtr<IAnimationFloatAdapter> CreateFloatAdapter(IAnimationScalarControl& control, QWidget* label);
TInterfacePtr<IAnimationComplexAdapter> CreateComplexAdapter(IAnimationComplexControl& realControl,
                                                             IAnimationComplexControl& imagControl,
                                                             QWidget* realLabel, QWidget* imagLabel);
TInterfacePtr<IAnimationColorAdapter> CreateColorAdapter(IAnimationColorControl& control, QWidget* label);

}  // namespace zt
