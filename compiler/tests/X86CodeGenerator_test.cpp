#include "compiler/x86/X86CodeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/runtime/CompiledObjects.h"
#include "compiler/tests/GeneratedSection.h"
#include "compiler/tests/support/FloatModes.h"
#include "foundation/Color.h"
#include "formula/ErrorManager.h"
#include "formula/language/FloatConfiguration.h"

namespace zt::x86_code_generator {
namespace {

using namespace x86;
using test::EmitIndex;
using test::GMode;
using test::IndexErrors;
using test::kModes;
using test::TEmitter;
using test::TMode;
using test::TModeScope;

struct TConfig : TFloatConfiguration {
  explicit TConfig(TFloatPrecision precision) { SetPrecision(precision); }
};


// Variables of the test programs at absolute addresses. Floats are read and written as F[] in every mode; in
// extended precision the program works on E[], which Run fills from F[] and copies back.
constexpr int kVarCount = 32;
struct TVars {
  double F[kVarCount] = {};
  long double E[kVarCount] = {};
  std::int32_t I[kVarCount] = {};
  bool B[kVarCount] = {};
  void* P[4] = {};  // dynamic arrays
  std::int64_t L[8] = {};
  alignas(16) TFloatColor C[8] = {};
};
TVars GVars;

TMemoryLocation Absolute(const void* p) { return {reinterpret_cast<std::intptr_t>(p), msGlobalData, {}}; }
TMemoryLocation FloatVar(int i) { return GMode == TMode::Extended ? Absolute(&GVars.E[i]) : Absolute(&GVars.F[i]); }
TMemoryLocation IntVar(int i) { return Absolute(&GVars.I[i]); }
TMemoryLocation BoolVar(int i) { return Absolute(&GVars.B[i]); }
TMemoryLocation ArrayVar(int i) { return Absolute(&GVars.P[i]); }
TMemoryLocation Int64Var(int i) { return Absolute(&GVars.L[i]); }
TMemoryLocation ColorVar(int i) { return Absolute(&GVars.C[i]); }
int FloatSize() { return GMode == TMode::Extended ? 16 : 8; }

// A section generated from byte code in a mode; Run copies the variables in and out.
class TSection {
 public:
  // frame: see TGeneratedSection.
  explicit TSection(TByteCodeList& code, TMode mode = GMode, std::uint8_t features = 0x1F, bool frame = false)
      : Mode(mode), Config(mode == TMode::Extended ? fpExtended : fpDouble),
        Generated(Config, code, {mode == TMode::SSE2, features}, frame) {}

  std::int64_t Run(TVars& vars) {
    GVars = vars;
    for (int i = 0; i < kVarCount; ++i) GVars.E[i] = vars.F[i];
    const auto result = static_cast<std::int64_t>(Generated.Call());
    vars = GVars;
    if (Mode == TMode::Extended) {
      for (int i = 0; i < kVarCount; ++i) vars.F[i] = static_cast<double>(GVars.E[i]);
    }
    return result;
  }
  std::vector<std::string> Listing() const { return Generated.Listing(); }
  int Count(const std::string& mnemonic) const { return Generated.Count(mnemonic); }

  TMode Mode;
  TConfig Config;
  test::TGeneratedSection Generated;
};

// What a mode stores for fn computed in its format: double with SSE2 code, long double rounded to double at the
// store on the x87 stack, long double in extended precision. fn takes a value of the type to compute in.
template <class TFn>
long double Expected(TMode mode, TFn fn) {
  switch (mode) {
    case TMode::SSE2: return fn(0.0);
    case TMode::X87Double: return static_cast<double>(fn(0.0L));
    default: return fn(0.0L);
  }
}
long double Result(const TVars& vars, int i, TMode mode) { return mode == TMode::Extended ? vars.E[i] : vars.F[i]; }

TEST(X86CodeGeneratorTest, FloatArithmeticIsExactInEveryMode) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TEmitter e;
    // f2 = ((f0 + f1) * f0) / f1 - -f0
    auto f = [&](int i) { return [&e, i] { e.Code.AddPush(tyFloat, FloatVar(i)); }; };
    e.Binary(boSubtract, [&] {
      e.Binary(boDivide, [&] { e.Binary(boMultiply, [&] { e.Binary(boAdd, f(0), f(1)); }, f(0)); }, f(1));
    }, [&] { f(0)(); e.Code.AddUnaryOperator(uoNegate, tyFloat, tyFloat); });
    e.Code.AddPop(tyFloat, FloatVar(2));
    e.Code.AddStatement({});
    TSection section(e.Code);
    for (auto [a, b] : {std::pair{1.5, 0.25}, {-3.0, 7.0}, {1e300, 1e-300}, {0.1, 0.3}}) {
      TVars vars;
      vars.F[0] = a;
      vars.F[1] = b;
      section.Run(vars);
      const long double expected = Expected(mode, [a = a, b = b](auto zero) {
        const decltype(zero) x = a, y = b;
        return (x + y) * x / y - -x;
      });
      EXPECT_EQ(Result(vars, 2, mode), expected) << a << " " << b;
    }
    EXPECT_EQ(section.Count("divsd"), mode == TMode::SSE2 ? 1 : 0);
    EXPECT_EQ(section.Count("call"), 0) << "arithmetic is inline";
  }
}

TEST(X86CodeGeneratorTest, DivisionOfConstantsIsOneDivsd) {
  static const double three = 3.0, half = 0.5;
  const TMemoryLocation c3{reinterpret_cast<std::intptr_t>(&three), msGlobalData, {}};
  const TMemoryLocation c05{reinterpret_cast<std::intptr_t>(&half), msGlobalData, {}};
  TByteCodeList code;
  code.AddPush(tyFloat, c05);
  code.AddPush(tyFloat, c3);
  code.AddBinaryOperator(boDivide, tyFloat, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(0));
  TSection section(code);
  TVars vars;
  section.Run(vars);
  EXPECT_EQ(vars.F[0], 6.0);
  EXPECT_EQ(section.Count("divsd"), 1);
  EXPECT_EQ(section.Count("call"), 0);
  // Without SSE2 code the division is rtfDiv's inline code on the x87 stack.
  TSection x87(code, TMode::X87Double);
  vars = TVars();
  x87.Run(vars);
  EXPECT_EQ(vars.F[0], 6.0);
  EXPECT_EQ(x87.Count("divsd"), 0);
  EXPECT_EQ(x87.Count("fdivrp"), 1);
}

// Every comparison operator, its result stored as a Boolean and used by a conditional jump.
TEST(X86CodeGeneratorTest, FloatComparisonsIncludingNaN) {
  for (TMode mode : kModes) {
  const TModeScope scope(mode);
  const TBinaryOperator ops[] = {boBoolEqual, boBoolNotEqual, boBoolLess, boBoolLessEqual, boBoolMore,
                                 boBoolMoreEqual};
  TByteCodeList code;
  for (int i = 0; i < 6; ++i) {
    code.AddPush(tyFloat, FloatVar(1));
    code.AddPush(tyFloat, FloatVar(0));
    code.AddBinaryOperator(ops[i], tyFloat, tyFloat, tyBool);
    code.AddPop(tyBool, BoolVar(i));
    // I[i] = 1 when the comparison holds, through a jump on the flags
    const std::int32_t skip = code.RegisterLabel();
    code.AddPush(tyFloat, FloatVar(1));
    code.AddPush(tyFloat, FloatVar(0));
    code.AddBinaryOperator(ops[i], tyFloat, tyFloat, tyBool);
    code.AddConditionalJump(kNoLabel, skip);
    code.AddPushInt(1, tyInt);
    code.AddPop(tyInt, IntVar(i));
    code.DefineLabel(skip);
  }
  TSection section(code);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [a, b] : {std::pair{1.0, 2.0}, {2.0, 1.0}, {2.0, 2.0}, {-0.0, 0.0}}) {
    TVars vars;
    vars.F[0] = a;
    vars.F[1] = b;
    section.Run(vars);
    const bool expected[] = {a == b, a != b, a < b, a <= b, a > b, a >= b};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(vars.B[i], expected[i]) << a << " op" << i << " " << b;
      EXPECT_EQ(vars.I[i], expected[i] ? 1 : 0) << a << " op" << i << " " << b;
    }
  }
  // comisd's unordered result: zero, parity and carry set.
  TVars vars;
  vars.F[0] = nan;
  vars.F[1] = 1.0;
  section.Run(vars);
  const bool unordered[] = {true, false, true, true, false, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(vars.B[i], unordered[i]) << "op" << i;
  }
}

TEST(X86CodeGeneratorTest, IntegerOperatorsModulusAndMirroredCompare) {
  TByteCodeList code;
  // I1 = I0 mod 8; I2 = (I0 + 3) * 4 - I0 * I0; B0 = 5 < I0 (the constant on the left)
  code.AddPushInt(8, tyInt);
  code.AddPush(tyInt, IntVar(0));
  code.AddBinaryOperator(boModulus, tyInt, tyInt, tyInt);
  code.AddPop(tyInt, IntVar(1));
  code.AddPush(tyInt, IntVar(0));
  code.AddPush(tyInt, IntVar(0));
  code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
  code.AddPushInt(4, tyInt);
  code.AddPushInt(3, tyInt);
  code.AddPush(tyInt, IntVar(0));
  code.AddBinaryOperator(boAdd, tyInt, tyInt, tyInt);
  code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
  code.AddBinaryOperator(boSubtract, tyInt, tyInt, tyInt);
  code.AddPop(tyInt, IntVar(2));
  code.AddPush(tyInt, IntVar(0));
  code.AddPushInt(5, tyInt);
  code.AddBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
  code.AddPop(tyBool, BoolVar(0));
  TSection section(code);
  EXPECT_EQ(section.Count("idiv"), 0);
  EXPECT_EQ(section.Count("shl"), 1);
  for (std::int32_t x : {-13, -16, 16, 5, 4, 6, 0, -1, 7}) {
    TVars vars;
    vars.I[0] = x;
    section.Run(vars);
    EXPECT_EQ(vars.I[1], x % 8) << x;
    EXPECT_EQ(vars.I[2], (x + 3) * 4 - x * x) << x;
    EXPECT_EQ(vars.B[0], 5 < x) << x;
  }
}

