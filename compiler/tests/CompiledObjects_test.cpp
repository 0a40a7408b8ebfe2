/*
 * Checks the run-time support that compiled formulas use for objects and dynamic arrays. An object
 * is entered in a list that hangs off the engine's record, and its header leads back to its slot
 * there; releasing counts references down, freeing ignores the count, and finishing the engine
 * destroys what is left. A dynamic array is a bare data pointer whose capacity and length are
 * found from that pointer. SetDynamicArrayLength may replace the pointer, so callers read it again
 * after growing, and setting the length to zero ends the array's life.
 */
#include "compiler/runtime/CompiledObjects.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "compiler/StorageAllocator.h"
#include "compiler/tests/support/TestEngine.h"
#include "values/HugeFloat.h"

namespace zt {
namespace {

using testing::TTestClass;
using testing::TTestEngine;

class CompiledObjects : public ::testing::Test {
 protected:
  // The log of destructions is static and outlives a single test, so it is emptied before each
  // one; the tests compare exact counts.
  void SetUp() override { TTestClass::Reset(); }
  TTestEngine FEngine{fpDouble};
  PCommonFractalVars Record() { return FEngine.Record(); }
};

TEST_F(CompiledObjects, AnObjectHasItsHeaderBelowZeroedAlignedData) {
  auto* obj = static_cast<std::uint8_t*>(TTestClass::Create(Record(), 24));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(obj) % 16, 0u);
  const TObjectHeader* header = ObjectHeader(obj);
  EXPECT_EQ(header->Reserved, 0u);
  EXPECT_EQ(header->RefCount, 1);
  ASSERT_NE(header->Slot, nullptr);
  // The header points at the list slot and the slot points back at the object, so a freed object
  // can vacate its place without a search.
  EXPECT_EQ(*header->Slot, obj);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(obj[i], 0);
}

TEST_F(CompiledObjects, The257thObjectOpensABlockOf512AndFreedSlotsAreReused) {
  std::vector<void*> objects;
  // Exactly fills the first block: 256 objects for 256 slots, with no second block yet.
  for (int i = 0; i < 256; ++i) objects.push_back(TTestClass::Create(Record()));
  TObjectList* list = Record()->ObjectRefList;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->FirstBlock->Capacity, 256);
  EXPECT_EQ(list->FirstBlock->Next, nullptr);

  // A freed object gives its slot back; the next object takes it instead of opening a block.
  void** freedSlot = ObjectHeader(objects[17])->Slot;
  ReleaseObject(Record(), objects[17]);
  ASSERT_EQ(TTestClass::Destructions().size(), 1u);
  EXPECT_EQ(TTestClass::Destructions()[0].Object, objects[17]);
  // The destructor receives the record that was passed to ReleaseObject, unlike during clearing,
  // where it gets null.
  EXPECT_EQ(TTestClass::Destructions()[0].Record, Record());
  objects[17] = TTestClass::Create(Record());
  EXPECT_EQ(ObjectHeader(objects[17])->Slot, freedSlot);
  EXPECT_EQ(list->FirstBlock->Next, nullptr);

  void* next = TTestClass::Create(Record());
  ASSERT_NE(list->FirstBlock->Next, nullptr);
  // The new block is put at the front of the chain, so FirstBlock is now the one of 512 and the
  // full block follows it.
  EXPECT_EQ(list->FirstBlock->Capacity, 512);
  EXPECT_EQ(list->FirstBlock->Count, 1);
  EXPECT_EQ(ObjectHeader(next)->Slot, &list->FirstBlock->Slots()[0]);

  // Clearing destroys every live object once, without a record, and drops the list.
  TTestClass::Reset();
  FEngine.Finish();
  // 256 objects in the old block and one in the new make 257. The log was reset first because it
  // still held the earlier destruction of object 17.
  EXPECT_EQ(TTestClass::Destructions().size(), 257u);
  for (const auto& d : TTestClass::Destructions()) EXPECT_EQ(d.Record, nullptr);
  EXPECT_EQ(Record()->ObjectRefList, nullptr);
}

