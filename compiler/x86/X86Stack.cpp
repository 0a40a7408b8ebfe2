/*
 * Hands out entries of the modelled operand stack, taking slots that earlier pops freed and adding
 * a block of 32 only when none is left.
 */
#include "compiler/x86/X86Stack.h"

namespace zt {

PX86StackItem TX86Stack::Push(TVariableType dataType, TX86StackItemLocation location) {
  if (FStackTop == static_cast<int>(FStackItems.size())) {
    FStackBlocks.push_back(std::make_unique<std::array<TX86StackItem, kBlockSize>>());
    for (TX86StackItem& item : *FStackBlocks.back()) FStackItems.push_back(&item);
  }
  // A reused slot still holds its popped entry's fields, hence the reset before the new ones are
  // set.
  PX86StackItem item = FStackItems[static_cast<std::size_t>(FStackTop++)];
  *item = TX86StackItem();
  item->DataType = dataType;
  item->Location = location;
  item->ObjNeedsRelease = true;
  return item;
}

PX86StackItem TX86Stack::PushMem(TVariableType dataType, const TX86MemRef& mem) {
  PX86StackItem item = Push(dataType, ilMemory);
  item->Mem = mem;
  item->ObjNeedsRelease = false;
  return item;
}

}  // namespace zt
