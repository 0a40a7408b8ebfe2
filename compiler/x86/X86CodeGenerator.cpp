#include "compiler/x86/X86CodeGenerator.h"

#include <sys/mman.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <new>

#include "compiler/FractalVars.h"
#include "compiler/x86/X86GeneratorSupport.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ProcessorFeatures.h"
#include "formula/ErrorManager.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {

using namespace x86;
using namespace x86gen;

namespace {

constexpr int kVolatileCPURegisters = 6;
constexpr int kVolatileSSERegisters = 6;
constexpr std::int64_t kDoubleZOffset = offsetof(TDoubleFractalVars, Z);
constexpr std::int64_t kDoubleSize = 8;
constexpr std::int64_t kExtendedZOffset = offsetof(TExtendedFractalVars, Z);
constexpr std::int64_t kExtendedPartSize = sizeof(TExtendedFractalVars::Z) / 2;

bool IsInteger(TVariableType type) { return type == tyInt || type == tyInt64; }

TX86ConditionCode Inverse(TX86ConditionCode cc) {
  switch (cc) {
    case ccEqual: return ccNotEqual;
    case ccNotEqual: return ccEqual;
    case ccAbove: return ccBelowEqual;
    case ccBelowEqual: return ccAbove;
    case ccAboveEqual: return ccBelow;
    case ccBelow: return ccAboveEqual;
    case ccGreater: return ccLessEqual;
    case ccLessEqual: return ccGreater;
    case ccGreaterEqual: return ccLess;
    case ccLess: return ccGreaterEqual;
    case ccSigned: return ccUnsigned;
    case ccUnsigned: return ccSigned;
  }
  return cc;
}

// The condition after the operands of a compare changed places.
TX86ConditionCode Mirrored(TX86ConditionCode cc) {
  switch (cc) {
    case ccAbove: return ccBelow;
    case ccBelow: return ccAbove;
    case ccAboveEqual: return ccBelowEqual;
    case ccBelowEqual: return ccAboveEqual;
    case ccGreater: return ccLess;
    case ccLess: return ccGreater;
    case ccGreaterEqual: return ccLessEqual;
    case ccLessEqual: return ccGreaterEqual;
    default: return cc;
  }
}

}  // namespace

TX86CodeGeneratorOptions DefaultCodeGeneratorOptions() {
  TX86CodeGeneratorOptions options;
  options.CPUFeatures = GetCPUFeatures();
  const TConfigManager* manager = ConfigManager();
  options.SSE2Code = (options.CPUFeatures & kCpuSse2) != 0 && (!manager || manager->General().GenerateSSE2Code());
  return options;
}

bool GeneratesSSE2Code(const TX86CodeGeneratorOptions& options, const TFloatConfiguration& floatConfig) {
  if (floatConfig.Precision() != fpDouble) return false;
  switch (floatConfig.Code()) {
    case fcX87: return false;
    case fcSSE2: return (options.CPUFeatures & kCpuSse2) != 0;
    default: return options.SSE2Code;
  }
}

