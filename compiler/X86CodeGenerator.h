#pragma once
// TX86CodeGenerator translates the byte code of one compiled section into x86-64 machine code. It keeps a model of
// the byte code's operand stack (TX86Stack) in which every entry says where its value lives, and emits an
// instruction only when a value has to move, so most values stay in registers. Doubles live in SSE registers and
// are computed inline with SSE2 code; without SSE2 code, and in extended precision, floats live on the x87 stack and
// go through the run-time routines (copied inline or called); integers and Booleans live in general-purpose
// registers; comparisons leave their result in the flags until a jump or a store needs it. Values that travel along a jump to a label (the
// branches of a conditional value) arrive there in one register.
//
// Register roles: r14 the per-pixel record, r15 the instance data (temporaries live there, or in the frame through
// rbp when the storage allocator lays one out), r11 scratch of the encoder, rax the result of a return.
//
// The generator owns its encoder, code buffer, stack model and register allocators; it does not own the storage
// allocator. Used by the compiling thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/ByteCode.h"
#include "compiler/PlatformCodeGenerator.h"
#include "compiler/X86Allocators.h"

namespace zt {




// What the generated code may use. Tests choose; DefaultCodeGeneratorOptions reads the machine and the settings.
struct TX86CodeGeneratorOptions {
  bool SSE2Code = true;           // doubles in SSE registers with inline SSE2 code
  std::uint8_t CPUFeatures = 0;   // the processor-feature byte (kCpuSse2, kCpuSse3, kCpuConditionalMove)
};
// SSE2 code when the processor has it and the General setting "GenerateSSE2Code" is on (on without a settings
// manager); the processor's feature byte.
TX86CodeGeneratorOptions DefaultCodeGeneratorOptions();

// The generator's constants at absolute addresses (below 2 GiB where the system allows it).
struct alignas(16) TX86GeneratorConstants {
  std::uint64_t SignMask[2] = {0x8000000000000000ull, 0};
  std::uint64_t AbsMask[2] = {0x7FFFFFFFFFFFFFFFull, 0};
  double Zero = 0.0;
  double One = 1.0;
  double Half = 0.5;
  std::uint32_t MxcsrDown = 0x3F80;
  std::uint32_t MxcsrUp = 0x5F80;
  std::uint32_t MxcsrTruncate = 0x7F80;
  std::uint32_t MxcsrNearest = 0x1F80;
};
const TX86GeneratorConstants& GeneratorConstants();

class TX86CodeGenerator final : public TPlatformCodeGenerator {
 public:
  TX86CodeGenerator(const TFloatConfiguration& floatConfig, TStorageAllocator* allocator,
                    TColoringFormulaType coloringFormulaType,
                    const TX86CodeGeneratorOptions& options = DefaultCodeGeneratorOptions());
  ~TX86CodeGenerator() override;

  // Translates one section; the code, its stack size and references are then in Routine(). Byte code the
  // generator cannot translate raises EInternalCompilerError.
  void Generate(TByteCodeList& byteCode) override;
  TRoutineAssembler& Routine() override { return *FRoutineAssembler; }
  bool SSE2Enabled() const { return FSSE2Enabled; }

 private:
  struct TLabelReference {
    std::int32_t LabelIndex;
    std::int32_t Position;  // just past the 32-bit displacement
  };
  struct TCarriedValue {
    std::int32_t LabelIndex;
    TX86Register Reg;  // kNoRegister: alone on the x87 stack
    TVariableType DataType;
  };

  void Translate(const TByteCodeInstruction& ins, bool isLast);

  // The stack model.
  bool InSSE(TVariableType type) const;
  bool IsFloat(TVariableType type) const { return type == tyFloat || type == tyComplex; }
  TX86RegisterAllocator& AllocatorOf(TVariableType type) { return InSSE(type) ? *FSSE : *FCPU; }
  PX86StackItem PushEntry(TVariableType type, TX86StackItemLocation location);
  void FlagsToRegister();
  TX86Register LoadToRegister(PX86StackItem item);
  void LoadToFPU(PX86StackItem item);
  void ToMemory(PX86StackItem item);
  void BringToTop(PX86StackItem item);
  void Release(PX86StackItem item);
  void Drop();
  void SpillRegisterEntries();
  TX86MemRef Address(const TMemoryLocation& location);
  void DropAddressEntries(const TMemoryLocation& location);
  static bool HasAddressEntries(const TMemoryLocation& location);

  // Byte-code operations.
  void Push(const TByteCodeInstruction& ins);
  void Store(const TByteCodeInstruction& ins, bool keep);
  void BinaryOperator(TBinaryOperator op);
  void FloatBinary(TBinaryOperator op);
  void X87Binary(TBinaryOperator op);
  void X87Unary(TRoutine routine, TVariableType resultType);
  void CallX87Routine(TRoutine routine, int argumentCount, TVariableType resultType);
  void IntegerBinary(TBinaryOperator op);
  void BooleanBinary(TBinaryOperator op);
  void UnaryOperator(TUnaryOperator op);
  void Function(TUserFunction function);
  bool SSEFunction(TUserFunction function);
  void X87Function(TUserFunction function);
  void PushRegister(TVariableType type, TX86Register reg);
  void CheckArrayBounds(const TByteCodeInstruction& ins);
  void ReportRunTimeError(TRunTimeError error, TCodePosition position);
  // A forward jcc with a 32-bit displacement, and its patch to the current position.
  std::int32_t EmitForwardJump(TX86ConditionCode cc, TX86BranchHint hint);
  void PatchForwardJump(std::int32_t position);
  void Jump(std::int32_t label, bool isLast);
  void ConditionalJump(std::int32_t trueLabel, std::int32_t falseLabel);
  void PlaceLabel(std::int32_t label);
  void EmitJump(std::int32_t label);
  void EmitConditionalJump(TX86ConditionCode cc, std::int32_t label);
  void PatchLabels();
  void MoveTo(PX86StackItem item, TX86Register reg);
  TX86Register Deliver(PX86StackItem item, TX86Register reg);

  TStorageAllocator& FAllocator;
  TX86CodeGeneratorOptions FOptions;
  bool FSSE2Enabled;
  std::unique_ptr<TRoutineAssembler> FRoutineAssembler;
  std::unique_ptr<TX86Assembler> FAssembler;
  std::unique_ptr<TX86Stack> FStack;
  std::unique_ptr<TX86RegisterAllocator> FCPU;
  std::unique_ptr<TX86RegisterAllocator> FSSE;
  std::unique_ptr<TX86FPUAllocator> FFPU;
  std::vector<std::int32_t> FLabelPositions;
  std::vector<TLabelReference> FLabelRefs;
  std::vector<TCarriedValue> FCarriedValues;
  bool FFallsThrough = true;  // the code just emitted can run on into what follows
  std::int32_t FEmptyArrayElement = -1;  // the temporary that stands for element 0 of an empty dynamic array
};

}  // namespace zt
