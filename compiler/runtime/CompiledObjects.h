#pragma once
// The objects and dynamic arrays that compiled code creates, with the routines it calls to make and free them.
//
// An object is one aligned block: a 32-byte header, then the instance data, whose address compiled code holds.
// Every object is registered in a slot of its record's object list, so that what compiled code leaves behind
// can be destroyed when the record's objects are cleared. A dynamic array variable holds the address of its
// element data, with capacity and length in the 16 bytes below it; an empty array points into one of two
// static blocks of zeros and is never nil.
//
// All of it belongs to the thread that runs compiled code with the record. Allocation failures raise
// std::bad_alloc, which passes through generated code to the engine.

#include <cstddef>
#include <cstdint>

#include "compiler/FractalVars.h"
#include "platform/CallingConvention.h"

namespace zt {

// Entry 0 of every method table: the class's internal destructor, called with the object's data and the record
// (nil when the record's objects are being cleared).
using TObjectDestructor = void(ZT_MSABI*)(void* obj, PCommonFractalVars fv);

// The header below an object's data.
struct TObjectHeader {
  std::uint64_t Reserved;
  void** Slot;  // the object's slot in the record's object list; nil once the object is being freed
  std::int32_t RefCount;
  std::int32_t Reserved2;
  void* const* MethodTable;
};
static_assert(sizeof(TObjectHeader) == 32);

inline TObjectHeader* ObjectHeader(void* obj) { return static_cast<TObjectHeader*>(obj) - 1; }

// A block of slots of the object list; the slots follow the block in memory.
struct TObjectBlock {
  std::int32_t Capacity;
  std::int32_t Count;  // slots handed out
  TObjectBlock* Next;  // the next older block
  void** Slots() { return reinterpret_cast<void**>(this + 1); }
};

// The record's object list. A free slot holds the address of the next free slot.
struct TObjectList {
  void** FreeList;
  TObjectBlock* FirstBlock;  // the newest block
};

inline constexpr std::int32_t kFirstObjectBlockCapacity = 256;

// The 16 bytes below a dynamic array's data: 8 reserved, then the capacity at -8 and the length at -4. Only
// these two are ever touched: the empty arrays' blocks start 8 bytes below their data.
inline constexpr std::size_t kArrayHeaderSize = 16;
inline std::int32_t* ArrayCapacityField(void* data) { return reinterpret_cast<std::int32_t*>(static_cast<char*>(data) - 8); }
inline std::int32_t* ArrayLengthField(void* data) { return reinterpret_cast<std::int32_t*>(static_cast<char*>(data) - 4); }

// The largest block a dynamic array may take; a longer array is an allocation failure.
inline constexpr std::uint64_t kMaxDynamicArrayBytes = std::uint64_t{1} << 34;

// A new object with Size bytes of zeroed instance data and one reference, registered with the record.
ZT_MSABI void* AllocObject(std::int64_t size, PCommonFractalVars fv);
// Drops one reference; the last one frees the object. Nil is ignored.
ZT_MSABI void ReleaseObject(PCommonFractalVars fv, void* obj);
// Destroys the object now, whatever its count. Nil, and an object whose slot is nil, are ignored.
ZT_MSABI void FreeObject(PCommonFractalVars fv, void* obj);

// Sets the length of the array whose data pointer Data holds. ElemInfo: the element size in the low 16 bits;
// the decimals of arbitrary-precision elements in the high 16 bits (each element then holds size / 8 numbers).
// Elements beyond the length keep their contents within the capacity; length 0 (or less) returns the array to
// the empty block of its kind. An array too large to allocate raises std::bad_alloc and stays as it was.
ZT_MSABI void SetDynamicArrayLength(void** data, std::uint32_t elemInfo, std::int32_t newLength);

// The data pointers of empty arrays of plain values and of arbitrary-precision numbers.
void* EmptyArray();
void* EmptyHugeArray();

}  // namespace zt
