#pragma once
// The register allocators of the x86-64 code generator. TX86RegisterAllocator hands out general-purpose registers
// (one instance) or SSE registers (another) in least-recently-used order and spills their contents to temporary
// variables when it runs out or a call needs them; TX86FPUAllocator keeps the x87 register stack (in arbitrary
// precision: the stack processor's) and spills its deepest values when more than eight are needed. Temporaries
// come from the storage allocator and go back to it when their value leaves them. Neither allocator owns the
// assembler, the storage allocator or the stack entries it points at. Used by the compiling thread only.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "compiler/StorageAllocator.h"
#include "compiler/x86/X86Assembler.h"
#include "compiler/x86/X86Stack.h"

namespace zt {

class TFloatConfiguration;

// A snapshot of an allocator: the entry each register holds.
using TX86RegisterState = std::array<PX86StackItem, 16>;

// Where a register's earlier content was saved while the register served someone else.
struct TX86RestoreInfo {
  std::int32_t Next = -1;
  TX86MemRef Mem;
  std::int32_t TempIndex = -1;
};

class TX86CustomAllocator {
 public:
  TX86CustomAllocator(TX86Assembler& assembler, TStorageAllocator& allocator)
      : FAllocator(allocator), FAssembler(assembler) {}
  // The memory of a temporary: in the frame (rbp) when the storage allocator lays one out, else in the
  // instance data (r15).
  TX86MemRef TempMemRef(std::int32_t tempIndex);

 protected:
  TStorageAllocator& FAllocator;
  TX86Assembler& FAssembler;
};

class TX86RegisterAllocator : public TX86CustomAllocator {
 public:
  // available: the allocatable registers, the first numVolatile of them volatile. nativeDataType: tyPointer for
  // general-purpose registers, tyFloat for SSE registers.
  TX86RegisterAllocator(TX86Assembler& assembler, TStorageAllocator& allocator,
                        std::initializer_list<TX86Register> available, int numVolatile, TVariableType nativeDataType);

  // Makes reg the holder of stackItem (nil: reserved for the caller), saving what it held.
  void BeginUse(TX86Register reg, PX86StackItem stackItem);
  TX86Register BeginUseAny(PX86StackItem stackItem);
  // The register forgets its content; an earlier content saved for it is loaded back.
  void EndUse(TX86Register reg);
  // Reserves the volatile registers from position numArgRegs on (except excludeReg), saving their contents.
  void BeginCall(int numArgRegs, TX86Register excludeReg);
  // Ends the reservations; the return register then holds returnItem when one is given.
  void EndCall(PX86StackItem returnItem);
  bool HasFreeRegister() const;
  bool IsEmpty() const;
  bool IsVolatileEmpty() const;
  // Chosen last from now on.
  void MarkImportant(TX86Register reg);
  // Takes a free register out of those handed out (withheld true) or gives it back.
  void Withhold(TX86Register reg, bool withheld);
  void MarkState(TX86RegisterState& state) const { state = FStackItems; }
  // Loads back every entry of the snapshot that has left its register since.
  void RestoreState(const TX86RegisterState& state);
  // Moves the content of srcReg to destReg.
  void Move(TX86Register destReg, TX86Register srcReg);
  void MoveToTempAll();
  void MoveToTempVolatileSSE();

  PX86StackItem Content(TX86Register reg) const { return FStackItems[static_cast<std::size_t>(reg)]; }
  bool IsFree(TX86Register reg) const { return FNodes[static_cast<std::size_t>(reg)].Free; }

 private:
  struct TNode {
    std::int32_t Prev = -1;
    std::int32_t Next = -1;
    std::int32_t RestoreIndex = -1;
    bool Free = false;
    bool Available = false;
    bool Volatile = false;
  };
  static constexpr int kRestoreInfoGrowth = 32;

  TNode& Node(TX86Register reg) { return FNodes[static_cast<std::size_t>(reg)]; }
  void Unlink(TX86Register reg);
  void Append(TX86Register reg);
  void Prepend(TX86Register reg);
  void SaveToTemp(TX86Register reg);
  void Store(const TX86MemRef& mem, TX86Register reg, TVariableType type);
  void Load(TX86Register reg, const TX86MemRef& mem, TVariableType type);
  TVariableType ContentType(TX86Register reg) const;
  std::int32_t NewRestoreInfo();

  std::vector<TX86Register> FAvailable;  // in the order given: the volatile ones first
  std::int32_t FFirstNode = -1;
  std::int32_t FLastNode = -1;
  std::int32_t FFreeRestoreInfo = -1;
  TVariableType FNativeDataType;
  std::array<TNode, 16> FNodes{};
  std::vector<TX86RestoreInfo> FRestoreInfo;
  TX86RegisterState FStackItems{};
  int FNumVolatile;
};

class TX86FPUAllocator : public TX86CustomAllocator {
 public:
  static constexpr int kStackSize = 8;
  // z below the stack takes two registers and keeps one free, through which a dirty part is stored.
  static constexpr int kZBelowRegisters = 3;

