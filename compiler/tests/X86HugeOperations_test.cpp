// The code generator in arbitrary precision (100 digits): generated code against an interpreter that computes
// the same programs with our numbers, operation by operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/runtime/ColorRoutines.h"
#include "compiler/runtime/CompiledObjects.h"
#include "compiler/tests/GeneratedSection.h"
#include "formula/ErrorManager.h"
#include "formula/language/FloatConfiguration.h"
#include "foundation/Color.h"
#include "values/HugeProcessor.h"

namespace zt::huge_operations {
namespace {

using namespace x86;
using test::EmitIndex;
using test::IndexErrors;

constexpr int kDecimals = 100;
using THuge = THugeFloatMath;

struct THugeConfig : TFloatConfiguration {
  THugeConfig() {
    SetDecimals(kDecimals);
    SetPrecision(fpHuge);
  }
};

THuge Number(double value) {
  THuge result(kDecimals);
  result.SetFloat(value);
  return result;
}

// n / d with every digit in use.
THuge Fraction(std::int32_t n, std::int32_t d) {
  THuge result(kDecimals, n);
  result.DivideSmallInt(d);
  return result;
}

// Digit for digit. A zero's sign and the limbs below its zero top limb depend on which operand an operation
// changed in place, which the routines choose by where the operands are: every zero is the same here.
bool Same(const THugeFloatBase& a, const THugeFloatBase& b) {
  if (a.IsInf() || b.IsInf()) return a.IsInf() && b.IsInf() && a.Signed() == b.Signed();
  return (a.IsNaN() && b.IsNaN()) || (a.IsZero() && b.IsZero()) || a.Equals(b);
}
bool EqualValues(const THugeFloatBase& a, const THugeFloatBase& b) { return a.Compare(b) == 0; }

// Variables of the test programs at absolute addresses: a float variable holds its number, as in compiled code.
constexpr int kVarCount = 32;
struct TVars {
  std::array<std::unique_ptr<THuge>, kVarCount> Numbers;
  THugeFloatBase* F[kVarCount] = {};
  std::int32_t I[kVarCount] = {};
  bool B[kVarCount] = {};
  void* P[4] = {};  // dynamic arrays
  alignas(16) TFloatColor C[8] = {};

  TVars() {
    for (int i = 0; i < kVarCount; ++i) {
      Numbers[static_cast<std::size_t>(i)] = std::make_unique<THuge>(kDecimals);
      F[i] = Numbers[static_cast<std::size_t>(i)].get();
    }
  }
  THuge& operator[](int i) { return *Numbers[static_cast<std::size_t>(i)]; }
};
TVars GVars;

TMemoryLocation Absolute(const void* p) { return {reinterpret_cast<std::intptr_t>(p), msGlobalData, {}}; }
TMemoryLocation FloatVar(int i) { return Absolute(&GVars.F[i]); }
TMemoryLocation IntVar(int i) { return Absolute(&GVars.I[i]); }
TMemoryLocation BoolVar(int i) { return Absolute(&GVars.B[i]); }
TMemoryLocation ArrayVar(int i) { return Absolute(&GVars.P[i]); }
TMemoryLocation ColorVar(int i) { return Absolute(&GVars.C[i]); }
constexpr int kFloatSize = 8;  // a float slot holds the address of its number

// A section generated from byte code. Its temporaries receive their numbers once the code is generated.
class THugeSection {
 public:
  explicit THugeSection(TByteCodeList& code) : Generated(Config, code, {false, 0x1F}) {
    Generated.Storage.InitializeData(Generated.Instance, nullptr);
  }
  ~THugeSection() { Generated.Storage.FinalizeData(Generated.Instance); }

  // Runs on GVars; the processor is left as empty as it was found, but for the entries of a returned value.
  std::int64_t Run(int returnedEntries = 0) {
    const auto result = static_cast<std::int64_t>(Generated.Call());
    EXPECT_EQ(Generated.Record().Processor->Depth(), returnedEntries) << "the processor's stack is balanced";
    return result;
  }
  int Count(const std::string& mnemonic) const { return Generated.Count(mnemonic); }