// F2 = (F0 < F1) ? F0 * F1 : F1 - F0, with each branch leaving its value in a register of its own.
TEST(X86CodeGeneratorTest, ConditionalValueArrivesInOneRegister) {
  for (TMode mode : kModes) {
  const TModeScope scope(mode);
  TByteCodeList code;
  const std::int32_t otherwise = code.RegisterLabel(), join = code.RegisterLabel();
  code.AddPush(tyFloat, FloatVar(3));  // a value below the conditional one
  code.AddPush(tyFloat, FloatVar(3));
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddPush(tyFloat, FloatVar(1));
  code.AddPush(tyFloat, FloatVar(0));
  code.AddBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
  code.AddConditionalJump(kNoLabel, otherwise);
  code.AddPush(tyFloat, FloatVar(1));
  code.AddPush(tyFloat, FloatVar(0));
  code.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  code.AddJump(join);
  code.DefineLabel(otherwise);
  code.AddPush(tyFloat, FloatVar(4));  // occupies another register first
  code.AddPush(tyFloat, FloatVar(4));
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(5));
  code.AddPush(tyFloat, FloatVar(0));
  code.AddPush(tyFloat, FloatVar(1));
  code.AddBinaryOperator(boSubtract, tyFloat, tyFloat, tyFloat);
  code.DefineLabel(join);
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);  // conditional + (F3 + F3)
  code.AddPop(tyFloat, FloatVar(2));
  TSection section(code);
  for (auto [a, b] : {std::pair{1.0, 2.0}, {3.0, 2.0}}) {
    TVars vars;
    vars.F[0] = a;
    vars.F[1] = b;
    vars.F[3] = 0.25;
    vars.F[4] = 8;
    section.Run(vars);
    EXPECT_EQ(vars.F[2], (a < b ? a * b : b - a) + 0.5) << a;
  }
  }
}

// while (I0 < I1) { I2 = I2 + I0 * I0; I0 = I0 + 1 } return I2: a loop and a final return without a jump.
TEST(X86CodeGeneratorTest, LoopAndFinalReturn) {
  TByteCodeList code;
  const std::int32_t top = code.RegisterLabel(), done = code.RegisterLabel();
  code.DefineLabel(top);
  code.AddPush(tyInt, IntVar(1));
  code.AddPush(tyInt, IntVar(0));
  code.AddBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
  code.AddConditionalJump(kNoLabel, done);
  code.AddPush(tyInt, IntVar(0));
  code.AddPush(tyInt, IntVar(0));
  code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
  code.AddPush(tyInt, IntVar(2));
  code.AddBinaryOperator(boAdd, tyInt, tyInt, tyInt);
  code.AddPop(tyInt, IntVar(2));
  code.AddPushInt(1, tyInt);
  code.AddPush(tyInt, IntVar(0));
  code.AddBinaryOperator(boAdd, tyInt, tyInt, tyInt);
  code.AddPop(tyInt, IntVar(0));
  code.AddJump(top);
  code.DefineLabel(done);
  code.AddPush(tyInt, IntVar(2));
  code.AddJump(kReturnLabel);
  TSection section(code);
  TVars vars;
  vars.I[1] = 10;
  EXPECT_EQ(section.Run(vars), 285);
  EXPECT_EQ(vars.I[0], 10);
  const auto listing = section.Listing();
  EXPECT_EQ(section.Count("jmp"), 1) << "only the loop's jump back";
  EXPECT_EQ(listing.back().find("jmp"), std::string::npos);
}

// ((x0² + x1²) + x2²) + ... computed right operand first: twenty squares live at once, more than the registers.
TEST(X86CodeGeneratorTest, TwentyLiveValuesSpillAndReload) {
  constexpr int kCount = 20;
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TEmitter e;
    test::EmitSumOfSquares(e, kCount, FloatVar);
    e.Code.AddPop(tyFloat, FloatVar(kCount));
    TSection section(e.Code);
    TVars vars;
    for (int i = 0; i < kCount; ++i) vars.F[i] = 1.0 / (i + 3);
    section.Run(vars);
    const long double expected = Expected(mode, [&](auto zero) {
      decltype(zero) total = 0;
      for (int i = 0; i < kCount; ++i) total += static_cast<decltype(zero)>(vars.F[i]) * vars.F[i];
      return total;
    });
    if (mode == TMode::X87Double) {
      // spilled squares are rounded to double
      EXPECT_NEAR(static_cast<double>(Result(vars, kCount, mode)), static_cast<double>(expected), 4e-16);
    } else {
      EXPECT_EQ(Result(vars, kCount, mode), expected);
    }
    EXPECT_GT(section.Count("[r15"), 0) << "values were spilled to temporaries";
  }
}

// Built-in functions of one double argument, inline: results as the C++ library computes them.
TEST(X86CodeGeneratorTest, InlineDoubleFunctions) {
  struct TCase {
    TUserFunction Function;
    double (*Model)(double);
  };
  const TCase floats[] = {
      {fnSqr, [](double v) { return v * v; }},         {fnMul2, [](double v) { return v + v; }},
      {fnPow3, [](double v) { return v * v * v; }},    {fnPow4, [](double v) { return (v * v) * (v * v); }},
      {fnSqrt, [](double v) { return std::sqrt(v); }}, {fnAbs, [](double v) { return std::fabs(v); }},
      {fnRecip, [](double v) { return 1.0 / v; }},
  };
  const TCase integers[] = {
      {fnFloor, [](double v) { return std::floor(v); }}, {fnCeil, [](double v) { return std::ceil(v); }},
      {fnTrunc, [](double v) { return std::trunc(v); }}, {fnRound, [](double v) { return std::floor(v + 0.5); }},
  };
  TByteCodeList code;
  int slot = 1;
  for (const TCase& c : floats) {
    code.AddPush(tyFloat, FloatVar(0));
    code.AddFunction(c.Function, 1, tyFloat, tyFloat);
    code.AddPop(tyFloat, FloatVar(slot++));
  }
  slot = 0;
  for (const TCase& c : integers) {
    code.AddPush(tyFloat, FloatVar(0));
    code.AddFunction(c.Function, 1, tyFloat, tyInt);
    code.AddPop(tyInt, IntVar(slot++));
  }
  // F20 = float(I0) + float(I10)
  code.AddPush(tyInt, IntVar(10));
  code.AddFunction(fnToFloat, 1, tyInt, tyFloat);
  code.AddPush(tyInt, IntVar(0));
  code.AddFunction(fnToFloat, 1, tyInt, tyFloat);
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(20));
  TSection section(code);
  EXPECT_EQ(section.Count("call"), 0);
  for (double v : {-1.5, 1.5, 2.5, -0.3, 7.0, 1e-3}) {
    TVars vars;
    vars.F[0] = v;
    vars.I[10] = -7;
    section.Run(vars);
    for (int i = 0; i < 7; ++i) {
      if (std::isnan(floats[i].Model(v))) {
        EXPECT_TRUE(std::isnan(vars.F[i + 1]));
      } else {
        EXPECT_EQ(vars.F[i + 1], floats[i].Model(v)) << "function " << i << " of " << v;
      }
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vars.I[i], integers[i].Model(v)) << "function " << i << " of " << v;
    EXPECT_EQ(vars.F[20], integers[0].Model(v) - 7) << v;
  }
  // floor, ceil, trunc and round of -1.5
  TVars vars;
  vars.F[0] = -1.5;
  section.Run(vars);
  EXPECT_EQ((std::vector<std::int32_t>{vars.I[0], vars.I[1], vars.I[2], vars.I[3]}),
            (std::vector<std::int32_t>{-2, -1, -1, -1}));
}