TEST_F(CompiledObjects, ReferencesCountDownAndFreeObjectDestroysAtOnce) {
  void* kept = TTestClass::Create(Record());
  ObjectHeader(kept)->RefCount = 2;
  // One release takes the count from 2 to 1, which must not run the destructor.
  ReleaseObject(Record(), kept);
  EXPECT_TRUE(TTestClass::Destructions().empty());
  EXPECT_EQ(ObjectHeader(kept)->RefCount, 1);

  void* counted = TTestClass::Create(Record());
  ObjectHeader(counted)->RefCount = 5;
  // A count of 5 does not delay FreeObject; the destructor runs on this call.
  FreeObject(Record(), counted);
  ASSERT_EQ(TTestClass::Destructions().size(), 1u);
  EXPECT_EQ(TTestClass::Destructions()[0].Object, counted);

  // Both calls accept null and do nothing, so a field that was never assigned can be released like
  // any other.
  ReleaseObject(Record(), nullptr);
  FreeObject(Record(), nullptr);
  EXPECT_EQ(TTestClass::Destructions().size(), 1u);
}

// A destructor that frees the object its first field refers to, as compiled destructors release their fields.
ZT_MSABI void ReleaseField(void* obj, PCommonFractalVars fv) {
  TTestClass::Destructions().push_back({obj, fv});
  ReleaseObject(fv, *static_cast<void**>(obj));
}
// The destructor is the first entry of a method table, so a table of one is enough for an object
// that is only destroyed.
void* const kOwnerMethods[] = {reinterpret_cast<void*>(&ReleaseField)};

TEST_F(CompiledObjects, ClearingCopesWithDestructorsThatFreeOtherObjects) {
  // The second round starts after the list was dropped, which shows that the same record can begin
  // a new one.
  for (int round = 0; round < 2; ++round) {
    void* owned = TTestClass::Create(Record());
    // AllocObject is given no class, so the method table has to be set by hand before anything
    // destroys the object. The owner takes over the owned object's single reference, and its
    // release is therefore the last.
    void* owner = AllocObject(8, Record());
    ObjectHeader(owner)->MethodTable = kOwnerMethods;
    *static_cast<void**>(owner) = owned;
    void* freed = TTestClass::Create(Record());
    FreeObject(Record(), freed);  // leaves a free slot in the chain
    // Drops the entry for the object just freed, leaving only the two destructions that clearing
    // causes.
    TTestClass::Reset();
    FEngine.Finish();
    // The owner comes after the owned object in its block; either way each is destroyed once.
    ASSERT_EQ(TTestClass::Destructions().size(), 2u);
    EXPECT_EQ(Record()->ObjectRefList, nullptr);
  }
}

// ---- Dynamic arrays ----

std::int32_t Capacity(void* data) { return *ArrayCapacityField(data); }
std::int32_t Length(void* data) { return *ArrayLengthField(data); }

TEST(DynamicArrays, KeepOldElementsWithinTheirCapacity) {
  void* data = EmptyArray();
  EXPECT_EQ(Capacity(data), 0);
  EXPECT_EQ(Length(data), 0);
  SetDynamicArrayLength(&data, 4, 10);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
  EXPECT_EQ(Capacity(data), 10);
  EXPECT_EQ(Length(data), 10);
  auto* values = static_cast<std::int32_t*>(data);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(values[i], 0);
    values[i] = 100 + i;
  }
  SetDynamicArrayLength(&data, 4, 5);
  EXPECT_EQ(Length(data), 5);
  // Lengths 5 and 8 both fit the capacity of 10, so the array stays where it is and element 7
  // returns with its old value 107 instead of zero.
  SetDynamicArrayLength(&data, 4, 8);
  EXPECT_EQ(data, static_cast<void*>(values));
  EXPECT_EQ(Capacity(data), 10);
  EXPECT_EQ(static_cast<std::int32_t*>(data)[7], 107);

  SetDynamicArrayLength(&data, 4, 5);
  // Growing past the capacity carries over all ten old elements, not just the five within the
  // current length, and zeroes the ten new ones.
  SetDynamicArrayLength(&data, 4, 20);
  EXPECT_EQ(Capacity(data), 20);
  EXPECT_EQ(Length(data), 20);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<std::int32_t*>(data)[i], 100 + i);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(static_cast<std::int32_t*>(data)[i], 0);

  SetDynamicArrayLength(&data, 4, 0);
  EXPECT_EQ(data, EmptyArray());
  // The empty array is shared, not allocated, so setting zero or a negative length on it again
  // must leave it alone.
  SetDynamicArrayLength(&data, 4, 0);
  SetDynamicArrayLength(&data, 4, -3);
  EXPECT_EQ(data, EmptyArray());
}

