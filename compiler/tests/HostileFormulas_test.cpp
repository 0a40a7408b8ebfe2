// Formula text written to break the compiler and the code it generates: deep nesting on small stacks, huge
// frames and storage, faults that leave the number pool behind, and Booleans computed by arithmetic.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "compiler/ClassBackEnd.h"
#include "compiler/FractalVars.h"
#include "compiler/runtime/ImageClass.h"
#include "compiler/SystemLinkContext.h"
#include "compiler/StorageAllocator.h"
#include "compiler/tests/support/LinkedFormula.h"
#include "compiler/tests/support/TestFormula.h"
#include "formula/CompilerMessages.h"
#include "formula/ErrorManager.h"
#include "formula/language/Parser.h"
#include "foundation/tests/TestEnvironment.h"
#include "platform/GeneratedCode.h"
#include "platform/tests/CodeProbes.h"
#include "values/Animation.h"

namespace zt {
namespace {

using testing::TCheckedFormula;
using testing::TLinkedFormula;

constexpr std::size_t kSmallStack = 512 * 1024;

// Parses, checks and links the text in every precision.
void Compile(const std::string& text) {
  TCheckedFormula checked(text, "hostile.zfm");
  const TByteCodeSource source = checked.Source();
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) TLinkedFormula formula(precision, source);
}

std::string NestedIfs(int depth) {
  std::string text = "init:\n  z = 0\n  int i = 0\n";
  for (int d = 0; d < depth; ++d) text += "if i == 0\n";
  text += "i = 1\n";
  for (int d = 0; d < depth; ++d) text += "endif\n";
  return text + "loop:\n  z = sqr(z) + #pixel\nbailout:\n  |z| <= 4\n";
}

// Blocks nest as deep as the bound on a worker's small stack; deeper ones are refused at the block that passes it.
TEST(HostileFormulas, DeepBlocksAreBoundedAndCompileOnASmallStack) {
  std::string whiles = "init:\n  z = 0\n  int i = 0\n";
  for (int d = 0; d < kMaxBlockDepth; ++d) whiles += d % 2 ? "while i > 0\n" : "repeat\n";
  for (int d = kMaxBlockDepth - 1; d >= 0; --d) whiles += d % 2 ? "endwhile\n" : "until i == 0\n";
  whiles += "loop:\n  z = sqr(z) + #pixel\n";
  for (const std::string& text : {NestedIfs(kMaxBlockDepth), whiles}) {
    bool compiled = false;
    test::RunOnSmallStack(kSmallStack, [&] {
      Compile(text);
      compiled = true;
    });
    EXPECT_TRUE(compiled);
  }
  for (int depth : {kMaxBlockDepth + 1, 75937}) {
    std::string error;
    TCodePosition position;
    test::RunOnSmallStack(kSmallStack, [&] {
      try {
        Compile(NestedIfs(depth));
      } catch (const ECompileError& e) {
        error = e.what();
        position = e.Position();
      }
    });
    EXPECT_EQ(error, "Blocks nested too deeply") << depth;
    EXPECT_EQ(position, (TCodePosition{3 + kMaxBlockDepth, 0}));
  }
}

// A long chain of one operator is no nesting: the longest the parser takes compiles, and so does the deepest
// nesting.
TEST(HostileFormulas, LongChainsAndDeepExpressionsCompile) {
  std::string sum = "1";
  for (int i = 1; i < kMaxExpressionOperators; ++i) sum += "+1";  // and the assignment
  const std::string nested = std::string(kMaxExpressionDepth - 3, '-') + "z";
  Compile("init:\n  int x = " + sum + "\n  z = x\nloop:\n  z = sqr(z) + #pixel\n");
  Compile("init:\n  z = 0\nloop:\n  z = " + nested + "\n");
}

// The thread that runs Formula once on a stack of its own at the top of Mapping (the rest lies below it); true when
// the run raised the stack overflow.
bool OverflowsOnStackAtTop(TLinkedFormula& formula, void* mapping, std::size_t below, std::size_t stack) {
  bool overflow = false;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, static_cast<std::uint8_t*>(mapping) + below, stack);
  struct TRun {
    TLinkedFormula* Formula;
    bool* Overflow;
  } run{&formula, &overflow};
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, &attributes,
                           [](void* argument) -> void* {
                             auto* r = static_cast<TRun*>(argument);
                             try {
                               r->Formula->Iterate(0, 0, 1);
                             } catch (const platform::EStackOverflow&) {
                               *r->Overflow = true;
                             }
                             return nullptr;
                           },
                           &run),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return overflow;
}

