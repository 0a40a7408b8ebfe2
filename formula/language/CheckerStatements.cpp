// How the checker walks an entry's statements and resolves the names they use: sections, functions, settings,
// variables, formula parameters, predefined symbols and the names older formulas use for them.

#include "formula/language/Checker.h"

#include <map>

#include "formula/language/ClassDeclarations.h"
#include "formula/language/ClassResolver.h"
#include "formula/language/Tokenizer.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

template <typename T>
std::unique_ptr<T> CheckerStatementsDowncast(TExpressionPtr expression) {
  // T is chosen from the specifier that the caller has just tested; nothing is verified here.
  return std::unique_ptr<T>(static_cast<T*>(expression.release()));
}

// Gives false when there is no section yet, so callers need no null test of their own.
bool IsSectionOfType(const TFormulaSection* section, TSectionType type) {
  return section != nullptr && section->SectionType() == type;
}

// Statements whose value nobody expects to be used.
bool IsValueExpected(const TExpression& statement) {
  switch (statement.Specifier()) {
    case esKeyword: case esFunctionCall: case esFunctionDecl: case esSetting:
      return false;
    case esBinaryOperator: {
      const auto& binary = static_cast<const TBinaryOperatorExpression&>(statement);
      if (binary.Operator() == boAssign) return false;
      // A checked method call is a member operator with the call on its right. It counts as a
      // call, so ignoring its result gives no warning, while a bare field read does.
      if (binary.Operator() == boMember && binary.Right()->Specifier() == esFunctionCall) return false;
      break;
    }
    default:
      break;
  }
  // A call without a result, for instance, has the type tyUnknown and leaves nothing to ignore.
  return statement.ReturnType() != tyUnknown;
}

// The types a variable is initialised to zero for, and read with a warning before it is written.
bool IsScalar(TVariableType type) { return type == tyComplex || type == tyFloat || type == tyInt || type == tyBool; }

// The zero of a scalar type.
std::unique_ptr<TLiteral> ZeroLiteral(TVariableType type) {
  // Every type not listed falls into the bool case, so callers must test IsScalar first.
  switch (type) {
    case tyComplex: {
      auto zero = std::make_unique<TComplexLiteral>();
      zero->SetText("0");
      return zero;
    }
    case tyFloat: {
      auto zero = std::make_unique<TFloatLiteral>();
      zero->SetText("0");
      return zero;
    }
    case tyInt: return std::make_unique<TIntLiteral>(0);
    default: return std::make_unique<TBoolLiteral>(false);
  }
}

}  // namespace

// ---- The statement walk ----

void TChecker::Check(TCodePosition lastPosition) {
  // A class resolves its declarations inside CheckClassEntry, because its fields have to be
  // declared first. The report on unused variables comes last, when all reads have been recorded.
  if (FContext.GetThisClass() != nullptr) {
    CheckClassEntry();
  } else {
    ResolveDeclarations();
    CheckEntry(lastPosition);
  }
  ReportUnusedVariables(FContext.GetVariableList(), false);
}

// Walks the statements of a formula in order and keeps FSection on the section the current one
// belongs to. Blocks and functions may not extend past a section or past the end of the entry.
void TChecker::CheckEntry(TCodePosition lastPosition) {
  bool valueSeen = false;  // the current bool section has its value
  for (TExpressionNode* node = FContext.GetExpressionList().First(); node != nullptr; node = node->Next()) {
    const TExpression* statement = node->Expression();
    // Statements generated during the check are inserted into the same list that is being walked.
    // They are complete already and must not be checked a second time.
    if (statement == nullptr || FGenerated.count(statement) != 0 || statement->Specifier() == esDirective) continue;
    if (statement->Specifier() == esSection) {
      CheckNoOpenConstruct(statement->Position());
      FSection = static_cast<const TSectionExpression&>(*statement).Section();
      valueSeen = false;
      continue;
    }
    // A bool section consists of one value. After it only a new section may follow, so a second
    // statement in the same section is an error.
    if (valueSeen) throw ECompileError(TCompileError::ceLabelExpected, statement->Position());
    CheckStatement(*node);
    valueSeen = IsSectionOfType(FSection, stBoolExpr);
  }
  CheckNoOpenConstruct(lastPosition);
}

