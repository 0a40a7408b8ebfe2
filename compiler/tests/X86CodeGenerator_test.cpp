#include "compiler/X86CodeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/CompiledObjects.h"
#include "compiler/X86ExecutableCodeAssembler.h"
#include "compiler/tests/Binutils.h"
#include "formula/ErrorManager.h"
#include "formula/FloatConfiguration.h"
#include "formula/Variables.h"
#include "platform/GeneratedCode.h"

namespace zt {
namespace {

using namespace x86;

struct TConfig : TFloatConfiguration {
  explicit TConfig(TFloatPrecision precision) { SetPrecision(precision); }
};

// Where floats are computed: SSE2 code on doubles, the x87 stack on doubles (64-bit significands, rounded where
// they are stored), and extended precision.
enum class TMode { SSE2, X87Double, Extended };
constexpr TMode kModes[] = {TMode::SSE2, TMode::X87Double, TMode::Extended};
const char* Name(TMode mode) {
  return mode == TMode::SSE2 ? "SSE2" : mode == TMode::X87Double ? "x87 double" : "extended";
}

// Variables of the test programs at absolute addresses. Floats are read and written as F[] in every mode; in
// extended precision the program works on E[], which Run fills from F[] and copies back.
constexpr int kVarCount = 32;
struct TVars {
  double F[kVarCount] = {};
  long double E[kVarCount] = {};
  std::int32_t I[kVarCount] = {};
  bool B[kVarCount] = {};
  void* P[4] = {};  // dynamic arrays
};
TVars GVars;
TMode GMode = TMode::SSE2;  // the mode FloatVar addresses

TMemoryLocation Absolute(const void* p) { return {reinterpret_cast<std::intptr_t>(p), msGlobalData, {}}; }
TMemoryLocation FloatVar(int i) { return GMode == TMode::Extended ? Absolute(&GVars.E[i]) : Absolute(&GVars.F[i]); }
TMemoryLocation IntVar(int i) { return Absolute(&GVars.I[i]); }
TMemoryLocation BoolVar(int i) { return Absolute(&GVars.B[i]); }
TMemoryLocation ArrayVar(int i) { return Absolute(&GVars.P[i]); }
int FloatSize() { return GMode == TMode::Extended ? 16 : 8; }

struct TRecordDeleter {
  void operator()(TCommonFractalVars* fv) const { FreeFractalVars(fv); }
};

// A section generated from byte code, framed as a function of (record, instance data) that returns rax and runs
// under the record's x87 control word.
class TSection {
 public:
  explicit TSection(TByteCodeList& code, TMode mode = GMode, std::uint8_t features = 0x1F)
      : Mode(mode), Config(mode == TMode::Extended ? fpExtended : fpDouble), Storage(Config), Block(Config),
        Record(CreateFractalVars(Config)) {
    Storage.Initialize(&NoVariables, -1);
    TX86CodeGenerator generator(Config, &Storage, cftNone, {mode == TMode::SSE2, features});
    generator.Generate(code);
    TRoutineAssembler& routine = generator.Routine();
    Body.assign(routine.Code(), routine.Code() + routine.RoutineSize());
    EXPECT_EQ(Storage.FreeTempVariableCount(), Storage.Count()) << "every temporary given back";
    EXPECT_LE(Storage.TotalSize(), static_cast<std::int64_t>(sizeof Instance));
    TX86Assembler& x = Block.Assembler();
    const TX86Register saved[] = {rbx, rsi, rdi, r12, r13, r14, r15, rbp};
    for (TX86Register reg : saved) x.Add_PUSH(reg);
    x.Add_SUB_R_I(xsNative, rsp, routine.StackSize() + 8);
    x.Add_MOV_R_R(xsNative, r14, rcx);
    x.Add_MOV_R_R(xsNative, r15, rdx);
    x.Add_FSTCW(TX86MemRef::Absolute(reinterpret_cast<std::intptr_t>(&SavedControlWord)));
    x.Add_FLDCW(TX86MemRef::Base(r14, offsetof(TCommonFractalVars, X87ControlWord)));
    routine.Routine();  // locked: appended with its references to run-time routines
    Block.AddRoutine(&routine);
    x.Add_FLDCW(TX86MemRef::Absolute(reinterpret_cast<std::intptr_t>(&SavedControlWord)));
    x.Add_ADD_R_I(xsNative, rsp, routine.StackSize() + 8);
    for (int i = 7; i >= 0; --i) x.Add_POP(saved[i]);
    x.Add_RET();
  }

