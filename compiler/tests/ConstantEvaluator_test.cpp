/*
 * Checks that folding an operation on constants gives the same value as compiling that operation
 * and running it on variables. Operands are kept as plain numbers that belong to no precision, and
 * each side turns them into constants of the current configuration. One side generates machine
 * code, executes it on a block of instance data and reads the result slot; the other hands the
 * constants to the evaluator. A broad test sends random operands through a table of operations in
 * three precisions and compares the two sides. Smaller tests compare folds with results known in
 * advance, and check that one fold does not affect the next.
 */
#include "compiler/bytecode/ConstantEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/PlatformCodeGenerator.h"
#include "compiler/StorageAllocator.h"
#include "formula/language/Constants.h"
#include "formula/language/FloatConfiguration.h"
#include "foundation/AlignedMemory.h"

namespace zt::constant_evaluator {
namespace {

// The number of decimals is set only for arbitrary precision, where Make passes it to each number
// it creates.
struct TConfig : TFloatConfiguration {
  explicit TConfig(TFloatPrecision precision) {
    SetPrecision(precision);
    if (precision == fpHuge) SetDecimals(40);
  }
};

// An operand value of any type, made into a constant of the configuration as often as needed.
struct TValue {
  TVariableType Type;
  // Integers and booleans travel in Re as well, so -3 is stored as -3.0 and true as any value
  // other than 0. Im is read for tyComplex only.
  long double Re = 0, Im = 0;
};

// Picks the constant class from both the type and the precision of the configuration. A type
// without a case of its own becomes a boolean, so pass only float, complex, int or bool here.
std::unique_ptr<TConstant> Make(const TFloatConfiguration& config, const TValue& v) {
  const TFloatPrecision precision = config.Precision();
  switch (v.Type) {
    case tyFloat:
      if (precision == fpDouble) return std::make_unique<TDoubleFloatConstant>(static_cast<double>(v.Re));
      if (precision == fpExtended) return std::make_unique<TExtendedFloatConstant>(v.Re);
      return std::make_unique<THugeFloatConstant>(config.Decimals(), v.Re);
    case tyComplex: {
      if (precision == fpDouble) {
        auto c = std::make_unique<TDoubleComplexConstant>();
        c->SetValue({static_cast<double>(v.Re), static_cast<double>(v.Im)});
        return c;
      }
      if (precision == fpExtended) {
        auto c = std::make_unique<TExtendedComplexConstant>();
        c->SetValue({TExtendedX87(v.Re), {}, TExtendedX87(v.Im), {}});
        return c;
      }
      // The constructor receives the real part only; the imaginary part is assigned afterwards
      // from a temporary constant with the same number of decimals.
      auto c = std::make_unique<THugeComplexConstant>(config.Decimals(), v.Re);
      c->Value().I().Assign(THugeFloatConstant(config.Decimals(), v.Im).Value());
      return c;
    }
    case tyInt: return std::make_unique<TIntConstant>(static_cast<std::int32_t>(v.Re));
    default: return std::make_unique<TBoolConstant>(v.Re != 0);
  }
}

// One operation as the byte code names it, with its operands in call order (the left operand first).
struct TOperation {
  // Kind decides which one of BinOp, UnOp and Fn is read. The other two keep fillers, so fnSin in
  // a binary operation means nothing.
  enum { Binary, Unary, Function } Kind = Binary;
  TBinaryOperator BinOp = boNone;
  TUnaryOperator UnOp = uoNone;
  TUserFunction Fn = fnSin;
  TVariableType ReturnType = tyFloat;
};

// Gives the numeric enum value, which is what identifies the failing operation in the test trace.
std::string Describe(const TOperation& op) {
  switch (op.Kind) {
    case TOperation::Binary: return "binary operator " + std::to_string(op.BinOp);
    case TOperation::Unary: return "unary operator " + std::to_string(op.UnOp);
    default: return "function " + std::to_string(op.Fn);
  }
}

// Stores a constant where compiled code keeps a variable of its type.
void WriteSlot(std::uint8_t* slot, const TConstant& c) {
  // In arbitrary precision a slot holds a pointer to a number, not the number itself. The value is
  // therefore assigned through that pointer, which must already be valid: the data has to be
  // initialized before this is called. The other precisions copy raw bytes into the slot.
  switch (c.Specifier()) {
    case tyFloat:
      if (auto* d = dynamic_cast<const TDoubleFloatConstant*>(&c)) {
        const double v = d->Value();
        std::memcpy(slot, &v, sizeof v);
      } else if (auto* e = dynamic_cast<const TExtendedFloatConstant*>(&c)) {
        // Going through TExtendedX87 makes the copy exactly as long as that type, whatever size
        // the compiler gives long double.
        const TExtendedX87 v(e->Value());
        std::memcpy(slot, &v, sizeof v);
      } else {
        (*reinterpret_cast<THugeFloatMath**>(slot))->Assign(dynamic_cast<const THugeFloatConstant&>(c).Value());
      }
      break;
    case tyComplex:
      if (auto* d = dynamic_cast<const TDoubleComplexConstant*>(&c)) {
        std::memcpy(slot, &d->Value(), sizeof d->Value());
      } else if (auto* e = dynamic_cast<const TExtendedComplexConstant*>(&c)) {
        std::memcpy(slot, &e->Value(), sizeof e->Value());
      } else {
        // A complex slot is two such pointers in a row, the real part first.
        const THugeComplex& v = dynamic_cast<const THugeComplexConstant&>(c).Value();
        reinterpret_cast<THugeFloatMath**>(slot)[0]->Assign(v.R());
        reinterpret_cast<THugeFloatMath**>(slot)[1]->Assign(v.I());
      }
      break;
    case tyInt: {
      const std::int32_t v = dynamic_cast<const TIntConstant&>(c).Value();
      std::memcpy(slot, &v, sizeof v);
      break;
    }
    case tyBool:
      *slot = dynamic_cast<const TBoolConstant&>(c).Value() ? 1 : 0;
      break;
    default:
      // FAIL records the failure and returns from this function only, which requires a void return
      // type; the caller carries on.
      FAIL() << "no slot for this constant";
  }
}

// The same operation as compiled code computes it at run time: every operand read from a variable of the
// instance data, the result stored in another.
std::unique_ptr<TConstant> RunInVariables(const TFloatConfiguration& config, const TOperation& op,
                                          const std::vector<TValue>& values) {
  // Owns the constants while operands holds plain pointers to them. Growth of this vector moves
  // the owning pointers but not the constants, so the plain pointers stay valid.
  std::vector<std::unique_ptr<TConstant>> owned;
  std::vector<const TConstant*> operands;
  for (const TValue& v : values) operands.push_back(owned.emplace_back(Make(config, v)).get());
  TStorageAllocator storage(config);
  storage.Initialize(nullptr, -1);
  std::vector<std::int32_t> vars;
  for (const TConstant* c : operands) vars.push_back(storage.AllocateTempVariable(c->Specifier()));
  const std::int32_t result = storage.AllocateTempVariable(op.ReturnType);
  // Turns a variable number into its offset within the instance data, the same offset that is used
  // later to fill and read the slot.
  auto location = [&](std::int32_t var) {
    return TMemoryLocation{static_cast<std::intptr_t>(storage.GetVariableOffset(var)), msInstanceData, {}};
  };

  TByteCodeList code;
  // Operands are pushed from last to first, so for a - b first b is pushed, then a, and the left
  // operand ends on top. The condition tests i before decrementing it, so the unsigned index stops
  // at 0 without wrapping.
  for (std::size_t i = operands.size(); i-- > 0;) code.AddPush(operands[i]->Specifier(), location(vars[i]));
  switch (op.Kind) {
    case TOperation::Binary:
      code.AddBinaryOperator(op.BinOp, operands[0]->Specifier(), operands[1]->Specifier(), op.ReturnType);
      break;
    case TOperation::Unary:
      code.AddUnaryOperator(op.UnOp, operands[0]->Specifier(), op.ReturnType);
      break;
    case TOperation::Function:
      // Only the type of the first operand is passed on, so a function needs at least one operand.
      code.AddFunction(op.Fn, static_cast<std::int32_t>(operands.size()), operands[0]->Specifier(), op.ReturnType);
      break;
  }
  code.AddPop(op.ReturnType, location(result));

  auto generator = PlatformCodeGeneratorClass().Create(config, &storage, cftNone);
  // An operation that cannot be translated ends in an EInternalCompilerError, which the caller
  // catches. The raw data blocks are allocated only further down, so an exception here leaves none
  // of them behind.
  generator->Generate(code);
  TRoutineAssembler& routine = generator->Routine();
  auto block = ExecutableCodeAssemblerClass().Create(config);
  // The parts are added in the order in which they execute: entry, loading the data pointer, the
  // routine, exit, return. The entry code needs the registers and stack size of the routine, so
  // generation has to come first.
  block->AddStartCode(routine.NonVolatileRegs(), routine.StackSize());
  block->AddLoadDataCode(static_cast<std::int32_t>(offsetof(TCommonFractalVars, FormData)));
  block->AddRoutine(&routine);
  block->AddEndCode();
  block->AddReturn();

  // The size is read after the variables are allocated and after the generator, which holds a
  // pointer to the storage, has done its work.
  auto* data = static_cast<std::uint8_t*>(AllocData(static_cast<std::uint64_t>(storage.TotalSize())));
  storage.InitializeData(data, nullptr);
  for (std::size_t i = 0; i < operands.size(); ++i) WriteSlot(data + storage.GetVariableOffset(vars[i]), *operands[i]);
  PCommonFractalVars fv = CreateFractalVars(config);
  // The compiled code reaches its variables through FormData, so this field must be set before the
  // call.
  fv->FormData = data;
  block->CallFromEvaluator(fv);
  // The result has to be read before the data is finalized and freed, since its slot lies in that
  // block.
  auto value = ConstantFromSlot(op.ReturnType, config, data + storage.GetVariableOffset(result));
  FreeFractalVars(fv);
  storage.FinalizeData(data);
  FreeData(data);
  return value;
}

// The evaluator takes ownership of its operands, so new constants are made for every call and the
// same values can be used again for the run. The evaluator comes from the caller, which lets a
// test send many folds through one instance.
std::unique_ptr<TConstant> Fold(TConstantEvaluator& evaluator, const TFloatConfiguration& config,
                                const TOperation& op, const std::vector<TValue>& values) {
  std::vector<std::unique_ptr<TConstant>> copies;
  for (const TValue& v : values) copies.push_back(Make(config, v));
  switch (op.Kind) {
    case TOperation::Binary:
      return evaluator.PerformBinaryOperator(op.BinOp, std::move(copies[0]), std::move(copies[1]), op.ReturnType);
    case TOperation::Unary:
      return evaluator.PerformUnaryOperator(op.UnOp, std::move(copies[0]), op.ReturnType);
    default:
      return evaluator.PerformFunction(op.Fn, std::move(copies), op.ReturnType);
  }
}

// Bit for bit, except that arbitrary-precision numbers compare by value: a zero the processor stores and a zero
// that was never written differ in their unused fields.
bool SameNumber(const THugeFloatBase& a, const THugeFloatBase& b) {
  // The flags test makes two NaNs count as equal without relying on Compare to return 0 for them.
  return a.Compare(b) == 0 || (a.Flags() == hfNaN && b.Flags() == hfNaN);
}

// The class of a chooses the comparison. If a is an arbitrary-precision complex constant, b must
// be one too, because the reference cast throws std::bad_cast otherwise.
bool SameValue(const TConstant& a, const TConstant& b) {
  if (auto* h = dynamic_cast<const THugeFloatConstant*>(&a))
    return b.Specifier() == tyFloat && SameNumber(h->Value(), dynamic_cast<const THugeFloatConstant&>(b).Value());
  if (auto* h = dynamic_cast<const THugeComplexConstant*>(&a)) {
    const THugeComplex& other = dynamic_cast<const THugeComplexConstant&>(b).Value();
    return SameNumber(h->Value().R(), other.R()) && SameNumber(h->Value().I(), other.I());
  }
  return a.IsEqual(b);
}

// Serves failure messages only. Extended values are narrowed to double and printed with six
// decimals, so two values that differ in their last bits can look the same in the message.
std::string Text(const TConstant& c) {
  if (auto* d = dynamic_cast<const TDoubleFloatConstant*>(&c)) return std::to_string(d->Value());
  if (auto* e = dynamic_cast<const TExtendedFloatConstant*>(&c)) return std::to_string(static_cast<double>(e->Value()));
  if (auto* i = dynamic_cast<const TIntConstant*>(&c)) return std::to_string(i->Value());
  if (auto* b = dynamic_cast<const TBoolConstant*>(&c)) return b->Value() ? "true" : "false";
  if (auto* h = dynamic_cast<const THugeComplexConstant*>(&c)) {
    TComplexValue v;
    h->AssignTo(v);
    return v.RealValue() + " " + v.ImagValue();
  }
  return "(constant)";
}

constexpr TFloatPrecision kPrecisions[] = {fpDouble, fpExtended, fpHuge};
const char* Name(TFloatPrecision p) { return p == fpDouble ? "double" : p == fpExtended ? "extended" : "arbitrary"; }

// These three helpers fill TOperation by position, so they depend on the order of its fields.
TOperation Bin(TBinaryOperator op, TVariableType ret) { return {TOperation::Binary, op, uoNone, fnSin, ret}; }
TOperation Un(TUnaryOperator op, TVariableType ret) { return {TOperation::Unary, boNone, op, fnSin, ret}; }
TOperation Fn(TUserFunction fn, TVariableType ret) { return {TOperation::Function, boNone, uoNone, fn, ret}; }

// Every operator and built-in function over operand types it takes, with the operand types.
struct TCase {
  TOperation Op;
  std::vector<TVariableType> Operands;
};

std::vector<TCase> AllCases() {
  std::vector<TCase> cases;
  const TBinaryOperator comparisons[] = {boBoolEqual, boBoolNotEqual, boBoolLess, boBoolLessEqual, boBoolMore,
                                         boBoolMoreEqual};
  for (TBinaryOperator op : {boAdd, boSubtract, boMultiply, boDivide, boPower, boModulus})
    cases.push_back({Bin(op, tyFloat), {tyFloat, tyFloat}});
  for (TBinaryOperator op : comparisons) cases.push_back({Bin(op, tyBool), {tyFloat, tyFloat}});
  for (TBinaryOperator op : {boAdd, boSubtract, boMultiply, boModulus})
    cases.push_back({Bin(op, tyInt), {tyInt, tyInt}});
  for (TBinaryOperator op : comparisons) cases.push_back({Bin(op, tyBool), {tyInt, tyInt}});
  for (TBinaryOperator op : {boBoolEqual, boBoolNotEqual}) cases.push_back({Bin(op, tyBool), {tyBool, tyBool}});
  for (TBinaryOperator op : {boAdd, boSubtract, boMultiply, boDivide, boPower})
    cases.push_back({Bin(op, tyComplex), {tyComplex, tyComplex}});
  for (TBinaryOperator op : {boBoolEqual, boBoolNotEqual}) cases.push_back({Bin(op, tyBool), {tyComplex, tyComplex}});

  cases.push_back({Un(uoNegate, tyFloat), {tyFloat}});
  cases.push_back({Un(uoNegate, tyInt), {tyInt}});
  cases.push_back({Un(uoNegate, tyComplex), {tyComplex}});
  cases.push_back({Un(uoSqrMod, tyFloat), {tyComplex}});
  cases.push_back({Un(uoBoolNot, tyBool), {tyBool}});

  // Walks the enum by value, so a function inserted between fnSin and fnRound is tested without
  // further changes here. The skipped fnConj and fnFlip are added below with complex operands
  // only.
  for (int f = fnSin; f <= fnRound; ++f) {
    const auto fn = static_cast<TUserFunction>(f);
    if (fn == fnCAbs_User || fn == fnConj || fn == fnFlip || fn == fnIdent || fn == fnZero) continue;
    // These four turn a float into an integer and get no complex case.
    const bool toInt = fn == fnCeil || fn == fnFloor || fn == fnTrunc || fn == fnRound;
    cases.push_back({Fn(fn, toInt ? tyInt : tyFloat), {tyFloat}});
    if (!toInt && fn != fnAbs) cases.push_back({Fn(fn, tyComplex), {tyComplex}});
  }
  for (TUserFunction fn : {fnMul2, fnPow3, fnPow4}) cases.push_back({Fn(fn, tyFloat), {tyFloat}});
  for (TUserFunction fn : {fnIsInf, fnIsNaN}) cases.push_back({Fn(fn, tyBool), {tyFloat}});
  for (TUserFunction fn : {fnSqr, fnMul2, fnAbs}) cases.push_back({Fn(fn, tyInt), {tyInt}});
  cases.push_back({Fn(fnToFloat, tyFloat), {tyInt}});
  cases.push_back({Fn(fnToComplex, tyComplex), {tyFloat}});
  for (TUserFunction fn : {fnConj, fnFlip, fnMul_i, fnMul_mi, fnCAbs}) cases.push_back({Fn(fn, fn == fnCAbs ? tyFloat : tyComplex), {tyComplex}});
  for (TUserFunction fn : {fnReal, fnImag}) cases.push_back({Fn(fn, tyFloat), {tyComplex}});
  cases.push_back({Fn(fnArcTan2, tyFloat), {tyComplex}});
  return cases;
}

// Operands over signs and magnitudes, with an 80-bit significand where the precision keeps one; integer
// moduli by powers of two (what integer code computes).
TValue RandomValue(std::mt19937_64& random, TVariableType type, TFloatPrecision precision, const TOperation& op,
                   bool isRight) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-8, 8);
  // Magnitudes stay within 256, as a factor between -1 and 1 is scaled by at most 2^8.
  auto real = [&]() -> long double {
    long double v = std::ldexp(static_cast<long double>(unit(random)), exponent(random));
    // A double fills only 53 bits of the significand. This second term, scaled by 2^-68 to 2^-52,
    // reaches the bits below them.
    if (precision != fpDouble) v += std::ldexp(static_cast<long double>(unit(random)), exponent(random) - 60);
    return v;
  };
  switch (type) {
    case tyInt: {
      // Divisors run from 2^0 = 1 to 2^10 = 1024, so a modulus by zero does not occur.
      if (op.Kind == TOperation::Binary && op.BinOp == boModulus && isRight)
        return {tyInt, static_cast<long double>(1 << std::uniform_int_distribution<int>(0, 10)(random))};
      // Products can reach 100000 * 100000 = 10^10, beyond the 32-bit range, so folding and
      // running have to agree on overflow as well.
      return {tyInt, static_cast<long double>(std::uniform_int_distribution<int>(-100000, 100000)(random))};
    }
    case tyBool: return {tyBool, static_cast<long double>(random() & 1)};
    // A braced list is evaluated from left to right, so the real part is always drawn before the
    // imaginary one.
    case tyComplex: return {tyComplex, real(), real()};
    default: return {tyFloat, real()};
  }
}

