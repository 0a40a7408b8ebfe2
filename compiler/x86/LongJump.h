#pragma once
// Resolving the 32-bit displacement of a jump or call in finished code. A target within reach gets a direct
// displacement; a farther one goes through a 16-byte stub (mov r11, target; jmp r11) in space the caller set
// aside behind the code.

#include <cstdint>

namespace zt {

inline constexpr std::int32_t kLongJumpFixupSize = 16;

// Writes the displacement of the 32-bit field at BasePtr + Offset so that it leads to JumpPtr: directly when
// the distance from the field's end fits, else through a stub written at LongFixupSpace.
void FixupJumpDisplacement(std::uint8_t* basePtr, std::int32_t offset, const void* jumpPtr,
                           std::uint8_t* longFixupSpace);

}  // namespace zt
