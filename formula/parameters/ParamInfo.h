#pragma once
// Formula parameter declarations: what an entry declares of each parameter (kind, caption, hint, default, range,
// enumeration, class), and the list of one formula or class, which shares the declarations it inherits from an
// ancestor class. The values users edit are in Params.h. Main thread only.
//
// A declaration is found by its category (parameter or function) and its name exactly as declared; one name may
// exist once in each category.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formula/language/ClassDeclaration.h"
#include "formula/CompilerMessages.h"
#include "formula/language/CompilerTypes.h"
#include "foundation/Color.h"
#include "foundation/HashedObjectList.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {

class TLiteral;

// A class given to a class parameter that does not descend from the declared class.
class EClassIncompatibleError : public ECompileError {
 public:
  using ECompileError::ECompileError;
};

enum TParamCategory : std::uint8_t { pcParameter, pcFunction };
using TParamCategories = TFlagSet<TParamCategory>;

class TParamInfo : public TObject {
 public:
  TParamInfo(const std::string& name, TCodePosition position, TVariableType specifier);

  // Whether Literal was taken as the default; the caller reports a type error when not.
  virtual bool AssignDefault(const TLiteral& literal);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value) { FCaption = value; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& value) { FHint = value; }
  const std::string& Name() const { return FName; }
  TCodePosition Position() const { return FPosition; }
  TVariableType Specifier() const { return FSpecifier; }
  TParamCategory Category() const;

 private:
  std::string FCaption;
  std::string FHint;
  std::string FName;
  TCodePosition FPosition;
  TVariableType FSpecifier;
};

// A declaration the parameter panel can show expanded or collapsed.
class TExpandingParamInfo : public TParamInfo {
 public:
  using TParamInfo::TParamInfo;
  bool DefaultExpanded() const { return FDefaultExpanded; }
  void SetDefaultExpanded(bool value) { FDefaultExpanded = value; }

 private:
  bool FDefaultExpanded = false;
};

class TBoolParamInfo : public TParamInfo {
 public:
  TBoolParamInfo(const std::string& name, TCodePosition position) : TParamInfo(name, position, tyBool) {}
  bool AssignDefault(const TLiteral& literal) override;
  bool Default() const { return FDefault; }
  void SetDefault(bool value) { FDefault = value; }

 private:
  bool FDefault = false;
};

// The default stays within Min .. Max, and within the names of a non-empty enumeration.
class TIntParamInfo : public TParamInfo {
 public:
  TIntParamInfo(const std::string& name, TCodePosition position) : TParamInfo(name, position, tyInt) {}
  bool AssignDefault(const TLiteral& literal) override;
  std::int32_t Default() const { return FDefault; }
  void SetDefault(std::int32_t value);
  // Names compare ignoring case.
  const std::vector<std::string>& EnumList() const { return FEnumList; }
  void SetEnumList(std::vector<std::string> names);
  std::int32_t Max() const { return FMax; }
  void SetMax(std::int32_t value);
  std::int32_t Min() const { return FMin; }
  void SetMin(std::int32_t value);

 private:
  void Clamp();

  std::int32_t FDefault = 0;
  std::vector<std::string> FEnumList;
  std::int32_t FMax = 2147483647;
  std::int32_t FMin = -2147483647;
};

// Ranges are inclusive and compare as 80-bit values; the default keeps its written text.
class TFloatParamInfo : public TParamInfo {
 public:
  TFloatParamInfo(const std::string& name, TCodePosition position) : TParamInfo(name, position, tyFloat) {}
  bool AssignDefault(const TLiteral& literal) override;
  TFloatValue& Default() { return FDefault; }
  bool IsExponential() const { return FIsExponential; }
  void SetIsExponential(bool value) { FIsExponential = value; }
  long double Max() const { return FMax; }
  void SetMax(long double value);
  bool MaxValid() const { return FMaxValid; }
  long double Min() const { return FMin; }
  void SetMin(long double value);
  bool MinValid() const { return FMinValid; }
  // Brings a value into the valid part of the range.
  void Validate(TFloatValue& value) const;

 private:
  TFloatValue FDefault;
  bool FIsExponential = false;
  long double FMax = 0;
  bool FMaxValid = false;
  long double FMin = 0;
  bool FMinValid = false;
};

// Ranges apply part by part.
class TComplexParamInfo : public TParamInfo {
 public:
  // P1 .. P6 get the caption "Parameter 1" .. "Parameter 6".
  TComplexParamInfo(const std::string& name, TCodePosition position);
  bool AssignDefault(const TLiteral& literal) override;
  TComplexValue& Default() { return FDefault; }
  const TExtendedComplex& Max() const { return FMax; }
  void SetMax(const TExtendedComplex& value);
  bool MaxValid() const { return FMaxValid; }
  const TExtendedComplex& Min() const { return FMin; }
  void SetMin(const TExtendedComplex& value);
  bool MinValid() const { return FMinValid; }
  void Validate(TComplexValue& value) const;

 private:
  TComplexValue FDefault;
  TExtendedComplex FMax;
  bool FMaxValid = false;
  TExtendedComplex FMin;
  bool FMinValid = false;
};

