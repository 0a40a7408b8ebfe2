/*
 * Runs short entries through the compiler front end and compares the checked statements, written
 * out as text, or the compile error with what is expected, along with the warnings. Formula texts
 * are parsed straight from memory; class entries are first written to a scratch library file and
 * then retrieved through the class cache. In both fixtures a check empties the shared warning
 * collector first, so the warnings must be read before the next check. Rows and columns in the
 * expected texts count from 0.
 */
#include <gtest/gtest.h>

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

using testing::CreateFormulaKind;

struct TCheckCase {
  const char* Text;
  // Section headings and one statement a line. Conversions the checker adds are spelled out, so
  // the 1 in a = 1 becomes complex(1):complex, and predefined symbols appear by number, #z as #20.
  const char* Checked;
  std::vector<std::string> Warnings;
};

// Entries of the test formula kind, parsed and checked by the front end.
class CheckerStatements : public ::testing::Test {
 protected:
  // The checked statements of Text, one a line.
  std::string Check(const std::string& text) {
    FListener.Warnings.clear();
    // A new front end for each text, so no variable or parameter declared by one case is known to
    // the next.
    TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*FConfiguration, nullptr);
    auto stream = TEntryStream::CreateFromContents(text);
    frontEnd->Parse(nullptr, *stream, &FListener);
    // The front end and its tree end with this call, so the statements are turned into text here.
    return testing::DumpCheckedStatements(frontEnd->GetExpressionList());
  }
  std::string ErrorOf(const std::string& text) {
    try {
      Check(text);
    } catch (const ECompileError& e) {
      return testing::CompileErrorText(e);
    }
    return "no error";
  }
  const std::vector<std::string>& Warnings() const { return FListener.Warnings; }

  void ExpectChecked(const std::vector<TCheckCase>& cases) {
    for (const TCheckCase& c : cases) {
      // Must come before the line below, which reads the warnings this call leaves behind. They
      // are compared as a list, so their order counts too.
      EXPECT_EQ(Check(c.Text), c.Checked) << c.Text;
      EXPECT_EQ(Warnings(), c.Warnings) << c.Text;
    }
  }

  // Made anew for each test, so a test may replace it without affecting the others.
  std::unique_ptr<TCompilerConfiguration> FConfiguration = CreateFormulaKind();
  testing::TWarningCollector FListener;
};

TEST_F(CheckerStatements, DeclaresAndInitialisesVariables) {
  // Initialisations the checker adds stand ahead of the entry's own statements: v gets (0,0) and
  // the x assigned in one branch gets 0. Where both branches assign x, no such line is added and
  // no warning is given.
  const std::vector<TCheckCase> cases = {
      // Assigning declares a complex variable silently; reading an undeclared one warns and reads 0.
      {"a = 1\nw = v", "INIT:\n(v = (0,0)):complex\n(a = complex(1):complex):complex\n(w = v):complex\n",
       {"1:4 Variable has not been declared.", "0:0 Variable is written to but never read back.",
        "1:0 Variable is written to but never read back."}},
      {"float x = 1.5\nint n = x > 1\nn = n + 1\nx = x * n",
       "INIT:\n(x = 1.5):float\n(n = int((x > float(1):float):bool):int):int\n(n = (n + 1):int):int\n"
       "(x = (x * float(n):float):float):float\n",
       {"1:10 Implicit conversion from boolean expression."}},
      // A variable assigned in one branch only is not initialised after ENDIF: it reads 0 with a warning.
      {"float x\nif #pixel == 0\n  x = 1\nendif\n#z = x",
       "INIT:\n(x = 0):float\nIF (#0 == complex(0):complex):bool\n(x = float(1):float):float\nENDIF\n(#20 = complex(x):complex):complex\n",
       {"4:5 Variable might not have been initialized."}},
      {"float x\nif #pixel == 0\n  x = 1\nelse\n  x = 2\nendif\n#z = x",
       "INIT:\nIF (#0 == complex(0):complex):bool\n(x = float(1):float):float\nELSE\n(x = float(2):float):float\nENDIF\n"
       "(#20 = complex(x):complex):complex\n",
       {}},
      {"int a[3, 2]\nfloat d[]\na[1, 0] = 4\nx = a[1, 0]\nd = d",
       "INIT:\nARRAY a[3, 2]\n(a[1, 0] = 4):int\n(x = complex(a[1, 0]):complex):complex\n(d = d):array\n",
       {"3:0 Variable is written to but never read back."}},
  };
  ExpectChecked(cases);
}

