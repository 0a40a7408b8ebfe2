/*
 * Thin wrappers that give generated code plain functions to call for the C library's memmove and
 * the processor's Initialize.
 */
#include "compiler/runtime/GeneralRoutines.h"

#include <cstring>

#include "values/HugeProcessor.h"

namespace zt {

void ZT_MSABI RoutineMemCopy(const void* source, void* dest, std::uint64_t count) {
  std::memmove(dest, source, static_cast<std::size_t>(count));
}

void ZT_MSABI HugeRoutineReset(THugeProcessor* processor) { processor->Initialize(); }

}  // namespace zt