  std::int64_t Run(TVars& vars) {
    GVars = vars;
    for (int i = 0; i < kVarCount; ++i) GVars.E[i] = vars.F[i];
    const auto result = static_cast<std::int64_t>(platform::CallGeneratedCode(Block.Routine(), Record.get(), Instance));
    vars = GVars;
    if (Mode == TMode::Extended) {
      for (int i = 0; i < kVarCount; ++i) vars.F[i] = static_cast<double>(GVars.E[i]);
    }
    return result;
  }
  std::vector<std::string> Listing() const { return test::DisassembleLines(Body); }
  int Count(const std::string& mnemonic) const {
    const auto lines = Listing();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(mnemonic) != std::string::npos;
    }));
  }

  TMode Mode;
  TConfig Config;
  TVariableList NoVariables;
  TStorageAllocator Storage;
  TX86ExecutableCodeAssembler Block;
  std::unique_ptr<TCommonFractalVars, TRecordDeleter> Record;
  test::TBytes Body;
  std::uint16_t SavedControlWord = 0;
  alignas(16) std::uint8_t Instance[4096] = {};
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

// Emits expressions in the byte code's order: the right operand first, so that the left one ends on top.
struct TEmitter {
  TByteCodeList Code;
  void Binary(TBinaryOperator op, const std::function<void()>& left, const std::function<void()>& right) {
    right();
    left();
    Code.AddBinaryOperator(op, tyUnknown, tyUnknown, tyUnknown);
  }
};