  THugeConfig Config;
  test::TGeneratedSection Generated;
};

struct TEmitter : test::TEmitter {
  void Push(int i) { Code.AddPush(tyFloat, FloatVar(i)); }
};

// The interpreter: each operation on our numbers, as the processor's routines compute it.
THuge Apply(TBinaryOperator op, const THuge& left, const THuge& right) {
  THuge result(left);
  switch (op) {
    case boAdd: result.Add(right); break;
    case boSubtract: result.Subtract(right); break;
    case boMultiply: result.Multiply(right); break;
    default: result.Divide(right); break;
  }
  return result;
}

// The comparison as the generated code reads it: an unordered pair is equal and less.
bool Holds(TBinaryOperator op, const THuge& left, const THuge& right) {
  const std::int32_t c = left.Compare(right);
  switch (op) {
    case boBoolEqual: return (c & 0x7FFFFFFF) == 0;
    case boBoolNotEqual: return (c & 0x7FFFFFFF) != 0;
    case boBoolLess: return c < 0;
    case boBoolLessEqual: return c <= 0;
    case boBoolMore: return c > 0;
    default: return c >= 0;
  }
}

THuge ApplyFunction(TUserFunction function, const THuge& x) {
  THuge result(x);
  switch (function) {
    case fnSqr: result.Square(); break;
    case fnSqrt: result.Sqrt(); break;
    case fnAbs: result.Abs(); break;
    case fnRecip: result.Recip(); break;
    case fnMul2: result.Double(); break;
    case fnSin: result.Sin(); break;
    case fnCos: result.Cos(); break;
    case fnExp: result.Exp(); break;
    case fnArcTan: result.ArcTan(); break;
    case fnLog:
      result.Abs();
      if (!result.IsZero()) result.Log();  // log 0 is 0
      break;
    case fnPow3: {
      THuge square(x);
      square.Square();
      result.Multiply(square);
      break;
    }
    case fnPow4:
      result.Square();
      result.Square();
      break;
    default: ADD_FAILURE() << "no model for function " << function;
  }
  return result;
}

TEST(X86HugeOperations, ArithmeticEqualsOurNumbers) {
  // F2 = ((F0 + F1) * F0) / F1 - -F0
  TEmitter e;
  e.Binary(boSubtract, [&] {
    e.Binary(boDivide, [&] { e.Binary(boMultiply, [&] { e.Binary(boAdd, [&] { e.Push(0); }, [&] { e.Push(1); }); },
                                      [&] { e.Push(0); }); },
             [&] { e.Push(1); });
  }, [&] { e.Push(0); e.Code.AddUnaryOperator(uoNegate, tyFloat, tyFloat); });
  e.Code.AddPop(tyFloat, FloatVar(2));
  THugeSection section(e.Code);
  EXPECT_EQ(section.Count("fld"), 0) << "nothing on the x87 stack";
  for (auto [n, d] : {std::pair{1, 3}, {-22, 7}, {1000001, 13}}) {
    GVars[0].Assign(Fraction(n, d));
    GVars[1].Assign(Fraction(d, 11));
    section.Run();
    THuge minus(GVars[0]);
    minus.Invert();
    const THuge expected = Apply(boSubtract, Apply(boDivide, Apply(boMultiply, Apply(boAdd, GVars[0], GVars[1]),
                                                                   GVars[0]), GVars[1]), minus);
    EXPECT_TRUE(Same(GVars[2], expected)) << GVars[2].GetText() << " against " << expected.GetText();
  }
}

// Each comparison with the right operand in memory (compared there by the processor) and computed on the
// processor (through the routine), stored as a Boolean and jumped on.
TEST(X86HugeOperations, ComparisonsIncludingNaN) {
  const TBinaryOperator ops[] = {boBoolEqual, boBoolNotEqual, boBoolLess, boBoolLessEqual, boBoolMore,
                                 boBoolMoreEqual};
  TByteCodeList code;
  for (int i = 0; i < 12; ++i) {
    const TBinaryOperator op = ops[i % 6];
    const bool inMemory = i < 6;
    auto compare = [&] {
      code.AddPush(tyFloat, FloatVar(1));
      if (!inMemory) code.AddFunction(fnAbs, 1, tyFloat, tyFloat);  // F1 is not negative: the same value
      code.AddPush(tyFloat, FloatVar(0));
      code.AddBinaryOperator(op, tyFloat, tyFloat, tyBool);
    };
    compare();
    code.AddPop(tyBool, BoolVar(i));
    const std::int32_t skip = code.RegisterLabel();
    compare();
    code.AddConditionalJump(kNoLabel, skip);
    code.AddPushInt(1, tyInt);
    code.AddPop(tyInt, IntVar(i));
    code.DefineLabel(skip);
  }
  THugeSection section(code);
  const THuge nan = Number(std::numeric_limits<double>::quiet_NaN());
  ASSERT_TRUE(nan.IsNaN());
  const std::pair<THuge, THuge> cases[] = {{Fraction(1, 3), Fraction(2, 3)}, {Fraction(2, 3), Fraction(1, 3)},
                                           {Fraction(1, 3), Fraction(1, 3)}, {Fraction(-5, 3), Fraction(1, 3)},
                                           {Number(0), Number(0)},           {nan, Fraction(1, 3)},
                                           {Fraction(1, 3), nan}};
  for (const auto& [a, b] : cases) {
    GVars[0].Assign(a);
    GVars[1].Assign(b);
    for (int i = 0; i < 12; ++i) GVars.I[i] = 0;
    section.Run();
    for (int i = 0; i < 12; ++i) {
      const bool expected = Holds(ops[i % 6], a, b);
      EXPECT_EQ(GVars.B[i], expected) << a.GetText() << " op" << i << " " << b.GetText();
      EXPECT_EQ(GVars.I[i], expected ? 1 : 0) << a.GetText() << " op" << i << " " << b.GetText();
    }
  }
  // NaN reads as equal, less and less or equal, as the x87 and SSE2 compares do.
  GVars[0].Assign(nan);
  GVars[1].Assign(Fraction(1, 3));
  section.Run();
  EXPECT_EQ((std::vector<bool>(GVars.B, GVars.B + 6)), (std::vector<bool>{true, false, true, true, false, false}));
}

// A comparison of two variables is one load and the processor's compare with the number in memory.
TEST(X86HugeOperations, CompareWithMemoryIsTwoCalls) {
  TByteCodeList code;
  code.AddPush(tyFloat, FloatVar(1));
  code.AddPush(tyFloat, FloatVar(0));
  code.AddBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
  code.AddPop(tyBool, BoolVar(0));
  THugeSection section(code);
  EXPECT_EQ(section.Count("call"), 2);
  GVars[0].Assign(Fraction(1, 3));
  GVars[1].Assign(Fraction(1, 2));
  section.Run();
  EXPECT_TRUE(GVars.B[0]);
}

TEST(X86HugeOperations, FunctionsEqualOurNumbers) {
  const TUserFunction floats[] = {fnSqr, fnSqrt, fnAbs, fnRecip, fnMul2, fnPow3, fnPow4,
                                  fnSin, fnCos,  fnExp, fnLog,   fnArcTan};
  const TUserFunction integers[] = {fnFloor, fnCeil, fnTrunc, fnRound};
  TByteCodeList code;
  int slot = 1;
  for (TUserFunction function : floats) {
    code.AddPush(tyFloat, FloatVar(0));
    code.AddFunction(function, 1, tyFloat, tyFloat);
    code.AddPop(tyFloat, FloatVar(slot++));
  }
  slot = 0;
  for (TUserFunction function : integers) {
    code.AddPush(tyFloat, FloatVar(0));
    code.AddFunction(function, 1, tyFloat, tyInt);
    code.AddPop(tyInt, IntVar(slot++));
  }
  // F20 = float(I10) + float(-3) + float(I0 * 2)
  code.AddPushInt(2, tyInt);
  code.AddPush(tyInt, IntVar(0));
  code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
  code.AddFunction(fnToFloat, 1, tyInt, tyFloat);
  code.AddPushInt(-3, tyInt);
  code.AddFunction(fnToFloat, 1, tyInt, tyFloat);
  code.AddPush(tyInt, IntVar(10));
  code.AddFunction(fnToFloat, 1, tyInt, tyFloat);
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(20));
  // Z22 = complex(B0 = 0 < x), Z24 = complex(I0)
  code.AddPush(tyFloat, FloatVar(0));
  code.AddPush(tyFloat, FloatVar(30));
  code.AddBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
  code.AddPop(tyBool, BoolVar(0));
  code.AddPush(tyBool, BoolVar(0));
  code.AddFunction(fnToComplex, 1, tyBool, tyComplex);
  code.AddPop(tyComplex, FloatVar(22));
  code.AddPush(tyInt, IntVar(0));
  code.AddFunction(fnToComplex, 1, tyInt, tyComplex);
  code.AddPop(tyComplex, FloatVar(24));
  THugeSection section(code);
  EXPECT_EQ(section.Count("fisttp"), 0) << "trunc is the processor's";
  for (const THuge& x : {Number(-1.5), Number(2.5), Fraction(7, 3), Fraction(-1, 7), Fraction(31, 2)}) {
    GVars[0].Assign(x);
    GVars.I[10] = -7;
    GVars[30].AssignInt(0);
    section.Run();
    for (int i = 0; i < static_cast<int>(std::size(floats)); ++i) {
      const THuge expected = ApplyFunction(floats[i], x);
      EXPECT_TRUE(Same(GVars[i + 1], expected))
          << "function " << floats[i] << " of " << x.GetText() << ": " << GVars[i + 1].GetText();
    }
    const std::int32_t rounded[] = {x.Floor(), x.Ceil(), x.Trunc(), x.Round()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GVars.I[i], rounded[i]) << "rounding " << i << " of " << x.GetText();
    EXPECT_TRUE(EqualValues(GVars[20], Number(-7 - 3 + 2 * rounded[0]))) << GVars[20].GetText();
    EXPECT_TRUE(EqualValues(GVars[22], Number(x.CompareZero() > 0 ? 1 : 0)) && GVars[23].IsZero());
    EXPECT_TRUE(EqualValues(GVars[24], Number(rounded[0])) && GVars[25].IsZero());
  }
  // floor, ceil and trunc of -1.5; round takes the half away from zero in arbitrary precision
  GVars[0].Assign(Number(-1.5));
  section.Run();
  EXPECT_EQ((std::vector<std::int32_t>{GVars.I[0], GVars.I[1], GVars.I[2], GVars.I[3]}),
            (std::vector<std::int32_t>{-2, -1, -1, -2}));
}

// ((x0² + x1²) + x2²) + ... computed right operand first: twenty squares live at once, more than the processor
// holds, so its deepest entries spill to temporaries and come back.
TEST(X86HugeOperations, TwentyLiveValuesSpillAndReload) {
  constexpr int kCount = 20;
  TEmitter e;
  test::EmitSumOfSquares(e, kCount, FloatVar);
  e.Code.AddPop(tyFloat, FloatVar(kCount));
  THugeSection section(e.Code);
  EXPECT_GT(section.Count("[r15"), 0) << "values were spilled to temporaries";
  for (int i = 0; i < kCount; ++i) GVars[i].Assign(Fraction(1, i + 3));
  section.Run();
  // The peephole made each x*x a square.
  std::vector<THuge> squares;
  for (int i = 0; i < kCount; ++i) squares.push_back(ApplyFunction(fnSqr, GVars[i]));
  THuge expected(squares[0]);
  for (int i = 1; i < kCount; ++i) expected.Assign(Apply(boAdd, expected, squares[static_cast<std::size_t>(i)]));
  EXPECT_TRUE(Same(GVars[kCount], expected)) << GVars[kCount].GetText() << " against " << expected.GetText();
}

// while (F1 < F0) { F1 = F1 * F2 } ; F3 = (F1 < F2 ? F1 : F2 - F1) + |F0|: a loop and a conditional value that
// arrives on the processor from both branches. |F0| waits on the processor below it and is spilled between the
// compare and its jump, which must not change the flags the jump reads.
TEST(X86HugeOperations, LoopAndConditionalValue) {
  TByteCodeList code;
  const std::int32_t top = code.RegisterLabel(), done = code.RegisterLabel();
  const std::int32_t otherwise = code.RegisterLabel(), join = code.RegisterLabel();
  code.DefineLabel(top);
  code.AddPush(tyFloat, FloatVar(0));
  code.AddPush(tyFloat, FloatVar(1));
  code.AddBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
  code.AddConditionalJump(kNoLabel, done);
  code.AddPush(tyFloat, FloatVar(2));
  code.AddPush(tyFloat, FloatVar(1));
  code.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(1));
  code.AddJump(top);
  code.DefineLabel(done);
  code.AddPush(tyFloat, FloatVar(0));
  code.AddFunction(fnAbs, 1, tyFloat, tyFloat);
  code.AddPush(tyFloat, FloatVar(2));
  code.AddPush(tyFloat, FloatVar(1));
  code.AddBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
  code.AddConditionalJump(kNoLabel, otherwise);
  code.AddPush(tyFloat, FloatVar(1));
  code.AddJump(join);
  code.DefineLabel(otherwise);
  code.AddPush(tyFloat, FloatVar(1));
  code.AddPush(tyFloat, FloatVar(2));
  code.AddBinaryOperator(boSubtract, tyFloat, tyFloat, tyFloat);
  code.DefineLabel(join);
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(3));
  THugeSection section(code);
  for (auto [limit, factor] : {std::pair{Fraction(100, 3), Fraction(3, 2)}, {Fraction(1, 7), Fraction(5, 2)}}) {
    GVars[0].Assign(limit);
    GVars[1].Assign(Fraction(1, 9));
    GVars[2].Assign(factor);
    section.Run();
    THuge x = Fraction(1, 9);
    while (Holds(boBoolLess, x, limit)) x.Assign(Apply(boMultiply, x, factor));
    EXPECT_TRUE(Same(GVars[1], x)) << GVars[1].GetText();
    const THuge value = Holds(boBoolLess, x, factor) ? x : Apply(boSubtract, factor, x);
    EXPECT_TRUE(Same(GVars[3], Apply(boAdd, value, limit))) << GVars[3].GetText();
  }
}

