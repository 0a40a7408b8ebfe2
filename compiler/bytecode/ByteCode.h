#pragma once
// The byte code between the checked expression tree and machine code: a stack machine whose right operand is
// pushed before the left and whose arguments are pushed from the last to the first, so that the first operand is
// on top; a complex value takes two entries, the real part above the imaginary part. TByteCodeList holds the
// instructions of one routine; instructions are plain records copied by value, and the list does not own what
// their pointers refer to (texts belong to the expression tree, declarations to the front end, contexts to the
// back end). Belongs to the compiling thread.

#include <cstdint>
#include <vector>

#include "formula/CompilerMessages.h"
#include "formula/language/CompilerTypes.h"
#include "formula/language/Operators.h"
#include "values/Animation.h"

namespace zt {

class TFunctionDeclaration;

enum TByteCodeOperation : std::uint8_t {
  bcoPush, bcoPushInt, bcoPushPointer, bcoPushBool, bcoPushString, bcoPushRef, bcoPushNull, bcoPushThis, bcoPop,
  bcoRemove, bcoSaveTop, bcoBinaryOperator, bcoUnaryOperator, bcoFunction, bcoJump, bcoConditionalJump,
  bcoMemCopy, bcoFloatCopy, bcoCheckArrayBounds, bcoRunTimeError, bcoPrintEnd, bcoLabel, bcoCall, bcoStatement
};

// msGlobalData: the offset is an absolute address (the constant pool). msIndirect: the offset is added to an
// address taken from the stack.
enum TMemorySegment : std::uint8_t { msInstanceData, msFractalVars, msLocalData, msGlobalData, msIndirect };
// maIndexed: a byte offset taken from the stack is added to the address.
enum TMemoryAccessFlag : std::uint8_t { maIndexed };
using TMemoryAccessFlags = TFlagSet<TMemoryAccessFlag>;
enum TByteCodeMemOp : std::uint8_t { moPush, moPop, moSaveTop, moPushRef };
enum TByteCodeCallFlag : std::uint8_t { cfLoadThisPtr, cfUserConstructor, cfStatic };
using TByteCodeCallFlags = TFlagSet<TByteCodeCallFlag>;

struct TMemoryLocation {
  std::intptr_t Offset = 0;
  TMemorySegment Segment = msInstanceData;
  TMemoryAccessFlags Access;
  friend bool operator==(const TMemoryLocation&, const TMemoryLocation&) = default;
};

// Label -1 of a conditional jump: fall through. Jump label -2: leave the formula function (a return).
inline constexpr std::int32_t kNoLabel = -1;
inline constexpr std::int32_t kReturnLabel = -2;

// One instruction; which members it uses depends on its opcode.
struct TByteCodeInstruction {
  TByteCodeOperation OpCode = bcoStatement;
  TVariableType DataType = tyUnknown;  // bcoPush, bcoPushRef, bcoPop, bcoSaveTop
  TMemoryLocation Location;
  TVariableType IntType = tyInt;  // bcoPushInt: tyInt or tyInt64
  std::intptr_t IntValue = 0;
  const void* PointerValue = nullptr;
  bool BoolValue = false;
  const char* StringValue = nullptr;  // zero-terminated UTF-8 text of the expression tree
  TBinaryOperator BinOp = boNone;
  TUnaryOperator UnOp = uoNone;
  TUserFunction FnOp = fnSin;
  std::int32_t JumpLabel = 0;
  std::int32_t TrueLabel = kNoLabel;
  std::int32_t FalseLabel = kNoLabel;
  std::intptr_t MemCount = 0;  // bcoMemCopy: bytes; bcoFloatCopy: floats
  std::int32_t CheckArraySize = 0;  // -1: the length stored with a dynamic array
  TCodePosition CheckPosition;
  bool CheckDebug = false;
  TRunTimeError ErrorCode = TRunTimeError::reNone;
  TCodePosition ErrorPosition;
  TCodePosition PrintPosition;
  std::int32_t LabelIndex = 0;
  const TFunctionDeclaration* CallDecl = nullptr;
  const void* CallContext = nullptr;  // the link context that owns the callee
  TByteCodeCallFlags CallFlags;
  TCodePosition StatementPosition;
};

class TByteCodeList {
 public:
  // Emitters: each inserts one instruction at Position.
  void AddPush(TVariableType dataType, const TMemoryLocation& mem) { AddMemOp(moPush, dataType, mem); }
  void AddPop(TVariableType dataType, const TMemoryLocation& mem) { AddMemOp(moPop, dataType, mem); }
  void AddSaveTop(TVariableType dataType, const TMemoryLocation& mem) { AddMemOp(moSaveTop, dataType, mem); }
  // moPushRef pushes the location's address (tyPointer).
  void AddMemOp(TByteCodeMemOp memOp, TVariableType dataType, const TMemoryLocation& mem);
  void AddPushInt(std::intptr_t value, TVariableType intType);
  void AddPushPointer(const void* value);
  void AddPushBool(bool value);
  void AddPushString(const char* value);
  void AddPushNull();
  void AddPushThis();
  // Discards the top value (bcoRemove).
  void AddPop(TVariableType dataType);
  // x*x of one variable becomes sqr(x). The types are not kept: the platform generator tracks them itself.
  void AddBinaryOperator(TBinaryOperator op, TVariableType leftType, TVariableType rightType, TVariableType returnType);
  void AddUnaryOperator(TUnaryOperator op, TVariableType argumentType, TVariableType returnType);
  void AddFunction(TUserFunction functionValue, std::int32_t numArgs, TVariableType firstArgumentType,
                   TVariableType returnType);
  void AddJump(std::int32_t jumpLabel);
  void AddConditionalJump(std::int32_t trueLabel, std::int32_t falseLabel);
  void AddMemCopy(std::intptr_t size);
  void AddFloatCopy(std::intptr_t count);
  void AddCheckArrayBounds(std::int32_t arraySize, TCodePosition position, bool debug);
  void AddReportRunTimeError(TRunTimeError error, TCodePosition position);
  void AddPrintEnd(TCodePosition position);
  void DefineLabel(std::int32_t labelIndex);
  void AddCall(const TFunctionDeclaration& decl, const void* context, TByteCodeCallFlags flags);
  void AddStatement(TCodePosition position);

