/*
 * Records the instructions of a routine in a growing array and compares two such lists. The
 * emitters go through Insert, which places a record at the cursor FPosition and moves the cursor
 * past it, so the same calls append at the end or fill in the middle after BeginInsert. Each
 * emitter then sets just the members its opcode uses. The exception is a multiplication of a
 * variable by itself, which rewrites the last push instead of adding a record.
 */
#include "compiler/bytecode/ByteCode.h"

#include <algorithm>
#include <cstring>

#include "formula/language/Functions.h"

namespace zt {

namespace {

// Indexed by TByteCodeMemOp, so the order must follow that enumeration: moSaveTop is 2 and selects
// bcoSaveTop.
constexpr TByteCodeOperation kMemOpCodes[] = {bcoPush, bcoPop, bcoSaveTop, bcoPushRef};

// A null text equals only another null text, not an empty one; the test also keeps null away from
// strcmp.
bool TextsEqual(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

bool SameInstruction(const TByteCodeInstruction& a, const TByteCodeInstruction& b) {
  // The opcode decides which members carry meaning, so it has to match before any of them is
  // compared.
  if (a.OpCode != b.OpCode) return false;
  switch (a.OpCode) {
    case bcoPush:
    case bcoPushRef:
    case bcoPop:
    case bcoSaveTop:
      return a.DataType == b.DataType && a.Location.Segment == b.Location.Segment &&
             a.Location.Access == b.Location.Access;
    case bcoPushInt: return a.IntValue == b.IntValue;
    case bcoPushBool: return a.BoolValue == b.BoolValue;
    case bcoBinaryOperator: return a.BinOp == b.BinOp;
    case bcoUnaryOperator: return a.UnOp == b.UnOp;
    case bcoFunction: return a.FnOp == b.FnOp;
    case bcoRunTimeError: return a.ErrorCode == b.ErrorCode;
    case bcoPushString: return TextsEqual(a.StringValue, b.StringValue);
    case bcoMemCopy:
    case bcoFloatCopy: return a.MemCount == b.MemCount;
    case bcoCheckArrayBounds: return a.CheckArraySize == b.CheckArraySize && a.CheckDebug == b.CheckDebug;
    case bcoCall: return a.CallDecl->Index() == b.CallDecl->Index() && a.CallFlags == b.CallFlags;
    default: return true;
  }
}

}  // namespace

// The returned reference is good only until the next insertion, which may move the records;
// emitters fill it in at once.
TByteCodeInstruction& TByteCodeList::Insert(TByteCodeOperation opCode) {
  // Capacity starts at 256 and then doubles to 512, 1024 and so on. Reserving has to come before
  // the iterator below is taken, because a reallocation would invalidate it.
  if (FInstructions.size() == FInstructions.capacity())
    FInstructions.reserve(std::max(kMinCapacity, 2 * FInstructions.capacity()));
  const auto at = FInstructions.begin() + FPosition;
  TByteCodeInstruction& instruction = *FInstructions.insert(at, TByteCodeInstruction());
  instruction.OpCode = opCode;
  // Keeps consecutive emitters in order: with the cursor at 3 in a list of 10, the new record
  // becomes 3, the old 3 to 9 become 4 to 10, and the next one goes in at 4.
  ++FPosition;
  return instruction;
}

void TByteCodeList::AddMemOp(TByteCodeMemOp memOp, TVariableType dataType, const TMemoryLocation& mem) {
  TByteCodeInstruction& i = Insert(kMemOpCodes[memOp]);
  // An address is pushed whatever the variable holds, so the caller's dataType is dropped for
  // moPushRef.
  i.DataType = memOp == moPushRef ? tyPointer : dataType;
  i.Location = mem;
}

void TByteCodeList::AddPushInt(std::intptr_t value, TVariableType intType) {
  TByteCodeInstruction& i = Insert(bcoPushInt);
  i.IntValue = value;
  i.IntType = intType;
}

void TByteCodeList::AddPushPointer(const void* value) { Insert(bcoPushPointer).PointerValue = value; }
void TByteCodeList::AddPushBool(bool value) { Insert(bcoPushBool).BoolValue = value; }
void TByteCodeList::AddPushString(const char* value) { Insert(bcoPushString).StringValue = value; }
void TByteCodeList::AddPushNull() { Insert(bcoPushNull); }
void TByteCodeList::AddPushThis() { Insert(bcoPushThis); }
void TByteCodeList::AddPop(TVariableType) { Insert(bcoRemove); }

void TByteCodeList::AddBinaryOperator(TBinaryOperator op, TVariableType, TVariableType, TVariableType) {
  // Two records before the cursor are needed to look back at both operands; the right one was
  // pushed first and so lies deeper.
  if (op == boMultiply && FPosition >= 2) {
    TByteCodeInstruction& left = FInstructions[static_cast<std::size_t>(FPosition - 1)];
    const TByteCodeInstruction& right = FInstructions[static_cast<std::size_t>(FPosition - 2)];
    // Both must be plain variable pushes of the same type and place. As they are adjacent, no
    // store can change the variable between the two reads.
    if (left.OpCode == bcoPush && right.OpCode == bcoPush && left.DataType == right.DataType &&
        left.Location == right.Location) {
      // The left push turns into the function and the right push stays as its argument: push x,
      // push x, multiply becomes push x, sqr. Nothing is inserted, so the cursor stays where it
      // is.
      left.OpCode = bcoFunction;
      left.FnOp = fnSqr;
      return;
    }
  }
  Insert(bcoBinaryOperator).BinOp = op;
}

void TByteCodeList::AddUnaryOperator(TUnaryOperator op, TVariableType, TVariableType) {
  Insert(bcoUnaryOperator).UnOp = op;
}

void TByteCodeList::AddFunction(TUserFunction functionValue, std::int32_t, TVariableType, TVariableType) {
  Insert(bcoFunction).FnOp = functionValue;
}

void TByteCodeList::AddJump(std::int32_t jumpLabel) { Insert(bcoJump).JumpLabel = jumpLabel; }

void TByteCodeList::AddConditionalJump(std::int32_t trueLabel, std::int32_t falseLabel) {
  TByteCodeInstruction& i = Insert(bcoConditionalJump);
  i.TrueLabel = trueLabel;
  i.FalseLabel = falseLabel;
}

void TByteCodeList::AddMemCopy(std::intptr_t size) { Insert(bcoMemCopy).MemCount = size; }
void TByteCodeList::AddFloatCopy(std::intptr_t count) { Insert(bcoFloatCopy).MemCount = count; }

void TByteCodeList::AddCheckArrayBounds(std::int32_t arraySize, TCodePosition position, bool debug) {
  TByteCodeInstruction& i = Insert(bcoCheckArrayBounds);
  i.CheckArraySize = arraySize;
  i.CheckPosition = position;
  i.CheckDebug = debug;
}

void TByteCodeList::AddReportRunTimeError(TRunTimeError error, TCodePosition position) {
  TByteCodeInstruction& i = Insert(bcoRunTimeError);
  i.ErrorCode = error;
  i.ErrorPosition = position;
}

void TByteCodeList::AddPrintEnd(TCodePosition position) { Insert(bcoPrintEnd).PrintPosition = position; }
void TByteCodeList::DefineLabel(std::int32_t labelIndex) { Insert(bcoLabel).LabelIndex = labelIndex; }

void TByteCodeList::AddCall(const TFunctionDeclaration& decl, const void* context, TByteCodeCallFlags flags) {
  TByteCodeInstruction& i = Insert(bcoCall);
  i.CallDecl = &decl;
  i.CallContext = context;
  i.CallFlags = flags;
}

void TByteCodeList::AddStatement(TCodePosition position) { Insert(bcoStatement).StatementPosition = position; }

void TByteCodeList::Truncate(std::int32_t pos) {
  // A position outside the list is ignored; without the upper bound, resize would append default
  // records.
  if (pos < 0 || pos > Count()) return;
  FInstructions.resize(static_cast<std::size_t>(pos));
  // The cursor moves to the new end, which also ends an insertion begun earlier. Label numbers
  // already given out are not reused.
  FPosition = pos;
}

void TByteCodeList::Clear() {
  FInstructions.clear();
  // Numbering restarts at 0, so labels registered before this call must not be used with the new
  // code.
  FLabelCount = 0;
  FPosition = 0;
  FKeepsZInRegisters = false;
}

void TByteCodeList::Assign(const TByteCodeList& source) {
  FInstructions = source.FInstructions;
  // Carried over so that new labels do not collide with copied ones: after a source with 3 labels,
  // the next is 3.
  FLabelCount = source.FLabelCount;
  FPosition = source.FPosition;
}

// Walks both lists with separate cursors, since statement marks may sit at different places:
// statement, push, multiply matches push, statement, multiply.
bool TByteCodeList::IsEqual(const TByteCodeList& list) const {
  std::size_t j = 0;
  auto skipStatements = [&list](std::size_t k) {
    while (k < list.FInstructions.size() && list.FInstructions[k].OpCode == bcoStatement) ++k;
    return k;
  };
  for (const TByteCodeInstruction& instruction : FInstructions) {
    if (instruction.OpCode == bcoStatement) continue;
    j = skipStatements(j);
    // The other list ending early counts as a difference, and testing it first keeps the index in
    // range.
    if (j == list.FInstructions.size() || !SameInstruction(instruction, list.FInstructions[j])) return false;
    ++j;
  }
  // Code that goes on in the other list is not the same code.
  return skipStatements(j) == list.FInstructions.size();
}

}  // namespace zt
