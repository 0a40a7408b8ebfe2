#pragma once
// Storage allocation of compiled code. TStorageAllocator lays out one block of variables: the instance data of a
// compiled entry or class (first 8 bytes: the owner, the sender of run-time messages) or the frame of a formula
// function (arguments above the frame base, locals below it). It hands out temporaries to the code generator,
// sizes arrays, creates and frees what a data block holds, and enforces the storage limit (the machine's physical
// memory). TConstantAllocator keeps the constant pool: folded constants that generated code reads at absolute
// addresses. Both belong to the compiling thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/language/CompilerTypes.h"

namespace zt {

class TConstant;
class TFloatConfiguration;
class TVariableList;

enum TStorageInitStyle : std::uint8_t { siStatic, siDynamicArray, siDynamicHugeFloatArray, siObject };
enum TStorageAllocatorMode : std::uint8_t { smInstanceData, smLocalData };

struct TStorageItem {
  std::int64_t Offset = 0;  // place in the allocation space (before the frame mapping of local mode)
  std::int64_t Size = 0;    // element count x element size
  std::int32_t DimensionCount = 0;
  std::int32_t DimensionIndex = -1;
  TCodePosition Position;
  TVariableType StorageType = tyFloat;
  TStorageInitStyle InitStyle = siStatic;
  TVariableType ElementType = tyFloat;  // of a dynamic array: what its elements are, for releasing them
};

// A variable that does not fit the storage limit, with the text of the run-time error reStorageExceeded.
class EStorageExceeded : public EInternalCompilerError {
 public:
  explicit EStorageExceeded(TCodePosition position);
  TCodePosition Position() const { return FPosition; }

 private:
  TCodePosition FPosition;
};

// The storage limit: the total physical memory, read once. Tests set another one.
std::int64_t StorageLimit();
void SetStorageLimit(std::int64_t bytes);
// What one arbitrary-precision number of compiled code takes of the storage limit: the number and its limbs,
// each with the heap's own overhead. A float slot holds only a pointer to it.
std::int64_t HugeNumberSize(int decimals);

class TStorageAllocator {
 public:
  // An empty, already allocated allocator in instance mode.
  explicit TStorageAllocator(const TFloatConfiguration& floatConfig);

  // Declares one item per variable. argumentCount -1: instance data (8 bytes reserved for the owner when there are
  // variables); otherwise a function frame whose first argumentCount variables are its arguments. Without a list
  // the allocator is allocated at once.
  void Initialize(const TVariableList* variables, std::int32_t argumentCount);
  // Assigns the offsets (once).
  void AllocateItems();

  // A temporary of the type: a released one of the same type, or a new item.
  std::int32_t AllocateTempVariable(TVariableType type);
  void ReleaseTempVariable(std::int32_t tempIndex);
  void ForgetTempVariables() { FFreeTempVars.clear(); }
  std::int32_t FreeTempVariableCount() const { return static_cast<std::int32_t>(FFreeTempVars.size()); }

  // Instance mode: the item's offset. Local mode: the offset from the frame base; -1 gives the frame's own slot.
  std::int64_t GetVariableOffset(std::int32_t varIndex);
  std::int32_t GetVariableDimension(std::int32_t varIndex, std::int32_t dimensionIndex) const;
  void SetVariableDimension(std::int32_t varIndex, std::int32_t dimensionIndex, std::int32_t dimensionSize);
  // Element count: the product of the dimensions, 1 without any.
  std::int64_t GetVariableStorageCount(std::int32_t varIndex) const;
  // Float slots: twice the element count for complex, the element count for float, otherwise 0.
  std::int64_t GetVariableFloatCount(std::int32_t varIndex) const;
  TStorageInitStyle GetVariableInitStyle(std::int32_t varIndex) const { return Item(varIndex).InitStyle; }
  TVariableType GetVariableType(std::int32_t varIndex) const { return Item(varIndex).StorageType; }
  // Of a dynamic array: the type of its elements.
  TVariableType GetVariableElementType(std::int32_t varIndex) const { return Item(varIndex).ElementType; }
  // More than 2147483647 bytes: indexes into it need 64-bit arithmetic.
  bool IsLargeVariable(std::int32_t varIndex);

