// Calls out of generated code: compiled functions and methods (bcoCall) with their outgoing argument area, the
// native routines that print, report, copy memory and cast, and the spilling that every call needs.
//
// Compiled callees follow the Windows x64 convention as generated code keeps it: the arguments lie in the caller's
// outgoing area above the 32-byte home area, the first argument highest, exactly where the callee's frame finds
// them; a method runs with its object in r15. Callees save the non-volatile general-purpose registers but no SSE
// register, so every SSE and x87 value is spilled before a compiled function is called. Native routines keep
// xmm6-xmm15 themselves: only the x87 stack and the volatile SSE registers are spilled for them.

#include <cstddef>
#include <vector>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/LinkContext.h"
#include "compiler/x86/X86CodeGenerator.h"
#include "compiler/x86/X86GeneratorSupport.h"
#include "formula/ErrorManager.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/Functions.h"
#include "formula/language/Variables.h"

namespace zt {

using namespace x86;
using namespace x86gen;

namespace {

constexpr std::int32_t kHomeArea = 32;
// The method table pointer in the object header, from the object's data address.
constexpr std::int32_t kMethodTableOffset = static_cast<std::int32_t>(offsetof(TObjectHeader, MethodTable)) -
                                            static_cast<std::int32_t>(sizeof(TObjectHeader));

std::int32_t AlignUp(std::int32_t value, std::int32_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace

TX86CodeGenerator::TFloatSpill TX86CodeGenerator::SpillFloatsForNativeCall() {
  TFloatSpill spill;
  FSSE->MarkState(spill.SSE);
  FFPU->MarkState(spill.FPU);
  FFPU->PopToTempAll();
  FSSE->MoveToTempVolatileSSE();
  return spill;
}

void TX86CodeGenerator::RestoreFloats(const TFloatSpill& spill) {
  FFPU->RestoreState(spill.FPU);
  FSSE->RestoreState(spill.SSE);
}

// Puts an address entry into an argument register of a native routine, once the volatile registers are reserved:
// for routines whose arguments come in another order than the stack's.
void TX86CodeGenerator::LoadNativeArgument(PX86StackItem item, TX86Register target) {
  TX86Assembler& x = *FAssembler;
  switch (item->Location) {
    case ilCPURegister:
      x.Add_MOV_R_R(xsNative, target, item->Reg);
      break;
    case ilImmediate:
      x.Add_MOV_R_I(xsNative, target, item->Imm);
      break;
    case ilMemory:
      x.Add_MOV_R_M(xsNative, target, item->Mem);
      break;
    default:
      Unsupported("a native routine's argument from there");
  }
}

// Reports through rtPrintError or rtPrintEnd with the record, the sender (the first word of r15's data) and the
// position; every value stays where it was: registers are saved around the call, and SSE and x87 values are
// reloaded after it.
void TX86CodeGenerator::CallReportRoutine(TRoutine routine, TCodePosition position, std::int32_t code) {
  TX86RegisterState cpuState;
  FCPU->MarkState(cpuState);
  const bool zBelow = FFPU->ZBelow();
  const std::uint8_t zState = FFPU->ZState();
  const TFloatSpill spill = SpillFloatsForNativeCall();
  FCPU->BeginCall(0, kNoRegister);
  TX86Assembler& x = *FAssembler;
  x.Add_MOV_R_R(xsNative, rcx, r14);
  x.Add_MOV_R_M(xsNative, rdx, TX86MemRef::Base(r15, 0));
  const std::uint32_t positionId = ErrorPosList() ? ErrorPosList()->GetId(position) : NoErrorPosId;
  x.Add_MOV_R_I(xs32Bit, r8, static_cast<std::int32_t>(positionId));
  if (routine == rtPrintError) x.Add_MOV_R_I(xs32Bit, r9, code);
  x.AddRoutine(routine, FloatConfig());
  FCPU->EndCall(nullptr);
  FCPU->RestoreState(cpuState);
  RestoreFloats(spill);
  // The path that reports joins the one that does not, whose z may still be dirty.
  if (zBelow) {
    RestoreZBelow();
    FFPU->SetZState(zState);
  }
}

// fnPrint: appends the value on top to the record's message text.
void TX86CodeGenerator::Print() {
  const PX86StackItem item = FStack->Top();
  // In arbitrary precision the extended routines' variants print the processor's top.
  const bool isDouble = FloatConfig().Precision() == fpDouble;
  TRoutine routine = rtNone;
  switch (item->DataType) {
    case tyInt: routine = rtPrintInt; break;
    case tyBool: routine = rtPrintBool; break;
    case tyString: routine = rtPrintString; break;
    case tyColor: routine = rtPrintColor; break;
    case tyFloat: routine = isDouble ? rtPrintDoubleFloat : rtPrintExtendedFloat; break;
    case tyComplex: routine = isDouble ? rtPrintDoubleComplex : rtPrintExtendedComplex; break;
    case tyObject:
      QueueRelease(item);
      routine = rtPrintObject;
      break;
    default:
      Unsupported("printing this type");
  }
  GenerateRoutine(1, routine, tyUnknown);
}

// bcoMemCopy and bcoFloatCopy: the destination address on top, the source below it.
void TX86CodeGenerator::MemCopy(std::int64_t count, bool floats) {
  const bool huge = floats && FloatConfig().Precision() == fpHuge;
  // Arbitrary-precision numbers are copied by value, one by one; everything else byte for byte.
  if (floats && !huge) count *= FloatConfig().DataTypeSize(tyFloat);
  const PX86StackItem dest = FStack->GetItem(0);
  const PX86StackItem source = FStack->GetItem(1);
  FFPU->PopToTempAll();
  FSSE->MoveToTempVolatileSSE();
  FCPU->BeginCall(0, kNoRegister);
  LoadNativeArgument(source, rcx);
  LoadNativeArgument(dest, rdx);
  FAssembler->Add_MOV_R_I(xsNative, r8, count);
  FAssembler->AddRoutine(huge ? rtMemCopy_Huge : rtMemCopy, FloatConfig());
  Drop();
  Drop();
  FCPU->EndCall(nullptr);
}

// Count fresh numbers of the record's pool into the slots at slots (rtAllocHuge); every register keeps its value.
void TX86CodeGenerator::AllocateHugeNumbers(const TX86MemRef& slots, int count) {
  TX86RegisterState cpuState;
  FCPU->MarkState(cpuState);
  FCPU->BeginCall(0, kNoRegister);
  TX86Assembler& x = *FAssembler;
  x.Add_MOV_R_R(xsNative, rcx, r14);
  x.Add_MOV_R_I(xs32Bit, rdx, count);
  x.Add_LEA_R_M(xsNative, r8, slots);
  x.AddRoutine(rtAllocHuge, FloatConfig());
  FCPU->EndCall(nullptr);
  FCPU->RestoreState(cpuState);
}

// One argument into its slot of the outgoing area; the entry leaves the stack (a complex value both of its
// entries, the real part on top going to the lower address). The callee owns its object arguments: a borrowed
// reference gets a reference added.
void TX86CodeGenerator::StoreArgument(PX86StackItem item, const TX86MemRef& slot) {
  const TVariableType type = item->DataType;
  TX86Assembler& x = *FAssembler;
  if (IsFloat(type)) {
    for (int part = 0; part < (type == tyComplex ? 2 : 1); ++part) {
      const PX86StackItem entry = FStack->Top();
      TX86MemRef mem = slot;
      mem.Offset += part * FloatConfig().Size();
      if (entry->Location == ilFPURegister || !InSSE(type)) {
        LoadToFPU(entry);
        BringToTop(entry);
        FFPU->PopMem(mem);
        FStack->Pop();
      } else {
        x.Add_MOV_M_R(xsDouble, mem, LoadToRegister(entry));
        Drop();
      }
    }
    return;
  }
  if (type == tyColor) {
    CopyColor(slot, item->Mem);
    Drop();
    return;
  }
  if (type == tyObject) {
    MakeOwned(item);
    item->ObjNeedsRelease = false;  // the callee's now
  }
  if (item->Location == ilImmediate && FitsInt32(item->Imm)) {
    x.Add_MOV_M_I(SizeOf(type), slot, static_cast<std::int32_t>(item->Imm));
  } else {
    x.Add_MOV_M_R(SizeOf(type), slot, LoadToRegister(item));
  }
  Drop();
}

// bcoCall: a compiled function of this entry or a method of a class (see the file comment for the area).
// Layout from rsp upward: the home area, the arguments (the first highest), the 16 bytes the callee returns a
// colour in, and with the object loaded into r15 16 bytes holding the caller's r15 and the object's reference
// while the call runs.
void TX86CodeGenerator::Call(const TByteCodeInstruction& ins) {
  const TFunctionDeclaration& decl = *ins.CallDecl;
  const bool constructor = ins.CallFlags.Contains(cfUserConstructor);
  const bool loadThis = ins.CallFlags.Contains(cfLoadThisPtr) || constructor;
  const TVariableType resultType = decl.ReturnType();
  const bool huge = FloatConfig().Precision() == fpHuge;
  TX86Assembler& x = *FAssembler;

  const std::int32_t argumentCount = decl.ArgumentCount();
  std::vector<std::int32_t> slotEnds(static_cast<std::size_t>(argumentCount));
  std::int32_t used = 0;
  for (std::int32_t i = 0; i < argumentCount; ++i) {
    const TVariableType type = decl.Variables().GetVariable(i).StorageType();
    std::int32_t size = 0, alignment = 0;
    FloatConfig().GetTypeSizeAndAlignment(type, size, alignment);
    used = AlignUp(used, alignment) + size;
    slotEnds[static_cast<std::size_t>(i)] = used;
  }
  const std::int32_t areaEnd = kHomeArea + AlignUp(used, 16);
  const TX86MemRef colorResult = TX86MemRef::Base(rsp, areaEnd);
  const std::int32_t saveArea = areaEnd + (resultType == tyColor ? 16 : 0);
  const TX86MemRef savedR15 = TX86MemRef::Base(rsp, saveArea);
  const TX86MemRef savedObject = TX86MemRef::Base(rsp, saveArea + 8);
  const std::int32_t total = saveArea + (loadThis ? 16 : 0);
  if (FRoutineAssembler->StackSize() < total) FRoutineAssembler->SetStackSize(total);

  auto slot = [&](std::int32_t i) {
    return TX86MemRef::Base(rsp, areaEnd - slotEnds[static_cast<std::size_t>(i)]);
  };
  if (huge) {
    // Arbitrary-precision arguments are numbers of the record's pool, which the callee gives back on return.
    for (std::int32_t i = 0; i < argumentCount; ++i) {
      const TVariableType type = decl.Variables().GetVariable(i).StorageType();
      if (IsFloat(type)) AllocateHugeNumbers(slot(i), type == tyComplex ? 2 : 1);
    }
  }
  for (std::int32_t i = 0; i < argumentCount; ++i) StoreArgument(FStack->Top(), slot(i));

  const PX86StackItem object = loadThis ? FStack->Top() : nullptr;
  const bool objectOwned = object && object->ObjNeedsRelease;
  // Everything is spilled while r15 still addresses this code's temporaries. In arbitrary precision a spill calls
  // the stack processor, which may take the register an object was loaded into: the object comes after.
  FFPU->PopToTempAll();
  FSSE->MoveToTempAll();
  const TX86Register objectReg = object ? LoadToRegister(object) : kNoRegister;
  FCPU->BeginCall(0, objectReg);
  if (object) {
    x.Add_MOV_M_R(xsNative, savedR15, r15);
    x.Add_MOV_R_R(xsNative, r15, objectReg);
    NullCheck(r15);
    if (objectOwned && !constructor) x.Add_MOV_M_R(xsNative, savedObject, r15);
  }
  // Methods of a class are called through the object's method table; the functions of a formula entry (whose
  // context has no class) have none to go through and are called directly.
  auto* context = static_cast<ICodeLinkContext*>(const_cast<void*>(ins.CallContext));
  const bool isVirtual = decl.IsVirtual() && !ins.CallFlags.Contains(cfStatic) && context && context->GetThisClass();
  if (isVirtual) {
    x.Add_MOV_R_M(xsNative, rax, TX86MemRef::Base(r15, kMethodTableOffset));
    x.Add_CALL_M(TX86MemRef::Base(rax, 8 * static_cast<std::int64_t>(decl.VirtualIndex())));
  } else {
    x.Add_CALL_I(0);
    FRoutineAssembler->AddExternalRef(erFunction, ins.CallContext, decl.Index());
  }
  if (object) {
    if (constructor) x.Add_MOV_R_R(xsNative, rax, r15);  // the new object is the result
    x.Add_MOV_R_M(xsNative, r15, savedR15);
    object->ObjNeedsRelease = false;
    Drop();
  }

  PX86StackItem result = nullptr;
  if (constructor) {
    result = PushEntry(tyObject, ilUnknown);
    result->ObjNeedsRelease = objectOwned;
  } else if (IsFloat(resultType)) {
    // A complex result: the real part in st(0) above the imaginary part (on the processor in arbitrary precision).
    for (int part = 0; part < (resultType == tyComplex ? 2 : 1); ++part) {
      FFPU->NotifyPush(PushEntry(resultType, ilUnknown));
    }
  } else if (resultType != tyUnknown && resultType != tyColor) {
    result = PushEntry(resultType, ilUnknown);
    result->ObjNeedsRelease = resultType == tyObject;  // functions return a reference of the caller's own
  }
  FCPU->EndCall(result);
  if (resultType == tyColor) {
    const std::int32_t temp = FAllocator.AllocateTempVariable(tyColor);
    const PX86StackItem color = PushEntry(tyColor, ilMemory);
    color->Mem = FCPU->TempMemRef(temp);
    color->TempIndex = temp;
    CopyColor(color->Mem, colorResult);
  }

  if (objectOwned && !constructor) {
    const TX86Register reg = FCPU->BeginUseAny(nullptr);
    x.Add_MOV_R_M(xsNative, reg, savedObject);
    ReleaseObjectInRegister(reg);
    FCPU->EndUse(reg);
  }
}

}  // namespace zt