  // A new label number (from 0 per list).
  std::int32_t RegisterLabel() { return FLabelCount++; }
  // Later emitters insert at insertPosition, moving what follows up; EndInsert appends again.
  void BeginInsert(std::int32_t insertPosition) { FPosition = insertPosition; }
  void EndInsert() { FPosition = Count(); }
  void Truncate(std::int32_t pos);
  void Clear();
  TByteCodeInstruction GetInstruction(std::int32_t idx) const { return Instructions(idx); }
  const TByteCodeInstruction& Instructions(std::int32_t idx) const {
    return FInstructions.at(static_cast<std::size_t>(idx));
  }
  void Assign(const TByteCodeList& source);
  // Equal code, statement marks aside.
  bool IsEqual(const TByteCodeList& list) const;
  // Called after each statement; a place for checks while debugging the generator.
  void CheckStackEmpty() {}

  std::int32_t Count() const { return static_cast<std::int32_t>(FInstructions.size()); }
  std::int32_t LabelCount() const { return FLabelCount; }
  // The code of a section that runs inline in the per-pixel iteration loop, where z may stay in registers.
  bool KeepsZInRegisters() const { return FKeepsZInRegisters; }
  void SetKeepsZInRegisters(bool value) { FKeepsZInRegisters = value; }
  std::int32_t Position() const { return FPosition; }

 private:
  static constexpr std::size_t kMinCapacity = 256;

  TByteCodeInstruction& Insert(TByteCodeOperation opCode);

  std::vector<TByteCodeInstruction> FInstructions;
  std::int32_t FLabelCount = 0;
  std::int32_t FPosition = 0;
  bool FKeepsZInRegisters = false;
};

}  // namespace zt
