#pragma once
// TX86ExecutableCodeAssembler: the x86-64 executable assembler. Its block lives in the platform's executable
// memory (whole pages near the program, writable only until locked); every routine and function framed in it
// gets a Windows x64 unwind record in the block, which locking translates into call-frame information for the
// C++ unwinder. It emits the per-pixel routine's framing fragments (X86PixelFraming.cpp) and the frames of
// compiled functions.
//
// Register roles: r14 the per-pixel record, r15 the running section's instance data, rbp a function's frame
// pointer or the per-pixel iteration counter, r11 scratch for far addresses.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/x86/X86Assembler.h"
#include "platform/ExecutableMemory.h"
#include "platform/UnwindTable.h"

namespace zt {

class TX86ExecutableCodeAssembler : public TExecutableCodeAssembler {
 public:
  // Bytes between a function's frame pointer and its first argument: six saved registers, the return address
  // and the 32-byte home area.
  static constexpr std::int32_t kLocalFunctionReservedSpace = 88;
  static constexpr std::int32_t kLoadDataCodeSize = 7;
  static constexpr std::int32_t kStoreZCodeSize = 8;
  // What a compiled function saves, in push order.
  static constexpr TX86Register kFunctionSavedRegisters[] = {x86::rbx, x86::rsi, x86::rdi, x86::r12, x86::r13, x86::rbp};

  // A rewritable block is written through a second view of its memory (see
  // TExecutableCodeAssemblerClass::CreateRewritable); without room for one it is an ordinary block.
  static constexpr bool kRewritable = true;

  explicit TX86ExecutableCodeAssembler(const TFloatConfiguration& floatConfig, bool rewritable = false);
  ~TX86ExecutableCodeAssembler() override;

  static std::int32_t GetLoadDataCodeSize() { return kLoadDataCodeSize; }
  static std::int32_t GetLocalFunctionReservedSpace() { return kLocalFunctionReservedSpace; }

  std::uint8_t* Routine() override;
  void Reset() override;
  // A heap copy of the code with its lists; this assembler is left empty, without memory.
  std::unique_ptr<TRoutineAssembler> CloneAndReset() override;

  TX86Assembler& Assembler() { return FAssembler; }
  // The function ranges and unwind records of the block so far.
  const std::vector<platform::TRuntimeFunction>& RuntimeFunctions() const { return FRuntimeFunctions; }
  std::int32_t FrameStackSize() const { return FStackSize; }

  // Per-pixel framing (X86PixelFraming.cpp).
  void AddBailoutCode(TRoutineAssembler* routine, std::int32_t displacement) override;
  void AddEndCode() override;
  void AddEndFormulaCode() override;
  void AddLoadDataCode(std::int32_t offset) override;
  void AddLoopCode(std::int32_t displacement) override;
  void AddPerturbInitCode() override;
  void AddPerturbIterationCode(std::int32_t bailoutColoringSize) override;
  void AddPerturbSaveCode(TFloatPrecision precision) override;
  void AddPerturbSwapCode() override;
  void AddReturn() override;
  void AddStartCode(const TUnifiedRegisterSet& nonVolatileRegs, std::int32_t stackSize) override;
  void AddStartFormulaCode() override;
  void AddStoreZCode(TFloatPrecision precision) override;
  std::int32_t GetPerturbLoopCodeSize() const override;
  std::int32_t GetPerturbSaveCodeSize() const override { return kStoreZCodeSize; }
  std::int32_t GetStoreZCodeSize() const override { return kStoreZCodeSize; }
  // Bytes of the loop fragment of the configured precision, with its displacement.
  std::int32_t GetLoopCodeSize() const;

  // z in registers. A routine assembled from sections that keep z in the registers of the code generator's
  // contract (TRoutineAssembler::KeepsZInRegisters: xmm14 and xmm15 in double precision) says so with
  // SetKeepsZInRegisters(true) after any Reset and before its fragments. AddLoadZCode then loads the registers
  // from the record's Z: once before the loop (after the start-formula fragment) and after any fragment or code
  // that writes Z only into the record (the perturbation iteration, a section or coloring code compiled without
  // the contract, which may also use the registers); its size counts in the displacements like other code
  // between the fragments. The loop fragment then does its periodicity test on the registers (a fragment of
  // GetLoopCodeSize bytes, 139 instead of 147). Otherwise AddLoadZCode emits nothing.
  // In extended precision the contract keeps z on the x87 stack, the real part above the imaginary part, under
  // whatever the sections push (TX86FPUAllocator::ZBelow), and the sections store z there only: the record's Z
  // may be behind. AddDropZCode stores z into the record and pops it; it goes before code compiled without the
  // contract and before the end-formula fragment, where every way out of the loop arrives with z on the stack.
  // The loop fragment stores z into the record before its periodicity test (190 bytes instead of 172). A section
  // leaving through its exit jump has stored what it changed itself.
  void AddLoadZCode() override;
  std::int32_t GetLoadZCodeSize() const override;
  void AddDropZCode() override;
  std::int32_t GetDropZCodeSize() const override;

