/*
 * Lays out blocks of variable storage, builds and destroys the values in them, and keeps a pool of
 * constants on top of that. Initialize lists the variables as items; their array dimensions are
 * filled in afterwards, and the first question about an offset or size fixes the layout through
 * AllocateItems. From then on, added items are placed at once behind the others. At arbitrary
 * precision a float slot holds a pointer to a number on the heap, so InitializeData and
 * FinalizeData must be paired over the same items. The constant pool gives each of its segments an
 * allocator and fills the slots itself.
 */
#include "compiler/StorageAllocator.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/runtime/CompiledObjects.h"
#include "formula/CompilerMessages.h"
#include "formula/language/Constants.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/Variables.h"
#include "foundation/ProcessorFeatures.h"
#include "values/HugeFloatMath.h"

namespace zt {

namespace {

// 0 means not determined yet, so SetStorageLimit(0) brings back the physical memory size. No other
// data depends on this value, hence the relaxed order.
std::atomic<std::int64_t> GStorageLimit{0};

// Sizes above the limit are compared in 128 bits: dimension products of a formula can pass 64 bits.
using TWide = __int128;

// The margin of 16 is more than the 15 bytes at most that TotalSize adds by rounding, so a total
// that passes here stays within the limit once rounded.
bool Exceeds(TWide bytes) { return bytes + 16 > StorageLimit(); }

std::int64_t RoundUp(std::int64_t value, std::int64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

constexpr std::int32_t kMinItemCapacity = 256;

}  // namespace

EStorageExceeded::EStorageExceeded(TCodePosition position)
    : EInternalCompilerError(std::string(RunTimeErrorText(TRunTimeError::reStorageExceeded))), FPosition(position) {}

std::int64_t StorageLimit() {
  std::int64_t limit = GStorageLimit.load(std::memory_order_relaxed);
  if (limit == 0) {
    limit = GetTotalPhysicalMemory();
    GStorageLimit.store(limit, std::memory_order_relaxed);
  }
  return limit;
}

void SetStorageLimit(std::int64_t bytes) { GStorageLimit.store(bytes, std::memory_order_relaxed); }

// Estimates the heap use of one number: the object and its limb block, each with 16 bytes of
// overhead. PlaceItem counts it against the storage limit, but it is no part of the data block.
std::int64_t HugeNumberSize(int decimals) {
  constexpr std::int64_t kHeapOverhead = 16;
  return sizeof(THugeFloatMath) + kHeapOverhead +
         static_cast<std::int64_t>(HugeLimbCount(decimals)) * static_cast<std::int64_t>(sizeof(THugeLimb)) +
         kHeapOverhead;
}

TStorageAllocator::TStorageAllocator(const TFloatConfiguration& floatConfig)
    : FCurPrecision(floatConfig.Precision()), FFloatConfig(floatConfig) {}

// An argumentCount of -1 selects instance data; other values select a routine's local frame whose
// first argumentCount variables are its arguments. Without variables the layout counts as
// allocated from the start, so each item is placed as it is added. With them, placing waits,
// because the array dimensions are still 0 here. The list's own items start behind the 8-byte
// owner slot in instance data.
void TStorageAllocator::Initialize(const TVariableList* variables, std::int32_t argumentCount) {
  FAllocated = variables == nullptr;
  FItems.clear();
  FDimensions.clear();
  FFreeTempVars.clear();
  FTotalSize = 0;
  FNumberBytes = 0;
  FArgumentSize = 0;
  FIsStorageExceeded = false;
  FCurPrecision = FFloatConfig.Precision();
  FHasOwnerSlot = false;
  if (argumentCount == -1) {
    FMode = smInstanceData;
    FArgumentCount = 0;
    if (variables) {
      FTotalSize = 8;  // the owner, sender of the run-time messages of this data
      FHasOwnerSlot = true;
    }
  } else {
    FMode = smLocalData;
    FArgumentCount = argumentCount;
  }
  if (!variables) return;
  FItems.reserve(std::max<std::size_t>(static_cast<std::size_t>(variables->Count()), kMinItemCapacity));
  for (std::int32_t index = 0; index < variables->Count(); ++index) {
    const TVariableStorage& v = variables->GetVariable(index);
    const TVariableType type = v.VariableType();
    TStorageItem item;
    item.StorageType = v.StorageType();
    item.Position = v.Position();
    if (v.Flags().Contains(vfDynamicArray)) {
      item.ElementType = type;
      item.InitStyle = FCurPrecision == fpHuge && (type == tyComplex || type == tyFloat) ? siDynamicHugeFloatArray
                                                                                         : siDynamicArray;
    } else {
      // An array of objects needs room for every reference, as any other static array does.
      if (type == tyObject && !v.Flags().Contains(vfByReference)) item.InitStyle = siObject;
      item.DimensionCount = v.DimensionCount();
    }
    AddItem(item);
  }
}

// DimensionIndex is where the item's run in FDimensions starts: after an array of two dimensions,
// the next array starts at 2. Dimensions begin as 0, so an array added once the layout is fixed
// would be placed with size 0; arrays have to be added before that.
std::int32_t TStorageAllocator::AddItem(const TStorageItem& source) {
  TStorageItem item = source;
  if (item.DimensionCount > 0) {
    item.DimensionIndex = static_cast<std::int32_t>(FDimensions.size());
    FDimensions.resize(FDimensions.size() + static_cast<std::size_t>(item.DimensionCount), 0);
  } else {
    item.DimensionIndex = -1;
  }
  FItems.push_back(item);
  const auto index = static_cast<std::int32_t>(FItems.size() - 1);
  if (FAllocated) PlaceItem(index, -1);
  return index;
}

std::int32_t TStorageAllocator::AddPlacedItem(TVariableType type, std::int64_t limit) {
  AllocateItems();
  TStorageItem item;
  item.StorageType = type;
  FItems.push_back(item);
  const auto index = static_cast<std::int32_t>(FItems.size() - 1);
  // A refused item has changed no totals, so removing it restores the earlier state and the caller
  // can try another block.
  if (!PlaceItem(index, limit)) {
    FItems.pop_back();
    return -1;
  }
  return index;
}

void TStorageAllocator::RaiseExceeded(const TStorageItem& item) {
  FIsStorageExceeded = true;
  throw EStorageExceeded(item.Position);
}

// Appends the item at the next aligned offset. With FTotalSize 20, an array of 10 by 3 elements of
// 8 bytes, aligned to 8, gets offset 24 and size 240, and FTotalSize becomes 264. A limit below 0
// means none; the storage limit holds in either case and raises an exception.
bool TStorageAllocator::PlaceItem(std::int32_t index, std::int64_t limit) {
  TStorageItem& item = FItems[static_cast<std::size_t>(index)];
  std::int32_t size = 0, align = 1;
  FFloatConfig.GetTypeSizeAndAlignment(item.StorageType, size, align);
  TWide count = 1;
  for (std::int32_t d = 0; d < item.DimensionCount; ++d) {
    const std::int32_t dimension = FDimensions[static_cast<std::size_t>(item.DimensionIndex + d)];
    // A negative dimension cannot be laid out any more than one beyond the machine's memory.
    if (dimension < 0) RaiseExceeded(item);
    count *= dimension;
    // Checking after every factor keeps the product far inside 128 bits however many dimensions
    // follow. It also raises when a later dimension would be 0.
    if (Exceeds(count)) RaiseExceeded(item);
  }
  const std::int64_t offset = RoundUp(FTotalSize, std::max(align, 1));
  const TWide bytes = count * size;
  TWide numberBytes = 0;
  if (HoldsNumbers(item)) {
    const TWide numbers = item.StorageType == tyComplex ? 2 * count : count;
    numberBytes = numbers * HugeNumberSize(FFloatConfig.Decimals());
  }
  if (Exceeds(offset + bytes + FNumberBytes + numberBytes)) RaiseExceeded(item);
  if (limit >= 0 && offset + bytes > limit) return false;
  item.Offset = offset;
  item.Size = static_cast<std::int64_t>(bytes);
  FTotalSize = offset + item.Size;
  FNumberBytes += static_cast<std::int64_t>(numberBytes);
  return true;
}

void TStorageAllocator::AllocateItems() {
  if (FAllocated) return;
  const auto count = static_cast<std::int32_t>(FItems.size());
  std::int32_t i = 0;
  // A local frame holds the arguments, rounded up to 16 bytes, then the reserved space, then the
  // locals. Starting 4 bytes before a 16-byte boundary lets a first local of 4 bytes fill that
  // gap, while one aligned to 8 starts on the boundary.
  if (FMode == smLocalData) {
    for (; i < std::min(FArgumentCount, count); ++i) PlaceItem(i, -1);
    FArgumentSize = static_cast<std::int32_t>(RoundUp(FTotalSize, 16));
    const std::int32_t reserved = ExecutableCodeAssemblerClass().GetLocalFunctionReservedSpace();
    FTotalSize = RoundUp(FArgumentSize + reserved, 16) - 4;
  }
  for (; i < count; ++i) PlaceItem(i, -1);
  FAllocated = true;
}

std::int32_t TStorageAllocator::ArgumentSize() {
  AllocateItems();
  return FArgumentSize;
}

std::int64_t TStorageAllocator::TotalSize() {
  AllocateItems();
  // FTotalSize itself stays unrounded, so a later temporary packs right behind the last item.
  // Temporaries enlarge the result: a frame size is final only after the last of them.
  return RoundUp(FTotalSize, 16);
}

// Reuses a released slot of exactly the same type before adding one. The slot still holds what its
// last user left, and its index and offset never change.
std::int32_t TStorageAllocator::AllocateTempVariable(TVariableType type) {
  AllocateItems();
  for (auto it = FFreeTempVars.begin(); it != FFreeTempVars.end(); ++it) {
    const std::int32_t index = *it;
    if (Item(index).StorageType != type) continue;
    *it = FFreeTempVars.back();
    FFreeTempVars.pop_back();
    return index;
  }
  TStorageItem item;
  item.StorageType = type;
  return AddItem(item);
}

// Release an index once only: listed twice, it would be handed to two users at the same time.
void TStorageAllocator::ReleaseTempVariable(std::int32_t tempIndex) { FFreeTempVars.push_back(tempIndex); }

// Local frames are mirrored: a higher Offset gives a lower result. If 16 bytes were reserved and
// the arguments took 32, base would be 48; an 8-byte argument at Offset 0 gets 40, and an 8-byte
// local at Offset 48 gets -8. Index -1 stands for no item and gives base - 16.
std::int64_t TStorageAllocator::GetVariableOffset(std::int32_t varIndex) {
  AllocateItems();
  if (FMode == smInstanceData) return Item(varIndex).Offset;
  const std::int64_t base = ExecutableCodeAssemblerClass().GetLocalFunctionReservedSpace() + FArgumentSize;
  if (varIndex == -1) return base - 16;
  const TStorageItem& item = Item(varIndex);
  return base - item.Offset - item.Size;
}

std::int32_t TStorageAllocator::GetVariableDimension(std::int32_t varIndex, std::int32_t dimensionIndex) const {
  const TStorageItem& item = Item(varIndex);
  if (dimensionIndex < 0 || dimensionIndex >= item.DimensionCount) throw std::out_of_range("no such array dimension");
  return FDimensions[static_cast<std::size_t>(item.DimensionIndex + dimensionIndex)];
}

// Must be called before anything triggers AllocateItems. Later changes alter the counts reported
// below, but neither the offset nor the size already given to the variable.
void TStorageAllocator::SetVariableDimension(std::int32_t varIndex, std::int32_t dimensionIndex,
                                             std::int32_t dimensionSize) {
  const TStorageItem& item = Item(varIndex);
  if (dimensionIndex < 0 || dimensionIndex >= item.DimensionCount) throw std::out_of_range("no such array dimension");
  FDimensions[static_cast<std::size_t>(item.DimensionIndex + dimensionIndex)] = dimensionSize;
}

std::int64_t TStorageAllocator::GetVariableStorageCount(std::int32_t varIndex) const {
  const TStorageItem& item = Item(varIndex);
  TWide count = 1;
  for (std::int32_t d = 0; d < item.DimensionCount; ++d) {
    count *= FDimensions[static_cast<std::size_t>(item.DimensionIndex + d)];
    // Negative and overflowing products both come back as INT64_MAX, so they read as too large.
    if (count > INT64_MAX || count < 0) return INT64_MAX;
  }
  return static_cast<std::int64_t>(count);
}

std::int64_t TStorageAllocator::GetVariableFloatCount(std::int32_t varIndex) const {
  switch (Item(varIndex).StorageType) {
    case tyComplex: return 2 * GetVariableStorageCount(varIndex);
    case tyFloat: return GetVariableStorageCount(varIndex);
    default: return 0;
  }
}

// Works from the dimensions alone and does not fix the layout. 300,000,000 elements of 8 bytes
// make 2,400,000,000, above INT32_MAX, so that variable is large. The 128-bit product has room
// even for a count capped at INT64_MAX.
bool TStorageAllocator::IsLargeVariable(std::int32_t varIndex) {
  const TWide bytes = TWide{GetVariableStorageCount(varIndex)} * FFloatConfig.DataTypeSize(Item(varIndex).StorageType);
  return bytes > INT32_MAX;
}

// Tells whether the slot holds pointers to numbers this allocator must create and delete itself.
// Dynamic arrays are left out because their numbers go with the array. Placing, initializing and
// finalizing all ask here, which keeps them in agreement.
bool TStorageAllocator::HoldsNumbers(const TStorageItem& item) const {
  return FCurPrecision == fpHuge && item.InitStyle == siStatic &&
         (item.StorageType == tyComplex || item.StorageType == tyFloat);
}

void TStorageAllocator::CreateNumbers(std::uint8_t* slot, const TStorageItem& item) const {
  auto** numbers = reinterpret_cast<THugeFloatMath**>(slot);
  // Each number is one 8-byte pointer and a complex has two: a Size of 48 gives 6 numbers.
  const std::int64_t count = item.StorageType == tyComplex ? 2 * (item.Size / 16) : item.Size / 8;
  for (std::int64_t k = 0; k < count; ++k) numbers[k] = new THugeFloatMath(FFloatConfig.Decimals());
}

void TStorageAllocator::FreeNumbers(std::uint8_t* slot, const TStorageItem& item) const {
  auto** numbers = reinterpret_cast<THugeFloatMath**>(slot);
  const std::int64_t count = item.StorageType == tyComplex ? 2 * (item.Size / 16) : item.Size / 8;
  for (std::int64_t k = 0; k < count; ++k) {
    delete numbers[k];
    numbers[k] = nullptr;
  }
}

// Data must have room for TotalSize() bytes. Dynamic arrays start as the shared notion of empty,
// not as null, and objects as null references. Other static values are not touched: they keep
// whatever the block contained.
void TStorageAllocator::InitializeData(void* data, void* owner) {
  AllocateItems();
  auto* bytes = static_cast<std::uint8_t*>(data);
  if (FHasOwnerSlot) std::memcpy(bytes, &owner, sizeof owner);
  for (const TStorageItem& item : FItems) {
    std::uint8_t* slot = bytes + item.Offset;
    void* value = nullptr;
    switch (item.InitStyle) {
      case siDynamicArray: value = EmptyArray(); break;
      case siDynamicHugeFloatArray: value = EmptyHugeArray(); break;
      case siObject:
        std::memset(slot, 0, static_cast<std::size_t>(item.Size));
        continue;
      case siStatic:
        if (HoldsNumbers(item)) CreateNumbers(slot, item);
        continue;
    }
    std::memcpy(slot, &value, sizeof value);
  }
}

// Every number slot must have been filled first, by InitializeData or CreateNumbers, because its
// pointer is deleted. An item added in between without that would have a stray pointer freed.
void TStorageAllocator::FinalizeData(void* data) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  for (const TStorageItem& item : FItems) {
    std::uint8_t* slot = bytes + item.Offset;
    switch (item.InitStyle) {
      case siDynamicArray:
      case siDynamicHugeFloatArray:
        // With the element description, the numbers of an arbitrary-precision array go with it.
        SetDynamicArrayLength(reinterpret_cast<void**>(slot), FFloatConfig.DataStorageType(item.ElementType), 0);
        break;
      case siObject: break;  // the record's object list owns them
      case siStatic:
        if (HoldsNumbers(item)) FreeNumbers(slot, item);
        break;
    }
  }
}

// One 1024-byte block of constants with the allocator that lays it out.
struct TConstantAllocator::TSegment {
  std::unique_ptr<TStorageAllocator> Allocator;
  // Comes from MapSegment and has no owner here; the pool's destructor gives it back.
  std::uint8_t* Data = nullptr;
};

namespace {

constexpr std::size_t kSegmentMapping = 4096;

// Segments of pools that have gone, kept mapped for the next pools: every compile has a pool or two, and mapping
// a page (and faulting it in) costs more than the compile's use of it.
class TSegmentCache {
 public:
  // A zero-filled segment; nil when none is kept.
  std::uint8_t* Take() {
    std::lock_guard guard(FLock);
    if (FSegments.empty()) return nullptr;
    std::uint8_t* segment = FSegments.back();
    FSegments.pop_back();
    std::memset(segment, 0, kSegmentMapping);
    return segment;
  }
  // False when enough are kept: the caller unmaps it.
  bool Keep(std::uint8_t* segment) {
    std::lock_guard guard(FLock);
    // 64 mappings of 4096 bytes keep at most 256 KiB.
    if (FSegments.size() >= kCachedSegmentLimit) return false;
    FSegments.push_back(segment);
    return true;
  }

