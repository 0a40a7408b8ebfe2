/*
 * Holds the editable values behind the declarations: AddParams creates one parameter object for
 * each supported declaration, and each object reads its range and default from that declaration,
 * which must outlive it. Kinds with a plain value create an animated value object and register it
 * with the base class, which copies values through it. Changes travel upward, from the value
 * object to its parameter, then to the list and its handler. A class parameter owns a nested list
 * for the parameters of the selected class and passes that list's changes to the outer one, so a
 * change at any depth reaches the top.
 */
#include "formula/parameters/Params.h"

#include "formula/language/Constants.h"
#include "formula/entries/EntryNames.h"
#include "values/AnimatedColor.h"
#include "values/AnimatedComplex.h"
#include "values/AnimatedOrdinal.h"

namespace zt {

namespace {

// Colour functions are numbered from this value on, while a parameter's ordinal starts at 0;
// TFuncParam adds or subtracts it.
constexpr std::int32_t kFirstColorFunction = fnMergeNormal;
constexpr TParamCategories kBothCategories{pcParameter, pcFunction};

TAnimatedOptions FloatOptions(bool minValid, bool maxValid, bool exponential) {
  // A bound that was never declared is still passed on as a number, so these flags tell the value
  // object which bounds count.
  TAnimatedOptions options;
  if (minValid) options.Include(aoMinValid);
  if (maxValid) options.Include(aoMaxValid);
  if (exponential) options.Include(aoExponential);
  return options;
}

std::int32_t ParamsClampInt(std::int32_t value, std::int32_t min, std::int32_t max) {
  if (value < min) value = min;
  // Applied last, so max wins if the two limits cross.
  if (value > max) value = max;
  return value;
}

}  // namespace

// ---- TParam ----

TParam::TParam(TParamList& list, TParamInfo& info)
    : TAnimationOwner(&list), FInfo(info), FList(list), FSpecifier(info.Specifier()) {}

// A constant replaces the default on each call, but the value is loaded from the default only
// while FInitialized is false. A value set earlier therefore survives a later call, and null
// simply keeps the declared default.
void TParam::AssignDefault(const TConstant* constant) {
  if (constant != nullptr) AssignDefaultConstant(*constant);
  if (!FInitialized) {
    LoadDefault();
    FInitialized = true;
  }
}

// Kinds that do not override this ignore the constant.
void TParam::AssignDefaultConstant(const TConstant&) {}

void TParam::AssignValue(TParam& source, TParamAssignOptions options, IParserListener*) {
  // Parameters of different types, or without a registered value object, are left alone.
  if (source.FSpecifier != FSpecifier || !FValueInterface || !source.FValueInterface) return;
  auto* from = dynamic_cast<IAnimatedObject*>(source.FValueInterface.get());
  auto* to = dynamic_cast<IAnimatedObject*>(FValueInterface.get());
  if (from == nullptr || to == nullptr) return;
  try {
    // The value travels as text, which the target reads by its own rules and may refuse with
    // EAnimationError. poAssignKeys picks the full text instead of just the value text.
    if (options.Contains(poAssignKeys)) {
      to->SetText(from->Text());
    } else {
      to->SetValueText(from->ValueText());
    }
  } catch (const EAnimationError&) {
    // A value this parameter cannot take leaves it as it was.
  }
}

void TParam::SetEnabled(bool value) {
  // Setting the same state again must not report a change.
  if (value == FEnabled) return;
  FEnabled = value;
  Changed();
}

void TParam::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  Changed();
}

// Marking the parameter here keeps a later AssignDefault from replacing the new value with the
// default.
void TParam::ValueChanging(IInterface*) { FInitialized = true; }

void TParam::ValueChanged(IInterface*) { Changed(); }

void TParam::Changed() { FList.NotifyChange(FInfo.Caption()); }

TExpandingParam::TExpandingParam(TParamList& list, TExpandingParamInfo& info)
    : TParam(list, info), FExpanded(info.DefaultExpanded()) {}

void TExpandingParam::AssignValue(TParam& source, TParamAssignOptions options, IParserListener* parserListener) {
  TParam::AssignValue(source, options, parserListener);
  // The source may be of a kind that cannot expand, in which case the present state is kept. The
  // state is copied even when the base call had no value to copy.
  if (auto* expanding = dynamic_cast<TExpandingParam*>(&source)) FExpanded = expanding->FExpanded;
}

// ---- Plain kinds ----

TBoolParam::TBoolParam(TParamList& list, TBoolParamInfo& info)
    : TParam(list, info), FDefault(info.Default()), FValue(CreateAnimatedBoolean(this, info.Default())) {
  // Without this registration the base AssignValue would return without copying anything.
  SetValueInterface(FValue);
}

