#pragma once
// What the processor and the machine offer: the feature byte that the code generator and the start-up check
// consult, the processor count and the physical memory. The features are set once at start-up; everything is safe
// to read on any thread.

#include <cstdint>

namespace zt {

// Bits of the processor feature byte. Bits 0 and 1 are always set and mean nothing.
constexpr std::uint8_t kCpuAlwaysSet = 0x03;
constexpr std::uint8_t kCpuSse2 = 0x04;             // SSE2 instructions (required to run at all)
constexpr std::uint8_t kCpuSse3 = 0x08;             // SSE3 instructions, when the processor has them
constexpr std::uint8_t kCpuConditionalMove = 0x10;  // CMOVcc and FCMOVcc
constexpr std::uint8_t kCpuRoutineVariants = 0x20;  // selects variants in the run-time routine table

// 55 (bits 0, 1, 2, 4 and 5: every x86-64 processor has them), plus kCpuSse3 when the processor reports SSE3.
std::uint8_t GetCPUFeatures();
int GetProcessorCount();
std::int64_t GetTotalPhysicalMemory();
// What the system can give without swapping (the kernel's estimate of available memory); read anew at each call.
std::int64_t GetAvailablePhysicalMemory();

}  // namespace zt
