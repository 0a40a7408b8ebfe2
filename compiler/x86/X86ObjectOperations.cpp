// Object references in generated code: the reference-counted assignment, references that stack entries own and
// the releases queued until the end of a statement, checks of nil before a reference is used as an address, the
// comparison of references, and the checked cast.
//
// A reference stored in a variable or an argument, or held by a stack entry with ObjNeedsRelease, counts once in
// the object's RefCount. Queued releases are emitted before every jump and label as well as at the end of the
// statement, so that a temporary is released on exactly the paths that filled it.

#include <cstddef>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/x86/X86CodeGenerator.h"
#include "compiler/x86/X86GeneratorSupport.h"
#include "formula/ErrorManager.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {

using namespace x86;
using namespace x86gen;

namespace {

// Fields of the object header, from the object's data address.
constexpr std::int32_t kRefCountOffset =
    static_cast<std::int32_t>(offsetof(TObjectHeader, RefCount)) - static_cast<std::int32_t>(sizeof(TObjectHeader));

}  // namespace

// The running object (or instance data) is r15; the entry gets a copy, so that r15 stays what section code
// addresses its data and temporaries through.
void TX86CodeGenerator::PushThis() {
  const PX86StackItem item = PushEntry(tyObject, ilUnknown);
  FAssembler->Add_MOV_R_R(xsNative, FCPU->BeginUseAny(item), r15);
}

// One more reference to the object in reg; nil stays nil.
void TX86CodeGenerator::AddReference(TX86Register reg) {
  FAssembler->Add_TEST_R_R(xsNative, reg, reg);
  const std::int32_t ifNil = EmitForwardJump(ccEqual, bhNotTaken);
  FAssembler->Add_ADD_M_I(xs32Bit, TX86MemRef::Base(reg, kRefCountOffset), 1);
  PatchForwardJump(ifNil);
}

// An entry that borrows its reference gets one of its own, for a receiver that takes the reference over.
void TX86CodeGenerator::MakeOwned(PX86StackItem item) {
  // An immediate is nil, which owns nothing and needs nothing released.
  if (!item->ObjNeedsRelease && item->Location != ilImmediate) AddReference(LoadToRegister(item));
  item->ObjNeedsRelease = true;
}

// Drops one reference of the object in reg (nil is ignored), freeing it with the last one: inline while the count
// stays above zero. Every value stays where it was; reg itself may be destroyed.
void TX86CodeGenerator::ReleaseObjectInRegister(TX86Register reg) {
  const TFloatSpill spill = SpillFloatsForNativeCall();
  FAssembler->AddReleaseObject(reg, FCPU.get());
  RestoreFloats(spill);
}

// A nil reference faults on this read of address 0; the routine caller turns the fault at a recorded address into
// "Null object reference access" at the statement and ends the pixel's calculation.
void TX86CodeGenerator::NullCheck(TX86Register reg) {
  const std::uint32_t positionId = ErrorPosList() ? ErrorPosList()->GetId(FStatementPosition) : NoErrorPosId;
  FRoutineAssembler->AddErrorAddress(positionId);
  FAssembler->Add_CMP_R_M(xsNative, reg, TX86MemRef::Base(reg, 0));
}

// The entry's reference is kept in a temporary until the end of the statement, so that what was read through it
// stays valid meanwhile; the entry borrows from then on.
void TX86CodeGenerator::QueueRelease(PX86StackItem item) {
  if (!item->ObjNeedsRelease) return;
  const TX86Register reg = LoadToRegister(item);
  const std::int32_t temp = FAllocator.AllocateTempVariable(tyObject);
  FAssembler->Add_MOV_M_R(xsNative, FCPU->TempMemRef(temp), reg);
  FObjectReleaseList.push_back(temp);
  item->ObjNeedsRelease = false;
}

void TX86CodeGenerator::ReleaseQueuedObjects() {
  if (FObjectReleaseList.empty()) return;
  // A release calls out, which destroys the flags.
  FlagsToRegister();
  for (const std::int32_t temp : FObjectReleaseList) {
    const TX86Register reg = FCPU->BeginUseAny(nullptr);
    FAssembler->Add_MOV_R_M(xsNative, reg, FCPU->TempMemRef(temp));
    ReleaseObjectInRegister(reg);
    FCPU->EndUse(reg);
    FAllocator.ReleaseTempVariable(temp);
  }
  FObjectReleaseList.clear();
}

// Assignment to an object variable: the new reference is counted before the old one is released, so that
// assigning a variable's own object to it never frees the object on the way. A value that owns its reference and
// is popped hands it over to the variable.
void TX86CodeGenerator::StoreObject(const TByteCodeInstruction& ins, bool keep) {
  const int addressEntries = AddressEntryCount(ins.Location);
  const PX86StackItem item = FStack->GetItem(addressEntries);
  const bool nil = item->Location == ilImmediate;
  TX86Register value = kNoRegister;
  if (!nil) {
    value = LoadToRegister(item);
    if (keep || !item->ObjNeedsRelease) AddReference(value);
    FCPU->MarkImportant(value);
  }
  const TX86MemRef mem = Address(ins.Location);
  FCPU->MarkImportant(mem.OffsetReg);
  FCPU->MarkImportant(mem.IndexReg);
  const TX86Register old = FCPU->BeginUseAny(nullptr);
  FAssembler->Add_MOV_R_M(xsNative, old, mem);
  if (nil) {
    FAssembler->Add_MOV_M_I(xsNative, mem, 0);
  } else {
    FAssembler->Add_MOV_M_R(xsNative, mem, value);
  }
  DropAddressEntries(ins.Location);
  if (!keep) Drop();  // its reference, if it owned one, now belongs to the variable
  ReleaseObjectInRegister(old);
  FCPU->EndUse(old);
}

// bcoRemove: an entry that owns its reference releases it; a complex value leaves with both its entries.
void TX86CodeGenerator::RemoveTop() {
  const PX86StackItem item = FStack->Top();
  if (item->DataType == tyObject && item->ObjNeedsRelease) ReleaseObjectInRegister(LoadToRegister(item));
  if (item->DataType == tyComplex) Drop();
  Drop();
}

// == and != of two references (and the others, which the checker does not let through, as unsigned compares of
// the addresses). Owning operands are released at the end of the statement.
void TX86CodeGenerator::CompareObjects(TBinaryOperator op) {
  const PX86StackItem left = FStack->GetItem(0);
  const PX86StackItem right = FStack->GetItem(1);
  QueueRelease(left);
  QueueRelease(right);
  const TX86Register l = LoadToRegister(left);
  FCPU->MarkImportant(l);
  if (right->Location == ilImmediate) {
    FAssembler->Add_CMP_R_I(xsNative, l, 0);
  } else {
    FAssembler->Add_CMP_R_R(xsNative, l, LoadToRegister(right));
  }
  Drop();
  Drop();
  const TX86ConditionCode cc = ComparisonCondition(op, true);
  PushEntry(tyBool, ilCCFlags)->CC = cc;
}

// fnCast (object, method table of the class): the object when it is of that class or derives from it, else nil.
// The routine takes the reference over and releases it when the cast fails; the result owns its reference.
void TX86CodeGenerator::Cast() {
  MakeOwned(FStack->Top());
  FStack->Top()->ObjNeedsRelease = false;  // handed to the routine
  GenerateRoutine(2, rtCast, tyObject);
  FStack->Top()->ObjNeedsRelease = true;
}

}  // namespace zt
