// Calls, members, access rules and class parameters in whole entries: class entries of a class library compiled
// through the class cache, and formulas that use them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formula/language/ClassCache.h"
#include "formula/language/ClassCompiler.h"
#include "formula/language/CompilerFrontEnd.h"
#include "formula/CompilerMessages.h"
#include "formula/entries/EntryFiles.h"
#include "formula/EntryStream.h"
#include "formula/language/ExpressionList.h"
#include "formula/entries/FileManager.h"
#include "formula/tests/TestFiles.h"
#include "formula/tests/support/CheckedTrees.h"
#include "formula/tests/support/TestFrontEnd.h"

namespace zt {
namespace {

// Every class of the library is compiled by itself; those named after an error must fail with it.
const char* const kLibrary = R"(class Base {
public:
  float x
  func Base(float a)
    x = a
  endfunc
  float func Get()
    return x
  endfunc
  static int func Make()
    return 1
  endfunc
protected:
  int p
  int func Shielded()
    return p
  endfunc
private:
  int q
  int func Hidden()
    return q
  endfunc
}
class Derived(Base) {
public:
  float func Twice(int n, float &w)
    w = Get() + p + Shielded()
    return Base.Get() * n
  endfunc
}
class Other {
public:
  int func M()
    return 1
  endfunc
  static int func S()
    return 2
  endfunc
}
class Holder {
public:
  func Holder()
  endfunc
  Base func Create()
    return new @part(1)
  endfunc
default:
  Base param part
    default = Derived
  endparam
}
class PrivateField(Base) {
public:
  int func Peek()
    return q
  endfunc
}
class PrivateMethod(Base) {
public:
  int func Peek()
    return Hidden()
  endfunc
}
class MethodByName(Base) {
public:
  int func Peek()
    return Other.M() + Other.S()
  endfunc
}
class FieldByName(Base) {
public:
  float func Peek()
    return Base.x
  endfunc
}
class StaticCall {
public:
  int func M()
    return 1
  endfunc
  static int func S()
    return M()
  endfunc
}
class SelfParam {
default:
  SelfParam param next
  endparam
}
class FirstParam {
default:
  SecondParam param second
  endparam
}
class SecondParam {
default:
  FirstParam param first
  endparam
}
class DefaultParam {
default:
  Base param part
    default = DefaultParamChild
  endparam
}
class DefaultParamChild(Base) {
default:
  DefaultParam param owner
  endparam
}
)";

class CheckerClassLibrary : public ::testing::Test {
 protected:
  CheckerClassLibrary()
      : FLibrary(FileManager().OpenEntryFile(FFolder.Write("Library.zlb", kLibrary), TEntryFileMode::efOpenExisting)) {}
  ~CheckerClassLibrary() override {
    // The members are destroyed after this body, so without this call the list would still hold
    // its classes when the library is released.
    FClasses.Clear();
    FLibrary.Release();
  }