 private:
  static constexpr std::size_t kCachedSegmentLimit = 64;
  std::mutex FLock;
  std::vector<std::uint8_t*> FSegments;
};

TSegmentCache& SegmentCache() {
  static TSegmentCache cache;
  return cache;
}

// Below 2 GiB where the system allows it: generated code then reads constants with 32-bit absolute addresses.
std::uint8_t* MapSegment() {
  if (std::uint8_t* kept = SegmentCache().Take()) return kept;
  void* p = mmap(nullptr, kSegmentMapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  // This second try may return an address that does not fit into 32 bits, so no user of a constant
  // may take a low address for granted.
  if (p == MAP_FAILED) p = mmap(nullptr, kSegmentMapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(p);
}

void UnmapSegment(std::uint8_t* segment) {
  if (!SegmentCache().Keep(segment)) munmap(segment, kSegmentMapping);
}

}  // namespace

TConstantAllocator::TConstantAllocator(const TFloatConfiguration& floatConfig) : FFloatConfig(floatConfig) {
  // Place reads FSegments[FCurIndex] unchecked, so there must be a segment from the start.
  NewSegment();
}

TConstantAllocator::~TConstantAllocator() {
  for (const auto& segment : FSegments) {
    // Has to precede UnmapSegment: the numbers are found through pointers in the segment, which
    // another pool may take and clear as soon as it is kept.
    segment->Allocator->FinalizeData(segment->Data);
    UnmapSegment(segment->Data);
  }
}

TConstantAllocator::TSegment& TConstantAllocator::NewSegment() {
  auto segment = std::make_unique<TSegment>();
  segment->Allocator = std::make_unique<TStorageAllocator>(FFloatConfig);
  segment->Data = MapSegment();
  FSegments.push_back(std::move(segment));
  return *FSegments.back();
}

// The address stays valid until Clear or the pool's destruction. Equal constants are not merged.
// The constant's class must match the configured precision, since a mismatch makes the reference
// dynamic_cast throw std::bad_cast.
void* TConstantAllocator::AllocateConstant(const TConstant& constant) {
  const TFloatPrecision precision = FFloatConfig.Precision();
  switch (constant.Specifier()) {
    case tyComplex:
      if (precision == fpDouble) return Place(tyComplex, &dynamic_cast<const TDoubleComplexConstant&>(constant).Value());
      if (precision == fpExtended)
        return Place(tyComplex, &dynamic_cast<const TExtendedComplexConstant&>(constant).Value());
      return Place(tyComplex, &dynamic_cast<const THugeComplexConstant&>(constant).Value());
    case tyFloat:
      if (precision == fpDouble) {
        const double value = dynamic_cast<const TDoubleFloatConstant&>(constant).Value();
        return Place(tyFloat, &value);
      }
      if (precision == fpExtended) {
        const TExtendedX87 value(dynamic_cast<const TExtendedFloatConstant&>(constant).Value());
        return Place(tyFloat, &value);
      }
      return Place(tyFloat, &dynamic_cast<const THugeFloatConstant&>(constant).Value());
    case tyInt: {
      const std::int32_t value = dynamic_cast<const TIntConstant&>(constant).Value();
      return Place(tyInt, &value);
    }
    case tyBool: {
      const bool value = dynamic_cast<const TBoolConstant&>(constant).Value();
      return Place(tyBool, &value);
    }
    case tyColor: return Place(tyColor, &dynamic_cast<const TColorConstant&>(constant).Value());
    default: throw EInternalCompilerError("the constant pool holds no constants of this type");
  }
}

// Fills segments in order and does not return to the room left in an earlier one. With 1016 of
// 1024 bytes used, a 16-byte constant aligned to 8 would end at 1032, so it goes to the next
// segment, which may be one that Clear kept. If an empty segment refuses it too, it can fit
// nowhere.
void* TConstantAllocator::Place(TVariableType type, const void* value) {
  TSegment* segment = FSegments[static_cast<std::size_t>(FCurIndex)].get();
  std::int32_t index = segment->Allocator->AddPlacedItem(type, kSegmentSize);
  if (index < 0) {
    ++FCurIndex;
    segment = FCurIndex < SegmentCount() ? FSegments[static_cast<std::size_t>(FCurIndex)].get() : &NewSegment();
    index = segment->Allocator->AddPlacedItem(type, kSegmentSize);
    if (index < 0) throw std::logic_error("constant larger than a constant segment");
  }
  TStorageAllocator& allocator = *segment->Allocator;
  const TStorageItem& item = allocator.Item(index);
  std::uint8_t* slot = segment->Data + item.Offset;
  const bool huge = allocator.FCurPrecision == fpHuge;
  if (huge && type == tyComplex) {
    // The slot needs numbers of its own: copying the constant's bytes would share its pointers,
    // and FinalizeData would then delete numbers the pool does not own.
    allocator.CreateNumbers(slot, item);
    const auto& c = *static_cast<const THugeComplex*>(value);
    reinterpret_cast<THugeFloatMath**>(slot)[0]->Assign(c.R());
    reinterpret_cast<THugeFloatMath**>(slot)[1]->Assign(c.I());
  } else if (huge && type == tyFloat) {
    allocator.CreateNumbers(slot, item);
    reinterpret_cast<THugeFloatMath**>(slot)[0]->Assign(*static_cast<const THugeFloatMath*>(value));
  } else if (type == tyFloat && allocator.FCurPrecision == fpExtended) {
    // The value has only sizeof(TExtendedX87) bytes to read; whatever the slot has beyond them
    // stays zero.
    std::memset(slot, 0, static_cast<std::size_t>(item.Size));
    std::memcpy(slot, value, sizeof(TExtendedX87));
  } else {
    std::memcpy(slot, value, static_cast<std::size_t>(item.Size));
  }
  return slot;
}

// Keeps the segments mapped for reuse but ends the life of every address handed out. FinalizeData
// must run first, because Initialize forgets the items that lead to the numbers. Initializing
// without variables leaves no owner slot, so constants start again at offset 0.
void TConstantAllocator::Clear() {
  for (const auto& segment : FSegments) {
    segment->Allocator->FinalizeData(segment->Data);
    segment->Allocator->Initialize(nullptr, -1);
  }
  FCurIndex = 0;
}

}  // namespace zt
