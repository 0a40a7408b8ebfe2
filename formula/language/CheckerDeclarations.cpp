// How the checker declares variables and checks what an assignment writes: variables (declared on the way when
// new), formula parameters (through a copy), predefined symbols and the names older formulas use for them.

#include "formula/language/Checker.h"

#include "formula/language/ClassDeclarations.h"
#include "formula/language/ClassResolver.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

// Moves ownership into a pointer of the derived type. The static_cast checks nothing, so the
// caller must have tested Specifier() before choosing T.
template <typename T>
std::unique_ptr<T> CheckerDeclarationsDowncast(TExpressionPtr expression) {
  return std::unique_ptr<T>(static_cast<T*>(expression.release()));
}

// The declaration names the type (and class) of Variable.
bool DeclaresTypeOf(const TDeclarationExpression& declaration, const TVariableStorage& variable) {
  // A declaration with a class name has type tyClass, while the variable it creates holds an
  // object and has type tyObject. The two are therefore matched by class name, ignoring ASCII
  // case.
  if (declaration.DeclaredType() == tyClass) {
    return variable.VariableType() == tyObject &&
           SameTextAscii(declaration.DeclaredClass(), variable.VariableClassIdentifier());
  }
  return declaration.DeclaredType() == variable.VariableType();
}

}  // namespace

// Inside a function the locals are searched first, then the variables of the entry. For a
// declaration the search ends with the locals, so a function may declare a local with the name of
// a field.
TVariableStorage* TChecker::FindVariable(const std::string& identifier, bool declaration) const {
  if (FFunctionDecl != nullptr) {
    if (TVariableStorage* local = FFunctionDecl->Variables().Find(identifier)) return local;
    if (declaration) return nullptr;
  }
  return FContext.GetVariableList().Find(identifier);
}

// Creates the variable and adds it to the function's list or to the entry's list. It does not look
// for an existing one; the callers do that first. A null declaration stands for a name used
// without a type, which becomes complex.
TVariableStorage& TChecker::DeclareVariable(const std::string& identifier, TCodePosition position,
                                            const TDeclarationExpression* declaration) {
  std::unique_ptr<TVariableStorage> variable;
  if (declaration == nullptr) {
    variable = std::make_unique<TVariableStorage>(identifier, position, tyComplex);
  } else if (declaration->DeclaredType() != tyClass) {
    // Built-in types need no lookup. For classes, formulas and function bodies look the class up
    // at once and fail here if it is unknown.
    variable = std::make_unique<TVariableStorage>(identifier, position, declaration->DeclaredType());
  } else if (FContext.GetThisClass() == nullptr || FFunctionDecl != nullptr) {
    TClassDeclaration* aClass =
        FContext.GetClassResolver().LookupClass(declaration->DeclaredClass(), declaration->Position(), nullptr);
    variable = std::make_unique<TVariableStorage>(identifier, position, aClass);
  } else {
    // A field's class is resolved with the other declarations of the class.
    variable = TVariableStorage::CreateOfClass(identifier, position, declaration->DeclaredClass());
  }
  // Taken before the pointer moves into a list. Moving a unique_ptr leaves the object in place, so
  // the reference can still be returned.
  TVariableStorage& declared = *variable;
  if (FFunctionDecl != nullptr) {
    variable->SetScope(vsLocal);
    FFunctionDecl->Variables().Add(std::move(variable));
  } else {
    if (FSection != nullptr) variable->SetVisibility(FSection->Visibility());
    // Without a section the variable is an instance variable too; only the global section makes it
    // global.
    const bool global = FSection != nullptr && FSection->SectionType() == stGlobalCode;
    variable->SetScope(global ? vsGlobal : vsInstance);
    FContext.GetVariableList().Add(std::move(variable));
  }
  return declared;
}