class TColorParamInfo : public TParamInfo {
 public:
  TColorParamInfo(const std::string& name, TCodePosition position) : TParamInfo(name, position, tyColor) {}
  TRGBAColor Default() const { return FDefault; }
  void SetDefault(TRGBAColor value) { FDefault = value; }

 private:
  TRGBAColor FDefault{0, 0, 0, 255};
};

class TClassParamInfo : public TExpandingParamInfo {
 public:
  TClassParamInfo(const std::string& name, TCodePosition position, const std::string& classIdentifier);
  ~TClassParamInfo() override;

  // The resolved class; Inheritance becomes "file:identifier" of it.
  void InitClass(TAbstractClassDeclaration* classDecl);
  // The default class as written.
  void InitDefault(const std::string& identifier, TCodePosition position);
  // Raises EClassIncompatibleError (ceTypeError) at Position unless Value's class descends from the declared one.
  void CheckInheritance(TClassParamReference& value, TCodePosition position) const;

  TAbstractClassDeclaration* ClassDecl() const { return FClassDecl; }
  const std::string& ClassIdentifier() const { return FClassIdentifier; }
  TClassParamReference* Default() const { return FDefault.get(); }
  // Checked against the default's position; a reference that fails is freed and the error passed on.
  void SetDefault(std::unique_ptr<TClassParamReference> value);
  const std::string& DefaultIdentifier() const { return FDefaultIdentifier; }
  TCodePosition DefaultPosition() const { return FDefaultPosition; }
  const std::string& Inheritance() const { return FInheritance; }
  bool Selectable() const { return FSelectable; }
  void SetSelectable(bool value) { FSelectable = value; }

 private:
  TAbstractClassDeclaration* FClassDecl = nullptr;
  std::string FClassIdentifier;
  std::unique_ptr<TClassParamReference> FDefault;
  std::string FDefaultIdentifier;
  TCodePosition FDefaultPosition;
  std::string FInheritance;
  bool FSelectable = true;
};

class TAbstractFuncParamInfo : public TParamInfo {
 public:
  TUserFunction Default() const { return FDefault; }
  void SetDefault(TUserFunction value) { FDefault = value; }

 protected:
  TAbstractFuncParamInfo(const std::string& name, TCodePosition position, TVariableType specifier,
                         TUserFunction defaultFunction)
      : TParamInfo(name, position, specifier), FDefault(defaultFunction) {}

 private:
  TUserFunction FDefault;
};

// FN1 .. FN4 get the caption "Function 1" .. "Function 4".
class TComplexFuncParamInfo : public TAbstractFuncParamInfo {
 public:
  TComplexFuncParamInfo(const std::string& name, TCodePosition position);
};

class TColorFuncParamInfo : public TAbstractFuncParamInfo {
 public:
  TColorFuncParamInfo(const std::string& name, TCodePosition position)
      : TAbstractFuncParamInfo(name, position, tyColorFunction, fnMergeNormal) {}
};

class THeadingParamInfo : public TExpandingParamInfo {
 public:
  THeadingParamInfo(const std::string& name, TCodePosition position);
  const std::string& Text() const { return FText; }
  void SetText(const std::string& value) { FText = value; }
  // A heading with text but no caption is a block of text, not a heading.
  bool IsHeading() const { return !Caption().empty() || FText.empty(); }

 private:
  std::string FText;
};

// The key of a declaration: its category letter and its name as declared.
std::string ParamKey(TParamCategory category, const std::string& name);

// The declarations of one formula or class: an ancestor's first (shared with the ancestor, which owns them),
// then its own (owned here).
class TParamInfoList {
 public:
  TParamInfoList() = default;
  TParamInfoList(const TParamInfoList&) = delete;
  TParamInfoList& operator=(const TParamInfoList&) = delete;
  ~TParamInfoList() = default;

  // Takes Param over; returns its index.
  int Add(std::unique_ptr<TParamInfo> param);
  // Name stands for another parameter, a dotted path through class parameters.
  void AddForward(const std::string& name, const std::string& destination);
  // The destination of Name; empty when none.
  std::string FindForward(const std::string& name) const;
  // The parameter category first when asked for, then the function category; -1 when absent.
  int Find(const std::string& name, TParamCategories categories) const;
  TParamInfo& GetParam(int index) const { return FList.Item(index); }
  // Frees the declaration unless it is an inherited one.
  void Delete(int index);
  // Frees the own declarations, drops the inherited ones and the forwards.
  void Clear();
  // By caption, ignoring ASCII case.
  void Sort();
  // Puts the ancestor's declarations first, sharing them; an own declaration of the same name overrides one
  // and must be of the same kind, else ECompileError ceTypeError at it (and the list stays as it was).
  void CopyInheritedParams(const TParamInfoList& ancestor);

  int Count() const { return FList.Count(); }
  bool HasOverriddenParameters() const { return FHasOverriddenParameters; }
  int InheritedCount() const { return FInheritedCount; }

 private:
  class THashedParamInfoList : public THashedObjectRefList<TParamInfo> {
   protected:
    std::string GetKey(const TParamInfo& item) const override;
  };

  std::vector<std::pair<std::string, std::string>> FForwards;
  bool FHasOverriddenParameters = false;
  int FInheritedCount = 0;
  THashedParamInfoList FList;
  std::vector<std::unique_ptr<TParamInfo>> FOwned;
};

}  // namespace zt
