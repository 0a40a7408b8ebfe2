// Frames of compiled functions, internal constructors and destructors of formula-language classes, forwarders to
// methods of the program, and the initialisation and release of the variables they hold.

#include <cstddef>
#include <cstdint>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/StorageAllocator.h"
#include "compiler/x86/X86ExecutableCodeAssembler.h"
#include "formula/language/FloatConfiguration.h"
#include "platform/GeneratedCode.h"

namespace zt {

namespace {

constexpr std::int32_t kX86FunctionFramingHomeArea = 32;
constexpr std::int32_t kStackPageSize = 4096;
constexpr std::int32_t kConstructorFrame = 40;  // home area and the creator's r15
constexpr std::int32_t kDestructorFrame = 56;   // home area, the caller's r15 and r14, alignment
// rax is kept above a fresh home area: the routines called meanwhile own the 32 bytes at rsp.
constexpr std::int32_t kSavedRaxArea = kX86FunctionFramingHomeArea + 16;
// A function's float result on the x87 stack is kept above rax (FNSAVE's 108 bytes, rounded to 16): the
// program's routines are called with an empty x87 stack.
constexpr std::int32_t kSavedX87State = kSavedRaxArea;
constexpr std::int32_t kSavedResultArea = kSavedX87State + 112;
constexpr std::int32_t kMaxForwardedArguments = 3;
constexpr TX86Register kArgumentRegisters[] = {x86::rdx, x86::r8, x86::r9};

TX86MemRef At(TX86Register base, std::int64_t offset) { return TX86MemRef::Base(base, offset); }

std::int32_t X86FunctionFramingAlignUp(std::int32_t value, std::int32_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace

std::int32_t TX86ExecutableCodeAssembler::AddFunctionProlog(TStorageAllocator* allocator,
                                                            const TUnifiedRegisterSet& nonVolatileRegs,
                                                            std::int32_t stackSize) {
  AlignTo16();
  FFunctionStart = RoutineIndex();
  FNonVolatileRegs = nonVolatileRegs;
  // Locals may take more than 2 GiB: the frame's size is a machine word.
  std::int64_t frameSize = stackSize;
  if (allocator)
    frameSize += allocator->TotalSize() - allocator->ArgumentSize() - kLocalFunctionReservedSpace;
  else
    frameSize += 8;  // the reserved space rounded up to 16, less itself: calls stay aligned
  for (TX86Register reg : kFunctionSavedRegisters) FAssembler.Add_PUSH(reg);
  FAssembler.Add_MOV_R_R(xsNative, x86::rbp, x86::rsp);
  AddStackGuard(frameSize);
  if (allocator) AddVariableInitCode(*allocator, false);
  return FFunctionStart;
}

// The frame's lowest address is compared with the thread's stack limit before rsp moves (lea r11, [rsp - size];
// cmp r11, fs:[limit]), so that a runaway recursion or a huge frame ends in an exception that unwinds through the
// frames instead of in a fault, or in writes into whatever lies below the stack. A frame larger than a page is
// then entered page by page, each page touched as rsp reaches it, so that none is skipped. A frame of 2 GiB or
// more is subtracted as a 64-bit value, and one larger than the addresses below rsp fails too.
void TX86ExecutableCodeAssembler::AddStackGuard(std::int64_t stackSize) {
  FAssembler.Add_LEA_R_M(xsNative, x86::r11, At(x86::rsp, -stackSize));
  std::int32_t wrapped = -1;
  if (stackSize > INT32_MAX) {
    FAssembler.Add_CMP_R_R(xsNative, x86::r11, x86::rsp);
    FAssembler.Add_JCC(ccAbove, 0, bhNotTaken);
    wrapped = RoutineIndex();
  }
  const std::uint8_t compareR11[] = {0x64, 0x4C, 0x3B, 0x1C, 0x25};
  AddCode(compareR11, sizeof compareR11);
  const std::int32_t limitOffset = platform::StackLimitThreadOffset();
  AddCode(&limitOffset, 4);
  FAssembler.Add_JCC(ccAboveEqual, 0, bhTaken);
  const std::int32_t failure = RoutineIndex();
  if (wrapped >= 0) PatchJump(wrapped);
  // The call does not come back: it gets an aligned stack with a home area below the pushed registers.
  FAssembler.Add_SUB_R_I(xsNative, x86::rsp, static_cast<std::int32_t>(kX86FunctionFramingHomeArea + stackSize % 16));
  FAssembler.AddRoutineCall(reinterpret_cast<const void*>(&platform::RaiseStackOverflow));
  PatchJump(failure);
  const std::int64_t pages = stackSize / kStackPageSize;
  if (pages > 0) {
    AddLoadCount(x86::r11, pages);
    const std::int32_t probe = RoutineIndex();
    FAssembler.Add_SUB_R_I(xsNative, x86::rsp, kStackPageSize);
    FAssembler.Add_MOV_M_R(xsNative, At(x86::rsp, 0), x86::r11);
    FAssembler.Add_DEC_R(xsNative, x86::r11);
    FAssembler.Add_JCC(ccNotEqual, 0, bhTaken);
    const std::int32_t end = RoutineIndex();
    SetRoutineIndex(end - 4);
    const std::int32_t back = probe - end;
    AddCode(&back, 4);
  }
  if (stackSize % kStackPageSize != 0)
    FAssembler.Add_SUB_R_I(xsNative, x86::rsp, static_cast<std::int32_t>(stackSize % kStackPageSize));
}

void TX86ExecutableCodeAssembler::AddLoadCount(TX86Register reg, std::int64_t count) {
  FAssembler.Add_MOV_R_I(count >= 0 && count <= UINT32_MAX ? xs32Bit : xsNative, reg, count);
}

void TX86ExecutableCodeAssembler::PatchJump(std::int32_t from) {
  const std::int32_t end = RoutineIndex();
  const std::int32_t distance = end - from;
  SetRoutineIndex(from - 4);
  AddCode(&distance, 4);
  SetRoutineIndex(end);
}

void TX86ExecutableCodeAssembler::AddFunctionEpilog(TStorageAllocator* allocator) {
  if (allocator) AddVariableCleanupCode(*allocator, x86::rbp, false, true);
  FAssembler.Add_LEA_R_M(xsNative, x86::rsp, At(x86::rbp, 0));
  for (int i = static_cast<int>(std::size(kFunctionSavedRegisters)) - 1; i >= 0; --i)
    FAssembler.Add_POP(kFunctionSavedRegisters[i]);
  FAssembler.Add_RET();
  AddUnwindInfo(true);
}

void TX86ExecutableCodeAssembler::AddVariableInitCode(TStorageAllocator& allocator, bool isInstance) {
  const TX86Register base = isInstance ? x86::r15 : x86::rbp;
  const bool huge = FloatConfig().Precision() == fpHuge;
  // What rax holds, so that consecutive variables of one kind load it once.
  const void* raxValue = nullptr;
  bool raxKnown = false;
  auto loadRax = [&](const void* value) {
    if (raxKnown && raxValue == value) return;
    if (value)
      FAssembler.Add_MOV_R_I(xsNative, x86::rax, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(value)));
    else
      FAssembler.Add_XOR_R_R(xsNative, x86::rax, x86::rax);
    raxValue = value;
    raxKnown = true;
  };
  for (std::int32_t v = isInstance ? 0 : allocator.ArgumentCount(); v < allocator.Count(); ++v) {
    const TX86MemRef slot = At(base, allocator.GetVariableOffset(v));
    switch (allocator.GetVariableInitStyle(v)) {
      case siDynamicArray:
      case siDynamicHugeFloatArray:
        loadRax(allocator.GetVariableInitStyle(v) == siDynamicArray ? EmptyArray() : EmptyHugeArray());
        FAssembler.Add_MOV_M_R(xsNative, slot, x86::rax);
        break;
      case siObject: {
        if (isInstance) break;  // instance data starts zeroed
        const std::int64_t count = allocator.GetVariableStorageCount(v);
        if (count < 2) {
          loadRax(nullptr);
          FAssembler.Add_MOV_M_R(xsNative, slot, x86::rax);
        } else {
          AddLoadCount(x86::rcx, count);
          FAssembler.Add_LEA_R_M(xsNative, x86::rdx, slot);
          FAssembler.AddRoutine(rtInitObjectArray, FloatConfig());
          raxKnown = false;
        }
        break;
      }
      case siStatic:
        break;
    }
    if (!huge) continue;
    // Numbers come from the record's pool.
    if (const std::int64_t numbers = allocator.GetVariableFloatCount(v); numbers > 0) {
      FAssembler.Add_MOV_R_R(xsNative, x86::rcx, x86::r14);
      FAssembler.Add_MOV_R_I(xs32Bit, x86::rdx, numbers);
      FAssembler.Add_LEA_R_M(xsNative, x86::r8, slot);
      FAssembler.AddRoutine(rtAllocHuge, FloatConfig());
      raxKnown = false;
    }
  }
}

void TX86ExecutableCodeAssembler::AddVariableCleanupCode(TStorageAllocator& allocator, TX86Register baseReg,
                                                         bool recordMayBeNil, bool keepsResult) {
  const bool huge = FloatConfig().Precision() == fpHuge;
  // In arbitrary precision a float result lies on the record's stack processor, which the releases leave alone.
  const bool saveX87 = keepsResult && !huge;
  const std::int32_t area = saveX87 ? kSavedResultArea : kSavedRaxArea;
  bool saved = false;
  // A function's result in rax, or on the x87 stack, survives the releases.
  auto saveRax = [&] {
    if (saved) return;
    FAssembler.Add_SUB_R_I(xsNative, x86::rsp, area);
    FAssembler.Add_MOV_M_R(xsNative, At(x86::rsp, kX86FunctionFramingHomeArea), x86::rax);
    if (saveX87) {
      // FNSAVE empties the stack and resets the control word, which the record's setting replaces again.
      FAssembler.Add_FNSAVE(At(x86::rsp, kSavedX87State));
      FAssembler.Add_FLDCW(At(x86::rsp, kSavedX87State));
    }
    saved = true;
  };
  if (huge) saveRax();
  std::int64_t numbers = 0;
  for (std::int32_t v = 0; v < allocator.Count(); ++v) {
    const TX86MemRef slot = At(baseReg, allocator.GetVariableOffset(v));
    switch (allocator.GetVariableInitStyle(v)) {
      case siObject: {
        saveRax();
        const std::int64_t count = allocator.GetVariableStorageCount(v);
        if (count < 2) {
          FAssembler.AddReleaseObject(slot);
        } else {
          FAssembler.Add_MOV_R_R(xsNative, x86::rcx, x86::r14);
          AddLoadCount(x86::rdx, count);
          FAssembler.Add_LEA_R_M(xsNative, x86::r8, slot);
          FAssembler.AddRoutine(rtReleaseObjectArray, FloatConfig());
        }
        break;
      }
      case siDynamicArray:
      case siDynamicHugeFloatArray:
        saveRax();
        FAssembler.Add_LEA_R_M(xsNative, x86::rcx, slot);
        // The element description: in arbitrary precision its decimals release the elements' numbers with the
        // array, which would be lost with every call otherwise.
        FAssembler.Add_MOV_R_I(xs32Bit, x86::rdx,
                               FloatConfig().DataStorageType(allocator.GetVariableElementType(v)));
        FAssembler.Add_XOR_R_R(xs32Bit, x86::r8, x86::r8);
        FAssembler.AddRoutine(rtSetDynamicArrayLength, FloatConfig());
        break;
      case siStatic:
        break;
    }
    if (huge) numbers += allocator.GetVariableFloatCount(v);
  }
  if (numbers > 0) {
    // The numbers go back to the pool: LocalVarIndex counts down. Without a record there is no pool.
    std::int32_t skip = 0;
    if (recordMayBeNil) {
      FAssembler.Add_TEST_R_R(xsNative, x86::r14, x86::r14);
      FAssembler.Add_JCC(ccEqual, 0, bhUnknown);
      skip = RoutineIndex();
    }
    FAssembler.Add_SUB_M_I(xs32Bit, At(x86::r14, offsetof(THugeFractalVars, LocalVarIndex)),
                           static_cast<std::int32_t>(numbers));
    if (recordMayBeNil) PatchJump(skip);
  }
  if (saved) {
    if (saveX87) FAssembler.Add_FRSTOR(At(x86::rsp, kSavedX87State));
    FAssembler.Add_MOV_R_M(xsNative, x86::rax, At(x86::rsp, kX86FunctionFramingHomeArea));
    FAssembler.Add_ADD_R_I(xsNative, x86::rsp, area);
  }
}

std::int32_t TX86ExecutableCodeAssembler::AddInternalConstructor(TStorageAllocator& allocator,
                                                                 const void* virtualMethodTable) {
  AlignTo16();
  FFunctionStart = RoutineIndex();
  FAssembler.Add_SUB_R_I(xsNative, x86::rsp, kConstructorFrame);
  AddLoadCount(x86::rcx, allocator.TotalSize());
  FAssembler.Add_MOV_R_R(xsNative, x86::rdx, x86::r14);
  FAssembler.AddRoutineCall(reinterpret_cast<const void*>(&AllocObject));
  // The object header's method table, then the creator's first instance word (the sender of messages).
  static_assert(offsetof(TObjectHeader, MethodTable) == sizeof(TObjectHeader) - 8);
  FAssembler.Add_MOV_R_I(xsNative, x86::rdx,
                         static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(virtualMethodTable)));
  FAssembler.Add_MOV_M_R(xsNative, At(x86::rax, -8), x86::rdx);
  FAssembler.Add_MOV_R_M(xsNative, x86::rdx, At(x86::r15, 0));
  FAssembler.Add_MOV_M_R(xsNative, At(x86::rax, 0), x86::rdx);
  FAssembler.Add_MOV_M_R(xsNative, At(x86::rsp, kX86FunctionFramingHomeArea), x86::r15);
  FAssembler.Add_MOV_R_R(xsNative, x86::r15, x86::rax);
  AddVariableInitCode(allocator, true);
  FAssembler.Add_MOV_R_R(xsNative, x86::rax, x86::r15);
  FAssembler.Add_MOV_R_M(xsNative, x86::r15, At(x86::rsp, kX86FunctionFramingHomeArea));
  FAssembler.Add_ADD_R_I(xsNative, x86::rsp, kConstructorFrame);
  FAssembler.Add_RET();
  // Out of memory in AllocObject, and failures of the initialisation, unwind through this frame.
  const std::int32_t start = FFunctionStart;
  AddFrameUnwindInfo(kConstructorFrame);
  return start;
}

std::int32_t TX86ExecutableCodeAssembler::AddInternalDestructor(TStorageAllocator& allocator,
                                                                std::int32_t userDestructorIndex) {
  AlignTo16();
  FFunctionStart = RoutineIndex();
  FAssembler.Add_SUB_R_I(xsNative, x86::rsp, kDestructorFrame);
  FAssembler.Add_MOV_M_R(xsNative, At(x86::rsp, kX86FunctionFramingHomeArea), x86::r15);
  FAssembler.Add_MOV_M_R(xsNative, At(x86::rsp, kX86FunctionFramingHomeArea + 8), x86::r14);
  FAssembler.Add_MOV_R_R(xsNative, x86::r14, x86::rdx);
  FAssembler.Add_MOV_R_R(xsNative, x86::r15, x86::rcx);
  if (userDestructorIndex >= 0) {
    FAssembler.Add_MOV_R_M(xsNative, x86::rcx, At(x86::rcx, -8));
    FAssembler.Add_CALL_M(At(x86::rcx, 8 * static_cast<std::int64_t>(userDestructorIndex)));
  }
  AddVariableCleanupCode(allocator, x86::r15, true);
  FAssembler.Add_MOV_R_M(xsNative, x86::r14, At(x86::rsp, kX86FunctionFramingHomeArea + 8));
  FAssembler.Add_MOV_R_M(xsNative, x86::r15, At(x86::rsp, kX86FunctionFramingHomeArea));
  FAssembler.Add_ADD_R_I(xsNative, x86::rsp, kDestructorFrame);
  FAssembler.Add_RET();
  const std::int32_t start = FFunctionStart;
  AddFrameUnwindInfo(kDestructorFrame);
  return start;
}

std::int32_t TX86ExecutableCodeAssembler::AddForwarder(const void* methodPtr, const TForwarderSignature& signature,
                                                       const void* userConstructorArg) {
  const auto count = static_cast<std::int32_t>(signature.Arguments.size());
  const std::int32_t limit = signature.ReturnsColor ? kMaxForwardedArguments - 1 : kMaxForwardedArguments;
  if (count > limit) throw EInternalCompilerError("A method of the program takes more arguments than it can be given");
  AlignTo16();
  const std::int32_t start = RoutineIndex();
  // The arguments lie above the return address and the home area, the first one highest: the area's size (from
  // the home area on) gives the top, the running sums (from 0) each argument's distance below it.
  std::vector<std::int32_t> sums;
  std::int32_t area = kX86FunctionFramingHomeArea, sum = 0;
  for (TVariableType type : signature.Arguments) {
    std::int32_t size = 0, align = 0;
    FloatConfig().GetTypeSizeAndAlignment(type, size, align);
    area = X86FunctionFramingAlignUp(area, align) + size;
    sum = X86FunctionFramingAlignUp(sum, align) + size;
    sums.push_back(sum);
  }
  const std::int32_t top = X86FunctionFramingAlignUp(area, 16);
  for (std::int32_t j = 0; j < count; ++j)
    FAssembler.Add_MOV_R_M(xsNative, kArgumentRegisters[j], At(x86::rsp, top - sums[j] + 8));
  if (signature.IsUserConstructor)
    FAssembler.Add_MOV_R_I(xsNative, x86::rdx,
                           static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(userConstructorArg)));
  if (signature.ReturnsColor) FAssembler.Add_LEA_R_M(xsNative, kArgumentRegisters[count], At(x86::rsp, top + 8));
  FAssembler.Add_MOV_R_R(xsNative, x86::rcx, x86::r15);
  // The method returns straight to the compiled caller.
  FAssembler.Add_JMP_I(0);
  AddGlobalFunctionRef(methodPtr);
  return start;
}

}  // namespace zt