// The same functions through the run-time routines on the x87 stack, with the transcendental ones within a few
// ulps; trunc takes fisttp where the processor has SSE3 and the routine where it has not.
TEST(X86CodeGeneratorTest, FloatFunctionsOnTheX87Stack) {
  struct TCase {
    TUserFunction Function;
    long double (*Model)(long double);
    bool Exact;
  };
  const TCase floats[] = {
      {fnSqr, [](long double v) { return v * v; }, true},
      {fnMul2, [](long double v) { return v + v; }, true},
      {fnPow3, [](long double v) { return v * v * v; }, true},
      {fnPow4, [](long double v) { return (v * v) * (v * v); }, true},
      {fnSqrt, [](long double v) { return std::sqrt(v); }, true},
      {fnAbs, [](long double v) { return std::fabs(v); }, true},
      {fnRecip, [](long double v) { return 1.0L / v; }, true},
      {fnSin, [](long double v) { return std::sin(v); }, false},
      {fnCos, [](long double v) { return std::cos(v); }, false},
      {fnExp, [](long double v) { return std::exp(v); }, false},
      {fnLog, [](long double v) { return std::log(v); }, false},
      {fnArcTan, [](long double v) { return std::atan(v); }, false},
  };
  constexpr TUserFunction kRounding[] = {fnFloor, fnCeil, fnTrunc, fnRound};
  for (TMode mode : {TMode::X87Double, TMode::Extended}) {
    for (std::uint8_t features : {std::uint8_t{0x1F}, std::uint8_t{0x17}}) {
      const TModeScope scope(mode, (features & 8) ? " with SSE3" : " without SSE3");
      TByteCodeList code;
      int slot = 1;
      for (const TCase& c : floats) {
        code.AddPush(tyFloat, FloatVar(0));
        code.AddFunction(c.Function, 1, tyFloat, tyFloat);
        code.AddPop(tyFloat, FloatVar(slot++));
      }
      slot = 0;
      for (TUserFunction function : kRounding) {
        code.AddPush(tyFloat, FloatVar(0));
        code.AddFunction(function, 1, tyFloat, tyInt);
        code.AddPop(tyInt, IntVar(slot++));
      }
      code.AddPush(tyInt, IntVar(10));
      code.AddFunction(fnToFloat, 1, tyInt, tyFloat);
      code.AddPop(tyFloat, FloatVar(20));
      TSection section(code, mode, features);
      EXPECT_EQ(section.Count("fisttp"), (features & 8) ? 1 : 0);
      for (double v : {-1.5, 1.5, 2.5, 0.3, 7.0, 1e-3}) {
        TVars vars;
        vars.F[0] = v;
        vars.I[10] = -7;
        section.Run(vars);
        for (int i = 0; i < static_cast<int>(std::size(floats)); ++i) {
          long double expected = floats[i].Model(v);
          if (mode == TMode::X87Double) expected = static_cast<double>(expected);
          const long double result = Result(vars, i + 1, mode);
          // Outside their domain (sqrt, log of negatives) the routines define results of their own.
          if (std::isnan(expected)) continue;
          if (floats[i].Exact) {
            EXPECT_EQ(result, expected) << "function " << i << " of " << v;
          } else {
            EXPECT_NEAR(static_cast<double>(result), static_cast<double>(expected),
                        4e-16 * std::max(1.0L, std::fabs(expected)))
                << "function " << i << " of " << v;
          }
        }
        const std::int32_t rounded[] = {static_cast<std::int32_t>(std::floor(v)),
                                        static_cast<std::int32_t>(std::ceil(v)),
                                        static_cast<std::int32_t>(std::trunc(v)),
                                        static_cast<std::int32_t>(std::floor(v + 0.5))};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(vars.I[i], rounded[i]) << "rounding " << i << " of " << v;
        EXPECT_EQ(Result(vars, 20, mode), -7.0L);
      }
    }
  }
}

// F20 = F[I0]; F[I1] = F21 over the first ten floats: an index outside reads and writes element 0, with CheckDebug
// after reporting "Array index out of bounds.".
TEST(X86CodeGeneratorTest, StaticArrayIndexOutsideTakesElementZero) {
  for (TMode mode : kModes) {
    for (bool debug : {false, true}) {
      const TModeScope scope(mode, (debug ? " with CheckDebug" : ""));
      TMemoryLocation elements = FloatVar(0);
      elements.Access = TMemoryAccessFlags{maIndexed};
      TByteCodeList code;
      EmitIndex(code, IntVar(0), 10, FloatSize(), debug);
      code.AddPush(tyFloat, elements);
      code.AddPop(tyFloat, FloatVar(20));
      code.AddPush(tyFloat, FloatVar(21));
      EmitIndex(code, IntVar(1), 10, FloatSize(), debug);
      code.AddPop(tyFloat, elements);
      TSection section(code);
      EXPECT_EQ(section.Count("cmov"), debug ? 0 : 2);
      for (auto [read, write] : {std::pair{3, 9}, {-1, 10}, {9, -7}, {1000, 0}}) {
        ErrorManager().ClearRunTimeMessages();
        TVars vars;
        for (int i = 0; i < 10; ++i) vars.F[i] = 100 + i;
        vars.F[21] = -1;
        vars.I[0] = read;
        vars.I[1] = write;
        section.Run(vars);
        const int readAt = read >= 0 && read < 10 ? read : 0, writeAt = write >= 0 && write < 10 ? write : 0;
        EXPECT_EQ(vars.F[20], 100 + readAt) << read;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(vars.F[i], i == writeAt ? -1 : 100 + i) << write;
        EXPECT_EQ(IndexErrors(), debug ? (readAt != read) + (writeAt != write) : 0);
      }
    }
  }
  ErrorManager().ClearRunTimeMessages();
}

// P0[I1] = F21; F20 = P0[I0]: a dynamic array of length 0 is never written (its empty block is shared by every
// array) and reads zero; a non-empty one takes element 0 for an index outside.
TEST(X86CodeGeneratorTest, EmptyDynamicArrayIsNeverWritten) {
  const TMemoryLocation element{0, msIndirect, TMemoryAccessFlags{maIndexed}};
  for (TMode mode : kModes) {
    for (bool debug : {false, true}) {
      const TModeScope scope(mode, (debug ? " with CheckDebug" : ""));
      TByteCodeList code;
      code.AddPush(tyFloat, FloatVar(21));
      code.AddPush(tyArray, ArrayVar(0));
      EmitIndex(code, IntVar(1), -1, FloatSize(), debug);
      code.AddPop(tyFloat, element);
      code.AddPush(tyArray, ArrayVar(0));
      EmitIndex(code, IntVar(0), -1, FloatSize(), debug);
      code.AddPush(tyFloat, element);
      code.AddPop(tyFloat, FloatVar(20));
      TSection section(code);
      std::uint8_t emptyBefore[32];
      std::memcpy(emptyBefore, EmptyArray(), sizeof emptyBefore);
      for (auto [read, write] : {std::pair{0, 0}, {-1, 5}, {2, 1}}) {
        ErrorManager().ClearRunTimeMessages();
        TVars vars;
        vars.F[20] = 5;
        vars.F[21] = -1;
        vars.I[0] = read;
        vars.I[1] = write;
        vars.P[0] = EmptyArray();
        section.Run(vars);
        EXPECT_EQ(vars.F[20], 0.0) << "an empty array reads zero";
        EXPECT_EQ(std::memcmp(emptyBefore, EmptyArray(), sizeof emptyBefore), 0) << "the empty block is untouched";
        EXPECT_EQ(IndexErrors(), debug ? 2 : 0);

        void* array = EmptyArray();
        SetDynamicArrayLength(&array, static_cast<std::uint32_t>(FloatSize()), 3);
        if (mode == TMode::Extended) {
          for (int i = 0; i < 3; ++i) static_cast<long double*>(array)[i] = 10 + i;
        } else {
          for (int i = 0; i < 3; ++i) static_cast<double*>(array)[i] = 10 + i;
        }
        vars.P[0] = array;
        section.Run(vars);
        const int readAt = read >= 0 && read < 3 ? read : 0, writeAt = write >= 0 && write < 3 ? write : 0;
        const long double expected = readAt == writeAt ? -1 : 10 + readAt;
        EXPECT_EQ(Result(vars, 20, mode), expected);
        SetDynamicArrayLength(&array, static_cast<std::uint32_t>(FloatSize()), 0);
      }
    }
  }
  ErrorManager().ClearRunTimeMessages();
}

// The platform's class makes the generator; without a settings manager SSE2 code is on where the processor has it,
// and only double precision uses it.
TEST(X86CodeGeneratorTest, CreatedThroughThePlatformClass) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    TConfig config(precision);
    TStorageAllocator storage(config);
    const auto generator = PlatformCodeGeneratorClass().Create(config, &storage, cftOutside);
    const auto* x86 = dynamic_cast<const TX86CodeGenerator*>(generator.get());
    ASSERT_NE(x86, nullptr);
    EXPECT_EQ(x86->SSE2Enabled(), precision == fpDouble);
    EXPECT_EQ(generator->ColoringFormulaType(), cftOutside);
  }
}

// The interpreter of the random programs: each operation in the mode's format.
template <class T>
T Apply(TBinaryOperator op, T a, T b) {
  switch (op) {
    case boAdd: return a + b;
    case boSubtract: return a - b;
    case boMultiply: return a * b;
    case boDivide: return a / b;
    default: return a < b;
  }
}
long double Apply(TMode mode, TBinaryOperator op, long double a, long double b) {
  if (mode == TMode::SSE2) return Apply(op, static_cast<double>(a), static_cast<double>(b));
  return Apply(op, a, b);
}