struct TErrorCase {
  // The entry to check or, in the CheckerClasses test, the name of a class in the library.
  const char* Text;
  const char* Error;
};

TEST_F(CheckerStatements, ReportsStatementAndNameErrorsWhereTheyOccur) {
  // Several cases hang on scope. A function that reads an unknown name fails, where the main
  // sections would warn, and a variable of the main section exists but is out of its reach. A
  // return in one branch does not satisfy a typed function; the error then falls on its endfunc.
  // Function parameters take one argument, or two if declared color.
  const std::vector<TErrorCase> cases = {
      {"a = 1\nbailout:\n|a| < 4\n|a| > 0", "3:4 Label or '}' expected"},
      {"\"text\"", "0:0 Expression expected"},
      {"bailout:\nrepeat", "1:0 Expression expected"},
      {"bailout:\nfunc f()\nendfunc", "1:5 Expression expected"},
      {"1 = 2", "0:0 This expression cannot be assigned to"},
      {"float x\nfloat x", "1:6 Duplicate variable declaration"},
      {"float x = 1\nint x = 2", "1:4 Duplicate variable declaration"},
      {"float x = 1\nx[1] = 2", "1:0 Invalid array reference"},
      {"int a[2]\nx = a[1, 1]", "1:4 Invalid array reference"},
      {"n = 2\nint a[n]", "1:6 Constant expression expected"},
      {"float a[] = 1", "0:6 Variable expected"},
      {"#pixel = 1", "0:0 Predefined symbol is not writeable"},
      {"global:\nx = #pixel", "1:4 Predefined symbol is not readable"},
      {"float z = 1", "0:6 Incompatible types"},
      {"int #z", "0:4 Variable expected"},
      {"int #z = 1", "0:4 Incompatible types"},
      {"global:\ng = 1\ninit:\ng = 2", "3:0 Global variables are read-only here"},
      {"global:\n@p = 1", "1:0 Parameters are read-only in global sections"},
      {"func f()\n  @p = 1\nendfunc", "1:2 Parameters are read-only inside functions"},
      {"func f()\n  x = y\nendfunc", "1:6 Variable must be declared first"},
      {"a = 1\nfunc f()\n  b = a\nendfunc", "2:6 Field or method is not accessible"},
      {"float func f()\nendfunc", "1:0 Return expression expected"},
      {"float func f()\n  if #pixel == 0\n    return 1\n  endif\nendfunc", "4:0 Return expression expected"},
      {"func f()\n  return 1\nendfunc", "1:9 Return expression not allowed"},
      {"float func f()\n  return\nendfunc", "1:2 Return expression expected"},
      {"func f()\n  if #pixel == 0\nendfunc", "2:0 ENDIF expected after IF"},
      {"while #pixel == 0\nfunc f()\nendfunc\nendwhile", "1:5 ENDWHILE expected after WHILE"},
      {"func f()\n  x = this\nendfunc", "1:6 Keyword not allowed here"},
      {"x = @f(1, 2)", "0:4 Invalid number of function arguments"},
      {"x = @g(1)\ndefault:\ncolor func g\nendfunc", "0:4 Invalid number of function arguments"},
      {"x = @p == 1", "0:4 Invalid parameter"},
      {"x = @c == \"a\"\ndefault:\nparam c\nendparam", "0:4 Enumerated parameter expected"},
      {"x = @m == \"c\"\ndefault:\nparam m\n  enum = \"a\" \"b\"\nendparam", "0:10 Invalid value for this enumerated parameter"},
  };
  for (const TErrorCase& c : cases) EXPECT_EQ(ErrorOf(c.Text), c.Error) << c.Text;
}