// The folded constant is the constant the same operation computes at run time with its operands in variables,
// bit for bit; an operation the code generator cannot translate yet cannot be folded either.
TEST(ConstantEvaluator, FoldingEqualsRunning) {
  // The fixed seed repeats the same operands on each run of a given build. All precisions and
  // cases draw from this one generator, so adding a case shifts the operands of those after it.
  std::mt19937_64 random(2207);
  for (TFloatPrecision precision : kPrecisions) {
    SCOPED_TRACE(Name(precision));
    TConfig config(precision);
    // One evaluator serves all cases of a precision, so state left over from one fold could show
    // up in the next.
    TConstantEvaluator evaluator(config);
    int translated = 0;
    for (const TCase& c : AllCases()) {
      SCOPED_TRACE(Describe(c.Op));
      for (int round = 0; round < 12; ++round) {
        std::vector<TValue> values;
        for (std::size_t i = 0; i < c.Operands.size(); ++i)
          values.push_back(RandomValue(random, c.Operands[i], precision, c.Op, i == 1));
        std::unique_ptr<TConstant> run;
        try {
          run = RunInVariables(config, c.Op, values);
        } catch (const EInternalCompilerError&) {
          // The byte code depends on operand types and not on their values, so further rounds
          // would fail in the same way and the case ends here.
          EXPECT_THROW(Fold(evaluator, config, c.Op, values), EInternalCompilerError);
          break;
        }
        const std::unique_ptr<TConstant> folded = Fold(evaluator, config, c.Op, values);
        ASSERT_EQ(folded->Specifier(), c.Op.ReturnType);
        EXPECT_TRUE(SameValue(*folded, *run)) << Text(*folded) << " folded, " << Text(*run) << " run";
        // Counts cases rather than rounds.
        if (round == 0) ++translated;
      }
    }
    // Without this limit the test would also pass if every operation threw on both sides. AllCases
    // lists 54 cases outside its function loop, so 40 leaves room for some that do not translate.
    EXPECT_GT(translated, 40) << "most operations translate in this precision";
  }
}

