#include "compiler/CodeGeneratorClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/tests/Binutils.h"

namespace zt {
namespace {

// The class objects answer for the x86-64 classes: the storage allocator lays frames out with the reserved space
// before any assembler exists, and locking blocks resolves far calls through the stub.
TEST(CodeGeneratorClassesTest, TheX86ClassesAnswerTheClassFunctions) {
  const TPlatformCodeGeneratorClass& generator = PlatformCodeGeneratorClass();
  ASSERT_EQ(generator.GetLongJumpFixupSize(), 16);
  std::vector<std::uint8_t> block(64, 0);
  std::uint8_t* base = block.data();
  std::uint8_t* stub = base + 48;
  auto displacementAt = [&](int offset) {
    std::int32_t d;
    std::memcpy(&d, base + offset, 4);
    return d;
  };

  // Far: the field reaches the stub, the stub jumps through r11.
  const void* far = reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) ^ (std::uintptr_t{1} << 40));
  generator.FixupJumpDisplacement(base, 10, far, stub);
  EXPECT_EQ(displacementAt(10), 48 - 14);
  const std::vector<std::string> lines = test::DisassembleLines(test::TBytes(stub, stub + 13));
  ASSERT_EQ(lines.size(), 2u);
  char expected[64];
  std::snprintf(expected, sizeof expected, "movabs r11,0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(far)));
  EXPECT_EQ(lines[0], expected);
  EXPECT_EQ(lines[1], "jmp r11");

  EXPECT_EQ(ExecutableCodeAssemblerClass().GetLocalFunctionReservedSpace(), 88);
}

}  // namespace
}  // namespace zt