// A class's sections hold fields, methods and settings. The method bodies are checked after all fields are
// declared, so that a method may use a field declared below it.
void TChecker::CheckClassEntry() {
  struct TMethodStart {
    TExpressionNode* Node;
    TFormulaSection* Section;
  };
  // Ordered by function index, so the bodies are checked in that order. The section is stored
  // along with the node because the first pass moves on to other sections before the body is
  // checked.
  std::map<std::int32_t, TMethodStart> methods;
  for (TExpressionNode* node = FContext.GetExpressionList().First(); node != nullptr; node = node->Next()) {
    TExpression* statement = node->Expression();
    if (statement == nullptr || FGenerated.count(statement) != 0) continue;
    switch (statement->Specifier()) {
      case esDirective:
        break;
      case esSection:
        FSection = static_cast<TSectionExpression&>(*statement).Section();
        break;
      case esDeclaration:
        // The released declaration is not put back: its effect is the field itself, and the node
        // stays empty.
        CheckDeclaration(CheckerStatementsDowncast<TDeclarationExpression>(node->ReleaseExpression()));
        break;
      case esSetting: {
        TExpressionPtr setting = node->ReleaseExpression();
        CheckSetting(static_cast<TSettingExpression&>(*setting));
        node->SetExpression(std::move(setting));
        break;
      }
      case esFunctionDecl: {
        const TFunctionDeclaration& decl = *static_cast<TFunctionDeclExpression&>(*statement).Declaration();
        methods[decl.Index()] = {node, FSection};
        // The body is checked below; the parser closed it with ENDFUNC.
        while (node->Next() != nullptr) {
          node = node->Next();
          const TExpression* inner = node->Expression();
          if (inner != nullptr && inner->Specifier() == esKeyword &&
              static_cast<const TKeywordExpression&>(*inner).Keyword() == kwEndFunc) {
            break;
          }
        }
        break;
      }
      default:
        // Executable statements have a place only inside a method, so here they are an error.
        throw ECompileError(TCompileError::ceMemberDeclExpected, statement->Position());
    }
  }
  // Every field is declared now, and the bodies below need the classes of fields, arguments and
  // results.
  ResolveDeclarations();
  for (const auto& [index, method] : methods) {
    FSection = method.Section;
    StartFunction(*method.Node);
    // EndFunction sets FFunctionDecl to null, which ends the loop after the last statement of the
    // method.
    for (TExpressionNode* node = method.Node->Next(); node != nullptr && FFunctionDecl != nullptr;
         node = node->Next()) {
      const TExpression* statement = node->Expression();
      if (statement == nullptr || FGenerated.count(statement) != 0 || statement->Specifier() == esDirective) continue;
      CheckStatement(*node);
    }
  }
}

// Checks one statement and puts the result back into its node. Declarations are the exception:
// their node remains empty.
void TChecker::CheckStatement(TExpressionNode& node) {
  // Taken out of the node, so that a failing check leaves the node empty.
  TExpressionPtr statement = node.ReleaseExpression();
  const TCodePosition position = statement->Position();
  if (IsSectionOfType(FSection, stBoolExpr)) {
    // The section's value: a block keyword or a function has none.
    const TExpressionSpecifier specifier = statement->Specifier();
    // These statements leave no value behind that could become the bool result of the section.
    if (specifier == esKeyword || specifier == esFunctionDecl || specifier == esSetting) {
      throw ECompileError(TCompileError::ceExprExpected, position);
    }
    // Anything else must convert to bool, and no warning about an ignored result is given, since
    // the section uses it.
    node.SetExpression(CheckAndConvert(std::move(statement), {}, tyBool));
    return;
  }
  switch (statement->Specifier()) {
    case esFunction:
      // A statement is never a cast.
      statement = CheckCall(CheckerStatementsDowncast<TFunctionExpression>(std::move(statement)), tyComplex, {cfNoCast});
      break;
    case esDeclaration:
      CheckDeclaration(CheckerStatementsDowncast<TDeclarationExpression>(std::move(statement)));
      return;
    case esFunctionDecl:
      // StartFunction reads the declaration through the node and keeps the node's address for
      // array initialisations, so the statement has to be back in place first.
      node.SetExpression(std::move(statement));
      StartFunction(node);
      return;
    case esSetting:
      CheckSetting(static_cast<TSettingExpression&>(*statement));
      node.SetExpression(std::move(statement));
      return;
    case esString:
      throw ECompileError(TCompileError::ceExprExpected, position);
    default:
      statement = CheckExpression(std::move(statement), tyComplex, {});
  }
  // Tested after the check, because only then are calls resolved and result types known.
  if (IsValueExpected(*statement)) Warn(TCompileWarning::cwResultIgnored, position);
  node.SetExpression(std::move(statement));
}