void TBoolParam::AssignDefaultConstant(const TConstant& constant) {
  // A constant of another type leaves the declared default in place.
  if (constant.Specifier() == tyBool) FDefault = static_cast<const TBoolConstant&>(constant).Value();
}

TIntParam::TIntParam(TParamList& list, TIntParamInfo& info) : TParam(list, info), FDefault(info.Default()) {
  // With names present the list itself limits the value, so Min and Max are not passed. The
  // declaration has already brought its default inside the list.
  FValue = info.EnumList().empty() ? CreateAnimatedOrdinal(this, FDefault, info.Min(), info.Max())
                                   : CreateAnimatedOrdinalFromList(this, FDefault, info.EnumList());
  SetValueInterface(FValue);
}

void TIntParam::AssignDefaultConstant(const TConstant& constant) {
  if (constant.Specifier() != tyInt) return;
  const auto& info = static_cast<TIntParamInfo&>(Info());
  // The constant did not pass through the declaration's own clamping, so it is done here: 25 with
  // a maximum of 10 gives a default of 10.
  FDefault = ParamsClampInt(static_cast<const TIntConstant&>(constant).Value(), info.Min(), info.Max());
}

TFloatParam::TFloatParam(TParamList& list, TFloatParamInfo& info) : TParam(list, info) {
  // The parameter works on its own default, so a constant assigned later changes this one and not
  // the shared declaration.
  FDefault.Assign(info.Default());
  FValue = CreateAnimatedFloat(this, FDefault.Value(), info.Min(), info.Max(),
                               FloatOptions(info.MinValid(), info.MaxValid(), info.IsExponential()));
  SetValueInterface(FValue);
}

void TFloatParam::AssignDefaultConstant(const TConstant& constant) {
  if (constant.Specifier() != tyFloat) return;
  static_cast<const TFloatConstant&>(constant).AssignTo(FDefault);
  // The declared range applies to the constant too, so 12 under a maximum of 10 becomes 10.
  static_cast<TFloatParamInfo&>(Info()).Validate(FDefault);
}

TComplexParam::TComplexParam(TParamList& list, TComplexParamInfo& info) : TParam(list, info) {
  FDefault.Assign(info.Default());
  // The bounds go in as both parts of the minimum, then both parts of the maximum. The last flag
  // is false because a complex declaration has no exponential setting.
  FValue = CreateAnimatedComplex(this, FDefault.RealValue(), FDefault.ImagValue(), info.Min().R.Value(),
                                 info.Min().I.Value(), info.Max().R.Value(), info.Max().I.Value(),
                                 FloatOptions(info.MinValid(), info.MaxValid(), false));
  SetValueInterface(FValue);
}

bool TComplexParam::IsDefault() {
  // Both parts must match exactly; a difference in one is enough to make the value count as
  // changed.
  return FValue->RealValue() == FDefault.RealValue() && FValue->ImagValue() == FDefault.ImagValue();
}

void TComplexParam::AssignDefaultConstant(const TConstant& constant) {
  if (constant.Specifier() != tyComplex) return;
  static_cast<const TComplexConstant&>(constant).AssignTo(FDefault);
  // Each part is limited on its own, so a real part out of range does not affect the imaginary
  // part.
  static_cast<TComplexParamInfo&>(Info()).Validate(FDefault);
}

TColorParam::TColorParam(TParamList& list, TColorParamInfo& info)
    : TParam(list, info), FDefault(info.Default()), FValue(CreateAnimatedColor(this, info.Default(), {})) {
  SetValueInterface(FValue);
}

void TColorParam::AssignDefaultConstant(const TConstant& constant) {
  // The constant holds a floating-point colour, which must be converted to the RGBA form the
  // default is kept in.
  if (constant.Specifier() == tyColor) FDefault = FloatColorToRGBA(static_cast<const TColorConstant&>(constant).Value());
}

// ---- Functions ----

TFuncParam::TFuncParam(TParamList& list, TAbstractFuncParamInfo& info) : TParam(list, info) {
  // The ordinal is an index into the name table chosen below, so fnMergeNormal gives 0 and the
  // function two after it gives 2. The table must keep the order of the enumeration.
  FDefaultIndex = info.Default() - FirstFunction();
  FValue = CreateAnimatedOrdinalFromText(
      this, FDefaultIndex, Specifier() == tyColorFunction ? kColorFunctionNames : kComplexFunctionNames);
  SetValueInterface(FValue);
}

std::int32_t TFuncParam::FirstFunction() const { return Specifier() == tyColorFunction ? kFirstColorFunction : 0; }

