/*
 * Holds generated x86 code in executable memory and describes its frames to Windows x64, so that
 * the system can unwind through it. Code is written first; AddUnwindInfo or AddFrameUnwindInfo
 * then appends a record behind it and notes the function's range. Routine registers those ranges
 * and makes an ordinary block read+execute, and Reset makes it writable again for the next code. A
 * rewritable block has separate views for writing and execution instead, so its protection never
 * changes here and its unwind table can outlive a Reset. Offsets in the ranges count from the
 * start of the block.
 */
#include "compiler/x86/X86ExecutableCodeAssembler.h"

#include <algorithm>

#include "platform/ExecutableMemory.h"

namespace zt {

namespace {

constexpr std::int32_t kCodeAlignment = 16;
constexpr std::uint8_t kNop = 0x90;

// Windows x64 unwind records.
constexpr std::uint8_t kUnwindVersion = 1;
// The values are operation numbers of the Windows x64 unwind format and must not be renumbered.
enum : std::uint8_t { uwPushNonVolatile = 0, uwAllocLarge = 1, uwAllocSmall = 2, uwSetFramePointer = 3 };
constexpr std::uint8_t kFrameRegisterRbp = 5;
// The small form stores (size - 8) / 8 in four bits, so 128 gives the highest value, 15. The
// 16-bit large form stores size / 8, and 524280 / 8 = 65535.
constexpr std::int32_t kSmallAllocationLimit = 128;
constexpr std::int32_t kLargeAllocation16BitLimit = 524280;

// The end offset of each push of a function's prologue.
constexpr std::uint8_t kFunctionPushEnds[] = {1, 2, 3, 5, 7, 8};
constexpr auto& kFunctionSaved = TX86ExecutableCodeAssembler::kFunctionSavedRegisters;
constexpr std::uint8_t kFunctionPrologSize = 11;  // the pushes and mov rbp, rsp
// A routine entered from the engine saves r14 and r15 too.
constexpr TX86Register kRoutineSaved[] = {x86::rbx, x86::rsi, x86::rdi, x86::r12,
                                          x86::r13, x86::rbp, x86::r14, x86::r15};
// A push of rbx, rsi, rdi or rbp takes one byte, one of r12 to r15 two because of its prefix. The
// offsets must follow the order of kRoutineSaved.
constexpr std::uint8_t kRoutinePushEnds[] = {1, 2, 3, 5, 7, 8, 10, 12};
constexpr std::uint8_t kRoutinePushSize = 12;

// The operation fills the low four bits and the info the high four: allocating 40 bytes gives info
// 4 and the byte 0x42.
std::uint8_t UnwindCode(std::uint8_t operation, std::uint8_t info) {
  return static_cast<std::uint8_t>(operation | info << 4);
}

}  // namespace

TX86ExecutableCodeAssembler::TX86ExecutableCodeAssembler(const TFloatConfiguration& floatConfig, bool rewritable)
    : TExecutableCodeAssembler(floatConfig), FAssembler(*this), FRewritable(rewritable) {}

TX86ExecutableCodeAssembler::~TX86ExecutableCodeAssembler() {
  ReleaseUnwindTable();
  // Leave the live list before the memory goes (the base destructor would do it after).
  TExecutableCodeAssembler::Reset();
  // FreeRoutine needs FDualBlocks and FUnwindTable, which are gone once this destructor has
  // finished, so the buffer is released here.
  ReleaseBuffer();
}

std::uint8_t* TX86ExecutableCodeAssembler::AllocRoutine(std::int32_t size) {
  platform::TDualExecutable dual;
  // If the double mapping cannot be had, an ordinary block is used. For a dual block the write
  // view is returned, and FreeRoutine and DualBlock recognise the block by that address.
  if (FRewritable && platform::AllocDualExecutable(static_cast<std::size_t>(size), dual)) {
    FDualBlocks.push_back(dual);
    return dual.WriteView;
  }
  return static_cast<std::uint8_t*>(platform::AllocExecutable(static_cast<std::size_t>(size)));
}

void TX86ExecutableCodeAssembler::FreeRoutine(std::uint8_t* p) {
  const auto dual = std::find_if(FDualBlocks.begin(), FDualBlocks.end(),
                                 [p](const platform::TDualExecutable& d) { return d.WriteView == p; });
  if (dual == FDualBlocks.end()) {
    platform::FreeExecutable(p);
    return;
  }
  // The table kept registered describes this block.
  FUnwindTable.Unregister();
  platform::FreeDualExecutable(*dual);
  FDualBlocks.erase(dual);
}

// The result points into FDualBlocks, so it is valid only until a block is added or removed; null
// means an ordinary block.
const platform::TDualExecutable* TX86ExecutableCodeAssembler::DualBlock() const {
  for (const platform::TDualExecutable& dual : FDualBlocks)
    if (dual.WriteView == Code()) return &dual;
  return nullptr;
}

// Added to an address in the write view, this gives the address where the same byte executes; it
// is 0 for an ordinary block.
std::intptr_t TX86ExecutableCodeAssembler::ExecutionShift() const {
  const platform::TDualExecutable* dual = DualBlock();
  return dual ? dual->Block - dual->WriteView : 0;
}

void TX86ExecutableCodeAssembler::LeaveRewritableBlock() {
  // The flag is cleared first so that a block allocated from here on is an ordinary one.
  FRewritable = false;
  MoveBuffer();
}

std::uint8_t* TX86ExecutableCodeAssembler::Routine() {
  // Read before the base call, which may lock the code; for a block already locked, the table and
  // protection are in place.
  const bool wasLocked = IsLocked();
  std::uint8_t* const block = TExecutableCodeAssembler::Routine();
  if (wasLocked || !block) return block;
  if (const platform::TDualExecutable* dual = DualBlock()) {
    // Nothing to protect. The last function's range reaches to the end of the block, so that the table only
    // changes with the frame, not with the length of the code.
    std::vector<platform::TRuntimeFunction> functions = FRuntimeFunctions;
    if (!functions.empty()) functions.back().EndAddress = static_cast<std::uint32_t>(platform::ExecutableSize(dual->Block));
    FUnwindTable.Update(block, functions);
    return block;
  }
  if (!FRuntimeFunctions.empty()) FUnwindTable.Register(block, FRuntimeFunctions);
  // From here on the block is read+execute only.
  platform::ProtectExecutable(block);
  return block;
}

void TX86ExecutableCodeAssembler::Reset() {
  // Both states are read before the base Reset can change them; they decide below whether the
  // memory must be made writable.
  const bool wasLocked = IsLocked();
  const bool dual = DualBlock() != nullptr;
  if (dual)
    FRuntimeFunctions.clear();  // the registered table stays until the frame changes
  else
    ReleaseUnwindTable();
  TExecutableCodeAssembler::Reset();
  FFunctionStart = 0;
  FNonVolatileRegs.reset();
  FStackSize = 0;
  // The memory is kept for the next block, which is written again.
  if (wasLocked && Code() && !dual) platform::UnprotectExecutable(const_cast<std::uint8_t*>(Code()));
}

void TX86ExecutableCodeAssembler::ReleaseUnwindTable() {
  FUnwindTable.Unregister();
  FRuntimeFunctions.clear();
}

// Moves the finished code into a plain assembler that owns its own copy. Everything must be copied
// before Reset clears it and ReleaseBuffer gives up the memory.
std::unique_ptr<TRoutineAssembler> TX86ExecutableCodeAssembler::CloneAndReset() {
  auto clone = std::make_unique<TRoutineAssembler>();
  clone->AddCode(Code(), RoutineSize());
  clone->SetRoutineIndex(RoutineIndex());
  clone->ErrorAddresses().Copy(ErrorAddresses(), 0);
  for (int i = 0; i < ExternalRefs().Count(); ++i) clone->ExternalRefs().Add(ExternalRefs().GetRef(i));
  for (std::size_t reg = 0; reg < NonVolatileRegs().size(); ++reg)
    if (NonVolatileRegs().test(reg)) clone->RecordNonVolatileRegUse(static_cast<int>(reg));
  clone->SetStackSize(StackSize());
  clone->SetKeepsZInRegisters(TRoutineAssembler::KeepsZInRegisters());
  Reset();
  ReleaseBuffer();
  return clone;
}

void TX86ExecutableCodeAssembler::AlignTo16() {
  while (RoutineIndex() % kCodeAlignment != 0) AddCode(&kNop, 1);
}

void TX86ExecutableCodeAssembler::AddUnwindInfo(bool isFunction) {
  const std::int32_t end = RoutineSize();
  // The write position goes to the end of the code, so the record cannot overwrite instructions;
  // the padding lies outside the function's range.
  SetRoutineIndex(end);
  AlignTo16();
  FRuntimeFunctions.push_back({static_cast<std::uint32_t>(FFunctionStart), static_cast<std::uint32_t>(end),
                               static_cast<std::uint32_t>(RoutineIndex())});
  std::vector<std::uint8_t> record;
  if (isFunction) {
    record = {kUnwindVersion, kFunctionPrologSize, 7, kFrameRegisterRbp, kFunctionPrologSize,
              UnwindCode(uwSetFramePointer, 0)};
    // Seven slots: the frame pointer and six pushes. Unwind codes are listed from the last
    // prologue step to the first, the order in which they are undone.
    for (int i = static_cast<int>(std::size(kFunctionSaved)) - 1; i >= 0; --i) {
      record.push_back(kFunctionPushEnds[i]);
      record.push_back(UnwindCode(uwPushNonVolatile, static_cast<std::uint8_t>(kFunctionSaved[i])));
    }
  } else {
    const std::int32_t stackSize = FStackSize;
    // sub rsp takes 4 bytes while the size fits a signed byte, up to 127, and 7 bytes otherwise. A
    // size of exactly 128 thus has the long instruction but still the small unwind form.
    const bool shortSub = stackSize < kSmallAllocationLimit;
    const auto prologSize = static_cast<std::uint8_t>(kRoutinePushSize + (shortSub ? 4 : 7));
    // Eight pushes and one slot for the allocation; the large forms need one or two slots more for
    // the size.
    std::uint8_t slots = 9;
    if (stackSize > kSmallAllocationLimit) slots = stackSize <= kLargeAllocation16BitLimit ? 10 : 11;
    record = {kUnwindVersion, prologSize, slots, 0, prologSize};
    if (stackSize <= kSmallAllocationLimit) {
      // The stack size must be a multiple of 8 and at least 8, as zero cannot be expressed in this
      // form.
      record.push_back(UnwindCode(uwAllocSmall, static_cast<std::uint8_t>((stackSize - 8) / 8)));
    } else if (stackSize <= kLargeAllocation16BitLimit) {
      // For 4096 bytes this is 512, stored low byte first as 0x00, 0x02.
      const std::int32_t eighths = stackSize / 8;
      record.insert(record.end(), {UnwindCode(uwAllocLarge, 0), static_cast<std::uint8_t>(eighths),
                                   static_cast<std::uint8_t>(eighths >> 8)});
    } else {
      record.push_back(UnwindCode(uwAllocLarge, 1));
      for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<std::uint8_t>(stackSize >> shift));
    }
    for (int i = static_cast<int>(std::size(kRoutineSaved)) - 1; i >= 0; --i) {
      record.push_back(kRoutinePushEnds[i]);
      record.push_back(UnwindCode(uwPushNonVolatile, static_cast<std::uint8_t>(kRoutineSaved[i])));
    }
  }
  AddCode(record.data(), static_cast<std::int32_t>(record.size()));
}

// For a function that only lowers rsp and saves no registers. The frame must be a multiple of 8
// from 8 to 120, since 128 no longer fits the 4-byte instruction.
void TX86ExecutableCodeAssembler::AddFrameUnwindInfo(std::int32_t frameSize) {
  const std::int32_t end = RoutineSize();
  SetRoutineIndex(end);
  AlignTo16();
  FRuntimeFunctions.push_back({static_cast<std::uint32_t>(FFunctionStart), static_cast<std::uint32_t>(end),
                               static_cast<std::uint32_t>(RoutineIndex())});
  // sub rsp, FrameSize (4 bytes) is the whole prologue.
  const std::uint8_t record[] = {kUnwindVersion, 4, 1, 0, 4,
                                 UnwindCode(uwAllocSmall, static_cast<std::uint8_t>((frameSize - 8) / 8))};
  AddCode(record, sizeof record);
}

}  // namespace zt