// A function's frame larger than what is left of the thread's stack raises the stack overflow before anything is
// written below the stack: the memory below (here a buffer in the same mapping) keeps its canary.
TEST(HostileFormulas, AHugeFrameDoesNotJumpOverTheStackGuard) {
  constexpr std::size_t kStack = 1 << 20, kBelow = 16 << 20;
  constexpr std::uint8_t kCanary = 0xA5;
  void* mapping = mmap(nullptr, kBelow + kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  auto* below = static_cast<std::uint8_t*>(mapping);
  std::fill_n(below, kBelow, kCanary);
  TCheckedFormula checked("init:\n  float func Big(float x)\n    float a[1110341]\n    a[1110340] = x\n"
                          "    return a[1110340]\n  endfunc\n  z = Big(1)\nloop:\n  z = sqr(z) + #pixel\n",
                          "hostile.zfm");
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    TLinkedFormula formula(precision, checked.Source());
    EXPECT_TRUE(OverflowsOnStackAtTop(formula, mapping, kBelow, kStack));
    EXPECT_EQ(std::count(below, below + kBelow, kCanary), static_cast<std::ptrdiff_t>(kBelow));
  }
  munmap(mapping, kBelow + kStack);
}

// Frames of 2 GiB and more, also those a multiple of 4 GiB from a small one, raise the stack overflow before
// anything is written below the stack: the 5 GiB reserved below it (never committed) keep every page untouched.
TEST(HostileFormulas, FramesOfTwoGiBAndMoreRaiseTheStackOverflow) {
  constexpr std::size_t kStack = 1 << 20, kBelow = std::size_t{5} << 30;
  void* mapping = mmap(nullptr, kBelow + kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  const std::int64_t limit = StorageLimit();
  SetStorageLimit(std::numeric_limits<std::int64_t>::max());
  // Elements of 8 bytes in double precision, 16 in extended precision and 8 (the number's address) in arbitrary
  // precision: frames just below 2 GiB, 4 GiB, and 4 GiB plus a small one.
  for (const char* elements : {"268435455", "536870910", "536870913"}) {
    TCheckedFormula checked(std::string("init:\n  float func Deep(const float v)\n    float a[") + elements +
                                "]\n    a[0] = v\n    return a[0]\n  endfunc\n  z = Deep(1)\nloop:\n"
                                "  z = sqr(z) + #pixel\n",
                            "hostile.zfm");
    for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
      SCOPED_TRACE(std::string(elements) + " elements in precision " + std::to_string(precision));
      TLinkedFormula formula(precision, checked.Source());
      EXPECT_TRUE(OverflowsOnStackAtTop(formula, mapping, kBelow, kStack));
      std::vector<unsigned char> resident(kBelow / 4096);
      ASSERT_EQ(mincore(mapping, kBelow, resident.data()), 0);
      EXPECT_EQ(std::count(resident.begin(), resident.end(), 0), static_cast<std::ptrdiff_t>(resident.size()));
    }
  }
  SetStorageLimit(limit);
  munmap(mapping, kBelow + kStack);
}