TEST(X86CodeGeneratorTest, FloatArithmeticIsExactInEveryMode) {
  for (TMode mode : kModes) {
    SCOPED_TRACE(Name(mode));
    GMode = mode;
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
  GMode = TMode::SSE2;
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
  vars = {};
  x87.Run(vars);
  EXPECT_EQ(vars.F[0], 6.0);
  EXPECT_EQ(x87.Count("divsd"), 0);
  EXPECT_EQ(x87.Count("fdivrp"), 1);
}

// Every comparison operator, its result stored as a Boolean and used by a conditional jump.
TEST(X86CodeGeneratorTest, FloatComparisonsIncludingNaN) {
  for (TMode mode : kModes) {
  SCOPED_TRACE(Name(mode));
  GMode = mode;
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
  GMode = TMode::SSE2;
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
  SCOPED_TRACE(Name(mode));
  GMode = mode;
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
  GMode = TMode::SSE2;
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
    SCOPED_TRACE(Name(mode));
    GMode = mode;
    TEmitter e;
    std::function<void(int)> sum = [&](int n) {
      auto square = [&e, n] {
        e.Code.AddPush(tyFloat, FloatVar(n));
        e.Code.AddPush(tyFloat, FloatVar(n));
        e.Code.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
      };
      if (n == 0) {
        square();
        return;
      }
      e.Binary(boAdd, [&] { sum(n - 1); }, square);
    };
    sum(kCount - 1);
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
  GMode = TMode::SSE2;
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
      SCOPED_TRACE(std::string(Name(mode)) + ((features & 8) ? " with SSE3" : " without SSE3"));
      GMode = mode;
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
  GMode = TMode::SSE2;
}

// Emits array[index] as the front end does: the index is checked, then scaled to a byte offset.
void EmitIndex(TByteCodeList& code, int indexVar, std::int32_t size, bool debug) {
  code.AddPush(tyInt, IntVar(indexVar));
  code.AddCheckArrayBounds(size, {3, 7}, debug);
  code.AddPushInt(FloatSize(), tyInt);
  code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
}

std::int32_t IndexErrors() {
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < ErrorManager().Count(); ++i) {
    if (ErrorManager().GetMessage(i).RunTimeError() == TRunTimeError::reArrayIndexOutOfBounds) ++count;
  }
  return count;
}

// F20 = F[I0]; F[I1] = F21 over the first ten floats: an index outside reads and writes element 0, with CheckDebug
// after reporting "Array index out of bounds.".
TEST(X86CodeGeneratorTest, StaticArrayIndexOutsideTakesElementZero) {
  for (TMode mode : kModes) {
    for (bool debug : {false, true}) {
      SCOPED_TRACE(std::string(Name(mode)) + (debug ? " with CheckDebug" : ""));
      GMode = mode;
      TMemoryLocation elements = FloatVar(0);
      elements.Access = TMemoryAccessFlags{maIndexed};
      TByteCodeList code;
      EmitIndex(code, 0, 10, debug);
      code.AddPush(tyFloat, elements);
      code.AddPop(tyFloat, FloatVar(20));
      code.AddPush(tyFloat, FloatVar(21));
      EmitIndex(code, 1, 10, debug);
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
  GMode = TMode::SSE2;
}

// P0[I1] = F21; F20 = P0[I0]: a dynamic array of length 0 is never written (its empty block is shared by every
// array) and reads zero; a non-empty one takes element 0 for an index outside.
TEST(X86CodeGeneratorTest, EmptyDynamicArrayIsNeverWritten) {
  const TMemoryLocation element{0, msIndirect, TMemoryAccessFlags{maIndexed}};
  for (TMode mode : kModes) {
    for (bool debug : {false, true}) {
      SCOPED_TRACE(std::string(Name(mode)) + (debug ? " with CheckDebug" : ""));
      GMode = mode;
      TByteCodeList code;
      code.AddPush(tyFloat, FloatVar(21));
      code.AddPush(tyArray, ArrayVar(0));
      EmitIndex(code, 1, -1, debug);
      code.AddPop(tyFloat, element);
      code.AddPush(tyArray, ArrayVar(0));
      EmitIndex(code, 0, -1, debug);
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
  GMode = TMode::SSE2;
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
long double Apply(TMode mode, TBinaryOperator op, long double a, long double b) {
  if (mode == TMode::SSE2) {
    const auto x = static_cast<double>(a), y = static_cast<double>(b);
    switch (op) {
      case boAdd: return x + y;
      case boSubtract: return x - y;
      case boMultiply: return x * y;
      case boDivide: return x / y;
      default: return x < y;
    }
  }
  switch (op) {
    case boAdd: return a + b;
    case boSubtract: return a - b;
    case boMultiply: return a * b;
    case boDivide: return a / b;
    default: return a < b;
  }
}

// Random expression trees over float variables with negation, the four operators and conditional values, against
// the interpreter. SSE2 code and extended precision compute exactly as the interpreter does; on the x87 stack in
// double precision values spilled at branches are rounded to double, so there an ulp or so may differ.
TEST(X86CodeGeneratorTest, RandomFloatExpressionsEqualTheInterpreter) {
  using TNode = std::function<long double(const TVars&, TMode)>;
  for (TMode mode : kModes) {
    SCOPED_TRACE(Name(mode));
    GMode = mode;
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
          // a conditional value: left < right ? a : b
          const std::int32_t otherwise = e.Code.RegisterLabel(), join = e.Code.RegisterLabel();
          e.Code.AddBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
          e.Code.AddConditionalJump(kNoLabel, otherwise);
          auto a = tree(depth - 1);
          e.Code.AddJump(join);
          e.Code.DefineLabel(otherwise);
          auto b = tree(depth - 1);
          e.Code.DefineLabel(join);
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
  GMode = TMode::SSE2;
}

}  // namespace
}  // namespace zt
