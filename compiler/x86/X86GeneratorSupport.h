#pragma once
// Helpers that the source files of TX86CodeGenerator share (X86CodeGenerator.cpp and the files named after the
// operations they translate). Not for use outside the generator.

#include <span>

#include "compiler/runtime/Routines.h"
#include "compiler/x86/X86Assembler.h"
#include "formula/language/CompilerTypes.h"
#include "formula/language/Operators.h"

namespace zt::x86gen {

// The operand size of a value of the type in memory or a general-purpose register.
TX86Size SizeOf(TVariableType type);
bool IsComparison(TBinaryOperator op);
// Float compares read the flags of comisd (unsigned conditions), all others the signed ones.
TX86ConditionCode ComparisonCondition(TBinaryOperator op, bool floatOperands);
bool FitsInt32(std::int64_t value);

// A built-in function translated into a call of a run-time routine, and the type of its result.
struct TRoutineFunction {
  TUserFunction Function;
  TRoutine Routine;
  TVariableType ResultType;
};
// The entry of table for function; nil where the table has none.
const TRoutineFunction* FindRoutineFunction(std::span<const TRoutineFunction> table, TUserFunction function);

}  // namespace zt::x86gen