// Random expression trees over float variables with negation, the four operators and conditional values, against
// the interpreter. SSE2 code and extended precision compute exactly as the interpreter does; on the x87 stack in
// double precision values spilled at branches are rounded to double, so there an ulp or so may differ.
TEST(X86CodeGeneratorTest, RandomFloatExpressionsEqualTheInterpreter) {
  using TNode = std::function<long double(const TVars&, TMode)>;
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    std::mt19937 random(21);
    for (int program = 0; program < 40; ++program) {
      TEmitter e;
      std::function<TNode(int)> tree = [&](int depth) -> TNode {
        if (depth == 0 || random() % 4 == 0) {
          const int v = static_cast<int>(random() % 8);
          e.Code.AddPush(tyFloat, FloatVar(v));
          return [v](const TVars& vars, TMode) { return vars.F[v]; };
        }
        const int kind = static_cast<int>(random() % 6);
        if (kind == 5) {
          auto a = tree(depth - 1);
          e.Code.AddUnaryOperator(uoNegate, tyFloat, tyFloat);
          return [a](const TVars& vars, TMode m) { return -a(vars, m); };
        }
        auto right = tree(depth - 1);
        auto left = tree(depth - 1);
        if (kind == 4) {
          TNode a, b;
          test::EmitConditionalValue(e.Code, [&] { a = tree(depth - 1); }, [&] { b = tree(depth - 1); });
          return [=](const TVars& vars, TMode m) {
            return Apply(m, boBoolLess, left(vars, m), right(vars, m)) != 0 ? a(vars, m) : b(vars, m);
          };
        }
        const TBinaryOperator op = std::array{boAdd, boSubtract, boMultiply, boDivide}[kind];
        e.Code.AddBinaryOperator(op, tyFloat, tyFloat, tyFloat);
        return [=](const TVars& vars, TMode m) { return Apply(m, op, left(vars, m), right(vars, m)); };
      };
      const TNode model = tree(6);
      e.Code.AddPop(tyFloat, FloatVar(10));
      e.Code.AddStatement({});
      TSection section(e.Code);
      for (int run = 0; run < 5; ++run) {
        TVars vars;
        std::uniform_real_distribution<double> value(-4, 4);
        for (int i = 0; i < 8; ++i) vars.F[i] = value(random);
        section.Run(vars);
        long double expected = model(vars, mode);
        if (mode == TMode::X87Double) expected = static_cast<double>(expected);
        const long double result = Result(vars, 10, mode);
        if (std::isnan(expected)) {
          EXPECT_TRUE(std::isnan(result)) << "program " << program;
        } else if (mode == TMode::X87Double && std::isfinite(expected)) {
          EXPECT_NEAR(static_cast<double>(result), static_cast<double>(expected),
                      1e-12 * std::max(1.0L, std::fabs(expected)))
              << "program " << program;
        } else {
          EXPECT_EQ(result, expected) << "program " << program;
        }
      }
    }
  }
}

// Complex values at FloatVar(i): the real part in F[i] (E[i]), the imaginary part in F[i + 1].
std::complex<long double> ComplexResult(const TVars& vars, int i, TMode mode) {
  return {Result(vars, i, mode), Result(vars, i + 1, mode)};
}

// (1 + 2i) / (3 + 4i) = (0.44, 0.08): with SSE2 code one division (by 25) and multiplications, otherwise rtcDiv.
// A copy between SSE registers takes the whole register (movaps): movsd between registers keeps the destination's
// upper half and so waits for whatever last wrote it, which chains one iteration's copies to the previous one's.
// z = sqr(z) + c, w = z * c, F8 = |z|, F9 = pow3(F10), F11 = 1 / F10 all copy a register.
TEST(X86CodeGeneratorTest, RegisterCopiesTakeTheWholeRegister) {
  TByteCodeList code;
  code.AddPush(tyComplex, FloatVar(2));
  code.AddPush(tyComplex, FloatVar(0));
  code.AddFunction(fnSqr, 1, tyComplex, tyComplex);
  code.AddBinaryOperator(boAdd, tyComplex, tyComplex, tyComplex);
  code.AddPop(tyComplex, FloatVar(0));
  code.AddPush(tyComplex, FloatVar(2));
  code.AddPush(tyComplex, FloatVar(0));
  code.AddBinaryOperator(boMultiply, tyComplex, tyComplex, tyComplex);
  code.AddPop(tyComplex, FloatVar(4));
  code.AddPush(tyComplex, FloatVar(0));
  code.AddUnaryOperator(uoSqrMod, tyComplex, tyFloat);
  code.AddPop(tyFloat, FloatVar(8));
  code.AddPush(tyFloat, FloatVar(10));
  code.AddFunction(fnPow3, 1, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(9));
  code.AddPush(tyFloat, FloatVar(10));
  code.AddFunction(fnRecip, 1, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(11));
  TSection section(code, TMode::SSE2);
  TVars vars;
  const double zr = 0.25, zi = -1.5, cr = -0.75, ci = 0.125, x = 3.0;
  vars.F[0] = zr;
  vars.F[1] = zi;
  vars.F[2] = cr;
  vars.F[3] = ci;
  vars.F[10] = x;
  section.Run(vars);
  const double r = zr * zr - zi * zi + cr, i = 2.0 * zr * zi + ci;
  EXPECT_EQ(vars.F[0], r);
  EXPECT_EQ(vars.F[1], i);
  EXPECT_EQ(vars.F[4], r * cr - i * ci);
  EXPECT_EQ(vars.F[5], i * cr + r * ci);
  EXPECT_EQ(vars.F[8], r * r + i * i);
  EXPECT_EQ(vars.F[9], x * x * x);
  EXPECT_EQ(vars.F[11], 1.0 / x);
  const std::regex registerMovsd(R"(movsd\s+xmm\d+,\s*xmm)");
  for (const std::string& line : section.Listing()) EXPECT_FALSE(std::regex_search(line, registerMovsd)) << line;
  EXPECT_GE(section.Count("movaps"), 5);
}

TEST(X86CodeGeneratorTest, ComplexDivisionDividesOnce) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TByteCodeList code;
    code.AddPush(tyComplex, FloatVar(2));
    code.AddPush(tyComplex, FloatVar(0));
    code.AddBinaryOperator(boDivide, tyComplex, tyComplex, tyComplex);
    code.AddPop(tyComplex, FloatVar(4));
    TSection section(code);
    TVars vars;
    vars.F[0] = 1;
    vars.F[1] = 2;
    vars.F[2] = 3;
    vars.F[3] = 4;
    section.Run(vars);
    EXPECT_NEAR(vars.F[4], 0.44, 1e-16);
    EXPECT_NEAR(vars.F[5], 0.08, 1e-16);
    if (mode == TMode::SSE2) {
      const double n = 1.0 / 25.0;
      EXPECT_EQ(vars.F[4], 11.0 * n);
      EXPECT_EQ(vars.F[5], 2.0 * n);
      EXPECT_EQ(section.Count("divsd"), 1);
      EXPECT_EQ(section.Count("call"), 0);
    }
  }
}

// The random complex programs: complex variables at F0, F2, F4, F6, floats at F8 .. F11.
struct TComplexExpr {
  char Op;  // 'v' variable; + - * / ; 'n'egate, 's'qr, 'c'onj, mul_'i', 'f'lip, 'r'ecip, cabs_user 'k', 't'oComplex(imag);
            // with a float: complex 'a'dd, float 'b' minus complex, 'm'ultiply, 'd'ivide; '?' real(A) < real(B) ? C : D
  int Var = 0;
  std::vector<TComplexExpr> Args;
};

// The interpreter, in the order of operations the generator's inline SSE2 code uses. Scale collects the largest
// magnitude met, which bounds the rounding differences of the x87 routines.
template <class T>
std::pair<T, T> Evaluate(const TComplexExpr& e, const TVars& vars, TMode mode, long double& scale) {
  const auto var = [&](int i) -> T { return mode == TMode::Extended ? static_cast<T>(vars.E[i]) : static_cast<T>(vars.F[i]); };
  const auto arg = [&](int i) { return Evaluate<T>(e.Args[static_cast<std::size_t>(i)], vars, mode, scale); };
  std::pair<T, T> r;
  switch (e.Op) {
    case 'v': r = {var(e.Var), var(e.Var + 1)}; break;
    case '+': { auto [a, b] = arg(0); auto [c, d] = arg(1); r = {a + c, b + d}; break; }
    case '-': { auto [a, b] = arg(0); auto [c, d] = arg(1); r = {a - c, b - d}; break; }
    case '*': { auto [a, b] = arg(0); auto [c, d] = arg(1); r = {a * c - b * d, b * c + a * d}; break; }
    case '/': {
      auto [a, b] = arg(0);
      auto [c, d] = arg(1);
      const T n = T(1) / (c * c + d * d);
      r = {(a * c + b * d) * n, (b * c - a * d) * n};
      break;
    }
    case 'n': { auto [a, b] = arg(0); r = {-a, -b}; break; }
    case 's': { auto [a, b] = arg(0); const T ab = a * b; r = {a * a - b * b, ab + ab}; break; }
    case 'c': { auto [a, b] = arg(0); r = {a, -b}; break; }
    case 'i': { auto [a, b] = arg(0); r = {-b, a}; break; }
    case 'f': { auto [a, b] = arg(0); r = {b, a}; break; }
    case 'r': { auto [a, b] = arg(0); const T n = T(1) / (a * a + b * b); r = {a * n, -b * n}; break; }
    case 'k': { auto [a, b] = arg(0); r = {std::sqrt(a * a + b * b), T(0)}; break; }
    case 't': { auto [a, b] = arg(0); r = {b, T(0)}; break; }
    case 'a': { auto [a, b] = arg(0); r = {a + var(e.Var), b}; break; }
    case 'b': { auto [c, d] = arg(0); r = {var(e.Var) - c, -d}; break; }
    case 'm': { auto [a, b] = arg(0); const T x = var(e.Var); r = {a * x, b * x}; break; }
    case 'd': { auto [a, b] = arg(0); const T n = T(1) / var(e.Var); r = {a * n, b * n}; break; }
    default: r = arg(0).first < arg(1).first ? arg(2) : arg(3); break;
  }
  scale = std::max({scale, std::fabs(static_cast<long double>(r.first)), std::fabs(static_cast<long double>(r.second))});
  return r;
}

