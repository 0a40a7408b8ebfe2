#include "foundation/ProcessorFeatures.h"

#include <unistd.h>

#include <sys/sysinfo.h>

namespace zt {

namespace {

std::uint8_t DetectFeatures() {
  std::uint8_t features = kCpuAlwaysSet | kCpuSse2 | kCpuConditionalMove | kCpuRoutineVariants;
  if (__builtin_cpu_supports("sse3")) features |= kCpuSse3;
  return features;
}

const std::uint8_t kFeatures = DetectFeatures();

}  // namespace

std::uint8_t GetCPUFeatures() { return kFeatures; }

int GetProcessorCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

std::int64_t GetTotalPhysicalMemory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  return static_cast<std::int64_t>(info.totalram) * info.mem_unit;
}

}  // namespace zt
