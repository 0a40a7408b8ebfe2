#pragma once
// TConstantEvaluator folds operations on constants by running them: it writes the byte code that the operation
// gets at run time, translates it with the platform's code generator, runs the machine code once on a private
// per-pixel record and data block, and reads the result back as a new constant. There is no second implementation
// of the language's arithmetic, so a folded constant is bit for bit what the compiled code would compute at the
// configured precision.
//
// The evaluator owns its record, data block, code and constant pool; the record and the block are kept from one
// evaluation to the next, everything else starts afresh each time. The float configuration is not owned and must
// outlive it. Used by the compiling thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/bytecode/ByteCode.h"
#include "compiler/FractalVars.h"
#include "formula/language/Operators.h"

namespace zt {

class TConstant;
class TConstantAllocator;
class TErrorPosList;
class TExecutableCodeAssembler;
class TFloatConfiguration;
class TPlatformCodeGenerator;
class TStorageAllocator;

// A new constant of the type with the value compiled code stored at slot: complex as two floats of the
// configuration's precision (an 80-bit value in 16 bytes, an arbitrary-precision number by pointer), float as one,
// integer 4 bytes, Boolean 1 byte, colour 16 bytes.
std::unique_ptr<TConstant> ConstantFromSlot(TVariableType type, const TFloatConfiguration& floatConfig,
                                            const void* slot);

class TConstantEvaluator {
 public:
  explicit TConstantEvaluator(const TFloatConfiguration& floatConfig);
  TConstantEvaluator(const TConstantEvaluator&) = delete;
  TConstantEvaluator& operator=(const TConstantEvaluator&) = delete;
  ~TConstantEvaluator();

  // Each operation consumes its operands and returns a new constant of returnType. Errors of the code generator
  // (an operation it cannot translate) propagate; no run-time message is reported for folded code.
  std::unique_ptr<TConstant> PerformBinaryOperator(TBinaryOperator op, std::unique_ptr<TConstant> left,
                                                   std::unique_ptr<TConstant> right, TVariableType returnType);
  std::unique_ptr<TConstant> PerformUnaryOperator(TUnaryOperator op, std::unique_ptr<TConstant> argument,
                                                  TVariableType returnType);
  // Arguments in call order (the first argument first).
  std::unique_ptr<TConstant> PerformFunction(TUserFunction function, std::vector<std::unique_ptr<TConstant>> arguments,
                                             TVariableType returnType);

  // Bytes of the data block the record points at (grows as evaluations need it).
  std::int32_t DataSize() const { return FDataSize; }

 private:
  static constexpr std::int32_t kInitialDataSize = 1024;

  // Pushes the constant from the private pool.
  void PushOperand(const TConstant& constant);
  // Stores the value on top of the stack in a fresh slot, runs the code and reads the slot back.
  std::unique_ptr<TConstant> Evaluate(TVariableType returnType);
  // Makes the evaluator ready for the next operation, whatever happened in the last.
  void Clear();

  std::unique_ptr<TStorageAllocator> FAllocator;
  std::unique_ptr<TExecutableCodeAssembler> FAssembler;
  TByteCodeList FByteCode;
  std::unique_ptr<TConstantAllocator> FConstantAllocator;
  const TFloatConfiguration& FFloatConfig;
  PCommonFractalVars FFV = nullptr;
  void* FData = nullptr;
  std::int32_t FDataSize = kInitialDataSize;
  std::unique_ptr<TErrorPosList> FErrorPosList;
  std::unique_ptr<TPlatformCodeGenerator> FPlatformGenerator;
};

}  // namespace zt