  TClassCompiler& Retrieve(const std::string& identifier) {
    // The lookup key is upper case, while Identifier() keeps the spelling of the source, as the
    // test on Base and Derived shows.
    const int index = ClassCompilerCache().RetrieveClass(FClasses, FLibrary, UpperCaseIdentifier(identifier), nullptr,
                                                         &FListener, -1);
    // Not an ECompileError, so ErrorOf lets it through and a misspelt name fails the test instead
    // of being compared as a message.
    if (index == -1) throw std::runtime_error("no class " + identifier);
    return dynamic_cast<TClassCompiler&>(FClasses.GetClass(index));
  }
  // A formula of the library's file, parsed and checked.
  TCompilerFrontEndPtr ParseFormula(const std::string& text) {
    TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*FKind, nullptr);
    auto code = TEntryStream::CreateFromContents(text);
    // The library file lets the text name classes such as Derived. FListener is not cleared here,
    // so the warnings of several calls add up.
    frontEnd->Parse(&FLibrary, *code, &FListener);
    return frontEnd;
  }
  // The row of the library's first line after "class Class" that holds Marker.
  static int RowOf(const std::string& aClass, const std::string& marker) {
    const std::string library = kLibrary;
    // The space keeps a longer name from matching; a class with an ancestor has a bracket there,
    // so PrivateField is found by the second search.
    std::size_t start = library.find("class " + aClass + " ");
    if (start == std::string::npos) start = library.find("class " + aClass + "(");
    // Markers repeat, so the search starts at the class: "return q" is on row 20 in Base but on
    // row 54 in PrivateField, with rows counted from 0.
    const std::size_t at = library.find(marker, start);
    return static_cast<int>(std::count(library.begin(), library.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  }
  // "row:column message" of the compile error Run raises, or "no error".
  template <typename F>
  static std::string ErrorOf(F run) {
    try {
      run();
    } catch (const ECompileError& e) {
      return testing::CompileErrorText(e);
    }
    return "no error";
  }

  // Stands above FLibrary because members are initialised in order of declaration, and opening the
  // library first writes its file into this folder.
  test::TScratchFolder FFolder;
  TEntryFile& FLibrary;
  testing::TWarningCollector FListener;
  TMasterClassDeclarationList FClasses;
  std::unique_ptr<TCompilerConfiguration> FKind = testing::CreateFormulaKind();
};

TEST_F(CheckerClassLibrary, DerivedClassesUseWhatTheirAncestorsShare) {
  // Twice uses Get(), p and Shielded() unqualified and Get() through the name Base, so a compile
  // without error shows that public and protected members are open to Derived.
  TClassCompiler& derived = Retrieve("Derived");
  EXPECT_EQ(derived.Ancestor()->Identifier(), "Base");
  TClassCompiler& holder = Retrieve("Holder");
  // The reference cast throws if this is no class parameter. ClassDecl() is the declared type and
  // Default() the class from the default line.
  const auto& part = dynamic_cast<const TClassParamInfo&>(holder.Params().GetParam(0));
  EXPECT_EQ(part.ClassDecl()->Identifier(), "Base");
  EXPECT_EQ(part.Default()->ClassDecl()->Identifier(), "Derived");
}

TEST_F(CheckerClassLibrary, MembersOutsideTheirVisibilityAreRefused) {
  // Positions count in the library file: the row of the class's line holding Marker.
  const struct {
    const char* Class;
    const char* Marker;
    // Counted from 0, at the offending name: the q of "    return q" is at 11, the M behind the
    // dot of Other.M() at 17.
    int Column;
    const char* Message;
  } cases[] = {
      {"PrivateField", "return q", 11, "Field or method is not accessible"},
      {"PrivateMethod", "return Hidden()", 11, "Field or method is not accessible"},
      {"MethodByName", "Other.M()", 17, "Static or inherited method expected"},
      {"FieldByName", "Base.x", 16, "Static or inherited method expected"},
      {"StaticCall", "return M()", 11, "Field or method is not accessible"},
      {"SelfParam", "param next", 18, "Circular parameter usage is not allowed"},
      {"FirstParam", "param second", 20, "Circular parameter usage is not allowed"},
      {"DefaultParam", "param part", 13, "Circular parameter usage is not allowed"},
  };
  // FirstParam and DefaultParam close their circle in another class, SecondParam and
  // DefaultParamChild, yet the expected row is that of the parameter in the class asked for.
  for (const auto& c : cases) {
    const std::string error = std::to_string(RowOf(c.Class, c.Marker)) + ":" + std::to_string(c.Column) + " " + c.Message;
    EXPECT_EQ(ErrorOf([&] { Retrieve(c.Class); }), error) << c.Class;
  }
}

TEST_F(CheckerClassLibrary, FormulasCallMethodsCreateObjectsAndPassArgumentsByReference) {
  // One formula that must pass as a whole: w is a float variable, as the reference argument
  // demands, Make() is static and so is called by class name, and holder is used above its
  // declaration.
  EXPECT_EQ(ErrorOf([&] {
              ParseFormula(
                  "init:\n  Derived d = new Derived(2)\n  float w = 0\n  z = d.Twice(1, w) + d.x + Base.Make()\n"
                  "  Base b = Base(d)\n  Holder h = new @holder\nloop:\n  z = z + w + b.Get() + h.Create().Get()\n"
                  "bailout:\n  |z| < 4\ndefault:\n  Holder param holder\n  endparam\n");
            }),
            "no error");
  // Compared here, before the failing cases below can add to the same listener.
  EXPECT_EQ(FListener.Warnings, std::vector<std::string>{});
  const struct {
    const char* Text;
    // Rows count from the init: line put in front, so Text starts on row 1. A reference argument
    // needs the exact type: the int n is refused, while the 2 in new Derived(2) passes for the
    // float of the constructor inherited from Base.
    const char* Error;
  } cases[] = {
      {"Derived d = new Derived(2)\nz = d.Hidden()", "2:6 Field or method is not accessible"},
      {"Derived d = new Derived(2)\nz = d.q", "2:6 Field or method is not accessible"},
      {"Derived d = new Derived(2)\nz = d.p", "2:6 Field or method is not accessible"},
      {"Derived d = new Derived(2)\nint n = 1\nz = d.Twice(1, n)", "3:15 Incompatible types: expected 'float', found 'int'"},
      {"Derived d = new Derived(2)\nfloat w = 1\nz = d.Twice(1, w + 1)",
       "3:17 This expression cannot be assigned to"},
      {"Derived d = new Derived()", "1:16 Invalid number of function arguments"},
      {"Other o = new Other(1)", "1:14 Invalid number of function arguments"},
      {"Base b = Base(1, 2)", "1:9 Cannot cast this expression"},
      {"z = Other.M()", "1:10 Static or inherited method expected"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { ParseFormula(std::string("init:\n") + c.Text); }), c.Error) << c.Text;
  }
}

