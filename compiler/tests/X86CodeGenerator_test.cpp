#include "compiler/X86CodeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/X86ExecutableCodeAssembler.h"
#include "compiler/tests/Binutils.h"
#include "formula/FloatConfiguration.h"
#include "formula/Variables.h"
#include "platform/GeneratedCode.h"

namespace zt {
namespace {

using namespace x86;

struct TConfig : TFloatConfiguration {
  explicit TConfig(TFloatPrecision precision) { SetPrecision(precision); }
};

// Variables of the test programs: doubles and integers in a block that r14 points at.
constexpr int kVarCount = 32;
struct TVars {
  double F[kVarCount] = {};
  std::int32_t I[kVarCount] = {};
  bool B[kVarCount] = {};
};
TMemoryLocation FloatVar(int i) { return {static_cast<std::intptr_t>(offsetof(TVars, F) + 8 * i), msFractalVars, {}}; }
TMemoryLocation IntVar(int i) { return {static_cast<std::intptr_t>(offsetof(TVars, I) + 4 * i), msFractalVars, {}}; }
TMemoryLocation BoolVar(int i) { return {static_cast<std::intptr_t>(offsetof(TVars, B) + i), msFractalVars, {}}; }

// A section generated from byte code, framed as a function of (vars, instance data) that returns rax.
class TSection {
 public:
  explicit TSection(TByteCodeList& code, TX86CodeGeneratorOptions options = {true, 0x1F})
      : Config(fpDouble), Storage(Config), Block(Config) {
    Storage.Initialize(&NoVariables, -1);
    TX86CodeGenerator generator(Config, &Storage, cftNone, options);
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
    x.AddCode(Body.data(), static_cast<std::int32_t>(Body.size()));
    x.Add_ADD_R_I(xsNative, rsp, routine.StackSize() + 8);
    for (int i = 7; i >= 0; --i) x.Add_POP(saved[i]);
    x.Add_RET();
  }

  std::int64_t Run(TVars& vars) {
    return static_cast<std::int64_t>(platform::CallGeneratedCode(Block.Routine(), &vars, Instance));
  }
  std::vector<std::string> Listing() const { return test::DisassembleLines(Body); }
  int Count(const std::string& mnemonic) const {
    const auto lines = Listing();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(mnemonic) != std::string::npos;
    }));
  }

  TConfig Config;
  TVariableList NoVariables;
  TStorageAllocator Storage;
  TX86ExecutableCodeAssembler Block;
  test::TBytes Body;
  alignas(16) std::uint8_t Instance[4096] = {};
};

// Emits expressions in the byte code's order: the right operand first, so that the left one ends on top.
struct TEmitter {
  TByteCodeList Code;
  void Binary(TBinaryOperator op, const std::function<void()>& left, const std::function<void()>& right) {
    right();
    left();
    Code.AddBinaryOperator(op, tyUnknown, tyUnknown, tyUnknown);
  }
};

TEST(X86CodeGeneratorTest, DoubleArithmeticIsInlineSse2AndExact) {
  TEmitter e;
  // f2 = ((f0 + f1) * f0) / f1 - -f0; f3 = 3.0 / 0.5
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
    EXPECT_EQ(vars.F[2], (a + b) * a / b - -a) << a << " " << b;
  }
  EXPECT_EQ(section.Count("divsd"), 1);
  EXPECT_EQ(section.Count("xorpd"), 1);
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
}

// Every comparison operator, its result stored as a Boolean and used by a conditional jump.
TEST(X86CodeGeneratorTest, DoubleComparisonsFollowComisdIncludingNaN) {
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
TEST(X86CodeGeneratorTest, TwentyLiveDoublesSpillAndReload) {
  constexpr int kCount = 20;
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
  double expected = 0;
  for (int i = 0; i < kCount; ++i) vars.F[i] = 1.0 / (i + 3);
  for (int i = 0; i < kCount; ++i) expected += vars.F[i] * vars.F[i];
  section.Run(vars);
  EXPECT_EQ(vars.F[kCount], expected);
  EXPECT_GT(section.Count("[r15"), 0) << "values were spilled to temporaries";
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

// Random expression trees over double variables, against the same expression computed in C++ on double.
TEST(X86CodeGeneratorTest, RandomDoubleExpressionsEqualTheInterpreter) {
  std::mt19937 random(21);
  for (int program = 0; program < 40; ++program) {
    TEmitter e;
    std::function<double(const TVars&)> model;
    std::function<std::function<double(const TVars&)>(int)> tree = [&](int depth) -> std::function<double(const TVars&)> {
      if (depth == 0 || random() % 4 == 0) {
        const int v = static_cast<int>(random() % 8);
        e.Code.AddPush(tyFloat, FloatVar(v));
        return [v](const TVars& vars) { return vars.F[v]; };
      }
      const int kind = static_cast<int>(random() % 6);
      if (kind == 5) {
        auto a = tree(depth - 1);
        e.Code.AddUnaryOperator(uoNegate, tyFloat, tyFloat);
        return [a](const TVars& vars) { return -a(vars); };
      }
      auto right = tree(depth - 1);
      auto left = tree(depth - 1);
      if (kind == 4) {
        // a conditional value: left < right ? left : right
        const std::int32_t otherwise = e.Code.RegisterLabel(), join = e.Code.RegisterLabel();
        e.Code.AddBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
        e.Code.AddConditionalJump(kNoLabel, otherwise);
        auto a = tree(depth - 1);
        e.Code.AddJump(join);
        e.Code.DefineLabel(otherwise);
        auto b = tree(depth - 1);
        e.Code.DefineLabel(join);
        return [=](const TVars& vars) { return left(vars) < right(vars) ? a(vars) : b(vars); };
      }
      const TBinaryOperator ops[] = {boAdd, boSubtract, boMultiply, boDivide};
      e.Code.AddBinaryOperator(ops[kind], tyFloat, tyFloat, tyFloat);
      switch (kind) {
        case 0: return [=](const TVars& vars) { return left(vars) + right(vars); };
        case 1: return [=](const TVars& vars) { return left(vars) - right(vars); };
        case 2: return [=](const TVars& vars) { return left(vars) * right(vars); };
        default: return [=](const TVars& vars) { return left(vars) / right(vars); };
      }
    };
    model = tree(6);
    e.Code.AddPop(tyFloat, FloatVar(10));
    e.Code.AddStatement({});
    TSection section(e.Code);
    for (int run = 0; run < 5; ++run) {
      TVars vars;
      std::uniform_real_distribution<double> value(-4, 4);
      for (int i = 0; i < 8; ++i) vars.F[i] = value(random);
      section.Run(vars);
      const double expected = model(vars);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(vars.F[10]));
      } else {
        EXPECT_EQ(vars.F[10], expected) << "program " << program;
      }
    }
  }
}

}  // namespace
}  // namespace zt
