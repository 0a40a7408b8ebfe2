/*
 * Collects generated code in a growing byte buffer, along with the tables recorded while it is
 * written. Bytes go in at FRoutineIndex, while FRoutineSize keeps the highest position reached, so
 * moving back to patch earlier bytes does not shorten the code. Growing goes through Reallocate,
 * which changes the buffer's address: a pointer obtained from Routine or Code must not be kept
 * across further writes. CloneAndReset hands the buffer and tables to a new assembler and leaves
 * this one ready for the next routine.
 */
#include "compiler/CodeAssembler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zt {

void TErrorAddressList::Copy(const TErrorAddressList& list, std::int32_t offset) {
  for (const TErrorAddressData& item : list.FItems) Add(item.RoutineIndex + offset, item.ErrorPosId);
}

bool TErrorAddressList::Find(std::int32_t routineIndex, std::uint32_t& id) const {
  for (const TErrorAddressData& item : FItems) {
    if (item.RoutineIndex == routineIndex) {
      id = item.ErrorPosId;
      return true;
    }
  }
  id = 0;
  return false;
}

TCodeAssembler::~TCodeAssembler() {
  // Inside this destructor the derived part is already gone, so a virtual call could not reach an
  // override; memory from another allocator has to be released before this point.
  if (FRoutine) TCodeAssembler::FreeRoutine(FRoutine);
}

std::uint8_t* TCodeAssembler::AllocRoutine(std::int32_t size) {
  void* p = std::malloc(static_cast<std::size_t>(size));
  if (!p) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(p);
}

void TCodeAssembler::FreeRoutine(std::uint8_t* p) { std::free(p); }

void TCodeAssembler::ReleaseBuffer() {
  if (FRoutine) FreeRoutine(FRoutine);
  FRoutine = nullptr;
  FCapacity = 0;
}

std::uint8_t* TCodeAssembler::Routine() {
  FIsLocked = true;
  return FRoutine;
}

void TCodeAssembler::Reset() {
  FRoutineSize = 0;
  FRoutineIndex = 0;
  FIsLocked = false;
}

void TCodeAssembler::AddCodeAny(const void* p, std::int32_t size) {
  if (size <= 0) return;
  const std::int64_t end = std::int64_t{FRoutineIndex} + size;
  // The sum is 64-bit, so an end beyond INT32_MAX is caught below instead of wrapping. An empty
  // buffer with end 5000 gets (5000 / 4096 + 1) * 4096 = 8192 bytes; growing that to end 8200
  // compares 12288 with the doubled 16384 and takes 16384.
  if (end > FCapacity) {
    // The buffer at least doubles, so that a block of many functions is copied a bounded number of times.
    const std::int64_t capacity = std::max((end / kCapacityStep + 1) * kCapacityStep, std::int64_t{FCapacity} * 2);
    if (capacity > INT32_MAX) throw std::bad_alloc();
    Reallocate(static_cast<std::int32_t>(capacity));
  }
  if (p) std::memcpy(FRoutine + FRoutineIndex, p, static_cast<std::size_t>(size));
  FRoutineIndex = static_cast<std::int32_t>(end);
  if (FRoutineIndex > FRoutineSize) FRoutineSize = FRoutineIndex;
}

void TCodeAssembler::MoveBuffer() {
  if (FRoutine) Reallocate(FCapacity);
}

void TCodeAssembler::Reallocate(std::int32_t capacity) {
  // Allocated before any member changes, so a throw leaves the old buffer and its contents in
  // place.
  std::uint8_t* buffer = AllocRoutine(capacity);
  // Everything written so far moves, also what lies beyond a write position moved back for patching.
  if (FRoutine) {
    std::memcpy(buffer, FRoutine, static_cast<std::size_t>(FRoutineSize));
    FreeRoutine(FRoutine);
  }
  FRoutine = buffer;
  FCapacity = capacity;
}

void TCodeAssembler::SetRoutineIndex(std::int32_t value) {
  if (value >= 0 && value <= FRoutineSize) FRoutineIndex = value;
}

TRoutineAssembler::TRoutineAssembler() = default;

TRoutineAssembler::~TRoutineAssembler() = default;

void TRoutineAssembler::AddErrorAddress(std::uint32_t errorPosId) { FErrorAddresses.Add(FRoutineIndex, errorPosId); }

void TRoutineAssembler::AddExternalRef(TExternalRefType refType, const void* context, std::int32_t index) {
  // Call this directly after writing the field: at write position 20 the recorded offset is 16.
  FExternalRefs.Add({refType, FRoutineIndex - 4, index, context});
}

void TRoutineAssembler::RecordNonVolatileRegUse(int reg) {
  if (reg >= 0 && reg < static_cast<int>(FNonVolatileRegs.size())) FNonVolatileRegs.set(static_cast<std::size_t>(reg));
}

void TRoutineAssembler::Reset() {
  TCodeAssembler::Reset();
  FErrorAddresses.Clear();
  FExternalRefs.Clear();
  FNonVolatileRegs.reset();
  FStackSize = 0;
  FKeepsZInRegisters = false;
}

std::unique_ptr<TRoutineAssembler> TRoutineAssembler::CloneAndReset() {
  auto clone = std::make_unique<TRoutineAssembler>();
  // The clone frees the buffer with the base release; an assembler with memory of its own overrides this.
  clone->FRoutine = FRoutine;
  clone->FCapacity = FCapacity;
  clone->FRoutineSize = FRoutineSize;
  clone->FRoutineIndex = FRoutineIndex;
  clone->FIsLocked = FIsLocked;
  std::swap(clone->FErrorAddresses, FErrorAddresses);
  std::swap(clone->FExternalRefs, FExternalRefs);
  clone->FNonVolatileRegs = FNonVolatileRegs;
  clone->FStackSize = FStackSize;
  clone->FKeepsZInRegisters = FKeepsZInRegisters;
  // Both assemblers point to the same memory until here; without clearing this pointer, each would
  // free it.
  FRoutine = nullptr;
  FCapacity = 0;
  Reset();
  return clone;
}

}  // namespace zt