TEST(ConstantEvaluator, OneThirdIsTheDivisionOfThePrecision) {
  const TValue one{tyFloat, 1}, three{tyFloat, 3};
  {
    TConfig config(fpDouble);
    TConstantEvaluator evaluator(config);
    auto third = Fold(evaluator, config, Bin(boDivide, tyFloat), {one, three});
    // A volatile divisor keeps the compiler from working out the quotient itself, so the expected
    // value comes from a division at run time. One third has no exact binary form, so it shows the
    // rounding of each precision.
    volatile double d = 3.0;
    EXPECT_EQ(dynamic_cast<TDoubleFloatConstant&>(*third).Value(), 1.0 / d);
  }
  {
    TConfig config(fpExtended);
    TConstantEvaluator evaluator(config);
    auto third = Fold(evaluator, config, Bin(boDivide, tyFloat), {one, three});
    volatile long double e = 3.0L;
    EXPECT_TRUE(TExtendedX87(dynamic_cast<TExtendedFloatConstant&>(*third).Value()) == TExtendedX87(1.0L / e));
  }
}

TEST(ConstantEvaluator, ResultTypes) {
  TConfig config(fpDouble);
  TConstantEvaluator evaluator(config);
  auto sum = Fold(evaluator, config, Bin(boAdd, tyInt), {{tyInt, 7}, {tyInt, 5}});
  // Stops the test if the type is wrong, which makes the static_cast on the next line valid.
  ASSERT_NE(dynamic_cast<TIntConstant*>(sum.get()), nullptr);
  EXPECT_EQ(static_cast<TIntConstant&>(*sum).Value(), 12);
  auto less = Fold(evaluator, config, Bin(boBoolLess, tyBool), {{tyFloat, 2}, {tyFloat, 3}});
  ASSERT_NE(dynamic_cast<TBoolConstant*>(less.get()), nullptr);
  EXPECT_TRUE(static_cast<TBoolConstant&>(*less).Value());
  // A negative operand tells floor from truncation: -1.5 gives -2, where truncation would give -1.
  auto floor = Fold(evaluator, config, Fn(fnFloor, tyInt), {{tyFloat, -1.5}});
  EXPECT_EQ(dynamic_cast<TIntConstant&>(*floor).Value(), -2);
}

