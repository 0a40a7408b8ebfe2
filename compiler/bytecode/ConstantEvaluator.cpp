/*
 * Folds constants by compiling and running one operation at a time. Each Perform method pushes its
 * operands from the constant pool, adds the operator or function to the byte code and hands over
 * to Evaluate. Evaluate adds a pop into a temporary slot, generates and assembles the routine,
 * calls it on the evaluator's own record, and has ConstantFromSlot turn the slot into a constant.
 * Allocator, byte code and pool are shared by these steps and must stay untouched until the result
 * is read; Evaluate clears them on its way out.
 */
#include "compiler/bytecode/ConstantEvaluator.h"

#include <cstddef>
#include <cstring>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/PlatformCodeGenerator.h"
#include "compiler/StorageAllocator.h"
#include "formula/language/Constants.h"
#include "formula/ErrorManager.h"
#include "formula/language/FloatConfiguration.h"
#include "foundation/AlignedMemory.h"
#include "foundation/ScopeExit.h"
#include "values/HugeProcessor.h"

namespace zt {

namespace {

// ConstantFromSlot copies sizeof(TFloatColor) bytes out of a colour slot, so another size would
// read past the slot or leave part of it out.
static_assert(sizeof(TFloatColor) == 16, "a colour slot holds four singles");

// Whatever happens while the code runs, the block gives back what InitializeData put in it.
class TDataScope {
 public:
  // Works on the allocator's layout at both ends, so the allocator must not be reset, nor the
  // block replaced, while a scope is open.
  TDataScope(TStorageAllocator& allocator, void* data) : FAllocator(allocator), FData(data) {
    FAllocator.InitializeData(FData, nullptr);
  }
  TDataScope(const TDataScope&) = delete;
  TDataScope& operator=(const TDataScope&) = delete;
  ~TDataScope() { FAllocator.FinalizeData(FData); }

 private:
  TStorageAllocator& FAllocator;
  void* FData;
};

}  // namespace

TConstantEvaluator::TConstantEvaluator(const TFloatConfiguration& floatConfig)
    : FAllocator(std::make_unique<TStorageAllocator>(floatConfig)),
      FAssembler(ExecutableCodeAssemblerClass().CreateRewritable(floatConfig)),
      FConstantAllocator(std::make_unique<TConstantAllocator>(floatConfig)),
      FFloatConfig(floatConfig),
      FFV(CreateFractalVars(floatConfig)),
      FData(AllocData(kInitialDataSize)),
      FErrorPosList(ErrorManager().CreateErrorPosList("")),
      FPlatformGenerator(PlatformCodeGeneratorClass().Create(floatConfig, FAllocator.get(), cftNone)) {
  // The same empty state that Clear restores, so the first evaluation starts like each later one.
  FAllocator->Initialize(nullptr, -1);
  FPlatformGenerator->SetErrorPosList(FErrorPosList.get());
  // Generated code loads its data address from this field of the record, so it has to follow FData
  // whenever the block is replaced.
  FFV->FormData = FData;
}

TConstantEvaluator::~TConstantEvaluator() {
  // The generator goes first because it was given plain pointers to the allocator and the error
  // position list, which are still alive here. The block is freed last, after the record that
  // points at it.
  FPlatformGenerator.reset();
  FAssembler.reset();
  FreeFractalVars(FFV);
  FreeData(FData);
}

std::unique_ptr<TConstant> TConstantEvaluator::PerformBinaryOperator(TBinaryOperator op,
                                                                     std::unique_ptr<TConstant> left,
                                                                     std::unique_ptr<TConstant> right,
                                                                     TVariableType returnType) {
  // The right operand first, so that the left one ends on top, as in generated code.
  PushOperand(*right);
  // For 7 - 2 the pushes are 2, then 7. The operand types are still readable below because the
  // parameters own both constants until this method returns.
  PushOperand(*left);
  FByteCode.AddBinaryOperator(op, left->Specifier(), right->Specifier(), returnType);
  return Evaluate(returnType);
}

std::unique_ptr<TConstant> TConstantEvaluator::PerformUnaryOperator(TUnaryOperator op,
                                                                    std::unique_ptr<TConstant> argument,
                                                                    TVariableType returnType) {
  // A single operand needs no ordering; it is simply on top when the operator runs.
  PushOperand(*argument);
  FByteCode.AddUnaryOperator(op, argument->Specifier(), returnType);
  return Evaluate(returnType);
}

std::unique_ptr<TConstant> TConstantEvaluator::PerformFunction(TUserFunction function,
                                                               std::vector<std::unique_ptr<TConstant>> arguments,
                                                               TVariableType returnType) {
  // Pushed from last to first, so that for f(a, b) the value a ends on top. This is the same order
  // that the binary operator uses.
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) PushOperand(**it);
  // Only the first argument's type goes into the byte code; a function without arguments gets
  // tyUnknown, as front() must not be called on an empty vector.
  const TVariableType firstType = arguments.empty() ? tyUnknown : arguments.front()->Specifier();
  FByteCode.AddFunction(function, static_cast<std::int32_t>(arguments.size()), firstType, returnType);
  return Evaluate(returnType);
}

void TConstantEvaluator::PushOperand(const TConstant& constant) {
  // The byte code carries the address of the pool slot itself, as global data. The pool may
  // therefore be cleared only after the code has run.
  const void* slot = FConstantAllocator->AllocateConstant(constant);
  FByteCode.AddPush(constant.Specifier(), {reinterpret_cast<std::intptr_t>(slot), msGlobalData, {}});
}