TEST(DynamicArrays, ArbitraryPrecisionElementsGetTheirOwnNumbers) {
  // The low 16 bits hold the element's size, 16 bytes for two pointers, and the high 16 bits the
  // decimals of its numbers.
  const std::uint32_t complexOf30 = 16 | 30u << 16;  // two numbers per element
  void* data = EmptyHugeArray();
  SetDynamicArrayLength(&data, complexOf30, 3);
  auto** numbers = static_cast<THugeFloatBase**>(data);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(numbers[i], nullptr);
    EXPECT_EQ(numbers[i]->Decimals(), 30);
  }
  numbers[1]->AssignInt(7);
  SetDynamicArrayLength(&data, complexOf30, 5);
  // The array may have moved, so the pointer is read again. The elements hold pointers, and number
  // 1 keeps its 7 across the move.
  numbers = static_cast<THugeFloatBase**>(data);
  EXPECT_EQ(numbers[1]->Round(), 7);
  for (int i = 0; i < 10; ++i) ASSERT_NE(numbers[i], nullptr);
  SetDynamicArrayLength(&data, complexOf30, 0);  // frees all ten numbers (the leak check watches)
  EXPECT_EQ(data, EmptyHugeArray());
}

TEST(DynamicArrays, ATooLargeLengthFailsBeforeAnythingChanges) {
  void* data = EmptyArray();
  SetDynamicArrayLength(&data, 8, 4);
  static_cast<double*>(data)[3] = 2.5;
  void* before = data;
  // 2^31 - 1 elements of 64 KiB - 1 bytes: past any 32-bit size, and past the cap.
  EXPECT_THROW(SetDynamicArrayLength(&data, 0xFFFF, 0x7FFFFFFF), std::bad_alloc);
  // At 16 bytes each, the slots alone would take about 34 GB.
  EXPECT_THROW(SetDynamicArrayLength(&data, 0x10000 | 16, 0x7FFFFFFF), std::bad_alloc);
  // The failure must come before the old array is touched: same pointer, capacity, length and
  // contents.
  EXPECT_EQ(data, before);
  EXPECT_EQ(Capacity(data), 4);
  EXPECT_EQ(Length(data), 4);
  EXPECT_EQ(static_cast<double*>(data)[3], 2.5);
  SetDynamicArrayLength(&data, 8, 0);
}

// An arbitrary-precision element takes its numbers' real size of the storage limit, not the 8 bytes of its slot.
TEST(DynamicArrays, ArbitraryPrecisionLengthsCountTheirNumbers) {
  // The limit is global, so it is saved here and restored at the end. An ASSERT in between would
  // return early and leave 64 MB in force for later tests.
  const std::int64_t limit = StorageLimit();
  SetStorageLimit(64 << 20);
  const std::uint32_t floatOf30 = 8 | 30u << 16;
  void* data = EmptyHugeArray();
  SetDynamicArrayLength(&data, floatOf30, 3);
  static_cast<THugeFloatBase**>(data)[2]->AssignInt(7);
  void* before = data;
  // 8 MB of slots, but a million numbers beyond the limit
  EXPECT_THROW(SetDynamicArrayLength(&data, floatOf30, 1000000), std::bad_alloc);
  EXPECT_EQ(data, before);
  EXPECT_EQ(Length(data), 3);
  EXPECT_EQ(static_cast<THugeFloatBase**>(data)[2]->Round(), 7);
  SetDynamicArrayLength(&data, floatOf30, 0);
  SetStorageLimit(limit);
}

TEST(DynamicArrays, EmptyArraysReadAsZeroElements) {
  for (void* data : {EmptyArray(), EmptyHugeArray()}) {
    // The first 32 bytes behind an empty array read as zero, which covers element 0 of a complex
    // type made of two doubles.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<std::uint64_t*>(data)[i], 0u);
  }
  // Plain arrays shrink back to one and arrays of numbers to the other, so the checks above tell
  // them apart only while they differ.
  EXPECT_NE(EmptyArray(), EmptyHugeArray());
}

}  // namespace
}  // namespace zt
