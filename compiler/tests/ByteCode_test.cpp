/*
 * Exercises the byte code list by itself, without compiling a formula. Each test fills a list
 * through its Add methods and reads the result back by index, since some calls rewrite or reorder
 * what is already there instead of just appending. The list keeps a current position that
 * insertion and truncation move, and a label counter that copying and clearing must carry along.
 * Equality is tested last, on short sequences that differ in one respect at a time.
 */
#include "compiler/bytecode/ByteCode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formula/language/Functions.h"

namespace zt {
namespace {

// The two locations differ only in their first member, 16 against 32, so a different outcome for
// them can come from nothing else.
const TMemoryLocation kA{16, msInstanceData, {}};
const TMemoryLocation kB{32, msInstanceData, {}};

std::vector<TByteCodeOperation> OpCodes(const TByteCodeList& list) {
  std::vector<TByteCodeOperation> ops;
  for (int i = 0; i < list.Count(); ++i) ops.push_back(list.Instructions(i).OpCode);
  return ops;
}

// Two identical pushes followed by a multiply collapse: the second push disappears and the
// multiply turns into a function instruction at index 1, so the operand is loaded once.
TEST(ByteCodeListTest, ASquareOfOneVariableBecomesSqr) {
  TByteCodeList list;
  list.AddPush(tyComplex, kA);
  list.AddPush(tyComplex, kA);
  list.AddBinaryOperator(boMultiply, tyComplex, tyComplex, tyComplex);
  ASSERT_EQ(OpCodes(list), (std::vector<TByteCodeOperation>{bcoPush, bcoFunction}));
  EXPECT_EQ(list.Instructions(1).FnOp, fnSqr);

  // Different variables, types or access, and other operators, stay as they are.
  struct TCase {
    TVariableType SecondType;
    TMemoryLocation Second;
    TBinaryOperator Op;
  };
  // Each row changes one thing from the folding case above: the offset, the operator, the pushed
  // type, the storage, then the access flags. A failure therefore points at the one condition the
  // fold ignored.
  const TCase cases[] = {{tyComplex, kB, boMultiply},
                         {tyComplex, kA, boAdd},
                         {tyFloat, kA, boMultiply},
                         {tyComplex, {16, msLocalData, {}}, boMultiply},
                         {tyComplex, {16, msInstanceData, {maIndexed}}, boMultiply}};
  for (const TCase& c : cases) {
    TByteCodeList other;
    other.AddPush(tyComplex, kA);
    other.AddPush(c.SecondType, c.Second);
    other.AddBinaryOperator(c.Op, tyComplex, tyComplex, tyComplex);
    EXPECT_EQ(OpCodes(other), (std::vector<TByteCodeOperation>{bcoPush, bcoPush, bcoBinaryOperator}));
    EXPECT_EQ(other.Instructions(2).BinOp, c.Op);
  }

  // Only what lies before the insertion point counts.
  TByteCodeList single;
  // With one push there is no second operand to compare, so the fold must cope with fewer than two
  // preceding instructions.
  single.AddPush(tyFloat, kA);
  single.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  EXPECT_EQ(single.Instructions(1).OpCode, bcoBinaryOperator);
}

TEST(ByteCodeListTest, InsertingPutsInstructionsInFrontInEmissionOrder) {
  TByteCodeList list;
  list.AddPushInt(1, tyInt);
  list.AddPushBool(true);
  // From here each add goes in at the position and advances it: two adds move it from 0 to 2 and
  // shift the old pair to indices 2 and 3. EndInsert returns it to the end, 4.
  list.BeginInsert(0);
  list.AddStatement({3, 4});
  list.AddPushNull();
  EXPECT_EQ(list.Position(), 2);
  list.EndInsert();
  EXPECT_EQ(list.Position(), 4);
  list.AddPushThis();
  EXPECT_EQ(OpCodes(list),
            (std::vector<TByteCodeOperation>{bcoStatement, bcoPushNull, bcoPushInt, bcoPushBool, bcoPushThis}));
  EXPECT_EQ(list.Instructions(2).IntValue, 1);
  EXPECT_EQ(list.GetInstruction(0).StatementPosition, (TCodePosition{3, 4}));

  list.Truncate(2);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Position(), 2);

