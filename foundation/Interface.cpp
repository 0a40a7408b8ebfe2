/*
 * Counts references atomically and deletes the object at zero.
 */
#include "foundation/Interface.h"

namespace zt {

std::int32_t TInterfacedObject::AddRef() { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

std::int32_t TInterfacedObject::Release() {
  const std::int32_t count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  // The local copy stays readable after the delete.
  return count;
}

}  // namespace zt
