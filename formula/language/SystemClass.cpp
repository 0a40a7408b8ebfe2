/*
 * Declares classes whose methods are native routines and answers requests for their contexts.
 * AddMethod builds a function declaration, adds it to the class's function list and files the
 * routines under the index that the declaration gets there; MethodRef later finds them by that
 * index. The constructor chains the field and function lists to the ancestor's, so indexes depend
 * on the ancestor. Context requests go to one linker shared by the whole program, so
 * SetSystemClassLinker must have run before the first of them.
 */
#include "formula/language/SystemClass.h"

#include <utility>

namespace zt {

namespace {

// Returns the pointer itself by reference, so that SetSystemClassLinker can exchange it in place.
// Being a local static, it is null from the first call on, whatever the start-up order of other
// units.
ISystemClassLinker*& Linker() {
  static ISystemClassLinker* linker = nullptr;
  return linker;
}

ISystemClassLinker& RequireLinker() {
  ISystemClassLinker* linker = Linker();
  if (linker == nullptr) throw EInternalCompilerError("Built-in classes cannot be linked without a back end");
  return *linker;
}

}  // namespace

ISystemClassLinker* SetSystemClassLinker(ISystemClassLinker* linker) { return std::exchange(Linker(), linker); }

TSystemClass::TSystemClass(TClassDeclaration* ancestor, const std::string& identifier) : FAncestor(ancestor) {
  InitDeclaration(identifier);
  if (ancestor != nullptr) {
    FFields.SetAncestor(&ancestor->Fields());
    FFunctions.SetAncestor(&ancestor->Functions());
  }
}

TFunctionDeclaration& TSystemClass::AddMethod(const std::string& identifier, const void* routineDouble,
                                              const void* routineExtended, const void* routineHuge,
                                              TVariableType returnType, TVariableType argType1,
                                              TVariableType argType2, TVariableType argType3) {
  auto decl = std::make_unique<TFunctionDeclaration>(identifier, TCodePosition{}, returnType);
  int position = 0;
  // The position counts unused arguments too: with tyInt, tyUnknown, tyFloat the declared
  // arguments are named Arg1 and Arg3.
  for (const TVariableType type : {argType1, argType2, argType3}) {
    ++position;
    if (type == tyUnknown) continue;
    const std::string name = "Arg" + std::to_string(position);
    auto argument = type == tyObject ? std::make_unique<TVariableStorage>(name, TCodePosition{}, this)
                                     : std::make_unique<TVariableStorage>(name, TCodePosition{}, type);
    argument->SetScope(vsLocal);
    // EndDeclaration passes constant complex, float and colour arguments by reference.
    if (type == tyComplex || type == tyFloat || type == tyColor) argument->SetFlags({vfConst});
    decl->Variables().Add(std::move(argument));
  }
  decl->EndDeclaration();
  const bool isUserConstructor = UpperCaseIdentifier(identifier) == UpperCaseIdentifier(Identifier());
  if (isUserConstructor) decl->SetFlags({ffUserConstructor});
  // Taken before the move below, which leaves decl empty; the function list owns the declaration
  // from then on.
  TFunctionDeclaration& result = *decl;
  FFunctions.Add(std::move(decl));
  if (isUserConstructor) FFunctions.SetUserConstructor(&result);
  // Renumbering against the ancestor lets a method override the ancestor's method of the same name.
  if (FAncestor != nullptr) FFunctions.SetAncestor(&FAncestor->Functions());
  // The index is read only now because adding and renumbering settle it. With 2 entries and index
  // 4 the vector grows to 5, and slots 2 and 3 hold null routines until a method of this class
  // fills them.
  const auto index = static_cast<std::size_t>(result.Index());
  if (FMethodRefs.size() <= index) FMethodRefs.resize(index + 1, TSystemMethodRef{});
  FMethodRefs[index] = {routineDouble, routineExtended, routineHuge};
  return result;
}

TFunctionDeclaration& TSystemClass::AddMethod(const std::string& identifier, const void* routine,
                                              TVariableType returnType, TVariableType argType1,
                                              TVariableType argType2, TVariableType argType3) {
  return AddMethod(identifier, routine, routine, routine, returnType, argType1, argType2, argType3);
}

TSystemMethodRef TSystemClass::MethodRef(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= FMethodRefs.size()) return {};
  return FMethodRefs[static_cast<std::size_t>(index)];
}

std::unique_ptr<TCodeContextProvider> TSystemClass::CreateParamContext(TLinkContext* linkContext,
                                                                       TParamList& params,
                                                                       TCodeContextProviderList* providers) {
  return RequireLinker().CreateParamContext(*this, linkContext, params, providers);
}

void* TSystemClass::GetContext(TLinkContext* linkContext, TParamList& params) {
  return RequireLinker().GetContext(*this, linkContext, params);
}

std::unique_ptr<TOwnedObject> TSystemClass::CreateLinkContext(TLinkContext* linkContext, TParamList& params,
                                                              TCodeContextProviderList* providers) {
  return RequireLinker().CreateLinkContext(*this, linkContext, params, providers);
}

}  // namespace zt