  // Growth keeps every instruction.
  for (int i = 0; i < 1000; ++i) list.AddPushInt(i, tyInt64);
  // The 2 instructions left by Truncate plus 1000 new ones; the last, at index 1001, holds 999.
  EXPECT_EQ(list.Count(), 1002);
  EXPECT_EQ(list.Instructions(1001).IntValue, 999);
  EXPECT_EQ(list.Instructions(1001).IntType, tyInt64);
}

TEST(ByteCodeListTest, EmittersKeepTheirMembers) {
  TByteCodeList list;
  list.AddMemOp(moPushRef, tyComplex, kB);
  list.AddSaveTop(tyInt, kA);
  list.AddPop(tyFloat, kA);
  // Without a location there is nowhere to store the value, so this overload yields bcoRemove
  // instead of bcoPop.
  list.AddPop(tyFloat);
  list.AddConditionalJump(3, kNoLabel);
  list.AddCheckArrayBounds(-1, {1, 2}, true);
  list.AddReportRunTimeError(TRunTimeError::reStorageExceeded, {5, 6});
  list.AddFloatCopy(4);
  EXPECT_EQ(OpCodes(list), (std::vector<TByteCodeOperation>{bcoPushRef, bcoSaveTop, bcoPop, bcoRemove,
                                                             bcoConditionalJump, bcoCheckArrayBounds,
                                                             bcoRunTimeError, bcoFloatCopy}));
  EXPECT_EQ(list.Instructions(0).DataType, tyPointer);  // a reference is a pointer
  EXPECT_EQ(list.Instructions(0).Location, kB);
  EXPECT_EQ(list.Instructions(4).TrueLabel, 3);
  EXPECT_EQ(list.Instructions(4).FalseLabel, kNoLabel);
  EXPECT_EQ(list.Instructions(5).CheckArraySize, -1);
  EXPECT_EQ(list.Instructions(6).ErrorPosition, (TCodePosition{5, 6}));
  EXPECT_EQ(list.Instructions(7).MemCount, 4);
}

TEST(ByteCodeListTest, LabelsCountFromZeroAfterClear) {
  TByteCodeList list;
  EXPECT_EQ(list.RegisterLabel(), 0);
  EXPECT_EQ(list.RegisterLabel(), 1);
  // Defining a label emits an instruction while registering one does not, hence two labels but a
  // count of 1 in the copy.
  list.DefineLabel(1);
  TByteCodeList copy;
  copy.Assign(list);
  EXPECT_EQ(copy.LabelCount(), 2);
  EXPECT_EQ(copy.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.RegisterLabel(), 0);
}

TEST(ByteCodeListTest, EqualityLooksPastStatementsAndOffsets) {
  // Calls compare by the callee's index: f of two compilations of one entry is the same function.
  TFunctionList functions, otherFunctions;
  // Both lists receive f and g in the same order, so the two f declarations are distinct objects
  // with equal indices.
  for (TFunctionList* list : {&functions, &otherFunctions}) {
    for (const char* name : {"f", "g"}) list->Add(std::make_unique<TFunctionDeclaration>(name, TCodePosition{}, tyFloat));
  }
  const TFunctionDeclaration& f = *functions.Find("f");
  const std::string text = "abc";
  // A separate buffer with the same characters, so equality holds only if strings are compared by
  // content rather than by pointer.
  const std::string sameText = "abc";
  auto build = [&](const TMemoryLocation& mem, const char* s, bool statements) {
    TByteCodeList list;
    if (statements) list.AddStatement({1, 1});
    list.AddPush(tyFloat, mem);
    list.AddPushString(s);
    if (statements) list.AddStatement({2, 1});
    list.AddCall(statements ? *otherFunctions.Find("f") : f, nullptr, {cfStatic});
    return list;
  };
  const TByteCodeList a = build(kA, text.c_str(), false);
  // Three instructions against five; the reverse comparison below puts the statements on the other
  // side, so skipping must work for both operands.
  EXPECT_TRUE(a.IsEqual(build(kA, sameText.c_str(), true)));
  EXPECT_TRUE(build(kA, text.c_str(), true).IsEqual(a));
  EXPECT_TRUE(a.IsEqual(build(kB, text.c_str(), false)));  // the same code at another place
  EXPECT_FALSE(a.IsEqual(build(kA, "abd", false)));
  EXPECT_FALSE(a.IsEqual(build({16, msLocalData, {}}, text.c_str(), false)));

  TByteCodeList longer = build(kA, text.c_str(), false);
  // The shorter list is now a prefix of the longer one, which must not count as equal in either
  // direction.
  longer.AddPushNull();
  EXPECT_FALSE(a.IsEqual(longer));
  EXPECT_FALSE(longer.IsEqual(a));

  // The first round keeps the static flag but calls g; the second calls f without the flag.
  for (TByteCodeCallFlags flags : {TByteCodeCallFlags{cfStatic}, TByteCodeCallFlags{}}) {
    TByteCodeList otherCall;
    otherCall.AddPush(tyFloat, kA);
    otherCall.AddPushString("abc");
    otherCall.AddCall(flags.Empty() ? f : *functions.Find("g"), nullptr, flags);
    EXPECT_FALSE(a.IsEqual(otherCall));
  }
}

}  // namespace
}  // namespace zt
