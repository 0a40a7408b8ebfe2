/*
 * Checks where the storage allocator places variables and temporaries, and how the constant
 * allocator fills its segments. A test builds a variable list, hands it to Initialize with an
 * argument count, or with -1 for instance data, sets any array dimensions and then asks for
 * offsets, sizes and init styles. The expected numbers follow by hand from the type sizes. The
 * allocator gets only a plain pointer to the list, so a test keeps the list in a local while it
 * uses the allocator. One test goes on to a real block of memory, from InitializeData to
 * FinalizeData.
 */
#include "compiler/StorageAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/runtime/CompiledObjects.h"
#include "formula/language/Constants.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/Variables.h"
#include "values/HugeFloatMath.h"

namespace zt::storage_allocator {
namespace {

// A float configuration of the precision (not copyable: it notifies its observers).
struct TConfig : TFloatConfiguration {
  explicit TConfig(TFloatPrecision precision, int decimals = 0) {
    // The decimals go in first, so the count is already in place when fpHuge is selected.
    SetDecimals(decimals);
    SetPrecision(precision);
  }
};

// How a test declares one variable.
struct TVar {
  TVariableType Type;
  std::int32_t Dimensions = 0;
  TVariableFlags Flags = {};
  TCodePosition Position = {};
};

// A variable list with one variable per entry, named v0, v1 and so on.
std::unique_ptr<TVariableList> Vars(std::initializer_list<TVar> vars) {
  auto list = std::make_unique<TVariableList>();
  for (const TVar& v : vars) {
    // The name is built before Add raises the count, so the first variable is v0 and the number in
    // a name equals the index that the tests pass to the allocator.
    auto variable = std::make_unique<TVariableStorage>("v" + std::to_string(list->Count()), v.Position, v.Type);
    variable->SetDimensionCount(v.Dimensions);
    variable->SetFlags(v.Flags);
    list->Add(std::move(variable));
  }
  return list;
}

TEST(StorageAllocatorTest, InstanceDataFollowsTheOwnerSlot) {
  const TConfig config(fpDouble);
  TStorageAllocator allocator(config);
  const auto vars = Vars({{tyInt}, {tyComplex}});
  allocator.Initialize(vars.get(), -1);
  EXPECT_EQ(allocator.Mode(), smInstanceData);
  // The first 8 bytes belong to the owner. The integer takes 8 to 11, the 16-byte complex moves up
  // from 12 to the next multiple of 16, and the total is 16 + 16 = 32.
  EXPECT_EQ(allocator.GetVariableOffset(0), 8);
  EXPECT_EQ(allocator.GetVariableOffset(1), 16);
  EXPECT_EQ(allocator.TotalSize(), 32);
}

TEST(StorageAllocatorTest, TemporariesStartAtZeroAndAreReusedByType) {
  const TConfig config(fpDouble);
  TStorageAllocator allocator(config);
  // Without a call to Initialize there is no owner slot, so the first temporary lies at 0 and not
  // at 8.
  const std::int32_t f = allocator.AllocateTempVariable(tyFloat);
  EXPECT_EQ(allocator.GetVariableOffset(f), 0);
  allocator.ReleaseTempVariable(f);
  // The free float slot is not given to an integer, although it would be large enough. The integer
  // gets a new place behind it, at 8.
  const std::int32_t i = allocator.AllocateTempVariable(tyInt);
  EXPECT_NE(i, f);
  EXPECT_EQ(allocator.GetVariableOffset(i), 8);
  EXPECT_EQ(allocator.AllocateTempVariable(tyFloat), f);
  EXPECT_NE(allocator.AllocateTempVariable(tyFloat), f);  // in use again: a new one

  allocator.ReleaseTempVariable(i);
  // A forgotten temporary is not handed out again even though it was released before, so the next
  // integer gets a new index.
  allocator.ForgetTempVariables();
  EXPECT_NE(allocator.AllocateTempVariable(tyInt), i);

  allocator.Initialize(nullptr, -1);  // no list: allocated at once, nothing reserved
  EXPECT_EQ(allocator.GetVariableOffset(allocator.AllocateTempVariable(tyComplex)), 0);
}

// Two arguments (a float and an integer) and three locals (an integer, a complex and a Boolean), worked out by
// hand: arguments take 12 bytes, rounded to 16; locals start at (16 + 88) rounded to 16, minus 4 = 108.
TEST(StorageAllocatorTest, FrameOfAFunction) {
  const TConfig config(fpDouble);
  TStorageAllocator allocator(config);
  const auto vars = Vars({{tyFloat}, {tyInt}, {tyInt}, {tyComplex}, {tyBool}});
  allocator.Initialize(vars.get(), 2);
  EXPECT_EQ(allocator.Mode(), smLocalData);
  EXPECT_EQ(allocator.ArgumentCount(), 2);
  EXPECT_EQ(allocator.ArgumentSize(), 16);
  // Offsets from the frame base: 88 + 16 - place - size.
  EXPECT_EQ(allocator.GetVariableOffset(0), 96);   // float at 0
  EXPECT_EQ(allocator.GetVariableOffset(1), 92);   // int at 8
  EXPECT_EQ(allocator.GetVariableOffset(2), -8);   // int at 108
  EXPECT_EQ(allocator.GetVariableOffset(3), -24);  // complex at 112
  EXPECT_EQ(allocator.GetVariableOffset(4), -25);  // bool at 128
  // Index -1 is no entry of the list but has a place of its own, just below the arguments at 92
  // and 96.
  EXPECT_EQ(allocator.GetVariableOffset(-1), 88);
  // The Boolean ends at 128 + 1 = 129, which is rounded up to a multiple of 16.
  EXPECT_EQ(allocator.TotalSize(), 144);
}

TEST(StorageAllocatorTest, ArraysBeyondTheMachinesMemoryRaiseAtTheirDeclaration) {
  const TConfig config(fpDouble);
  TStorageAllocator allocator(config);
  const TCodePosition position{4, 7};
  const auto vars = Vars({{tyFloat}, {tyComplex, 3, {}, position}});
  allocator.Initialize(vars.get(), -1);
  // Storing the dimensions raises nothing; the sizes are multiplied when the items are allocated.
  // Here 2000000 cubed is 8e18 elements, which still fits 64 bits, but at 16 bytes each the size
  // does not.
  for (int d = 0; d < 3; ++d) allocator.SetVariableDimension(1, d, 2000000);
  EXPECT_EQ(allocator.GetVariableDimension(1, 2), 2000000);
  try {
    allocator.AllocateItems();
    FAIL() << "no error";
  } catch (const EStorageExceeded& e) {
    // The error carries the position of the array that is too large, not that of the float
    // declared before it.
    EXPECT_EQ(e.Position(), position);
    EXPECT_STREQ(e.what(), "Storage exceeds available memory");
  }
  // The state outlasts the exception, and only the next Initialize in this test clears it.
  EXPECT_TRUE(allocator.IsStorageExceeded());
  allocator.Initialize(vars.get(), -1);
  EXPECT_FALSE(allocator.IsStorageExceeded());

  // A product that fits 64 bits only as a wrapped value is refused all the same, and so is a negative size.
  for (std::int32_t size : {2147483647, -1}) {
    // For 2147483647 the byte count, cut to 64 bits, would be 103079215088, a believable positive
    // number, so a check of the final product alone would miss it. For -1 the product of three
    // dimensions is -1.
    TStorageAllocator other(config);
    other.Initialize(vars.get(), -1);
    for (int d = 0; d < 3; ++d) other.SetVariableDimension(1, d, size);
    // TotalSize needs the layout and so raises the error itself, without a call to AllocateItems
    // before it.
    EXPECT_THROW(other.TotalSize(), EStorageExceeded);
  }
}

TEST(StorageAllocatorTest, LargeVariablesNeedSixtyFourBitIndexes) {
  const TConfig config(fpDouble);
  TStorageAllocator allocator(config);
  const auto vars = Vars({{tyComplex, 1}, {tyComplex, 1}});
  allocator.Initialize(vars.get(), -1);
  // At 16 bytes per complex this is 2^31 bytes, one more than a signed 32-bit index can hold. One
  // element fewer gives 2147483632 bytes and stays below the limit.
  allocator.SetVariableDimension(0, 0, 134217728);  // 2147483648 bytes
  allocator.SetVariableDimension(1, 0, 134217727);
  EXPECT_TRUE(allocator.IsLargeVariable(0));
  EXPECT_FALSE(allocator.IsLargeVariable(1));
  EXPECT_EQ(allocator.GetVariableStorageCount(0), 134217728);
  // The storage count is in elements, the float count in numbers, of which a complex has two.
  EXPECT_EQ(allocator.GetVariableFloatCount(0), 268435456);
}

TEST(StorageAllocatorTest, ArbitraryPrecisionDataIsCreatedAndFreed) {
  const TConfig config(fpHuge, 40);
  TStorageAllocator allocator(config);
  const auto vars = Vars({{tyFloat},
                          {tyComplex, 1},
                          {tyFloat, 0, {vfDynamicArray}},
                          {tyObject},
                          {tyInt},
                          {tyInt, 0, {vfDynamicArray}},
                          {tyComplex, 0, {vfByReference}},
                          {tyObject, 1}});
  allocator.Initialize(vars.get(), -1);
  // Dimensions have to be set before the first question about offsets or sizes, because the layout
  // depends on them.
  allocator.SetVariableDimension(1, 0, 3);
  allocator.SetVariableDimension(7, 0, 3);
  EXPECT_EQ(allocator.GetVariableInitStyle(1), siStatic);
  EXPECT_EQ(allocator.GetVariableInitStyle(2), siDynamicHugeFloatArray);
  EXPECT_EQ(allocator.GetVariableInitStyle(3), siObject);
  EXPECT_EQ(allocator.GetVariableInitStyle(5), siDynamicArray);
  EXPECT_EQ(allocator.GetVariableType(6), tyPointer);
  // An array of objects has room for each reference.
  EXPECT_EQ(allocator.GetVariableInitStyle(7), siObject);
  EXPECT_EQ(allocator.GetVariableStorageCount(7), 3);

  // The filler makes a slot that InitializeData leaves untouched visible: it would read as a
  // pointer of 0xEE bytes, neither null nor one of the empty arrays.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(allocator.TotalSize()), 0xEE);
  int owner = 0;
  allocator.InitializeData(block.data(), &owner);
  auto at = [&](int var) { return block.data() + allocator.GetVariableOffset(var); };
  // Reads the k-th pointer of a variable. A number of arbitrary precision is stored as an 8-byte
  // pointer to an object, so the elements of an array lie 8 bytes apart.
  auto pointerAt = [&](int var, int k = 0) {
    void* p;
    std::memcpy(&p, at(var) + 8 * k, sizeof p);
    return p;
  };
  void* first;
  std::memcpy(&first, block.data(), sizeof first);
  EXPECT_EQ(first, &owner);
  THugeFloatMath* x = static_cast<THugeFloatMath*>(pointerAt(0));
  ASSERT_NE(x, nullptr);
  x->AssignInt(3);
  // Three complex elements with a real and an imaginary part each make six numbers.
  for (int k = 0; k < 6; ++k) EXPECT_NE(pointerAt(1, k), nullptr);
  // An empty dynamic array is a pointer to a shared empty object and not null, with a different
  // object for arrays of arbitrary precision numbers.
  EXPECT_EQ(pointerAt(2), EmptyHugeArray());
  EXPECT_EQ(pointerAt(3), nullptr);
  EXPECT_EQ(pointerAt(5), EmptyArray());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(pointerAt(7, k), nullptr);

  // Arrays that compiled code grew are released with their numbers (the sanitizer build checks for leaks).
  SetDynamicArrayLength(reinterpret_cast<void**>(at(2)), config.DataStorageType(tyFloat), 5);
  SetDynamicArrayLength(reinterpret_cast<void**>(at(5)), config.DataStorageType(tyInt), 5);
  allocator.FinalizeData(block.data());
  EXPECT_EQ(pointerAt(2), EmptyHugeArray());
  EXPECT_EQ(pointerAt(5), EmptyArray());
  EXPECT_EQ(pointerAt(0), nullptr);
}

TEST(ConstantAllocatorTest, SegmentsFillUpAndAreReusedAfterClear) {
  const TConfig config(fpExtended);
  TConstantAllocator constants(config);
  const TExtendedComplexConstant value("1.5", "-2.25");  // 32 bytes: two 80-bit numbers in 16-byte slots
  std::vector<void*> slots;
  // Equal constants are not merged, so 33 calls give 33 slots. The first 32 take 32 * 32 = 1024
  // bytes and fill a segment; the last one opens the second.
  for (int i = 0; i < 33; ++i) slots.push_back(constants.AllocateConstant(value));
  EXPECT_EQ(constants.SegmentCount(), 2);
  EXPECT_EQ(static_cast<std::uint8_t*>(slots[31]) - static_cast<std::uint8_t*>(slots[0]), 31 * 32);
  EXPECT_NE(static_cast<std::uint8_t*>(slots[32]) - static_cast<std::uint8_t*>(slots[0]), 32 * 32);
  EXPECT_EQ(std::memcmp(slots[32], &value.Value(), sizeof(TExtendedComplex)), 0);
  for (void* slot : slots) {
    // Generated code reaches the pool with 32-bit absolute addresses.
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(slot), std::uintptr_t{1} << 31);
  }
  constants.Clear();
  EXPECT_EQ(constants.AllocateConstant(value), slots[0]);
  // Clear keeps both segments and starts again at the first slot, so pointers handed out earlier
  // now refer to places that will be overwritten.
  EXPECT_EQ(constants.SegmentCount(), 2);
}

TEST(ConstantAllocatorTest, ValuesOfEachKind) {
  const TConfig doubles(fpDouble);
  TConstantAllocator constants(doubles);
  const TDoubleComplexConstant c("1.25", "-3.5");
  EXPECT_EQ(std::memcmp(constants.AllocateConstant(c), &c.Value(), sizeof(TDoubleComplex)), 0);
  EXPECT_EQ(*static_cast<double*>(constants.AllocateConstant(TDoubleFloatConstant(0.75))), 0.75);
  EXPECT_EQ(*static_cast<std::int32_t*>(constants.AllocateConstant(TIntConstant(-7))), -7);
  EXPECT_TRUE(*static_cast<bool*>(constants.AllocateConstant(TBoolConstant(true))));
  const TFloatColor color{0.25f, 0.5f, 0.75f, 1.0f};
  EXPECT_EQ(std::memcmp(constants.AllocateConstant(TColorConstant(color)), &color, sizeof color), 0);
  // A null constant has no value to store in the pool, so asking for one is an internal error and
  // not a user's mistake.
  EXPECT_THROW(constants.AllocateConstant(TNullConstant()), EInternalCompilerError);

  const TConfig extended(fpExtended);
  TConstantAllocator extendedConstants(extended);
  const TExtendedX87 x(0.1L);
  const auto* slot = static_cast<const std::uint8_t*>(extendedConstants.AllocateConstant(TExtendedFloatConstant(0.1L)));
  EXPECT_EQ(std::memcmp(slot, &x, sizeof x), 0);

  const TConfig huge(fpHuge, 30);
  TConstantAllocator hugeConstants(huge);
  const THugeComplexConstant hc(30, "5", "-6");
  // The slot of an arbitrary precision constant holds pointers to numbers, the real part first, so
  // the test compares values and not bytes.
  auto** numbers = static_cast<THugeFloatMath**>(hugeConstants.AllocateConstant(hc));
  EXPECT_EQ(numbers[0]->Compare(hc.Value().R()), 0);
  EXPECT_EQ(numbers[1]->Compare(hc.Value().I()), 0);
  hugeConstants.Clear();  // frees the numbers (the sanitizer build checks for leaks)
  const THugeFloatConstant one(30, 1.0L);
  auto** single = static_cast<THugeFloatMath**>(hugeConstants.AllocateConstant(one));
  EXPECT_EQ(single[0]->Compare(one.Value()), 0);
}

}  // namespace
}  // namespace zt::storage_allocator