// Emits the expression in the byte code's order (the right operand first).
void EmitComplex(TByteCodeList& code, const TComplexExpr& e) {
  const auto arg = [&](int i) { EmitComplex(code, e.Args[static_cast<std::size_t>(i)]); };
  const auto function = [&](TUserFunction fn) { code.AddFunction(fn, 1, tyComplex, tyComplex); };
  switch (e.Op) {
    case 'v': code.AddPush(tyComplex, FloatVar(e.Var)); return;
    case '+': case '-': case '*': case '/':
      arg(1);
      arg(0);
      code.AddBinaryOperator(e.Op == '+' ? boAdd : e.Op == '-' ? boSubtract : e.Op == '*' ? boMultiply : boDivide,
                             tyComplex, tyComplex, tyComplex);
      return;
    case 'n': arg(0); code.AddUnaryOperator(uoNegate, tyComplex, tyComplex); return;
    case 's': arg(0); function(fnSqr); return;
    case 'c': arg(0); function(fnConj); return;
    case 'i': arg(0); function(fnMul_i); return;
    case 'f': arg(0); function(fnFlip); return;
    case 'r': arg(0); function(fnRecip); return;
    case 'k': arg(0); function(fnCAbs_User); return;
    case 't': arg(0); function(fnImag); code.AddFunction(fnToComplex, 1, tyFloat, tyComplex); return;
    case 'a': case 'm': case 'd':
      code.AddPush(tyFloat, FloatVar(e.Var));
      arg(0);
      code.AddBinaryOperator(e.Op == 'a' ? boAdd : e.Op == 'm' ? boMultiply : boDivide, tyComplex, tyFloat, tyComplex);
      return;
    case 'b':
      arg(0);
      code.AddPush(tyFloat, FloatVar(e.Var));
      code.AddBinaryOperator(boSubtract, tyFloat, tyComplex, tyComplex);
      return;
    default:
      arg(1);
      function(fnReal);
      arg(0);
      function(fnReal);
      test::EmitConditionalValue(code, [&] { arg(2); }, [&] { arg(3); });
  }
}

TComplexExpr RandomComplexExpr(std::mt19937& random, int depth) {
  if (depth == 0 || random() % 5 == 0) return {'v', static_cast<int>(random() % 4) * 2, {}};
  static constexpr char kOps[] = "+-*/+-*/nscifrktabmd?";
  const char op = kOps[random() % (sizeof kOps - 1)];
  const int args = std::string("+-*/").find(op) != std::string::npos ? 2 : op == '?' ? 4 : 1;
  TComplexExpr e{op, 8 + static_cast<int>(random() % 4), {}};
  for (int i = 0; i < args; ++i) e.Args.push_back(RandomComplexExpr(random, depth - 1));
  return e;
}

// Random complex expression trees, mixed with floats and with conditional complex values, against the interpreter:
// SSE2 code exactly, the x87 routines within rounding of the largest magnitude met.
TEST(X86CodeGeneratorTest, RandomComplexExpressionsEqualTheInterpreter) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    std::mt19937 random(7);
    for (int program = 0; program < 60; ++program) {
      const TComplexExpr expr = RandomComplexExpr(random, 4);
      TByteCodeList code;
      EmitComplex(code, expr);
      code.AddPop(tyComplex, FloatVar(20));
      code.AddStatement({});
      TSection section(code);
      for (int run = 0; run < 4; ++run) {
        TVars vars;
        std::uniform_real_distribution<double> value(-2, 2);
        for (int i = 0; i < 12; ++i) vars.F[i] = value(random);
        section.Run(vars);
        const std::complex<long double> result = ComplexResult(vars, 20, mode);
        long double scale = 1;
        if (mode == TMode::SSE2) {
          const auto [re, im] = Evaluate<double>(expr, vars, mode, scale);
          for (auto [got, expected] : {std::pair{result.real(), re}, {result.imag(), im}}) {
            if (std::isnan(expected)) {
              EXPECT_TRUE(std::isnan(got)) << "program " << program;
            } else {
              EXPECT_EQ(got, expected) << "program " << program;
            }
          }
          continue;
        }
        GVars = vars;  // the interpreter reads E in extended precision
        for (int i = 0; i < kVarCount; ++i) vars.E[i] = vars.F[i];
        const auto [re, im] = Evaluate<long double>(expr, vars, mode, scale);
        if (!std::isfinite(scale)) continue;
        for (auto [got, expected] : {std::pair{result.real(), re}, {result.imag(), im}}) {
          EXPECT_NEAR(static_cast<double>(got), static_cast<double>(expected), 1e-12 * scale) << "program " << program;
        }
      }
    }
  }
}

// The complex functions of the routines against the library's, the rounding functions inline and through the
// routines, and == and != used by a jump.
TEST(X86CodeGeneratorTest, ComplexFunctionsRoundingAndComparisons) {
  using TC = std::complex<long double>;
  const TC z(0.7L, -0.4L), w(1.3L, 0.6L);
  const std::pair<TUserFunction, std::function<TC(TC)>> functions[] = {
      {fnSin, [](TC x) { return std::sin(x); }},     {fnCos, [](TC x) { return std::cos(x); }},
      {fnTan, [](TC x) { return std::tan(x); }},     {fnSinHyp, [](TC x) { return std::sinh(x); }},
      {fnCosHyp, [](TC x) { return std::cosh(x); }}, {fnTanHyp, [](TC x) { return std::tanh(x); }},
      {fnCoTan, [](TC x) { return TC(1) / std::tan(x); }}, {fnArcSin, [](TC x) { return std::asin(x); }},
      {fnArcTan, [](TC x) { return std::atan(x); }}, {fnArcSinHyp, [](TC x) { return std::asinh(x); }},
      {fnArcTanHyp, [](TC x) { return std::atanh(x); }}, {fnExp, [](TC x) { return std::exp(x); }},
      {fnLog, [](TC x) { return std::log(x); }},     {fnSqrt, [](TC x) { return std::sqrt(x); }},
      {fnPow3, [](TC x) { return x * x * x; }},      {fnCAbs, [](TC x) { return TC(std::abs(x)); }},
      {fnArcTan2, [](TC x) { return TC(std::arg(x)); }}, {fnReal, [](TC x) { return TC(x.real()); }},
  };
  TVars vars;
  vars.F[0] = static_cast<double>(z.real());
  vars.F[1] = static_cast<double>(z.imag());
  vars.F[2] = static_cast<double>(w.real());
  vars.F[3] = static_cast<double>(w.imag());
  const TC x(vars.F[0], vars.F[1]);
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    for (const auto& [fn, expected] : functions) {
      TByteCodeList code;
      code.AddPush(tyComplex, FloatVar(0));
      code.AddFunction(fn, 1, tyComplex, tyComplex);
      const bool floatResult = fn == fnCAbs || fn == fnArcTan2 || fn == fnReal;
      code.AddPop(floatResult ? tyFloat : tyComplex, FloatVar(4));
      TSection section(code);
      section.Run(vars);
      const TC want = expected(x);
      const TC got = floatResult ? TC(Result(vars, 4, mode)) : ComplexResult(vars, 4, mode);
      EXPECT_LT(std::abs(got - want), 1e-14L * std::abs(want)) << "function " << int(fn);
    }
    // F0 ^ F2
    TByteCodeList code;
    code.AddPush(tyComplex, FloatVar(2));
    code.AddPush(tyComplex, FloatVar(0));
    code.AddBinaryOperator(boPower, tyComplex, tyComplex, tyComplex);
    code.AddPop(tyComplex, FloatVar(4));
    TSection section(code);
    section.Run(vars);
    const TC power = std::pow(x, TC(vars.F[2], vars.F[3]));
    EXPECT_LT(std::abs(ComplexResult(vars, 4, mode) - power), 1e-14L * std::abs(power));
  }

  // floor, ceil, trunc and round of (-1.5, 2.5); then F20 = (F0 == F2) and F21 = (F0 != F2) through jumps.
  const std::pair<TUserFunction, std::array<double, 2>> rounding[] = {
      {fnFloor, {-2, 2}}, {fnCeil, {-1, 3}}, {fnTrunc, {-1, 2}}, {fnRound, {-1, 3}}};
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TByteCodeList code;
    for (std::size_t i = 0; i < std::size(rounding); ++i) {
      code.AddPush(tyComplex, FloatVar(4));
      code.AddFunction(rounding[i].first, 1, tyComplex, tyComplex);
      code.AddPop(tyComplex, FloatVar(6 + 2 * static_cast<int>(i)));
    }
    for (auto [op, target] : {std::pair{boBoolEqual, 0}, {boBoolNotEqual, 1}}) {
      const std::int32_t otherwise = code.RegisterLabel(), done = code.RegisterLabel();
      code.AddPush(tyComplex, FloatVar(2));
      code.AddPush(tyComplex, FloatVar(0));
      code.AddBinaryOperator(op, tyComplex, tyComplex, tyBool);
      code.AddConditionalJump(kNoLabel, otherwise);
      code.AddPushBool(true);
      code.AddPop(tyBool, BoolVar(target));
      code.AddJump(done);
      code.DefineLabel(otherwise);
      code.AddPushBool(false);
      code.AddPop(tyBool, BoolVar(target));
      code.DefineLabel(done);
    }
    TSection section(code);
    for (auto [a, b, c, d] : {std::array{1.0, 2.0, 1.0, 2.0}, {1.0, 2.0, 1.0, -2.0}, {1.0, 2.0, 3.0, 2.0}}) {
      TVars vars;
      vars.F[0] = a;
      vars.F[1] = b;
      vars.F[2] = c;
      vars.F[3] = d;
      vars.F[4] = -1.5;
      vars.F[5] = 2.5;
      section.Run(vars);
      for (std::size_t i = 0; i < std::size(rounding); ++i) {
        EXPECT_EQ(vars.F[6 + 2 * i], rounding[i].second[0]) << int(rounding[i].first);
        EXPECT_EQ(vars.F[7 + 2 * i], rounding[i].second[1]) << int(rounding[i].first);
      }
      const bool equal = a == c && b == d;
      EXPECT_EQ(vars.B[0], equal);
      EXPECT_EQ(vars.B[1], !equal);
    }
    if (mode == TMode::SSE2) {
      EXPECT_EQ(section.Count("cvtsd2si"), 8) << "rounding is inline";
    }
  }
}