// A setting is evaluated as a constant and converted to the type the setting asks for. Some
// settings also forbid parameters, although a parameter otherwise counts as constant.
void TChecker::CheckSetting(TSettingExpression& setting) {
  TCheckFlags flags{cfConstant};
  if (!setting.ParametersAllowed()) flags.Include(cfNoParameters);
  setting.SetExpression(CheckAndConvert(setting.ReleaseExpression(), flags, setting.ExpressionType()));
}

// Adds a finished statement and remembers its address, by which the walks recognise and skip it.
// The address has to be taken before the move, while the pointer still owns the statement.
void TChecker::AddGenerated(TExpressionPtr statement, TExpressionAddStartPosition position) {
  FGenerated.insert(statement.get());
  FContext.GetExpressionList().AddStart(std::move(statement), position);
}

// The sizes given in the declaration become a statement of their own. For a local array it is
// placed right after the function's declaration node, for the others before the global code.
void TChecker::AddArrayInit(std::unique_ptr<TVariableExpression> declaration, TVariableStorage& variable) {
  auto init = std::make_unique<TArrayInitExpression>(std::move(declaration), &variable);
  FGenerated.insert(init.get());
  if (FFunctionDecl != nullptr) {
    FContext.GetExpressionList().AddAfter(FFunctionDeclNode, std::move(init));
  } else {
    FContext.GetExpressionList().AddStart(std::move(init), spBeforeGlobal);
  }
}

// ---- Functions ----

void TChecker::StartFunction(TExpressionNode& node) {
  TFunctionDeclaration& decl = *static_cast<TFunctionDeclExpression&>(*node.Expression()).Declaration();
  CheckNoOpenConstruct(node.Expression()->Position());
  FFunctionDecl = &decl;
  FFunctionDeclNode = &node;
  TFunctionFlags flags = decl.Flags();
  // The section is what makes a function global; CheckFunctionCall later tests this flag.
  if (IsSectionOfType(FSection, stGlobalCode)) {
    flags.Include(ffGlobal);
    decl.SetFlags(flags);
  }
  if (FContext.GetThisClass() != nullptr) {
    // A user constructor returns nothing and carries no other flag, so a static or const one, for
    // instance, is refused.
    if (flags.Contains(ffUserConstructor) &&
        (decl.ReturnType() != tyUnknown || flags != TFunctionFlags{ffUserConstructor})) {
      throw ECompileError(TCompileError::ceInvalidConstructor, decl.Position());
    }
    if (decl.IsVirtual()) {
      if (TFunctionDeclaration* inherited = FContext.GetFunctionList().GetInherited(decl)) {
        CheckOverride(decl, *inherited);
      }
    }
  }
  // An unnamed local that records whether a value has been returned. It must be added before any
  // local of the body, as ResultMarker finds it by position: with two arguments at 0 and 1 it is
  // at 2. It counts as used, so it is never reported.
  auto marker = std::make_unique<TVariableStorage>("", decl.Position(), tyInt);
  marker->SetScope(vsLocal);
  marker->SetUsed(true);
  decl.Variables().Add(std::move(marker));
}

