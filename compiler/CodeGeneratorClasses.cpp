#include "compiler/CodeGeneratorClasses.h"

#include <cstring>

namespace zt {

namespace {

class TX86CodeGeneratorClass final : public TPlatformCodeGeneratorClass {
 public:
  // mov r11, imm64; jmp r11; three bytes of padding.
  static constexpr std::int32_t kLongJumpFixupSize = 16;
  static constexpr std::int32_t kStubTargetOffset = 2;

  void FixupJumpDisplacement(std::uint8_t* basePtr, std::int32_t offset, const void* jumpPtr,
                             std::uint8_t* longFixupSpace) const override {
    std::uint8_t* field = basePtr + offset;
    const auto fieldEnd = reinterpret_cast<std::intptr_t>(field + 4);
    std::int64_t distance = reinterpret_cast<std::intptr_t>(jumpPtr) - fieldEnd;
    if (distance < -0x7FFFFFFF || distance > 0x7FFFFFFF) {
      static constexpr std::uint8_t kStub[kLongJumpFixupSize] = {0x49, 0xBB, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                 0x41, 0xFF, 0xE3, 0, 0, 0};
      std::memcpy(longFixupSpace, kStub, sizeof kStub);
      std::memcpy(longFixupSpace + kStubTargetOffset, &jumpPtr, sizeof jumpPtr);
      distance = reinterpret_cast<std::intptr_t>(longFixupSpace) - fieldEnd;
    }
    const auto displacement = static_cast<std::int32_t>(distance);
    std::memcpy(field, &displacement, sizeof displacement);
  }

  std::int32_t GetLongJumpFixupSize() const override { return kLongJumpFixupSize; }
};

class TX86ExecutableCodeAssemblerClass final : public TExecutableCodeAssemblerClass {
 public:
  // Between a function's frame pointer and its first argument: six saved registers (48), the return address (8)
  // and the 32-byte home area of the calling convention.
  static constexpr std::int32_t kLocalFunctionReservedSpace = 88;

  std::int32_t GetLocalFunctionReservedSpace() const override { return kLocalFunctionReservedSpace; }
};

}  // namespace

const TPlatformCodeGeneratorClass& PlatformCodeGeneratorClass() {
  static const TX86CodeGeneratorClass instance;
  return instance;
}

const TExecutableCodeAssemblerClass& ExecutableCodeAssemblerClass() {
  static const TX86ExecutableCodeAssemblerClass instance;
  return instance;
}

}  // namespace zt