TEST_F(CheckerStatements, WrittenParametersAreCopiedAndLaterReadsSeeTheCopy) {
  // In these dumps a parameter carries its type, as in @p:float, while its copy is written bare
  // like a variable. The copy is made at the start of INIT, the read ahead of the assignment still
  // takes the parameter, and the assignment and the loop use the copy. An enumerated value becomes
  // its index: "b" is the second of "a" "b", hence 1.
  const std::vector<TCheckCase> cases = {
      {"x = @p\n@p = @p * 2\nloop:\nx = x + @p\ndefault:\nfloat param p\nendparam",
       "INIT:\n(@p = @p:float):float\n(x = complex(@p:float):complex):complex\n(@p = (@p * float(2):float):float):float\n"
       "LOOP:\n(x = (x + @p):complex):complex\n",
       {"1:0 Parameters should not be written to."}},
      // An undeclared parameter is a complex one; an undeclared function parameter a complex function.
      {"x = @q + @f(x)", "INIT:\n(x = (@q:complex + @f(x):complex):complex):complex\n", {}},
      {"bool b = @m == \"b\"\ndefault:\nparam m\n  enum = \"a\" \"b\"\nendparam",
       "INIT:\n(b = (@m:int == 1):bool):bool\n", {"0:5 Variable is written to but never read back."}},
      // A colour function parameter merges two colours.
      {"color a\ncolor b = @g(a, a)\nb = b\ndefault:\ncolor func g\nendfunc",
       "INIT:\n(b = @g(a, a):color):color\n(b = b):color\n", {}},
      // Old formulas: P1 is the parameter p1, Z the predefined z.
      {"x = p1 + z\nz = x", "INIT:\n(x = (@P1:complex + #20):complex):complex\n(#20 = x):complex\n", {}},
  };
  ExpectChecked(cases);
}

TEST_F(CheckerStatements, ChecksFunctionBodiesWithTheirOwnScope) {
  // A function sees the variables of the global section, so g needs no declaration in f, and a
  // returned value is converted to the declared type: return 0 gives float(0). Warnings on reads
  // come before those on values never read, even where the row is higher.
  const std::vector<TCheckCase> cases = {
      {"global:\nfloat g = 2\nfloat func f(float a)\n  float unused\n  float written = 1\n  if a > 0\n    return a * g\n"
       "  else\n    return 0\n  endif\nendfunc",
       "GLOBAL:\n(g = float(2):float):float\nFUNC f\n(written = float(1):float):float\nIF (a > float(0):float):bool\n"
       "RETURN (a * g):float\nELSE\nRETURN float(0):float\nENDIF\nENDFUNC\n",
       {"3:8 Variable is declared but never used.", "4:8 Variable is written to but never read back."}},
      // A local read before it is written warns but gets no initialisation; an array local is initialised
      // right after the function's declaration.
      {"func f()\n  int t\n  int a[2]\n  a[0] = t\nendfunc",
       "INIT:\nFUNC f\nARRAY a[2]\n(a[0] = t):int\nENDFUNC\n", {"3:9 Variable might not have been initialized.", "2:6 Variable is written to but never read back."}},
      // A call is a statement of its own; a value alone is not.
      {"func f()\nendfunc\nf()\nx = 1\nx\nsin(x)",
       "INIT:\nFUNC f\nENDFUNC\nf():no type\n(x = complex(1):complex):complex\nx\nsin(x):complex\n",
       {"4:0 Result of expression is ignored.", "5:0 Result of expression is ignored."}},
  };
  ExpectChecked(cases);
}

// The coloring kind writes either #index or #color, never both.
TEST_F(CheckerStatements, APredefinedSymbolExcludesItsPartner) {
  // Has to come before the first Check, which builds its front end from the configuration.
  // Statements without a label fall under FINAL in this kind, not under INIT as in the formula
  // kind.
  FConfiguration = testing::CreateColoringKind();
  EXPECT_EQ(Check("#index = 0.5\n#solid = false"), "INIT:\nFINAL:\n(#19 = 0.5):float\n(#21 = False):bool\n");
  // Whichever symbol is written second is refused, so both orders are tried.
  EXPECT_EQ(ErrorOf("#index = 0.5\n#color = rgb(1, 0, 0)"), "1:0 Invalid predefined symbol");
  EXPECT_EQ(ErrorOf("#color = rgb(1, 0, 0)\n#index = 0.5"), "1:0 Invalid predefined symbol");
}

// Class entries of a class-library file, compiled through the class cache.
class CheckerClasses : public ::testing::Test {
 protected:
  ~CheckerClasses() override {
    // The classes go before the file they were compiled from is released.
    FClasses.Clear();
    if (FFile != nullptr) FFile->Release();
  }