// An overriding method must match the inherited one in its arguments and return type, since
// callers may know only the ancestor. The returned class may be narrower, but has to inherit from
// the ancestor's.
void TChecker::CheckOverride(TFunctionDeclaration& decl, TFunctionDeclaration& inherited) {
  const auto fail = [&] { throw ECompileError(TCompileError::ceInvalidOverride, decl.Position()); };
  // Comparing the counts first also keeps the loop below within both lists.
  if (decl.ArgumentCount() != inherited.ArgumentCount() || decl.ReturnType() != inherited.ReturnType()) fail();
  if (decl.ReturnType() == tyObject && inherited.ReturnClass() != nullptr &&
      (decl.ReturnClass() == nullptr || !decl.ReturnClass()->InheritsFrom(inherited.ReturnClass()))) {
    fail();
  }
  // Both lists hold the arguments first.
  for (std::int32_t i = 0; i < decl.ArgumentCount(); ++i) {
    const TVariableStorage& a = decl.Variables().GetVariable(i);
    const TVariableStorage& b = inherited.Variables().GetVariable(i);
    // Argument names take part in the comparison, ignoring ASCII case, and so do flags such as by
    // reference and const.
    if (!SameTextAscii(a.Identifier(), b.Identifier()) || a.VariableType() != b.VariableType() ||
        a.VariableClass() != b.VariableClass() ||
        !SameTextAscii(a.VariableClassIdentifier(), b.VariableClassIdentifier()) || a.Flags() != b.Flags()) {
      fail();
    }
  }
}

// Valid only between StartFunction and EndFunction, as it needs the current function and the
// marker added there.
TVariableStorage& TChecker::ResultMarker() const {
  return FFunctionDecl->Variables().GetVariable(FFunctionDecl->ArgumentCount());
}

// A function with a return type needs at least one return with a value. The marker does not follow
// the paths through the body, so one return in a branch is enough.
void TChecker::EndFunction(TCodePosition position) {
  if (FFunctionDecl->ReturnType() != tyUnknown && !ResultMarker().Initialized()) {
    throw ECompileError(TCompileError::ceReturnExprExpected, position);
  }
  // Reported while the function is still current, because its variable list is reached through
  // FFunctionDecl.
  ReportUnusedVariables(FFunctionDecl->Variables(), true);
  FFunctionDecl = nullptr;
  FFunctionDeclNode = nullptr;
  CheckNoOpenConstruct(position);
}

void TChecker::CheckReturn(TKeywordExpression& node, TCheckFlags flags) {
  const TVariableType type = FFunctionDecl->ReturnType();
  // The type tyUnknown stands for a function without a result, where return may appear but must
  // carry no value.
  if (type == tyUnknown) {
    if (node.Argument() != nullptr) throw ECompileError(TCompileError::ceReturnExprMisplaced, node.Argument()->Position());
    return;
  }
  if (node.Argument() == nullptr) throw ECompileError(TCompileError::ceReturnExprExpected, node.Position());
  node.SetArgument(CheckAndConvert(node.ReleaseArgument(), flags, type, FFunctionDecl->ReturnClass()));
  // Tells EndFunction that a value was returned.
  ResultMarker().RecordAssignment();
}

void TChecker::ReportUnusedVariables(const TVariableList& variables, bool locals) {
  const bool inClass = FContext.GetThisClass() != nullptr;
  // Inherited variables come first and are skipped: with 5 in all and 2 of its own, the loop
  // starts at index 3. They belong to the check of the ancestor.
  for (std::int32_t i = variables.Count() - variables.ThisCount(); i < variables.Count(); ++i) {
    const TVariableStorage& variable = variables.GetVariable(i);
    if (variable.Used()) continue;
    // A class's fields may be read by derived classes or through objects.
    if (inClass && !locals && variable.Visibility() != mvPrivate) continue;
    // Distinguishes a variable that received a value nobody reads from one that was never touched.
    Warn(variable.Initialized() ? TCompileWarning::cwVariableNeverRead : TCompileWarning::cwVariableNeverUsed,
         variable.Position());
  }
}

// ---- Names ----