TEST_F(CheckerClassLibrary, GlobalFunctionsAreCalledFromTheGlobalSectionUnlessConst) {
  EXPECT_EQ(ErrorOf([&] { ParseFormula("global:\n  int func G()\n    return 1\n  endfunc\ninit:\n  z = G()\n"); }),
            "5:6 Call to non-const global function not allowed here");
  // C is const and may be called from init even though it calls the non-const G itself; n shows
  // that the global section may call G directly.
  EXPECT_EQ(ErrorOf([&] {
              ParseFormula("global:\n  int func G()\n    return 1\n  endfunc\n  int func C() const\n    return G()\n"
                           "  endfunc\n  int n = G()\ninit:\n  z = C() + n\n");
            }),
            "no error");
}

TEST_F(CheckerClassLibrary, ANameOfAClassAndAFunctionCastsOneValueButIsCalledAsAStatement) {
  TCompilerFrontEndPtr frontEnd = ParseFormula(
      "init:\n  func Other(complex a)\n  endfunc\n  Other o = new Other\n  Other p = Other(o)\n  Other(z)\n"
      "  z = p.M()\n");
  std::vector<TExpressionSpecifier> found;
  for (const TExpressionNode* node = frontEnd->GetExpressionList().First(); node != nullptr; node = node->Next()) {
    const TExpression* statement = node->Expression();
    // Skips nodes without an expression and keeps rows 4 and 5, the value Other(o) and the lone
    // Other(z), with the init: line as row 0.
    if (statement == nullptr || statement->Position().Row < 4 || statement->Position().Row > 5) continue;
    const auto* assignment = dynamic_cast<const TBinaryOperatorExpression*>(statement);
    // The declaration of p is checked as an assignment, so the cast is its right side; the lone
    // call has no assignment around it.
    found.push_back(assignment != nullptr ? assignment->Right()->Specifier() : statement->Specifier());
  }
  EXPECT_EQ(found, (std::vector<TExpressionSpecifier>{esCast, esFunctionCall}));
}

TEST_F(CheckerClassLibrary, APlugInParameterWithoutAConstructorWarns) {
  // Other has no constructor, yet new @other without arguments still compiles: the parameter on
  // row 4 costs a warning and no error.
  ParseFormula("init:\n  Other o = new @other\n  z = o.M()\ndefault:\n  Other param other\n  endparam\n");
  EXPECT_EQ(FListener.Warnings,
            std::vector<std::string>{"4:14 Plug-in parameter base class should have a constructor"});
}

}  // namespace
}  // namespace zt
