// How the checker resolves calls, member accesses, object creation and class references, and the visibility
// rules of class members.

#include <algorithm>
#include <vector>

#include "formula/language/Checker.h"
#include "formula/language/ClassDeclarations.h"
#include "formula/language/ClassReferences.h"
#include "formula/language/ClassResolver.h"
#include "formula/language/Functions.h"
#include "formula/parameters/ParamInfo.h"

namespace zt {

namespace {

// The class among AClass and its ancestors that declares Field.
TClassDeclaration* FieldOwner(TClassDeclaration* aClass, const TVariableStorage& field) {
  while (aClass->Ancestor() != nullptr && aClass->Fields().IsFromAncestor(field)) aClass = aClass->Ancestor();
  // The walk stops at the first class whose own list holds the field. A class without an ancestor
  // is returned untested, so the caller must already know that the field belongs to this chain.
  return aClass;
}

// The class among AClass and its ancestors that declares Method.
TClassDeclaration* MethodOwner(TClassDeclaration* aClass, const TFunctionDeclaration& method) {
  // An index of -1 means that the class does not declare the method itself, so the search goes one
  // ancestor up.
  while (aClass->Ancestor() != nullptr && aClass->Functions().GetThisIndex(method.Index()) == -1) {
    aClass = aClass->Ancestor();
  }
  return aClass;
}

}  // namespace

// Binds the class names in declarations to classes. CheckClassEntry calls this after its fields
// are declared and before the method bodies are checked; for a formula it runs before the first
// statement. Fields come first, then functions, then class parameters.
void TChecker::ResolveDeclarations() {
  TClassResolver& resolver = FContext.GetClassResolver();
  TVariableList& variables = FContext.GetVariableList();
  // In index order, the first ancestor's first; each list is read directly, since counting through a long chain
  // of ancestors for every index would make a class's check grow with the square of its depth.
  std::vector<const TVariableList*> lists;
  // The lists are collected from this class upwards and walked backwards: for C derived from B
  // derived from A the vector holds C, B, A and the fields are resolved as A, B, C.
  for (const TVariableList* list = &variables; list != nullptr; list = list->Ancestor()) lists.push_back(list);
  for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
    for (std::int32_t i = 0; i < (*list)->ThisCount(); ++i) resolver.ResolveFieldClassRef((*list)->GetThisVariable(i));
  }
  // Unlike the fields, inherited functions are not visited here, only those of this entry itself.
  TFunctionList& functions = FContext.GetFunctionList();
  for (std::int32_t i = 0; i < functions.ThisCount(); ++i) {
    resolver.ResolveFunctionClassRefs(functions.GetThisFunction(i));
  }
  TParamInfoList& params = FContext.GetParams();
  for (int i = 0; i < params.Count(); ++i) {
    auto* param = dynamic_cast<TClassParamInfo*>(&params.GetParam(i));
    // A parameter that already has its class is left alone, so its lookup, its circularity check
    // and its warning are not repeated.
    if (param != nullptr && param->ClassDecl() == nullptr) ResolveClassParam(*param);
  }
}

void TChecker::ResolveClassParam(TClassParamInfo& param) {
  TClassResolver& resolver = FContext.GetClassResolver();
  TClassDeclaration* aClass = resolver.LookupClass(param.ClassIdentifier(), param.Position(), nullptr);
  std::vector<TAbstractClassDeclaration*> visited;
  // The circularity check comes before InitClass, so a parameter that fails it never receives the
  // class.
  CheckCircularParams(aClass, param.Position(), visited);
  param.InitClass(aClass);
  TClassDeclaration* defaultClass = resolver.LookupClass(param.DefaultIdentifier(), param.DefaultPosition(), nullptr);
  // A default equal to the parameter's class was covered by the first walk. A different one is
  // walked with an empty visited list, and a circle found through it is also reported at the
  // parameter's own position.
  if (defaultClass != aClass) {
    visited.clear();
    CheckCircularParams(defaultClass, param.Position(), visited);
  }
  param.SetDefault(std::make_unique<TConcreteClassParamReference>(defaultClass));
  // Only a warning: the parameter remains usable, since CheckNew accepts a class without a user
  // constructor as long as no arguments are given.
  if (param.Selectable() && aClass->Functions().GetEffectiveUserConstructor() == nullptr) {
    Warn(TCompileWarning::cwPluginParamNeedsConstructor, param.Position());
  }
}

