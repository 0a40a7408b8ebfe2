/*
 * Describes functions and keeps them in lists that chain to an ancestor's list. A list stores only
 * its own functions, but indexes span the chain: the implicit methods at 0 and 1 are each list's
 * own, then come the inherited functions, then the own ones. Lookups try the own list first and
 * then go up the chain. SetAncestor renumbers what was added before it from the ancestor's counts,
 * so the ancestor's list should be complete by then.
 */
#include "formula/language/Functions.h"

#include "formula/language/ClassDeclarations.h"
#include "formula/CompilerMessages.h"

namespace zt {

// The implicit constructor and destructor open every class's own list.
constexpr std::int32_t kImplicitMethods = 2;

// ---- TFunctionDeclaration ----

TFunctionDeclaration::TFunctionDeclaration(const std::string& identifier, TCodePosition position,
                                           TVariableType returnType)
    : FIdentifier(identifier), FPosition(position), FReturnType(returnType) {}

TFunctionDeclaration::TFunctionDeclaration(const std::string& identifier, TCodePosition position,
                                           const std::string& returnClassIdentifier)
    : FIdentifier(identifier),
      FPosition(position),
      FReturnClassIdentifier(returnClassIdentifier),
      FReturnType(tyObject) {}

// returnClass must not be null, since its identifier is read here.
TFunctionDeclaration::TFunctionDeclaration(const std::string& identifier, TCodePosition position,
                                           TClassDeclaration* returnClass)
    : FIdentifier(identifier),
      FPosition(position),
      FReturnClass(returnClass),
      FReturnClassIdentifier(returnClass->Identifier()),
      FReturnType(tyObject) {}

void TFunctionDeclaration::EndDeclaration() {
  for (std::int32_t i = 0; i < FVariables.Count(); ++i) {
    TVariableStorage& argument = FVariables.GetVariable(i);
    // Arguments get their values from the caller, so they count as initialized and used before any
    // statement of the body.
    argument.RecordInitialization();
    argument.SetUsed(true);
    const TVariableType type = argument.VariableType();
    // Const arguments of these three types are passed by reference; a const integer keeps its
    // flags.
    if (argument.Flags().Contains(vfConst) && (type == tyComplex || type == tyFloat || type == tyColor)) {
      TVariableFlags flags = argument.Flags();
      flags.Include(vfByReference);
      argument.SetFlags(flags);
    }
  }
  // Fixes the argument count, so variables added to FVariables later are not counted as arguments.
  FArgumentCount = FVariables.Count();
}

// ---- TFunctionList ----

std::string TFunctionList::THashedFunctionList::GetKey(const TFunctionDeclaration& item) const {
  return UpperCaseIdentifier(item.Identifier());
}

void TFunctionList::Add(std::unique_ptr<TFunctionDeclaration> decl) {
  // Count must be read before the list grows, so that the first function gets index 0.
  decl->FIndex = Count();
  if (decl->IsVirtual()) decl->FVirtualIndex = FVirtualCount++;
  FList.Add(std::move(decl));
}

TFunctionDeclaration* TFunctionList::Find(const std::string& identifier) const {
  // The key must be upper-cased exactly as GetKey does it, or the lookup misses.
  const int index = FList.Find(UpperCaseIdentifier(identifier));
  if (index != -1) return &FList.Item(index);
  return FAncestor != nullptr ? FAncestor->Find(identifier) : nullptr;
}

TFunctionDeclaration* TFunctionList::GetEffectiveUserConstructor() const {
  if (FUserConstructor != nullptr) return FUserConstructor;
  return FAncestor != nullptr ? FAncestor->GetEffectiveUserConstructor() : nullptr;
}

TFunctionDeclaration* TFunctionList::GetInherited(const TFunctionDeclaration& decl) const {
  if (FAncestor == nullptr) return nullptr;
  // A user constructor is recognized by identity and paired with the nearest one up the chain,
  // whatever its name.
  if (&decl == FUserConstructor) return FAncestor->GetEffectiveUserConstructor();
  return FAncestor->Find(decl.Identifier());
}

std::int32_t TFunctionList::GetThisIndex(std::int32_t index) const {
  if (index < kImplicitMethods || FAncestor == nullptr) return index;
  const std::int32_t inherited = FAncestor->Count();
  // With 5 functions in the ancestor, indexes 2 to 4 give -1 (inherited), while 5 gives 5 - 5 + 2
  // = 2, the first own function after the implicit ones.
  return index < inherited ? -1 : index - inherited + kImplicitMethods;
}

TFunctionDeclaration& TFunctionList::GetFunction(std::int32_t index) const {
  const std::int32_t own = GetThisIndex(index);
  // The index passes up unchanged, because inherited functions keep their numbers in descendants.
  return own == -1 ? FAncestor->GetFunction(index) : FList.Item(own);
}

std::int32_t TFunctionList::Count() const {
  return FAncestor == nullptr ? ThisCount() : ThisCount() + FAncestor->Count() - kImplicitMethods;
}

void TFunctionList::SetAncestor(TFunctionList* ancestor) {
  FAncestor = ancestor;
  if (ancestor == nullptr) return;
  FVirtualCount = ancestor->FVirtualCount;
  for (int i = kImplicitMethods; i < FList.Count(); ++i) {
    TFunctionDeclaration& decl = FList.Item(i);
    // The inverse of GetThisIndex: own position 2 under an ancestor of 5 becomes index 5.
    decl.FIndex = i + ancestor->Count() - kImplicitMethods;
    TFunctionDeclaration* inherited = GetInherited(decl);
    if (inherited == nullptr || !inherited->IsVirtual()) {
      decl.FVirtualIndex = FVirtualCount++;
    } else if (decl.IsVirtual()) {
      // An override takes over the inherited slot instead of using a new one.
      decl.FVirtualIndex = inherited->FVirtualIndex;
    } else {
      // A function that is not virtual may not reuse the name of an inherited virtual one.
      throw ECompileError(TCompileError::ceInvalidOverride, decl.Position());
    }
  }
}

}  // namespace zt
