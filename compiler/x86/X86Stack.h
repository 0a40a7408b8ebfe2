#pragma once
// TX86Stack models the operand stack of the byte code while the code generator translates it: each entry says
// where a value lives now (a CPU or SSE register, an x87 register, the flags, memory or an immediate). Entries
// are allocated in blocks of 32 that never move, so pointers to them stay valid while the stack lives; the
// register allocators hold such pointers. Belongs to one code generator.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/x86/X86Assembler.h"
#include "formula/language/CompilerTypes.h"

namespace zt {

enum TX86StackItemLocation : std::uint8_t { ilCPURegister, ilFPURegister, ilCCFlags, ilMemory, ilImmediate, ilUnknown };

struct TX86StackItem {
  TVariableType DataType = tyUnknown;
  TX86StackItemLocation Location = ilUnknown;
  // CPU and SSE registers: the register; x87: the position counted from the bottom of the x87 stack.
  TX86Register Reg = kNoRegister;
  bool ObjNeedsRelease = false;  // an object reference the code generator releases after use
  TX86ConditionCode CC = ccEqual;
  TX86MemRef Mem;
  std::int32_t TempIndex = -1;  // the temporary variable holding the value, -1 when none
  std::int64_t Imm = 0;
};
using PX86StackItem = TX86StackItem*;

class TX86Stack {
 public:
  static constexpr int kBlockSize = 32;

  // A new top entry (ObjNeedsRelease set, no temporary).
  PX86StackItem Push(TVariableType dataType, TX86StackItemLocation location);
  // A new top entry in memory that owns nothing.
  PX86StackItem PushMem(TVariableType dataType, const TX86MemRef& mem);
  void Pop() { --FStackTop; }
  PX86StackItem Top() const { return GetItem(0); }
  // 0 is the top.
  PX86StackItem GetItem(int i) const { return FStackItems.at(static_cast<std::size_t>(FStackTop - 1 - i)); }
  bool Empty() const { return FStackTop == 0; }
  int Count() const { return FStackTop; }

 private:
  std::vector<std::unique_ptr<std::array<TX86StackItem, kBlockSize>>> FStackBlocks;
  std::vector<PX86StackItem> FStackItems;
  int FStackTop = 0;
};

}  // namespace zt
