#pragma once
// The editors the Timeline's bar hosts (see TimelineBar.h). Each makes its controls on the bar, left to right, and
// binds them through adapters to every selected row or key at once: frame, curves, begin and end through direct
// adapters whose changes the editor applies itself (ApplyChange: the bar's OnUpdating, every row, every key, the
// bar's OnUpdate), values through the value kind's ordinary adapter with the keys as sources.
//
// Ownership: the bar owns the editor; the editor owns its controls (children of the bar, hidden and handed to the
// event loop for deletion when the editor goes, as one of them may be the sender of the change that replaced it)
// and its adapter group. Main thread only.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Interface.h"
#include "tools/adapters/AnimationAdapters.h"
#include "tools/animation/TimelineBar.h"

class QToolButton;

namespace zt {

class IAnimationKey;
class TAdvLabel;
class TAnimationCheckBox;
class TAnimationColorSelector;
class TAnimationComboBox;
class TAnimationEdit;
class TAnimationImagEdit;
class TAnimationRealEdit;
class TTimelineNode;

// Up and down buttons beside an edit: a click steps the number in the edit and commits it as if it had been typed.
class TTimelineUpDown : public QWidget {
 public:
  static constexpr int kMin = -32768;
  static constexpr int kMax = 32767;

  TTimelineUpDown(TAnimationEdit& edit, QWidget* parent);
  int Position() const { return FPosition; }
  void SetPosition(int value);
  // Enabled like the edit; an integer in the edit becomes the position.
  void Sync();
  void Step(int delta);
  QToolButton& UpButton() const { return *FUp; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TAnimationEdit& FEdit;
  int FPosition = 0;
  QToolButton* FUp;
  QToolButton* FDown;
};

class TTimelineEditor {
 public:
  TTimelineEditor(const TTimelineEditor&) = delete;
  TTimelineEditor& operator=(const TTimelineEditor&) = delete;
  virtual ~TTimelineEditor();

  virtual TTimelineEditorKind Kind() const = 0;
  // Places the controls that follow the bar's width.
  virtual void Resize() {}
  // Reads the selected rows and keys into the adapters.
  virtual void Update();

  // The editor of Kind on Bar, with its group current only while it is made.
  static std::unique_ptr<TTimelineEditor> Create(TTimelineEditorKind kind, TTimelineBar& bar);

 protected:
  explicit TTimelineEditor(TTimelineBar& bar);

  // A direct adapter's new value, applied to one selected row or key.
  virtual void ApplyToKey(IAnimationOrdinalDirectAdapter& /*adapter*/, IAnimationKey& /*key*/, int /*value*/) {}
  virtual void ApplyToNode(IAnimationOrdinalDirectAdapter& /*adapter*/, TTimelineNode& /*node*/, int /*value*/) {}
  virtual void UpdateFromKey(IAnimationKey& /*key*/) {}
  virtual void UpdateFromNode(TTimelineNode& /*node*/) {}
  // After the editor was made and its group is no longer current.
  virtual void Created() {}

  // A direct adapter over Control whose changes go to every selected row and key.
  TInterfacePtr<IAnimationOrdinalDirectAdapter> CreateDirectAdapter(IAnimationScalarControl& control, QWidget* label,
                                                                    std::int32_t minValue, std::int32_t maxValue);
  void ApplyChange(IAnimationOrdinalDirectAdapter& adapter, std::int32_t value);

  // Controls on the bar, owned by the editor; positions are at 96 DPI.
  template <class TControl>
  TControl* CreateControl(TControl* control, int left, int width) {
    Place(*control, left, kControlTop, width, kControlHeight);
    return control;
  }
  TAdvLabel* CreateLabel(int left, int width, const char* caption, QWidget* focusControl);
  TTimelineUpDown* CreateUpDown(TAnimationEdit& edit);
  // Drops a control made earlier (replaced by another one).
  static void FreeControl(QWidget* control);
  // Takes Control into the editor's and shows it on the bar, at 96-DPI coordinates.
  void Place(QWidget& control, int left, int top, int width, int height);
  void Own(QWidget& control);

