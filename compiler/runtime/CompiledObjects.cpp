#include "compiler/runtime/CompiledObjects.h"

#include <cstring>
#include <new>

#include "compiler/StorageAllocator.h"
#include "foundation/AlignedMemory.h"
#include "foundation/ScopeExit.h"
#include "values/HugeFloat.h"

namespace zt {

namespace {

constexpr std::size_t kObjectHeaderSize = sizeof(TObjectHeader);

void* ObjectBlock(void* obj) { return static_cast<char*>(obj) - kObjectHeaderSize; }

void CallDestructor(void* obj, PCommonFractalVars fv) {
  const auto destructor = reinterpret_cast<TObjectDestructor>(ObjectHeader(obj)->MethodTable[0]);
  destructor(obj, fv);
}

TObjectBlock* NewObjectBlock(std::int32_t capacity, TObjectBlock* next) {
  void* memory = ::operator new(sizeof(TObjectBlock) + static_cast<std::size_t>(capacity) * sizeof(void*));
  auto* block = new (memory) TObjectBlock{capacity, 0, next};
  std::memset(block->Slots(), 0, static_cast<std::size_t>(capacity) * sizeof(void*));
  return block;
}

// A slot for a new object: the first free one, else the next one of the newest block, opening a block of twice
// the capacity when that is full.
void** TakeSlot(TObjectList& list) {
  if (list.FreeList != nullptr) {
    void** slot = list.FreeList;
    list.FreeList = static_cast<void**>(*slot);
    return slot;
  }
  TObjectBlock* block = list.FirstBlock;
  if (block == nullptr || block->Count == block->Capacity) {
    const std::int32_t capacity = block == nullptr ? kFirstObjectBlockCapacity : 2 * block->Capacity;
    block = NewObjectBlock(capacity, block);
    list.FirstBlock = block;
  }
  return &block->Slots()[block->Count++];
}

// The empty arrays: capacity and length read 0 at their data's -8 and -4, and the first 32 bytes of data read
// as zero elements. Compiled code never writes to them.
constexpr std::size_t kEmptyArrayBlockSize = 40;
constexpr std::size_t kEmptyArrayDataOffset = 8;
alignas(16) std::uint8_t GEmptyArrayBlock[kEmptyArrayBlockSize] = {};
alignas(16) std::uint8_t GEmptyHugeArrayBlock[kEmptyArrayBlockSize] = {};

constexpr std::uint32_t kElementSizeMask = 0xFFFF;
constexpr int kDecimalsShift = 16;
constexpr std::uint32_t kNumberSize = sizeof(THugeFloatBase*);

void* ArrayBlock(void* data) { return static_cast<char*>(data) - kArrayHeaderSize; }

// Frees the numbers of elements [first, last) of an arbitrary-precision array.
void FreeNumbers(void* data, std::uint32_t elementSize, std::int64_t first, std::int64_t last) {
  auto** numbers = static_cast<THugeFloatBase**>(data);
  const std::int64_t perElement = elementSize / kNumberSize;
  for (std::int64_t i = first * perElement; i < last * perElement; ++i) {
    delete numbers[i];
    numbers[i] = nullptr;
  }
}

// Fills elements [first, last) with new numbers; on failure frees the ones it made and passes the error on.
void CreateNumbers(void* data, std::uint32_t elementSize, int decimals, std::int64_t first, std::int64_t last) {
  auto** numbers = static_cast<THugeFloatBase**>(data);
  const std::int64_t perElement = elementSize / kNumberSize;
  std::int64_t i = first * perElement;
  TScopeExit freeMade([&] {
    for (std::int64_t k = first * perElement; k < i; ++k) delete numbers[k];
  });
  for (; i < last * perElement; ++i) numbers[i] = new THugeFloatBase(decimals);
  freeMade.Release();
}

}  // namespace

ZT_MSABI void* AllocObject(std::int64_t size, PCommonFractalVars fv) {
  void* block = AllocData(static_cast<std::uint64_t>(size) + kObjectHeaderSize);
  void* obj = static_cast<char*>(block) + kObjectHeaderSize;
  TObjectHeader* header = ObjectHeader(obj);
  header->RefCount = 1;
  TScopeExit freeBlock([&] { FreeData(block); });
  if (fv->ObjectRefList == nullptr) fv->ObjectRefList = new TObjectList{nullptr, nullptr};
  header->Slot = TakeSlot(*fv->ObjectRefList);
  freeBlock.Release();
  *header->Slot = obj;
  return obj;
}

ZT_MSABI void ReleaseObject(PCommonFractalVars fv, void* obj) {
  if (obj == nullptr) return;
  if (--ObjectHeader(obj)->RefCount == 0) FreeObject(fv, obj);
}

ZT_MSABI void FreeObject(PCommonFractalVars fv, void* obj) {
  if (obj == nullptr) return;
  TObjectHeader* header = ObjectHeader(obj);
  void** slot = header->Slot;
  if (slot == nullptr) return;
  if (fv != nullptr) {
    *slot = fv->ObjectRefList->FreeList;
    fv->ObjectRefList->FreeList = slot;
  } else {
    *slot = nullptr;
  }
  header->Slot = nullptr;
  CallDestructor(obj, fv);
  FreeData(ObjectBlock(obj));
}

void ClearFractalVarsObjects(PCommonFractalVars fv) {
  TObjectList* list = fv->ObjectRefList;
  if (list == nullptr) return;
  // Free slots hold links, not objects: clear them first.
  for (void** slot = list->FreeList; slot != nullptr;) {
    void** next = static_cast<void**>(*slot);
    *slot = nullptr;
    slot = next;
  }
  list->FreeList = nullptr;
  // Destroy every object that is still alive. A destructor may free other objects (it runs without a record,
  // so their slots become nil); an object destroyed here keeps its slot until its block is freed below.
  for (TObjectBlock* block = list->FirstBlock; block != nullptr; block = block->Next) {
    for (std::int32_t i = 0; i < block->Count; ++i) {
      void* obj = block->Slots()[i];
      if (obj == nullptr || ObjectHeader(obj)->Slot == nullptr) continue;
      ObjectHeader(obj)->Slot = nullptr;
      CallDestructor(obj, nullptr);
    }
  }
  for (TObjectBlock* block = list->FirstBlock; block != nullptr;) {
    for (std::int32_t i = 0; i < block->Count; ++i) {
      if (block->Slots()[i] != nullptr) FreeData(ObjectBlock(block->Slots()[i]));
    }
    TObjectBlock* next = block->Next;
    ::operator delete(block);
    block = next;
  }
  delete list;
  fv->ObjectRefList = nullptr;
}

ZT_MSABI void SetDynamicArrayLength(void** data, std::uint32_t elemInfo, std::int32_t newLength) {
  const std::uint32_t size = elemInfo & kElementSizeMask;
  const int decimals = static_cast<int>(elemInfo >> kDecimalsShift);
  const std::int32_t capacity = *ArrayCapacityField(*data);
  if (newLength > capacity) {
    // The length comes from the formula: size the block in 64 bits and refuse what no machine could hold
    // before anything changes; the numbers of arbitrary-precision elements count with their real size.
    const std::uint64_t bytes = static_cast<std::uint64_t>(newLength) * size + kArrayHeaderSize;
    std::uint64_t numberBytes = 0;
    if (decimals > 0) {
      numberBytes = static_cast<std::uint64_t>(newLength - capacity) * (size / kNumberSize) *
                    static_cast<std::uint64_t>(HugeNumberSize(decimals));
    }
    if (bytes > kMaxDynamicArrayBytes || bytes + numberBytes > static_cast<std::uint64_t>(StorageLimit()))
      throw std::bad_alloc();
    void* newData = static_cast<char*>(AllocData(bytes)) + kArrayHeaderSize;
    if (decimals > 0) {
      TScopeExit freeBlock([&] { FreeData(ArrayBlock(newData)); });
      CreateNumbers(newData, size, decimals, capacity, newLength);
      freeBlock.Release();
    }
    if (capacity > 0) {
      std::memcpy(newData, *data, static_cast<std::size_t>(capacity) * size);
      FreeData(ArrayBlock(*data));
    }
    *data = newData;
    *ArrayCapacityField(newData) = newLength;
  }
  if (newLength > 0) {
    *ArrayLengthField(*data) = newLength;
  } else if (capacity != 0) {
    if (decimals > 0) FreeNumbers(*data, size, 0, capacity);
    FreeData(ArrayBlock(*data));
    *data = decimals > 0 ? EmptyHugeArray() : EmptyArray();
  }
}

void* EmptyArray() { return GEmptyArrayBlock + kEmptyArrayDataOffset; }
void* EmptyHugeArray() { return GEmptyHugeArrayBlock + kEmptyArrayDataOffset; }

}  // namespace zt