// Every way out of a pixel leaves the arbitrary-precision number pool where the pixel found it: a read through nil
// in a function with local numbers, and a runaway recursion of such functions.
TEST(HostileFormulas, FaultingPixelsGiveThePoolsNumbersBack) {
  InitializeImageClass();
  test::TScratchFolder folder;
  const std::string file = folder.Write(
      "peek.zfm", "Peek {\ninit:\n  float func Peek(Image im)\n    float a = 1\n    complex b = 2\n"
                  "    return a + real(b) + im.getWidth()\n  endfunc\n  Image none\n  z = Peek(none)\n"
                  "loop:\n  z = sqr(z) + #pixel\n}\n");
  const auto kind = testing::CreateFormulaKind();
  TAnimationContainer root(DummyAnimationController());
  testing::TTestFormula formula(&root, *kind);
  formula.FloatConfig().SetPrecision(fpHuge);
  formula.Assign(file, "Peek");
  ASSERT_FALSE(formula.ContainsErrors());
  {
    testing::TFormulaRun reader(formula);
    const auto* record = reinterpret_cast<const THugeFractalVars*>(reader.Record());
    const std::int32_t start = record->LocalVarIndex;
    ErrorManager().ClearRunTimeMessages();
    const std::int32_t messages = ErrorManager().Count();
    for (int pixel = 0; pixel < 2000; ++pixel) reader.Iterate(0, 0, 1);
    ASSERT_GT(ErrorManager().Count(), messages);
    EXPECT_EQ(ErrorManager().GetMessage(messages).Text(), "Null object reference access");
    EXPECT_EQ(record->LocalVarIndex, start);
    ErrorManager().ClearRunTimeMessages();
  }

  TCheckedFormula recursion("init:\n  float func Down(float x)\n    float a = x + 1\n    return Down(a)\n"
                            "  endfunc\n  z = Down(1)\nloop:\n  z = sqr(z) + #pixel\n",
                            "hostile.zfm");
  TLinkedFormula runaway(fpHuge, recursion.Source());
  int overflows = 0;
  test::RunOnSmallStack(kSmallStack, [&] {
    for (int pixel = 0; pixel < 20; ++pixel) {
      try {
        runaway.Iterate(0, 0, 1);
      } catch (const platform::EStackOverflow&) {
        ++overflows;
      }
    }
  });
  EXPECT_EQ(overflows, 20);
  EXPECT_EQ(runaway.Engine.HugeRecord()->LocalVarIndex, 0);
}

// Arbitrary-precision storage counts its numbers' real size: an array whose slots fit the limit but whose numbers
// do not is refused when it is linked, as it would be in the other precisions at that size.
TEST(HostileFormulas, ArbitraryPrecisionStorageCountsItsNumbers) {
  const std::int64_t limit = StorageLimit();
  SetStorageLimit(64 << 20);
  TCheckedFormula checked("init:\n  float a[1000000]\n  a[0] = 1\n  z = a[0]\nloop:\n  z = sqr(z) + #pixel\n",
                          "hostile.zfm");
  for (TFloatPrecision precision : {fpDouble, fpHuge}) {
    TLinkedFormula formula(precision, checked.Source());
    EXPECT_EQ(formula.BackEnd.InstanceAllocator().IsStorageExceeded(), precision == fpHuge);
  }
  ErrorManager().ClearRunTimeMessages();
  SetStorageLimit(limit);
}

// The real part of z after one run of the formula's routine.
long double RealZ(TLinkedFormula& formula) {
  formula.Iterate(0, 0, 1);
  switch (formula.Config.Precision()) {
    case fpDouble: return formula.Engine.DoubleRecord()->Z.R;
    case fpExtended: return formula.Engine.ExtendedRecord()->Z.R.Value();
    default: return formula.Engine.HugeRecord()->ZR->GetFloat();
  }
}