// Walks depth first through the classes that class parameters refer to and throws when it gets
// back to the class being compiled. If A is being compiled and has a parameter of class B, and B
// has a parameter of class A, the call for B recurses into A, which equals thisClass.
void TChecker::CheckCircularParams(TAbstractClassDeclaration* aClass, TCodePosition position,
                                   std::vector<TAbstractClassDeclaration*>& visited) const {
  TAbstractClassDeclaration* thisClass = FContext.GetThisClass();
  // Outside a class there is nothing to return to. A null class comes from a parameter that has no
  // class yet and ends this branch without an error.
  if (thisClass == nullptr || aClass == nullptr) return;
  if (aClass == thisClass) throw ECompileError(TCompileError::ceCircularParams, position);
  // Classes whose parameters reach each other without reaching this one end the walk.
  if (std::find(visited.begin(), visited.end(), aClass) != visited.end()) return;
  visited.push_back(aClass);
  TParamInfoList& params = aClass->Params();
  for (int i = 0; i < params.Count(); ++i) {
    const auto* param = dynamic_cast<const TClassParamInfo*>(&params.GetParam(i));
    if (param == nullptr) continue;
    CheckCircularParams(param->ClassDecl(), position, visited);
    // The default may be a different class from the declared one, with parameters of its own, so
    // both are followed.
    if (param->Default() != nullptr) CheckCircularParams(param->Default()->ClassDecl(), position, visited);
  }
}

// Compares the class that declares a member with the class being compiled. In a formula thisClass
// is null, and the callers also pass a null owner for the formula's own members, so the equality
// test lets these pass whatever their visibility.
void TChecker::CheckAccess(TMemberVisibility visibility, TClassDeclaration* owner, TCodePosition position) const {
  TClassDeclaration* thisClass = FContext.GetThisClass();
  bool accessible = true;
  switch (visibility) {
    case mvPublic:
      break;
    case mvPrivate:
      accessible = owner == thisClass;
      break;
    case mvProtected:
      accessible = owner == thisClass || (thisClass != nullptr && owner != nullptr && thisClass->InheritsFrom(owner));
      break;
  }
  if (!accessible) throw ECompileError(TCompileError::ceMemberNotAccessible, position);
}

// Finds the declaring class before testing access. With a class index the search starts at that
// class; for a bare name that denotes an inherited instance field it starts at the ancestor;
// otherwise, as for locals, the owner is the current class and the test passes.
void TChecker::CheckVariableAccess(const TVariableStorage& variable, int classIndex, TCodePosition position) const {
  TClassDeclaration* owner = FContext.GetThisClass();
  if (classIndex >= 0) {
    owner = FieldOwner(&FContext.ClassList().GetClass(classIndex), variable);
  } else if (TClassDeclaration* ancestor = FContext.Ancestor(); ancestor != nullptr && variable.Scope() == vsInstance &&
                                                               FContext.GetVariableList().IsFromAncestor(variable)) {
    owner = FieldOwner(ancestor, variable);
  }
  CheckAccess(variable.Visibility(), owner, position);
}

// Resolves a called name in a fixed order: cast to a class, declared function, built-in function,
// custom handler. The first match wins, so a class hides a function of the same name unless
// cfNoCast is set.
TExpressionPtr TChecker::CheckCall(std::unique_ptr<TFunctionExpression> node, TVariableType wanted,
                                   TCheckFlags flags) {
  const bool castAllowed = !flags.Contains(cfNoCast);
  // The flag concerns this call alone. It is removed before the flags travel on to the arguments,
  // where casts are allowed again.
  flags.Exclude(cfNoCast);
  const std::string& identifier = node->Identifier();
  if (castAllowed) {
    if (const int classIndex = FContext.GetClassResolver().FindClass(identifier, nullptr); classIndex != -1) {
      if (node->Count() != 1) throw ECompileError(TCompileError::ceInvalidCastArgument, node->Position());
      return std::make_unique<TCastExpression>(node->Position(), classIndex, &FContext.ClassList().GetClass(classIndex),
                                               CheckAndConvert(node->ReleaseArgument(0), flags, tyObject));
    }
  }
  if (TFunctionDeclaration* decl = FContext.GetFunctionList().Find(identifier); decl != nullptr) {
    return CheckFunctionCall(*node, *decl, -1, flags);
  }
  TUserFunction function;
  if (TCompilerConfiguration::GetBuiltInFunction(identifier, function)) {
    return CheckBuiltInFunction(std::make_unique<TBuiltInFunctionExpression>(*node, function), wanted, flags);
  }
  if (TCustomFunctionHandler* handler = FContext.GetConfiguration().GetCustomFunctionHandler(identifier);
      handler != nullptr) {
    // The handler still reads the call, so the node is dropped only afterwards. Its replacement
    // has not been checked yet and goes through CheckExpression like source text.
    TExpressionPtr replacement = handler->ImplementCustomFunction(*node, FSection);
    node.reset();
    return CheckExpression(std::move(replacement), wanted, flags);
  }
  throw ECompileError(TCompileError::ceInvalidFunction, node->Position());
}