void TChecker::CheckStaticAccess(const TVariableStorage& variable, TCodePosition position) const {
  // A static method has no object, so instance variables are out of reach. Locals and global
  // variables remain available.
  if (FFunctionDecl != nullptr && FFunctionDecl->Flags().Contains(ffStatic) && variable.Scope() == vsInstance) {
    throw ECompileError(TCompileError::ceMemberNotAccessible, position);
  }
}

// Moves the indexes from the name to the storage expression. Without indexes the expression means
// the whole array, or a plain variable, and nothing is checked.
void TChecker::CheckIndexes(TVariableExpression& node, TStorageExpression& storage, TCheckFlags flags) {
  if (node.Count() == 0) return;
  // The number of indexes must equal the number of dimensions; a partly indexed array is an error.
  // A plain variable with an index fails the same way if its dimension count is 0.
  if (node.Count() != storage.Storage()->DimensionCount()) {
    throw ECompileError(TCompileError::ceInvalidArrayReference, node.Position());
  }
  for (int i = 0; i < node.Count(); ++i) {
    if (node.GetArgument(i) == nullptr) throw ECompileError(TCompileError::ceInvalidArrayReference, node.Position());
    storage.AddArgument(CheckAndConvert(node.ReleaseArgument(i), flags, tyInt));
  }
}

// Returns an unchecked replacement for an old name, or null if the name has none. Predefined
// symbols are tried before parameters, and the comparison is made in upper case.
TExpressionPtr TChecker::LegacyName(const std::string& identifier, TCodePosition position, bool declaration) {
  const std::string upper = UpperCaseIdentifier(identifier);
  TPredefined predefined{};
  if (FContext.GetConfiguration().IsPredefinedVariable(upper, predefined)) {
    return std::make_unique<TPredefinedExpression>(position, predefined);
  }
  // p1 and P1 name one parameter, P1.
  if (FFunctionDecl == nullptr && !declaration && IsLegacyParameterName(upper)) {
    return std::make_unique<TParameterExpression>(position, upper);
  }
  return nullptr;
}

// Resolves a name that is read. With a class index it is a field of that class; otherwise it may
// be a variable, then a class name if allowed, then an old name, and finally a new variable
// declared by its use.
TExpressionPtr TChecker::CheckVariable(std::unique_ptr<TVariableExpression> node, TCheckFlags flags, int classIndex) {
  const TCodePosition position = node->Position();
  const std::string& identifier = node->Identifier();
  TVariableStorage* variable = nullptr;
  if (classIndex >= 0) {
    TClassDeclaration& aClass = FContext.ClassList().GetClass(classIndex);
    variable = aClass.Fields().Find(identifier);
    if (variable == nullptr) throw ECompileError(TCompileError::ceVariableNotDeclared, position);
    CheckVariableAccess(*variable, classIndex, position);
    // The field may come from a class whose references are still unresolved; its class must be
    // known before the storage expression is used.
    aClass.ResolveFieldClassRef(*variable);
  } else {
    variable = FindVariable(identifier, false);
    if (variable != nullptr) {
      CheckStaticAccess(*variable, position);
      CheckVariableAccess(*variable, -1, position);
      const bool local = variable->Scope() == vsLocal;
      const bool scalar = variable->DimensionCount() == 0 && IsScalar(variable->VariableType());
      // Only scalars are treated here. A local gets a warning but no generated zero. A variable of
      // the entry is set to zero, and inside a function this happens silently, since the reading
      // order is not the order of the source.
      if (scalar && !variable->Initialized()) {
        if (local || FFunctionDecl == nullptr) Warn(TCompileWarning::cwUninitializedVariable, position);
        if (!local) InitialiseToZero(*variable);
      }
    } else {
      // Reached only for the left side of a member access, and only after no variable was found,
      // so a variable hides a class of the same name.
      if (flags.Contains(cfClassNames)) {
        const int index = FContext.GetClassResolver().FindClass(identifier, nullptr);
        if (index >= 0) return std::make_unique<TClassExpression>(position, &FContext.ClassList().GetClass(index));
      }
      if (TExpressionPtr replacement = LegacyName(identifier, position, false)) {
        return CheckExpression(std::move(replacement), tyComplex, flags);
      }
      // Functions must declare what they use. In the body of a formula an unknown name becomes a
      // complex variable with the value zero, and a warning points to it.
      if (FFunctionDecl != nullptr) throw ECompileError(TCompileError::ceVariableNotDeclared, position);
      Warn(TCompileWarning::cwUndeclaredVariable, position);
      variable = &DeclareVariable(identifier, position, nullptr);
      InitialiseToZero(*variable);
    }
  }
  variable->SetUsed(true);
  if (flags.Contains(cfConstant)) throw ECompileError(TCompileError::ceConstantExpected, position);
  auto storage = std::make_unique<TStorageExpression>(position, variable, classIndex);
  flags.Exclude(cfClassNames);
  // The indexes are ordinary expressions, in which a bare class name has no meaning, so that flag
  // was removed first.
  CheckIndexes(*node, *storage, flags);
  return storage;
}