// Undoes the subtraction made in the constructor, so index 2 of a colour function gives
// fnMergeNormal + 2.
TUserFunction TFuncParam::FunctionValue() { return static_cast<TUserFunction>(FValue->Value() + FirstFunction()); }

void TFuncParam::SetFunctionValue(TUserFunction value) { FValue->SetValue(value - FirstFunction()); }

// ---- Class parameters ----

TClassParam::TClassParam(TParamList& list, TClassParamInfo& info)
    : TExpandingParam(list, info),
      FValue(info.Default()->Duplicate(nullptr)),
      FContainer(std::make_unique<TAnimationContainer>(list.Owner())),
      FParams(std::make_unique<TParamList>(FContainer.get())) {
  // The description passes unchanged to the outer list, and with class parameters inside class
  // parameters this repeats level by level up to the top.
  FParams->SetOnChange([this](TParamList*, const std::string& description) { List().NotifyChange(description); });
  // This comes last because it needs both the selected class and the nested list. The declaration
  // must already have its default reference, which was duplicated above.
  FillParams();
}

TClassParam::~TClassParam() = default;

TClassParamInfo& TClassParam::ClassInfo() const { return static_cast<TClassParamInfo&>(Info()); }

void TClassParam::FillParams() {
  // AddParams only appends, so the parameters of the previous class must go first. Their values
  // are lost and the new ones start from their defaults.
  FParams->Clear();
  FParams->AddParams(FValue->ClassDecl()->Params());
}

void TClassParam::SetValue(std::unique_ptr<TClassParamReference> reference) {
  // The caller may hand back the very pointer held here. Letting go of it keeps the argument from
  // freeing the object FValue still owns.
  if (reference.get() == FValue.get()) {
    reference.release();  // already ours
    return;
  }
  TClassParamInfo& info = ClassInfo();
  // The reference must not be null. An unsuitable class throws here, before anything has changed.
  info.CheckInheritance(*reference, info.Position());
  // If the class is fixed, a request for any class but the default one is dropped without an
  // error.
  if (!info.Selectable() && reference->ClassDecl() != info.Default()->ClassDecl()) return;
  FValue = std::move(reference);
  // The nested list is rebuilt from the new FValue, and only then is the change reported, so
  // listeners see the matching parameters.
  FillParams();
  Changed();
}

void TClassParam::AssignValue(TParam& source, TParamAssignOptions options, IParserListener* parserListener) {
  auto* other = dynamic_cast<TClassParam*>(&source);
  if (other == nullptr) return;
  try {
    // The class is switched first so that the nested parameters exist before their values are
    // copied. With the same class they are kept and simply overwritten.
    if (other->FValue->ClassDecl() != FValue->ClassDecl()) SetValue(other->FValue->Duplicate(parserListener));
    FParams->AssignValues(*other->FParams, options, parserListener);
    SetExpanded(other->Expanded());
  } catch (const ECompileError&) {
    // A failure may come after part of the values were copied, so the whole parameter returns to
    // its default. Compile errors still reach the caller, whereas the other standard exceptions
    // below end here.
    LoadDefault();
    throw;
  } catch (const std::exception&) {
    LoadDefault();
  }
}

bool TClassParam::IsDefault() {
  TAbstractClassDeclaration* selected = FValue->ClassDecl();
  TAbstractClassDeclaration* declared = ClassInfo().Default()->ClassDecl();
  // File name and identifier are compared instead of pointers, so two declaration objects for the
  // same class count as equal.
  return SameTextAscii(selected->FileName(), declared->FileName()) &&
         SameTextAscii(selected->Identifier(), declared->Identifier());
}

// SetValue takes ownership, so it gets a copy and the declaration keeps its own reference. The
// nested parameters are rebuilt even if the class stays the same.
void TClassParam::LoadDefault() { SetValue(ClassInfo().Default()->Duplicate(nullptr)); }

bool TClassParam::HelpAvailable() const { return !FValue->ClassDecl()->HelpFile().empty(); }

std::unique_ptr<TCodeContextProvider> TClassParam::CreateContextProvider(TLinkContext* linkContext) {
  return FValue->ClassDecl()->CreateParamContext(linkContext, *FParams, nullptr);
}

// ---- TParamList ----

std::string TParamList::THashedParamList::GetKey(const TParam& item) const {
  // The key matches that of the declaration list, so a name and category find the same parameter
  // in both.
  return ParamKey(item.Info().Category(), item.Info().Name());
}

TParamList::TParamList(TAnimationContainer* owner) : TAnimationOwner(owner), FOwner(owner) {}