// P0[I1] = F21; F20 = P0[I0]; B0 = P0[I0] < F21: a dynamic array of length 0 has no numbers to read or write
// (its empty block is shared by every array); it reads zero and its block stays as it is. A non-empty array takes
// element 0 for an index outside, with CheckDebug after reporting the error.
TEST(X86HugeOperations, EmptyDynamicArrayReadsZero) {
  const TMemoryLocation element{0, msIndirect, TMemoryAccessFlags{maIndexed}};
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "with CheckDebug" : "without CheckDebug");
    TByteCodeList code;
    code.AddPush(tyFloat, FloatVar(21));
    code.AddPush(tyArray, ArrayVar(0));
    EmitIndex(code, IntVar(1), -1, kFloatSize, debug);
    code.AddPop(tyFloat, element);
    code.AddPush(tyArray, ArrayVar(0));
    EmitIndex(code, IntVar(0), -1, kFloatSize, debug);
    code.AddPush(tyFloat, element);
    code.AddPop(tyFloat, FloatVar(20));
    code.AddPush(tyFloat, FloatVar(21));
    code.AddPush(tyArray, ArrayVar(0));
    EmitIndex(code, IntVar(0), -1, kFloatSize, debug);
    code.AddPush(tyFloat, element);
    code.AddBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
    code.AddPop(tyBool, BoolVar(0));
    THugeSection section(code);
    const std::uint32_t elementInfo = section.Config.DataStorageType(tyFloat);
    std::uint8_t emptyBefore[16];
    std::memcpy(emptyBefore, EmptyHugeArray(), sizeof emptyBefore);
    for (auto [read, write] : {std::pair{0, 0}, {-1, 5}, {2, 1}}) {
      ErrorManager().ClearRunTimeMessages();
      GVars[20].Assign(Number(5));
      GVars[21].Assign(Number(-1));
      GVars.I[0] = read;
      GVars.I[1] = write;
      GVars.P[0] = EmptyHugeArray();
      section.Run();
      EXPECT_TRUE(GVars[20].IsZero()) << "an empty array reads zero: " << GVars[20].GetText();
      EXPECT_FALSE(GVars.B[0]) << "0 < -1";
      EXPECT_EQ(std::memcmp(emptyBefore, EmptyHugeArray(), sizeof emptyBefore), 0) << "the empty block is untouched";
      EXPECT_EQ(IndexErrors(), debug ? 3 : 0);

      void* array = EmptyHugeArray();
      SetDynamicArrayLength(&array, elementInfo, 3);
      for (int i = 0; i < 3; ++i) static_cast<THugeFloatBase**>(array)[i]->AssignInt(10 + i);
      GVars.P[0] = array;
      ErrorManager().ClearRunTimeMessages();
      section.Run();
      const int readAt = read >= 0 && read < 3 ? read : 0, writeAt = write >= 0 && write < 3 ? write : 0;
      EXPECT_TRUE(EqualValues(GVars[20], Number(readAt == writeAt ? -1 : 10 + readAt))) << GVars[20].GetText();
      EXPECT_EQ(IndexErrors(), debug ? 2 * (readAt != read) + (writeAt != write) : 0);
      SetDynamicArrayLength(&array, elementInfo, 0);
    }
  }
  ErrorManager().ClearRunTimeMessages();
}