// Conversions to float and complex values: from Booleans, integers and floats, and i x and -i x of a float.
TEST(X86CodeGeneratorTest, ConversionsToComplex) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TByteCodeList code;
    code.AddPush(tyBool, BoolVar(0));
    code.AddFunction(fnToInt, 1, tyBool, tyInt);
    code.AddPop(tyInt, IntVar(2));
    code.AddPush(tyBool, BoolVar(0));
    code.AddFunction(fnToFloat, 1, tyBool, tyFloat);
    code.AddPop(tyFloat, FloatVar(0));
    const std::pair<TVariableType, TMemoryLocation> sources[] = {
        {tyBool, BoolVar(0)}, {tyInt, IntVar(0)}, {tyFloat, FloatVar(1)}};
    int slot = 2;
    for (const auto& [type, location] : sources) {
      code.AddPush(type, location);
      code.AddFunction(fnToComplex, 1, type, tyComplex);
      code.AddPop(tyComplex, FloatVar(slot));
      slot += 2;
    }
    for (TUserFunction fn : {fnMul_i, fnMul_mi}) {
      code.AddPush(tyFloat, FloatVar(1));
      code.AddFunction(fn, 1, tyFloat, tyComplex);
      code.AddPop(tyComplex, FloatVar(slot));
      slot += 2;
    }
    TSection section(code);
    TVars vars;
    vars.B[0] = true;
    vars.I[0] = -7;
    vars.F[1] = 2.5;
    section.Run(vars);
    EXPECT_EQ(vars.I[2], 1);
    EXPECT_EQ(vars.F[0], 1.0);
    const double expected[] = {1, 0, -7, 0, 2.5, 0, 0, 2.5, 0, -2.5};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(vars.F[2 + i], expected[i]) << i;
  }
}

// Integers through their routines (mod by other numbers than powers of two, abs, random) and int64 with int.
TEST(X86CodeGeneratorTest, IntegerRoutinesAndInt64WithInt) {
  TByteCodeList code;
  const auto binary = [&](TBinaryOperator op, TVariableType lt, const TMemoryLocation& l, TVariableType rt,
                          const TMemoryLocation& r) {
    code.AddPush(rt, r);
    code.AddPush(lt, l);
    code.AddBinaryOperator(op, lt, rt, lt);
  };
  binary(boModulus, tyInt, IntVar(0), tyInt, IntVar(1));  // I2 = I0 mod I1
  code.AddPop(tyInt, IntVar(2));
  code.AddPushInt(3, tyInt);  // I3 = I0 mod 3
  code.AddPush(tyInt, IntVar(0));
  code.AddBinaryOperator(boModulus, tyInt, tyInt, tyInt);
  code.AddPop(tyInt, IntVar(3));
  for (auto [fn, target] : {std::pair{fnAbs, 4}, {fnRandom, 5}}) {
    code.AddPush(tyInt, IntVar(0));
    code.AddFunction(fn, 1, tyInt, tyInt);
    code.AddPop(tyInt, IntVar(target));
  }
  binary(boAdd, tyInt64, Int64Var(0), tyInt, IntVar(0));  // L1 = L0 + I0
  code.AddPop(tyInt64, Int64Var(1));
  binary(boMultiply, tyInt, IntVar(1), tyInt64, Int64Var(0));  // L2 = I1 * L0
  code.AddPop(tyInt64, Int64Var(2));
  code.AddPushInt(8, tyInt);  // L3 = L0 mod 8
  code.AddPush(tyInt64, Int64Var(0));
  code.AddBinaryOperator(boModulus, tyInt64, tyInt, tyInt64);
  code.AddPop(tyInt64, Int64Var(3));
  binary(boBoolLess, tyInt64, Int64Var(0), tyInt, IntVar(0));  // B0 = L0 < I0
  code.AddPop(tyBool, BoolVar(0));
  code.AddPushInt(5, tyInt);  // I6 = I0 mod I1 + I1 * 5: I1 * 5 waits in a register across the routine
  code.AddPush(tyInt, IntVar(1));
  code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
  binary(boModulus, tyInt, IntVar(0), tyInt, IntVar(1));
  code.AddBinaryOperator(boAdd, tyInt, tyInt, tyInt);
  code.AddPop(tyInt, IntVar(6));
  binary(boModulus, tyInt64, Int64Var(0), tyInt64, Int64Var(5));  // L4 = L0 mod L5
  code.AddPop(tyInt64, Int64Var(4));
  code.AddPush(tyInt64, Int64Var(0));  // L6 = abs(L0)
  code.AddFunction(fnAbs, 1, tyInt64, tyInt64);
  code.AddPop(tyInt64, Int64Var(6));
  TSection section(code);
  struct TCase {
    std::int32_t A, B;
    std::int64_t L, M;
  };
  for (const TCase& c : {TCase{-13, 3, (std::int64_t{1} << 32) + 5, 7}, TCase{13, 0, -13, 0},
                         TCase{-2147483647 - 1, -1, -16, -1}, TCase{7, -4, -(std::int64_t{1} << 32) - 3, -(std::int64_t{1} << 33)},
                         TCase{1, 1, INT64_MIN, 3}}) {
    TVars vars;
    vars.I[0] = c.A;
    vars.I[1] = c.B;
    vars.L[0] = c.L;
    vars.L[5] = c.M;
    section.Run(vars);
    EXPECT_EQ(vars.I[2], c.B == 0 || c.B == -1 ? 0 : c.A % c.B) << c.A << " mod " << c.B;
    EXPECT_EQ(vars.I[3], c.A % 3);
    EXPECT_EQ(vars.I[4], c.A == INT32_MIN ? INT32_MIN : std::abs(c.A));
    EXPECT_EQ(vars.I[5], static_cast<std::int32_t>(static_cast<std::uint32_t>(c.A) * 134775813u + 1u));
    EXPECT_EQ(vars.L[1], c.L + c.A);
    EXPECT_EQ(vars.L[2], c.L * c.B);
    EXPECT_EQ(vars.L[3], c.L % 8) << c.L;
    EXPECT_EQ(vars.B[0], c.L < c.A);
    EXPECT_EQ(vars.I[6], vars.I[2] + c.B * 5);
    EXPECT_EQ(vars.L[4], c.M == 0 || c.M == -1 ? 0 : c.L % c.M) << c.L << " mod " << c.M;
    EXPECT_EQ(vars.L[6], c.L == INT64_MIN ? INT64_MIN : std::abs(c.L));
  }
}

// Z[I0] = Z[I1] * F20 over complex elements read and written through an index, and a left-nested sum of twelve
// products whose operands are all live at once (24 entries: more than the SSE registers and the x87 stack hold).
TEST(X86CodeGeneratorTest, ComplexElementsAndTwelveLiveComplexValues) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    const TMemoryLocation element{reinterpret_cast<std::intptr_t>(GMode == TMode::Extended ? static_cast<void*>(&GVars.E[0]) : &GVars.F[0]),
                                  msGlobalData, TMemoryAccessFlags{maIndexed}};
    TByteCodeList code;
    code.AddPush(tyFloat, FloatVar(20));
    code.AddPushInt(2 * FloatSize(), tyInt);
    code.AddPush(tyInt, IntVar(1));
    code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
    code.AddPush(tyComplex, element);
    code.AddBinaryOperator(boMultiply, tyComplex, tyFloat, tyComplex);
    code.AddPushInt(2 * FloatSize(), tyInt);
    code.AddPush(tyInt, IntVar(0));
    code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
    code.AddPop(tyComplex, element);
    // F22 = (...((z0 z1 + z1 z2) + z2 z3) + ...) + z11 z0 over the complex values at F0, F2, ..., F18 repeated.
    const auto z = [](int i) { return FloatVar(2 * (i % 10)); };
    for (int i = 11; i >= 1; --i) {
      code.AddPush(tyComplex, z(i + 1));
      code.AddPush(tyComplex, z(i));
      code.AddBinaryOperator(boMultiply, tyComplex, tyComplex, tyComplex);
    }
    code.AddPush(tyComplex, z(1));
    code.AddPush(tyComplex, z(0));
    code.AddBinaryOperator(boMultiply, tyComplex, tyComplex, tyComplex);
    for (int i = 1; i <= 11; ++i) code.AddBinaryOperator(boAdd, tyComplex, tyComplex, tyComplex);
    code.AddPop(tyComplex, FloatVar(22));
    TSection section(code);
    TVars vars;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-2, 2);
    for (int i = 0; i < 21; ++i) vars.F[i] = value(random);
    vars.I[0] = 12;
    vars.I[1] = 2;
    const TVars before = vars;
    section.Run(vars);
    using TC = std::complex<long double>;
    const auto at = [&](int i) { return TC(before.F[2 * (i % 10)], before.F[2 * (i % 10) + 1]); };
    const TC scaled = TC(before.F[4], before.F[5]) * static_cast<long double>(before.F[20]);
    EXPECT_NEAR(vars.F[24], static_cast<double>(scaled.real()), 1e-15);
    EXPECT_NEAR(vars.F[25], static_cast<double>(scaled.imag()), 1e-15);
    TC sum = at(0) * at(1);
    for (int i = 1; i <= 11; ++i) sum += at(i) * at(i + 1);
    EXPECT_NEAR(vars.F[22], static_cast<double>(sum.real()), 1e-13);
    EXPECT_NEAR(vars.F[23], static_cast<double>(sum.imag()), 1e-13);
  }
}