TParamList::~TParamList() = default;

void TParamList::AddParams(TParamInfoList& list) {
  // Kept for FindForward, which therefore knows only the forwards of the list added last.
  FInfoList = &list;
  for (int i = 0; i < list.Count(); ++i) {
    TParamInfo& info = list.GetParam(i);
    std::unique_ptr<TParam> param;
    // The casts below are unchecked and rely on the specifier, which the constructor of each
    // declaration class fixes.
    switch (info.Specifier()) {
      case tyBool: param = std::make_unique<TBoolParam>(*this, static_cast<TBoolParamInfo&>(info)); break;
      case tyInt: param = std::make_unique<TIntParam>(*this, static_cast<TIntParamInfo&>(info)); break;
      case tyFloat: param = std::make_unique<TFloatParam>(*this, static_cast<TFloatParamInfo&>(info)); break;
      case tyComplex: param = std::make_unique<TComplexParam>(*this, static_cast<TComplexParamInfo&>(info)); break;
      case tyColor: param = std::make_unique<TColorParam>(*this, static_cast<TColorParamInfo&>(info)); break;
      case tyClass: param = std::make_unique<TClassParam>(*this, static_cast<TClassParamInfo&>(info)); break;
      case tyFunction:
      case tyColorFunction:
        param = std::make_unique<TFuncParam>(*this, static_cast<TAbstractFuncParamInfo&>(info));
        break;
      case tyHeading: param = std::make_unique<THeadingParam>(*this, static_cast<THeadingParamInfo&>(info)); break;
      // Types without an editable form are skipped, so an index here can differ from the index in
      // the declaration list.
      default: continue;
    }
    FList.Add(std::move(param));
  }
}

void TParamList::AssignValues(TParamList& source, TParamAssignOptions options, IParserListener* parserListener) {
  for (int i = 0; i < Count(); ++i) {
    TParam& param = GetParam(i);
    // Matching goes by name, not position. Parameters the source lacks keep their values, and a
    // match of another type is left to AssignValue to turn down.
    const int index = source.Find(param.Info().Name(), kBothCategories);
    if (index != -1) param.AssignValue(source.GetParam(index), options, parserListener);
  }
}

int TParamList::Find(const std::string& name, TParamCategories categories) const {
  int index = -1;
  if (categories.Contains(pcParameter)) index = FList.Find(ParamKey(pcParameter, name));
  // A function is considered only if no parameter of that name was found.
  if (index == -1 && categories.Contains(pcFunction)) index = FList.Find(ParamKey(pcFunction, name));
  return index;
}

void TParamList::Clear() { FList.Clear(); }

TParam* TParamList::FindForward(const std::string& name) {
  if (FInfoList == nullptr) return nullptr;
  std::string destination = FInfoList->FindForward(name);
  if (destination.empty()) return nullptr;
  TParamList* list = this;
  // Each step before a dot enters the nested list of a class parameter. For "a.b.c" the loop
  // enters a, then b inside it, and leaves "c" for the lookup after it. A step that is absent or
  // not a class parameter ends the search with null.
  for (std::size_t point = destination.find('.'); point != std::string::npos; point = destination.find('.')) {
    const int index = list->Find(destination.substr(0, point), {pcParameter});
    auto* classParam = index == -1 ? nullptr : dynamic_cast<TClassParam*>(&list->GetParam(index));
    if (classParam == nullptr) return nullptr;
    list = &classParam->Params();
    destination.erase(0, point + 1);
  }
  const int index = list->Find(destination, kBothCategories);
  return index == -1 ? nullptr : &list->GetParam(index);
}

void TParamList::SaveDependentEntries(TEmbeddedEntryWriter& writer) {
  for (int i = 0; i < Count(); ++i) {
    if (auto* classParam = dynamic_cast<TClassParam*>(&GetParam(i))) {
      classParam->Value().SaveDependentEntries(writer);
      // The nested list may hold class parameters of its own, so the call descends until a list
      // has none.
      classParam->Params().SaveDependentEntries(writer);
    }
  }
}

void TParamList::SaveDependentFileNames(std::vector<std::string>& files) {
  for (int i = 0; i < Count(); ++i) {
    if (auto* classParam = dynamic_cast<TClassParam*>(&GetParam(i))) {
      // A file used by several parameters is added once for each of them.
      files.push_back(classParam->Value().ClassDecl()->FileName());
      classParam->Params().SaveDependentFileNames(files);
    }
  }
}

void TParamList::NotifyChange(const std::string& description) {
  // The handler is optional; without one the change goes no further.
  if (FOnChange) FOnChange(this, description);
}

}  // namespace zt