// Shared by bare calls, member calls and constructors. A negative classIndex means a name looked
// up in the current entry; otherwise it is the class through which the function was found. The
// arguments are moved out of call, which is an empty shell afterwards.
std::unique_ptr<TFunctionCallExpression> TChecker::CheckFunctionCall(TAbstractFunctionExpression& call,
                                                                     TFunctionDeclaration& decl, int classIndex,
                                                                     TCheckFlags flags) {
  const TCodePosition position = call.Position();
  if (flags.Contains(cfConstant)) throw ECompileError(TCompileError::ceConstantExpected, position);
  // A function from global code may be called from outside it only when it is const.
  if (decl.Flags().Contains(ffGlobal) && !decl.Flags().Contains(ffConst) &&
      (FSection == nullptr || FSection->SectionType() != stGlobalCode)) {
    throw ECompileError(TCompileError::ceLocalCallToGlobal, position);
  }
  if (call.Count() != decl.ArgumentCount()) throw ECompileError(TCompileError::ceInvalidArguments, position);
  if (classIndex < 0) {
    // A static method has no object to pass on, so by bare name it can call only other static
    // methods.
    if (FFunctionDecl != nullptr && FFunctionDecl->Flags().Contains(ffStatic) && !decl.Flags().Contains(ffStatic)) {
      throw ECompileError(TCompileError::ceMemberNotAccessible, position);
    }
    TClassDeclaration* owner = FContext.GetThisClass();
    if (TClassDeclaration* ancestor = FContext.Ancestor();
        ancestor != nullptr && FContext.GetFunctionList().GetThisIndex(decl.Index()) == -1) {
      owner = MethodOwner(ancestor, decl);
    }
    CheckAccess(decl.Visibility(), owner, position);
  } else {
    TClassDeclaration& aClass = FContext.ClassList().GetClass(classIndex);
    CheckAccess(decl.Visibility(), MethodOwner(&aClass, decl), position);
    // A function of another class may still have unresolved class names. They are resolved before
    // the loop below reads the classes of its arguments.
    aClass.ResolveFunctionClassRefs(decl);
  }
  auto result = std::make_unique<TFunctionCallExpression>(position, &decl, classIndex);
  for (std::int32_t i = 0; i < decl.ArgumentCount(); ++i) {
    TVariableStorage& argument = decl.Variables().GetVariable(i);
    // What the argument is inside the function: its type, an array as a whole, and its class.
    const TStorageExpression declared(position, &argument, -1);
    TExpressionPtr value = call.ReleaseArgument(i);
    // The function writes back through such an argument, so it must be an existing variable of
    // exactly the declared type and class; a converted temporary would lose the result. A const
    // reference is only read and is converted like a value.
    if (argument.Flags().Contains(vfByReference) && !argument.Flags().Contains(vfConst)) {
      value = CheckAssignmentTarget(std::move(value), true);
      if (value->ReturnType() != declared.ReturnType() || value->ReturnClass() != declared.ReturnClass()) {
        RaiseTypeError(value->Position(), declared.ReturnType(), declared.ReturnClass(), *value);
      }
    } else {
      value = CheckAndConvert(std::move(value), flags, declared.ReturnType(), declared.ReturnClass());
    }
    result->AddArgument(std::move(value));
  }
  return result;
}