// Arithmetic on Booleans, which the checker types bool with a warning, gives 0 or 1: a sum of two trues is true,
// not true twice, in every test of it, and folded or computed alike.
TEST(HostileFormulas, BooleanArithmeticGivesZeroOrOne) {
  for (const char* operands : {"bool t = true\n  bool u = true\n", "bool t = true\n  bool u = t\n  t = u\n"}) {
    const std::string text = std::string("init:\n  ") + operands +
                             "  bool b = t + u\n  z = 0\n  if b\n    z = z + 1\n  endif\n  if !b\n    z = z + 2\n"
                             "  endif\n  if b == true\n    z = z + 4\n  endif\n  int i = t + u\n  z = z + 8 * i\n"
                             "  bool d = t - u\n  bool m = t * u\n  z = z + 16 * (d == false) + 32 * m\n"
                             "loop:\n  z = z + 0\nbailout:\n  false\n";
    TCheckedFormula checked(text, "hostile.zfm");
    for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
      TLinkedFormula formula(precision, checked.Source());
      EXPECT_EQ(RealZ(formula), 1 + 4 + 8 + 16 + 32) << operands << precision;
    }
  }
}

// Whatever the checker accepts links and runs: every binary operator and every built-in function over every type
// of operand, its result stored in a variable of every type the checker lets it go to. (gradient reads the
// engine's gradient mappers, which the test engine does not have.)
TEST(HostileFormulas, EverythingTheCheckerAcceptsLinksAndRuns) {
  struct TType {
    const char* Name;
    const char* Value;
  };
  const TType types[] = {{"bool", "true"}, {"int", "3"}, {"float", "0.5"}, {"complex", "(0.5, 0.25)"},
                         {"color", "rgba(0.5, 0.25, 0.125, 1)"}};
  const char* operators[] = {"+", "-", "*", "/", "^", "==", "!=", "<", "<=", ">", ">=", "&&", "||", "%"};
  const char* functions[] = {"sin", "sinh", "asin", "asinh", "cos", "cosh", "acos", "acosh", "tan", "tanh", "atan",
                             "atanh", "cotan", "cotanh", "sqr", "sqrt", "log", "exp", "abs", "cabs", "conj", "flip",
                             "ident", "zero", "recip", "real", "imag", "ceil", "floor", "trunc", "round", "atan2",
                             "random", "rgb", "rgba", "hsl", "hsla", "red", "green", "blue", "alpha", "hue", "sat",
                             "lum", "blend", "compose", "mergenormal", "mergemultiply", "mergescreen",
                             "mergeoverlay", "mergesoftlight", "mergehardlight", "mergedarken", "mergelighten",
                             "mergedifference", "mergehue", "mergesaturation", "mergecolor", "mergeluminance",
                             "mergeaddition", "mergesubtraction", "mergehsladdition", "mergered", "mergegreen",
                             "mergeblue", "isinf", "isnan"};
  // Every expression over the operands a (first type) and b (second type), grouped by what it exercises.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const char* op : operators) {
    auto& group = groups.emplace_back(op, std::vector<std::string>{}).second;
    for (const TType& left : types)
      for (const TType& right : types) group.push_back(left.Name + std::string(":") + right.Name + ":a " + op + " b");
  }
  for (const char* function : functions) {
    auto& group = groups.emplace_back(function, std::vector<std::string>{}).second;
    const std::string f = function;
    for (const TType& first : types) {
      group.push_back(first.Name + std::string(":bool:") + f + "(a)");
      for (const TType& second : types) {
        group.push_back(first.Name + std::string(":") + second.Name + ":" + f + "(a, b)");
        group.push_back(first.Name + std::string(":") + second.Name + ":" + f + "(a, b, b)");
        group.push_back(first.Name + std::string(":") + second.Name + ":" + f + "(a, b, b, b)");
      }
    }
  }
  int accepted = 0;
  for (const auto& [name, expressions] : groups) {
    // The accepted statements of a group link as one formula.
    std::string body;
    int index = 0;
    for (const std::string& entry : expressions) {
      const std::size_t colon = entry.find(':'), second = entry.find(':', colon + 1);
      const std::string leftType = entry.substr(0, colon), rightType = entry.substr(colon + 1, second - colon - 1);
      const std::string expression = entry.substr(second + 1);
      auto valueOf = [&](const std::string& type) {
        for (const TType& t : types)
          if (type == t.Name) return std::string(t.Value);
        return std::string();
      };
      for (const TType& target : types) {
        const std::string suffix = std::to_string(index++);
        const std::string statement = "  " + leftType + " a" + suffix + " = " + valueOf(leftType) + "\n  " + rightType +
                                      " b" + suffix + " = " + valueOf(rightType) + "\n  " + target.Name + " r" +
                                      suffix + " = " + std::regex_replace(expression, std::regex("\\b([ab])\\b"),
                                                                          "$1" + suffix) + "\n";
        try {
          TCheckedFormula alone("init:\n" + statement + "  z = 0\n", "sweep.zfm");
        } catch (const ECompileError&) {
          continue;
        }
        body += statement;
        ++accepted;
      }
    }
    if (body.empty()) continue;
    TCheckedFormula checked("init:\n" + body + "  z = 0\nloop:\n  z = z + 1\nbailout:\n  false\n", "sweep.zfm");
    for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
      try {
        TLinkedFormula formula(precision, checked.Source());
        formula.Iterate(0, 0, 1);
      } catch (const std::exception& error) {
        ADD_FAILURE() << name << " in precision " << precision << ": " << error.what();
      }
    }
  }
  EXPECT_GT(accepted, 1000);
  ErrorManager().ClearRunTimeMessages();
}