const TX86GeneratorConstants& GeneratorConstants() {
  // Mapped below 2 GiB where the system allows it, so generated code reaches the constants with 32-bit absolute
  // addresses; elsewhere the encoder takes the 64-bit path. Lives as long as the process.
  static const TX86GeneratorConstants* constants = [] {
    void* block = mmap(nullptr, sizeof(TX86GeneratorConstants), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (block == MAP_FAILED) {
      block = mmap(nullptr, sizeof(TX86GeneratorConstants), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    }
    if (block == MAP_FAILED) throw std::bad_alloc();
    auto* result = new (block) TX86GeneratorConstants();
    mprotect(block, sizeof(TX86GeneratorConstants), PROT_READ);
    return result;
  }();
  return *constants;
}

void TX86CodeGenerator::Unsupported(const char* what) {
  throw EInternalCompilerError(std::string("The code generator cannot translate ") + what + ".");
}

TX86MemRef TX86CodeGenerator::ConstantRef(const void* address) {
  return TX86MemRef::Absolute(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(address)));
}

namespace x86gen {

TX86Size SizeOf(TVariableType type) {
  switch (type) {
    case tyInt: return xs32Bit;
    case tyBool: return xs8Bit;
    case tyFloat:
    case tyComplex: return xsDouble;
    default: return xsNative;
  }
}

bool IsComparison(TBinaryOperator op) { return op >= boBoolEqual && op <= boBoolMoreEqual; }

TX86ConditionCode ComparisonCondition(TBinaryOperator op, bool floatOperands) {
  switch (op) {
    case boBoolEqual: return ccEqual;
    case boBoolNotEqual: return ccNotEqual;
    case boBoolLess: return floatOperands ? ccBelow : ccLess;
    case boBoolLessEqual: return floatOperands ? ccBelowEqual : ccLessEqual;
    case boBoolMore: return floatOperands ? ccAbove : ccGreater;
    default: return floatOperands ? ccAboveEqual : ccGreaterEqual;
  }
}

bool FitsInt32(std::int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

const TRoutineFunction* FindRoutineFunction(std::span<const TRoutineFunction> table, TUserFunction function) {
  for (const TRoutineFunction& entry : table) {
    if (entry.Function == function) return &entry;
  }
  return nullptr;
}

}  // namespace x86gen

TX86CodeGenerator::TX86CodeGenerator(const TFloatConfiguration& floatConfig, TStorageAllocator* allocator,
                                     TColoringFormulaType coloringFormulaType, const TX86CodeGeneratorOptions& options)
    : TPlatformCodeGenerator(floatConfig, allocator, coloringFormulaType),
      FAllocator(*allocator),
      FOptions(options),
      FSSE2Enabled(GeneratesSSE2Code(options, floatConfig)),
      FRoutineAssembler(std::make_unique<TRoutineAssembler>()),
      FAssembler(std::make_unique<TX86Assembler>(*FRoutineAssembler)),
      FStack(std::make_unique<TX86Stack>()),
      FCPU(std::make_unique<TX86RegisterAllocator>(*FAssembler, *allocator,
                                                   std::initializer_list<TX86Register>{rcx, rdx, r8, r9, rax, r10, rbx,
                                                                                       rsi, rdi, r12, r13},
                                                   kVolatileCPURegisters, tyPointer)),
      FSSE(std::make_unique<TX86RegisterAllocator>(
          *FAssembler, *allocator,
          std::initializer_list<TX86Register>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
          kVolatileSSERegisters, tyFloat)),
      FFPU(std::make_unique<TX86FPUAllocator>(*FAssembler, *allocator, *FCPU, floatConfig)) {}

TX86CodeGenerator::~TX86CodeGenerator() = default;

void TX86CodeGenerator::Generate(TByteCodeList& byteCode) {
  FAllocator.ForgetTempVariables();
  FRoutineAssembler->Reset();
  FRoutineAssembler->SetStackSize(32);
  FLabelPositions.assign(static_cast<std::size_t>(byteCode.LabelCount()), -1);
  FLabelZState.assign(static_cast<std::size_t>(byteCode.LabelCount()), 0);
  FLabelRefs.clear();
  FCarriedValues.clear();
  FFallsThrough = true;
  FEmptyArrayElement = -1;
  FObjectReleaseList.clear();
  FStatementPosition = {};
  FZInRegisters = byteCode.KeepsZInRegisters() && FSSE2Enabled;
  FZStale = false;
  FZOnX87 = byteCode.KeepsZInRegisters() && FloatConfig().Precision() == fpExtended;
  FFPU->AssumeZBelow(FZOnX87, TX86MemRef::Base(r14, kExtendedZOffset),
                     TX86MemRef::Base(r14, kExtendedZOffset + kExtendedPartSize));
  struct TZRegistersWithheld {
    TX86RegisterAllocator& SSE;
    bool Withheld;
    void Set(bool value) {
      for (TX86Register reg : {xmmZReal, xmmZImag}) SSE.Withhold(reg, value);
    }
    ~TZRegistersWithheld() {
      if (Withheld) Set(false);
    }
  } withheld{*FSSE, FZInRegisters};
  if (FZInRegisters) withheld.Set(true);
  for (std::int32_t i = 0; i < byteCode.Count(); ++i) {
    // Reloaded ahead of the operation: every jump and label then finds the registers holding z.
    if (FZStale) ReloadZ();
    // On the x87 stack z comes back as soon as nothing lies above it.
    if (FZOnX87 && FFallsThrough && FFPU->Empty()) FFPU->LoadZBelow();
    const std::int32_t calls = FAssembler->CallCount();
    FByteCode = &byteCode;
    FIndex = i;
    Translate(byteCode.Instructions(i), i == byteCode.Count() - 1);
    if (FZInRegisters && FAssembler->CallCount() != calls) FZStale = true;
  }
  const std::int32_t calls = FAssembler->CallCount();
  ReleaseQueuedObjects();
  if (FZStale || (FZInRegisters && FAssembler->CallCount() != calls)) ReloadZ();
  if (FZOnX87 && FFallsThrough) RestoreZBelow();
  FFPU->AssumeZBelow(false);
  PatchLabels();
  if (FEmptyArrayElement >= 0) FAllocator.ReleaseTempVariable(FEmptyArrayElement);
  FRoutineAssembler->SetKeepsZInRegisters(FZInRegisters || FZOnX87);
}

void TX86CodeGenerator::Translate(const TByteCodeInstruction& ins, bool isLast) {
  switch (ins.OpCode) {
    case bcoPush:
      Push(ins);
      break;
    case bcoPushInt: {
      const PX86StackItem item = PushEntry(ins.IntType, ilImmediate);
      item->Imm = ins.IntValue;
      break;
    }
    case bcoPushBool: {
      const PX86StackItem item = PushEntry(tyBool, ilImmediate);
      item->Imm = ins.BoolValue ? 1 : 0;
      break;
    }
    case bcoPushPointer: {
      const PX86StackItem item = PushEntry(tyPointer, ilImmediate);
      item->Imm = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(ins.PointerValue));
      break;
    }
    case bcoPushString: {
      const PX86StackItem item = PushEntry(tyString, ilImmediate);
      item->Imm = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(ins.StringValue));
      break;
    }
    case bcoPushNull:
      PushEntry(tyObject, ilImmediate)->Imm = 0;
      break;
    case bcoPushThis:
      PushThis();
      break;
    case bcoPushRef: {
      NoteStore(ins.Location, 0, FloatConfig().DataTypeSize(tyComplex), kNoRegister);  // written through it, maybe
      const TX86MemRef mem = Address(ins.Location);
      DropAddressEntries(ins.Location);
      const PX86StackItem item = PushEntry(tyPointer, ilUnknown);
      const TX86Register reg = FCPU->BeginUseAny(item);
      FAssembler->Add_LEA_R_M(xsNative, reg, mem);
      break;
    }
    case bcoPop:
      Store(ins, false);
      break;
    case bcoSaveTop:
      Store(ins, true);
      break;
    case bcoRemove:
      RemoveTop();
      break;
    case bcoBinaryOperator:
      BinaryOperator(ins.BinOp);
      break;
    case bcoUnaryOperator:
      UnaryOperator(ins.UnOp);
      break;
    case bcoFunction:
      Function(ins.FnOp);
      break;
    case bcoJump:
      Jump(ins.JumpLabel, isLast);
      break;
    case bcoConditionalJump:
      ConditionalJump(ins.TrueLabel, ins.FalseLabel);
      break;
    case bcoLabel:
      PlaceLabel(ins.LabelIndex);
      break;
    case bcoCheckArrayBounds:
      CheckArrayBounds(ins);
      break;
    case bcoRunTimeError:
      ReportRunTimeError(ins.ErrorCode, ins.ErrorPosition);
      break;
    case bcoMemCopy:
    case bcoFloatCopy:
      MemCopy(ins.MemCount, ins.OpCode == bcoFloatCopy);
      FZStale = FZInRegisters;  // the target may be z
      break;
    case bcoPrintEnd:
      CallReportRoutine(rtPrintEnd, ins.PrintPosition, 0);
      break;
    case bcoCall:
      Call(ins);
      break;
    case bcoStatement:
      ReleaseQueuedObjects();
      FStatementPosition = ins.StatementPosition;
      break;
    default:
      Unsupported("this operation yet");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The stack model

bool TX86CodeGenerator::InSSE(TVariableType type) const {
  return FSSE2Enabled && (type == tyFloat || type == tyComplex);
}

PX86StackItem TX86CodeGenerator::PushEntry(TVariableType type, TX86StackItemLocation location) {
  FlagsToRegister();  // what comes next may change the flags
  const PX86StackItem item = FStack->Push(type, location);
  item->ObjNeedsRelease = false;
  item->TempIndex = -1;
  item->Reg = kNoRegister;
  return item;
}

void TX86CodeGenerator::FlagsToRegister() {
  if (!FStack->Empty() && FStack->Top()->Location == ilCCFlags) LoadToRegister(FStack->Top());
}

TX86Register TX86CodeGenerator::LoadToRegister(PX86StackItem item) {
  if (item->Location == ilCPURegister) return item->Reg;
  const TVariableType type = item->DataType;
  if (IsFloat(type) && !FSSE2Enabled) Unsupported("a float in a general-purpose register");
  if (item->Location == ilFPURegister) ToMemory(item);
  TX86RegisterAllocator& allocator = AllocatorOf(type);
  const TX86StackItem before = *item;
  const TX86Register reg = allocator.BeginUseAny(item);
  switch (before.Location) {
    case ilCCFlags:
      FAssembler->Add_SETCC(before.CC, reg);
      break;
    case ilMemory:
      FAssembler->Add_MOV_R_M(SizeOf(type), reg, before.Mem);
      if (before.TempIndex >= 0) FAllocator.ReleaseTempVariable(before.TempIndex);
      item->TempIndex = -1;
      break;
    case ilImmediate:
      if (InSSE(type)) Unsupported("float immediates");
      if (before.Imm == 0) {
        FAssembler->Add_XOR_R_R(xs32Bit, reg, reg);
      } else {
        FAssembler->Add_MOV_R_I(SizeOf(type) == xsNative ? xsNative : xs32Bit, reg, before.Imm);
      }
      break;
    default:
      Unsupported("a value without a place");
  }
  return reg;
}

void TX86CodeGenerator::Release(PX86StackItem item) {
  if (item->Location == ilCPURegister) {
    AllocatorOf(item->DataType).EndUse(item->Reg);
  } else if (item->Location == ilFPURegister) {
    BringToTop(item);
    FFPU->RemoveTop();
  } else if (item->Location == ilMemory && item->TempIndex >= 0) {
    FAllocator.ReleaseTempVariable(item->TempIndex);
  }
  item->TempIndex = -1;
  item->Location = ilUnknown;
}

void TX86CodeGenerator::Drop() {
  Release(FStack->Top());
  FStack->Pop();
}

// Entries left in registers are saved to temporaries, so that every path into a label finds them in one place.
void TX86CodeGenerator::SpillRegisterEntries() {
  for (int i = 0; i < FStack->Count(); ++i) ToMemory(FStack->GetItem(i));
}

// A value in a register, on the x87 stack or in the flags moves to a temporary.
void TX86CodeGenerator::ToMemory(PX86StackItem item) {
  if (item->Location == ilCCFlags) LoadToRegister(item);
  if (item->Location == ilFPURegister) {
    BringToTop(item);
    FFPU->PopToTemp(1);
    return;
  }
  if (item->Location != ilCPURegister) return;
  const TVariableType type = item->DataType;
  const std::int32_t temp = FAllocator.AllocateTempVariable(type == tyComplex ? tyFloat : type);  // one part
  const TX86MemRef mem = FCPU->TempMemRef(temp);
  FAssembler->Add_MOV_M_R(SizeOf(type), mem, item->Reg);
  AllocatorOf(type).EndUse(item->Reg);
  item->Location = ilMemory;
  item->Mem = mem;
  item->TempIndex = temp;
}

void TX86CodeGenerator::LoadToFPU(PX86StackItem item) {
  if (item->Location == ilFPURegister) return;
  ToMemory(item);
  if (item->Location != ilMemory) Unsupported("a float without a place");
  FFPU->PushMem(item);
}

void TX86CodeGenerator::BringToTop(PX86StackItem item) { FFPU->Exchange(FFPU->GetStackPos(item)); }

// The operand of a location. An indexed location takes its byte offset from the top of the stack, an indirect one
// its address from the entry below that; both stay on the stack until DropAddressEntries. A constant offset goes
// into the displacement.
TX86MemRef TX86CodeGenerator::Address(const TMemoryLocation& location) {
  int depth = 0;
  TX86MemRef mem{kNoRegister, kNoRegister, 1, location.Offset};
  if (location.Access.Contains(maIndexed)) {
    const PX86StackItem index = FStack->GetItem(depth++);
    if (index->Location == ilImmediate) {
      mem.Offset += index->Imm;
    } else {
      mem.IndexReg = LoadToRegister(index);
    }
  }
  switch (location.Segment) {
    case msInstanceData: mem.OffsetReg = r15; break;
    case msFractalVars: mem.OffsetReg = r14; break;
    case msLocalData: mem.OffsetReg = rbp; break;
    case msGlobalData: break;
    case msIndirect: {
      const PX86StackItem base = FStack->GetItem(depth);
      mem.OffsetReg = LoadToRegister(base);
      if (base->DataType == tyObject) {
        NullCheck(mem.OffsetReg);
        QueueRelease(base);
      }
      break;
    }
  }
  return mem;
}

TX86Register TX86CodeGenerator::ZRegister(const TMemoryLocation& location, std::int64_t partOffset) const {
  if (!FZInRegisters || location.Segment != msFractalVars || location.Access.Contains(maIndexed))
    return kNoRegister;
  const std::int64_t offset = location.Offset + partOffset;
  if (offset == kDoubleZOffset) return xmmZReal;
  if (offset == kDoubleZOffset + kDoubleSize) return xmmZImag;
  return kNoRegister;
}

void TX86CodeGenerator::NoteStore(const TMemoryLocation& location, std::int64_t partOffset, std::int64_t size,
                                  TX86Register reg) {
  if (FZOnX87 && location.Segment == msFractalVars && !location.Access.Contains(maIndexed)) {
    // A whole part stored from the x87 stack went to z below (StoreZPartOnX87); anything else that writes
    // into z gives the registers up first, storing what the record lacks.
    const std::int64_t offset = location.Offset + partOffset;
    const bool wholePart = ZPartOnX87(location, partOffset) >= 0 && size <= kExtendedPartSize;
    if (!wholePart && offset < kExtendedZOffset + 2 * kExtendedPartSize && offset + size > kExtendedZOffset)
      FFPU->DropZBelow();
    return;
  }
  if (!FZInRegisters || location.Segment != msFractalVars || location.Access.Contains(maIndexed)) return;
  const TX86Register z = ZRegister(location, partOffset);
  if (z != kNoRegister && reg != kNoRegister && size == kDoubleSize) {
    FAssembler->Add_MOVAPS_R_R(z, reg);
    return;
  }
  const std::int64_t offset = location.Offset + partOffset;
  if (offset < kDoubleZOffset + 2 * kDoubleSize && offset + size > kDoubleZOffset) FZStale = true;
}

void TX86CodeGenerator::ReloadZ() {
  FAssembler->Add_MOV_R_M(xsDouble, xmmZReal, TX86MemRef::Base(r14, kDoubleZOffset));
  FAssembler->Add_MOV_R_M(xsDouble, xmmZImag, TX86MemRef::Base(r14, kDoubleZOffset + kDoubleSize));
  FZStale = false;
}

int TX86CodeGenerator::ZPartOnX87(const TMemoryLocation& location, std::int64_t partOffset) const {
  if (!FZOnX87 || location.Segment != msFractalVars || location.Access.Contains(maIndexed)) return -1;
  const std::int64_t offset = location.Offset + partOffset;
  if (offset == kExtendedZOffset) return 0;
  if (offset == kExtendedZOffset + kExtendedPartSize) return 1;
  return -1;
}

bool TX86CodeGenerator::StoreZPartOnX87(const TMemoryLocation& location, std::int64_t partOffset, bool keep) {
  const int part = ZPartOnX87(location, partOffset);
  if (part < 0 || !FFPU->ZBelow()) return false;
  FFPU->MoveTopToZ(part, keep);
  return true;
}

bool TX86CodeGenerator::ZOverwrittenUnread() const {
  // The values on the stack made since z's push (they lie on top), z's among them. An operator takes the two top
  // values: both of them such values, or the last one and one pushed before z (a right operand).
  int values = 1;
  for (std::int32_t i = FIndex + 1; i < FByteCode->Count(); ++i) {
    const TByteCodeInstruction& ins = FByteCode->Instructions(i);
    switch (ins.OpCode) {
      case bcoPush: {
        if (!IsFloat(ins.DataType)) return false;
        const TMemoryLocation& location = ins.Location;
        if (location.Segment == msIndirect || location.Access.Contains(maIndexed)) return false;
        if (location.Segment == msFractalVars && location.Offset < kExtendedZOffset + 2 * kExtendedPartSize &&
            location.Offset + FloatConfig().DataTypeSize(ins.DataType) > kExtendedZOffset)
          return false;
        ++values;
        break;
      }
      case bcoBinaryOperator:
        if (ins.BinOp != boAdd && ins.BinOp != boSubtract && ins.BinOp != boMultiply) return false;
        if (values > 1) --values;
        break;
      case bcoUnaryOperator:
        if (ins.UnOp != uoNegate) return false;
        break;
      case bcoFunction:
        if (ins.FnOp != fnSqr) return false;
        break;
      case bcoPop:
        // Every value made since is used up in the one stored: the x87 stack holds nothing else then.
        return values == 1 && ins.DataType == tyComplex && ZPartOnX87(ins.Location, 0) == 0;
      default:
        return false;
    }
  }
  return false;
}

// The values on the x87 stack wait in temporaries while z is loaded under them; each comes back to its place.
void TX86CodeGenerator::RestoreZBelow() {
  if (FFPU->ZBelow()) return;
  std::vector<PX86StackItem> held;
  for (int i = FFPU->Count() - 1; i >= 0; --i) {
    for (int depth = 0; depth < FStack->Count(); ++depth) {
      const PX86StackItem item = FStack->GetItem(depth);
      if (item->Location == ilFPURegister && FFPU->GetStackPos(item) == i) held.push_back(item);
    }
  }
  if (static_cast<int>(held.size()) != FFPU->Count()) throw EInternalCompilerError("An x87 value outside the stack model.");
  FFPU->PopToTemp(FFPU->Count());
  FFPU->LoadZBelow();
  for (PX86StackItem item : held) FFPU->PushMem(item);
}

// Removes the index and address entries of a location from the top of the stack.
void TX86CodeGenerator::DropAddressEntries(const TMemoryLocation& location) {
  if (location.Access.Contains(maIndexed)) Drop();
  if (location.Segment == msIndirect) Drop();
}

bool TX86CodeGenerator::HasAddressEntries(const TMemoryLocation& location) {
  return location.Access.Contains(maIndexed) || location.Segment == msIndirect;
}

int TX86CodeGenerator::AddressEntryCount(const TMemoryLocation& location) {
  return (location.Access.Contains(maIndexed) ? 1 : 0) + (location.Segment == msIndirect ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Loads and stores

void TX86CodeGenerator::Push(const TByteCodeInstruction& ins) {
  if (ins.DataType == tyColor) return PushColor(ins);
  // A complex value: the imaginary part, then the real part above it.
  const int parts = ins.DataType == tyComplex ? 2 : 1;
  if (Huge() && parts == 2 && HasAddressEntries(ins.Location)) return PushHugeComplexThroughAddress(ins);
  // Room on the x87 stack is made before the address is loaded: a spill in arbitrary precision is a call into
  // the stack processor, which would clobber the address's registers.
  const bool loadsThroughAddress = HasAddressEntries(ins.Location) && IsFloat(ins.DataType) && !InSSE(ins.DataType);
  if (loadsThroughAddress) FFPU->EnsureSpace(parts);
  const TX86MemRef mem = Address(ins.Location);
  DropAddressEntries(ins.Location);
  // z about to be replaced is worked on in its registers: no copies, and no moves of the result back.
  if (parts == 2 && ZPartOnX87(ins.Location, 0) == 0 && FFPU->ZBelow() && FFPU->Empty() && ZOverwrittenUnread()) {
    const PX86StackItem imag = PushEntry(ins.DataType, ilMemory);
    const PX86StackItem real = PushEntry(ins.DataType, ilMemory);
    FFPU->TakeZ(real, imag);
    return;
  }
  for (int part = parts - 1; part >= 0; --part) {
    const PX86StackItem item = PushEntry(ins.DataType, ilMemory);
    item->Mem = mem;
    item->Mem.Offset += part * FloatConfig().Size();
    if (const TX86Register z = IsFloat(ins.DataType) ? ZRegister(ins.Location, part * FloatConfig().Size()) : kNoRegister;
        z != kNoRegister) {
      FAssembler->Add_MOVAPS_R_R(FSSE->BeginUseAny(item), z);
      continue;
    }
    if (const int z = IsFloat(ins.DataType) ? ZPartOnX87(ins.Location, part * FloatConfig().Size()) : -1; z >= 0) {
      // A copy of the register below; without room for it z is given up and read from the record.
      FFPU->EnsureSpace(1);
      if (FFPU->ZBelow()) {
        FAssembler->Add_FLD(FFPU->ZStackPos(z));
        FFPU->NotifyPush(item);
        continue;
      }
    }
    // The registers of the address are free again: the value is loaded before anything can take them (floats
    // go to SSE or x87 registers, so both parts still find the address).
    if (HasAddressEntries(ins.Location)) {
      if (loadsThroughAddress) {
        FFPU->PushMem(item);
      } else {
        LoadToRegister(item);
      }
    }
  }
}

// Each part loads through a call into the stack processor, which clobbers the registers of the address.
void TX86CodeGenerator::PushHugeComplexThroughAddress(const TByteCodeInstruction& ins) {
  FFPU->EnsureSpace(2);
  const std::int32_t address = SaveHugeAddress(ins.Location);
  for (int part = 1; part >= 0; --part) {
    const PX86StackItem item = PushEntry(ins.DataType, ilMemory);
    item->Mem = ReloadHugeAddress(address, part * FloatConfig().Size());
    FFPU->PushMem(item);
  }
  FAllocator.ReleaseTempVariable(address);
}

// The value lies below the location's index and address entries.
void TX86CodeGenerator::Store(const TByteCodeInstruction& ins, bool keep) {
  const int addressEntries = AddressEntryCount(ins.Location);
  const PX86StackItem item = FStack->GetItem(addressEntries);
  const TVariableType type = item->DataType;
  if (type == tyComplex) return StoreComplex(ins, keep);
  if (type == tyColor) return StoreColor(ins, keep);
  if (type == tyObject) return StoreObject(ins, keep);
  const bool onX87 = item->Location == ilFPURegister || (type == tyFloat && !FSSE2Enabled);
  if (onX87 && CopyExtendedValue(ins, 1, keep)) return;
  const bool immediate = item->Location == ilImmediate && !InSSE(type) && FitsInt32(item->Imm);
  if (onX87) {
    LoadToFPU(item);
  } else if (!immediate) {
    LoadToRegister(item);
  }
  const TX86MemRef mem = Address(ins.Location);
  if (onX87) {
    BringToTop(item);
    if (StoreZPartOnX87(ins.Location, 0, keep)) {
      // z below holds it; the record gets it when z is given up or flushed
    } else if (keep) {
      FFPU->SaveMem(mem);
    } else {
      FFPU->PopMem(mem);
    }
  } else if (immediate) {
    FAssembler->Add_MOV_M_I(SizeOf(type), mem, static_cast<std::int32_t>(item->Imm));
  } else {
    FAssembler->Add_MOV_M_R(SizeOf(type), mem, item->Reg);
  }
  NoteStore(ins.Location, 0, FloatConfig().DataTypeSize(type), InSSE(type) && !onX87 ? item->Reg : kNoRegister);
  DropAddressEntries(ins.Location);
  if (keep) return;
  if (onX87) {
    FStack->Pop();  // the store popped it
  } else {
    Drop();
  }
}

// An 80-bit load and store cost several times a 16-byte move (a pixel's start code spends most of its time on
// `z = #pixel`), and the copy keeps every bit. Each part is read before any is written, as through the x87 stack.
bool TX86CodeGenerator::CopyExtendedValue(const TByteCodeInstruction& ins, int parts, bool keep) {
  if (keep || FloatConfig().Precision() != fpExtended) return false;
  // A store into z below the x87 stack goes to its registers.
  if (FFPU->ZBelow() && ZPartOnX87(ins.Location, 0) >= 0) return false;
  const int addressEntries = AddressEntryCount(ins.Location);
  for (int part = 0; part < parts; ++part) {
    if (FStack->GetItem(addressEntries + part)->Location != ilMemory) return false;
  }
  const TX86MemRef mem = Address(ins.Location);
  const std::int32_t size = FloatConfig().Size();
  std::array<TX86Register, 2> copies{};
  for (int part = 0; part < parts; ++part) {
    copies[part] = FSSE->BeginUseAny(nullptr);
    FAssembler->Add_MOVUPS_R_M(copies[part], FStack->GetItem(addressEntries + part)->Mem);
  }
  for (int part = 0; part < parts; ++part) {
    NoteStore(ins.Location, part * size, size, kNoRegister);
    TX86MemRef target = mem;
    target.Offset += part * size;
    FAssembler->Add_MOVUPS_M_R(target, copies[part]);
  }
  for (int part = parts - 1; part >= 0; --part) FSSE->EndUse(copies[part]);
  DropAddressEntries(ins.Location);
  for (int part = 0; part < parts; ++part) Drop();
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Operators

void TX86CodeGenerator::BinaryOperator(TBinaryOperator op) {
  FlagsToRegister();
  const TVariableType type = FStack->Top()->DataType;
  if (type == tyComplex || (type == tyFloat && FStack->GetItem(1)->DataType == tyComplex)) {
    ComplexBinary(op);
  } else if (type == tyColor) {
    ColorBinary(op);
  } else if (type == tyFloat && FStack->GetItem(1)->DataType == tyFloat) {
    // Inline SSE2 code only while neither operand is on the x87 stack.
    if (FSSE2Enabled && FStack->GetItem(0)->Location != ilFPURegister &&
        FStack->GetItem(1)->Location != ilFPURegister) {
      FloatBinary(op);
    } else {
      X87Binary(op);
    }
  } else if (IsInteger(type)) {
    IntegerBinary(op);
  } else if (type == tyBool) {
    BooleanBinary(op);
  } else if (type == tyObject && IsComparison(op)) {
    CompareObjects(op);
  } else {
    Unsupported("this operator's operands yet");
  }
}

// The four operators and the comparisons inline, with a right operand in memory used from there; power and
// modulus through their routines.
void TX86CodeGenerator::FloatBinary(TBinaryOperator op) {
  if (op != boAdd && op != boSubtract && op != boMultiply && op != boDivide && !IsComparison(op)) {
    return X87Binary(op);
  }
  const PX86StackItem left = FStack->GetItem(0);
  const PX86StackItem right = FStack->GetItem(1);
  const TX86Register l = LoadToRegister(left);
  const bool inMemory = right->Location == ilMemory;
  const TX86Register r = inMemory ? kNoRegister : LoadToRegister(right);
  const TX86MemRef& mem = right->Mem;
  TX86Assembler& x = *FAssembler;
  if (IsComparison(op)) {
    inMemory ? x.Add_COMISD_R_M(l, mem) : x.Add_COMISD_R_R(l, r);
    Drop();
    Drop();
    PushEntry(tyBool, ilCCFlags)->CC = ComparisonCondition(op, true);
    return;
  }
  switch (op) {
    case boAdd: inMemory ? x.Add_ADDSD_R_M(l, mem) : x.Add_ADDSD_R_R(l, r); break;
    case boSubtract: inMemory ? x.Add_SUBSD_R_M(l, mem) : x.Add_SUBSD_R_R(l, r); break;
    case boMultiply: inMemory ? x.Add_MULSD_R_M(l, mem) : x.Add_MULSD_R_R(l, r); break;
    default: inMemory ? x.Add_DIVSD_R_M(l, mem) : x.Add_DIVSD_R_R(l, r); break;
  }
  // The result stays in the left operand's register.
  ReplaceTop(2, tyFloat, l);
}

void TX86CodeGenerator::X87Binary(TBinaryOperator op) {
  TRoutine routine = rtfCompare;
  switch (op) {
    case boAdd: routine = rtfAdd; break;
    case boSubtract: routine = rtfSub; break;
    case boMultiply: routine = rtfMul; break;
    case boDivide: routine = rtfDiv; break;
    case boModulus: routine = rtfMod; break;
    case boPower: routine = rtfPower; break;
    default:
      if (!IsComparison(op)) Unsupported("this float operator yet");
  }
  if (Huge() && IsComparison(op)) {
    HugeComparison(op == boBoolEqual || op == boBoolNotEqual, ComparisonCondition(op, false));
    return;
  }
  GenerateRoutine(2, routine, IsComparison(op) ? tyBool : tyFloat);
  if (IsComparison(op)) FStack->Top()->CC = ComparisonCondition(op, true);
}

void TX86CodeGenerator::IntegerBinary(TBinaryOperator op) {
  PX86StackItem left = FStack->GetItem(0);
  PX86StackItem right = FStack->GetItem(1);
  if (!IsInteger(right->DataType)) Unsupported("mixed integer operands yet");
  // With an int64 operand the operation is 64-bit.
  if (left->DataType != right->DataType) WidenToInt64(left->DataType == tyInt ? left : right);
  const TVariableType type = left->DataType;
  const TX86Size size = type == tyInt64 ? xsNative : xs32Bit;
  TX86Assembler& x = *FAssembler;
  const bool comparison = IsComparison(op);
  const bool commutative = op == boAdd || op == boMultiply || comparison;
  bool swapped = false;
  if (commutative && left->Location != ilCPURegister && right->Location != ilImmediate) {
    std::swap(left, right);
    swapped = true;
  }
  if (op == boModulus) {
    const std::int64_t p = right->Imm;
    if (right->Location != ilImmediate || p <= 0 || (p & (p - 1)) != 0 || !FitsInt32(p)) {
      if (type == tyInt64) return Int64Modulus();
      return GenerateRoutine(2, rtiMod, tyInt);
    }
    // The remainder takes the sign of the dividend.
    const TX86Register reg = LoadToRegister(left);
    if (type == tyInt64) {
      // The 32-bit mask of the int form would keep bits 31 .. 62 of a 64-bit dividend: the sign is tested on a
      // copy, and a nonzero remainder of a negative dividend made negative.
      const TX86Register sign = FCPU->BeginUseAny(nullptr);
      x.Add_MOV_R_R(xsNative, sign, reg);
      x.Add_AND_R_I(xsNative, reg, static_cast<std::int32_t>(p - 1));
      x.Add_TEST_R_R(xsNative, sign, sign);
      FCPU->EndUse(sign);
      const std::int32_t positive = EmitForwardJump(ccUnsigned, bhUnknown);
      x.Add_TEST_R_R(xsNative, reg, reg);
      const std::int32_t zero = EmitForwardJump(ccEqual, bhUnknown);
      x.Add_OR_R_I(xsNative, reg, static_cast<std::int32_t>(-p));
      PatchForwardJump(zero);
      PatchForwardJump(positive);
    } else {
      x.Add_AND_R_I(size, reg, static_cast<std::int32_t>((p - 1) | 0x80000000));
      const std::int32_t done = EmitForwardJump(ccUnsigned, bhUnknown);
      x.Add_DEC_R(size, reg);
      x.Add_OR_R_I(size, reg, static_cast<std::int32_t>(-p));
      x.Add_INC_R(size, reg);
      PatchForwardJump(done);
    }
  } else {
    const TX86Register reg = LoadToRegister(left);
    const bool immediate = right->Location == ilImmediate && FitsInt32(right->Imm);
    const auto imm = static_cast<std::int32_t>(right->Imm);
    if (!immediate && right->Location != ilMemory) LoadToRegister(right);
    const bool inMemory = right->Location == ilMemory;
    switch (op) {
      case boAdd:
        immediate ? x.Add_ADD_R_I(size, reg, imm)
                  : inMemory ? x.Add_ADD_R_M(size, reg, right->Mem) : x.Add_ADD_R_R(size, reg, right->Reg);
        break;
      case boSubtract:
        immediate ? x.Add_SUB_R_I(size, reg, imm)
                  : inMemory ? x.Add_SUB_R_M(size, reg, right->Mem) : x.Add_SUB_R_R(size, reg, right->Reg);
        break;
      case boMultiply:
        if (immediate && imm > 0 && (imm & (imm - 1)) == 0) {
          std::uint8_t shift = 0;
          while ((1 << shift) != imm) ++shift;
          if (shift) x.Add_SHL_R_I(size, reg, shift);
        } else {
          immediate ? x.Add_IMUL_R_I(size, reg, imm)
                    : inMemory ? x.Add_IMUL_R_M(size, reg, right->Mem) : x.Add_IMUL_R_R(size, reg, right->Reg);
        }
        break;
      default:
        if (!comparison) Unsupported("this integer operator yet");
        immediate ? x.Add_CMP_R_I(size, reg, imm)
                  : inMemory ? x.Add_CMP_R_M(size, reg, right->Mem) : x.Add_CMP_R_R(size, reg, right->Reg);
    }
  }
  const TX86Register reg = left->Reg;
  Release(right);
  FStack->Pop();
  FStack->Pop();
  if (comparison) {
    FCPU->EndUse(reg);
    const TX86ConditionCode cc = ComparisonCondition(op, false);
    PushEntry(tyBool, ilCCFlags)->CC = swapped ? Mirrored(cc) : cc;
    return;
  }
  FCPU->EndUse(reg);
  const PX86StackItem result = FStack->Push(type, ilCPURegister);
  result->TempIndex = -1;
  FCPU->BeginUse(reg, result);
}

void TX86CodeGenerator::BooleanBinary(TBinaryOperator op) {
  const PX86StackItem left = FStack->GetItem(0);
  const PX86StackItem right = FStack->GetItem(1);
  if (op != boBoolEqual && op != boBoolNotEqual) Unsupported("this Boolean operator yet");
  const TX86Register l = LoadToRegister(left);
  const TX86Register r = LoadToRegister(right);
  FAssembler->Add_CMP_R_R(xs8Bit, l, r);
  Drop();
  Drop();
  PushEntry(tyBool, ilCCFlags)->CC = ComparisonCondition(op, false);
}

void TX86CodeGenerator::UnaryOperator(TUnaryOperator op) {
  const PX86StackItem item = FStack->Top();
  const TVariableType type = item->DataType;
  if (op == uoBoolNot && type == tyBool) {
    if (item->Location == ilCCFlags) {
      item->CC = Inverse(item->CC);
    } else if (item->Location == ilImmediate) {
      item->Imm = item->Imm ? 0 : 1;
    } else {
      const TX86Register reg = LoadToRegister(item);
      FAssembler->Add_INC_R(xs8Bit, reg);
      FAssembler->Add_AND_R_I(xs8Bit, reg, 1);
    }
    return;
  }
  if (type == tyComplex && (op == uoNegate || op == uoSqrMod)) {
    ComplexUnary(op == uoNegate ? rtcNegate : rtcSqrMod, op == uoNegate ? tyComplex : tyFloat);
    return;
  }
  if (op != uoNegate) Unsupported("this unary operator yet");
  if (IsInteger(type)) {
    FAssembler->Add_NEG_R(type == tyInt64 ? xsNative : xs32Bit, LoadToRegister(item));
  } else if (type == tyFloat && FSSE2Enabled && item->Location != ilFPURegister) {
    FAssembler->Add_XORPD_R_M(LoadToRegister(item), ConstantRef(GeneratorConstants().SignMask));
  } else if (type == tyFloat) {
    GenerateRoutine(1, rtfNegate, tyFloat);
  } else {
    Unsupported("this negation yet");
  }
}

void TX86CodeGenerator::Function(TUserFunction function) {
  FlagsToRegister();
  if (function == fnPrint) return Print();
  if (function == fnCast) return Cast();
  const PX86StackItem item = FStack->Top();
  const TVariableType type = item->DataType;
  TX86Assembler& x = *FAssembler;
  switch (type) {
    case tyComplex: return ComplexFunction(function);
    case tyColor: return ColorFunction(function);
    case tyBool:
      switch (function) {
        case fnToInt: return GenerateRoutine(1, rtxBoolToInt, tyInt);
        case fnToFloat: return GenerateRoutine(1, rtxBoolToFloat, tyFloat);
        case fnToComplex: return GenerateRoutine(1, rtxBoolToComplex, tyComplex);
        default: Unsupported("this Boolean function yet");
      }
    case tyPointer:
      // The address of a dynamic array variable, its element description and the new length.
      if (function != fnSetLength) Unsupported("this function of an address");
      return GenerateRoutine(3, rtSetDynamicArrayLength, tyUnknown);
    default:
      break;
  }
  if (IsInteger(type)) {
    const TX86Size size = type == tyInt64 ? xsNative : xs32Bit;
    switch (function) {
      case fnSqr: {
        const TX86Register reg = LoadToRegister(item);
        x.Add_IMUL_R_R(size, reg, reg);
        return;
      }
      case fnMul2: {
        const TX86Register reg = LoadToRegister(item);
        x.Add_ADD_R_R(xs32Bit, reg, reg);
        return;
      }
      case fnAbs:
        if (type == tyInt64) return Int64Abs();
        return GenerateRoutine(1, rtiAbs, tyInt);
      case fnRandom:
        if (type == tyInt64) break;
        return GenerateRoutine(1, rtiRandom, tyInt);
      case fnToFloat:
      case fnToComplex:
        if (Huge() && type == tyInt) {
          return function == fnToFloat ? GenerateRoutine(1, rtxIntToFloat, tyFloat)
                                       : GenerateRoutine(1, rtxIntToComplex, tyComplex);
        }
        if (FSSE2Enabled && type == tyInt) {
          const PX86StackItem result = PushEntry(tyFloat, ilUnknown);
          const TX86Register reg = FSSE->BeginUseAny(result);
          const PX86StackItem source = FStack->GetItem(1);
          if (source->Location == ilMemory) {
            x.Add_CVTSI2SD_R_M(reg, source->Mem);
          } else {
            x.Add_CVTSI2SD_R_R(reg, LoadToRegister(source));
          }
          FSSE->EndUse(reg);
          FStack->Pop();
          Drop();
          PushRegister(tyFloat, reg);
          if (function == fnToComplex) InsertZeroImaginary();
          return;
        }
        if (type == tyInt) {
          // fild loads only from memory; for a complex result a zero imaginary part goes below the loaded value.
          const bool complex = function == fnToComplex;
          if (item->Location == ilImmediate) LoadToRegister(item);
          ToMemory(item);
          FFPU->EnsureSpace(complex ? 2 : 1);
          if (complex) x.Add_FLD_M64(ConstantRef(&GeneratorConstants().Zero));
          x.Add_FILD(item->Mem);
          Drop();
          const TVariableType resultType = complex ? tyComplex : tyFloat;
          if (complex) FFPU->NotifyPush(PushEntry(resultType, ilUnknown));
          FFPU->NotifyPush(PushEntry(resultType, ilUnknown));
          return;
        }
        break;
      default:
        break;
    }
    Unsupported("this integer function yet");
  }
  if (type != tyFloat) Unsupported("this function's argument yet");
  if (FloatColorFunction(function) || FloatToComplex(function)) return;
  if (FSSE2Enabled && item->Location != ilFPURegister && SSEFunction(function)) return;
  if (function == fnTrunc && !FSSE2Enabled && !Huge() && (FOptions.CPUFeatures & kCpuSse3)) {
    // fisttp truncates whatever the rounding mode.
    LoadToFPU(item);
    BringToTop(item);
    const std::int32_t temp = FAllocator.AllocateTempVariable(tyInt);
    const TX86MemRef mem = FCPU->TempMemRef(temp);
    x.Add_FISTTP(mem);
    FFPU->NotifyPop();
    FStack->Pop();
    const PX86StackItem result = PushEntry(tyInt, ilMemory);
    result->Mem = mem;
    result->TempIndex = temp;
    return;
  }
  X87Function(function);
}

namespace {

constexpr TRoutineFunction kFloatFunctions[] = {
    {fnSin, rtfSin, tyFloat},           {fnSinHyp, rtfSinHyp, tyFloat},     {fnArcSin, rtfArcSin, tyFloat},
    {fnArcSinHyp, rtfArcSinHyp, tyFloat}, {fnCos, rtfCos, tyFloat},         {fnCosHyp, rtfCosHyp, tyFloat},
    {fnArcCos, rtfArcCos, tyFloat},     {fnArcCosHyp, rtfArcCosHyp, tyFloat}, {fnTan, rtfTan, tyFloat},
    {fnTanHyp, rtfTanHyp, tyFloat},     {fnArcTan, rtfArcTan, tyFloat},     {fnArcTanHyp, rtfArcTanHyp, tyFloat},
    {fnCoTan, rtfCoTan, tyFloat},       {fnCoTanHyp, rtfCoTanHyp, tyFloat}, {fnSqr, rtfSqr, tyFloat},
    {fnSqrt, rtfSqrt, tyFloat},         {fnLog, rtfLog, tyFloat},           {fnExp, rtfExp, tyFloat},
    {fnAbs, rtfAbs, tyFloat},           {fnRecip, rtfRecip, tyFloat},       {fnMul2, rtfMul2, tyFloat},
    {fnPow3, rtfPow3, tyFloat},         {fnPow4, rtfPow4, tyFloat},         {fnCeil, rtfCeil, tyInt},
    {fnFloor, rtfFloor, tyInt},         {fnTrunc, rtfTrunc, tyInt},         {fnRound, rtfRound, tyInt},
    {fnIsInf, rtfIsInf, tyBool},        {fnIsNaN, rtfIsNaN, tyBool},
};

}  // namespace

void TX86CodeGenerator::X87Function(TUserFunction function) {
  const TRoutineFunction* entry = FindRoutineFunction(kFloatFunctions, function);
  if (!entry) Unsupported("this float function yet");
  GenerateRoutine(1, entry->Routine, entry->ResultType);
}

// The functions computed inline with SSE2 code; false for the others.
bool TX86CodeGenerator::SSEFunction(TUserFunction function) {
  switch (function) {
    case fnSqr: case fnMul2: case fnPow3: case fnPow4: case fnSqrt: case fnAbs: case fnRecip:
    case fnFloor: case fnCeil: case fnTrunc: case fnRound:
      break;
    default:
      return false;
  }
  TX86Assembler& x = *FAssembler;
  const TX86GeneratorConstants& constants = GeneratorConstants();
  const TX86Register reg = LoadToRegister(FStack->Top());
  switch (function) {
    case fnSqr:
      x.Add_MULSD_R_R(reg, reg);
      return true;
    case fnMul2:
      x.Add_ADDSD_R_R(reg, reg);
      return true;
    case fnPow4:
      x.Add_MULSD_R_R(reg, reg);
      x.Add_MULSD_R_R(reg, reg);
      return true;
    case fnPow3: {
      const TX86Register copy = FSSE->BeginUseAny(nullptr);
      x.Add_MOVAPS_R_R(copy, reg);
      x.Add_MULSD_R_R(reg, reg);
      x.Add_MULSD_R_R(reg, copy);
      FSSE->EndUse(copy);
      return true;
    }
    case fnSqrt:
      x.Add_SQRTSD_R_R(reg, reg);
      return true;
    case fnAbs:
      x.Add_ANDPD_R_M(reg, ConstantRef(constants.AbsMask));
      return true;
    case fnRecip: {
      const TX86Register one = FSSE->BeginUseAny(nullptr);
      x.Add_MOV_R_M(xsDouble, one, ConstantRef(&constants.One));
      x.Add_DIVSD_R_R(one, reg);
      FSSE->EndUse(one);
      x.Add_MOVAPS_R_R(reg, one);
      return true;
    }
    default: {
      // Converted under the rounding mode asked for; round is the floor of x + 0.5.
      const std::uint32_t* mode = function == fnCeil    ? &constants.MxcsrUp
                                  : function == fnTrunc ? &constants.MxcsrTruncate
                                                        : &constants.MxcsrDown;
      if (function == fnRound) x.Add_ADDSD_R_M(reg, ConstantRef(&constants.Half));
      const PX86StackItem result = PushEntry(tyInt, ilUnknown);
      const TX86Register target = FCPU->BeginUseAny(result);
      x.Add_LDMXCSR(ConstantRef(mode));
      x.Add_CVTSD2SI_R_R(target, reg);
      x.Add_LDMXCSR(ConstantRef(&constants.MxcsrNearest));
      FCPU->EndUse(target);
      FStack->Pop();
      Drop();
      PushRegister(tyInt, target);
      return true;
    }
  }
}

// A new top entry for the value in reg, which its allocator had given up.
void TX86CodeGenerator::PushRegister(TVariableType type, TX86Register reg) {
  const PX86StackItem result = PushEntry(type, ilUnknown);
  AllocatorOf(type).BeginUse(reg, result);
}

void TX86CodeGenerator::ReplaceTop(int entries, TVariableType type, TX86Register real, TX86Register imag) {
  for (int i = 0; i < entries; ++i) {
    const PX86StackItem item = FStack->Top();
    const bool kept = item->Location == ilCPURegister && (item->Reg == real || item->Reg == imag);
    if (!kept) Release(item);
    FStack->Pop();
  }
  TX86RegisterAllocator& allocator = AllocatorOf(type);
  if (imag != kNoRegister) {
    allocator.EndUse(imag);
    PushRegister(type, imag);
  }
  allocator.EndUse(real);
  PushRegister(type, real);
}

// ---------------------------------------------------------------------------------------------------------------
// Bounds checks and run-time errors

// An index outside 0 .. size - 1 (negative ones included: the compare is unsigned) becomes 0, after a report with
// CheckDebug. A dynamic array of length 0 has no element 0: its shared empty block must never be written, so the
// access goes to a zeroed element of this routine's own.
void TX86CodeGenerator::CheckArrayBounds(const TByteCodeInstruction& ins) {
  const PX86StackItem index = FStack->Top();
  const TX86Register reg = LoadToRegister(index);
  const bool dynamic = ins.CheckArraySize < 0;
  TX86Register array = kNoRegister;
  TX86Assembler& x = *FAssembler;
  if (dynamic) {
    array = LoadToRegister(FStack->GetItem(1));
    x.Add_CMP_R_M(xs32Bit, reg, TX86MemRef::Base(array, -4));
  } else {
    x.Add_CMP_R_I(xs32Bit, reg, ins.CheckArraySize);
  }
  if (!ins.CheckDebug && !dynamic && (FOptions.CPUFeatures & kCpuConditionalMove)) {
    const TX86Register zero = FCPU->BeginUseAny(nullptr);
    x.Add_MOV_R_I(xs32Bit, zero, 0);  // mov keeps the flags
    x.Add_CMOV_R_R(xs32Bit, ccAboveEqual, reg, zero);
    FCPU->EndUse(zero);
    return;
  }
  const std::int32_t inside = EmitForwardJump(ccBelow, bhTaken);
  if (ins.CheckDebug) ReportRunTimeError(TRunTimeError::reArrayIndexOutOfBounds, ins.CheckPosition);
  x.Add_XOR_R_R(xs32Bit, reg, reg);
  if (dynamic) {
    x.Add_CMP_M_I(xs32Bit, TX86MemRef::Base(array, -4), 0);
    const std::int32_t notEmpty = EmitForwardJump(ccNotEqual, bhTaken);
    if (FEmptyArrayElement < 0) FEmptyArrayElement = FAllocator.AllocateTempVariable(tyComplex);
    const TX86MemRef element = FCPU->TempMemRef(FEmptyArrayElement);
    if (Huge()) ZeroHugeElement(element);  // in arbitrary precision the element holds two numbers
    x.Add_LEA_R_M(xsNative, array, element);
    if (!Huge()) {
      const int elementSize = FloatConfig().Precision() == fpExtended ? 32 : 16;  // a complex, the largest element
      for (int offset = 0; offset < elementSize; offset += 8) {
        x.Add_MOV_M_I(xsNative, TX86MemRef::Base(array, offset), 0);
      }
    }
    PatchForwardJump(notEmpty);
  }
  PatchForwardJump(inside);
}

void TX86CodeGenerator::ReportRunTimeError(TRunTimeError error, TCodePosition position) {
  CallReportRoutine(rtPrintError, position, static_cast<std::int32_t>(error));
}

std::int32_t TX86CodeGenerator::EmitForwardJump(TX86ConditionCode cc, TX86BranchHint hint) {
  FAssembler->Add_JCC(cc, 0, hint);
  return FRoutineAssembler->RoutineSize();
}

void TX86CodeGenerator::PatchForwardJump(std::int32_t position) {
  const std::int32_t here = FRoutineAssembler->RoutineSize();
  const std::int32_t displacement = here - position;
  FRoutineAssembler->SetRoutineIndex(position - 4);
  FRoutineAssembler->AddCode(&displacement, 4);
  FRoutineAssembler->SetRoutineIndex(here);
}

// ---------------------------------------------------------------------------------------------------------------
// Jumps and labels

void TX86CodeGenerator::MoveTo(PX86StackItem item, TX86Register reg) {
  const TX86Register current = LoadToRegister(item);
  AllocatorOf(item->DataType).Move(reg, current);
}

// Puts the value of a path into the place where every path delivers it to a label: its registers (any registers
// when none are given yet; a complex value has two), for x87 values the x87 stack with nothing else on it, for a
// colour its temporary (one is taken when none is given yet). Every other entry goes to memory. Fills in the
// places (kNoRegister: the x87 stack).
void TX86CodeGenerator::Deliver(TCarriedValue& value) {
  const PX86StackItem item = FStack->Top();
  const int parts = item->DataType == tyComplex ? 2 : 1;
  if (item->DataType == tyColor) {
    if (value.Temp < 0) value.Temp = FAllocator.AllocateTempVariable(tyColor);
    CopyColor(FCPU->TempMemRef(value.Temp), item->Mem);
  } else if (IsFloat(item->DataType) && !InSSE(item->DataType)) {
    SpillRegisterEntries();
    ArrangeOnX87(parts == 2 ? std::vector<PX86StackItem>{item, FStack->GetItem(1)} : std::vector<PX86StackItem>{item});
    return;
  } else {
    for (int part = 0; part < parts; ++part) {
      TX86Register& reg = part == 0 ? value.Reg : value.ImagReg;
      if (reg == kNoRegister) {
        reg = LoadToRegister(FStack->GetItem(part));
      } else {
        MoveTo(FStack->GetItem(part), reg);
      }
    }
  }
  for (int i = parts; i < FStack->Count(); ++i) ToMemory(FStack->GetItem(i));
}

void TX86CodeGenerator::Jump(std::int32_t label, bool isLast) {
  ReleaseQueuedObjects();
  if (!FStack->Empty()) {
    const PX86StackItem item = FStack->Top();
    // An object travels with a reference of its own: the caller, or the code after the label, takes it over.
    if (item->DataType == tyObject) MakeOwned(item);
    if (label == kReturnLabel) {
      // The result leaves in rax, or on the x87 stack (a complex one with its real part on top); a colour goes to
      // the caller's result area above the arguments.
      if (item->DataType == tyColor) {
        CopyColor(TX86MemRef::Base(rbp, FAllocator.GetVariableOffset(-1) + 16), item->Mem);
        Drop();
      } else if (item->DataType == tyComplex) {
        ArrangeOnX87({item, FStack->GetItem(1)});
        for (int part = 0; part < 2; ++part) {
          FFPU->NotifyPop();
          FStack->Pop();
        }
      } else if (IsFloat(item->DataType)) {
        LoadToFPU(item);
        BringToTop(item);
        FFPU->NotifyPop();
        FStack->Pop();
      } else {
        MoveTo(item, rax);
        Drop();
      }
      SpillRegisterEntries();
      if (FZOnX87 && !IsFloat(item->DataType)) RestoreZBelow();
    } else {
      // A conditional value: it travels to the label in a register, the same one for every path.
      TCarriedValue* known = nullptr;
      for (TCarriedValue& carried : FCarriedValues) {
        if (carried.LabelIndex == label) known = &carried;
      }
      TCarriedValue value = known ? *known : TCarriedValue{label, kNoRegister, item->DataType};
      Deliver(value);
      // The carried value lies above z, as on every path to the label.
      if (FZOnX87) RestoreZBelow();
      if (known) {
        *known = value;
      } else {
        FCarriedValues.push_back(value);
      }
      const int parts = item->DataType == tyComplex ? 2 : 1;
      for (int part = 0; part < parts; ++part) {
        const PX86StackItem top = FStack->Top();
        if (top->DataType == tyColor) {
          Release(top);
        } else if (top->Location == ilFPURegister) {
          FFPU->NotifyPop();
        } else {
          AllocatorOf(top->DataType).EndUse(top->Reg);
        }
        FStack->Pop();
      }
    }
  } else {
    SpillRegisterEntries();
    if (FZOnX87) RestoreZBelow();
  }
  NoteJumpZ(label);
  if (label == kReturnLabel && isLast) {
    FFallsThrough = false;
    return;
  }
  EmitJump(label);
}

void TX86CodeGenerator::ConditionalJump(std::int32_t trueLabel, std::int32_t falseLabel) {
  ReleaseQueuedObjects();
  const PX86StackItem condition = FStack->Top();
  if (condition->Location == ilImmediate) {
    const std::int32_t target = condition->Imm ? trueLabel : falseLabel;
    Drop();
    SpillRegisterEntries();
    if (FZOnX87) RestoreZBelow();
    NoteJumpZ(target);
    if (target != kNoLabel) {
      EmitJump(target);
    } else if (trueLabel == kReturnLabel || falseLabel == kReturnLabel) {
      // An exit that never happens still ends the code in its jump, never taken (cmp rsp, rsp; jne): the framing
      // of a condition section aims that jump.
      FAssembler->Add_CMP_R_R(xsNative, rsp, rsp);
      EmitConditionalJump(ccNotEqual, kReturnLabel);
    }
    return;
  }
  // Spilling the stack processor's entries calls it, which changes the flags: in arbitrary precision the
  // condition waits in memory while everything is spilled.
  if (Huge() && !FFPU->Empty()) SpillRegisterEntries();
  TX86ConditionCode cc = condition->CC;
  if (condition->Location != ilCCFlags) {
    const TX86Register reg = LoadToRegister(condition);
    FAssembler->Add_TEST_R_R(xs8Bit, reg, reg);
    cc = ccNotEqual;
  }
  Drop();
  // Spilling moves values only, and x87 loads and stores leave them too: the flags survive.
  SpillRegisterEntries();
  if (FZOnX87) RestoreZBelow();
  NoteJumpZ(trueLabel);
  NoteJumpZ(falseLabel);
  if (falseLabel == kNoLabel) {
    EmitConditionalJump(cc, trueLabel);
    return;
  }
  EmitConditionalJump(Inverse(cc), falseLabel);
  if (trueLabel != kNoLabel) EmitJump(trueLabel);
}

void TX86CodeGenerator::PlaceLabel(std::int32_t label) {
  if (FFallsThrough) ReleaseQueuedObjects();
  for (auto it = FCarriedValues.begin(); it != FCarriedValues.end(); ++it) {
    if (it->LabelIndex != label) continue;
    // The path that falls through brings its value along in the same place.
    TCarriedValue carried = *it;
    FCarriedValues.erase(it);
    if (FFallsThrough) {
      if (carried.DataType == tyObject) MakeOwned(FStack->Top());
      Deliver(carried);
      if (carried.DataType == tyColor) Drop();
      if (FZOnX87) RestoreZBelow();
    }
    // Every jump here left z below the x87 stack.
    if (!FFallsThrough && FZOnX87) {
      FFPU->AssumeZBelow(true, TX86MemRef::Base(r14, kExtendedZOffset),
                         TX86MemRef::Base(r14, kExtendedZOffset + kExtendedPartSize));
    }
    if (carried.DataType == tyColor) {
      const PX86StackItem item = PushEntry(tyColor, ilMemory);
      item->Mem = FCPU->TempMemRef(carried.Temp);
      item->TempIndex = carried.Temp;
    } else if (!FFallsThrough) {
      // A complex value: the imaginary part below the real part.
      const TX86Register regs[] = {carried.ImagReg, carried.Reg};
      for (int part = carried.DataType == tyComplex ? 0 : 1; part < 2; ++part) {
        const PX86StackItem item = PushEntry(carried.DataType, ilUnknown);
        item->ObjNeedsRelease = carried.DataType == tyObject;  // every path brings a reference of its own
        if (regs[part] == kNoRegister && IsFloat(carried.DataType) && !InSSE(carried.DataType)) {
          FFPU->NotifyPush(item);
        } else {
          AllocatorOf(carried.DataType).BeginUse(regs[part], item);
        }
      }
    }
    break;
  }
  if (FZOnX87 && FFallsThrough) {
    RestoreZBelow();
  } else if (FZOnX87 && FFPU->Empty()) {
    FFPU->AssumeZBelow(true, TX86MemRef::Base(r14, kExtendedZOffset),
                       TX86MemRef::Base(r14, kExtendedZOffset + kExtendedPartSize));
  }
  if (FZOnX87) {
    // Dirty or written here what is on any path in: those that jumped before, and this one.
    std::uint8_t& state = FLabelZState.at(static_cast<std::size_t>(label));
    state |= FFallsThrough ? FFPU->ZState() : 0;
    FFPU->SetZState(state);
  }
  FLabelPositions.at(static_cast<std::size_t>(label)) = FRoutineAssembler->RoutineSize();
  FFallsThrough = true;
}

void TX86CodeGenerator::NoteJumpZ(std::int32_t label) {
  if (!FZOnX87 || label == kNoLabel) return;
  if (label == kReturnLabel) {
    FFPU->FlushZ();  // the record's Z is whole wherever the code leaves
    return;
  }
  std::uint8_t& state = FLabelZState.at(static_cast<std::size_t>(label));
  // Code after a label already placed took the parts' state as it was: a part dirty or written only on this
  // path goes to the record now.
  if (FLabelPositions.at(static_cast<std::size_t>(label)) >= 0) {
    const auto extra = static_cast<std::uint8_t>(FFPU->ZState() & ~state);
    FFPU->StoreZParts(static_cast<std::uint8_t>((extra | extra >> 2) & 3));
  }
  state |= FFPU->ZState();
}

void TX86CodeGenerator::EmitJump(std::int32_t label) {
  FAssembler->Add_JMP_I(0);
  FLabelRefs.push_back({label, FRoutineAssembler->RoutineSize()});
  FFallsThrough = false;
}

void TX86CodeGenerator::EmitConditionalJump(TX86ConditionCode cc, std::int32_t label) {
  FAssembler->Add_JCC(cc, 0, bhUnknown);
  FLabelRefs.push_back({label, FRoutineAssembler->RoutineSize()});
}

void TX86CodeGenerator::PatchLabels() {
  const std::int32_t end = FRoutineAssembler->RoutineSize();
  for (const TLabelReference& ref : FLabelRefs) {
    const std::int32_t target =
        ref.LabelIndex == kReturnLabel ? end : FLabelPositions.at(static_cast<std::size_t>(ref.LabelIndex));
    if (target < 0) throw EInternalCompilerError("A jump to a label that was never placed.");
    const std::int32_t displacement = target - ref.Position;
    FRoutineAssembler->SetRoutineIndex(ref.Position - 4);
    FRoutineAssembler->AddCode(&displacement, 4);
  }
  FRoutineAssembler->SetRoutineIndex(end);
}

}  // namespace zt