// Random expression trees over float variables and array elements (indexes outside read element 0) with
// negation, the four operators, functions, conversions of integer results back to floats and conditional values,
// against the interpreter: equal to the last digit.
TEST(X86HugeOperations, RandomExpressionsEqualTheInterpreter) {
  using TNode = std::function<THuge()>;
  std::mt19937 random(2112);
  const TUserFunction functions[] = {fnSqr, fnAbs, fnMul2, fnRecip, fnSqrt, fnSin, fnArcTan};
  // F16 .. F23 as an array of eight, indexed by I0 .. I3 (outside: element 0).
  TMemoryLocation elements = FloatVar(16);
  elements.Access = TMemoryAccessFlags{maIndexed};
  for (int program = 0; program < 30; ++program) {
    TEmitter e;
    std::function<TNode(int)> tree = [&](int depth) -> TNode {
      if (depth == 0 || random() % 4 == 0) {
        const int v = static_cast<int>(random() % 12);
        if (v >= 8) {
          EmitIndex(e.Code, IntVar(v - 8), 8, kFloatSize, false);
          e.Code.AddPush(tyFloat, elements);
          return [v] {
            const std::int32_t index = GVars.I[v - 8];
            return THuge(GVars[16 + (index >= 0 && index < 8 ? index : 0)]);
          };
        }
        e.Push(v);
        return [v] { return THuge(GVars[v]); };
      }
      const int kind = static_cast<int>(random() % 8);
      if (kind == 5) {
        auto a = tree(depth - 1);
        e.Code.AddUnaryOperator(uoNegate, tyFloat, tyFloat);
        return [a] {
          THuge result = a();
          result.Invert();
          return result;
        };
      }
      if (kind == 6) {
        const TUserFunction function = functions[random() % std::size(functions)];
        auto a = tree(depth - 1);
        e.Code.AddFunction(function, 1, tyFloat, tyFloat);
        return [a, function] { return ApplyFunction(function, a()); };
      }
      if (kind == 7) {
        // float(floor(a))
        auto a = tree(depth - 1);
        e.Code.AddFunction(fnFloor, 1, tyFloat, tyInt);
        e.Code.AddFunction(fnToFloat, 1, tyInt, tyFloat);
        return [a] { return THuge(kDecimals, a().Floor()); };
      }
      auto right = tree(depth - 1);
      auto left = tree(depth - 1);
      if (kind == 4) {
        TNode a, b;
        test::EmitConditionalValue(e.Code, [&] { a = tree(depth - 1); }, [&] { b = tree(depth - 1); });
        return [=] { return Holds(boBoolLess, left(), right()) ? a() : b(); };
      }
      const TBinaryOperator op = std::array{boAdd, boSubtract, boMultiply, boDivide}[kind];
      e.Code.AddBinaryOperator(op, tyFloat, tyFloat, tyFloat);
      return [=] { return Apply(op, left(), right()); };
    };
    const TNode model = tree(6);
    e.Code.AddPop(tyFloat, FloatVar(10));
    e.Code.AddStatement({});
    THugeSection section(e.Code);
    for (int run = 0; run < 3; ++run) {
      std::uniform_int_distribution<std::int32_t> numerator(-40, 40), denominator(1, 13), index(-1, 8);
      for (int i = 0; i < 8; ++i) GVars[i].Assign(Fraction(numerator(random), denominator(random)));
      for (int i = 16; i < 24; ++i) GVars[i].Assign(Fraction(numerator(random), denominator(random)));
      for (int i = 0; i < 4; ++i) GVars.I[i] = index(random);
      section.Run();
      const THuge expected = model();
      EXPECT_TRUE(Same(GVars[10], expected))
          << "program " << program << ": " << GVars[10].GetDebugText() << " against " << expected.GetDebugText();
    }
  }
}

