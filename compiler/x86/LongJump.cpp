/*
 * Patches the displacement of a jump or call already in memory, measured from the end of the field
 * because the processor adds it to the address of the next instruction: a field at 0x1000 aimed at
 * 0x1100 gets 0xFC.
 */
#include "compiler/x86/LongJump.h"

#include <cstring>

namespace zt {

namespace {

// mov r11, imm64; jmp r11; then three bytes of padding.
constexpr std::uint8_t kStubPrefix[] = {0x49, 0xBB};
constexpr std::uint8_t kStubSuffix[] = {0x41, 0xFF, 0xE3, 0x00, 0x00, 0x00};
constexpr std::int64_t kMaxDisplacement = 0x7FFFFFFF;

void StoreDisplacement(std::uint8_t* field, std::int64_t displacement) {
  const auto value = static_cast<std::int32_t>(displacement);
  std::memcpy(field, &value, 4);
}

}  // namespace

void FixupJumpDisplacement(std::uint8_t* basePtr, std::int32_t offset, const void* jumpPtr,
                           std::uint8_t* longFixupSpace) {
  std::uint8_t* field = basePtr + offset;
  const auto fieldEnd = reinterpret_cast<std::intptr_t>(field + 4);
  const std::int64_t direct = reinterpret_cast<std::intptr_t>(jumpPtr) - fieldEnd;
  if (direct >= -kMaxDisplacement && direct <= kMaxDisplacement) {
    StoreDisplacement(field, direct);
    return;
  }
  const auto target = reinterpret_cast<std::uint64_t>(jumpPtr);
  // The stub is 2 + 8 + 6 = 16 bytes, which is kLongJumpFixupSize. It must itself lie within
  // 32-bit reach of the field, as its distance is narrowed without a check.
  std::memcpy(longFixupSpace, kStubPrefix, sizeof kStubPrefix);
  std::memcpy(longFixupSpace + sizeof kStubPrefix, &target, 8);
  std::memcpy(longFixupSpace + sizeof kStubPrefix + 8, kStubSuffix, sizeof kStubSuffix);
  StoreDisplacement(field, reinterpret_cast<std::intptr_t>(longFixupSpace) - fieldEnd);
}

}  // namespace zt
