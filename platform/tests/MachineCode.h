#pragma once
// Test helper: hand-written machine code in an executable block. Bytes are collected while writable, then the
// block is locked (read+execute), announced as live code and, when functions were described, given unwind data.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/ExecutableMemory.h"
#include "platform/GeneratedCode.h"
#include "platform/UnwindTable.h"

namespace zt::test {

class TMachineCode {
 public:
  explicit TMachineCode(std::size_t capacity = platform::kCodePageSize)
      : FBlock(static_cast<std::uint8_t*>(platform::AllocExecutable(capacity))) {}
  TMachineCode(const TMachineCode&) = delete;
  TMachineCode& operator=(const TMachineCode&) = delete;
  ~TMachineCode() {
    Unlock();
    platform::FreeExecutable(FBlock);
  }

  TMachineCode& Bytes(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) FBlock[FSize++] = b;
    return *this;
  }
  TMachineCode& U32(std::uint32_t value) { return Raw(&value, 4); }
  TMachineCode& U64(std::uint64_t value) { return Raw(&value, 8); }
  TMachineCode& Raw(const void* data, std::size_t size) {
    std::memcpy(FBlock + FSize, data, size);
    FSize += size;
    return *this;
  }
  // mov r11, Target; call r11
  TMachineCode& CallFar(const void* target) {
    Bytes({0x49, 0xBB}).U64(reinterpret_cast<std::uintptr_t>(target));
    return Bytes({0x41, 0xFF, 0xD3});
  }
  TMachineCode& AlignTo16() {
    while (FSize % 16 != 0) Bytes({0x90});
    return *this;
  }
  void Describe(std::uint32_t begin, std::uint32_t end, std::uint32_t unwindData) {
    FFunctions.push_back({begin, end, unwindData});
  }

  void Lock() {
    platform::ProtectExecutable(FBlock);
    platform::AddLiveCode(FBlock, FSize);
    FUnwind.Register(FBlock, FFunctions);
    FLocked = true;
  }
  // Back to writable and empty, keeping the memory (as a reset does).
  void Reset() {
    Unlock();
    FSize = 0;
    FFunctions.clear();
  }

  const std::uint8_t* Start() const { return FBlock; }
  const void* At(std::size_t offset) const { return FBlock + offset; }
  std::size_t Size() const { return FSize; }

 private:
  void Unlock() {
    if (!FLocked) return;
    FUnwind.Unregister();
    platform::RemoveLiveCode(FBlock);
    platform::UnprotectExecutable(FBlock);
    FLocked = false;
  }

  std::uint8_t* FBlock;
  std::size_t FSize = 0;
  std::vector<platform::TRuntimeFunction> FFunctions;
  platform::TUnwindTable FUnwind;
  bool FLocked = false;
};

}  // namespace zt::test
