#pragma once
// Formula parameter values: one animated value per declared parameter of a formula, coloring, transformation or
// class, as the parameter panel edits it, parameter text stores it and compiled code reads it. A class parameter
// selects a class and holds the values of that class's parameters in a nested list.
//
// Ownership: a TParamList owns its parameters; a parameter owns its value (a reference to the animated value,
// whose owner it is) and its default, never its declaration, which the declaration list owns and which must
// outlive it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula/parameters/ParamInfo.h"
#include "formula/language/ParserListener.h"
#include "values/AnimatedFloat.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {

class TConstant;
class TEmbeddedEntryWriter;
class TParamList;

enum TParamAssignOption : std::uint8_t { poAssignKeys };
using TParamAssignOptions = TFlagSet<TParamAssignOption>;

// A change of a list's parameters, described by a text (the parameter's caption by default).
using TParamChangeEvent = std::function<void(TParamList* sender, const std::string& description)>;

class TParam : public TAnimationOwner {
 public:
  TParam(TParamList& list, TParamInfo& info);

  // The compiled default; the value follows it while it was never set.
  void AssignDefault(const TConstant* constant);
  // Takes Source's value (with its keys under poAssignKeys) when it is of the same kind.
  virtual void AssignValue(TParam& source, TParamAssignOptions options, IParserListener* parserListener);
  virtual bool IsDefault() = 0;
  virtual void LoadDefault() = 0;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  bool Initialized() const { return FInitialized; }
  TParamInfo& Info() const { return FInfo; }
  TVariableType Specifier() const { return FSpecifier; }
  // The animated value; nil for a heading.
  IInterface* ValueInterface() const { return FValueInterface.get(); }
  TParamList& List() const { return FList; }

  // IAnimationOwner: a value that is about to change has been set; a change is reported to the list.
  void ValueChanging(IInterface* obj) override;
  void ValueChanged(IInterface* obj) override;

 protected:
  virtual void AssignDefaultConstant(const TConstant& constant);
  void SetValueInterface(TInterfacePtr<IInterface> value) { FValueInterface = std::move(value); }
  // Reports a change to the list, described by the caption.
  void Changed();

 private:
  bool FEnabled = true;
  TParamInfo& FInfo;
  bool FInitialized = false;
  TParamList& FList;
  TVariableType FSpecifier;
  TInterfacePtr<IInterface> FValueInterface;
  bool FVisible = true;
};

// A parameter the panel shows expanded or collapsed.
class TExpandingParam : public TParam {
 public:
  TExpandingParam(TParamList& list, TExpandingParamInfo& info);
  void AssignValue(TParam& source, TParamAssignOptions options, IParserListener* parserListener) override;
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool value) { FExpanded = value; }

 private:
  bool FExpanded;
};

class TBoolParam : public TParam {
 public:
  TBoolParam(TParamList& list, TBoolParamInfo& info);
  bool IsDefault() override { return (FValue->Value() != 0) == FDefault; }
  void LoadDefault() override { FValue->SetValue(FDefault ? 1 : 0); }
  IOrdinalValue& Value() { return *FValue; }

 protected:
  void AssignDefaultConstant(const TConstant& constant) override;

 private:
  bool FDefault;
  TInterfacePtr<IOrdinalValue> FValue;
};

class TIntParam : public TParam {
 public:
  TIntParam(TParamList& list, TIntParamInfo& info);
  bool IsDefault() override { return FValue->Value() == FDefault; }
  void LoadDefault() override { FValue->SetValue(FDefault); }
  IOrdinalValue& Value() { return *FValue; }

 protected:
  void AssignDefaultConstant(const TConstant& constant) override;

 private:
  std::int32_t FDefault;
  TInterfacePtr<IOrdinalValue> FValue;
};

class TFloatParam : public TParam {
 public:
  TFloatParam(TParamList& list, TFloatParamInfo& info);
  // The texts compare exactly: "0.10" is not the default "0.1".
  bool IsDefault() override { return FValue->Value() == FDefault.Value(); }
  void LoadDefault() override { FValue->SetValue(FDefault.Value()); }
  IAnimatedFloatValue& Value() { return *FValue; }
  TFloatValue& Default() { return FDefault; }

 protected:
  void AssignDefaultConstant(const TConstant& constant) override;

 private:
  TFloatValue FDefault;
  TInterfacePtr<IAnimatedFloatValue> FValue;
};

class TComplexParam : public TParam {
 public:
  TComplexParam(TParamList& list, TComplexParamInfo& info);
  bool IsDefault() override;
  void LoadDefault() override { FValue->SetValue(FDefault.RealValue(), FDefault.ImagValue()); }
  IComplexValue& Value() { return *FValue; }
  TComplexValue& Default() { return FDefault; }

 protected:
  void AssignDefaultConstant(const TConstant& constant) override;