  TX86FPUAllocator(TX86Assembler& assembler, TStorageAllocator& allocator, TX86RegisterAllocator& cpu,
                   const TFloatConfiguration& floatConfig);

  // A call of a method of the per-pixel record's stack processor: with an integer argument, the number object
  // stored at mem, or both.
  void AddProcessorMethod(const void* method, std::int32_t argument);
  void AddProcessorMethod(const void* method, const TX86MemRef& mem);
  void AddProcessorMethod(const void* method, std::int32_t argument, const TX86MemRef& mem);
  bool Empty() const { return FStackTop == 0; }
  int Count() const { return FStackTop; }

  // z below the stack (extended precision, sections that keep z in registers): the two x87 registers under every
  // value the allocator hands out hold z, the real part nearer the top. A store of z goes to them only: the
  // record's Z gets it when the registers are given up (more room needed, the stack emptied for a call, z about
  // to change in the record behind them) or flushed (where the code leaves the loop). The sections hand z on in
  // the registers alone, so a section starts with both parts dirty (the record may be behind) but none written
  // (what it must flush before leaving). LoadZBelow brings them back from the record, on an empty stack only.
  bool ZBelow() const { return FZBelow; }
  // Marks the registers as holding z without code (the framing or every jump left them so), or as not; real and
  // imag are the record's parts.
  void AssumeZBelow(bool value, const TX86MemRef& real = {}, const TX86MemRef& imag = {});
  void LoadZBelow();
  // Stores the dirty parts and gives the registers up.
  void DropZBelow();
  // Stores the parts this section wrote into the record; the registers keep z.
  void FlushZ() { StoreZParts(FZWritten); }
  // Stores the parts (bit 0 real, bit 1 imaginary) into the record.
  void StoreZParts(std::uint8_t parts);
  // The dirty parts in bits 0 and 1, the written ones in bits 2 and 3: paths that meet take the union.
  std::uint8_t ZState() const { return static_cast<std::uint8_t>(FZDirty | FZWritten << 2); }
  void SetZState(std::uint8_t state) {
    FZDirty = state & 3;
    FZWritten = (state >> 2) & 3;
  }
  // The st(i) index of a part of z below the stack (0 real, 1 imaginary).
  int ZStackPos(int part) const { return FStackTop + part; }
  // Moves the top into the register of a part of z (keep: copies it); the part is dirty then.
  void MoveTopToZ(int part, bool keep);
  // z taken: an expression whose result is the next value of z works on z's own registers instead of copies.
  // With nothing above z, TakeZ makes its registers the stack's entries real and imag (real on top); the record
  // may lag behind meanwhile, so z is not loaded from it until GiveBackZ makes the stack's two entries, the new
  // z with its real part on top, the registers below again (both parts dirty).
  bool ZTaken() const { return FZTaken; }
  void TakeZ(PX86StackItem real, PX86StackItem imag);
  void GiveBackZ();
  // Makes room for num values, spilling the deepest ones to temporaries (giving up z below first).
  void EnsureSpace(int num);
  // Exchanges the top with st(stackPos).
  void Exchange(int stackPos);
  // The st(i) index of an entry on the x87 stack.
  int GetStackPos(PX86StackItem stackItem) const { return FStackTop - stackItem->Reg - 1; }
  using TState = std::array<PX86StackItem, kStackSize>;
  void MarkState(TState& state) const;
  // Brings the stack back to the snapshot: when it differs, everything is spilled and the snapshot reloaded.
  void RestoreState(const TState& state);
  void NotifyPop();
  void NotifyPush(PX86StackItem stackItem);
  // Stores the top to mem and pops it.
  void PopMem(const TX86MemRef& mem);
  void PopToTemp(int num);
  // Empties the x87 stack, z below included.
  void PopToTempAll() {
    PopToTemp(FStackTop);
    DropZBelow();
  }
  // Loads the entry from its memory onto the stack and gives its temporary back.
  void PushMem(PX86StackItem stackItem);
  void RemoveTop();
  // Stores the top to mem without popping it.
  void SaveMem(const TX86MemRef& mem);
  PX86StackItem Top() const { return FStack[static_cast<std::size_t>(FStackTop - 1)]; }

 private:
  bool Huge() const;
  void EmitLoad(const TX86MemRef& mem);
  void EmitStorePop(const TX86MemRef& mem);
  void EmitRotate(int distance);
  void Renumber();

  TX86RegisterAllocator& FCPU;
  const TFloatConfiguration& FFloatConfig;
  TState FStack{};
  int FStackTop = 0;
  bool FZBelow = false;
  bool FZTaken = false;
  std::uint8_t FZDirty = 0;  // bit 0 the real part, bit 1 the imaginary part
  std::uint8_t FZWritten = 0;
  TX86MemRef FZParts[2];
};

}  // namespace zt
