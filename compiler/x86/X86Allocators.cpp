/*
 * Tracks which operand of the code being generated sits in which register or stack slot, and emits
 * the loads and stores that keep this true. TX86RegisterAllocator hands out general-purpose or SSE
 * registers from a linked list; to reuse an occupied one it spills the value to a temp and either
 * redirects the owning stack item or queues the value for reload. TX86FPUAllocator models the x87
 * stack, or a software stack in arbitrary precision, and can keep z in registers beneath it. Its
 * arbitrary-precision operations are calls, bracketed by BeginCall and EndCall of the register
 * allocator.
 */
#include "compiler/x86/X86Allocators.h"

#include "compiler/FractalVars.h"
#include "formula/language/FloatConfiguration.h"
#include "values/HugeProcessor.h"

namespace zt {

namespace {

// Unified register numbers of a routine's register set: SSE registers follow the general-purpose ones.
constexpr int kSseRegisterBase = 16;

TX86Size SizeOfType(TVariableType type) {
  switch (type) {
    case tyComplex:
    case tyFloat: return xsDouble;
    case tyInt: return xs32Bit;
    case tyBool: return xs8Bit;
    default: return xsNative;
  }
}

template <typename F>
const void* X86AllocatorsCodeOf(F* function) {
  return reinterpret_cast<const void*>(function);
}

}  // namespace

TX86MemRef TX86CustomAllocator::TempMemRef(std::int32_t tempIndex) {
  const TX86Register base = FAllocator.Mode() == smLocalData ? x86::rbp : x86::r15;
  return TX86MemRef::Base(base, FAllocator.GetVariableOffset(tempIndex));
}

// ---------------------------------------------------------------------------------------------------------------
// General-purpose and SSE registers

TX86RegisterAllocator::TX86RegisterAllocator(TX86Assembler& assembler, TStorageAllocator& allocator,
                                             std::initializer_list<TX86Register> available, int numVolatile,
                                             TVariableType nativeDataType)
    : TX86CustomAllocator(assembler, allocator),
      FAvailable(available),
      FNativeDataType(nativeDataType),
      FNumVolatile(numVolatile) {
  // The order of the available registers matters: the first numVolatile of them are the ones a
  // call may clobber, and BeginCall and EndCall address them by index.
  for (std::size_t i = 0; i < FAvailable.size(); ++i) {
    TNode& node = Node(FAvailable[i]);
    node.Available = true;
    node.Free = true;
    node.Volatile = static_cast<int>(i) < numVolatile;
    Append(FAvailable[i]);
  }
}

void TX86RegisterAllocator::Unlink(TX86Register reg) {
  TNode& node = Node(reg);
  if (node.Prev >= 0) Node(node.Prev).Next = node.Next; else FFirstNode = node.Next;
  if (node.Next >= 0) Node(node.Next).Prev = node.Prev; else FLastNode = node.Prev;
  node.Prev = node.Next = -1;
}

void TX86RegisterAllocator::Append(TX86Register reg) {
  TNode& node = Node(reg);
  node.Prev = FLastNode;
  node.Next = -1;
  if (FLastNode >= 0) Node(FLastNode).Next = reg; else FFirstNode = reg;
  FLastNode = reg;
}

void TX86RegisterAllocator::Prepend(TX86Register reg) {
  TNode& node = Node(reg);
  node.Prev = -1;
  node.Next = FFirstNode;
  if (FFirstNode >= 0) Node(FFirstNode).Prev = reg; else FLastNode = reg;
  FFirstNode = reg;
}

TVariableType TX86RegisterAllocator::ContentType(TX86Register reg) const {
  const PX86StackItem item = Content(reg);
  return item ? item->DataType : FNativeDataType;
}

void TX86RegisterAllocator::Store(const TX86MemRef& mem, TX86Register reg, TVariableType type) {
  FAssembler.Add_MOV_M_R(FNativeDataType == tyFloat ? xsDouble : SizeOfType(type), mem, reg);
}

void TX86RegisterAllocator::Load(TX86Register reg, const TX86MemRef& mem, TVariableType type) {
  FAssembler.Add_MOV_R_M(FNativeDataType == tyFloat ? xsDouble : SizeOfType(type), reg, mem);
}

// Unused records form a free list threaded through Next. When it runs dry the vector grows by a
// block whose entries are chained up to -1. Records are named by index because growth may move
// them.
std::int32_t TX86RegisterAllocator::NewRestoreInfo() {
  if (FFreeRestoreInfo < 0) {
    const auto first = static_cast<std::int32_t>(FRestoreInfo.size());
    FRestoreInfo.resize(FRestoreInfo.size() + kRestoreInfoGrowth);
    for (std::int32_t i = first; i < first + kRestoreInfoGrowth; ++i) {
      FRestoreInfo[static_cast<std::size_t>(i)].Next = i + 1 < first + kRestoreInfoGrowth ? i + 1 : -1;
    }
    FFreeRestoreInfo = first;
  }
  const std::int32_t index = FFreeRestoreInfo;
  FFreeRestoreInfo = FRestoreInfo[static_cast<std::size_t>(index)].Next;
  return index;
}

// Frees a register by emitting a store of its value to a temp. A value that belongs to a stack
// item moves with the item, which then points at the temp. A reservation without an item has no
// such owner to redirect, so its temp goes on the register's restore chain, from which EndUse
// reloads it.
void TX86RegisterAllocator::SaveToTemp(TX86Register reg) {
  TNode& node = Node(reg);
  if (node.Free) return;
  const TVariableType type = ContentType(reg);
  const std::int32_t temp = FAllocator.AllocateTempVariable(type);
  const TX86MemRef mem = TempMemRef(temp);
  Store(mem, reg, type);
  if (PX86StackItem item = Content(reg)) {
    item->Location = ilMemory;
    item->Mem = mem;
    item->TempIndex = temp;
    FStackItems[static_cast<std::size_t>(reg)] = nullptr;
  } else {
    const std::int32_t info = NewRestoreInfo();
    FRestoreInfo[static_cast<std::size_t>(info)] = {node.RestoreIndex, mem, temp};
    node.RestoreIndex = info;
  }
  node.Free = true;
}

// Reserves reg and spills whatever it holds. Moving it to the back of the list leaves the longest
// unused registers towards the front. For a number outside 0 to 15 or a register that is not
// available nothing happens, and stackItem stays as it was.
void TX86RegisterAllocator::BeginUse(TX86Register reg, PX86StackItem stackItem) {
  if (reg < 0 || reg >= 16 || !Node(reg).Available) return;
  Unlink(reg);
  Append(reg);
  SaveToTemp(reg);
  TNode& node = Node(reg);
  node.Free = false;
  FStackItems[static_cast<std::size_t>(reg)] = stackItem;
  if (stackItem) {
    stackItem->Location = ilCPURegister;
    stackItem->Reg = reg;
  }
  // The routine must save these registers for its caller, so their use is recorded. SSE numbers
  // are shifted by 16: xmm6 becomes 22.
  if (!node.Volatile) {
    FAssembler.Assembler().RecordNonVolatileRegUse(reg + (FNativeDataType == tyFloat ? kSseRegisterBase : 0));
  }
}

// Takes the front of the list, where EndUse puts the registers it frees. If the front one is
// occupied, BeginUse saves its value first.
TX86Register TX86RegisterAllocator::BeginUseAny(PX86StackItem stackItem) {
  const TX86Register reg = FFirstNode;
  BeginUse(reg, stackItem);
  return reg;
}

void TX86RegisterAllocator::EndUse(TX86Register reg) {
  if (reg < 0 || reg >= 16 || !Node(reg).Available) return;
  TNode& node = Node(reg);
  FStackItems[static_cast<std::size_t>(reg)] = nullptr;
  // Reservations without an item nest. After three of them on one register, the first two values
  // are on its chain; the first EndUse reloads the second value, the next one the first value, and
  // the third frees the register.
  if (node.RestoreIndex < 0) {
    node.Free = true;
    Unlink(reg);
    Prepend(reg);
    return;
  }
  // Whoever reserved the register before gets its value back.
  const std::int32_t index = node.RestoreIndex;
  const TX86RestoreInfo info = FRestoreInfo[static_cast<std::size_t>(index)];
  Load(reg, info.Mem, FNativeDataType);
  FAllocator.ReleaseTempVariable(info.TempIndex);
  node.RestoreIndex = info.Next;
  FRestoreInfo[static_cast<std::size_t>(index)].Next = FFreeRestoreInfo;
  FFreeRestoreInfo = index;
}

// Reserving the volatile registers without an item forces their contents into temps before the
// call can clobber them. The first numArgRegs are left to the caller, who loads the arguments
// there. EndCall ends the use of all volatile registers, these and excludeReg included.
void TX86RegisterAllocator::BeginCall(int numArgRegs, TX86Register excludeReg) {
  for (int i = numArgRegs; i < FNumVolatile; ++i) {
    const TX86Register reg = FAvailable[static_cast<std::size_t>(i)];
    if (reg != excludeReg) BeginUse(reg, nullptr);
  }
}

void TX86RegisterAllocator::EndCall(PX86StackItem returnItem) {
  // The result of a call comes in rax, or in xmm0.
  const TX86Register returnReg = FNativeDataType == tyFloat ? 0 : x86::rax;
  // Runs backwards because EndUse puts each freed register at the front, so the first volatile
  // register ends up as the next pick.
  for (int i = FNumVolatile - 1; i >= 0; --i) {
    const TX86Register reg = FAvailable[static_cast<std::size_t>(i)];
    if (reg == returnReg && returnItem) {
      // The result takes over the reservation. A value on the register's restore chain stays there
      // until the result's own EndUse.
      FStackItems[static_cast<std::size_t>(reg)] = returnItem;
      Node(reg).Free = false;
      returnItem->Location = ilCPURegister;
      returnItem->Reg = reg;
    } else {
      EndUse(reg);
    }
  }
}

bool TX86RegisterAllocator::HasFreeRegister() const {
  return FFirstNode >= 0 && FNodes[static_cast<std::size_t>(FFirstNode)].Free;
}

bool TX86RegisterAllocator::IsEmpty() const {
  for (TX86Register reg : FAvailable)
    if (!IsFree(reg)) return false;
  return true;
}

bool TX86RegisterAllocator::IsVolatileEmpty() const {
  for (int i = 0; i < FNumVolatile; ++i)
    if (!IsFree(FAvailable[static_cast<std::size_t>(i)])) return false;
  return true;
}

void TX86RegisterAllocator::MarkImportant(TX86Register reg) {
  if (reg < 0 || reg >= 16 || !Node(reg).Available) return;
  Unlink(reg);
  Append(reg);
}

// A withheld register is off the list and not Available, so BeginUseAny cannot pick it and
// BeginUse, EndUse and MarkImportant ignore it. The call has no effect on an occupied register.
// When given back, the register goes to the end of the list.
void TX86RegisterAllocator::Withhold(TX86Register reg, bool withheld) {
  TNode& node = Node(reg);
  if (node.Available != withheld || !node.Free) return;
  node.Available = !withheld;
  if (withheld) {
    Unlink(reg);
  } else {
    Append(reg);
  }
}

// Reloads the items that sat in these registers when the state was taken and have been spilled
// since. An item that is not in memory is left where it is.
void TX86RegisterAllocator::RestoreState(const TX86RegisterState& state) {
  for (TX86Register reg : FAvailable) {
    const PX86StackItem item = state[static_cast<std::size_t>(reg)];
    if (!item || Content(reg) == item || item->Location != ilMemory) continue;
    // Whatever the register holds now must not be lost by the reload.
    SaveToTemp(reg);
    Load(reg, item->Mem, item->DataType);
    // The temp is released only after the load from it has been emitted. BeginUse then finds the
    // register free and emits no store, so it just records the new owner.
    if (item->TempIndex >= 0) FAllocator.ReleaseTempVariable(item->TempIndex);
    item->TempIndex = -1;
    BeginUse(reg, item);
  }
}

void TX86RegisterAllocator::Move(TX86Register destReg, TX86Register srcReg) {
  if (destReg == srcReg) return;
  const PX86StackItem item = Content(srcReg);
  const TVariableType type = ContentType(srcReg);
  BeginUse(destReg, item);
  if (FNativeDataType == tyFloat) {
    FAssembler.Add_MOVAPS_R_R(destReg, srcReg);
  } else {
    FAssembler.Add_MOV_R_R(SizeOfType(type), destReg, srcReg);
  }
  // Only now: giving the source up may load an earlier value back into it.
  FStackItems[static_cast<std::size_t>(srcReg)] = nullptr;
  EndUse(srcReg);
}

void TX86RegisterAllocator::MoveToTempAll() {
  for (TX86Register reg : FAvailable) SaveToTemp(reg);
}

void TX86RegisterAllocator::MoveToTempVolatileSSE() {
  for (int i = 0; i < FNumVolatile; ++i) SaveToTemp(FAvailable[static_cast<std::size_t>(i)]);
}

// ---------------------------------------------------------------------------------------------------------------
// The x87 stack, or the stack processor in arbitrary precision

TX86FPUAllocator::TX86FPUAllocator(TX86Assembler& assembler, TStorageAllocator& allocator, TX86RegisterAllocator& cpu,
                                   const TFloatConfiguration& floatConfig)
    : TX86CustomAllocator(assembler, allocator), FCPU(cpu), FFloatConfig(floatConfig) {}

bool TX86FPUAllocator::Huge() const { return FFloatConfig.Precision() == fpHuge; }

// Arguments follow the Microsoft x64 convention: the processor in rcx, then rdx and r8. BeginCall
// with no argument registers spills the volatile ones, so these can be loaded freely. It emits
// stores only, so an address based on such a register still works right after it.
void TX86FPUAllocator::AddProcessorMethod(const void* method, std::int32_t argument) {
  FCPU.BeginCall(0, kNoRegister);
  FAssembler.Add_MOV_R_M(xsNative, x86::rcx, TX86MemRef::Base(x86::r14, GetProcessorOffset()));
  FAssembler.Add_MOV_R_I(xs32Bit, x86::rdx, argument);
  FAssembler.AddRoutineCall(method);
  FCPU.EndCall(nullptr);
}

// The number is loaded first: its address may use the registers that the arguments take.
void TX86FPUAllocator::AddProcessorMethod(const void* method, const TX86MemRef& mem) {
  FCPU.BeginCall(0, kNoRegister);
  FAssembler.Add_MOV_R_M(xsNative, x86::rdx, mem);
  FAssembler.Add_MOV_R_M(xsNative, x86::rcx, TX86MemRef::Base(x86::r14, GetProcessorOffset()));
  FAssembler.AddRoutineCall(method);
  FCPU.EndCall(nullptr);
}

void TX86FPUAllocator::AddProcessorMethod(const void* method, std::int32_t argument, const TX86MemRef& mem) {
  FCPU.BeginCall(0, kNoRegister);
  // Loaded ahead of rdx and rcx, since the address in mem may use either of them.
  FAssembler.Add_MOV_R_M(xsNative, x86::r8, mem);
  FAssembler.Add_MOV_R_I(xs32Bit, x86::rdx, argument);
  FAssembler.Add_MOV_R_M(xsNative, x86::rcx, TX86MemRef::Base(x86::r14, GetProcessorOffset()));
  FAssembler.AddRoutineCall(method);
  FCPU.EndCall(nullptr);
}

void TX86FPUAllocator::EmitLoad(const TX86MemRef& mem) {
  switch (FFloatConfig.Precision()) {
    case fpDouble: FAssembler.Add_FLD_M64(mem); break;
    case fpExtended: FAssembler.Add_FLD_M80(mem); break;
    case fpHuge: AddProcessorMethod(X86AllocatorsCodeOf(&HugeProcLoadMem), mem); break;
  }
}

void TX86FPUAllocator::EmitStorePop(const TX86MemRef& mem) {
  switch (FFloatConfig.Precision()) {
    case fpDouble: FAssembler.Add_FSTP_M64(mem); break;
    case fpExtended: FAssembler.Add_FSTP_M80(mem); break;
    case fpHuge: AddProcessorMethod(X86AllocatorsCodeOf(&HugeProcStoreMemPop), mem); break;
  }
}

// A positive distance brings the value at that depth to the top; a negative one turns the other
// way. FINCSTP and FDECSTP move only the top pointer, so no value is copied or freed, and eight
// steps make a full turn.
void TX86FPUAllocator::EmitRotate(int distance) {
  if (distance == 0) return;
  if (Huge()) {
    AddProcessorMethod(X86AllocatorsCodeOf(&HugeProcRotate), distance);
    return;
  }
  for (int i = 0; i < (distance > 0 ? distance : -distance); ++i) {
    if (distance > 0) FAssembler.Add_FINCSTP(); else FAssembler.Add_FDECSTP();
  }
}

void TX86FPUAllocator::Renumber() {
  for (int i = 0; i < FStackTop; ++i) FStack[static_cast<std::size_t>(i)]->Reg = i;
  for (int i = FStackTop; i < kStackSize; ++i) FStack[static_cast<std::size_t>(i)] = nullptr;
}

// FStack and Reg count from the bottom, while st(i) counts from the top: with FStackTop = 3, the
// item with Reg 0 is in st(2).
void TX86FPUAllocator::NotifyPush(PX86StackItem stackItem) {
  stackItem->Location = ilFPURegister;
  stackItem->Reg = FStackTop;
  FStack[static_cast<std::size_t>(FStackTop++)] = stackItem;
}

void TX86FPUAllocator::NotifyPop() { FStack[static_cast<std::size_t>(--FStackTop)] = nullptr; }

// Room is made before the load, because EnsureSpace may have to spill. The item's temp is given up
// only after it has been read.
void TX86FPUAllocator::PushMem(PX86StackItem stackItem) {
  EnsureSpace(1);
  EmitLoad(stackItem->Mem);
  NotifyPush(stackItem);
  if (stackItem->TempIndex >= 0) FAllocator.ReleaseTempVariable(stackItem->TempIndex);
  stackItem->TempIndex = -1;
}

void TX86FPUAllocator::PopMem(const TX86MemRef& mem) {
  EmitStorePop(mem);
  NotifyPop();
}

void TX86FPUAllocator::PopToTemp(int num) {
  for (int i = 0; i < num; ++i) {
    const std::int32_t temp = FAllocator.AllocateTempVariable(tyFloat);
    const PX86StackItem item = Top();
    item->Location = ilMemory;
    item->Mem = TempMemRef(temp);
    item->TempIndex = temp;
    EmitStorePop(item->Mem);
    NotifyPop();
  }
}

// Emits no code. In both masks bit 0 is the real part and bit 1 the imaginary one. Starting with 3
// treats memory as stale, so DropZBelow stores both parts unless StoreZParts has done so before.
void TX86FPUAllocator::AssumeZBelow(bool value, const TX86MemRef& real, const TX86MemRef& imag) {
  FZBelow = value;
  FZTaken = false;
  FZDirty = value ? 3 : 0;
  FZWritten = 0;
  FZParts[0] = real;
  FZParts[1] = imag;
}

void TX86FPUAllocator::LoadZBelow() {
  // z can get beneath the stack only while the stack is empty. The imaginary part goes first,
  // which leaves the real one on top, the order in which DropZBelow pops them.
  if (FZBelow || FZTaken || FStackTop != 0) return;
  EmitLoad(FZParts[1]);
  EmitLoad(FZParts[0]);
  FZBelow = true;
  FZDirty = FZWritten = 0;
}

// Only the bookkeeping changes: the registers holding z become ordinary stack items, so nothing
// may lie above them. GiveBackZ does the reverse, expects the real part on top of the imaginary
// one, and marks both dirty because the values may be new.
void TX86FPUAllocator::TakeZ(PX86StackItem real, PX86StackItem imag) {
  FZBelow = false;
  FZTaken = true;
  NotifyPush(imag);
  NotifyPush(real);
}

void TX86FPUAllocator::GiveBackZ() {
  NotifyPop();
  NotifyPop();
  FZTaken = false;
  FZBelow = true;
  FZDirty = 3;
  FZWritten = 3;
}

void TX86FPUAllocator::StoreZParts(std::uint8_t parts) {
  if (!FZBelow) return;
  for (int part = 0; part < 2; ++part) {
    if (!(parts & (1 << part))) continue;
    // The copy takes the register that z below keeps free (kZBelowRegisters).
    FAssembler.Add_FLD(ZStackPos(part));
    EmitStorePop(FZParts[part]);
  }
  FZDirty &= static_cast<std::uint8_t>(~parts);
  FZWritten &= static_cast<std::uint8_t>(~parts);
}

void TX86FPUAllocator::DropZBelow() {
  if (!FZBelow) return;
  if (FStackTop == 0) {
    // The real part on top: each part is stored or dropped with the pop.
    for (int part = 0; part < 2; ++part) {
      // With FZDirty = 1 the real part is stored and the imaginary one just popped, its memory
      // being current.
      if (FZDirty & (1 << part)) {
        EmitStorePop(FZParts[part]);
      } else {
        FAssembler.Add_FSTP(0);
      }
    }
  } else {
    // Freed in place, the two registers come round again as the next free ones.
    StoreZParts(FZDirty);
    FAssembler.Add_FFREE(ZStackPos(0));
    FAssembler.Add_FFREE(ZStackPos(1));
  }
  FZBelow = false;
  FZDirty = FZWritten = 0;
}

void TX86FPUAllocator::MoveTopToZ(int part, bool keep) {
  if (keep) {
    FAssembler.Add_FST(ZStackPos(part));
  } else {
    // The position is encoded relative to the top before the pop, so it is computed ahead of
    // NotifyPop.
    FAssembler.Add_FSTP(ZStackPos(part));
    NotifyPop();
  }
  FZDirty |= static_cast<std::uint8_t>(1 << part);
  FZWritten |= static_cast<std::uint8_t>(1 << part);
}

// Gives up z below first, then spills the deepest values if room is still short. Take eight
// registers, seven values and num = 2: free is 1 and spill is 1. Two steps back bring the deepest
// value, st(6), to the top; storing pops it, and one step forward returns to the former top.
void TX86FPUAllocator::EnsureSpace(int num) {
  if (FZBelow && kStackSize - kZBelowRegisters - FStackTop < num) DropZBelow();
  const int free = kStackSize - (FZBelow ? kZBelowRegisters : 0) - FStackTop;
  if (free >= num) return;
  const int spill = num - free;
  // Turn the stack so that the deepest values come to the top, store them, and turn it back.
  if (num < kStackSize) EmitRotate(-num);
  for (int i = 0; i < spill; ++i) {
    const std::int32_t temp = FAllocator.AllocateTempVariable(tyFloat);
    const PX86StackItem item = FStack[static_cast<std::size_t>(spill - 1 - i)];
    item->Location = ilMemory;
    item->Mem = TempMemRef(temp);
    item->TempIndex = temp;
    EmitStorePop(item->Mem);
  }
  EmitRotate(free);
  // The remaining items slide down by spill places, so index 0 is the deepest value again.
  // Renumber then updates Reg and clears the vacated slots.
  for (int i = spill; i < FStackTop; ++i) FStack[static_cast<std::size_t>(i - spill)] = FStack[static_cast<std::size_t>(i)];
  FStackTop -= spill;
  Renumber();
}

// stackPos counts from the top. FStack is swapped along with the registers, or later stores would
// go to the wrong item.
void TX86FPUAllocator::Exchange(int stackPos) {
  if (stackPos == 0) return;
  if (Huge()) {
    AddProcessorMethod(X86AllocatorsCodeOf(&HugeProcExchange), stackPos);
  } else {
    FAssembler.Add_FXCH(stackPos);
  }
  std::swap(FStack[static_cast<std::size_t>(FStackTop - 1)], FStack[static_cast<std::size_t>(FStackTop - 1 - stackPos)]);
  Renumber();
}

void TX86FPUAllocator::MarkState(TState& state) const { state = FStack; }

// Spills everything, then pushes the items of the state from the bottom up, which rebuilds their
// order. Items that are not in the state stay in their temps. The comparison can cover the whole
// array because unused slots are null.
void TX86FPUAllocator::RestoreState(const TState& state) {
  if (state == FStack) return;
  PopToTempAll();
  for (PX86StackItem item : state) {
    if (item) PushMem(item);
  }
}

void TX86FPUAllocator::RemoveTop() {
  if (Huge()) {
    FCPU.BeginCall(0, kNoRegister);
    FAssembler.Add_MOV_R_M(xsNative, x86::rcx, TX86MemRef::Base(x86::r14, GetProcessorOffset()));
    FAssembler.AddRoutineCall(X86AllocatorsCodeOf(&HugeProcPop));
    FCPU.EndCall(nullptr);
  } else {
    FAssembler.Add_FSTP(0);
  }
  NotifyPop();
}

// Stores the top and leaves it on the stack. In extended precision this needs a spare register for
// the copy, so the deepest value may be spilled or z below given up on the way.
void TX86FPUAllocator::SaveMem(const TX86MemRef& mem) {
  switch (FFloatConfig.Precision()) {
    case fpDouble: FAssembler.Add_FST_M64(mem); break;
    case fpExtended:
      // There is no 80-bit store without pop: store a copy of the top.
      EnsureSpace(1);
      FAssembler.Add_FLD(0);
      FAssembler.Add_FSTP_M80(mem);
      break;
    case fpHuge: AddProcessorMethod(X86AllocatorsCodeOf(&HugeProcStoreMem), mem); break;
  }
}

}  // namespace zt