 private:
  TComplexValue FDefault;
  TInterfacePtr<IComplexValue> FValue;
};

class TColorParam : public TParam {
 public:
  TColorParam(TParamList& list, TColorParamInfo& info);
  bool IsDefault() override { return FValue->Value().Value() == FDefault.Value(); }
  void LoadDefault() override { FValue->SetValue(FDefault); }
  IColorValue& Value() { return *FValue; }

 protected:
  void AssignDefaultConstant(const TConstant& constant) override;

 private:
  TRGBAColor FDefault;
  TInterfacePtr<IColorValue> FValue;
};

// The names a function parameter offers; the index of a name maps to a built-in function.
const char* const kComplexFunctionNames =
    "sin,sinh,asin,asinh,cos,cosh,acos,acosh,tan,tanh,atan,atanh,cotan,cotanh,sqr,sqrt,log,exp,abs,cabs,conj,flip,"
    "ident,zero,recip,ceil,floor,trunc,round";
const char* const kColorFunctionNames =
    "normal,multiply,screen,overlay,softlight,hardlight,darken,lighten,difference,hue,saturation,color,luminance,"
    "addition,subtraction,hsladdition,red,green,blue";

class TFuncParam : public TParam {
 public:
  TFuncParam(TParamList& list, TAbstractFuncParamInfo& info);
  bool IsDefault() override { return FValue->Value() == FDefaultIndex; }
  void LoadDefault() override { FValue->SetValue(FDefaultIndex); }
  IOrdinalValue& Value() { return *FValue; }
  // The chosen function; a function outside this parameter's list is ignored.
  TUserFunction FunctionValue();
  void SetFunctionValue(TUserFunction value);

 private:
  // The ordinal of the list's first function.
  std::int32_t FirstFunction() const;

  std::int32_t FDefaultIndex;
  TInterfacePtr<IOrdinalValue> FValue;
};

class TClassParam : public TExpandingParam {
 public:
  TClassParam(TParamList& list, TClassParamInfo& info);
  ~TClassParam() override;

  void AssignValue(TParam& source, TParamAssignOptions options, IParserListener* parserListener) override;
  // The selected class names the declared default's file and identifier (ignoring ASCII case).
  bool IsDefault() override;
  void LoadDefault() override;

  TClassParamReference& Value() const { return *FValue; }
  // Takes Reference over. A class that does not descend from the declared one raises EClassIncompatibleError
  // and changes nothing; a parameter that is not selectable keeps its class.
  void SetValue(std::unique_ptr<TClassParamReference> reference);
  TParamList& Params() const { return *FParams; }
  TAnimationContainer& Container() const { return *FContainer; }
  bool HelpAvailable() const;
  TClassParamInfo& ClassInfo() const;
  // The selected class's code context with the nested values, for linking.
  std::unique_ptr<TCodeContextProvider> CreateContextProvider(TLinkContext* linkContext);

 private:
  void FillParams();

  std::unique_ptr<TClassParamReference> FValue;
  // Declared before the nested values, which live in it and so go first.
  std::unique_ptr<TAnimationContainer> FContainer;
  std::unique_ptr<TParamList> FParams;
};

// A heading groups parameters in the panel; it has no value.
class THeadingParam : public TExpandingParam {
 public:
  THeadingParam(TParamList& list, THeadingParamInfo& info) : TExpandingParam(list, info) {}
  bool IsDefault() override { return true; }
  void LoadDefault() override {}
};

class TParamList : public TAnimationOwner {
 public:
  explicit TParamList(TAnimationContainer* owner);
  ~TParamList() override;

  // One value per declaration of List, by kind; the list must outlive these values.
  void AddParams(TParamInfoList& list);
  // Each parameter takes the value of Source's parameter of the same name, if any.
  void AssignValues(TParamList& source, TParamAssignOptions options, IParserListener* parserListener);
  int Find(const std::string& name, TParamCategories categories) const;
  TParam& GetParam(int index) const { return FList.Item(index); }
  int Count() const { return FList.Count(); }
  void Clear();
  // The parameter a forward of the declarations names, through class parameters; nil when none.
  TParam* FindForward(const std::string& name);
  // The entries of every selected class, nested ones included.
  void SaveDependentEntries(TEmbeddedEntryWriter& writer);
  void SaveDependentFileNames(std::vector<std::string>& files);

  TAnimationContainer* Owner() const { return FOwner; }
  const TParamChangeEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TParamChangeEvent handler) { FOnChange = std::move(handler); }
  // Reports a change of one of the parameters.
  void NotifyChange(const std::string& description);

 private:
  class THashedParamList : public THashedObjectList<TParam> {
   protected:
    std::string GetKey(const TParam& item) const override;
  };

  TAnimationContainer* FOwner;
  TParamInfoList* FInfoList = nullptr;
  THashedParamList FList;
  TParamChangeEvent FOnChange;
};

}  // namespace zt