// The other float routines, wired through the generator: operators whose operands come in either order (the
// reversed variants), the composite functions and the tests of a value; against long double.
TEST(X86HugeOperations, FloatRoutinesAgreeWithLongDouble) {
  struct TCase {
    TUserFunction Function;
    long double (*Model)(long double);
  };
  const TCase functions[] = {
      {fnTan, [](long double v) { return std::tan(v); }},
      {fnCoTan, [](long double v) { return 1 / std::tan(v); }},
      {fnSinHyp, [](long double v) { return std::sinh(v); }},
      {fnCosHyp, [](long double v) { return std::cosh(v); }},
      {fnTanHyp, [](long double v) { return std::tanh(v); }},
      {fnArcSin, [](long double v) { return std::asin(v); }},
      {fnArcCos, [](long double v) { return std::acos(v); }},
      {fnArcSinHyp, [](long double v) { return std::asinh(v); }},
      {fnArcTanHyp, [](long double v) { return std::atanh(v); }},
  };

  TByteCodeList code;
  int slot = 10;
  for (const TCase& c : functions) {
    code.AddPush(tyFloat, FloatVar(0));
    code.AddFunction(c.Function, 1, tyFloat, tyFloat);
    code.AddPop(tyFloat, FloatVar(slot++));
  }
  // F2 = F0 ^ F1, F3 = |F0| ^ F1, F4 = F1 mod F0, F5 = |F1| mod F0: the left operand in memory, and on the
  // processor with the right one in memory
  for (TBinaryOperator op : {boPower, boModulus}) {
    const int left = op == boPower ? 0 : 1, right = 1 - left;
    for (bool computed : {false, true}) {
      code.AddPush(tyFloat, FloatVar(right));
      code.AddPush(tyFloat, FloatVar(left));
      if (computed) code.AddFunction(fnAbs, 1, tyFloat, tyFloat);
      code.AddBinaryOperator(op, tyFloat, tyFloat, tyFloat);
      code.AddPop(tyFloat, FloatVar(op == boPower ? 2 + computed : 4 + computed));
    }
  }
  for (TUserFunction test : {fnIsInf, fnIsNaN}) {
    code.AddPush(tyFloat, FloatVar(6));
    code.AddFunction(test, 1, tyFloat, tyBool);
    code.AddPop(tyBool, BoolVar(test == fnIsInf ? 0 : 1));
  }
  THugeSection section(code);
  auto near = [](long double result, long double expected) {
    return std::fabs(result - expected) <= 1e-17L * std::max(1.0L, std::fabs(expected));
  };
  for (auto [x, y] : {std::pair{0.3L, 1.7L}, {0.7L, 3.25L}, {0.55L, -2.5L}}) {
    GVars[0].SetFloat(x);
    GVars[1].SetFloat(y);
    section.Run();
    for (int i = 0; i < static_cast<int>(std::size(functions)); ++i) {
      EXPECT_PRED2(near, GVars[10 + i].GetFloat(), functions[i].Model(x)) << "function " << functions[i].Function;
    }
    EXPECT_PRED2(near, GVars[2].GetFloat(), std::pow(x, y));
    EXPECT_PRED2(near, GVars[3].GetFloat(), std::pow(x, y));
    EXPECT_PRED2(near, GVars[4].GetFloat(), std::fmod(y, x));
    EXPECT_PRED2(near, GVars[5].GetFloat(), std::fmod(std::fabs(y), x));
  }
  const long double special[] = {1.5L, std::numeric_limits<long double>::infinity(),
                                 -std::numeric_limits<long double>::infinity(),
                                 std::numeric_limits<long double>::quiet_NaN()};
  for (long double v : special) {
    GVars[6].SetFloat(v);
    section.Run();
    EXPECT_EQ(GVars.B[0], std::isinf(v)) << v;
    EXPECT_EQ(GVars.B[1], std::isnan(v)) << v;
  }
}