// Constant float arguments reach a function by address; under register pressure the stack processor of arbitrary
// precision spills through calls, which must not clobber an address already loaded. Random expressions over const
// by-value and by-reference arguments, deep enough to fill the processor's stack, against a long double model.
TEST(HostileFormulas, ArgumentsSurviveSpillsAtFullProcessorDepth) {
  {
    TCheckedFormula example("init:\n  complex func F(const float a, const float b)\n"
                            "    return (b * (1, 1)) * ((((a ^ b) ^ b) ^ b) ^ b)\n  endfunc\n  z = F(-0.5, 0.75)\n"
                            "loop:\n  z = z + 0\nbailout:\n  false\n",
                            "hostile.zfm");
    TLinkedFormula reference(fpDouble, example.Source()), huge(fpHuge, example.Source());
    EXPECT_NEAR(RealZ(huge), RealZ(reference), 1e-12);
  }
  std::mt19937 random(35);
  const long double values[] = {0.75L, -1.25L, 0.5L, 1.5L};  // a, b, c, d
  for (int program = 0; program < 12; ++program) {
    std::function<std::pair<std::string, long double>(int)> tree = [&](int depth) {
      if (depth == 0 || random() % 6 == 0) {
        const int v = static_cast<int>(random() % 4);
        return std::pair{std::string(1, static_cast<char>('a' + v)), values[v]};
      }
      // the right operand first, deepest: every value on the left waits on the stack
      const auto right = tree(depth - 1);
      const auto left = tree(depth - 2 > 0 && random() % 2 ? depth - 2 : 0);
      switch (random() % 3) {
        case 0: return std::pair{"(" + left.first + " + " + right.first + ")", left.second + right.second};
        case 1: return std::pair{"(" + left.first + " - " + right.first + ")", left.second - right.second};
        default: return std::pair{"(" + left.first + " * " + right.first + ")", left.second * right.second};
      }
    };
    const auto [expression, expected] = tree(11);
    const std::string text = "init:\n  float func F(const float a, const float b, float c, float &d)\n    return " +
                             expression + "\n  endfunc\n  float x = 0.75\n  float y = -1.25\n  float w = 1.5\n"
                             "  z = F(x, y, 0.5, w)\nloop:\n  z = z + 0\nbailout:\n  false\n";
    TCheckedFormula checked(text, "hostile.zfm");
    for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
      TLinkedFormula formula(precision, checked.Source());
      EXPECT_NEAR(RealZ(formula), expected, 1e-9 * std::max(1.0L, std::fabs(expected)))
          << expression << " in precision " << precision;
    }
  }
}

