/*
 * Checks how the checker resolves calls, member access, casts, object creation and class
 * parameters, and which errors it reports where. A statement is parsed from text by a separate
 * front end, its tree is handed to the checker, and the checked tree is dumped to a compact string
 * that shows inserted conversions, result types and class indexes. Errors come back as text with
 * their position. The checker sees its surroundings through one shared context: while This is null
 * it offers the formula's own lists, and once a test sets This it offers that class's lists. The
 * fixture fills classes, functions and variables before any statement is checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "formula/language/Checker.h"
#include "formula/language/ClassResolver.h"
#include "formula/CompilerMessages.h"
#include "support/CheckedTrees.h"
#include "support/TestFrontEnd.h"

namespace zt {
namespace {

std::unique_ptr<TVariableStorage> Arg(const std::string& name, TVariableType type, TVariableFlags flags = {}) {
  auto argument = std::make_unique<TVariableStorage>(name, TCodePosition{}, type);
  argument->SetFlags(flags);
  return argument;
}

// A class whose fields and methods a test declares; an ancestor must be complete before a class derives from it.
class TMemberClass : public TClassDeclaration {
 public:
  // The lists keep a link to the ancestor's lists, so the ancestor object has to stay in place and
  // outlive this one.
  TMemberClass(const std::string& identifier, TMemberClass* ancestor) : FAncestor(ancestor) {
    SetFileName("members.zlb", {});
    if (ancestor != nullptr) FFields.SetAncestor(&ancestor->FFields);
    InitDeclaration(identifier);
    FFunctions.SetAncestor(ancestor != nullptr ? &ancestor->FFunctions : nullptr);
  }

  TVariableStorage& AddField(const std::string& name, TVariableType type, TMemberVisibility visibility) {
    auto field = std::make_unique<TVariableStorage>(name, TCodePosition{}, type);
    field->SetScope(vsInstance);
    field->SetVisibility(visibility);
    // The reference is taken before the move; the list owns the field afterwards, and field itself
    // is null.
    TVariableStorage& result = *field;
    FFields.Add(std::move(field));
    return result;
  }
  // A method named like the class is its constructor.
  TFunctionDeclaration& AddMethod(const std::string& name, TVariableType result, TFunctionFlags flags,
                                  TMemberVisibility visibility = mvPublic,
                                  std::vector<std::unique_ptr<TVariableStorage>> arguments = {}) {
    // Arguments, flags and visibility are set before EndDeclaration closes the declaration, and
    // only the closed declaration enters the list.
    auto method = std::make_unique<TFunctionDeclaration>(name, TCodePosition{}, result);
    for (auto& argument : arguments) method->Variables().Add(std::move(argument));
    // The comparison is exact: "Base" in class Base becomes the constructor, "base" would stay an
    // ordinary method.
    if (name == Identifier()) flags.Include(ffUserConstructor);
    method->SetFlags(flags);
    method->SetVisibility(visibility);
    method->EndDeclaration();
    TFunctionDeclaration& decl = *method;
    FFunctions.Add(std::move(method));
    if (flags.Contains(ffUserConstructor)) FFunctions.SetUserConstructor(&decl);
    // Links again after each added method. Derived is constructed while Base is still empty, so
    // the link made in the constructor saw none of Base's methods.
    FFunctions.SetAncestor(FAncestor != nullptr ? &FAncestor->FFunctions : nullptr);
    return decl;
  }

  std::string Caption() const override { return Identifier(); }
  std::string HelpFile() const override { return {}; }
  std::string HelpTopic() const override { return {}; }
  TParamInfoList& Params() override { return FParams; }
  // Nothing is linked in these tests, so the parameter contexts can be null.
  std::unique_ptr<TCodeContextProvider> CreateParamContext(TLinkContext*, TParamList&,
                                                           TCodeContextProviderList*) override {
    return nullptr;
  }
  void* GetContext(TLinkContext*, TParamList&) override { return nullptr; }
  void WriteEmbeddedEntry(TEmbeddedEntryWriter&) override {}
  TClassDeclaration* Ancestor() override { return FAncestor; }
  TClassDeclarationList& ClassList() override { return FClassList; }
  TVariableList& Fields() override { return FFields; }
  TFunctionList& Functions() override { return FFunctions; }
  // Empty because the tests give fields and arguments their class object directly, as with b of
  // class Base, which leaves no class name to resolve.
  void ResolveFieldClassRef(TVariableStorage&) override {}
  void ResolveFunctionClassRefs(TFunctionDeclaration&) override {}

 private:
  TMemberClass* FAncestor;
  TClassDeclarationList FClassList;
  TVariableList FFields;
  TFunctionList FFunctions;
  TParamInfoList FParams;
};

// Doubles a custom function: twice(a) is a * 2.
class TTwiceHandler : public TCustomFunctionHandler {
 public:
  // The returned tree replaces the call, so the argument is moved out of it rather than copied.
  // The new nodes take the call's position. The literal stays an int: the checker goes over the
  // result and adds the conversion, which is why twice(z) dumps as z*float(2).
  TExpressionPtr ImplementCustomFunction(TFunctionExpression& call, TFormulaSection*) override {
    auto two = std::make_unique<TLiteralExpression>(call.Position(), std::make_unique<TIntLiteral>(2));
    return std::make_unique<TBinaryOperatorExpression>(call.Position(), boMultiply, call.ReleaseArgument(0),
                                                       std::move(two));
  }
};

// A formula, or the class This, with the classes of the tests; warnings are collected as "row:column text".
class TCallContext : public ICompilerContext {
 public:
  TClassDeclaration* Ancestor() override { return This != nullptr ? This->Ancestor() : nullptr; }
  TClassDeclarationList& ClassList() override { return Classes; }
  TClassResolver& GetClassResolver() override { return Resolver; }
  TCompilerConfiguration& GetConfiguration() override { return *Configuration; }
  TExpressionList& GetExpressionList() override { return Statements; }
  // Setting This hides the formula's functions, as the class's list is returned instead of being
  // joined to them. The parameter and variable lists switch in the same way.
  TFunctionList& GetFunctionList() override { return This != nullptr ? This->Functions() : Functions; }
  IParserListener* GetListener() override { return &Listener; }
  TParamInfoList& GetParams() override { return This != nullptr ? This->Params() : Params; }
  TFormulaSection* GetSection() override { return nullptr; }
  TClassDeclaration* GetThisClass() override { return This; }
  TVariableList& GetVariableList() override { return This != nullptr ? This->Fields() : Variables; }
  // Throws so that a check which unexpectedly asks for parsing fails the test instead of going on
  // with an empty result.
  TExpressionPtr ParseTokens(TToken*) override { throw std::logic_error("unused"); }
  int GetCustomFunctionIndex(const std::string&) override { return -1; }
  bool IsPredefinedUsed(TPredefined) override { return false; }
  void MarkPredefinedUsed(TPredefined) override {}

  std::unique_ptr<TCompilerConfiguration> Configuration = testing::CreateFormulaKind();
  TClassDeclarationList Classes;
  testing::TWarningCollector Listener;
  // Declared after Classes and Listener, which its initializer uses.
  TClassResolver Resolver{Classes, nullptr, &Listener};
  TExpressionList Statements;
  TFunctionList Functions;
  TVariableList Variables;
  TParamInfoList Params;
  // Not owned; points to one of the fixture's classes, or is null for a formula.
  TMemberClass* This = nullptr;
};

// Statements parsed from text and checked in a formula with the variables o (of class Derived), b (Base), i, x and
// z, or in class Derived, whose field b is of class Base.
class CheckerCalls : public ::testing::Test {
 protected:
  // The class members already exist when this body runs. Base receives its methods before Derived
  // receives its first, so each new link made by Derived's AddMethod sees a complete Base. The
  // field lists are linked just once, while Base is empty, yet o.x must still find x, so that link
  // has to be followed at lookup.
  CheckerCalls() {
    FBase.AddField("x", tyFloat, mvPublic);
    FBase.AddField("p", tyInt, mvProtected);
    FBase.AddField("q", tyInt, mvPrivate);
    FBase.AddMethod("Get", tyFloat, {});
    FBase.AddMethod("Shielded", tyInt, {}, mvProtected);
    FBase.AddMethod("Hidden", tyInt, {}, mvPrivate);
    FBase.AddMethod("Make", tyInt, {ffStatic});
    // Named like its class, so this is Base's constructor, with one float argument.
    FBase.AddMethod("Base", tyUnknown, {}, mvPublic, Args(Arg("a", tyFloat)));
    FDerived.AddMethod("Twice", tyFloat, {}, mvPublic, Args(Arg("n", tyInt), Arg("w", tyFloat)));
    // Add and Count take their argument by reference, one as float and one as int, to test type
    // matching in both directions. Their tyUnknown result is dumped as "no type".
    FDerived.AddMethod("Add", tyUnknown, {}, mvPublic, Args(Arg("r", tyFloat, {vfByReference})));
    FDerived.AddMethod("Count", tyUnknown, {}, mvPublic, Args(Arg("n", tyInt, {vfByReference})));
    FOther.AddMethod("M", tyInt, {});
    FOther.AddMethod("S", tyInt, {ffStatic});
    // The position in this list is the class index that the dumps show in brackets.
    for (TMemberClass* aClass : {&FBase, &FDerived, &FOther, &FPlain, &FShape}) FContext.Classes.Add(aClass);

    AddFunction("Scale", tyFloat, {}, Args(Arg("a", tyInt), Arg("b", tyFloat)));
    // Shares its name with the class Shape, so that Shape(...) can mean a cast or a call.
    AddFunction("Shape", tyComplex, {}, Args(Arg("a", tyComplex)));
    AddFunction("Glob", tyInt, {ffGlobal});
    AddFunction("GlobConst", tyInt, {ffGlobal, ffConst});
    FContext.Configuration->RegisterCustomFunction("twice", std::make_unique<TTwiceHandler>());

    Declare(FContext.Variables, std::make_unique<TVariableStorage>("o", TCodePosition{}, &FDerived));
    Declare(FContext.Variables, std::make_unique<TVariableStorage>("b", TCodePosition{}, &FBase));
    // The first pair is spelled out because the list's element type is deduced from it; the other
    // braces then convert to that type.
    for (const auto& [name, type] : {std::pair{"i", tyInt}, {"x", tyFloat}, {"z", tyComplex}}) {
      Declare(FContext.Variables, std::make_unique<TVariableStorage>(name, TCodePosition{}, type));
    }
    // What methods of Derived reach.
    Declare(FDerived.Fields(), std::make_unique<TVariableStorage>("b", TCodePosition{}, &FBase));
  }

  static void Declare(TVariableList& variables, std::unique_ptr<TVariableStorage> variable) {
    variable->SetScope(vsInstance);
    // The tests read these variables without assigning them first, so they are recorded as
    // initialized from the start.
    variable->RecordInitialization();
    variables.Add(std::move(variable));
  }

  // Builds the vector by moves, since a braced list would have to copy the unique pointers. A null
  // second argument means that there is just one.
  static std::vector<std::unique_ptr<TVariableStorage>> Args(std::unique_ptr<TVariableStorage> a,
                                                             std::unique_ptr<TVariableStorage> b = nullptr) {
    std::vector<std::unique_ptr<TVariableStorage>> arguments;
    arguments.push_back(std::move(a));
    if (b != nullptr) arguments.push_back(std::move(b));
    return arguments;
  }
  void AddFunction(const std::string& name, TVariableType result, TFunctionFlags flags,
                   std::vector<std::unique_ptr<TVariableStorage>> arguments = {}) {
    auto function = std::make_unique<TFunctionDeclaration>(name, TCodePosition{}, result);
    for (auto& argument : arguments) function->Variables().Add(std::move(argument));
    function->SetFlags(flags);
    function->EndDeclaration();
    FContext.Functions.Add(std::move(function));
  }

  // The first statement of Text as the parser builds it.
  TExpressionPtr Parse(const std::string& text) {
    // The parser gets a configuration of its own, so parsing leaves the one under test untouched.
    auto configuration = testing::CreateFormulaKind();
    testing::TTestFrontEnd frontEnd(*configuration);
    frontEnd.Parse(text);
    for (TExpressionNode* node = frontEnd.GetExpressionList().First(); node != nullptr; node = node->Next()) {
      // Section markers are skipped. Releasing the expression takes it out of its node, so the
      // tree survives the front end, which is destroyed on return.
      if (node->Expression()->Specifier() != esSection) return node->ReleaseExpression();
    }
    // ErrorOf does not catch this type, so a text without a statement fails the test and cannot
    // pass for a compile error.
    throw std::logic_error("no statement");
  }

  // A compact dump of a checked tree.
  static std::string Dump(const TExpression& e) {
    // The suffix goes on operators and calls. Variables, literals and class names are dumped bare,
    // and casts and creations show their class instead.
    const std::string type = ":" + TChecker::TypeName(e.ReturnType(), e.ReturnClass());
    const auto arguments = [](const TCompoundExpression& compound) {
      std::string text = "(";
      // Recurses into the arguments, so a conversion added by the checker shows up in place:
      // Scale(1, 2) gives "(1, float(2):float)".
      for (int i = 0; i < compound.Count(); ++i) text += (i > 0 ? ", " : "") + Dump(*compound.GetArgument(i));
      return text + ")";
    };
    switch (e.Specifier()) {
      case esStorage:
        return static_cast<const TStorageExpression&>(e).Storage()->Identifier();
      case esLiteral:
        return static_cast<const TLiteralExpression&>(e).Literal().Text();
      case esClass:
        return e.ReturnClass()->Identifier();
      case esBinaryOperator: {
        // The tables list just the operators and functions these tests expect; at() throws for
        // another one, which fails the test.
        static const std::map<TBinaryOperator, std::string> names{{boMember, "."}, {boMultiply, "*"}};
        const auto& b = static_cast<const TBinaryOperatorExpression&>(e);
        return "(" + Dump(*b.Left()) + names.at(b.Operator()) + Dump(*b.Right()) + ")" + type;
      }
      case esBuiltInFunction: {
        static const std::map<TUserFunction, std::string> names{
            {fnToFloat, "float"}, {fnToComplex, "complex"}, {fnSin, "sin"}};
        const auto& call = static_cast<const TBuiltInFunctionExpression&>(e);
        return names.at(call.FunctionValue()) + arguments(call) + type;
      }
      case esFunctionCall: {
        const auto& call = static_cast<const TFunctionCallExpression&>(e);
        // A creation without a user constructor has no declaration: new Plain dumps as "<create>".
        const std::string name = call.Decl() != nullptr ? call.Decl()->Identifier() : "<create>";
        // A negative index means the call is not made through an object or class name, so
        // Scale(...) and Shielded() inside a class show no brackets.
        const std::string on = call.ClassIndex() >= 0 ? "[" + std::to_string(call.ClassIndex()) + "]" : "";
        return name + on + arguments(call) + type;
      }
      case esCast: {
        const auto& cast = static_cast<const TCastExpression&>(e);
        return "cast " + cast.ReturnClass()->Identifier() + "(" + Dump(*cast.Argument()) + ")";
      }
      case esNew: {
        const auto& creation = static_cast<const TNewExpression&>(e);
        return "new " + creation.ReturnClass()->Identifier() + " " + Dump(*creation.Argument());
      }
      default:
        // An unexpected kind of expression yields a mark that matches none of the expected texts.
        return "?";
    }
  }

  std::string Check(const std::string& text, TCheckFlags flags = {}) {
    // The checker takes the tree over. tyComplex does not force a conversion: sin(x) is still
    // expected to come back as float.
    return Dump(*FChecker.CheckExpression(Parse(text), tyComplex, flags));
  }
  // "row:column message" of the compile error, or "no error".
  std::string ErrorOf(const std::function<void()>& run, TCompileError code) {
    // A wrong code is recorded as a failure but the text is still returned, so the caller's
    // comparison shows the message too. Exceptions other than ECompileError pass through.
    try {
      run();
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), code) << e.what();
      return testing::CompileErrorText(e);
    }
    return "no error";
  }
  std::string CheckError(const std::string& text, TCompileError code, TCheckFlags flags = {}) {
    return ErrorOf([&] { Check(text, flags); }, code);
  }
  int IndexOf(const TClassDeclaration& aClass) const { return FContext.Classes.IndexOf(&aClass); }

  // Order matters: Base precedes Derived, which links to it, and the classes precede FContext,
  // whose class list points to them, so they are destroyed after it.
  TMemberClass FBase{"Base", nullptr};
  TMemberClass FDerived{"Derived", &FBase};
  TMemberClass FOther{"Other", nullptr};
  TMemberClass FPlain{"Plain", nullptr};
  TMemberClass FShape{"Shape", nullptr};
  TCallContext FContext;
  // Built while This is null. Tests that set This later rely on the checker asking the context
  // again at each check.
  TChecker FChecker{FContext};
};

TEST_F(CheckerCalls, CallsOfDeclaredFunctionsConvertTheirArguments) {
  // The first argument is declared int and stays as it is; the second is declared float, so the
  // literal 2 is wrapped in a conversion.
  EXPECT_EQ(Check("Scale(1, 2)"), "Scale(1, float(2):float):float");
  EXPECT_EQ(Check("sin(x)"), "sin(x):float");
  EXPECT_EQ(Check("twice(z)"), "(z*float(2):float):complex");  // the handler's tree, checked
  EXPECT_EQ(Check("GlobConst()"), "GlobConst():int");
  // A float is not narrowed to int. Columns count from 0, so the x after "Scale(" is at 6.
  EXPECT_EQ(CheckError("Scale(x, 2)", TCompileError::ceTypeError),
            "0:6 Incompatible types: expected 'int', found 'float'");
}

TEST_F(CheckerCalls, ANameOfAClassAndAFunctionIsACastUnlessNoCastIsAsked) {
  // The cast wins although a function of the same name exists, and o is accepted although Derived
  // and Shape are unrelated. With cfNoCast the same name is looked up as a function.
  EXPECT_EQ(Check("Shape(o)"), "cast Shape(o)");
  EXPECT_EQ(Check("Shape(z)", {cfNoCast}), "Shape(z):complex");
}

struct TCallErrorCase {
  const char* Text;
  TCompileError Code;
  const char* Error;  // row:column message
};

TEST_F(CheckerCalls, CallErrorsInAFormula) {
  // The column marks the part at fault: 2 is the member after "b.", 4 the class after "new ", and
  // 0 the start of the statement. Base(o, b) fails because a cast takes one argument. new Plain(1)
  // fails because Plain has no constructor to take the 1, and new Base() because Base's
  // constructor needs an argument.
  const TCallErrorCase cases[] = {
      {"Glob()", TCompileError::ceLocalCallToGlobal, "0:0 Call to non-const global function not allowed here"},
      {"nothing(1)", TCompileError::ceInvalidFunction, "0:0 Invalid function"},
      {"Scale(1)", TCompileError::ceInvalidArguments, "0:0 Invalid number of function arguments"},
      {"Base(o, b)", TCompileError::ceInvalidCastArgument, "0:0 Cannot cast this expression"},
      {"b.Hidden()", TCompileError::ceMemberNotAccessible, "0:2 Field or method is not accessible"},
      {"b.Shielded()", TCompileError::ceMemberNotAccessible, "0:2 Field or method is not accessible"},
      {"b.Missing()", TCompileError::ceMemberExpected, "0:2 Field or method name expected"},
      {"Other.M()", TCompileError::ceStaticFuncExpected, "0:6 Static or inherited method expected"},
      {"Base.x", TCompileError::ceStaticFuncExpected, "0:5 Static or inherited method expected"},
      {"i.Get()", TCompileError::ceTypeError, "0:0 Incompatible types: expected 'object', found 'int'"},
      {"@p.Get()", TCompileError::ceParameterNotAllowed, "0:0 Parameters are not allowed here"},
      {"new Plain(1)", TCompileError::ceInvalidArguments, "0:4 Invalid number of function arguments"},
      {"new Base()", TCompileError::ceInvalidArguments, "0:4 Invalid number of function arguments"},
      {"new Nowhere", TCompileError::ceClassNotDeclared, "0:4 Cannot find class declaration"},
      {"new @p", TCompileError::ceInvalidParameter, "0:0 Invalid parameter"},
  };
  // The text is streamed along so that a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(CheckError(c.Text, c.Code), c.Error) << c.Text;
  // Constant arguments do not make the call of a declared function constant.
  EXPECT_EQ(CheckError("Scale(1, 2)", TCompileError::ceConstantExpected, {cfConstant}),
            "0:0 Constant expression expected");
}

TEST_F(CheckerCalls, MembersOfObjectsAndClasses) {
  // Indexes are looked up instead of written out, so the expected texts do not depend on the order
  // of registration.
  const std::string base = std::to_string(IndexOf(FBase));
  const std::string derived = std::to_string(IndexOf(FDerived));
  // The index is that of the class the object is declared with. Get comes from Base, yet o.Get()
  // carries Derived's index because o is a Derived.
  EXPECT_EQ(Check("o.Twice(1, 2)"), "(o.Twice[" + derived + "](1, float(2):float):float):float");
  EXPECT_EQ(Check("o.Get()"), "(o.Get[" + derived + "]():float):float");  // inherited
  EXPECT_EQ(Check("Other.S()"), "(Other.S[" + std::to_string(IndexOf(FOther)) + "]():int):int");
  EXPECT_EQ(Check("Base.Make()"), "(Base.Make[" + base + "]():int):int");
  // The cast changes the class through which the member is found: b is a Base, but Twice is looked
  // up in Derived and carries its index.
  EXPECT_EQ(Check("Derived(b).Twice(1, 2)"),
            "(cast Derived(b).Twice[" + derived + "](1, float(2):float):float):float");
}

TEST_F(CheckerCalls, FieldsOfObjectsAndArgumentsByReference) {
  const std::string derived = std::to_string(IndexOf(FDerived));
  EXPECT_EQ(Check("o.x"), "(o.x):float");
  EXPECT_EQ(Check("o.Twice(i, o.x)"), "(o.Twice[" + derived + "](i, (o.x):float):float):float");
  // A variable or a field of an object can be passed by reference and is handed over without a
  // conversion.
  EXPECT_EQ(Check("o.Add(x)"), "(o.Add[" + derived + "](x):no type):no type");
  EXPECT_EQ(Check("o.Add(o.x)"), "(o.Add[" + derived + "]((o.x):float):no type):no type");
  // A formula reaches only public fields.
  EXPECT_EQ(CheckError("o.p", TCompileError::ceMemberNotAccessible), "0:2 Field or method is not accessible");
  EXPECT_EQ(CheckError("b.q", TCompileError::ceMemberNotAccessible), "0:2 Field or method is not accessible");
  // A method's result is a value, not a variable. Column 7 is the dot in o.Get(), the operator at
  // the root of the argument.
  EXPECT_EQ(CheckError("o.Add(o.Get())", TCompileError::ceVariableExpected), "0:7 Variable expected");
  // By value an int converts to float, as in Scale(1, 2). By reference the types have to match,
  // since a converted copy could not carry a change back to i.
  EXPECT_EQ(CheckError("o.Add(i)", TCompileError::ceTypeError),
            "0:6 Incompatible types: expected 'float', found 'int'");
  EXPECT_EQ(CheckError("o.Count(x)", TCompileError::ceTypeError),
            "0:8 Incompatible types: expected 'int', found 'float'");
  // The error is placed at the operator: the plus sign is at column 8.
  EXPECT_EQ(CheckError("o.Add(x + 1)", TCompileError::ceCannotAssign), "0:8 This expression cannot be assigned to");
  EXPECT_EQ(CheckError("o.Add(w)", TCompileError::ceVariableNotDeclared), "0:6 Variable must be declared first");
  // An unknown field gets the undeclared variable error, whereas the unknown method in b.Missing()
  // gets "Field or method name expected".
  EXPECT_EQ(CheckError("o.y", TCompileError::ceVariableNotDeclared), "0:2 Variable must be declared first");
}

TEST_F(CheckerCalls, InsideAClassInheritedMembersFollowTheirVisibility) {
  // From here names resolve in Derived: Shielded() needs no object, and b is Derived's field
  // instead of the formula's variable.
  FContext.This = &FDerived;
  const std::string base = std::to_string(IndexOf(FBase));
  EXPECT_EQ(Check("Shielded()"), "Shielded():int");
  // Protected access also works through another object of class Base, which the formula was
  // refused.
  EXPECT_EQ(Check("b.Shielded()"), "(b.Shielded[" + base + "]():int):int");
  EXPECT_EQ(Check("Base.Get()"), "(Base.Get[" + base + "]():float):float");  // the inherited method by class name
  // Private methods stay out of reach for a descendant, both by bare name and through an object.
  EXPECT_EQ(CheckError("Hidden()", TCompileError::ceMemberNotAccessible), "0:0 Field or method is not accessible");
  EXPECT_EQ(CheckError("b.Hidden()", TCompileError::ceMemberNotAccessible), "0:2 Field or method is not accessible");
  // Naming a class to call a method that is not static works for an ancestor, as in Base.Get()
  // above; Other is no ancestor of Derived.
  EXPECT_EQ(CheckError("Other.M()", TCompileError::ceStaticFuncExpected),
            "0:6 Static or inherited method expected");
}

TEST_F(CheckerCalls, NewCallsTheConstructorOfTheClassOrOfItsAncestor) {
  const std::string base = std::to_string(IndexOf(FBase));
  EXPECT_EQ(Check("new Plain"), "new Plain <create>[" + std::to_string(IndexOf(FPlain)) + "]():no type");
  // Constructor arguments are converted like those of other calls: 1 becomes float(1).
  EXPECT_EQ(Check("new Base(1)"), "new Base Base[" + base + "](float(1):float):no type");
  // Derived has no constructor of its own.
  EXPECT_EQ(Check("new Derived(x)"), "new Derived Base[" + std::to_string(IndexOf(FDerived)) + "](x):no type");
  EXPECT_EQ(CheckError("new Plain", TCompileError::ceConstantExpected, {cfConstant}),
            "0:0 Constant expression expected");
}

// Adds class parameters, which name their class as text until ResolveDeclarations looks the names
// up in the context's class list.
class CheckerClassParams : public CheckerCalls {
 protected:
  // A class parameter of This (or of the formula) named Name of class ClassName, defaulting to DefaultName.
  TClassParamInfo& AddClassParam(TParamInfoList& params, const std::string& name, const std::string& className,
                                 TCodePosition position, const std::string& defaultName = {}) {
    auto param = std::make_unique<TClassParamInfo>(name, position, className);
    // The default is placed 10 columns to the right of the parameter, so an expected position
    // tells which of the two an error points to.
    if (!defaultName.empty()) param->InitDefault(defaultName, {position.Row, position.Column + 10});
    TClassParamInfo& result = *param;
    params.Add(std::move(param));
    return result;
  }
  std::string ResolveError(TCompileError code) {
    return ErrorOf([&] { FChecker.ResolveDeclarations(); }, code);
  }
};

TEST_F(CheckerClassParams, ClassParametersGetTheirClassAndDefaultAndMayBeCreated) {
  TClassParamInfo& plugin = AddClassParam(FContext.Params, "plugin", "Base", {2, 1}, "Derived");
  TClassParamInfo& plain = AddClassParam(FContext.Params, "plain", "Plain", {3, 1});
  // Has to run before the checks below, which read the classes it fills in.
  FChecker.ResolveDeclarations();
  EXPECT_EQ(plugin.ClassDecl(), &FBase);
  EXPECT_EQ(plugin.Default()->ClassDecl(), &FDerived);
  // Without a declared default, the parameter's own class becomes the default.
  EXPECT_EQ(plain.Default()->ClassDecl(), &FPlain);
  // Only Plain causes the warning, as Base has a constructor.
  EXPECT_EQ(FContext.Listener.Warnings,
            std::vector<std::string>{"3:1 Plug-in parameter base class should have a constructor"});
  // Creation uses the declared class Base, not the default Derived, so the constructor is checked
  // against Base.
  EXPECT_EQ(Check("new @plugin(2)"), "new Base Base[" + std::to_string(IndexOf(FBase)) + "](float(2):float):no type");
}

TEST_F(CheckerClassParams, AClassMayNotReachItselfThroughItsParameters) {
  FContext.This = &FDerived;
  // Directly, through the default, and through the parameters of another class.
  AddClassParam(FDerived.Params(), "self", "Derived", {4, 2});
  EXPECT_EQ(ResolveError(TCompileError::ceCircularParams), "4:2 Circular parameter usage is not allowed");
  // Cleared between the cases so that the next error can come only from the newly added parameter.
  FDerived.Params().Clear();
  // The declared class Base is harmless here; the default Derived closes the circle. The error
  // still points to the parameter at 5:2, not to the default at 5:12.
  AddClassParam(FDerived.Params(), "some", "Base", {5, 2}, "Derived");
  EXPECT_EQ(ResolveError(TCompileError::ceCircularParams), "5:2 Circular parameter usage is not allowed");
  FDerived.Params().Clear();
  // The search starts from Derived, so Other's parameters are given their classes by hand. loop
  // makes Other refer to itself, a circle without Derived that the search must get past before
  // back leads it to Derived.
  AddClassParam(FOther.Params(), "loop", "Other", {1, 1}).InitClass(&FOther);
  AddClassParam(FOther.Params(), "back", "Derived", {1, 1}).InitClass(&FDerived);
  AddClassParam(FDerived.Params(), "other", "Other", {6, 2});
  EXPECT_EQ(ResolveError(TCompileError::ceCircularParams), "6:2 Circular parameter usage is not allowed");
  // A formula may hold a parameter of any class.
  FContext.This = nullptr;
  // Other still refers to itself through loop, but a formula is not a class and so cannot be
  // reached again.
  AddClassParam(FContext.Params, "other", "Other", {7, 2});
  // "no error" is what ErrorOf returns when nothing is thrown; the code passed here is then not
  // compared.
  EXPECT_EQ(ResolveError(TCompileError::ceCircularParams), "no error");
}

}  // namespace
}  // namespace zt