// Complex values: a complex variable is two float slots, the real part's number first. ComplexVar(i) is F[i] and
// F[i + 1].
struct TComplex {
  THuge Re, Im;
};
TComplex ComplexOf(int i) { return {GVars[i], GVars[i + 1]}; }
void SetComplex(int i, const THuge& re, const THuge& im) {
  GVars[i].Assign(re);
  GVars[i + 1].Assign(im);
}
bool SameComplex(int i, const TComplex& z) { return Same(GVars[i], z.Re) && Same(GVars[i + 1], z.Im); }

TComplex ComplexApply(TBinaryOperator op, const TComplex& l, const TComplex& r) {
  if (op == boMultiply) {
    return {Apply(boSubtract, Apply(boMultiply, l.Re, r.Re), Apply(boMultiply, l.Im, r.Im)),
            Apply(boAdd, Apply(boMultiply, l.Re, r.Im), Apply(boMultiply, l.Im, r.Re))};
  }
  return {Apply(op, l.Re, r.Re), Apply(op, l.Im, r.Im)};
}

TComplex ComplexFunction(TUserFunction function, const TComplex& z) {
  switch (function) {
    case fnSqr: {
      THuge twice = Apply(boMultiply, z.Re, z.Im);
      twice.Double();
      return {Apply(boSubtract, ApplyFunction(fnSqr, z.Re), ApplyFunction(fnSqr, z.Im)), twice};
    }
    case fnConj: {
      THuge im(z.Im);
      im.Invert();
      return {z.Re, im};
    }
    case fnFlip: return {z.Im, z.Re};
    default: return {ApplyFunction(fnMul2, z.Re), ApplyFunction(fnMul2, z.Im)};  // fnMul2
  }
}

// Z4 = Z0 + Z2 and Z6 = Z0 - Z2 with the right operand in memory are the processor's additions of the numbers
// there; Z8 = |Z0| - Z2 goes through the routine (the left operand on the processor: its reversed variant).
TEST(X86HugeOperations, ComplexAddAndSubtractWithMemory) {
  const TMemoryLocation z[] = {FloatVar(0), FloatVar(2), FloatVar(4), FloatVar(6), FloatVar(8)};
  for (int variant = 0; variant < 3; ++variant) {
    TByteCodeList code;
    code.AddPush(tyComplex, z[1]);
    code.AddPush(tyComplex, z[0]);
    if (variant == 2) code.AddFunction(fnConj, 1, tyComplex, tyComplex);
    code.AddBinaryOperator(variant == 0 ? boAdd : boSubtract, tyComplex, tyComplex, tyComplex);
    code.AddPop(tyComplex, z[2 + variant]);
    THugeSection section(code);
    // Two loads, two additions in memory, two stores; through the routine: four loads, the routine, two stores.
    if (variant < 2) {
      EXPECT_EQ(section.Count("call"), 6) << variant;
    }
    SetComplex(0, Fraction(1, 3), Fraction(-2, 7));
    SetComplex(2, Fraction(5, 11), Fraction(4, 13));
    section.Run();
    const TComplex left = variant == 2 ? ComplexFunction(fnConj, ComplexOf(0)) : ComplexOf(0);
    EXPECT_TRUE(SameComplex(4 + 2 * variant, ComplexApply(variant == 0 ? boAdd : boSubtract, left, ComplexOf(2))))
        << variant;
  }
}

// B0 = Z0 == Z2, B1 = Z0 != Z2: parts that differ only a little, by their exponents, and NaN, which compares
// equal as in the other precisions.
TEST(X86HugeOperations, ComplexComparisons) {
  TByteCodeList code;
  for (TBinaryOperator op : {boBoolEqual, boBoolNotEqual}) {
    code.AddPush(tyComplex, FloatVar(2));
    code.AddPush(tyComplex, FloatVar(0));
    code.AddBinaryOperator(op, tyComplex, tyComplex, tyBool);
    code.AddPop(tyBool, BoolVar(op == boBoolEqual ? 0 : 1));
  }
  THugeSection section(code);
  const THuge nan = Number(std::numeric_limits<double>::quiet_NaN());
  struct TCase {
    THuge Im;
    bool Equal;
  };
  const TCase cases[] = {{Number(2), true}, {Number(3), false}, {Number(1e30), false}, {Fraction(2, 3), false},
                         {nan, true}};
  for (const TCase& c : cases) {
    SetComplex(0, Fraction(1, 3), Number(2));
    SetComplex(2, Fraction(1, 3), c.Im);
    section.Run();
    EXPECT_EQ(GVars.B[0], c.Equal) << c.Im.GetText();
    EXPECT_EQ(GVars.B[1], !c.Equal) << c.Im.GetText();
  }
}