  // Function framing (X86FunctionFraming.cpp). A function's frame holds the allocator's locals, which the prologue
  // initialises and the epilogue releases; without an allocator (a section run as a routine of its own) it only
  // keeps rsp aligned. After the prologue a compiled function compares rsp with the thread's stack limit and raises
  // the stack overflow below it.
  std::int32_t AddFunctionProlog(TStorageAllocator* allocator, const TUnifiedRegisterSet& nonVolatileRegs,
                                 std::int32_t stackSize) override;
  void AddFunctionEpilog(TStorageAllocator* allocator) override;
  // The internal constructor of a class: entered with the creator's r14 and r15, returns the new object's data
  // in rax, its fields initialised.
  std::int32_t AddInternalConstructor(TStorageAllocator& allocator, const void* virtualMethodTable) override;
  // The internal destructor: entered with rcx = object data and rdx = record (nil while the record's objects
  // are cleared); calls the user destructor at that method-table index (-1: none), then releases the fields.
  std::int32_t AddInternalDestructor(TStorageAllocator& allocator, std::int32_t userDestructorIndex) override;
  // The entry through which compiled code calls a method the program implements: the object in r15, the
  // arguments in the caller's outgoing area; ends in a jump to the method.
  std::int32_t AddForwarder(const void* methodPtr, const TForwarderSignature& signature,
                            const void* userConstructorArg) override;

  // Initialisation of the allocator's variables (instance data in r15, or a frame in rbp), and their release
  // before a function returns or in a destructor (base register rbp or r15).
  void AddVariableInitCode(TStorageAllocator& allocator, bool isInstance);
  // KeepsResult: a function's epilogue, whose result (rax or the x87 stack) must survive the releases.
  void AddVariableCleanupCode(TStorageAllocator& allocator, TX86Register baseReg, bool recordMayBeNil = false,
                              bool keepsResult = false);
  // A function's frame of StackSize bytes below rbp, checked against the thread's stack limit.
  void AddStackGuard(std::int64_t stackSize);
  // Loads a count into reg whole: a 32-bit move while it fits one, which clears the upper half.
  void AddLoadCount(TX86Register reg, std::int64_t count);
  // Aims the 32-bit jump displacement that ends at From at the current position.
  void PatchJump(std::int32_t from);

  // Appends NOPs up to the next multiple of 16.
  void AlignTo16();
  // The range and unwind record of the function or routine that just ended.
  void AddUnwindInfo(bool isFunction);

 protected:
  std::uint8_t* AllocRoutine(std::int32_t size) override;
  void FreeRoutine(std::uint8_t* p) override;
  std::intptr_t ExecutionShift() const override;
  void LeaveRewritableBlock() override;

 private:
  void AddFrameUnwindInfo(std::int32_t frameSize);
  bool ZInRegisters() const;
  bool ZOnX87() const;
  // Where the start code keeps the caller's control words.
  TX86MemRef SavedX87ControlWord() const;
  TX86MemRef SavedMxcsr() const;
  // Emits a comparison of the caller's saved word with the record's in scratch, then what emit
  // appends, skipped when the two agree. r11 changes too.
  void SkipWhenControlWordsAgree(TX86Register scratch, const std::function<void()>& emit);
  void SkipWhenMxcsrsAgree(TX86Register scratch, const std::function<void()>& emit);
  // What emit appends (under 128 bytes), jumped over when the flags say equal.
  void SkipWhenEqual(const std::function<void()>& emit);
  void AddFragment(const std::uint8_t* bytes, std::size_t size);
  void AddDisplacement(std::int32_t displacement);
  void ReleaseUnwindTable();
  // The two views of the buffer, when it is a rewritable block.
  const platform::TDualExecutable* DualBlock() const;

  TX86Assembler FAssembler;
  std::vector<platform::TDualExecutable> FDualBlocks;  // while the buffer grows, the old one and the new one
  bool FRewritable;
  std::int32_t FFunctionStart = 0;
  TUnifiedRegisterSet FNonVolatileRegs;
  std::vector<platform::TRuntimeFunction> FRuntimeFunctions;
  platform::TUnwindTable FUnwindTable;
  std::int32_t FStackSize = 0;
};

}  // namespace zt
