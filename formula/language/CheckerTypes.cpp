// How the checker types operators and built-in functions, and the implicit conversions it inserts.

#include "formula/language/Checker.h"

#include "formula/language/ClassDeclarations.h"
#include "formula/language/ParserListener.h"

namespace zt {

namespace {

// Bool is left out on purpose: callers that also accept it test for tyBool themselves, and
// negation rejects it because of this.
bool IsNumber(TVariableType type) { return type == tyComplex || type == tyFloat || type == tyInt; }

// A built-in conversion or function over one node, typed Type.
TExpressionPtr Apply(TUserFunction function, TExpressionPtr argument, TVariableType type) {
  // The position is read before the argument moves into the new node; afterwards the pointer is
  // empty and could not be asked.
  const TCodePosition position = argument->Position();
  auto node = std::make_unique<TBuiltInFunctionExpression>(position, function, std::move(argument));
  node->SetReturnType(type);
  return node;
}

// Expression <> Zero, typed bool.
TExpressionPtr NotEqual(TExpressionPtr expression, std::unique_ptr<TLiteral> zero) {
  // As in Apply, the position is taken before the move. Both the literal and the comparison get
  // it, so errors about either point at the original expression.
  const TCodePosition position = expression->Position();
  auto literal = std::make_unique<TLiteralExpression>(position, std::move(zero));
  auto node =
      std::make_unique<TBinaryOperatorExpression>(position, boBoolNotEqual, std::move(expression), std::move(literal));
  node->SetReturnType(tyBool);
  return node;
}

std::unique_ptr<TLiteral> FloatZero() {
  auto zero = std::make_unique<TFloatLiteral>();
  zero->SetText("0");
  return zero;
}

// True only for a literal node, so a zero that sits under an operator node does not count. The
// specifier and the literal type are tested before each cast, and that order must stay.
bool IsIntLiteralZero(const TExpression& expression) {
  if (expression.Specifier() != esLiteral) return false;
  const TLiteral& literal = static_cast<const TLiteralExpression&>(expression).Literal();
  return literal.Specifier() == tyInt && static_cast<const TIntLiteral&>(literal).Value() == 0;
}

// Relies on the merge functions being one unbroken run in the enumeration, from fnMergeNormal to
// fnMergeBlue. A value inserted between them is treated as a merge function taking two colors.
bool IsMergeFunction(TUserFunction function) { return function >= fnMergeNormal && function <= fnMergeBlue; }

// How many arguments a built-in function takes; -1 for any number, 0 for a function the language cannot call.
int BuiltInArgumentCount(TUserFunction function) {
  // Tested before the switch, since the default there would otherwise give merge functions one
  // argument.
  if (IsMergeFunction(function)) return 2;
  switch (function) {
    case fnCAbs_User: case fnToInt: case fnToFloat: case fnToComplex: case fnMul2: case fnMul_i: case fnMul_mi:
    case fnPow3: case fnPow4: case fnCast:
      // Zero makes CheckBuiltInFunction raise ceInvalidArguments. Conversions such as fnToFloat
      // are in this group: ConvertTo inserts them through Apply, which does no counting.
      return 0;
    case fnPrint:
      return -1;
    case fnSetLength:
      return 2;
    case fnRGB: case fnHSL: case fnBlend: case fnCompose: case fnSelect:
      return 3;
    case fnRGBA: case fnHSLA:
      return 4;
    default:
      // A function with another number of arguments must be listed above. One that lands here
      // without a typing rule passes the count with one argument and is then refused by the
      // default case in CheckBuiltInFunction.
      return 1;
  }
}

}  // namespace

void TChecker::Warn(TCompileWarning code, TCodePosition position) {
  // Without a listener the warning is dropped and checking goes on; a warning never stops it.
  if (IParserListener* listener = FContext.GetListener(); listener != nullptr) {
    listener->ReportWarning(code, position, "");
  }
}

// Picks the highest ranking type that either side has: int with float gives float, bool with int
// gives int. Types outside the ranking are ignored, so color with int gives int and two colors
// give bool. Callers depend on the ConvertTo that follows to reject such operands.
TVariableType TChecker::CommonType(TVariableType type1, TVariableType type2) {
  for (const TVariableType type : {tyObject, tyComplex, tyFloat, tyInt}) {
    if (type1 == type || type2 == type) return type;
  }
  return tyBool;
}

std::string TChecker::TypeName(TVariableType type, const TClassDeclaration* aClass) {
  switch (type) {
    case tyComplex: return "complex";
    case tyFloat: return "float";
    case tyInt: return "int";
    case tyBool: return "bool";
    case tyArray: return "array";
    case tyString: return "string";
    case tyColor: return "color";
    case tyClass:
    case tyObject: {
      // The class name is added only when a class is given, so an untyped object reads as plain
      // "object" in the message.
      std::string name = type == tyClass ? "class" : "object";
      if (aClass != nullptr) name += " " + aClass->Identifier();
      return name;
    }
    default: return "no type";
  }
}

void TChecker::RaiseTypeError(TCodePosition position, TVariableType type, const TClassDeclaration* aClass,
                              const TExpression& found) {
  // Always throws, which is why ConvertTo and RealValue can end with this call and return nothing
  // after it.
  throw ECompileError(TCompileError::ceTypeError, position,
                      "expected '" + TypeName(type, aClass) + "', found '" +
                          TypeName(found.ReturnType(), found.ReturnClass()) + "'");
}

TExpressionPtr TChecker::CheckAndConvert(TExpressionPtr expression, TCheckFlags flags, TVariableType type,
                                         TClassDeclaration* aClass) {
  // The type serves twice: first as the wanted type while checking, then as the type the result
  // has to be converted to.
  return ConvertTo(CheckExpression(std::move(expression), type, flags), type, aClass);
}

// Takes ownership and gives back the same node, a node wrapped around it, or a null literal in its
// place; otherwise it throws. Callers must store the result, because the pointer passed in is
// gone.
TExpressionPtr TChecker::ConvertTo(TExpressionPtr expression, TVariableType type, TClassDeclaration* aClass) {
  const TVariableType source = expression->ReturnType();
  const TCodePosition position = expression->Position();
  switch (type) {
    case tyComplex:
    case tyFloat:
    case tyInt: {
      if (source == type) return expression;
      // Numbers only widen, in the order bool, int, float, complex. An int becomes complex in one
      // step, while a float wanted as int breaks out to the type error.
      const bool widens = source == tyBool || (source == tyInt && type != tyInt) || (source == tyFloat && type == tyComplex);
      if (!widens) break;
      if (source == tyBool) Warn(TCompileWarning::cwBoolConversion, position);
      const TUserFunction conversion = type == tyComplex ? fnToComplex : type == tyFloat ? fnToFloat : fnToInt;
      return Apply(conversion, std::move(expression), type);
    }
    case tyBool:
      switch (source) {
        case tyBool:
          return expression;
        case tyComplex:
          Warn(TCompileWarning::cwConvertToBool, position);
          // Only the real part decides, so 0 + 2i converts to false and 1 + 0i to true.
          return NotEqual(Apply(fnReal, std::move(expression), tyFloat), FloatZero());
        case tyFloat:
          Warn(TCompileWarning::cwConvertToBool, position);
          return NotEqual(std::move(expression), FloatZero());
        case tyInt:
          Warn(TCompileWarning::cwConvertToBool, position);
          return NotEqual(std::move(expression), std::make_unique<TIntLiteral>(0));
        case tyObject:
          // An object is true when it is not null. Unlike the number cases, this conversion gives
          // no warning.
          return NotEqual(std::move(expression), std::make_unique<TNullLiteral>());
        default:
          break;
      }
      break;
    case tyArray:
    case tyColor:
      if (source == type) return expression;
      break;
    case tyObject:
      // This must come before the test for tyObject, because the literal 0 has type int. The
      // literal node is replaced by a null literal at the same position, which lets 0 stand for
      // the null object.
      if (IsIntLiteralZero(*expression)) return std::make_unique<TLiteralExpression>(position, std::make_unique<TNullLiteral>());
      // Without a required class any object will do. With one, the expression must have a known
      // class that inherits from it; the node then passes unchanged, with no cast inserted.
      if (source == tyObject &&
          (aClass == nullptr || (expression->ReturnClass() != nullptr && expression->ReturnClass()->InheritsFrom(aClass)))) {
        return expression;
      }
      break;
    default:
      // Types without a rule above, such as tyString, pass through with whatever type the
      // expression already has.
      return expression;
  }
  // Paths that break out of the switch do so before moving the expression, so it can still be read
  // for the message. Keep that in mind when adding a case.
  RaiseTypeError(position, type, aClass, *expression);
}

// Gives a float even from a complex value, by dropping the imaginary part, where ConvertTo to
// float would raise a type error. CheckOrdering needs this to compare complex operands.
TExpressionPtr TChecker::RealValue(TExpressionPtr expression) {
  switch (expression->ReturnType()) {
    case tyFloat:
      return expression;
    case tyComplex:
      return Apply(fnReal, std::move(expression), tyFloat);
    case tyBool:
      Warn(TCompileWarning::cwBoolConversion, expression->Position());
      [[fallthrough]];
    case tyInt:
      return Apply(fnToFloat, std::move(expression), tyFloat);
    default:
      RaiseTypeError(expression->Position(), tyFloat, nullptr, *expression);
  }
}

TExpressionPtr TChecker::CheckUnaryOperator(std::unique_ptr<TUnaryOperatorExpression> node, TVariableType wanted,
                                            TCheckFlags flags) {
  switch (node->Operator()) {
    case uoNegate: {
      // The wanted type is handed down to the operand, and the negation then takes the operand's
      // own type, so the negative of an int stays an int.
      node->SetArgument(CheckExpression(node->ReleaseArgument(), wanted, flags));
      const TVariableType type = node->Argument()->ReturnType();
      if (!IsNumber(type)) throw ECompileError(TCompileError::ceTypeError, node->Argument()->Position());
      node->SetReturnType(type);
      break;
    }
    case uoSqrMod:
      // A real argument is widened to complex first, yet the result is a float.
      node->SetArgument(CheckAndConvert(node->ReleaseArgument(), flags, tyComplex));
      node->SetReturnType(tyFloat);
      break;
    case uoBoolNot:
      node->SetArgument(CheckAndConvert(node->ReleaseArgument(), flags, tyBool));
      node->SetReturnType(tyBool);
      break;
    case uoNone:
      node->SetReturnType(tyUnknown);
      break;
  }
  return node;
}

void TChecker::CheckArithmetic(TBinaryOperatorExpression& node, TVariableType wanted, TCheckFlags flags) {
  const TBinaryOperator op = node.Operator();
  // Division is done in float at least, so the operands are checked with float as the wanted type,
  // unless complex or color is wanted.
  if (op == boDivide && wanted != tyComplex && wanted != tyColor) wanted = tyFloat;
  node.SetLeft(CheckExpression(node.ReleaseLeft(), wanted, flags));
  node.SetRight(CheckExpression(node.ReleaseRight(), wanted, flags));
  // A color on the left decides the rule: adding and subtracting need a second color, while the
  // other operators need a number, so color * 2 turns the 2 into a float. With the color only on
  // the right, as in 2 * color, the common type is int and converting the color to int raises the
  // error.
  if (node.Left()->ReturnType() == tyColor) {
    const TVariableType rightType = op == boAdd || op == boSubtract ? tyColor : tyFloat;
    node.SetRight(ConvertTo(node.ReleaseRight(), rightType));
    node.SetReturnType(tyColor);
    return;
  }
  TVariableType type = CommonType(node.Left()->ReturnType(), node.Right()->ReturnType());
  // Makes 7 / 2 a float division giving 3.5, as both ints are converted below.
  if (op == boDivide && type != tyComplex) type = tyFloat;
  if (type == tyFloat) {
    node.SetLeft(ConvertTo(node.ReleaseLeft(), tyFloat));
    node.SetRight(ConvertTo(node.ReleaseRight(), tyFloat));
  } else if (type == tyComplex) {
    // Mixed complex and real operations stay mixed; only a real dividend of a complex divisor becomes complex.
    const bool leftReal = node.Left()->ReturnType() != tyComplex && op != boDivide;
    // For 2 * z with a complex z, the 2 becomes a float and z is left alone. For 1 / z the 1
    // becomes complex. A left side that is complex already comes back unchanged.
    node.SetLeft(ConvertTo(node.ReleaseLeft(), leftReal ? tyFloat : tyComplex));
    if (node.Right()->ReturnType() != tyComplex) node.SetRight(ConvertTo(node.ReleaseRight(), tyFloat));
  } else {
    // Objects end up here too, as tyObject is neither float nor complex, and the conversion to int
    // then raises the type error.
    node.SetLeft(ConvertTo(node.ReleaseLeft(), tyInt));
    node.SetRight(ConvertTo(node.ReleaseRight(), tyInt));
  }
  node.SetReturnType(type);
}

void TChecker::CheckEquality(TBinaryOperatorExpression& node, TCheckFlags flags) {
  node.SetLeft(CheckExpression(node.ReleaseLeft(), tyComplex, flags));
  node.SetRight(CheckExpression(node.ReleaseRight(), tyComplex, flags));
  const TVariableType type = CommonType(node.Left()->ReturnType(), node.Right()->ReturnType());
  if (!IsNumber(type) && type != tyBool && type != tyObject) {
    throw ECompileError(TCompileError::ceTypeError, node.Position());
  }
  // Both sides get the same type: true == 1 compares as int, and an object compared with the
  // literal 0 has that 0 replaced by null. Two colors have bool as common type and are rejected
  // here.
  node.SetLeft(ConvertTo(node.ReleaseLeft(), type));
  node.SetRight(ConvertTo(node.ReleaseRight(), type));
  node.SetReturnType(tyBool);
}

void TChecker::CheckOrdering(TBinaryOperatorExpression& node, TCheckFlags flags) {
  node.SetLeft(CheckExpression(node.ReleaseLeft(), tyFloat, flags));
  node.SetRight(CheckExpression(node.ReleaseRight(), tyFloat, flags));
  const TVariableType type = CommonType(node.Left()->ReturnType(), node.Right()->ReturnType());
  // Two bools have no order and fail here, while a bool against an int passes and is converted to
  // int.
  if (!IsNumber(type)) throw ECompileError(TCompileError::ceTypeError, node.Position());
  if (type == tyComplex) {
    Warn(TCompileWarning::cwComplexCompare, node.Position());
    // Complex operands are ordered by their real parts, with a warning. Both sides go through
    // RealValue, so in z < 3 the 3 becomes a float as well.
    node.SetLeft(RealValue(node.ReleaseLeft()));
    node.SetRight(RealValue(node.ReleaseRight()));
  } else {
    node.SetLeft(ConvertTo(node.ReleaseLeft(), type));
    node.SetRight(ConvertTo(node.ReleaseRight(), type));
  }
  node.SetReturnType(tyBool);
}

// Takes the node over and returns the one to use in its place. Comparisons with a parameter,
// assignments and member accesses may return a different node, so the caller must not keep a
// pointer to the old one.
TExpressionPtr TChecker::CheckBinaryOperator(std::unique_ptr<TBinaryOperatorExpression> node, TVariableType wanted,
                                             TCheckFlags flags) {
  switch (node->Operator()) {
    case boAdd: case boSubtract: case boMultiply: case boDivide:
      CheckArithmetic(*node, wanted, flags);
      break;
    case boPower: {
      // A power is never typed int: 2 ^ 3 has float operands and a float result. When complex is
      // wanted, real operands are widened too, so the power itself is computed in complex numbers.
      if (wanted != tyComplex) wanted = tyFloat;
      node->SetLeft(CheckExpression(node->ReleaseLeft(), wanted, flags));
      node->SetRight(CheckExpression(node->ReleaseRight(), wanted, flags));
      const bool complex = wanted == tyComplex || node->Left()->ReturnType() == tyComplex ||
                           node->Right()->ReturnType() == tyComplex;
      const TVariableType type = complex ? tyComplex : tyFloat;
      node->SetLeft(ConvertTo(node->ReleaseLeft(), type));
      node->SetRight(ConvertTo(node->ReleaseRight(), type));
      node->SetReturnType(type);
      break;
    }
    case boModulus: {
      node->SetLeft(CheckExpression(node->ReleaseLeft(), tyFloat, flags));
      node->SetRight(CheckExpression(node->ReleaseRight(), tyFloat, flags));
      const TVariableType common = CommonType(node->Left()->ReturnType(), node->Right()->ReturnType());
      // Complex operands fail in the conversion to float.
      const TVariableType type = common == tyComplex || common == tyFloat ? tyFloat : tyInt;
      node->SetLeft(ConvertTo(node->ReleaseLeft(), type));
      node->SetRight(ConvertTo(node->ReleaseRight(), type));
      node->SetReturnType(type);
      break;
    }
    case boBoolEqual: case boBoolNotEqual:
      // Tested before the operands are checked, because checking can replace the left node. A null
      // result falls through to the ordinary comparison, which releases both operands, so they
      // must still be in place then.
      if (node->Left()->Specifier() == esParameter) {
        if (TExpressionPtr replaced = CheckParameterComparison(*node, flags)) return replaced;
      }
      CheckEquality(*node, flags);
      break;
    case boBoolLess: case boBoolLessEqual: case boBoolMore: case boBoolMoreEqual:
      CheckOrdering(*node, flags);
      break;
    case boBoolAnd: case boBoolOr:
      node->SetLeft(CheckAndConvert(node->ReleaseLeft(), flags, tyBool));
      node->SetRight(CheckAndConvert(node->ReleaseRight(), flags, tyBool));
      node->SetReturnType(tyBool);
      break;
    case boSequence:
      // The type of the left side is not used; the sequence takes its type from the right side,
      // which is also the side that receives the wanted type.
      node->SetLeft(CheckExpression(node->ReleaseLeft(), tyComplex, flags));
      node->SetRight(CheckExpression(node->ReleaseRight(), wanted, flags));
      node->SetReturnType(node->Right()->ReturnType());
      break;
    case boAssign:
      return CheckAssignment(std::move(node), flags);
    case boMember:
      return CheckMember(std::move(node), flags);
    default:
      node->SetReturnType(tyUnknown);
      break;
  }
  return node;
}

// Follows the right operands of member accesses down to the storage that is finally named, which
// must carry vfDynamicArray. Callers run it after checking the argument, on the node that checking
// left in place.
void TChecker::RequireDynamicArray(const TExpression& expression) {
  const TExpression* link = &expression;
  while (link->Specifier() == esBinaryOperator) {
    const auto& member = static_cast<const TBinaryOperatorExpression&>(*link);
    if (member.Operator() != boMember) throw ECompileError(TCompileError::ceDynArrayExpected, link->Position());
    link = member.Right();
  }
  // The specifier test guards the cast behind it, so the two conditions cannot be swapped.
  if (link->Specifier() != esStorage ||
      !static_cast<const TStorageExpression&>(*link).Storage()->Flags().Contains(vfDynamicArray)) {
    throw ECompileError(TCompileError::ceDynArrayExpected, link->Position());
  }
}

TExpressionPtr TChecker::CheckBuiltInFunction(std::unique_ptr<TBuiltInFunctionExpression> node, TVariableType wanted,
                                              TCheckFlags flags) {
  TBuiltInFunctionExpression& call = *node;
  const TUserFunction function = call.FunctionValue();
  const int count = BuiltInArgumentCount(function);
  // Settles the argument count before any argument is touched, so the fixed indexes used below
  // exist. A count of -1 skips the comparison, and fnPrint then accepts any number.
  if (count == 0 || (count > 0 && call.Count() != count)) {
    throw ECompileError(TCompileError::ceInvalidArguments, call.Position());
  }
  const auto check = [&](int index, TVariableType type) {
    // The argument is released, checked and put back, possibly as another node. Fetch it again
    // with GetArgument afterwards instead of keeping an earlier pointer.
    call.SetArgument(index, CheckExpression(call.ReleaseArgument(index), type, flags));
    return call.GetArgument(index)->ReturnType();
  };
  const auto convert = [&](int index, TVariableType type, TClassDeclaration* aClass = nullptr) {
    call.SetArgument(index, ConvertTo(call.ReleaseArgument(index), type, aClass));
  };
  const auto checkAndConvert = [&](int index, TVariableType type) {
    call.SetArgument(index, CheckAndConvert(call.ReleaseArgument(index), flags, type));
  };
  const auto requireVariable = [&] {
    // Used by the functions that may not appear where a constant is required: fnLength,
    // fnSetLength and fnGradient.
    if (flags.Contains(cfConstant)) throw ECompileError(TCompileError::ceConstantExpected, call.Position());
  };
  // Real for a real argument, complex for a complex one.
  const auto realOrComplex = [&](TVariableType want) {
    // Int and bool arguments become floats, so the type returned is either float or complex. It is
    // read after the conversion for that reason.
    if (check(0, want) != tyComplex) convert(0, tyFloat);
    return call.GetArgument(0)->ReturnType();
  };
  const TVariableType realWanted = wanted == tyComplex ? tyComplex : tyFloat;

  TVariableType type = tyUnknown;
  if (IsMergeFunction(function)) {
    checkAndConvert(0, tyColor);
    checkAndConvert(1, tyColor);
    type = tyColor;
  } else {
    switch (function) {
      case fnSin: case fnSinHyp: case fnCos: case fnCosHyp: case fnTan: case fnTanHyp: case fnCoTan:
      case fnCoTanHyp: case fnExp: case fnRecip:
        type = realOrComplex(realWanted);
        break;
      case fnArcSin: case fnArcSinHyp: case fnArcCos: case fnArcCosHyp: case fnArcTan: case fnArcTanHyp:
      case fnSqrt: case fnLog:
        // These functions can have a complex result for a real argument. When complex is wanted
        // the argument is widened first, so the square root of -4 is taken in complex numbers,
        // where it exists. Sine and the others above need no such step and stay real for a real
        // argument.
        if (wanted == tyComplex) {
          checkAndConvert(0, tyComplex);
          type = tyComplex;
        } else {
          type = realOrComplex(tyFloat);
        }
        break;
      case fnSqr: case fnAbs: {
        // Unlike the functions above, these keep ints: the absolute value of -3 is an int. Bools
        // become ints, and a type that cannot convert to int, such as a color, raises an error.
        const TVariableType argType = check(0, wanted == tyComplex || wanted == tyFloat ? wanted : tyInt);
        if (argType != tyComplex && argType != tyFloat) convert(0, tyInt);
        type = call.GetArgument(0)->ReturnType();
        break;
      }
      case fnConj: case fnFlip: case fnZero:
        checkAndConvert(0, tyComplex);
        type = tyComplex;
        break;
      case fnIdent:
        type = check(0, wanted);
        break;
      case fnCeil: case fnFloor: case fnTrunc: case fnRound:
        // Rounding a real value gives an int, but a complex value stays complex. An int argument
        // is converted to float first and still yields an int.
        type = realOrComplex(realWanted) == tyComplex ? tyComplex : tyInt;
        break;
      case fnCAbs: case fnReal: case fnImag: case fnArcTan2:
        // A real argument is widened to complex. fnArcTan2 belongs here because it takes one
        // complex number instead of two real ones.
        checkAndConvert(0, tyComplex);
        type = tyFloat;
        break;
      case fnRandom:
        checkAndConvert(0, tyInt);
        type = tyInt;
        break;
      case fnLength:
        requireVariable();
        check(0, wanted);
        RequireDynamicArray(*call.GetArgument(0));
        type = tyInt;
        break;
      case fnGradient:
        requireVariable();
        checkAndConvert(0, tyFloat);
        type = tyColor;
        break;
      case fnIsInf: case fnIsNaN:
        checkAndConvert(0, tyFloat);
        type = tyBool;
        break;
      case fnRed: case fnGreen: case fnBlue: case fnAlpha: case fnHue: case fnSat: case fnLum:
        checkAndConvert(0, tyColor);
        type = tyFloat;
        break;
      case fnSetLength:
        requireVariable();
        check(0, wanted);
        RequireDynamicArray(*call.GetArgument(0));
        // No type is set, so the call keeps tyUnknown and has no value to use.
        checkAndConvert(1, tyInt);
        break;
      case fnRGB: case fnHSL: case fnRGBA: case fnHSLA:
        // One loop serves three and four channels, as the count was matched to the function
        // earlier.
        for (int i = 0; i < call.Count(); ++i) checkAndConvert(i, tyFloat);
        type = tyColor;
        break;
      case fnBlend: case fnCompose:
        checkAndConvert(0, tyColor);
        checkAndConvert(1, tyColor);
        checkAndConvert(2, tyFloat);
        type = tyColor;
        break;
      case fnSelect:
        checkAndConvert(0, tyBool);
        // The second argument fixes the result type and the third must convert to it. With 1.5 and
        // 2 the 2 becomes a float; with 1 and 2.5 the float cannot narrow to int and an error is
        // raised. For objects, the third must also inherit from the second's class.
        type = check(1, wanted);
        check(2, wanted);
        convert(2, type, call.GetArgument(1)->ReturnClass());
        break;
      case fnPrint:
        for (int i = 0; i < call.Count(); ++i) {
          // Printing inserts no conversions: each argument keeps its own type and is only tested
          // against the printable ones. Arrays, for instance, are refused.
          const TVariableType argType = check(i, tyComplex);
          if (!IsNumber(argType) && argType != tyBool && argType != tyString && argType != tyColor &&
              argType != tyObject) {
            throw ECompileError(TCompileError::ceTypeError, call.GetArgument(i)->Position());
          }
        }
        break;
      default:
        throw ECompileError(TCompileError::ceInvalidArguments, call.Position());
    }
  }
  call.SetReturnType(type);
  return node;
}

}  // namespace zt