  TTimelineBar& Bar() const { return FBar; }
  IAnimationAdapterGroup& Group() const { return *FGroup; }
  // The first selected row (every selected key's row is selected too).
  TTimelineNode* FirstNode() const { return FBar.NodeCount() > 0 ? &FBar.Node(0) : nullptr; }

  static constexpr int kControlTop = 4;
  static constexpr int kControlHeight = 21;

 private:
  // Gives every label the room up to the control right of it, and where its text needs more, moves that control
  // and the ones after it to the right by as much.
  void FitLabels();
  // The left edge of Control, or of its indicator where that stands left of it.
  int LeftWithIndicator(QWidget& control) const;

  TTimelineBar& FBar;
  TInterfacePtr<IAnimationAdapterGroup> FGroup;
  std::vector<QPointer<QWidget>> FControls;
};

// Begin and end frames of the selected rows, and the exponential interpolation of the values among them.
class TTimelineRangeEditor : public TTimelineEditor {
 public:
  explicit TTimelineRangeEditor(TTimelineBar& bar);
  TTimelineEditorKind Kind() const override { return TTimelineEditorKind::ekRange; }
  void Update() override;

  TAnimationEdit& BeginEdit() const { return *FBeginEdit; }
  TAnimationEdit& EndEdit() const { return *FEndEdit; }
  TAnimationCheckBox& ExpCheck() const { return *FExpCheck; }

 protected:
  void ApplyToNode(IAnimationOrdinalDirectAdapter& adapter, TTimelineNode& node, int value) override;
  void UpdateFromNode(TTimelineNode& node) override;

 private:
  TInterfacePtr<IAnimationOrdinalDirectAdapter> FBeginAdapter;
  TAnimationEdit* FBeginEdit;
  TTimelineUpDown* FBeginUpDown;
  TInterfacePtr<IAnimationOrdinalDirectAdapter> FEndAdapter;
  TAnimationEdit* FEndEdit;
  TTimelineUpDown* FEndUpDown;
  TInterfacePtr<IAnimationOrdinalDirectAdapter> FExpAdapter;
  TAnimationCheckBox* FExpCheck;
};

// Frame and curves of the selected keys; the key-only editor shows no more.
class TTimelineKeyEditor : public TTimelineEditor {
 public:
  explicit TTimelineKeyEditor(TTimelineBar& bar);
  TTimelineEditorKind Kind() const override { return TTimelineEditorKind::ekKeyOnly; }
  void Resize() override;
  void Update() override;

  TAnimationEdit& FrameEdit() const { return *FFrameEdit; }
  TTimelineUpDown& FrameUpDown() const { return *FFrameUpDown; }
  TAnimationComboBox& LeftInput() const { return *FLeftInput; }
  TAnimationComboBox& RightInput() const { return *FRightInput; }

 protected:
  void ApplyToKey(IAnimationOrdinalDirectAdapter& adapter, IAnimationKey& key, int value) override;
  void UpdateFromKey(IAnimationKey& key) override;
  void Created() override;

  TAdvLabel& ValueLabel() const { return *FValueLabel; }
  // The space between the curve lists that value controls fill, in the bar's pixels.
  int ValueLeft() const;
  int ValueWidth() const;
  // Puts Control in the tab order before the right curve list, which comes last.
  void PlaceBeforeRightCurve(QWidget& control);

 private:
  TInterfacePtr<IAnimationOrdinalDirectAdapter> FFrameAdapter;
  TAnimationEdit* FFrameEdit;
  TTimelineUpDown* FFrameUpDown;
  TAdvLabel* FValueLabel;
  TInterfacePtr<IAnimationOrdinalDirectAdapter> FLeftAdapter;
  TAnimationComboBox* FLeftInput;
  TInterfacePtr<IAnimationOrdinalDirectAdapter> FRightAdapter;
  TAnimationComboBox* FRightInput;
};

using TTimelineKeyOnlyEditor = TTimelineKeyEditor;

// A value control between the curve lists, remade when it no longer fits the first selected row: a list of the
// row's enumeration, or an edit.
class TTimelineScalarEditor : public TTimelineKeyEditor {
 public:
  using TTimelineKeyEditor::TTimelineKeyEditor;
  void Resize() override;
  void Update() override;
  // The list or edit; nullptr before the first update.
  QWidget* ValueCtrl() const { return FValueCtrl; }

