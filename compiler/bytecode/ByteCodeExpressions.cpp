// The expression half of the byte code generator: values, variables and predefined symbols, assignments,
// operators with their folding and strength reduction, built-in functions and calls.

#include <cmath>
#include <cstddef>
#include <vector>

#include "compiler/bytecode/ByteCodeGenerator.h"
#include "compiler/bytecode/ConstantEvaluator.h"
#include "compiler/FormulaConstants.h"
#include "compiler/FractalVars.h"
#include "compiler/LinkContext.h"
#include "compiler/StorageAllocator.h"
#include "formula/language/CompilerConfiguration.h"
#include "formula/CompilerMessages.h"
#include "formula/language/Constants.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/Functions.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/parameters/Params.h"
#include "foundation/ScopeExit.h"
#include "foundation/TextConversion.h"
#include "values/HugeFloat.h"

namespace zt {

namespace {

// The constant of a literal; a float the precision cannot hold (beyond the extended range, or an exponent beyond
// what arbitrary precision reads) is a compile error at the literal.
std::unique_ptr<TConstant> CreateLiteralConstant(const TLiteralExpression& e, const TFloatConfiguration& config) {
  try {
    return e.Literal().CreateConstant(config);
  } catch (const EConvertError&) {
    throw ECompileError(TCompileError::ceLiteralOutOfRange, e.Position());
  } catch (const EHugeError&) {
    throw ECompileError(TCompileError::ceLiteralOutOfRange, e.Position());
  }
}

// The classes of constants that strength reduction recognises, in the order they are tested.
enum TConstantClass { ccOther, ccZero, ccOne, ccMinusOne, ccI, ccMinusI, ccTwo, ccThree, ccFour };

// Pairs a constant class with the integer real and imaginary parts that identify it.
struct TClassValue {
  TConstantClass Class;
  int Re, Im;
};
// The pairs all differ, so at most one entry can match a given constant. Entries with a nonzero
// imaginary part match complex constants only.
constexpr TClassValue kConstantClasses[] = {{ccZero, 0, 0},  {ccOne, 1, 0},   {ccMinusOne, -1, 0},
                                            {ccI, 0, 1},     {ccMinusI, 0, -1}, {ccTwo, 2, 0},
                                            {ccThree, 3, 0}, {ccFour, 4, 0}};

bool HugeEquals(const THugeFloatBase& value, int n) { return value.CompareInt(n) == 0; }

// Whether the constant equals (re, im): floats and integers by their real value with im 0, complex values by
// both parts; arbitrary-precision numbers exactly.
bool Equals(const TConstant& c, int re, int im) {
  // The comparison has no tolerance: a float 2.0 equals (2, 0), while 2.0000001 equals none of the
  // table's entries and keeps the ordinary operator. A real constant can't equal (0, 1), because
  // its imaginary part counts as 0. A constant of none of the types tested here yields false.
  if (auto* i = dynamic_cast<const TIntConstant*>(&c)) return im == 0 && i->Value() == re;
  if (auto* d = dynamic_cast<const TDoubleFloatConstant*>(&c)) return im == 0 && d->Value() == re;
  if (auto* e = dynamic_cast<const TExtendedFloatConstant*>(&c)) return im == 0 && e->Value() == re;
  if (auto* h = dynamic_cast<const THugeFloatConstant*>(&c)) return im == 0 && HugeEquals(h->Value(), re);
  if (auto* d = dynamic_cast<const TDoubleComplexConstant*>(&c)) return d->Value().R == re && d->Value().I == im;
  if (auto* e = dynamic_cast<const TExtendedComplexConstant*>(&c))
    return e->Value().R.Value() == re && e->Value().I.Value() == im;
  if (auto* h = dynamic_cast<const THugeComplexConstant*>(&c))
    return HugeEquals(h->Value().R(), re) && HugeEquals(h->Value().I(), im);
  return false;
}

// Returns the class of the first table entry the constant equals, and ccOther when none does,
// which tells the callers to emit the plain operator. A complex (0, -1) gives ccMinusI and a float
// 5 gives ccOther.
TConstantClass ClassOf(const TConstant& c) {
  for (const TClassValue& entry : kConstantClasses)
    if (Equals(c, entry.Re, entry.Im)) return entry.Class;
  return ccOther;
}

// Tells declarations and structural nodes, which put nothing on the stack, from expressions whose
// return type counts. ValueType relies on it, and through that the decision in GenerateExpression
// whether a result has to be popped.
bool IsAbstract(const TExpression& e) {
  switch (e.Specifier()) {
    case esDeclaration: case esSection: case esDirective: case esFunctionDecl: case esArrayInit: case esSetting:
      return true;
    case esKeyword: {
      const TKeyword k = static_cast<const TKeywordExpression&>(e).Keyword();
      return k != kwIf && k != kwElseIf && k != kwWhile && k != kwUntil && k != kwThis;
    }
    default:
      return false;
  }
}

// The type of the value an expression leaves; tyUnknown for a statement without one.
TVariableType ValueType(const TExpression& e) { return IsAbstract(e) ? tyUnknown : e.ReturnType(); }

// Makes an offset within the fractal variables record into a memory operand of that segment, with
// no access flags set.
TMemoryLocation RecordField(std::size_t offset) { return {static_cast<std::intptr_t>(offset), msFractalVars, {}}; }

// The record field of a predefined symbol in double or extended precision.
template <class TVars>
TMemoryLocation BinaryFloatField(TPredefined predefined) {
  // Some symbols share a field: preSA1 reads the same place as preDZ, and preSA3 the same place as
  // preDPixel. The offsets come from TVars, so the template argument has to be the record type of
  // the precision being compiled.
  switch (predefined) {
    case prePixel: return RecordField(offsetof(TVars, Pixel));
    case preRandom: return RecordField(offsetof(TVars, Rand));
    case preScreenPixel: return RecordField(offsetof(TVars, ScreenPixel));
    case preIndex: return RecordField(offsetof(TVars, Index));
    case preZ: return RecordField(offsetof(TVars, Z));
    case preDZ: case preSA1: return RecordField(offsetof(TVars, DZ));
    case preSA2: return RecordField(offsetof(TVars, DZ2));
    case preDPixel: case preSA3: return RecordField(offsetof(TVars, DPixel));
    default: return RecordField(0);
  }
}

// A complex constant of the configuration's precision from two integers.
std::unique_ptr<TConstant> ComplexOf(const TFloatConfiguration& config, std::int32_t re, std::int32_t im) {
  return CreateComplexConstant(config, std::to_string(re), std::to_string(im));
}

}  // namespace

// Finishes a binary operator whose operands have been generated (the right one first): emits the operator, or a
// cheaper form when one operand is a constant.
class TBinOpGenerator {
 public:
  // Must be constructed before either operand is generated, because it records the current length
  // of the code as the place where the operands begin. Constructed later, it would make Plain
  // insert in the wrong place and Drop cut too little.
  explicit TBinOpGenerator(TByteCodeGenerator& generator)
      : FByteCodePos(generator.FByteCode->Count()), FGenerator(generator) {}