// Generates the assignment of zero at the start of the entry, not at the place of the read. The
// variable must be one of the entry's own, since the code is added outside any function.
void TChecker::InitialiseToZero(TVariableStorage& variable) {
  if (!IsScalar(variable.VariableType())) return;
  const TCodePosition position = variable.Position();
  auto assignment = std::make_unique<TBinaryOperatorExpression>(
      position, boAssign, std::make_unique<TStorageExpression>(position, &variable, -1),
      std::make_unique<TLiteralExpression>(position, ZeroLiteral(variable.VariableType())));
  assignment->SetReturnType(variable.VariableType());
  // A global variable needs its zero before the global code runs; an instance variable gets it
  // afterwards.
  AddGenerated(std::move(assignment), variable.Scope() == vsGlobal ? spBeforeGlobal : spAfterGlobal);
  // Marks the variable as initialised, so that later reads generate neither a second assignment
  // nor another warning.
  variable.RecordInitialization();
}

// Gives the type of a parameter and, in a formula, adds it on first use: as a complex function for
// pcFunction, else as a complex value. A class must declare its parameters, so there an unknown
// one is an error.
TVariableType TChecker::ParameterType(const std::string& identifier, TParamCategory category,
                                      TCodePosition position) {
  TParamInfoList& params = FContext.GetParams();
  int index = params.Find(identifier, {category});
  if (index < 0) {
    if (FContext.GetThisClass() != nullptr) throw ECompileError(TCompileError::ceInvalidParameter, position);
    if (category == pcFunction) {
      params.Add(std::make_unique<TComplexFuncParamInfo>(identifier, position));
    } else {
      params.Add(std::make_unique<TComplexParamInfo>(identifier, position));
    }
    // Sorting may move the new entry, so its index has to be looked up again.
    params.Sort();
    index = params.Find(identifier, {category});
  }
  return params.GetParam(index).Specifier();
}

// Reads a parameter, or its copy once the formula has written to it. Reads checked before the
// first write keep the parameter itself.
TExpressionPtr TChecker::CheckParameter(std::unique_ptr<TParameterExpression> node, TCheckFlags flags) {
  const TCodePosition position = node->Position();
  if (flags.Contains(cfNoParameters)) throw ECompileError(TCompileError::ceParameterNotAllowed, position);
  const TVariableType type = ParameterType(node->Identifier(), pcParameter, position);
  if (TVariableStorage* copy = FContext.GetVariableList().Find("@" + node->Identifier())) {
    // The copy is a variable, so a parameter that has been written no longer qualifies as a
    // constant.
    if (flags.Contains(cfConstant)) throw ECompileError(TCompileError::ceConstantExpected, position);
    return std::make_unique<TStorageExpression>(position, copy, -1);
  }
  node->SetReturnType(type);
  return node;
}