std::unique_ptr<TConstant> TConstantEvaluator::Evaluate(TVariableType returnType) {
  // Declared first and so destroyed last: on return or on an exception the data scope below
  // finalizes the block while the allocator still knows its layout, and only then is the layout
  // dropped.
  TScopeExit clear([this] { Clear(); });

  // The result slot is an offset into the data block rather than an address, so it stays valid
  // when the block is replaced by a larger one below.
  const std::int32_t result = FAllocator->AllocateTempVariable(returnType);
  const std::int64_t resultOffset = FAllocator->GetVariableOffset(result);
  FByteCode.AddPop(returnType, {static_cast<std::intptr_t>(resultOffset), msInstanceData, {}});

  // Has to precede the assembly: the registers to save and the stack size that AddStartCode needs
  // are read from the generated routine.
  FPlatformGenerator->Generate(FByteCode);
  TRoutineAssembler& routine = FPlatformGenerator->Routine();
  TExecutableCodeAssembler& a = *FAssembler;
  a.Reset();
  a.AddStartCode(routine.NonVolatileRegs(), routine.StackSize());
  a.AddLoadDataCode(static_cast<std::int32_t>(offsetof(TCommonFractalVars, FormData)));
  a.AddRoutine(&routine);
  a.AddEndCode();
  a.AddReturn();

  // Checked after Generate, which works with the same allocator. The block only grows: a total of
  // 1500 bytes replaces the initial 1024, and a later total of 200 keeps the 1500.
  if (FAllocator->TotalSize() > FDataSize) {
    // The new block is obtained before the old one is freed, so a failed allocation leaves FData,
    // its size and the record consistent.
    void* const data = AllocData(static_cast<std::uint64_t>(FAllocator->TotalSize()));
    FreeData(FData);
    FData = data;
    FDataSize = static_cast<std::int32_t>(FAllocator->TotalSize());
    FFV->FormData = FData;
  }

  // Opened only now, because the scope keeps the block's address and would finalize a freed block
  // if FData changed after it.
  TDataScope scope(*FAllocator, FData);
  if (FFV->Processor) FFV->Processor->Initialize();
  a.CallFromEvaluator(FFV);
  // The constant is complete before the scope's destructor runs, so the slot is still initialized
  // while it is being read.
  return ConstantFromSlot(returnType, FFloatConfig, static_cast<const std::uint8_t*>(FData) + resultOffset);
}

std::unique_ptr<TConstant> ConstantFromSlot(TVariableType type, const TFloatConfiguration& floatConfig,
                                            const void* at) {
  const auto* slot = static_cast<const std::uint8_t*>(at);
  // The concrete class depends on both type and precision; the casts below rely on the same
  // pairing.
  std::unique_ptr<TConstant> constant = CreateTypedConstant(type, floatConfig, 0);
  const TFloatPrecision precision = floatConfig.Precision();
  // An arbitrary-precision slot holds pointers: index 0 is the number or the real part, and index
  // 1, one pointer further on, the imaginary part.
  auto hugeNumber = [slot](int k) -> const THugeFloatMath& {
    return *reinterpret_cast<THugeFloatMath* const*>(slot)[k];
  };
  switch (type) {
    case tyComplex:
      if (precision == fpDouble) {
        TDoubleComplex value;
        // Copied bytewise, as the slot is plain storage and this needs neither alignment nor an
        // object of that type there.
        std::memcpy(&value, slot, sizeof value);
        static_cast<TDoubleComplexConstant&>(*constant).SetValue(value);
      } else if (precision == fpExtended) {
        TExtendedComplex value;
        std::memcpy(&value, slot, sizeof value);
        static_cast<TExtendedComplexConstant&>(*constant).SetValue(value);
      } else {
        THugeComplex& value = static_cast<THugeComplexConstant&>(*constant).Value();
        // Assigns into the constant's own numbers instead of keeping the slot's pointers, which
        // belong to the data block.
        value.R().Assign(hugeNumber(0));
        value.I().Assign(hugeNumber(1));
      }
      break;
    case tyFloat:
      if (precision == fpDouble) {
        double value;
        std::memcpy(&value, slot, sizeof value);
        static_cast<TDoubleFloatConstant&>(*constant).SetValue(value);
      } else if (precision == fpExtended) {
        TExtendedX87 value;
        std::memcpy(&value, slot, sizeof value);
        static_cast<TExtendedFloatConstant&>(*constant).SetValue(value.Value());
      } else {
        static_cast<THugeFloatConstant&>(*constant).Value().Assign(hugeNumber(0));
      }
      break;
    case tyInt: {
      std::int32_t value;
      std::memcpy(&value, slot, sizeof value);
      static_cast<TIntConstant&>(*constant).SetValue(value);
      break;
    }
    case tyBool:
      // Any nonzero byte counts as true, not just 1.
      static_cast<TBoolConstant&>(*constant).SetValue(*slot != 0);
      break;
    // Every type without a case above is read as a colour, so a new type needs its own case or the
    // cast would be wrong.
    default: {
      TFloatColor value;
      std::memcpy(&value, slot, sizeof value);
      static_cast<TColorConstant&>(*constant).SetValue(value);
    }
  }
  return constant;
}

void TConstantEvaluator::Clear() {
  FConstantAllocator->Clear();
  FAllocator->Initialize(nullptr, -1);
  FByteCode.Clear();
}

}  // namespace zt
