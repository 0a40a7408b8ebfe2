// Formula text written to break the compiler and the code it generates: deep nesting on small stacks, huge
// frames and storage, faults that leave the number pool behind, and Booleans computed by arithmetic.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "compiler/ImageClass.h"
#include "compiler/StorageAllocator.h"
#include "compiler/tests/support/LinkedFormula.h"
#include "compiler/tests/support/TestFormula.h"
#include "formula/CompilerMessages.h"
#include "formula/ErrorManager.h"
#include "formula/Parser.h"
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
    bool overflow = false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, below + kBelow, kStack);
    struct TRun {
      TLinkedFormula* Formula;
      bool* Overflow;
    } run{&formula, &overflow};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes,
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
    EXPECT_TRUE(overflow);
    EXPECT_EQ(std::count(below, below + kBelow, kCanary), static_cast<std::ptrdiff_t>(kBelow));
  }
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

}  // namespace
}  // namespace zt
