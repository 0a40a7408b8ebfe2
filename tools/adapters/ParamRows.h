#pragma once
// The rows of the formula parameter panel (FormulaInterface.h), one kind per parameter type: integer and float
// edits, enumeration and function combo boxes, the Boolean check box, the complex pair, the colour swatch and the
// heading with its fold button, caption, line and text. Every value row binds its control to the same parameter
// of every shown formula through an adapter, which does the editing (ambiguity, keys, animation menu, set to
// default, eyedropper, one undo step per edit); the rows create the controls, place them and feed the adapter.
//
// Heights at 96 DPI: 26 for edits and combo boxes, 22 Boolean, 52 complex, 26 colour, 30 plug-in, the heading's
// and the image's after layout. User-interface thread only.

#include <memory>

#include "tools/adapters/FormulaInterface.h"

class QComboBox;

namespace zt {

class TAdvBevel;
class TAnimationCheckBox;
class TAnimationColorSelector;
class TAnimationComboBox;
class TAnimationEdit;
class TAnimationImagEdit;
class TAnimationRealEdit;

// The kind's fixed height at 96 DPI; -1 when it is only known after layout.
int ParamRowHeight(TParamRowKind kind);
// A new row of the kind, its controls made.
std::unique_ptr<TParamInterface> CreateParamRow(TParamRowKind kind, TFormulaInterface& panel);

// The comma texts of the function and colour function lists (item index = value).
extern const char* const kFunctionItems;
extern const char* const kColorFunctionItems;

// A row with a label in the label column.
class TLabelInterface : public TParamInterface {
 public:
  TLabelInterface(TFormulaInterface& panel, TParamRowKind kind);
  void SetPosition(int top, int tabOrder) override;
  void Update(const std::vector<TParam*>& params, int indent) override;
  TAdvLabel& Label() const { return *FLabel; }

 protected:
  // The control SetPosition fits into the input column and gives the row's tab order.
  void SetInput(QWidget& input) { FInput = &input; }

 private:
  TAdvLabel* FLabel;
  QWidget* FInput = nullptr;
};

// Integer and float parameters.
class TEditInterface : public TLabelInterface {
 public:
  TEditInterface(TFormulaInterface& panel, TParamRowKind kind);
  void Update(const std::vector<TParam*>& params, int indent) override;
  TAnimationEdit& Input() const { return *FInput; }

 private:
  TAnimationEdit* FInput;
  TInterfacePtr<IAnimationOrdinalAdapter> FOrdinalAdapter;
  TInterfacePtr<IAnimationFloatAdapter> FFloatAdapter;
};

// Enumerated integers, functions and colour functions: the value is the item index.
class TComboBoxInterface : public TLabelInterface {
 public:
  TComboBoxInterface(TFormulaInterface& panel, TParamRowKind kind);
  void Update(const std::vector<TParam*>& params, int indent) override;
  TAnimationComboBox& Input() const { return *FInput; }

 private:
  TAnimationComboBox* FInput;
  TInterfacePtr<IAnimationOrdinalAdapter> FAdapter;
};

class TBoolInterface : public TParamInterface {
 public:
  explicit TBoolInterface(TFormulaInterface& panel);
  void SetPosition(int top, int tabOrder) override;
  void Update(const std::vector<TParam*>& params, int indent) override;
  TAnimationCheckBox& Check() const { return *FCheck; }

 private:
  TAnimationCheckBox* FCheck;
  TInterfacePtr<IAnimationOrdinalAdapter> FAdapter;
};

class TComplexInterface : public TParamInterface {
 public:
  explicit TComplexInterface(TFormulaInterface& panel);
  int GetTabStopCount() const override { return 2; }
  void SetPosition(int top, int tabOrder) override;
  void Update(const std::vector<TParam*>& params, int indent) override;
  TAnimationRealEdit& RealInput() const { return *FRealInput; }
  TAnimationImagEdit& ImagInput() const { return *FImagInput; }

 private:
  TAdvLabel* FRealLabel;
  TAdvLabel* FImagLabel;
  TAnimationRealEdit* FRealInput;
  TAnimationImagEdit* FImagInput;
  TInterfacePtr<IAnimationComplexAdapter> FAdapter;
};

class TColorInterface : public TLabelInterface {
 public:
  explicit TColorInterface(TFormulaInterface& panel);
  int GetTabStopCount() const override { return 0; }
  void SetPosition(int top, int tabOrder) override;
  void Update(const std::vector<TParam*>& params, int indent) override;
  TAnimationColorSelector& Selector() const { return *FSelector; }

 private:
  TAnimationColorSelector* FSelector;
  TInterfacePtr<IAnimationColorAdapter> FAdapter;
};

class THeadingInterface : public TParamInterface {
 public:
  explicit THeadingInterface(TFormulaInterface& panel);
  int GetTabStopCount() const override { return 0; }
  int GetDynamicHeight() const override;
  void SetPosition(int top, int tabOrder) override;
  void Update(const std::vector<TParam*>& params, int indent) override;
  TAdvLabel& CaptionLabel() const { return *FCaptionLabel; }
  TAdvLabel& TextLabel() const { return *FTextLabel; }
  TAdvBevel& Bevel() const { return *FBevel; }

 private:
  TAdvBevel* FBevel;
  TAdvLabel* FCaptionLabel;
  TAdvLabel* FTextLabel;
};

}  // namespace zt