// Each dimension must be present and a constant that converts to int. The checked node then passes
// to AddArrayInit, which turns it into the statement that creates the array.
void TChecker::DeclareDimensions(std::unique_ptr<TVariableExpression> node, TVariableStorage& variable) {
  for (int i = 0; i < node->Count(); ++i) {
    if (node->GetArgument(i) == nullptr) throw ECompileError(TCompileError::ceVariableExpected, node->Position());
    node->SetArgument(i, CheckAndConvert(node->ReleaseArgument(i), {cfConstant}, tyInt));
  }
  AddArrayInit(std::move(node), variable);
}

// Handles a declaration without an assignment. The callers do not put it back into its node, so
// what remains is the variable and, for an array with fixed dimensions, a generated
// initialisation.
void TChecker::CheckDeclaration(std::unique_ptr<TDeclarationExpression> declaration) {
  TExpression* item = declaration->Argument();
  if (item->Specifier() != esVariable) throw ECompileError(TCompileError::ceVariableExpected, item->Position());
  auto node = CheckerDeclarationsDowncast<TVariableExpression>(declaration->ReleaseArgument());
  const std::string& identifier = node->Identifier();
  if (FFunctionDecl == nullptr) {
    TPredefined predefined{};
    if (FContext.GetConfiguration().IsPredefinedVariable(UpperCaseIdentifier(identifier), predefined)) {
      // An old formula declaring its predefined variable: nothing to declare.
      if (declaration->DeclaredType() != GetPredefinedType(predefined)) {
        throw ECompileError(TCompileError::ceTypeError, node->Position());
      }
      return;
    }
  }
  // A function's declarations are compared with its own variables only. In a class, a name found
  // in an ancestor's list does not count as a duplicate, so a derived class can declare a field of
  // the same name.
  const TVariableList& scope = FFunctionDecl != nullptr ? FFunctionDecl->Variables() : FContext.GetVariableList();
  if (const TVariableStorage* existing = scope.Find(identifier); existing != nullptr && !scope.IsFromAncestor(*existing)) {
    throw ECompileError(TCompileError::ceVariableAlreadyDeclared, node->Position());
  }
  TVariableStorage& variable = DeclareVariable(identifier, node->Position(), declaration.get());
  variable.SetDimensionCount(node->Count());
  if (node->Count() == 0) return;
  // An empty first index marks a dynamic array: the number of dimensions is known, their sizes are
  // not, and no initialisation is generated. With sizes such as 3 and 4 the count is 2 and both go
  // to DeclareDimensions.
  if (node->GetArgument(0) == nullptr) {
    TVariableFlags flags = variable.Flags();
    flags.Include(vfDynamicArray);
    variable.SetFlags(flags);
    return;
  }
  DeclareDimensions(std::move(node), variable);
}

// The target is checked first because the value is converted to its type and class. A variable
// that the target declares thus exists by the time the value is checked. The assignment itself has
// the type of the target, so it can be used as a value.
TExpressionPtr TChecker::CheckAssignment(std::unique_ptr<TBinaryOperatorExpression> node, TCheckFlags flags) {
  if (flags.Contains(cfConstant)) throw ECompileError(TCompileError::ceConstantExpected, node->Position());
  node->SetLeft(CheckAssignmentTarget(node->ReleaseLeft(), false));
  const TExpression& target = *node->Left();
  node->SetRight(CheckAndConvert(node->ReleaseRight(), flags, target.ReturnType(), target.ReturnClass()));
  node->SetReturnType(target.ReturnType());
  node->SetReturnClass(target.ReturnClass());
  return node;
}