// A function returning a colour copies it to the caller's result area, right above its (here no) arguments;
// the value is a variable or a routine's temporary.
TEST(X86CodeGeneratorTest, ColourResultGoesToTheCallersArea) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    for (bool made : {false, true}) {
      TByteCodeList code;
      if (made) {
        code.AddPush(tyColor, ColorVar(1));
        code.AddPush(tyColor, ColorVar(0));
        code.AddBinaryOperator(boAdd, tyColor, tyColor, tyColor);
      } else {
        code.AddPush(tyColor, ColorVar(0));
      }
      code.AddJump(kReturnLabel);
      TSection section(code, mode, 0x1F, true);
      TVars vars;
      vars.C[0] = {0.5f, 0.25f, 1, 1};
      vars.C[1] = {0.25f, 0.5f, 2, 0};
      section.Run(vars);
      TFloatColor result;
      std::memcpy(&result,
                  section.Generated.Instance + test::TGeneratedSection::kFrameOffset +
                      ExecutableCodeAssemblerClass().GetLocalFunctionReservedSpace(),
                  sizeof result);
      EXPECT_EQ(result.R, made ? 0.75f : 0.5f);
      EXPECT_EQ(result.G, made ? 0.75f : 0.25f);
      EXPECT_EQ(result.B, made ? 3.0f : 1.0f);
      EXPECT_EQ(result.A, 1.0f);
    }
  }
}

// SetLength of a dynamic array variable through the native routine: its address, element size and length.
TEST(X86CodeGeneratorTest, DynamicArrayLengthThroughTheNativeRoutine) {
  TByteCodeList code;
  code.AddPush(tyInt, IntVar(0));
  code.AddPushInt(8, tyInt);
  code.AddMemOp(moPushRef, tyArray, ArrayVar(0));
  code.AddFunction(fnSetLength, 3, tyPointer, tyUnknown);
  TSection section(code);
  TVars vars;
  vars.I[0] = 5;
  vars.P[0] = EmptyArray();
  section.Run(vars);
  ASSERT_NE(vars.P[0], EmptyArray());
  EXPECT_EQ(static_cast<const std::int32_t*>(vars.P[0])[-1], 5);
  vars.I[0] = 0;
  section.Run(vars);
  EXPECT_EQ(vars.P[0], EmptyArray());
}

// Colours: made from floats, added, subtracted, scaled, blended and taken apart through their routines; read
// through an index; carried to a label; and a double kept in a register across the native routine.
TEST(X86CodeGeneratorTest, ColoursThroughTheRoutines) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TByteCodeList code;
    code.AddPush(tyFloat, FloatVar(2));  // C2 = rgb(F0, F1, F2)
    code.AddPush(tyFloat, FloatVar(1));
    code.AddPush(tyFloat, FloatVar(0));
    code.AddFunction(fnRGB, 3, tyFloat, tyColor);
    code.AddPop(tyColor, ColorVar(2));
    for (auto [op, target] : {std::pair{boAdd, 3}, {boSubtract, 4}}) {  // C3 = C0 + C1, C4 = C0 - C1
      code.AddPush(tyColor, ColorVar(1));
      code.AddPush(tyColor, ColorVar(0));
      code.AddBinaryOperator(op, tyColor, tyColor, tyColor);
      code.AddPop(tyColor, ColorVar(target));
    }
    for (auto [op, target] : {std::pair{boMultiply, 5}, {boDivide, 6}}) {  // C5 = C0 * F3, C6 = C0 / F3
      code.AddPush(tyFloat, FloatVar(3));
      code.AddPush(tyColor, ColorVar(0));
      code.AddBinaryOperator(op, tyColor, tyFloat, tyColor);
      code.AddPop(tyColor, ColorVar(target));
    }
    code.AddPush(tyFloat, FloatVar(4));  // C7 = blend(C0, C1, F4)
    code.AddPush(tyColor, ColorVar(1));
    code.AddPush(tyColor, ColorVar(0));
    code.AddFunction(fnBlend, 3, tyColor, tyColor);
    code.AddPop(tyColor, ColorVar(7));
    // F6 = red(C0 + C1) + (F5 + F5): F5 + F5 waits in a register (or on the x87 stack) meanwhile.
    code.AddPush(tyFloat, FloatVar(5));
    code.AddPush(tyFloat, FloatVar(5));
    code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    code.AddPush(tyColor, ColorVar(1));
    code.AddPush(tyColor, ColorVar(0));
    code.AddBinaryOperator(boAdd, tyColor, tyColor, tyColor);
    code.AddFunction(fnGreen, 1, tyColor, tyFloat);
    code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    code.AddPop(tyFloat, FloatVar(6));
    // F7 = lum(hsl(F0, F1, F4)) + (F5 + F5): the routines call the host, which the double waits through.
    code.AddPush(tyFloat, FloatVar(5));
    code.AddPush(tyFloat, FloatVar(5));
    code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    code.AddPush(tyFloat, FloatVar(4));
    code.AddPush(tyFloat, FloatVar(1));
    code.AddPush(tyFloat, FloatVar(0));
    code.AddFunction(fnHSL, 3, tyFloat, tyColor);
    code.AddFunction(fnLum, 1, tyColor, tyFloat);
    code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    code.AddPop(tyFloat, FloatVar(7));
    // C1 = F0 < F1 ? C[I0] : C[I0 + 1] (read through the index), stored after the join.
    const TMemoryLocation element{reinterpret_cast<std::intptr_t>(&GVars.C[0]), msGlobalData,
                                  TMemoryAccessFlags{maIndexed}};
    const std::int32_t otherwise = code.RegisterLabel(), join = code.RegisterLabel();
    code.AddPush(tyFloat, FloatVar(1));
    code.AddPush(tyFloat, FloatVar(0));
    code.AddBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
    code.AddConditionalJump(kNoLabel, otherwise);
    code.AddPushInt(16, tyInt);
    code.AddPush(tyInt, IntVar(0));
    code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
    code.AddPush(tyColor, element);
    code.AddJump(join);
    code.DefineLabel(otherwise);
    code.AddPush(tyColor, ColorVar(2));
    code.DefineLabel(join);
    code.AddPop(tyColor, ColorVar(1));
    TSection section(code);
    for (bool less : {true, false}) {
      TVars vars;
      vars.F[0] = less ? 0.25 : 0.75;
      vars.F[1] = 0.5;
      vars.F[2] = 1;
      vars.F[3] = 2;
      vars.F[4] = 0.25;
      vars.F[5] = 1.5;
      vars.C[0] = {0.5f, 0.25f, 1, 1};
      vars.C[1] = {0.25f, 0.5f, 0, 0.5f};
      vars.I[0] = 7;
      vars.C[7] = {9, 9, 9, 9};
      section.Run(vars);
      const auto expectColor = [](const TFloatColor& c, std::array<float, 4> want) {
        EXPECT_FLOAT_EQ(c.R, want[0]);
        EXPECT_FLOAT_EQ(c.G, want[1]);
        EXPECT_FLOAT_EQ(c.B, want[2]);
        EXPECT_FLOAT_EQ(c.A, want[3]);
      };
      expectColor(vars.C[2], {static_cast<float>(vars.F[0]), 0.5f, 1, 1});
      expectColor(vars.C[3], {0.75f, 0.75f, 1, 1.5f});
      expectColor(vars.C[4], {0.25f, -0.25f, 1, 0.5f});
      expectColor(vars.C[5], {1, 0.5f, 2, 2});
      expectColor(vars.C[6], {0.25f, 0.125f, 0.5f, 0.5f});
      expectColor(vars.C[7], {0.4375f, 0.3125f, 0.75f, 0.875f});
      EXPECT_EQ(vars.F[6], 0.75 + 3.0);
      EXPECT_NEAR(vars.F[7], 0.25 + 3.0, 1e-6);
      // C7 was read as element 7 before the store, after blend wrote it.
      if (less) {
        expectColor(vars.C[1], {0.4375f, 0.3125f, 0.75f, 0.875f});
      } else {
        expectColor(vars.C[1], {static_cast<float>(vars.F[0]), 0.5f, 1, 1});
      }
    }
  }
}

// The random colour programs: colour variables C0 .. C3, floats F0 .. F3 (0 .. 1).
struct TColorExpr {
  char Op;  // 'v' variable, '+', '-', '*' and '/' by a float, 'b'lend(A, B, t), 'r'gb(f, g, h), '?' F < F ? A : B
  int Var = 0, Var2 = 0, Var3 = 0;  // float variables
  std::vector<TColorExpr> Args;
};

