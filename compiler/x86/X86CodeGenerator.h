#pragma once
// TX86CodeGenerator translates the byte code of one compiled section into x86-64 machine code. It keeps a model of
// the byte code's operand stack (TX86Stack) in which every entry says where its value lives, and emits an
// instruction only when a value has to move, so most values stay in registers. Doubles live in SSE registers and
// are computed inline with SSE2 code; without SSE2 code, and in extended precision, floats live on the x87 stack and
// go through the run-time routines (copied inline or called); integers and Booleans live in general-purpose
// registers; comparisons leave their result in the flags until a jump or a store needs it. A complex value is two
// entries, the real part above the imaginary part; colours live in memory, in variables or 16-byte temporaries.
// Values that travel along a jump to a label (the branches of a conditional value) arrive there in one place.
//
// Register roles: r14 the per-pixel record, r15 the instance data (temporaries live there, or in the frame through
// rbp when the storage allocator lays one out), r11 scratch of the encoder, rax the result of a return.
//
// z in registers. The sections that run inline in the per-pixel iteration loop (byte code marked
// KeepsZInRegisters) keep z, with SSE2 code in double precision, in the contract's registers: xmm14 holds the
// real part and xmm15 the imaginary part of the record's Z, the same values, on entry to the section, between
// any two of its byte-code operations and when it ends, so that one section hands z to the next (LOOP to BAILOUT
// to the next pass) without a load that has to wait for the store just made. Reads of z copy the registers;
// every store of z goes to the record as well (colorings, #z readers, perturbation and the final routines read it
// there) and into the registers. After a call, whose callee may change z or use the registers, they are loaded
// again from the record. The allocator never hands out xmm14 and xmm15 in such a section; the routine records
// that it keeps the contract (TRoutineAssembler::KeepsZInRegisters), and the per-pixel framing loads the registers
// once before the loop (TX86ExecutableCodeAssembler::AddLoadZCode).
//
// The generator owns its encoder, code buffer, stack model and register allocators; it does not own the storage
// allocator. Used by the compiling thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/bytecode/ByteCode.h"
#include "compiler/PlatformCodeGenerator.h"
#include "compiler/x86/X86Allocators.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {




