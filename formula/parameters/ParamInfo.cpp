/*
 * Gives each kind of parameter declaration its rules for defaults and ranges, and keeps the
 * declarations of one formula or class in a list. A kind takes a literal as its default only if
 * the literal's type suits it, and moving a bound pulls the stored default inside it. The list
 * keeps plain pointers for order and lookup, and a second vector owns just the declarations added
 * here, so that inherited ones can sit at the front without being freed twice. A class parameter
 * needs InitClass before any default is checked or set, since the check reads the resolved class.
 */
#include "formula/parameters/ParamInfo.h"

#include <algorithm>

#include "formula/entries/EntryNames.h"
#include "formula/language/Literals.h"

namespace zt {

namespace {

// The upper limit is applied last, so if min exceeds max the result is max.
std::int32_t ClampInt(std::int32_t value, std::int32_t min, std::int32_t max) {
  if (value < min) value = min;
  if (value > max) value = max;
  return value;
}

// "p3" stands for "Parameter 3", "FN2" for "Function 2".
bool IsNumberedName(const std::string& name, std::string_view prefix, char lastDigit) {
  // The length must be exactly one more than the prefix, so "p12" stops here and an empty name
  // never reaches back(). With prefix "p" and last digit '6', "P3" passes and "p7" does not.
  if (name.size() != prefix.size() + 1) return false;
  const char digit = name.back();
  return SameTextAscii(std::string_view(name).substr(0, prefix.size()), prefix) && digit >= '1' &&
         digit <= lastDigit;
}

// Negative, zero or positive as A sorts before, with or after B, ignoring ASCII case.
int CompareTextAscii(const std::string& a, const std::string& b) {
  // Taking the byte as unsigned keeps values above 127 positive, so they sort after ASCII letters
  // instead of before them.
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int d = lower(a[i]) - lower(b[i]);
    if (d != 0) return d;
  }
  // When the shared length is equal the shorter text sorts first, so "Gam" comes before "Gamma".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The name after the last separator ("/" or "\").
std::string FileNameWithoutFolder(const std::string& fileName) {
  const std::size_t separator = fileName.find_last_of("/\\");
  return separator == std::string::npos ? fileName : fileName.substr(separator + 1);
}

}  // namespace

// ---- TParamInfo ----

TParamInfo::TParamInfo(const std::string& name, TCodePosition position, TVariableType specifier)
    : FCaption(name), FName(name), FPosition(position), FSpecifier(specifier) {}

// Kinds that do not override this, such as colour, class, function and heading, refuse every
// literal.
bool TParamInfo::AssignDefault(const TLiteral&) { return false; }

// Headings and class parameters fall in the same category as plain values, so they share one set
// of names with them.
TParamCategory TParamInfo::Category() const {
  return FSpecifier == tyFunction || FSpecifier == tyColorFunction ? pcFunction : pcParameter;
}

// The letter lets one hashed list hold both categories: parameter "a" becomes "pa" and function
// "a" becomes "fa". TParamList builds its keys here too, so both lists agree.
std::string ParamKey(TParamCategory category, const std::string& name) {
  return (category == pcFunction ? "f" : "p") + name;
}

// ---- Kinds ----

bool TBoolParamInfo::AssignDefault(const TLiteral& literal) {
  // The type must be tested first because the cast below is not checked at run time.
  if (literal.Specifier() != tyBool) return false;
  FDefault = static_cast<const TBoolLiteral&>(literal).Value();
  return true;
}

bool TIntParamInfo::AssignDefault(const TLiteral& literal) {
  if (literal.Specifier() != tyInt) return false;
  // Going through SetDefault applies the bounds and the enumeration to the literal's value.
  SetDefault(static_cast<const TIntLiteral&>(literal).Value());
  return true;
}

void TIntParamInfo::SetDefault(std::int32_t value) {
  FDefault = value;
  Clamp();
}

void TIntParamInfo::Clamp() {
  FDefault = ClampInt(FDefault, FMin, FMax);
  // With names present the default is an index into them, so a default of 7 with three names
  // becomes 2. An empty list must be skipped, as its upper limit would be -1.
  if (!FEnumList.empty()) FDefault = ClampInt(FDefault, 0, static_cast<std::int32_t>(FEnumList.size()) - 1);
}

void TIntParamInfo::SetEnumList(std::vector<std::string> names) {
  FEnumList = std::move(names);
  Clamp();
}

void TIntParamInfo::SetMax(std::int32_t value) {
  FMax = value;
  // A default that was cut down is not restored: 50 becomes 10 under a maximum of 10 and stays 10
  // if the maximum rises later.
  Clamp();
}

void TIntParamInfo::SetMin(std::int32_t value) {
  FMin = value;
  Clamp();
}

bool TFloatParamInfo::AssignDefault(const TLiteral& literal) {
  if (literal.Specifier() != tyInt && literal.Specifier() != tyFloat) return false;
  // The literal's text is handed over, not its number, so the digits stay as written.
  FDefault.SetValue(literal.Text());
  return true;
}

void TFloatParamInfo::SetMax(long double value) {
  FMax = value;
  // The flag must be set before Validate, which ignores a bound whose flag is false.
  FMaxValid = true;
  Validate(FDefault);
}

void TFloatParamInfo::SetMin(long double value) {
  FMin = value;
  FMinValid = true;
  Validate(FDefault);
}

void TFloatParamInfo::Validate(TFloatValue& value) const {
  // Only a value outside the range is rewritten, so one already inside keeps its text.
  if (FMinValid && value.Float() < FMin) value.SetFloat(FMin);
  if (FMaxValid && value.Float() > FMax) value.SetFloat(FMax);
}

TComplexParamInfo::TComplexParamInfo(const std::string& name, TCodePosition position)
    : TParamInfo(name, position, tyComplex) {
  if (IsNumberedName(name, "p", '6')) SetCaption(std::string("Parameter ") + name.back());
}

bool TComplexParamInfo::AssignDefault(const TLiteral& literal) {
  switch (literal.Specifier()) {
    case tyComplex:
      static_cast<const TComplexLiteral&>(literal).AssignTo(FDefault);
      return true;
    case tyInt:
    case tyFloat:
      // A real literal becomes the real part with a zero imaginary part, so 2.5 gives (2.5, 0).
      FDefault.SetValue(literal.Text(), "0");
      return true;
    default:
      return false;
  }
}

void TComplexParamInfo::SetMax(const TExtendedComplex& value) {
  FMax = value;
  FMaxValid = true;
  Validate(FDefault);
}

void TComplexParamInfo::SetMin(const TExtendedComplex& value) {
  FMin = value;
  FMinValid = true;
  Validate(FDefault);
}

void TComplexParamInfo::Validate(TComplexValue& value) const {
  // With Min (0, 0) and Max (3, 4), the value (5, -2) becomes (3, 0).
  if (FMinValid) {
    if (value.RealFloat() < FMin.R.Value()) value.SetRealFloat(FMin.R.Value());
    if (value.ImagFloat() < FMin.I.Value()) value.SetImagFloat(FMin.I.Value());
  }
  if (FMaxValid) {
    if (value.RealFloat() > FMax.R.Value()) value.SetRealFloat(FMax.R.Value());
    if (value.ImagFloat() > FMax.I.Value()) value.SetImagFloat(FMax.I.Value());
  }
}

TClassParamInfo::TClassParamInfo(const std::string& name, TCodePosition position, const std::string& classIdentifier)
    : TExpandingParamInfo(name, position, tyClass),
      FClassIdentifier(classIdentifier),
      FDefaultIdentifier(classIdentifier),
      FDefaultPosition(position) {}

TClassParamInfo::~TClassParamInfo() = default;

void TClassParamInfo::InitClass(TAbstractClassDeclaration* classDecl) {
  // The declaration is not owned here and must outlive this object.
  FClassDecl = classDecl;
  // Dropping the folder keeps the text the same wherever the file is stored.
  FInheritance = JoinFileAndIdentifier(FileNameWithoutFolder(classDecl->FileName()), classDecl->Identifier());
}

void TClassParamInfo::InitDefault(const std::string& identifier, TCodePosition position) {
  FDefaultIdentifier = identifier;
  FDefaultPosition = position;
}

void TClassParamInfo::CheckInheritance(TClassParamReference& value, TCodePosition position) const {
  TAbstractClassDeclaration* valueClass = value.ClassDecl();
  if (valueClass->InheritsFrom(FClassDecl)) return;
  throw EClassIncompatibleError(TCompileError::ceTypeError, position,
                                valueClass->Identifier() + " does not descend from " + FClassDecl->Identifier());
}

void TClassParamInfo::SetDefault(std::unique_ptr<TClassParamReference> value) {
  // Checking before the move means that a throw leaves the earlier default in place.
  CheckInheritance(*value, FDefaultPosition);
  FDefault = std::move(value);
}

TComplexFuncParamInfo::TComplexFuncParamInfo(const std::string& name, TCodePosition position)
    : TAbstractFuncParamInfo(name, position, tyFunction, fnSin) {
  if (IsNumberedName(name, "fn", '4')) SetCaption(std::string("Function ") + name.back());
}

THeadingParamInfo::THeadingParamInfo(const std::string& name, TCodePosition position)
    : TExpandingParamInfo(name, position, tyHeading) {
  SetDefaultExpanded(true);
}

// ---- TParamInfoList ----

std::string TParamInfoList::THashedParamInfoList::GetKey(const TParamInfo& item) const {
  return ParamKey(item.Category(), item.Name());
}

int TParamInfoList::Add(std::unique_ptr<TParamInfo> param) {
  // The list's plain pointer stays valid when this vector grows, because only the owning pointers
  // move, not the declarations.
  FOwned.push_back(std::move(param));
  return FList.Add(FOwned.back().get());
}

void TParamInfoList::AddForward(const std::string& name, const std::string& destination) {
  FForwards.emplace_back(name, destination);
}

std::string TParamInfoList::FindForward(const std::string& name) const {
  for (const auto& [forwardName, destination] : FForwards) {
    // Names must match exactly, including case, and the first forward added wins.
    if (forwardName == name) return destination;
  }
  return {};
}

int TParamInfoList::Find(const std::string& name, TParamCategories categories) const {
  int index = -1;
  if (categories.Contains(pcParameter)) index = FList.Find(ParamKey(pcParameter, name));
  if (index == -1 && categories.Contains(pcFunction)) index = FList.Find(ParamKey(pcFunction, name));
  return index;
}

void TParamInfoList::Delete(int index) {
  // The pointer must be read before the list entry goes, as it is the only way to find the owner
  // below.
  TParamInfo* param = &FList.Item(index);
  FList.Delete(index);
  const auto owned = std::find_if(FOwned.begin(), FOwned.end(), [&](const auto& p) { return p.get() == param; });
  // A declaration without an owner here is inherited, so the count of the front part shrinks
  // instead.
  if (owned != FOwned.end()) {
    FOwned.erase(owned);
  } else if (FInheritedCount > 0) {
    --FInheritedCount;
  }
}

void TParamInfoList::Clear() {
  // The references go first, so the list never points at freed declarations.
  FList.Clear();
  FOwned.clear();
  FForwards.clear();
  FInheritedCount = 0;
}

void TParamInfoList::Sort() {
  // Inherited and own declarations are mixed by this, after which FInheritedCount no longer marks
  // a front part. CopyInheritedParams relies on that mark and so belongs before sorting.
  FList.Sort([](const TParamInfo& a, const TParamInfo& b) { return CompareTextAscii(a.Caption(), b.Caption()); });
}

void TParamInfoList::CopyInheritedParams(const TParamInfoList& ancestor) {
  if (ancestor.Count() == 0) return;
  // The result is gathered apart and the members change only after the loop, so the throw below
  // leaves them untouched.
  std::vector<TParamInfo*> merged;
  bool overridden = FHasOverriddenParameters;
  for (int i = 0; i < ancestor.Count(); ++i) {
    TParamInfo& inherited = ancestor.GetParam(i);
    const int own = Find(inherited.Name(), {pcParameter, pcFunction});
    if (own == -1) {
      // Only the pointer is shared, so the ancestor's list must outlive its use here.
      merged.push_back(&inherited);
      continue;
    }
    overridden = true;
    if (GetParam(own).Specifier() != inherited.Specifier()) {
      throw ECompileError(TCompileError::ceTypeError, GetParam(own).Position());
    }
  }
  const int inheritedCount = static_cast<int>(merged.size());
  // Starting after the earlier inherited part leaves just the own declarations. An ancestor with
  // a, b, c and own b, d gives a, c, b, d with an inherited count of 2.
  for (int i = FInheritedCount; i < Count(); ++i) merged.push_back(&GetParam(i));
  FList.Clear();
  for (TParamInfo* param : merged) FList.Add(param);
  FInheritedCount = inheritedCount;
  FHasOverriddenParameters = overridden;
}

}  // namespace zt