// The interpreter: the channels in single precision; products, quotients and blends computed in the x87's
// format and rounded once, as the routines do.
TFloatColor Evaluate(const TColorExpr& e, const TVars& vars, TMode mode) {
  const auto f = [&](int i) -> long double { return mode == TMode::Extended ? vars.E[i] : vars.F[i]; };
  const auto arg = [&](int i) { return Evaluate(e.Args[static_cast<std::size_t>(i)], vars, mode); };
  const auto each = [](const TFloatColor& a, const TFloatColor& b, auto op) {
    return TFloatColor{op(a.R, b.R), op(a.G, b.G), op(a.B, b.B), op(a.A, b.A)};
  };
  switch (e.Op) {
    case 'v': return vars.C[e.Var];
    case '+': return each(arg(0), arg(1), [](float a, float b) { return a + b; });
    case '-': return each(arg(0), arg(1), [](float a, float b) { return a - b; });
    case '*': {
      const long double x = f(e.Var);
      return each(arg(0), arg(0), [x](float a, float) { return static_cast<float>(a * x); });
    }
    case '/': {
      const long double x = 1.0L / f(e.Var);
      return each(arg(0), arg(0), [x](float a, float) { return static_cast<float>(a * x); });
    }
    case 'b': {
      const long double t = f(e.Var), u = 1.0L - t;
      return each(arg(0), arg(1), [t, u](float a, float b) { return static_cast<float>(a * u + b * t); });
    }
    case 'r': return {static_cast<float>(f(e.Var)), static_cast<float>(f(e.Var2)), static_cast<float>(f(e.Var3)), 1};
    default: return f(e.Var) < f(e.Var2) ? arg(0) : arg(1);
  }
}

void EmitColor(TByteCodeList& code, const TColorExpr& e) {
  const auto arg = [&](int i) { EmitColor(code, e.Args[static_cast<std::size_t>(i)]); };
  switch (e.Op) {
    case 'v': code.AddPush(tyColor, ColorVar(e.Var)); return;
    case '+': case '-':
      arg(1);
      arg(0);
      code.AddBinaryOperator(e.Op == '+' ? boAdd : boSubtract, tyColor, tyColor, tyColor);
      return;
    case '*': case '/':
      code.AddPush(tyFloat, FloatVar(e.Var));
      arg(0);
      code.AddBinaryOperator(e.Op == '*' ? boMultiply : boDivide, tyColor, tyFloat, tyColor);
      return;
    case 'b':
      code.AddPush(tyFloat, FloatVar(e.Var));
      arg(1);
      arg(0);
      code.AddFunction(fnBlend, 3, tyColor, tyColor);
      return;
    case 'r':
      code.AddPush(tyFloat, FloatVar(e.Var3));
      code.AddPush(tyFloat, FloatVar(e.Var2));
      code.AddPush(tyFloat, FloatVar(e.Var));
      code.AddFunction(fnRGB, 3, tyFloat, tyColor);
      return;
    default:
      code.AddPush(tyFloat, FloatVar(e.Var2));
      code.AddPush(tyFloat, FloatVar(e.Var));
      test::EmitConditionalValue(code, [&] { arg(0); }, [&] { arg(1); });
  }
}

TColorExpr RandomColorExpr(std::mt19937& random, int depth) {
  const auto var = [&] { return static_cast<int>(random() % 4); };
  if (depth == 0 || random() % 5 == 0) return {'v', var(), 0, 0, {}};
  static constexpr char kOps[] = "+-*/br?";
  const char op = kOps[random() % (sizeof kOps - 1)];
  TColorExpr e{op, var(), var(), var(), {}};
  const int args = op == '*' || op == '/' ? 1 : op == 'r' ? 0 : 2;
  for (int i = 0; i < args; ++i) e.Args.push_back(RandomColorExpr(random, depth - 1));
  return e;
}

// Random colour expression trees with conditional colours against the interpreter, exactly in every mode.
TEST(X86CodeGeneratorTest, RandomColourExpressionsEqualTheInterpreter) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    std::mt19937 random(11);
    for (int program = 0; program < 40; ++program) {
      const TColorExpr expr = RandomColorExpr(random, 4);
      TByteCodeList code;
      EmitColor(code, expr);
      code.AddPop(tyColor, ColorVar(7));
      code.AddStatement({});
      TSection section(code);
      for (int run = 0; run < 3; ++run) {
        TVars vars;
        std::uniform_real_distribution<float> value(0, 1);
        for (int i = 0; i < 4; ++i) {
          vars.F[i] = 0.25 + value(random);
          vars.C[i] = {value(random), value(random), value(random), value(random)};
        }
        section.Run(vars);
        for (int i = 0; i < kVarCount; ++i) vars.E[i] = vars.F[i];
        const TFloatColor expected = Evaluate(expr, vars, mode);
        const TFloatColor& result = vars.C[7];
        EXPECT_EQ(result.R, expected.R) << "program " << program;
        EXPECT_EQ(result.G, expected.G) << "program " << program;
        EXPECT_EQ(result.B, expected.B) << "program " << program;
        EXPECT_EQ(result.A, expected.A) << "program " << program;
      }
    }
  }
}

// F2 = F0 ^ F1 and F3 = F0 mod F1 go through rtfPower and rtfMod in every mode, with SSE2 code too; with SSE2 code
// the four operators use a right operand in memory from there.
TEST(X86CodeGeneratorTest, FloatPowerAndModulusThroughTheirRoutines) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TByteCodeList code;
    for (auto [op, target] : {std::pair{boPower, 2}, {boModulus, 3}}) {
      code.AddPush(tyFloat, FloatVar(1));
      code.AddPush(tyFloat, FloatVar(0));
      code.AddBinaryOperator(op, tyFloat, tyFloat, tyFloat);
      code.AddPop(tyFloat, FloatVar(target));
    }
    code.AddPush(tyFloat, FloatVar(1));  // F4 = (F0 + F1) * F1 - F1 / F1
    code.AddPush(tyFloat, FloatVar(1));
    code.AddBinaryOperator(boDivide, tyFloat, tyFloat, tyFloat);
    code.AddPush(tyFloat, FloatVar(1));
    code.AddPush(tyFloat, FloatVar(1));
    code.AddPush(tyFloat, FloatVar(0));
    code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    code.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
    code.AddBinaryOperator(boSubtract, tyFloat, tyFloat, tyFloat);
    code.AddPop(tyFloat, FloatVar(4));
    TSection section(code);
    for (auto [a, b] : {std::pair{2.5, 1.5}, {-2.5, 2.0}, {7.25, -0.5}}) {
      TVars vars;
      vars.F[0] = a;
      vars.F[1] = b;
      section.Run(vars);
      const long double power = std::pow(std::fabs(static_cast<long double>(a)), static_cast<long double>(b));
      EXPECT_NEAR(Result(vars, 2, mode), power, 1e-15L * power) << a << " ^ " << b;
      EXPECT_EQ(vars.F[3], std::fmod(a, b)) << a << " mod " << b;
      EXPECT_EQ(vars.F[4], (a + b) * b - 1.0);
    }
    if (mode == TMode::SSE2) {
      EXPECT_EQ(section.Count("movsd"), 3) << "F4: the left operands of / and +, and the store";
    }
  }
}

// Complex values and colours kept on the stack by a store (SaveTop) and discarded whole: F4 = F0 * 2 stored, then
// F6 = that + F2; C2 = C0 + C1 kept, stored again to C3 and discarded; (F0 / F2) computed and discarded.
TEST(X86CodeGeneratorTest, ComplexValuesAndColoursKeptAndDiscarded) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TByteCodeList code;
    code.AddPush(tyComplex, FloatVar(2));
    code.AddPush(tyComplex, FloatVar(0));
    code.AddFunction(fnMul2, 1, tyComplex, tyComplex);
    code.AddSaveTop(tyComplex, FloatVar(4));
    code.AddBinaryOperator(boAdd, tyComplex, tyComplex, tyComplex);
    code.AddPop(tyComplex, FloatVar(6));
    code.AddPush(tyColor, ColorVar(1));
    code.AddPush(tyColor, ColorVar(0));
    code.AddBinaryOperator(boAdd, tyColor, tyColor, tyColor);
    code.AddSaveTop(tyColor, ColorVar(2));
    code.AddSaveTop(tyColor, ColorVar(3));
    code.AddPop(tyColor);
    code.AddPush(tyComplex, FloatVar(2));
    code.AddPush(tyComplex, FloatVar(0));
    code.AddBinaryOperator(boDivide, tyComplex, tyComplex, tyComplex);
    code.AddPop(tyComplex);
    code.AddStatement({});
    TSection section(code);
    TVars vars;
    vars.F[0] = 1.5;
    vars.F[1] = -2;
    vars.F[2] = 0.25;
    vars.F[3] = 4;
    vars.C[0] = {0.5f, 0.25f, 1, 1};
    vars.C[1] = {0.25f, 0.5f, 0, 0.5f};
    section.Run(vars);
    const double expected[] = {3, -4, 3.25, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vars.F[4 + i], expected[i]) << i;
    for (const TFloatColor& c : {vars.C[2], vars.C[3]}) {
      EXPECT_EQ(c.R, 0.75f);
      EXPECT_EQ(c.G, 0.75f);
      EXPECT_EQ(c.B, 1.0f);
      EXPECT_EQ(c.A, 1.5f);
    }
  }
}

}  // namespace
}  // namespace zt::x86_code_generator