// What the generated code may use. Tests choose; DefaultCodeGeneratorOptions reads the machine and the settings.
struct TX86CodeGeneratorOptions {
  bool SSE2Code = true;           // doubles in SSE registers with inline SSE2 code
  std::uint8_t CPUFeatures = 0;   // the processor-feature byte (kCpuSse2, kCpuSse3, kCpuConditionalMove)
};
// SSE2 code when the processor has it and the General setting "GenerateSSE2Code" is on (on without a settings
// manager); the processor's feature byte.
TX86CodeGeneratorOptions DefaultCodeGeneratorOptions();
// Whether a generator with these options gives doubles SSE2 code under FloatConfig, whose code, where it is
// fixed, takes the place of the options' choice (but never of the processor's features).
bool GeneratesSSE2Code(const TX86CodeGeneratorOptions& options, const TFloatConfiguration& floatConfig);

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
  // The entries of the stack model: none after a whole statement.
  int StackDepth() const { return FStack->Count(); }

 private:
  struct TLabelReference {
    std::int32_t LabelIndex;
    std::int32_t Position;  // just past the 32-bit displacement
  };
  struct TCarriedValue {
    std::int32_t LabelIndex;
    TX86Register Reg;  // kNoRegister: alone on the x87 stack
    TVariableType DataType;
    TX86Register ImagReg = kNoRegister;  // the imaginary part of a complex value
    std::int32_t Temp = -1;  // a colour's temporary
  };

  void Translate(const TByteCodeInstruction& ins, bool isLast);
  // Raises EInternalCompilerError for byte code the generator has no translation of.
  [[noreturn]] static void Unsupported(const char* what);
  // One of GeneratorConstants() as an absolute operand.
  static TX86MemRef ConstantRef(const void* address);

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
  // z in registers: the contract register of the record field at location + partOffset (kNoRegister when it is
  // not a part of z or the section does not keep z in registers); a store of size bytes there just made, from reg
  // (kNoRegister: not from an SSE register); loading the registers from the record.
  TX86Register ZRegister(const TMemoryLocation& location, std::int64_t partOffset) const;
  void NoteStore(const TMemoryLocation& location, std::int64_t partOffset, std::int64_t size, TX86Register reg);
  void ReloadZ();
  // z below the x87 stack (extended precision; see TX86FPUAllocator::ZBelow): the part (0 real, 1 imaginary) at
  // location + partOffset, -1 when it is none or the section does not keep z there; bringing z back below the
  // values the stack holds; a store of the top into a part of z, which goes to the register below instead of
  // the record (false: not such a store, nothing emitted).
  int ZPartOnX87(const TMemoryLocation& location, std::int64_t partOffset) const;
  void RestoreZBelow();
  bool StoreZPartOnX87(const TMemoryLocation& location, std::int64_t partOffset, bool keep);
  // Whether the instructions after the current one store a whole new z before anything could read z or the
  // record: between lie only loads of other values and inline arithmetic (the push of z may then take z below,
  // TX86FPUAllocator::TakeZ).
  bool ZOverwrittenUnread() const;
  void DropAddressEntries(const TMemoryLocation& location);
  static bool HasAddressEntries(const TMemoryLocation& location);
  // How many entries above a stored value the location's index and address take.
  static int AddressEntryCount(const TMemoryLocation& location);

  // Byte-code operations.
  void Push(const TByteCodeInstruction& ins);
  void PushHugeComplexThroughAddress(const TByteCodeInstruction& ins);
  void Store(const TByteCodeInstruction& ins, bool keep);
  // A store of parts (1 a float, 2 a complex value) in extended precision whose value waits in memory: copies it
  // through SSE registers and pops it (false: not such a store, nothing emitted).
  bool CopyExtendedValue(const TByteCodeInstruction& ins, int parts, bool keep);
  void BinaryOperator(TBinaryOperator op);
  void FloatBinary(TBinaryOperator op);
  void X87Binary(TBinaryOperator op);
  void IntegerBinary(TBinaryOperator op);
  // 64-bit integers (X86Int64Operations.cpp): the run-time routines work on 32-bit ones.
  void WidenToInt64(PX86StackItem item);
  void Int64Modulus();
  void Int64Abs();
  void BooleanBinary(TBinaryOperator op);
  void UnaryOperator(TUnaryOperator op);
  void Function(TUserFunction function);
  bool SSEFunction(TUserFunction function);
  void X87Function(TUserFunction function);
  void PushRegister(TVariableType type, TX86Register reg);
  // Replaces the top entries with a result held in registers of its allocator (imag: kNoRegister unless complex).
  void ReplaceTop(int entries, TVariableType type, TX86Register real, TX86Register imag = kNoRegister);

  // Run-time routines (X86RoutineCalls.cpp): one operation through its routine, called or copied inline, with its
  // arguments in their places and its result taken over.
  void GenerateRoutine(int argCount, TRoutine routine, TVariableType resultType);
  // Loads the argument registers (rcx, rdx, r8, r9) for the top entries; returns how many it took.
  int PrepareRoutineArguments(int entryCount, TRoutineCallOptions options);
  // The stack entries of the top argCount arguments (two per complex value).
  int ArgumentEntries(int argCount) const;
  // Makes the entries the topmost x87 values, order[0] in st(0).
  void ArrangeOnX87(const std::vector<PX86StackItem>& order);

  // Complex values (X86ComplexOperations.cpp): two entries, the real part above the imaginary part.
  void ComplexBinary(TBinaryOperator op);
  bool SSEComplexBinary(TRoutine routine);
  void ComplexFunction(TUserFunction function);
  void ComplexUnary(TRoutine routine, TVariableType resultType);
  void StoreComplex(const TByteCodeInstruction& ins, bool keep);
  bool SSEComplexFunction(TRoutine routine);
  // Complex floor, ceil, trunc and round with SSE2 code: each part rounded to an integer and back.
  void SSEComplexRounding(TRoutine routine, TX86Register real, TX86Register imag);
  // fnToComplex, fnMul_i and fnMul_mi of a float; false for the other functions.
  bool FloatToComplex(TUserFunction function);
  // The float on top becomes the real part of a complex value whose imaginary part is zero.
  void InsertZeroImaginary();
  // Loads both parts of the complex value on top into SSE registers.
  void LoadComplex(int depth, TX86Register& real, TX86Register& imag);

  // Colours (X86ColorOperations.cpp): 16-byte values that live in memory, in variables or temporaries.
  void PushColor(const TByteCodeInstruction& ins);
  void StoreColor(const TByteCodeInstruction& ins, bool keep);
  void CopyColor(const TX86MemRef& dest, const TX86MemRef& source);
  void ColorBinary(TBinaryOperator op);
  void ColorFunction(TUserFunction function);
  // The float functions that make colours; false for the others.
  bool FloatColorFunction(TUserFunction function);
  void CheckArrayBounds(const TByteCodeInstruction& ins);
  void ReportRunTimeError(TRunTimeError error, TCodePosition position);
  // A forward jcc with a 32-bit displacement, and its patch to the current position.
  std::int32_t EmitForwardJump(TX86ConditionCode cc, TX86BranchHint hint);
  void PatchForwardJump(std::int32_t position);
  void Jump(std::int32_t label, bool isLast);
  void ConditionalJump(std::int32_t trueLabel, std::int32_t falseLabel);
  void PlaceLabel(std::int32_t label);
  // z below the x87 stack along a jump: the parts' state the label meets, or the record made whole.
  void NoteJumpZ(std::int32_t label);
  void EmitJump(std::int32_t label);
  void EmitConditionalJump(TX86ConditionCode cc, std::int32_t label);
  void PatchLabels();
  void MoveTo(PX86StackItem item, TX86Register reg);
  void Deliver(TCarriedValue& value);

  // Arbitrary precision (X86HugeOperations.cpp): floats live on the record's stack processor, which FFPU manages
  // in place of the x87 stack; the routines' variants take the processor in rcx and return integers in eax.
  bool Huge() const;
  // The routine's call options; in arbitrary precision a routine with a variant of its own is native and gets the
  // processor, unless it gets the record.
  TRoutineCallOptions RoutineOptions(TRoutine routine) const;
  // A float comparison (left operand on top); with the right operand in memory the processor compares the left
  // one with the number there.
  void HugeComparison(bool equality, TX86ConditionCode cc);
  // Turns a comparison's integer result (top, in a register) into a flags entry with condition cc.
  void HugeComparisonFlags(bool equality, TX86ConditionCode cc);
  // rtcAdd and rtcSub with both parts of the right operand in memory: the processor adds or subtracts the numbers
  // there. False for anything else.
  bool HugeComplexWithMemory(TRoutine routine);
  // Sets the numbers of a complex-sized temporary to zero (the element that stands in for an empty array's).
  void ZeroHugeElement(const TX86MemRef& element);
  std::int32_t SaveHugeAddress(const TMemoryLocation& location);
  TX86MemRef ReloadHugeAddress(std::int32_t temp, std::int64_t offset);

  // Objects (X86ObjectOperations.cpp).
  void PushThis();
  void StoreObject(const TByteCodeInstruction& ins, bool keep);
  void RemoveTop();
  void AddReference(TX86Register reg);
  void MakeOwned(PX86StackItem item);
  void ReleaseObjectInRegister(TX86Register reg);
  void NullCheck(TX86Register reg);
  void QueueRelease(PX86StackItem item);
  void ReleaseQueuedObjects();
  void CompareObjects(TBinaryOperator op);
  void Cast();

  // Calls of compiled functions and of native routines (X86CallOperations.cpp).
  struct TFloatSpill {
    TX86RegisterState SSE;
    TX86FPUAllocator::TState FPU;
  };
  TFloatSpill SpillFloatsForNativeCall();
  void RestoreFloats(const TFloatSpill& spill);
  void LoadNativeArgument(PX86StackItem item, TX86Register target);
  void CallReportRoutine(TRoutine routine, TCodePosition position, std::int32_t code);
  void Call(const TByteCodeInstruction& ins);
  void AllocateHugeNumbers(const TX86MemRef& slots, int count);
  void StoreArgument(PX86StackItem item, const TX86MemRef& slot);
  void Print();
  void MemCopy(std::int64_t count, bool floats);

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
  std::vector<std::uint8_t> FLabelZState;  // z below the x87 stack: its parts' state on the paths to each label
  std::vector<TLabelReference> FLabelRefs;
  std::vector<TCarriedValue> FCarriedValues;
  bool FFallsThrough = true;  // the code just emitted can run on into what follows
  std::int32_t FEmptyArrayElement = -1;  // the temporary that stands for element 0 of an empty dynamic array
  std::vector<std::int32_t> FObjectReleaseList;  // temporaries holding references to release
  TCodePosition FStatementPosition;
  bool FZInRegisters = false;  // the section keeps z in xmm14 and xmm15
  bool FZStale = false;  // the registers must be loaded from the record before the next operation
  bool FZOnX87 = false;  // the section keeps z below the x87 stack
  const TByteCodeList* FByteCode = nullptr;  // the section being translated, and the instruction
  std::int32_t FIndex = 0;
};

}  // namespace zt