// Decides what may stand on the left of an assignment. CheckFunctionCall also uses it for
// reference arguments and then sets mustExist, which forbids declaring a variable on the way.
TExpressionPtr TChecker::CheckAssignmentTarget(TExpressionPtr target, bool mustExist) {
  std::unique_ptr<TDeclarationExpression> declaration;
  if (target->Specifier() == esDeclaration) {
    if (mustExist) throw ECompileError(TCompileError::ceVariableExpected, target->Position());
    declaration = CheckerDeclarationsDowncast<TDeclarationExpression>(std::move(target));
    // The declaration is kept apart from the name it wraps, so that the cases below can compare
    // the declared type or refuse a declaration.
    target = declaration->ReleaseArgument();
  }
  const TCodePosition position = target->Position();
  switch (target->Specifier()) {
    case esVariable:
      return CheckVariableTarget(CheckerDeclarationsDowncast<TVariableExpression>(std::move(target)), declaration.get(), mustExist);
    case esParameter:
      // A parameter has its type already and is written through a copy, so it can be neither
      // declared here nor passed as a reference.
      if (declaration != nullptr || mustExist) throw ECompileError(TCompileError::ceVariableExpected, position);
      return CheckParameterTarget(CheckerDeclarationsDowncast<TParameterExpression>(std::move(target)));
    case esPredefined:
      return CheckPredefinedTarget(CheckerDeclarationsDowncast<TPredefinedExpression>(std::move(target)), declaration.get());
    case esBinaryOperator:
      if (declaration == nullptr && static_cast<TBinaryOperatorExpression&>(*target).Operator() == boMember) {
        TExpressionPtr member = CheckMember(CheckerDeclarationsDowncast<TBinaryOperatorExpression>(std::move(target)), {});
        // Only a field can be written, not what a method returns.
        if (member->Specifier() != esBinaryOperator ||
            static_cast<TBinaryOperatorExpression&>(*member).Right()->Specifier() != esStorage) {
          throw ECompileError(TCompileError::ceVariableExpected, position);
        }
        return member;
      }
      // Other operators, and a member behind a declaration, are refused like any expression that
      // has no storage.
      [[fallthrough]];
    default:
      throw ECompileError(declaration != nullptr ? TCompileError::ceVariableExpected : TCompileError::ceCannotAssign,
                          position);
  }
}

// Finds the variable or declares it, then applies the rules for writing. It returns storage rather
// than the name, so later steps need no further lookup.
TExpressionPtr TChecker::CheckVariableTarget(std::unique_ptr<TVariableExpression> node,
                                             const TDeclarationExpression* declaration, bool mustExist) {
  const TCodePosition position = node->Position();
  const std::string& identifier = node->Identifier();
  TVariableStorage* variable = FindVariable(identifier, declaration != nullptr);
  bool declared = false;
  if (variable != nullptr) {
    CheckStaticAccess(*variable, position);
    CheckVariableAccess(*variable, -1, position);
    // Declaring a variable again with the same type is taken as a plain assignment. If int i
    // exists, a second int i = 5 only writes it, while float i = 5 is an error.
    if (declaration != nullptr && !DeclaresTypeOf(*declaration, *variable)) {
      throw ECompileError(TCompileError::ceVariableAlreadyDeclared, position);
    }
  } else {
    if (FFunctionDecl == nullptr) {
      // Old names are tried only after the lookup failed, so a variable of the formula takes
      // precedence over them. A parameter can come back only when there is no declaration.
      if (TExpressionPtr replacement = LegacyName(identifier, position, declaration != nullptr)) {
        if (replacement->Specifier() == esPredefined) {
          return CheckPredefinedTarget(CheckerDeclarationsDowncast<TPredefinedExpression>(std::move(replacement)), declaration);
        }
        if (mustExist) throw ECompileError(TCompileError::ceVariableExpected, position);
        return CheckParameterTarget(CheckerDeclarationsDowncast<TParameterExpression>(std::move(replacement)));
      }
    }
    if (mustExist) throw ECompileError(TCompileError::ceVariableNotDeclared, position);
    variable = &DeclareVariable(identifier, position, declaration);
    declared = true;
    if (declaration != nullptr && node->Count() > 0) {
      variable->SetDimensionCount(node->Count());
      if (node->GetArgument(0) == nullptr) throw ECompileError(TCompileError::ceVariableExpected, position);
      // This moves node away and leaves it null, which is why the index check at the end tests it.
      DeclareDimensions(std::move(node), *variable);
    }
  }

  variable->RecordAssignment();
  // The called function may read the argument through the reference, so the variable must not be
  // reported as never read.
  if (mustExist) variable->SetUsed(true);
  const TSectionType sectionType = FSection != nullptr ? FSection->SectionType() : stUnknown;
  // Global variables can be read elsewhere but written only in the global section.
  if (variable->Scope() == vsGlobal && sectionType != stGlobalCode) {
    throw ECompileError(TCompileError::ceLocalWriteToGlobal, position);
  }
  // A const function may change nothing but its own locals.
  if (FFunctionDecl != nullptr && FFunctionDecl->Flags().Contains(ffConst) && variable->Scope() != vsLocal) {
    throw ECompileError(TCompileError::ceConstWriteToInstance, position);
  }
  if (variable->Flags().Contains(vfConst)) throw ECompileError(TCompileError::ceCannotAssign, position);

  auto storage = std::make_unique<TStorageExpression>(position, variable, -1);
  // A declared array is written whole; its dimensions went to its initialisation.
  if (!declared && node != nullptr && node->Count() > 0) CheckIndexes(*node, *storage, {});
  return storage;
}