  void Library(const std::string& text) {
    // Call this once in a test and before any Check: Check uses FFile without testing it, and the
    // destructor releases a single file.
    FFile = &FileManager().OpenEntryFile(FFolder.Write("Checked.zlb", text), TEntryFileMode::efOpenExisting);
  }
  // The checked statements of class Identifier, one a line.
  std::string Check(const std::string& identifier) {
    FListener.Warnings.clear();
    const int index =
        ClassCompilerCache().RetrieveClass(FClasses, *FFile, UpperCaseIdentifier(identifier), nullptr, &FListener, -1);
    // An unknown class shows up as a wrong dump in Check, but ErrorOf ignores the returned text
    // and would report "no error".
    if (index == -1) return "no class";
    return testing::DumpCheckedStatements(dynamic_cast<TClassCompiler&>(FClasses.GetClass(index)).GetExpressionList());
  }
  std::string ErrorOf(const std::string& identifier) {
    try {
      Check(identifier);
    } catch (const ECompileError& e) {
      return testing::CompileErrorText(e);
    }
    return "no error";
  }

  test::TScratchFolder FFolder;
  TEntryFile* FFile = nullptr;
  testing::TWarningCollector FListener;
  TMasterClassDeclarationList FClasses;
};

// The fields are declared before any method body is checked, so a method may use a field declared below it.
// Positions count rows from the start of the file.
TEST_F(CheckerClasses, HoldFieldsMethodsAndTheirChecks) {
  // All classes share one file, so a line added to one moves the rows expected for those below it.
  // Counter fills rows 0 to 14, which puts the x = 1 of Statement on row 17.
  Library(
      "class Counter {\nfunc Counter()\nendfunc\nfunc Step(float by)\n  x = x + by * counted\n"
      "  counted = counted + 1\nendfunc\nstatic float func Half(float v)\n  return v / 2\nendfunc\nfloat x\n"
      "private:\nint unused\nint counted\n}\n"
      "class Statement {\nfloat x\nx = 1\n}\n"
      "class Static {\nfloat x\nstatic func f()\n  x = 1\nendfunc\n}\n"
      "class Builder {\nfloat func Builder()\n  return 1\nendfunc\n}\n"
      "class Itself {\nstatic func f()\n  Itself o = this\nendfunc\n}\n"
      "class Base {\nfloat func Size(const float a)\n  return a\nendfunc\n}\n"
      "class Resized(Base) {\nfloat func Size(const float a)\n  return a * 2\nendfunc\n}\n"
      "class Retyped(Base) {\nint func Size(const float a)\n  return 1\nendfunc\n}\n"
      "class Renamed(Base) {\nfloat func Size(const float b)\n  return b\nendfunc\n}\n");
  // Step uses x and counted, both declared below it. The zero for the private counted is set at
  // the head of the public section, and PRIVATE stays empty.
  EXPECT_EQ(Check("Counter"),
            "PUBLIC:\n(counted = 0):int\nFUNC Counter\nENDFUNC\nFUNC Step\n"
            "(x = (x + (by * float(counted):float):float):float):float\n(counted = (counted + 1):int):int\nENDFUNC\n"
            "FUNC Half\nRETURN (v / float(2):float):float\nENDFUNC\nPRIVATE:\n");
  // Only private fields are reported unused: the others may be read by derived classes.
  EXPECT_EQ(FListener.Warnings, std::vector<std::string>{"12:4 Variable is declared but never used."});
  // Resized repeats the return type and the parameter of Base's Size and changes the body alone,
  // so the override is accepted.
  EXPECT_EQ(Check("Resized"), "PUBLIC:\nFUNC Size\nRETURN (a * float(2):float):float\nENDFUNC\n");
  // Retyped differs from Base's Size in the return type and Renamed in nothing but the parameter's
  // name, b for a; either is enough to refuse the override. Static and Itself fail because a
  // static method has no object whose field or this it could use.
  const std::vector<TErrorCase> cases = {
      {"Statement", "17:2 Field or method declaration expected"},
      {"Static", "22:2 Field or method is not accessible"},
      {"Builder", "26:11 Invalid constructor declaration"},
      {"Itself", "32:13 Keyword not allowed here"},
      {"Retyped", "46:9 Invalid method override"},
      {"Renamed", "51:11 Invalid method override"},
  };
  for (const TErrorCase& c : cases) EXPECT_EQ(ErrorOf(c.Text), c.Error) << c.Text;
}

}  // namespace
}  // namespace zt