// Random trees over complex variables with the three operators, negation, functions, conversions of integers and
// floats and conditional values on an equality, against the interpreter.
TEST(X86HugeOperations, RandomComplexExpressionsEqualTheInterpreter) {
  using TNode = std::function<TComplex()>;
  std::mt19937 random(2113);
  const TUserFunction functions[] = {fnSqr, fnConj, fnFlip, fnMul2};
  for (int program = 0; program < 25; ++program) {
    TEmitter e;
    std::function<TNode(int)> tree = [&](int depth) -> TNode {
      if (depth == 0 || random() % 4 == 0) {
        const int v = 2 * static_cast<int>(random() % 4);
        e.Code.AddPush(tyComplex, FloatVar(v));
        return [v] { return ComplexOf(v); };
      }
      const int kind = static_cast<int>(random() % 8);
      if (kind == 3) {
        auto a = tree(depth - 1);
        e.Code.AddUnaryOperator(uoNegate, tyComplex, tyComplex);
        return [a] {
          TComplex z = a();
          z.Re.Invert();
          z.Im.Invert();
          return z;
        };
      }
      if (kind == 4) {
        const TUserFunction function = functions[random() % std::size(functions)];
        auto a = tree(depth - 1);
        e.Code.AddFunction(function, 1, tyComplex, tyComplex);
        return [a, function] { return ComplexFunction(function, a()); };
      }
      if (kind == 5) {
        // (int(I0) as a complex) + |z|²
        auto a = tree(depth - 1);
        e.Code.AddUnaryOperator(uoSqrMod, tyComplex, tyFloat);
        e.Code.AddFunction(fnToComplex, 1, tyFloat, tyComplex);
        e.Code.AddPush(tyInt, IntVar(0));
        e.Code.AddFunction(fnToComplex, 1, tyInt, tyComplex);
        e.Code.AddBinaryOperator(boAdd, tyComplex, tyComplex, tyComplex);
        return [a] {
          const TComplex z = a();
          const THuge modulus = Apply(boAdd, ApplyFunction(fnSqr, z.Re), ApplyFunction(fnSqr, z.Im));
          return TComplex{Apply(boAdd, THuge(kDecimals, GVars.I[0]), modulus), Number(0)};
        };
      }
      auto right = tree(depth - 1);
      auto left = tree(depth - 1);
      if (kind == 6) {
        TNode a, b;
        test::EmitConditionalValue(e.Code, [&] { a = tree(depth - 1); }, [&] { b = tree(depth - 1); }, boBoolEqual);
        return [=] {
          const TComplex l = left(), r = right();
          return EqualValues(l.Re, r.Re) && EqualValues(l.Im, r.Im) ? a() : b();
        };
      }
      const TBinaryOperator op = std::array{boAdd, boSubtract, boMultiply, boAdd}[kind % 4];
      e.Code.AddBinaryOperator(op, tyComplex, tyComplex, tyComplex);
      return [=] { return ComplexApply(op, left(), right()); };
    };
    const TNode model = tree(5);
    e.Code.AddPop(tyComplex, FloatVar(10));
    e.Code.AddStatement({});
    THugeSection section(e.Code);
    for (int run = 0; run < 3; ++run) {
      std::uniform_int_distribution<std::int32_t> numerator(-40, 40), denominator(1, 13);
      for (int i = 0; i < 8; ++i) GVars[i].Assign(Fraction(numerator(random), denominator(random)));
      GVars[2].Assign(GVars[0]);  // Z0 and Z2 share their real part, and now and then are equal
      if (run == 1) GVars[3].Assign(GVars[1]);
      GVars.I[0] = numerator(random);
      section.Run();
      const TComplex expected = model();
      EXPECT_TRUE(SameComplex(10, expected)) << "program " << program << ": (" << GVars[10].GetText() << ", "
                                            << GVars[11].GetText() << ") against (" << expected.Re.GetText()
                                            << ", " << expected.Im.GetText() << ")";
    }
  }
}

// Colours with float operands: the floats leave the processor for the colour routines' variants, which take the
// processor in rcx and the colours by address. F6 = green(C0 + C1) + (F5 + F5): F5 + F5 waits on the processor.
TEST(X86HugeOperations, ColoursWithFloatsFromTheProcessor) {
  TByteCodeList code;
  code.AddPush(tyFloat, FloatVar(2));  // C2 = rgb(F0, F1, F2)
  code.AddPush(tyFloat, FloatVar(1));
  code.AddPush(tyFloat, FloatVar(0));
  code.AddFunction(fnRGB, 3, tyFloat, tyColor);
  code.AddPop(tyColor, ColorVar(2));
  for (auto [op, target] : {std::pair{boMultiply, 5}, {boDivide, 6}}) {  // C5 = C0 * F3, C6 = C0 / F3
    code.AddPush(tyFloat, FloatVar(3));
    code.AddPush(tyColor, ColorVar(0));
    code.AddBinaryOperator(op, tyColor, tyFloat, tyColor);
    code.AddPop(tyColor, ColorVar(target));
  }
  code.AddPush(tyFloat, FloatVar(5));
  code.AddPush(tyFloat, FloatVar(5));
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddPush(tyColor, ColorVar(1));
  code.AddPush(tyColor, ColorVar(0));
  code.AddBinaryOperator(boAdd, tyColor, tyColor, tyColor);
  code.AddFunction(fnGreen, 1, tyColor, tyFloat);
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(6));
  THugeSection section(code);
  const double floats[] = {0.25, 0.5, 1, 2, 0, 1.5};
  for (int i = 0; i < 6; ++i) GVars[i].SetFloat(floats[i]);
  GVars.C[0] = {0.5f, 0.25f, 1, 1};
  GVars.C[1] = {0.25f, 0.5f, 0, 0.5f};
  section.Run();
  const auto expectColor = [](const TFloatColor& c, std::array<float, 4> want) {
    EXPECT_EQ((std::array<float, 4>{c.R, c.G, c.B, c.A}), want);
  };
  expectColor(GVars.C[2], {0.25f, 0.5f, 1, 1});
  expectColor(GVars.C[5], {1, 0.5f, 2, 2});
  expectColor(GVars.C[6], {0.25f, 0.125f, 0.5f, 0.5f});
  EXPECT_EQ(GVars[6].GetFloat(), 3.75L);
}