// Handles comparisons of a parameter with a class name or an enumeration text; the left side must
// already be known to be a parameter. It returns a new expression for a class. A null result means
// that the caller goes on with node, whose right side may have been replaced.
TExpressionPtr TChecker::CheckParameterComparison(TBinaryOperatorExpression& node, TCheckFlags flags) {
  const auto& parameter = static_cast<const TParameterExpression&>(*node.Left());
  const TParamInfoList& params = FContext.GetParams();
  const int index = params.Find(parameter.Identifier(), {pcParameter});
  if (index < 0) throw ECompileError(TCompileError::ceInvalidParameter, parameter.Position());
  const TParamInfo& info = params.GetParam(index);
  const TExpression& right = *node.Right();
  if (info.Specifier() == tyClass) {
    if (flags.Contains(cfNoParameters)) throw ECompileError(TCompileError::ceParameterNotAllowed, parameter.Position());
    // The right side is read as the name of a class and is never looked up as a variable, so it
    // must be a single identifier without indexes.
    if (right.Specifier() != esVariable || static_cast<const TVariableExpression&>(right).Count() != 0) {
      throw ECompileError(TCompileError::ceIdentifierExpected, right.Position());
    }
    const int classIndex = FContext.GetClassResolver().LookupClassIndex(
        static_cast<const TVariableExpression&>(right).Identifier(), right.Position(), nullptr);
    auto argument = CheckerStatementsDowncast<TParameterExpression>(node.ReleaseLeft());
    argument->SetReturnType(tyClass);
    return std::make_unique<TIsClassExpression>(node.Position(), std::move(argument), node.Operator(), classIndex);
  }
  if (right.Specifier() == esString) {
    // Only an integer parameter with a list of names can be compared with a text.
    const auto* enumerated = dynamic_cast<const TIntParamInfo*>(&info);
    if (enumerated == nullptr || enumerated->EnumList().empty()) {
      throw ECompileError(TCompileError::ceEnumParamExpected, parameter.Position());
    }
    const std::vector<std::string>& items = enumerated->EnumList();
    const std::string& text = static_cast<const TStringExpression&>(right).Text();
    std::size_t item = 0;
    while (item < items.size() && items[item] != text) ++item;
    // The text must match an item exactly, including case. With the items red, green and blue,
    // comparing with green becomes a comparison with the integer 1.
    if (item == items.size()) throw ECompileError(TCompileError::ceInvalidEnumValue, right.Position());
    node.SetRight(std::make_unique<TLiteralExpression>(right.Position(),
                                                       std::make_unique<TIntLiteral>(static_cast<std::int32_t>(item))));
  }
  return nullptr;
}

// Calls a function that the user selects through a parameter. The parameter's type decides the
// form: tyFunction takes one complex argument and returns complex, any other takes two colours and
// returns a colour.
TExpressionPtr TChecker::CheckUserFunction(std::unique_ptr<TUserFunctionExpression> node, TCheckFlags flags) {
  const TCodePosition position = node->Position();
  if (flags.Contains(cfNoParameters)) throw ECompileError(TCompileError::ceParameterNotAllowed, position);
  const bool complex = ParameterType(node->Identifier(), pcFunction, position) == tyFunction;
  const TVariableType type = complex ? tyComplex : tyColor;
  if (node->Count() != (complex ? 1 : 2)) throw ECompileError(TCompileError::ceInvalidArguments, position);
  for (int i = 0; i < node->Count(); ++i) node->SetArgument(i, CheckAndConvert(node->ReleaseArgument(i), flags, type));
  node->SetReturnType(type);
  return node;
}

// Reads a predefined symbol, which the current section must allow. In a constant expression the
// symbol must itself be constant.
TExpressionPtr TChecker::CheckPredefined(std::unique_ptr<TPredefinedExpression> node, TCheckFlags flags) {
  const TPredefined predefined = node->Predefined();
  if (FSection == nullptr || !FSection->IsPredefinedReadable(predefined)) {
    throw ECompileError(TCompileError::ceReadPredefined, node->Position());
  }
  if (flags.Contains(cfConstant) && !FContext.GetConfiguration().IsPredefinedConstant(predefined)) {
    throw ECompileError(TCompileError::ceConstantExpected, node->Position());
  }
  // Remembered so that a later write to a conflicting symbol is refused by CheckPredefinedTarget.
  FContext.MarkPredefinedUsed(predefined);
  return node;
}

}  // namespace zt