  // Fills a new data block: the owner in its first 8 bytes, empty arrays, nil objects and, in arbitrary
  // precision, a number in every float slot.
  void InitializeData(void* data, void* owner);
  // Releases what InitializeData and compiled code left in the block (arrays and numbers; not objects).
  void FinalizeData(void* data);

  std::int32_t ArgumentCount() const { return FArgumentCount; }
  std::int32_t ArgumentSize();
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool IsStorageExceeded() const { return FIsStorageExceeded; }
  TStorageAllocatorMode Mode() const { return FMode; }
  // Rounded up to 16.
  std::int64_t TotalSize();

 private:
  friend class TConstantAllocator;

  const TStorageItem& Item(std::int32_t index) const { return FItems.at(static_cast<std::size_t>(index)); }
  std::int32_t AddItem(const TStorageItem& item);
  // Places an item after the others; false when a limit is given and it would pass it.
  bool PlaceItem(std::int32_t index, std::int64_t limit);
  // Adds and places an item within limit bytes; -1 when it does not fit (the item is removed again).
  std::int32_t AddPlacedItem(TVariableType type, std::int64_t limit);
  [[noreturn]] void RaiseExceeded(const TStorageItem& item);
  // A static float or complex item in arbitrary precision: its slots point to numbers.
  bool HoldsNumbers(const TStorageItem& item) const;
  // The arbitrary-precision numbers in the float slots of a static item.
  void CreateNumbers(std::uint8_t* slot, const TStorageItem& item) const;
  void FreeNumbers(std::uint8_t* slot, const TStorageItem& item) const;

  bool FAllocated = true;
  bool FHasOwnerSlot = false;
  std::int32_t FArgumentCount = 0;
  std::int32_t FArgumentSize = 0;
  TFloatPrecision FCurPrecision;
  std::vector<std::int32_t> FDimensions;
  const TFloatConfiguration& FFloatConfig;
  std::vector<std::int32_t> FFreeTempVars;
  bool FIsStorageExceeded = false;
  std::vector<TStorageItem> FItems;
  TStorageAllocatorMode FMode = smInstanceData;
  // Of the arbitrary-precision numbers that the float slots of the items point to; counted against the limit
  // with the slots.
  std::int64_t FNumberBytes = 0;
  std::int64_t FTotalSize = 0;
};

// The constant pool: 1024-byte segments, each laid out by an allocator of its own, kept below 2 GiB where the
// system allows it so that generated code reaches every constant with a 32-bit absolute address.
class TConstantAllocator {
 public:
  static constexpr std::int32_t kSegmentSize = 1024;

  explicit TConstantAllocator(const TFloatConfiguration& floatConfig);
  TConstantAllocator(const TConstantAllocator&) = delete;
  TConstantAllocator& operator=(const TConstantAllocator&) = delete;
  ~TConstantAllocator();

  // A slot with the constant's value (arbitrary precision: numbers assigned from it); valid until Clear. Complex,
  // float, integer, Boolean and colour constants; floats of the configuration's precision.
  void* AllocateConstant(const TConstant& constant);
  // Frees the numbers and empties every segment; the blocks are kept for reuse.
  void Clear();

  std::int32_t SegmentCount() const { return static_cast<std::int32_t>(FSegments.size()); }

 private:
  struct TSegment;
  TSegment& NewSegment();
  // value points at the value as compiled code stores it: complex double or extended pairs, an
  // arbitrary-precision THugeComplex or THugeFloatMath, an int32, a one-byte Boolean or a colour of four singles.
  void* Place(TVariableType type, const void* value);

  std::int32_t FCurIndex = 0;
  const TFloatConfiguration& FFloatConfig;
  std::vector<std::unique_ptr<TSegment>> FSegments;
};

}  // namespace zt
