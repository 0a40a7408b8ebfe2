/*
 * Pins the numbers and texts of the compile errors, compile warnings and run-time errors, and
 * checks the exception and message objects that carry them. Three hand-written tables pair a
 * number, an enumerator and a text, and one template walks a table against the text function of
 * its enum. The run-time table also drives the check of which errors are admitted regardless of
 * settings. A code added to one of the enums needs a row with the next number in its table,
 * because the template takes the first number past the table to be unused.
 */
#include "formula/CompilerMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt {
namespace {

// One row of an expected table, templated on the enum so that the three tables can share
// ExpectTable. The braces of a row fill the members in declaration order, so swapping members here
// would break the rows below.
template <typename Code>
struct TCodeText {
  // Typed by hand instead of being derived from Value, so that it is an independent witness. If a
  // new enumerator without an explicit value were put in front of ceInvalidLiteral, that code
  // would move from 3 to 4 while its row still said 3, and the test would fail.
  int Number;
  Code Value;
  // Compared character by character, so case and closing punctuation count as well as the words.
  std::string Text;
};

// The texts as users see them, with the number each code has in stored and generated data.
const std::vector<TCodeText<TCompileError>> kCompileErrors = {
  {1, TCompileError::ceNoStartLabel, "Initial label expected"},
  {2, TCompileError::ceColonLabel, "Label only consisting of a colon is not allowed"},
  {3, TCompileError::ceInvalidLiteral, "Syntax error in literal number"},
  {4, TCompileError::ceInvalidChar, "Invalid character encountered"},
  {5, TCompileError::ceLiteralOutOfRange, "Literal out of range"},
  {6, TCompileError::ceUnterminatedString, "Unterminated string (\" expected)"},
  {7, TCompileError::ceInvalidPredefined, "Invalid predefined symbol"},
  {8, TCompileError::ceExprExpected, "Expression expected"},
  {9, TCompileError::ceCloseParExpected, "')' expected"},
  {10, TCompileError::ceFirstImagLiteral, "Invalid complex literal format"},
  {11, TCompileError::ceLiteralExpected, "Literal expected"},
  {12, TCompileError::ceOperatorExpected, "Operator expected"},
  {13, TCompileError::cePipeExpected, "'|' expected"},
  {14, TCompileError::ceKeywordMisplaced, "Keyword not allowed here"},
  {15, TCompileError::ceVariableExpected, "Variable expected"},
  {16, TCompileError::ceCannotAssign, "This expression cannot be assigned to"},
  {17, TCompileError::ceCommaExpected, "',' or end of line expected"},
  {18, TCompileError::ceInvalidLabel, "Invalid label encountered"},
  {19, TCompileError::ceTypeError, "Incompatible types"},
  {20, TCompileError::ceLabelExpected, "Label or '}' expected"},
  {21, TCompileError::ceVariableAlreadyDeclared, "Duplicate variable declaration"},
  {22, TCompileError::ceElseIfMisplaced, "ELSEIF before IF is not allowed"},
  {23, TCompileError::ceElseAfterElse, "ELSE or ELSEIF after ELSE is not allowed"},
  {24, TCompileError::ceElseMisplaced, "ELSE before IF is not allowed"},
  {25, TCompileError::ceEndIfMisplaced, "ENDIF before IF is not allowed"},
  {26, TCompileError::ceEndIfExpected, "ENDIF expected after IF"},
  {27, TCompileError::ceInvalidParameter, "Invalid parameter"},
  {28, TCompileError::ceSettingExpected, "Setting identifier expected"},
  {29, TCompileError::ceInvalidSetting, "Invalid setting"},
  {30, TCompileError::ceAssignExpected, "'=' expected"},
  {31, TCompileError::ceParamNested, "Nesting of PARAM is not allowed"},
  {32, TCompileError::ceIdentifierExpected, "Identifier expected"},
  {33, TCompileError::ceEndParamMisplaced, "ENDPARAM before PARAM is not allowed"},
  {34, TCompileError::ceEndParamExpected, "ENDPARAM expected after PARAM"},
  {35, TCompileError::ceMinExceedsMax, "MIN value is larger than MAX value"},
  {36, TCompileError::ceInvalidFunction, "Invalid function"},
  {37, TCompileError::ceFuncNested, "Nesting of FUNC is not allowed"},
  {38, TCompileError::ceEndFuncMisplaced, "ENDFUNC before FUNC is not allowed"},
  {39, TCompileError::ceEndFuncExpected, "ENDFUNC expected after FUNC"},
  {40, TCompileError::ceEndWhileMisplaced, "ENDWHILE before WHILE is not allowed"},
  {41, TCompileError::ceEndWhileExpected, "ENDWHILE expected after WHILE"},
  {42, TCompileError::ceUntilMisplaced, "UNTIL before REPEAT is not allowed"},
  {43, TCompileError::ceUntilExpected, "UNTIL expected after REPEAT"},
  {44, TCompileError::ceStringExpected, "String value expected"},
  {45, TCompileError::ceReadPredefined, "Predefined symbol is not readable"},
  {46, TCompileError::ceWritePredefined, "Predefined symbol is not writeable"},
  {47, TCompileError::ceFunctionExpected, "Function expected"},
  {48, TCompileError::ceCloseBracketExpected, "']' expected"},
  {49, TCompileError::ceInvalidArrayReference, "Invalid array reference"},
  {50, TCompileError::ceConstantExpected, "Constant expression expected"},
  {51, TCompileError::ceLocalWriteToGlobal, "Global variables are read-only here"},
  {52, TCompileError::ceGlobalWriteToParameter, "Parameters are read-only in global sections"},
  {53, TCompileError::ceParamKeywordExpected, "PARAM expected after type keyword"},
  {54, TCompileError::ceEnumParamExpected, "Enumerated parameter expected"},
  {55, TCompileError::ceInvalidEnumValue, "Invalid value for this enumerated parameter"},
  {56, TCompileError::ceInvalidArguments, "Invalid number of function arguments"},
  {57, TCompileError::ceHeadingNested, "Nesting of HEADING is not allowed"},
  {58, TCompileError::ceEndHeadingMisplaced, "ENDHEADING before HEADING is not allowed"},
  {59, TCompileError::ceEndHeadingExpected, "ENDHEADING expected after HEADING"},
  {60, TCompileError::ceInvalidDirective, "Invalid compiler directive"},
  {61, TCompileError::ceDirectiveElseMisplaced, "$ELSE without $IFDEF is not allowed"},
  {62, TCompileError::ceDirectiveElseAfterElse, "$ELSE after $ELSE is not allowed"},
  {63, TCompileError::ceDirectiveEndIfMisplaced, "$ENDIF without $IFDEF is not allowed"},
  {64, TCompileError::ceDirectiveEndIfExpected, "$ENDIF expected after $IFDEF"},
  {65, TCompileError::ceParameterNotAllowed, "Parameters are not allowed here"},
  {66, TCompileError::ceReturnMisplaced, "RETURN not allowed outside function"},
  {67, TCompileError::ceReturnExprExpected, "Return expression expected"},
  {68, TCompileError::ceReturnExprMisplaced, "Return expression not allowed"},
  {69, TCompileError::ceArgTypeExpected, "Argument type expected"},
  {70, TCompileError::ceVariableNotDeclared, "Variable must be declared first"},
  {71, TCompileError::ceConstWriteToInstance, "Illegal assignment for const function"},
  {72, TCompileError::ceLocalCallToGlobal, "Call to non-const global function not allowed here"},
  {73, TCompileError::ceFuncWriteToParameter, "Parameters are read-only inside functions"},
  {74, TCompileError::ceDynArrayExpected, "Dynamic array variable expected"},
  {75, TCompileError::ceClassNotDeclared, "Cannot find class declaration"},
  {76, TCompileError::ceDeclarationMisplaced, "Declaration not allowed here"},
  {77, TCompileError::ceMemberExpected, "Field or method name expected"},
  {78, TCompileError::ceMemberDeclExpected, "Field or method declaration expected"},
  {79, TCompileError::ceMemberNotAccessible, "Field or method is not accessible"},
  {80, TCompileError::ceFunctionAlreadyDeclared, "Duplicate function declaration"},
  {81, TCompileError::ceInvalidConstructor, "Invalid constructor declaration"},
  {82, TCompileError::ceInvalidOverride, "Invalid method override"},
  {83, TCompileError::ceStaticFuncExpected, "Static or inherited method expected"},
  {84, TCompileError::ceInvalidCastArgument, "Cannot cast this expression"},
  {85, TCompileError::ceCircularInheritance, "Circular inheritance is not allowed"},
  {86, TCompileError::ceImportFileNotFound, "Imported file not found in search paths"},
  {87, TCompileError::ceCircularParams, "Circular parameter usage is not allowed"},
  {88, TCompileError::ceExprTooComplex, "Expression too complex"},
  {89, TCompileError::ceBlocksTooDeep, "Blocks nested too deeply"},
};

// The first ten texts end in a full stop and the last four do not, and the comparison is exact, so
// the difference has to be kept. Texts are not unique across the enums either: "Invalid setting"
// is warning 14 here and compile error 29 above, which is why a message has to be told apart by
// its code and not by its words.
const std::vector<TCodeText<TCompileWarning>> kCompileWarnings = {
  {1, TCompileWarning::cwResultIgnored, "Result of expression is ignored."},
  {2, TCompileWarning::cwUndeclaredVariable, "Variable has not been declared."},
  {3, TCompileWarning::cwVariableNeverUsed, "Variable is declared but never used."},
  {4, TCompileWarning::cwVariableNeverRead, "Variable is written to but never read back."},
  {5, TCompileWarning::cwBoolConversion, "Implicit conversion from boolean expression."},
  {6, TCompileWarning::cwConvertToBool, "Implicit conversion to boolean expression."},
  {7, TCompileWarning::cwWriteToParameter, "Parameters should not be written to."},
  {8, TCompileWarning::cwComplexCompare, "Imaginary part of complex numbers is ignored."},
  {9, TCompileWarning::cwUninitializedVariable, "Variable might not have been initialized."},
  {10, TCompileWarning::cwKeywordMisplaced, "Keyword not allowed here."},
  {11, TCompileWarning::cwDuplicateParameter, "Duplicate parameter definition"},
  {12, TCompileWarning::cwDuplicateSetting, "Duplicate setting"},
  {13, TCompileWarning::cwPluginParamNeedsConstructor, "Plug-in parameter base class should have a constructor"},
  {14, TCompileWarning::cwInvalidSetting, "Invalid setting"},
};

// Used twice: ExpectTable checks its numbers and texts, and the test of admitted errors takes its
// codes from it. A row added here is therefore covered by both.
const std::vector<TCodeText<TRunTimeError>> kRunTimeErrors = {
  {1, TRunTimeError::reArrayIndexOutOfBounds, "Array index out of bounds."},
  {2, TRunTimeError::reIncompatibleArrays, "Arrays are not compatible."},
  {3, TRunTimeError::reNullObjectReferenceAccess, "Null object reference access"},
  {4, TRunTimeError::reStorageExceeded, "Storage exceeds available memory"},
  {5, TRunTimeError::reOutOfMemory, "Out of memory"},
  {6, TRunTimeError::reStackOverflow, "Stack overflow"},
};

// Checks a whole table: numbers and texts of its codes, and empty texts for none and past the end.
template <typename Code>
void ExpectTable(const std::vector<TCodeText<Code>>& table, std::string_view (*text)(Code)) {
  // Value initialisation gives the code with the value 0, which stands before the first row of a
  // table, as the tables start at 1. It means that nothing went wrong, so its text has to be
  // empty.
  EXPECT_EQ(text(Code{}), "");
  for (const auto& c : table) {
    // EXPECT and not ASSERT, so that one run reports each wrong row. The text is added to the
    // failure output because the two numbers alone would not tell which row is meant.
    EXPECT_EQ(static_cast<int>(c.Value), c.Number) << c.Text;
    EXPECT_EQ(text(c.Value), c.Text);
  }
  // The tables run from 1 without a gap, so size + 1 is the first number not in use: 90 for the 89
  // compile errors, 15 for the 14 warnings, 7 for the 6 run-time errors. A new code that has a
  // text but no row here makes this line fail. It also shows that the text functions answer a
  // number outside their range with an empty text.
  EXPECT_EQ(text(static_cast<Code>(table.size() + 1)), "");
}

TEST(CompilerMessages, EveryCodeHasItsNumberAndText) {
  // The enum is deduced from the table and from the function pointer alike, so pairing a table
  // with the text function of another enum does not compile.
  ExpectTable(kCompileErrors, &CompileErrorText);
  ExpectTable(kCompileWarnings, &CompileWarningText);
  ExpectTable(kRunTimeErrors, &RunTimeErrorText);
}

// Takes the codes from the run-time table and works out the expected answer by exclusion: the two
// array errors are not admitted, while null reference access, exceeded storage, exhausted memory
// and stack overflow are.
TEST(CompilerMessages, OnlyResourceErrorsAreAlwaysAdmitted) {
  for (const auto& c : kRunTimeErrors) {
    // A row added to the table is expected to be admitted unless it is excluded here as well.
    const bool expected = c.Value != TRunTimeError::reArrayIndexOutOfBounds &&
                          c.Value != TRunTimeError::reIncompatibleArrays;
    EXPECT_EQ(IsAlwaysAdmittedRunTimeError(c.Value), expected) << c.Text;
  }
  // The none code has no row in the table, so the loop does not reach it. The exclusion above
  // would expect true for it, while the function has to say false.
  EXPECT_FALSE(IsAlwaysAdmittedRunTimeError(TRunTimeError::reNone));
}

// The text of the exception is the text of its code, followed by a colon, a space and the detail
// if one was given. Without a detail there is no dangling separator.
TEST(CompilerMessages, CompileErrorMessageAppendsTheDetail) {
  const ECompileError plain(TCompileError::ceTypeError, {3, 4});
  // what() returns a C string, so the STREQ form is needed; EXPECT_EQ would compare the two
  // pointers.
  EXPECT_STREQ(plain.what(), "Incompatible types");
  // The extra parentheses keep the preprocessor from taking the comma inside the braces as the
  // start of another macro argument.
  EXPECT_EQ(plain.Position(), (TCodePosition{3, 4}));
  // The constructor is given no file name, so it stays empty until SupplyFileName is called.
  EXPECT_EQ(plain.FileName(), "");
  ECompileError detailed(TCompileError::ceTypeError, {}, "x");
  EXPECT_STREQ(detailed.what(), "Incompatible types: x");
  // The detail goes into the text alone; the code can still be compared with the plain enumerator.
  EXPECT_EQ(detailed.Code(), TCompileError::ceTypeError);
}

// A supplied file name sticks. Code further out can thus offer the name of its own file to an
// error on its way up, without hiding that the error arose in another one: here lib.zlb stays
// although main.zfm is offered later.
TEST(CompilerMessages, SupplyFileNameKeepsTheFirstFile) {
  ECompileError error(TCompileError::ceClassNotDeclared, {});
  error.SupplyFileName("lib.zlb");
  error.SupplyFileName("main.zfm");
  EXPECT_EQ(error.FileName(), "lib.zlb");
}

// Builds one message of each specifier and reads back the codes. The code that fits the specifier
// holds the given value, and the codes of the other kinds that are checked here read as none, so a
// reader can ask for a code without testing the specifier first.
TEST(CompilerMessages, MessageSetsOnlyTheCodeOfItsSpecifier) {
  const auto error = TCompilerMessage::CreateError(TCompileError::ceExprExpected, {1, 2}, "m", "f");
  EXPECT_EQ(error.Specifier(), TCompilerMessageSpecifier::cmError);
  EXPECT_EQ(error.Error(), TCompileError::ceExprExpected);
  EXPECT_EQ(error.Warning(), TCompileWarning::cwNone);
  EXPECT_EQ(error.RunTimeError(), TRunTimeError::reNone);
  // The mirror image of the error above: here the warning code is set and the error code has to be
  // none.
  const auto warning = TCompilerMessage::CreateWarning(TCompileWarning::cwResultIgnored, {}, "w", "f");
  EXPECT_EQ(warning.Specifier(), TCompilerMessageSpecifier::cmWarning);
  EXPECT_EQ(warning.Error(), TCompileError::ceNone);
  EXPECT_EQ(warning.Warning(), TCompileWarning::cwResultIgnored);
  // The text "r" and the file name "g" are both strings and adjacent arguments, so they get
  // different values; if the factory mixed them up, the checks below would show it.
  const auto runTime = TCompilerMessage::CreateRunTimeMessage(TRunTimeError::reOutOfMemory, {5, 6}, "r", "g");
  EXPECT_EQ(runTime.Specifier(), TCompilerMessageSpecifier::cmRunTimeMessage);
  EXPECT_EQ(runTime.RunTimeError(), TRunTimeError::reOutOfMemory);
  EXPECT_EQ(runTime.Text(), "r");
  EXPECT_EQ(runTime.FileName(), "g");
  EXPECT_EQ(runTime.Position(), (TCodePosition{5, 6}));
}

// The first argument wins if it has any characters, even though the second has some too; an empty
// first argument gives way to the second.
TEST(CompilerMessages, FirstNonEmptyStr) {
  // Named strings live until the end of the test, so the result can be compared even if it refers
  // to one of the arguments.
  const std::string a = "a", b = "b", empty;
  EXPECT_EQ(FirstNonEmptyStr(a, b), "a");
  EXPECT_EQ(FirstNonEmptyStr(empty, b), "b");
}

}  // namespace
}  // namespace zt