TEST(ConstantEvaluator, SqrOfAComplexConstant) {
  for (TFloatPrecision precision : kPrecisions) {
    SCOPED_TRACE(Name(precision));
    TConfig config(precision);
    TConstantEvaluator evaluator(config);
    const std::unique_ptr<TConstant> square = Fold(evaluator, config, Fn(fnSqr, tyComplex), {{tyComplex, 1, 2}});
    // (1 + 2i)^2 = (1 - 4) + 4i = -3 + 4i. All the numbers are small integers, exact in each
    // precision, so an exact comparison is possible.
    EXPECT_TRUE(SameValue(*square, *Make(config, {tyComplex, -3, 4})));
  }
}

// Each fold starts with an empty pool and data layout; a fold that failed leaves nothing behind either.
TEST(ConstantEvaluator, FoldsDoNotSeeEachOther) {
  TConfig config(fpExtended);
  TConstantEvaluator evaluator(config);
  auto first = Fold(evaluator, config, Bin(boAdd, tyFloat), {{tyFloat, 1}, {tyFloat, 2}});
  // The failing fold sits between successful ones, so anything it left behind would meet the folds
  // that follow.
  EXPECT_THROW(Fold(evaluator, config, Bin(boAdd, tyColor), {{tyFloat, 1}, {tyBool, 1}}), EInternalCompilerError);
  auto second = Fold(evaluator, config, Bin(boMultiply, tyFloat), {{tyFloat, 10}, {tyFloat, 20}});
  auto third = Fold(evaluator, config, Bin(boSubtract, tyInt), {{tyInt, 10}, {tyInt, 20}});
  // The results are checked only after all folds are done, which also shows that later folds do
  // not change a constant returned earlier.
  EXPECT_EQ(dynamic_cast<TExtendedFloatConstant&>(*first).Value(), 3.0L);
  EXPECT_EQ(dynamic_cast<TExtendedFloatConstant&>(*second).Value(), 200.0L);
  EXPECT_EQ(dynamic_cast<TIntConstant&>(*third).Value(), -10);
  // Read after four folds, one of them failed, so data space kept from any of them would change
  // this number.
  EXPECT_EQ(evaluator.DataSize(), 1024);
}

}  // namespace
}  // namespace zt::constant_evaluator