  // Type: the result's, which is the expression's except where arithmetic typed bool computes an int first.
  TByteCodeGenerator::TConstantPtr Compile(const TBinaryOperatorExpression& e, TVariableType type,
                                           TByteCodeGenerator::TConstantPtr left, TByteCodeGenerator::TConstantPtr right);

 private:
  TByteCodeList& Code() { return *FGenerator.FByteCode; }
  // Emits the ordinary operator after pushing the operand that folded, if there is one.
  void Plain(TBinaryOperator op, TVariableType leftType, TVariableType rightType);
  // Discards the other operand's code and pushes the value instead.
  void Drop(int value);
  void Function(TUserFunction function, TVariableType argumentType, TVariableType returnType);
  void ToComplex();
  // This and the next two return true when they have produced the whole result, and false, with no
  // code added, when the plain operator is still needed.
  bool Multiply(const TConstant& constant);
  bool DivideConstantLeft(const TConstant& constant);
  bool Power(const TConstant& constant);

  bool FArgIsComplex = false;
  // Where the operands' code starts: a folded right operand is inserted here, and Drop cuts the
  // code back to here.
  std::int32_t FByteCodePos;
  const TBinaryOperatorExpression* FExpression = nullptr;
  TByteCodeGenerator& FGenerator;
  // A null pointer means that the operand has produced code instead of folding.
  // GenerateBinaryOperator folds two constants itself, so at most one of these is set when Compile
  // starts.
  TByteCodeGenerator::TConstantPtr FLeft, FRight;
  TVariableType FOtherType = tyUnknown;  // of the operand that produced code
  TVariableType FType = tyUnknown;       // of the result
};

// Takes over the folded operand, tries a cheaper form for it and otherwise falls back to Plain.
// The result is on the stack in either case, so the return value is null.
TByteCodeGenerator::TConstantPtr TBinOpGenerator::Compile(const TBinaryOperatorExpression& e, TVariableType type,
                                                          TByteCodeGenerator::TConstantPtr left,
                                                          TByteCodeGenerator::TConstantPtr right) {
  FExpression = &e;
  FType = type;
  FLeft = std::move(left);
  FRight = std::move(right);
  const TVariableType leftType = e.Left()->ReturnType(), rightType = e.Right()->ReturnType();
  // With no folded operand this is null, no reduction is tried, and FOtherType is simply the left
  // type.
  const TConstant* constant = FLeft ? FLeft.get() : FRight.get();
  FOtherType = FLeft ? rightType : leftType;
  FArgIsComplex = FOtherType == tyComplex;
  TBinaryOperator op = e.Operator();
  bool reduced = false;
  // Colour results skip the reductions and go to the plain operator.
  if (constant && type != tyColor) {
    if (op == boMultiply) {
      reduced = Multiply(*constant);
    } else if (op == boDivide && FLeft) {
      reduced = DivideConstantLeft(*constant);
    } else if (op == boDivide) {
      // x / c as x * (1 / c), the reciprocal folded as the run time computes it
      FRight = FGenerator.FEvaluator->PerformFunction(fnRecip, [&] {
        // The argument list is built in place because its elements are unique pointers, which can
        // be moved but not copied from an initializer list. The move empties FRight and leaves
        // constant pointing at an object handed away, so constant must not be used after this
        // point.
        std::vector<TByteCodeGenerator::TConstantPtr> arguments;
        arguments.push_back(std::move(FRight));
        return arguments;
      }(), rightType);
      // The reductions have been passed by now, so the multiplication goes straight to Plain: x /
      // 4 ends as x * 0.25.
      op = boMultiply;
    } else if (op == boPower && FRight) {
      reduced = Power(*constant);
    }
  }
  if (!reduced) Plain(op, leftType, rightType);
  return nullptr;
}

// The operator expects the right operand below the left one. A folded right operand therefore has
// to go in front of the left operand's finished code, while a folded left operand is simply pushed
// last. For x - 3 the code becomes push 3, push x, subtract; for 3 - x it becomes push x, push 3,
// subtract.
void TBinOpGenerator::Plain(TBinaryOperator op, TVariableType leftType, TVariableType rightType) {
  if (FRight) {
    Code().BeginInsert(FByteCodePos);
    FGenerator.PushConstant(std::move(FRight));
    Code().EndInsert();
  }
  if (FLeft) FGenerator.PushConstant(std::move(FLeft));
  Code().AddBinaryOperator(op, leftType, rightType, FType);
}

// Cuts the code back to where the operands began, so nothing of the other operand is executed. The
// replacement has the type of the result and not that of the operand: a float x times a complex 0
// leaves a complex 0.
void TBinOpGenerator::Drop(int value) {
  Code().Truncate(FByteCodePos);
  FGenerator.PushConstant(CreateTypedConstant(FType, *FGenerator.FContext.GetFloatConfig(), value));
}

void TBinOpGenerator::Function(TUserFunction function, TVariableType argumentType, TVariableType returnType) {
  Code().AddFunction(function, 1, argumentType, returnType);
}

// Widens the float on top of the stack to complex and records the new operand type, so that the
// instruction that follows is emitted for a complex operand.
void TBinOpGenerator::ToComplex() {
  Function(fnToComplex, tyFloat, tyComplex);
  FArgIsComplex = true;
  FOtherType = tyComplex;
}

// Serves a constant on either side, since the order of the factors does not matter. The other
// operand is already on the stack, so each case only adds what turns it into the product.
bool TBinOpGenerator::Multiply(const TConstant& constant) {
  const TConstantClass c = ClassOf(constant);
  const TVariableType type = FType;
  // A float times a complex constant must leave a complex value. Without this conversion the case
  // for 1 would leave a bare float where a complex is expected. The cases for i and -i need no
  // such step, as their functions are emitted with the operand type and the result type given
  // separately.
  if (FOtherType == tyFloat && type == tyComplex && (c == ccOne || c == ccMinusOne || c == ccTwo)) ToComplex();
  switch (c) {
    case ccZero: Drop(0); return true;
    // The operand's own code already leaves the product.
    case ccOne: return true;
    case ccMinusOne: Code().AddUnaryOperator(uoNegate, FOtherType, type); return true;
    case ccI: Function(fnMul_i, FOtherType, type); return true;
    case ccMinusI: Function(fnMul_mi, FOtherType, type); return true;
    case ccTwo: Function(fnMul2, FOtherType, type); return true;
    default: return false;
  }
}

// Handles c / x for c of 0, 1 and -1: 0 / x drops x and pushes 0, 1 / x becomes a reciprocal, and
// -1 / x a reciprocal followed by a negation. Any other numerator, such as 2 / x, keeps the plain
// division.
bool TBinOpGenerator::DivideConstantLeft(const TConstant& constant) {
  const TConstantClass c = ClassOf(constant);
  const TVariableType type = FType;
  // With a complex numerator and a float divisor, the divisor is widened first so that the
  // reciprocal is taken in complex arithmetic.
  if (FOtherType == tyFloat && constant.Specifier() == tyComplex && (c == ccOne || c == ccMinusOne)) ToComplex();
  switch (c) {
    case ccZero: Drop(0); return true;
    case ccOne: Function(fnRecip, FOtherType, type); return true;
    case ccMinusOne:
      Function(fnRecip, FOtherType, type);
      Code().AddUnaryOperator(uoNegate, type, type);
      return true;
    default: return false;
  }
}

// Looks at a constant exponent only; a constant base such as 2 ^ x never gets here. Exponents from
// -1 to 4 are replaced, so x ^ 3 costs one fnPow3 and x ^ 0 becomes the constant 1 without
// evaluating x. An exponent like 0.5 falls into ccOther and keeps the general power.
bool TBinOpGenerator::Power(const TConstant& constant) {
  const TVariableType type = FType;
  switch (ClassOf(constant)) {
    case ccZero: Drop(1); return true;
    case ccOne: return true;
    case ccMinusOne: Function(fnRecip, FOtherType, type); return true;
    case ccTwo: Function(fnSqr, FOtherType, type); return true;
    case ccThree: Function(fnPow3, FOtherType, type); return true;
    case ccFour: Function(fnPow4, FOtherType, type); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------------------------

TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateExpression(const TExpression& e, bool wantResult) {
  // A non-null return is the folded value, which is not on the stack: the caller must push it,
  // fold it further or discard it. A null return means that the value, if the expression has one,
  // has been left on the stack by the emitted code. A caller that just needs the value on the
  // stack uses PushExpression.
  TConstantPtr result;
  // Cleared by the cases that have already taken care of the stack themselves, so that the discard
  // at the end does not pop a value that was never left.
  bool leavesValue = true;
  switch (e.Specifier()) {
    case esLiteral:
      result = CreateLiteralConstant(static_cast<const TLiteralExpression&>(e), *FContext.GetFloatConfig());
      break;
    case esParameter:
      result = GenerateParameter(static_cast<const TParameterExpression&>(e).Identifier());
      break;
    case esUserFunction: {
      const auto& call = static_cast<const TUserFunctionExpression&>(e);
      TParamList& params = *FContext.GetParams();
      // The function the user selected is looked up now and compiled like a direct call of it, so
      // the generated code holds no trace of the parameter. Another selection needs the code to be
      // generated again.
      const int index = params.Find(call.Identifier(), {pcFunction});
      if (index < 0) throw EInternalCompilerError("No function parameter " + call.Identifier() + ".");
      result = GenerateBuiltIn(static_cast<TFuncParam&>(params.GetParam(index)).FunctionValue(), call);
      break;
    }
    case esPredefined: {
      const auto& p = static_cast<const TPredefinedExpression&>(e);
      result = GeneratePredefined(p.Predefined(), p.ReturnType(), moPush);
      break;
    }
    case esUnaryOperator: {
      const auto& u = static_cast<const TUnaryOperatorExpression&>(e);
      // Below a not, the outcomes trade places: where the argument is true, the whole is false. In
      // !(a && b) a false a must jump to the true label of the surrounding construct, which the
      // exchange arranges. The second exchange puts the labels back for whatever is generated
      // next.
      if (u.Operator() == uoBoolNot) std::swap(FBoolLabels.Label[0], FBoolLabels.Label[1]);
      TConstantPtr argument = GenerateExpression(*u.Argument(), true);
      if (u.Operator() == uoBoolNot) std::swap(FBoolLabels.Label[0], FBoolLabels.Label[1]);
      if (argument)
        result = FEvaluator->PerformUnaryOperator(u.Operator(), std::move(argument), u.ReturnType());
      else
        FByteCode->AddUnaryOperator(u.Operator(), u.Argument()->ReturnType(), u.ReturnType());
      break;
    }
    case esBinaryOperator: {
      const auto& b = static_cast<const TBinaryOperatorExpression&>(e);
      switch (b.Operator()) {
        case boAssign:
          result = GenerateAssignment(b, wantResult);
          // GenerateAssignment picks a storing instruction that keeps or removes the value as
          // wanted, so no separate pop may follow.
          leavesValue = wantResult;
          break;
        case boBoolAnd:
        case boBoolOr:
          result = GenerateShortCircuit(b);
          break;
        case boMember:
          result = GenerateMember(b);
          break;
        case boSequence:
          // The left side runs for its effects only and leaves the stack as it was; the sequence
          // has the value of the right side.
          GenerateExpression(*b.Left(), false);
          result = GenerateExpression(*b.Right(), true);
          break;
        default:
          result = GenerateBinaryOperator(b);
      }
      break;
    }
    case esBuiltInFunction: {
      const auto& f = static_cast<const TBuiltInFunctionExpression&>(e);
      if (f.FunctionValue() == fnPrint) {
        GeneratePrint(f);
        leavesValue = false;
      } else if (f.FunctionValue() == fnSelect) {
        result = GenerateSelect(f);
      } else {
        result = GenerateBuiltIn(f.FunctionValue(), f);
      }
      break;
    }
    case esKeyword:
      // Other keywords produce no code here.
      if (static_cast<const TKeywordExpression&>(e).Keyword() == kwThis) FByteCode->AddPushThis();
      break;
    case esFunctionCall:
      GenerateCall(static_cast<const TFunctionCallExpression&>(e), {});
      break;
    case esNew:
      GenerateNew(static_cast<const TNewExpression&>(e));
      break;
    case esCast:
      GenerateCast(static_cast<const TCastExpression&>(e));
      break;
    case esIsClass:
      result = GenerateIsClass(static_cast<const TIsClassExpression&>(e));
      break;
    case esStorage:
      GenerateStorage(static_cast<const TStorageExpression&>(e), moPush);
      break;
    default:
      break;
  }
  // An unwanted value must not stay behind, or the stack would grow with each execution of the
  // statement. A folded value has no code and is just released, while a computed one gets a pop of
  // its type. Expressions without a value, such as a call that returns nothing, need neither.
  if (!wantResult && leavesValue && ValueType(e) != tyUnknown) {
    if (result)
      result.reset();
    else
      FByteCode->AddPop(e.ReturnType());
  }
  return result;
}

TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateCondition(const TExpression& e, std::int32_t trueLabel,
                                                                       std::int32_t falseLabel) {
  // The labels are indexed by outcome, 0 for false and 1 for true. They only offer and/or
  // operators inside the condition a direct way out; the value of the condition still comes back
  // folded or on the stack, and the caller has to test it and define both labels. The previous
  // labels return even when generation throws.
  const TBoolLabels saved = FBoolLabels;
  FBoolLabels.Label[0] = falseLabel;
  FBoolLabels.Label[1] = trueLabel;
  TScopeExit restore([&] { FBoolLabels = saved; });
  return GenerateExpression(e, true);
}

// Puts the value on the stack whether or not it folded.
void TByteCodeGenerator::PushExpression(const TExpression& e) {
  if (TConstantPtr value = GenerateExpression(e, true)) PushConstant(std::move(value));
}

void TByteCodeGenerator::PushConstant(TConstantPtr constant) {
  switch (constant->Specifier()) {
    case tyComplex:
    case tyFloat:
    case tyColor: {
      // Numbers and colours live in the constant pool, and the code holds the address of the slot.
      // The pool must therefore outlast the generated code and must not move its slots.
      const void* slot = FContext.GetConstantAllocator()->AllocateConstant(*constant);
      FByteCode->AddPush(constant->Specifier(), {reinterpret_cast<std::intptr_t>(slot), msGlobalData, {}});
      break;
    }
    // Ints and bools travel inside the instruction and need no slot in the pool.
    case tyInt: FByteCode->AddPushInt(static_cast<const TIntConstant&>(*constant).Value(), tyInt); break;
    case tyBool: FByteCode->AddPushBool(static_cast<const TBoolConstant&>(*constant).Value()); break;
    default: FByteCode->AddPushNull();
  }
}

// Turns the current value of a parameter into a constant. Expressions over parameters can thus
// fold completely, and an if on a bool parameter can be decided at compile time, but a changed
// value takes effect only when the code is generated again.
TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateParameter(const std::string& name) {
  TParamList& params = *FContext.GetParams();
  const int index = params.Find(name, {pcParameter});
  if (index < 0) throw EInternalCompilerError("No parameter " + name + ".");
  TParam& param = params.GetParam(index);
  const TFloatConfiguration& config = *FContext.GetFloatConfig();
  switch (param.Specifier()) {
    case tyComplex: return CreateComplexConstantFromValue(config, static_cast<TComplexParam&>(param).Value());
    case tyFloat: return CreateFloatConstant(config, static_cast<TFloatParam&>(param).Value().Value());
    case tyInt: return std::make_unique<TIntConstant>(static_cast<TIntParam&>(param).Value().Value());
    // The stored value is an integer; comparing it with 0 keeps the constant a proper true or
    // false.
    case tyBool: return std::make_unique<TBoolConstant>(static_cast<TBoolParam&>(param).Value().Value() != 0);
    case tyColor:
      return std::make_unique<TColorConstant>(RGBAToFloatColor(static_cast<TColorParam&>(param).Value().Value()));
    default: return nullptr;
  }
}

TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GeneratePredefined(TPredefined predefined, TVariableType type,
                                                                        TByteCodeMemOp memOp) {
  const TFloatConfiguration& config = *FContext.GetFloatConfig();
  // Only a read may be replaced by a constant. A store or a reference needs an address and goes on
  // to the memory location below, as does a symbol that has no case in the switch.
  if (memOp == moPush && FSource->Configuration && FSource->Configuration->IsPredefinedConstant(predefined)) {
    TFormulaConstants& constants = *FContext.GetConstants();
    const bool huge = config.Precision() == fpHuge;
    switch (predefined) {
      case prePi: {
        // Double and extended precision take this literal. Arbitrary precision computes pi to the
        // configured number of decimals, because a converted literal would be exact to about 16
        // digits only. The same division holds for e below.
        if (!huge) return CreateTypedConstant(tyFloat, config, 3.141592653589793);
        auto pi = std::make_unique<THugeFloatConstant>(config.Decimals());
        pi->Value().AssignPi();
        return pi;
      }
      case preE: {
        if (!huge) return CreateTypedConstant(tyFloat, config, std::exp(1.0));
        auto e = std::make_unique<THugeFloatConstant>(config.Decimals());
        e->Value().AssignE();
        return e;
      }
      case preMaxIter: return std::make_unique<TIntConstant>(constants.MaxIter());
      // An image of 640 by 480 gives the complex constant (640, 480).
      case preScreenMax: return ComplexOf(config, constants.Width(), constants.Height());
      case preWidth: return std::make_unique<TIntConstant>(constants.Width());
      case preHeight: return std::make_unique<TIntConstant>(constants.Height());
      case preCenter: return CreateComplexConstantFromValue(config, constants.Center());
      case preMagn: return CreateFloatConstant(config, constants.Magnification().Value());
      case preAngle: return CreateFloatConstant(config, constants.Angle().Value());
      case preStretch: return CreateFloatConstant(config, constants.Stretch().Value());
      case preSkew: return CreateFloatConstant(config, constants.Skew().Value());
      case preRandomRange: return CreateTypedConstant(tyFloat, config, 2147483648.0L);
      case preCalculationPurpose: return std::make_unique<TIntConstant>(constants.CalculationPurpose());
      default: break;
    }
  }
  TMemoryLocation location = PredefinedLocation(predefined);
  if (predefined == preZ && FIsZIndirect) {
    // Perturbation sections reach z through the record's pointer to the current orbit entry.
    FByteCode->AddPush(tyPointer, RecordField(offsetof(TCommonFractalVars, PerturbOrbitEntry)));
    // The instruction now finds its address in the pointer just pushed, hence offset 0. In an
    // assignment the value was pushed earlier and lies beneath that pointer.
    location = {0, msIndirect, {}};
  }
  FByteCode->AddMemOp(memOp, type, location);
  return nullptr;
}

// Fields that do not depend on the precision are resolved first, with their offsets in
// TCommonFractalVars. These offsets hold for the three records only as long as each of them begins
// with the common part.
TMemoryLocation TByteCodeGenerator::PredefinedLocation(TPredefined predefined) {
  switch (predefined) {
    case preNumIter: return RecordField(offsetof(TCommonFractalVars, NumIter));
    case preWhiteSq: return RecordField(offsetof(TCommonFractalVars, WhiteSq));
    case preX: return RecordField(offsetof(TCommonFractalVars, X));
    case preY: return RecordField(offsetof(TCommonFractalVars, Y));
    case preSolid: return RecordField(offsetof(TCommonFractalVars, Solid));
    case preColor: return RecordField(offsetof(TCommonFractalVars, Color));
    default: break;
  }
  switch (FContext.GetFloatConfig()->Precision()) {
    case fpDouble: return BinaryFloatField<TDoubleFractalVars>(predefined);
    case fpExtended: return BinaryFloatField<TExtendedFractalVars>(predefined);
    default:
      switch (predefined) {
        // For the complex symbols this is the field of the real part.
        case prePixel: return RecordField(offsetof(THugeFractalVars, PixelR));
        case preRandom: return RecordField(offsetof(THugeFractalVars, RandR));
        case preScreenPixel: return RecordField(offsetof(THugeFractalVars, ScreenPixelR));
        case preIndex: return RecordField(offsetof(THugeFractalVars, Index));
        case preZ: case preDZ: case preDPixel: return RecordField(offsetof(THugeFractalVars, ZR));
        default: return RecordField(0);
      }
  }
}

// Chooses the layout that owns the variable: that of the object's class for a field reached
// through an object, that of the current function for its locals, and the entry's instance layout
// for the rest. A local variable outside a function therefore lives in the instance data.
TStorageAllocator& TByteCodeGenerator::VariableAllocator(const TStorageExpression& e) {
  if (e.ClassIndex() >= 0) return *ClassContext(e.ClassIndex()).GetInstanceAllocator();
  if (e.Storage()->Scope() == vsLocal && FFunctionAllocator) return *FFunctionAllocator;
  return *FContext.GetInstanceAllocator();
}

TMemoryLocation TByteCodeGenerator::VariableBase(const TStorageExpression& e) {
  const TVariableStorage& v = *e.Storage();
  // A field of another object: through the object on the stack, at its class's layout.
  if (e.ClassIndex() >= 0) {
    return {static_cast<std::intptr_t>(VariableAllocator(e).GetVariableOffset(v.Index())), msIndirect, {}};
  }
  // This test has to agree with the one in VariableAllocator, since an offset from one layout
  // means nothing in the other's segment.
  const bool local = v.Scope() == vsLocal && FFunctionAllocator;
  const std::int64_t offset = VariableAllocator(e).GetVariableOffset(v.Index());
  return {static_cast<std::intptr_t>(offset), local ? msLocalData : msInstanceData, {}};
}

// Emits memOp, be it a push, a store or a reference, for a variable or an array element. An
// element's position is split into a part known now, which ends up in the offset of the
// instruction, and a part computed at run time, which is kept on the stack.
void TByteCodeGenerator::GenerateStorage(const TStorageExpression& e, TByteCodeMemOp memOp) {
  const TVariableStorage& v = *e.Storage();
  TStorageAllocator& allocator = VariableAllocator(e);
  TMemoryLocation location = VariableBase(e);
  const bool dynamic = v.Flags().Contains(vfDynamicArray);
  const int indexCount = e.Count();
  // Here the variable's slot holds an address, not the data. Loading it first makes the access
  // that follows relative to that pointer.
  if (v.Flags().Contains(vfByReference) || (dynamic && indexCount > 0)) {
    FByteCode->AddPush(tyPointer, location);
    location = {0, msIndirect, {}};
  }
  if (indexCount == 0) {
    // An array named without an index can't be pushed as a value, so its address is taken whatever
    // memOp asks for.
    FByteCode->AddMemOp(v.DimensionCount() > 0 ? moPushRef : memOp, e.ReturnType(), location);
    return;
  }

  const TVariableType indexType = allocator.IsLargeVariable(v.Index()) ? tyInt64 : tyInt;
  // Takes the indices from last to first, the last dimension being contiguous, with stride the
  // number of elements that one step of the current index skips. For a[i, 2] in a 3 by 4 array,
  // the index 2 makes constantPart 2 and stride 4; then i is multiplied by 4 and stride ends at
  // 12, the size of the whole array. The element is i * 4 + 2.
  std::int64_t stride = 1, constantPart = 0;
  bool indexOnStack = false;
  for (int i = indexCount - 1; i >= 0; --i) {
    TConstantPtr index = GenerateExpression(*e.GetArgument(i), true);
    if (index) {
      constantPart += stride * static_cast<const TIntConstant&>(*index).Value();
    } else {
      if (stride > 1) {
        FByteCode->AddPushInt(static_cast<std::intptr_t>(stride), indexType);
        FByteCode->AddBinaryOperator(boMultiply, indexType, indexType, indexType);
      }
      // From the second computed index on, each is added to the sum so far, so a single index
      // value remains on the stack however many dimensions there are.
      if (indexOnStack) FByteCode->AddBinaryOperator(boAdd, indexType, indexType, indexType);
      indexOnStack = true;
      location.Access.Include(maIndexed);
    }
    // A dynamic array has no dimensions fixed at compile time, so its stride stays 1.
    if (!dynamic) stride *= allocator.GetVariableDimension(v.Index(), i);
  }
  const TCodePosition firstIndex = e.GetArgument(0)->Position();
  if (dynamic) {
    // The length is known only at run time, so the check needs the complete index on the stack. A
    // constant index is pushed for it too, even when it is 0.
    if (constantPart != 0 || !indexOnStack) {
      FByteCode->AddPushInt(static_cast<std::intptr_t>(constantPart), indexType);
      if (indexOnStack) FByteCode->AddBinaryOperator(boAdd, indexType, indexType, indexType);
    }
    // The constant is part of the index on the stack now and must not be added to the offset again
    // at the end.
    constantPart = 0;
    indexOnStack = true;
    location.Access.Include(maIndexed);
    FByteCode->AddCheckArrayBounds(-1, firstIndex, FDebugMode);
  } else {
    // After the loop stride is the element count of the array. In an array of 12 elements, a
    // constant index of 12 or -1 is reported in debug mode, and in either mode element 0 is used
    // in its place.
    if (constantPart < 0 || constantPart >= stride) {
      if (FDebugMode) FByteCode->AddReportRunTimeError(TRunTimeError::reArrayIndexOutOfBounds, firstIndex);
      constantPart = 0;
    }
    // The constant part is not in the index on the stack, so the limit shrinks by it. In the 3 by
    // 4 example the limit is 12 - 2 = 10: i = 2 gives 8, below the limit, and i = 3 gives 12,
    // beyond it.
    if (indexOnStack)
      FByteCode->AddCheckArrayBounds(static_cast<std::int32_t>(stride - constantPart), firstIndex, FDebugMode);
  }
  const std::int32_t elementSize = FContext.GetFloatConfig()->DataTypeSize(e.ReturnType());
  // Turns the element index into a byte offset; elements of one byte need no scaling.
  if (indexOnStack && elementSize > 1) {
    FByteCode->AddPushInt(elementSize, indexType);
    FByteCode->AddBinaryOperator(boMultiply, indexType, indexType, indexType);
  }
  // The known part costs nothing at run time: with elements of 16 bytes, a constant part of 2 adds
  // 32 to the offset.
  location.Offset += static_cast<std::intptr_t>(constantPart * elementSize);
  FByteCode->AddMemOp(memOp, e.ReturnType(), location);
}

TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateAssignment(const TBinaryOperatorExpression& e,
                                                                        bool wantResult) {
  const TExpression& destination = *e.Left();
  if (destination.ReturnType() == tyArray) {
    // a = b = c: the inner assignment first, then the innermost source goes into a as well
    const TExpression* source = e.Right();
    while (source->Specifier() == esBinaryOperator &&
           static_cast<const TBinaryOperatorExpression*>(source)->Operator() == boAssign) {
      source = static_cast<const TBinaryOperatorExpression*>(source)->Right();
    }
    if (source != e.Right()) GenerateExpression(*e.Right(), false);
    CopyArray(e, destination, *source);
    return nullptr;
  }
  // The value goes first, so that any pointer or index the destination needs lies above it when
  // the store executes. moSaveTop keeps the value on the stack for an enclosing expression, as for
  // the inner assignment in x = y = 3, and moPop removes it. An assignment never folds, not even
  // with a constant on its right.
  PushExpression(*e.Right());
  const TByteCodeMemOp memOp = wantResult ? moSaveTop : moPop;
  switch (destination.Specifier()) {
    case esPredefined: {
      const auto& p = static_cast<const TPredefinedExpression&>(destination);
      GeneratePredefined(p.Predefined(), p.ReturnType(), memOp);
      break;
    }
    case esStorage:
      GenerateStorage(static_cast<const TStorageExpression&>(destination), memOp);
      break;
    case esBinaryOperator: {
      // o.x = value: the object, then the field stored through it
      const auto& member = static_cast<const TBinaryOperatorExpression&>(destination);
      PushExpression(*member.Left());
      GenerateStorage(static_cast<const TStorageExpression&>(*member.Right()), memOp);
      break;
    }
    default:
      throw EInternalCompilerError("An assignment has no storage to go to.");
  }
  return nullptr;
}

void TByteCodeGenerator::CopyArray(const TBinaryOperatorExpression& e, const TExpression& destination,
                                   const TExpression& source) {
  // Array contents are copied only between two plain array variables. Any other kind of operand
  // leaves a null pointer here and ends in the incompatible branch.
  const auto* to = destination.Specifier() == esStorage ? &static_cast<const TStorageExpression&>(destination) : nullptr;
  const auto* from = source.Specifier() == esStorage ? &static_cast<const TStorageExpression&>(source) : nullptr;
  bool compatible = to && from && source.ReturnType() == tyArray;
  if (compatible) {
    const TVariableStorage &a = *to->Storage(), &b = *from->Storage();
    compatible = a.DimensionCount() == b.DimensionCount() && a.VariableType() == b.VariableType() &&
                 !a.Flags().Contains(vfDynamicArray) && !b.Flags().Contains(vfDynamicArray);
    // Each dimension must agree, not just the total: a 3 by 4 array does not go into a 4 by 3 one,
    // though both hold 12 elements.
    for (int d = 0; compatible && d < a.DimensionCount(); ++d) {
      compatible = VariableAllocator(*to).GetVariableDimension(a.Index(), d) ==
                   VariableAllocator(*from).GetVariableDimension(b.Index(), d);
    }
  }
  if (!compatible) {
    // Nothing is copied between arrays that do not match; debug mode also reports the error at run
    // time.
    if (FDebugMode) FByteCode->AddReportRunTimeError(TRunTimeError::reIncompatibleArrays, e.Position());
    return;
  }
  const TVariableStorage& variable = *to->Storage();
  const std::int64_t count = VariableAllocator(*to).GetVariableStorageCount(variable.Index());
  // The copy instructions take both addresses from the stack, the destination on top.
  GenerateStorage(*from, moPushRef);
  GenerateStorage(*to, moPushRef);
  switch (variable.VariableType()) {
    // AddFloatCopy counts floats, so a complex element counts twice and 10 complex elements make
    // 20. AddMemCopy below counts bytes.
    case tyComplex: FByteCode->AddFloatCopy(static_cast<std::intptr_t>(2 * count)); break;
    case tyFloat: FByteCode->AddFloatCopy(static_cast<std::intptr_t>(count)); break;
    default:
      FByteCode->AddMemCopy(
          static_cast<std::intptr_t>(count * FContext.GetFloatConfig()->DataTypeSize(variable.StorageType())));
  }
}

TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateShortCircuit(const TBinaryOperatorExpression& e) {
  const bool shortValue = e.Operator() == boBoolOr;  // the outcome that makes the right operand unnecessary
  TByteCodeList& code = *FByteCode;
  const TBoolLabels outer = FBoolLabels;
  const std::int32_t rightLabel = code.RegisterLabel();
  // An enclosing condition may already have a label for the short outcome. Jumping straight there
  // saves producing a bool only to test it again.
  const bool enclosed = outer.Label[shortValue] != kNoLabel;
  const std::int32_t shortLabel = enclosed ? outer.Label[shortValue] : code.RegisterLabel();

  // Applies while the left operand is generated: its short outcome decides the whole, and its
  // other outcome continues with the right operand. In (a && b) || c a false a thus jumps directly
  // to the code of c. The right operand is generated under the outer labels again, as its value is
  // the value of the whole.
  FBoolLabels.Label[shortValue] = shortLabel;
  FBoolLabels.Label[!shortValue] = rightLabel;
  TConstantPtr left;
  {
    TScopeExit restore([&] { FBoolLabels = outer; });
    left = GenerateExpression(*e.Left(), true);
  }
  if (left) {
    // A constant on the left leaves no code: false && b is false without generating b, and true &&
    // b is just b.
    if (static_cast<const TBoolConstant&>(*left).Value() == shortValue) return left;
    return GenerateExpression(*e.Right(), true);
  }
  // The jump consumes the left value. An or leaves on true and an and leaves on false; in the
  // other case control falls through to the right operand.
  if (shortValue)
    code.AddConditionalJump(shortLabel, kNoLabel);
  else
    code.AddConditionalJump(kNoLabel, shortLabel);
  code.DefineLabel(rightLabel);
  PushExpression(*e.Right());
  if (enclosed) return nullptr;  // the construct around consumes the value
  // With no enclosing label both paths have to meet with one bool on the stack. For x = a || b the
  // code is: push a, jump to short if true, push b, jump to join; short: push true; join.
  const std::int32_t joinLabel = code.RegisterLabel();
  code.AddJump(joinLabel);
  code.DefineLabel(shortLabel);
  code.AddPushBool(shortValue);
  code.DefineLabel(joinLabel);
  return nullptr;
}

// Arithmetic that the checker types bool (true + true) works on the operands as ints; the result is normalised
// to 0 or 1 (value <> 0), so that a bool never holds another value.
TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateBinaryOperator(const TBinaryOperatorExpression& e) {
  const TBinaryOperator op = e.Operator();
  const bool boolArithmetic =
      e.ReturnType() == tyBool && (op == boAdd || op == boSubtract || op == boMultiply || op == boDivide);
  const TVariableType type = boolArithmetic ? tyInt : e.ReturnType();
  // Has to stand before the two calls below, as its constructor records where the operands' code
  // begins.
  TBinOpGenerator binOp(*this);
  // Right before left, so that the left operand ends on top of the stack, as Plain expects.
  TConstantPtr right = GenerateExpression(*e.Right(), true);
  TConstantPtr left = GenerateExpression(*e.Left(), true);
  TConstantPtr result = left && right ? FEvaluator->PerformBinaryOperator(op, std::move(left), std::move(right), type)
                                      : binOp.Compile(e, type, std::move(left), std::move(right));
  if (!boolArithmetic) return result;
  // The folded case: true + true gives the int 2, and 2 <> 0 gives true.
  if (result) return FEvaluator->PerformBinaryOperator(boBoolNotEqual, std::move(result), std::make_unique<TIntConstant>(0), tyBool);
  // The same test at run time, on the int the operator has just left on the stack.
  FByteCode->AddPushInt(0, tyInt);
  FByteCode->AddBinaryOperator(boBoolNotEqual, tyInt, tyInt, tyBool);
  return nullptr;
}

// Reads one half of a complex variable directly from memory as a float, which spares loading both
// halves and calling a function. The imaginary part lies one float size behind the real part.
// Where it returns false it has emitted nothing, so the caller can go on with the general way.
bool TByteCodeGenerator::PushFloatPart(const TExpression& argument, bool imaginary) {
  const std::intptr_t part = imaginary ? FContext.GetFloatConfig()->Size() : 0;
  if (argument.Specifier() == esStorage) {
    const auto& s = static_cast<const TStorageExpression&>(argument);
    if (s.Count() > 0 || s.Storage()->DimensionCount() > 0) return false;
    TMemoryLocation location = VariableBase(s);
    if (s.Storage()->Flags().Contains(vfByReference)) {
      FByteCode->AddPush(tyPointer, location);
      location = {0, msIndirect, {}};
    }
    location.Offset += part;
    FByteCode->AddPush(tyFloat, location);
    return true;
  }
  if (argument.Specifier() == esPredefined) {
    const TPredefined p = static_cast<const TPredefinedExpression&>(argument).Predefined();
    // A predefined constant is left to the general way, where it can fold. An indirect z is not in
    // the record but behind the orbit pointer, so an offset into the record would not reach it.
    if ((FSource->Configuration && FSource->Configuration->IsPredefinedConstant(p)) || (p == preZ && FIsZIndirect))
      return false;
    TMemoryLocation location = PredefinedLocation(p);
    location.Offset += part;
    FByteCode->AddPush(tyFloat, location);
    return true;
  }
  return false;
}

TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateBuiltIn(TUserFunction function,
                                                                     const TCompoundExpression& e) {
  const int count = e.Count();
  // ident (and srand, its other name) is its argument: no code of its own.
  if (function == fnIdent && count == 1) return GenerateExpression(*e.GetArgument(0), true);
  if ((function == fnReal || function == fnImag) && count == 1 && PushFloatPart(*e.GetArgument(0), function == fnImag))
    return nullptr;
  if (function == fnLength) {
    // Three steps lead to the length: the address of the array variable, the data pointer stored
    // there, and the int that lies 4 bytes ahead of the first element.
    GenerateStorage(static_cast<const TStorageExpression&>(*e.GetArgument(0)), moPushRef);
    FByteCode->AddPush(tyPointer, {0, msIndirect, {}});
    FByteCode->AddPush(tyInt, {-4, msIndirect, {}});
    return nullptr;
  }
  if (function == fnSetLength) {
    const auto& array = static_cast<const TStorageExpression&>(*e.GetArgument(0));
    // The stack receives the new length, then the storage type of the elements as an int, then the
    // reference to the array on top.
    PushExpression(*e.GetArgument(1));
    FByteCode->AddPushInt(
        static_cast<std::intptr_t>(FContext.GetFloatConfig()->DataStorageType(array.Storage()->VariableType())), tyInt);
    GenerateStorage(array, moPushRef);
    FByteCode->AddFunction(fnSetLength, 2, tyArray, tyUnknown);
    return nullptr;
  }

  // Arguments are generated from last to first so that the first ends on top. Constants are held
  // back as long as nothing has been emitted, because if all of them fold the function can be
  // evaluated now without code.
  const std::int32_t start = FByteCode->Count();
  std::vector<TConstantPtr> folded(static_cast<std::size_t>(count));
  bool allFolded = true;
  for (int i = count - 1; i >= 0; --i) {
    TConstantPtr value = GenerateExpression(*e.GetArgument(i), true);
    // Once code has been emitted, a constant must be pushed at its turn to keep the order.
    if (value && !allFolded) {
      PushConstant(std::move(value));
    } else if (value) {
      folded[static_cast<std::size_t>(i)] = std::move(value);
    } else if (allFolded) {
      // The later arguments folded: they go below this one's code, the last argument lowest.
      allFolded = false;
      // In f(x, 2, 3) the values 3 and 2 are waiting when x produces code. Inserting them at start
      // gives push 3, push 2, push x.
      FByteCode->BeginInsert(start);
      for (int k = count - 1; k > i; --k) PushConstant(std::move(folded[static_cast<std::size_t>(k)]));
      FByteCode->EndInsert();
    }
  }
  const TVariableType firstType = count > 0 ? e.GetArgument(0)->ReturnType() : tyUnknown;
  // fnGradient is called at run time even when its arguments are all constants; they are then
  // pushed below, last to first.
  if (allFolded && function != fnGradient) {
    return FEvaluator->PerformFunction(function, std::move(folded), e.ReturnType());
  }
  if (allFolded)
    for (int k = count - 1; k >= 0; --k) PushConstant(std::move(folded[static_cast<std::size_t>(k)]));
  FByteCode->AddFunction(function, count, firstType, e.ReturnType());
  return nullptr;
}

void TByteCodeGenerator::GeneratePrint(const TCompoundExpression& e) {
  // Without debug mode no code is generated at all, so the arguments are not evaluated either.
  if (!FDebugMode) return;
  for (int i = 0; i < e.Count(); ++i) {
    const TExpression& argument = *e.GetArgument(i);
    TVariableType type = tyString;
    if (argument.Specifier() == esString) {
      FByteCode->AddPushString(static_cast<const TStringExpression&>(argument).Text().c_str());
    } else {
      PushExpression(argument);
      type = argument.ReturnType();
    }
    // Each argument is printed by a call of its own, which is why they are taken from first to
    // last, unlike the arguments of other functions.
    FByteCode->AddFunction(fnPrint, 1, type, tyUnknown);
  }
  FByteCode->AddPrintEnd(FStatement ? FStatement->Position() : e.Position());
}

TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateSelect(const TCompoundExpression& e) {
  TByteCodeList& code = *FByteCode;
  const std::int32_t trueLabel = code.RegisterLabel();
  const std::int32_t falseLabel = code.RegisterLabel();
  TConstantPtr condition = GenerateCondition(*e.GetArgument(0), trueLabel, falseLabel);
  // A constant condition selects its branch now, and the other branch produces no code.
  if (condition) {
    PushExpression(*e.GetArgument(static_cast<const TBoolConstant&>(*condition).Value() ? 1 : 2));
    return nullptr;
  }
  // Falls through to the first value when the condition is true. The true label is there for an or
  // inside the condition, which can jump to it without leaving a bool. Each branch pushes one
  // value, so the stack has the same depth at the join.
  code.AddConditionalJump(kNoLabel, falseLabel);
  code.DefineLabel(trueLabel);
  PushExpression(*e.GetArgument(1));
  const std::int32_t joinLabel = code.RegisterLabel();
  code.AddJump(joinLabel);
  code.DefineLabel(falseLabel);
  PushExpression(*e.GetArgument(2));
  code.DefineLabel(joinLabel);
  return nullptr;
}

void TByteCodeGenerator::GenerateCall(const TFunctionCallExpression& e, TByteCodeCallFlags flags) {
  TFunctionDeclaration& decl = *e.Decl();
  // A user constructor called inside its own class or entry runs as a plain call on this object; a method of
  // another class runs on the object that the member access pushed.
  if (e.ClassIndex() < 0 && decl.Flags().Contains(ffUserConstructor) && !flags.Contains(cfUserConstructor))
    flags.Include(cfStatic);
  // A call on another class takes its this pointer from the object pushed before the arguments; a
  // static call does not.
  if (e.ClassIndex() >= 0 && !flags.Contains(cfStatic)) flags.Include(cfLoadThisPtr);
  ICodeLinkContext* context = e.ClassIndex() >= 0 ? &ClassContext(e.ClassIndex()) : &FContext;
  // Temporaries go where the running code keeps its variables: in the function's local data, or in
  // the instance data outside a function.
  TStorageAllocator& scope = FFunctionAllocator ? *FFunctionAllocator : *FContext.GetInstanceAllocator();
  std::vector<std::int32_t> temporaries;
  for (int i = e.Count() - 1; i >= 0; --i) {
    const TExpression& argument = *e.GetArgument(i);
    const TVariableStorage& parameter = decl.Variables().GetVariable(i);
    // Within the loop this name hides the flags of the call, which are used again after it.
    const TVariableFlags flags = parameter.Flags();
    if (!flags.Contains(vfByReference)) {
      PushExpression(argument);
      continue;
    }
    const bool addressable =
        argument.Specifier() == esStorage ||
        (argument.Specifier() == esPredefined &&
         !(FSource->Configuration &&
           FSource->Configuration->IsPredefinedConstant(static_cast<const TPredefinedExpression&>(argument).Predefined())));
    // A by-reference parameter that is not const needs an argument that has an address, and the
    // casts below take it to be a variable or a predefined symbol.
    if (!flags.Contains(vfConst) || addressable) {
      if (argument.Specifier() == esStorage) {
        GenerateStorage(static_cast<const TStorageExpression&>(argument), moPushRef);
      } else {
        const auto& p = static_cast<const TPredefinedExpression&>(argument);
        GeneratePredefined(p.Predefined(), p.ReturnType(), moPushRef);
      }
      continue;
    }
    // A constant argument by reference: a folded value from the pool, a computed one from a temporary.
    if (TConstantPtr value = GenerateExpression(argument, true)) {
      FByteCode->AddPushPointer(FContext.GetConstantAllocator()->AllocateConstant(*value));
      continue;
    }
    // The computed value is popped into a temporary variable, and the address of that variable
    // becomes the argument.
    const std::int32_t temp = scope.AllocateTempVariable(parameter.VariableType());
    temporaries.push_back(temp);
    const TMemoryLocation location{static_cast<std::intptr_t>(scope.GetVariableOffset(temp)),
                                   FFunctionAllocator ? msLocalData : msInstanceData, {}};
    FByteCode->AddPop(parameter.VariableType(), location);
    FByteCode->AddMemOp(moPushRef, parameter.VariableType(), location);
  }
  FByteCode->AddCall(decl, context, flags);
  // Released only after the call has been emitted. A slot given back earlier could be handed to
  // another argument of the same call, which would overwrite the value before the callee reads it.
  for (std::int32_t temp : temporaries) scope.ReleaseTempVariable(temp);
}

}  // namespace zt