// Redirects a write on a formula parameter to an instance variable. This is refused in global code
// and in functions, and gives a warning elsewhere.
TExpressionPtr TChecker::CheckParameterTarget(std::unique_ptr<TParameterExpression> node) {
  const TCodePosition position = node->Position();
  if (FSection != nullptr && FSection->SectionType() == stGlobalCode) {
    throw ECompileError(TCompileError::ceGlobalWriteToParameter, position);
  }
  if (FFunctionDecl != nullptr) throw ECompileError(TCompileError::ceFuncWriteToParameter, position);
  Warn(TCompileWarning::cwWriteToParameter, position);
  const TVariableType type = ParameterType(node->Identifier(), pcParameter, position);
  // The parameter itself is a constant of the compiled code; what the formula writes goes to a copy, which
  // every later read of the parameter reads.
  const std::string copyName = "@" + node->Identifier();
  TVariableList& variables = FContext.GetVariableList();
  TVariableStorage* copy = variables.Find(copyName);
  // Only the first write creates the copy and its initialisation; later writes find it in the
  // list.
  if (copy == nullptr) {
    auto created = TVariableStorage::CreateTemp(copyName, type);
    created->SetScope(vsInstance);
    copy = created.get();
    variables.Add(std::move(created));
    // The generated assignment is never checked again, so the types of the parameter and of the
    // assignment are set by hand.
    node->SetReturnType(type);
    auto init = std::make_unique<TBinaryOperatorExpression>(
        position, boAssign, std::make_unique<TStorageExpression>(position, copy, -1), std::move(node));
    init->SetReturnType(type);
    AddGenerated(std::move(init), spAfterGlobal);
  }
  return std::make_unique<TStorageExpression>(position, copy, -1);
}

// A predefined symbol is written directly, without a variable behind it. The section decides
// whether this is allowed.
TExpressionPtr TChecker::CheckPredefinedTarget(std::unique_ptr<TPredefinedExpression> node,
                                               const TDeclarationExpression* declaration) {
  const TCodePosition position = node->Position();
  const TPredefined predefined = node->Predefined();
  if (FSection == nullptr || !FSection->IsPredefinedWriteable(predefined)) {
    throw ECompileError(TCompileError::ceWritePredefined, position);
  }
  TPredefined conflict{};
  // Some symbols exclude each other. The write fails if the conflicting one was already used, by a
  // read or by a write, since both mark the symbol.
  if (FContext.GetConfiguration().HasPredefinedConflict(predefined, conflict) && FContext.IsPredefinedUsed(conflict)) {
    throw ECompileError(TCompileError::ceInvalidPredefined, position);
  }
  if (declaration != nullptr && declaration->DeclaredType() != GetPredefinedType(predefined)) {
    throw ECompileError(TCompileError::ceTypeError, position);
  }
  FContext.MarkPredefinedUsed(predefined);
  return node;
}

}  // namespace zt