 protected:
  // Makes the value control (a list when Enumeration is set) and binds the editor's adapter to it.
  virtual void CreateValueControl(const std::vector<std::string>* enumeration) = 0;
  // Replaces the value control by Control.
  void SetValueControl(QWidget* control);

 private:
  void EnsureValueControl();

  QWidget* FValueCtrl = nullptr;
};

class TTimelineOrdinalEditor : public TTimelineScalarEditor {
 public:
  using TTimelineScalarEditor::TTimelineScalarEditor;

 protected:
  void CreateValueControl(const std::vector<std::string>* enumeration) override;
  void UpdateFromKey(IAnimationKey& key) override;

 private:
  TInterfacePtr<IAnimationOrdinalAdapter> FAdapter;
};

class TTimelineIntEditor : public TTimelineOrdinalEditor {
 public:
  using TTimelineOrdinalEditor::TTimelineOrdinalEditor;
  TTimelineEditorKind Kind() const override { return TTimelineEditorKind::ekInt; }
};

class TTimelineEnumEditor : public TTimelineOrdinalEditor {
 public:
  using TTimelineOrdinalEditor::TTimelineOrdinalEditor;
  TTimelineEditorKind Kind() const override { return TTimelineEditorKind::ekEnum; }
};

class TTimelineFloatEditor : public TTimelineScalarEditor {
 public:
  using TTimelineScalarEditor::TTimelineScalarEditor;
  TTimelineEditorKind Kind() const override { return TTimelineEditorKind::ekFloat; }

 protected:
  void CreateValueControl(const std::vector<std::string>* enumeration) override;
  void UpdateFromKey(IAnimationKey& key) override;

 private:
  TInterfacePtr<IAnimationFloatAdapter> FAdapter;
};

class TTimelineBoolEditor : public TTimelineKeyEditor {
 public:
  explicit TTimelineBoolEditor(TTimelineBar& bar);
  TTimelineEditorKind Kind() const override { return TTimelineEditorKind::ekBool; }
  void Resize() override;
  void Update() override;
  TAnimationCheckBox& Check() const { return *FCheck; }

 protected:
  void UpdateFromKey(IAnimationKey& key) override;

 private:
  TAnimationCheckBox* FCheck;
  TInterfacePtr<IAnimationOrdinalAdapter> FAdapter;
};

class TTimelineComplexEditor : public TTimelineKeyEditor {
 public:
  explicit TTimelineComplexEditor(TTimelineBar& bar);
  TTimelineEditorKind Kind() const override { return TTimelineEditorKind::ekComplex; }
  void Resize() override;
  TAnimationRealEdit& RealEdit() const { return *FRealEdit; }
  TAnimationImagEdit& ImagEdit() const { return *FImagEdit; }

 protected:
  void UpdateFromKey(IAnimationKey& key) override;

 private:
  TAnimationRealEdit* FRealEdit;
  TAnimationImagEdit* FImagEdit;
  TInterfacePtr<IAnimationComplexAdapter> FAdapter;
};

// The swatch opens the colour picker (its accelerator too), without a preview in the document.
class TTimelineColorEditor : public TTimelineKeyEditor {
 public:
  explicit TTimelineColorEditor(TTimelineBar& bar);
  TTimelineEditorKind Kind() const override { return TTimelineEditorKind::ekColor; }
  void Resize() override;
  TAnimationColorSelector& Selector() const { return *FSelector; }

 protected:
  void UpdateFromKey(IAnimationKey& key) override;

 private:
  TAnimationColorSelector* FSelector;
  TInterfacePtr<IAnimationColorAdapter> FAdapter;
};

}  // namespace zt
