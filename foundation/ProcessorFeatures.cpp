/*
 * Reports what the machine offers: a feature byte computed once during static initialisation, and
 * processor and memory figures asked of the system at each call. A failed query yields a fallback,
 * 1 processor or 0 bytes, instead of an error.
 */
#include "foundation/ProcessorFeatures.h"

#include <unistd.h>

#include <cstdio>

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

std::int64_t GetAvailablePhysicalMemory() {
  // MemAvailable counts the page cache the kernel would give up; older kernels lack it.
  if (std::FILE* file = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    // Minus one marks a missing line, so that a reported 0 is still returned as 0.
    long long kibibytes = -1;
    while (std::fgets(line, sizeof line, file))
      if (std::sscanf(line, "MemAvailable: %lld kB", &kibibytes) == 1) break;
    std::fclose(file);
    if (kibibytes >= 0) return static_cast<std::int64_t>(kibibytes) * 1024;
  }
  // Without MemAvailable only free and buffer memory count, both in units of mem_unit bytes.
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  return (static_cast<std::int64_t>(info.freeram) + static_cast<std::int64_t>(info.bufferram)) * info.mem_unit;
}

}  // namespace zt