// A bailout that always holds, or never does, once folded still ends in the jump that the framing aims; one that
// assigns its value keeps the assignment. They count as the same conditions computed at run time do.
TEST(HostileFormulas, ConstantBailoutsEndInTheirJump) {
  const auto count = [](const std::string& bailout, TFloatPrecision precision) {
    TCheckedFormula checked("init:\n  bool b = false\n  z = 0\nloop:\n  z = z + 1\nbailout:\n  " + bailout + "\n",
                            "hostile.zfm");
    TLinkedFormula formula(precision, checked.Source());
    return formula.Iterate(0, 0, 10);
  };
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    const std::int32_t always = count("|z| >= 0", precision), never = count("|z| < 0", precision);
    EXPECT_NE(always, never);
    for (const char* bailout : {"b = true", "true", "b = 1 < 2"}) EXPECT_EQ(count(bailout, precision), always) << bailout;
    for (const char* bailout : {"b = false", "false"}) EXPECT_EQ(count(bailout, precision), never) << bailout;
  }
}

// Classes and formulas that use them, in one formula file of a scratch folder (a formula finds the classes of its
// own file), compiled by the compiler object in any precision.
class TClassProgram {
 public:
  TClassProgram(const std::string& classes, const std::string& formulas) {
    InstallSystemClassLinker();
    InstallClassCompiler();
    FFile = FFolder.Write("hostile.zfm", classes + formulas);
  }
  // The entry linked in the precision; compile errors fail the test.
  testing::TTestFormula& Link(const std::string& entry, TFloatPrecision precision) {
    FFormula = std::make_unique<testing::TTestFormula>(&FRoot, *FKind);
    FFormula->FloatConfig().SetPrecision(precision);
    if (precision == fpHuge) FFormula->FloatConfig().SetDecimals(testing::kLinkedDecimals);
    FFormula->Assign(FFile, entry);
    EXPECT_FALSE(FFormula->ContainsErrors()) << entry << " at " << FFormula->ErrorFileName() << " "
                                             << FFormula->ErrorPosition().Row << ":" << FFormula->ErrorPosition().Column;
    return *FFormula;
  }

 private:
  test::TScratchFolder FFolder;
  std::string FFile;
  std::unique_ptr<TCompilerConfiguration> FKind = testing::CreateFormulaKind();
  TAnimationContainer FRoot{DummyAnimationController()};
  std::unique_ptr<testing::TTestFormula> FFormula;
};

// z after one run of a formula's routine.
std::pair<long double, long double> RunZ(testing::TTestFormula& formula) {
  testing::TFormulaRun run(formula);
  run.Iterate(0, 0, 1);
  switch (formula.FloatConfig().Precision()) {
    case fpDouble: {
      const auto* record = reinterpret_cast<const TDoubleFractalVars*>(run.Record());
      return {record->Z.R, record->Z.I};
    }
    case fpExtended: {
      const auto* record = reinterpret_cast<const TExtendedFractalVars*>(run.Record());
      return {record->Z.R.Value(), record->Z.I.Value()};
    }
    default: {
      const auto* record = reinterpret_cast<const THugeFractalVars*>(run.Record());
      return {record->ZR->GetFloat(), record->ZI->GetFloat()};
    }
  }
}

const char* const kPendingClass = R"(
class Pending {
public:
  float x
  func Pending()
    x = 0.75
  endfunc
  float func get()
    return 1.5
  endfunc
  float func fx()
    return x * 2
  endfunc
  complex func fc()
    return x + (0, 0.5)
  endfunc
  float func mean(const float a, const float b)
    return (a + b) / 2
  endfunc
  float func both()
    return fx() + x
  endfunc
}
)";