// A returned float stays on the processor for the caller, a complex one as two entries with the real part on top.
TEST(X86HugeOperations, ReturnedValuesStayOnTheProcessor) {
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "float");
    const TVariableType type = complex ? tyComplex : tyFloat;
    TByteCodeList code;
    code.AddPush(type, FloatVar(2));
    code.AddPush(type, FloatVar(0));
    code.AddBinaryOperator(boSubtract, type, type, type);
    code.AddJump(kReturnLabel);
    THugeSection section(code);
    EXPECT_EQ(section.Count("jmp"), 0);
    SetComplex(0, Fraction(1, 3), Fraction(-2, 7));
    SetComplex(2, Fraction(5, 11), Fraction(4, 13));
    section.Run(complex ? 2 : 1);
    THugeProcessor& processor = *section.Generated.Record().Processor;
    EXPECT_TRUE(Same(processor.Entry(0), Apply(boSubtract, GVars[0], GVars[2])));
    if (complex) {
      EXPECT_TRUE(Same(processor.Entry(1), Apply(boSubtract, GVars[1], GVars[3])));
    }
    processor.Initialize();
  }
}

// print(F0 + F1), print(Z2) and an integer between them: the values leave the processor as text.
TEST(X86HugeOperations, PrintTakesTheValuesFromTheProcessor) {
  TByteCodeList code;
  code.AddStatement({4, 2});
  code.AddPush(tyFloat, FloatVar(1));
  code.AddPush(tyFloat, FloatVar(0));
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddFunction(fnPrint, 1, tyFloat, tyUnknown);
  code.AddPush(tyInt, IntVar(0));
  code.AddFunction(fnPrint, 1, tyInt, tyUnknown);
  code.AddPush(tyComplex, FloatVar(2));
  code.AddFunction(fnPrint, 1, tyComplex, tyUnknown);
  code.AddPrintEnd({4, 2});
  THugeSection section(code);
  GVars[0].Assign(Fraction(1, 3));
  GVars[1].Assign(Number(2));
  SetComplex(2, Fraction(-1, 7), Number(0.5));
  GVars.I[0] = 42;
  ErrorManager().ClearRunTimeMessages();
  section.Run();
  ASSERT_EQ(ErrorManager().Count(), 1);
  EXPECT_EQ(ErrorManager().GetMessage(0).Text(), Apply(boAdd, GVars[0], GVars[1]).GetText() + "42(" +
                                                     GVars[2].GetText() + ", " + GVars[3].GetText() + ")");
  ErrorManager().ClearRunTimeMessages();
}

// C0 = gradient(F0 * F1) and F3 = red(gradient(F0)) + (F2 + F2): the index leaves the processor for the gradient's
// variant, which finds the record's mapper through r14; F2 + F2 waits on the processor.
TEST(X86HugeOperations, GradientTakesItsIndexFromTheProcessor) {
  struct TMapper final : IGradientMapper {
    TFloatColor IndexToColor_FromCode(float index) override { return {index, index / 2, 0.25f, 1}; }
    TFloatColor IndexToColor(float index) override { return IndexToColor_FromCode(index); }
  } mapper;
  TByteCodeList code;
  code.AddPush(tyFloat, FloatVar(1));
  code.AddPush(tyFloat, FloatVar(0));
  code.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  code.AddFunction(fnGradient, 1, tyFloat, tyColor);
  code.AddPop(tyColor, ColorVar(0));
  code.AddPush(tyFloat, FloatVar(2));
  code.AddPush(tyFloat, FloatVar(2));
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddPush(tyFloat, FloatVar(0));
  code.AddFunction(fnGradient, 1, tyFloat, tyColor);
  code.AddFunction(fnRed, 1, tyColor, tyFloat);
  code.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  code.AddPop(tyFloat, FloatVar(3));
  THugeSection section(code);
  section.Generated.Record().OutsideMapper = static_cast<IGradientMapper*>(&mapper);
  GVars[0].SetFloat(0.75);
  GVars[1].SetFloat(0.5);
  GVars[2].SetFloat(1.25);
  section.Run();
  EXPECT_EQ((std::array<float, 4>{GVars.C[0].R, GVars.C[0].G, GVars.C[0].B, GVars.C[0].A}),
            (std::array<float, 4>{0.375f, 0.1875f, 0.25f, 1}));
  EXPECT_EQ(GVars[3].GetFloat(), 3.25L);
}

}  // namespace
}  // namespace zt::huge_operations