TExpressionPtr TChecker::CheckMember(std::unique_ptr<TBinaryOperatorExpression> node, TCheckFlags flags) {
  if (node->Left()->Specifier() == esParameter) {
    throw ECompileError(TCompileError::ceParameterNotAllowed, node->Left()->Position());
  }
  flags.Exclude(cfNoCast);
  // Only the left side may be a class name, as in a static call. The right side is looked up
  // inside that class, so the flag is taken out of flags again.
  TCheckFlags leftFlags = flags;
  leftFlags.Include(cfClassNames);
  flags.Exclude(cfClassNames);
  node->SetLeft(CheckExpression(node->ReleaseLeft(), tyComplex, leftFlags));
  const TExpression& left = *node->Left();
  const TVariableType leftType = left.ReturnType();
  TClassDeclaration* aClass = left.ReturnClass();
  if ((leftType != tyClass && leftType != tyObject) || aClass == nullptr) {
    RaiseTypeError(left.Position(), tyObject, nullptr, left);
  }
  const int classIndex = FContext.GetClassResolver().IndexOfClass(aClass);
  TExpressionPtr right = node->ReleaseRight();
  switch (right->Specifier()) {
    case esVariable:
      // Fields belong to objects, so a class name on the left can lead only to a method.
      if (leftType == tyClass) throw ECompileError(TCompileError::ceStaticFuncExpected, right->Position());
      right = CheckVariable(std::unique_ptr<TVariableExpression>(static_cast<TVariableExpression*>(right.release())),
                            flags, classIndex);
      break;
    case esFunction: {
      auto& call = static_cast<TFunctionExpression&>(*right);
      TFunctionDeclaration* decl = aClass->Functions().Find(call.Identifier());
      if (decl == nullptr) throw ECompileError(TCompileError::ceMemberExpected, right->Position());
      // Through a class name only static methods, or the inherited methods of the class being compiled.
      TClassDeclaration* thisClass = FContext.GetThisClass();
      // For example, inside a class derived from B, B.m() may name an inherited method that is not
      // static, while a formula or an unrelated class gets an error.
      if (leftType != tyObject && !decl->Flags().Contains(ffStatic) &&
          (thisClass == nullptr || !thisClass->InheritsFrom(aClass))) {
        throw ECompileError(TCompileError::ceStaticFuncExpected, right->Position());
      }
      right = CheckFunctionCall(call, *decl, classIndex, flags);
      break;
    }
    default:
      throw ECompileError(TCompileError::ceMemberExpected, right->Position());
  }
  // The member expression takes the type of its right side. Both values are read before right is
  // moved into the node.
  node->SetReturnType(right->ReturnType());
  node->SetReturnClass(right->ReturnClass());
  node->SetRight(std::move(right));
  return node;
}

// The class comes either from a plug-in parameter or from the name written after new. Both ways
// then share the constructor check.
TExpressionPtr TChecker::CheckNew(std::unique_ptr<TNewExpression> node, TCheckFlags flags) {
  const TCodePosition position = node->Position();
  if (flags.Contains(cfConstant)) throw ECompileError(TCompileError::ceConstantExpected, position);
  TClassResolver& resolver = FContext.GetClassResolver();
  std::unique_ptr<TAbstractFunctionExpression> call = node->ReleaseArgument();
  TClassDeclaration* aClass = nullptr;
  if (!node->Parameter().empty()) {
    // The class the plug-in parameter holds.
    if (flags.Contains(cfNoParameters)) throw ECompileError(TCompileError::ceParameterNotAllowed, position);
    TParamInfoList& params = FContext.GetParams();
    const int index = params.Find(node->Parameter(), {pcParameter});
    const auto* param = index == -1 ? nullptr : dynamic_cast<const TClassParamInfo*>(&params.GetParam(index));
    // A missing parameter, one of another kind and one whose class is not a TClassDeclaration all
    // end up as null and give the same error.
    aClass = param != nullptr ? dynamic_cast<TClassDeclaration*>(param->ClassDecl()) : nullptr;
    if (aClass == nullptr) throw ECompileError(TCompileError::ceInvalidParameter, position);
  } else {
    const auto& name = static_cast<const TFunctionExpression&>(*call);
    aClass = resolver.LookupClass(name.Identifier(), name.Position(), nullptr);
  }
  const int classIndex = resolver.IndexOfClass(aClass);
  // A user constructor is checked like any call, including its visibility and argument count.
  // Without one, arguments are an error and the call carries a null declaration, which consumers
  // of the tree must expect.
  if (TFunctionDeclaration* constructor = aClass->Functions().GetEffectiveUserConstructor(); constructor != nullptr) {
    node->SetArgument(CheckFunctionCall(*call, *constructor, classIndex, flags));
  } else {
    if (call->Count() != 0) throw ECompileError(TCompileError::ceInvalidArguments, call->Position());
    node->SetArgument(std::make_unique<TFunctionCallExpression>(call->Position(), nullptr, classIndex));
  }
  node->SetReturnClass(aClass);
  return node;
}

}  // namespace zt