// The result of a method waits on the stack (in arbitrary precision the stack processor's) while the expression
// goes on to read a field, call another method or a function: it survives all of them, in every precision.
TEST(HostileFormulas, PendingMethodResultsSurviveObjectAccess) {
  struct TCase {
    const char* Expression;
    long double R, I;
  };
  const long double sinOfFx = std::sin(1.5L);
  const TCase cases[] = {{"a.get() + a.get()", 3, 0},
                         {"a.mean(1, 2) + f(3.0)", 10.5L, 0},
                         {"a.fx() + a.x", 2.25L, 0},
                         {"a.fc() * a.fx()", 1.125L, 0.75L},
                         {"sqr(a.fc()) + sin(a.fx())", 0.3125L + sinOfFx, 0.75L},
                         {"a.fc() + a.fc() * a.get()", 1.875L, 1.25L},
                         {"a.both() + a.x", 3, 0},
                         {"a.x + a.fx()", 2.25L, 0}};
  std::string formulas;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    formulas += "Shape" + std::to_string(i) + " {\ninit:\n"
                "  float func f(const float v)\n    return v * 3\n  endfunc\n  Pending a = new Pending()\n  z = " +
                cases[i].Expression + "\nloop:\nbailout:\n  false\n}\n";
  }
  TClassProgram program(kPendingClass, formulas);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
      SCOPED_TRACE(std::string(cases[i].Expression) + " in precision " + std::to_string(precision));
      testing::TTestFormula& formula = program.Link("Shape" + std::to_string(i), precision);
      const auto [r, im] = RunZ(formula);
      EXPECT_NEAR(r, cases[i].R, 1e-12L);
      EXPECT_NEAR(im, cases[i].I, 1e-12L);
    }
  }
  ErrorManager().ClearRunTimeMessages();
}

const char* const kVastClasses = R"(
class Vast {
public:
  float v[536870912]
}

class Wider {
public:
  float v[268435455]
  float w
}

class Beyond {
public:
  complex v[1073741824, 16384]
}
)";

// Objects whose fields take 4 GiB or more get all of it: the first 4000 elements and the last one hold what was
// written (only their pages are ever touched). One beyond the address space is the out-of-memory error.
TEST(HostileFormulas, ObjectsOfFourGiBAndMoreAreMadeWholeOrNotAtAll) {
  const std::int64_t limit = StorageLimit();
  SetStorageLimit(std::numeric_limits<std::int64_t>::max());
  const std::string fill = "  int i = 0\n  while i < 4000\n    o.v[i] = i\n    i = i + 1\n  endwhile\n";
  TClassProgram program(kVastClasses,
                        "Make_Vast {\ninit:\n  Vast o = new Vast()\n" + fill +
                            "  o.v[536870911] = 0.5\n  z = o.v[3999] + o.v[536870911] + o.v[1]\nloop:\nbailout:\n"
                            "  false\n}\n"
                            "Make_Wider {\ninit:\n  Wider o = new Wider()\n" + fill +
                            "  o.w = 0.5\n  z = o.v[3999] + o.w + o.v[1]\nloop:\nbailout:\n  false\n}\n"
                            "Make_Beyond {\ninit:\n  Beyond o = new Beyond()\n"
                            "  z = o.v[1073741823, 16383]\nloop:\nbailout:\n  false\n}\n");
  for (const char* entry : {"Make_Vast", "Make_Wider"}) {
    for (TFloatPrecision precision : {fpDouble, fpExtended}) {
      SCOPED_TRACE(std::string(entry) + " in precision " + std::to_string(precision));
      EXPECT_EQ(RunZ(program.Link(entry, precision)).first, 4000.5L);
    }
  }
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    testing::TTestFormula& formula = program.Link("Make_Beyond", precision);
    testing::TFormulaRun run(formula);
    EXPECT_THROW(run.Iterate(0, 0, 1), std::bad_alloc) << precision;
  }
  SetStorageLimit(limit);
  ErrorManager().ClearRunTimeMessages();
}

}  // namespace
}  // namespace zt
