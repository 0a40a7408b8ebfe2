#pragma once
// TExecutableCodeAssembler: one block of runnable machine code (a per-pixel routine, a coloring's routines, the
// global code and methods of an entry), collected from compiled sections and from framing that only the platform
// back end can emit. Locking the block (the Routine getter) resolves its references, sets aside long-jump stubs
// and enters it in the list of live executables; from then on it neither moves nor changes until Reset.
//
// CallCompiledRoutine runs compiled code with a per-pixel record: a read through a nil reference at an offset the
// code recorded becomes the run-time message "Null object reference access" at that statement; any other memory
// fault in compiled code raises platform::EAccessViolation.
//
// Assembling belongs to the compiling thread. A locked block is run by any number of threads at once; the live
// list is locked for every change and search.

#include <cstdint>
#include <vector>

#include "compiler/CodeAssembler.h"
#include "compiler/FractalVars.h"

namespace zt {

class TFloatConfiguration;
class TStorageAllocator;

// What a forwarder needs of a method's declaration: its arguments' storage types, the user-constructor flag
// (the method then receives the class's link context) and whether it returns a colour.
struct TForwarderSignature {
  std::vector<TVariableType> Arguments;
  bool IsUserConstructor = false;
  bool ReturnsColor = false;
};

class TExecutableCodeAssembler : public TRoutineAssembler {
 public:
  // The configuration gives the precision the framing is emitted for; it is not owned and must outlive this.
  explicit TExecutableCodeAssembler(const TFloatConfiguration& floatConfig);
  ~TExecutableCodeAssembler() override;

  // Appends the section's locked code with its references and error addresses moved along; nil is ignored.
  void AddRoutine(TRoutineAssembler* routine);
  // Records an absolute target for the 32-bit field that ends at the write position.
  void AddGlobalFunctionRef(const void* target);

  // The finished block; the first call resolves references and makes the block live.
  std::uint8_t* Routine() override;
  void FinishRoutine() { Routine(); }
  // Leaves the live list; then empty and writable again, keeping the memory.
  void Reset() override;

  // Runs the block with the record, converting a nil read (CallCompiledRoutine); an empty block does nothing.
  void Call(PCommonFractalVars fv);
  // Runs the block's entry without the conversion (constant evaluation).
  void CallFromEvaluator(PCommonFractalVars fv);
  // True when Address is an offset of this locked block that the code recorded; Id receives its position id.
  bool FindErrorPosition(const void* address, std::uint32_t& id);

  const TFloatConfiguration& FloatConfig() const { return *FFloatConfig; }

  // Framing of the platform back end, in declaration order. The operations that return an int32 return the
  // offset at which the emitted function starts.
  virtual void AddBailoutCode(TRoutineAssembler* routine, std::int32_t displacement) = 0;
  virtual void AddEndCode() = 0;
  virtual void AddEndFormulaCode() = 0;
  // Forwarders and the internal constructor and destructor of built-in classes: see the x86-64 assembler.
  virtual std::int32_t AddForwarder(const void* methodPtr, const TForwarderSignature& signature,
                                    const void* userConstructorArg) = 0;
  virtual std::int32_t AddInternalConstructor(TStorageAllocator& allocator, const void* virtualMethodTable) = 0;
  virtual std::int32_t AddInternalDestructor(TStorageAllocator& allocator, std::int32_t userDestructorIndex) = 0;
  // The frame of a compiled function around its code (AddRoutine between the two); the prologue returns the
  // function's entry offset.
  virtual std::int32_t AddFunctionProlog(TStorageAllocator* allocator, const TUnifiedRegisterSet& nonVolatileRegs,
                                         std::int32_t stackSize) = 0;
  virtual void AddFunctionEpilog(TStorageAllocator* allocator) = 0;
  virtual void AddLoadDataCode(std::int32_t offset) = 0;
  // Loads z into the registers of the code generator's contract when the routine keeps z there
  // (KeepsZInRegisters); see the x86-64 assembler.
  virtual void AddLoadZCode() = 0;
  // Gives those registers up where what follows needs them free (code compiled without the contract); nothing
  // where the contract's registers need no giving up.
  virtual void AddDropZCode() = 0;
  virtual std::int32_t GetDropZCodeSize() const = 0;
  virtual void AddLoopCode(std::int32_t displacement) = 0;
  virtual void AddPerturbInitCode() = 0;
  virtual void AddPerturbIterationCode(std::int32_t bailoutColoringSize) = 0;
  virtual void AddPerturbSaveCode(TFloatPrecision precision) = 0;
  virtual void AddPerturbSwapCode() = 0;
  virtual void AddReturn() = 0;
  virtual void AddStartCode(const TUnifiedRegisterSet& nonVolatileRegs, std::int32_t stackSize) = 0;
  virtual void AddStartFormulaCode() = 0;
  virtual void AddStoreZCode(TFloatPrecision precision) = 0;
  virtual std::int32_t GetLoadZCodeSize() const = 0;
  virtual std::int32_t GetPerturbLoopCodeSize() const = 0;
  virtual std::int32_t GetPerturbSaveCodeSize() const = 0;
  virtual std::int32_t GetStoreZCodeSize() const = 0;

 protected:
  // Bytes from the buffer the code is written in to the address it runs at: 0, except for a block written
  // through a second view of its memory, where only references to the program's routines can be resolved.
  virtual std::intptr_t ExecutionShift() const { return 0; }
  // Moves the code from a block written through a second view to an ordinary block, for good (see Routine).
  virtual void LeaveRewritableBlock() {}

 private:
  void LeaveLiveExecutables();

  const TFloatConfiguration* FFloatConfig;
  std::uint8_t* FLiveCode = nullptr;  // where the block runs while it is live
};

// Calls Routine with the record; see the class comment for what happens on a memory fault.
void CallCompiledRoutine(TFormulaRoutine routine, PCommonFractalVars fv);
// Asks every live executable's FindErrorPosition; the first hit wins.
bool FindInLiveExecutables(const void* address, std::uint32_t& id);

}  // namespace zt
