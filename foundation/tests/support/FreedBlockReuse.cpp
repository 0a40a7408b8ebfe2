#include "foundation/tests/support/FreedBlockReuse.h"

#include <malloc.h>

#include <cstdlib>

namespace zt::test {

namespace {
// More than the per-thread cache (7 blocks a size) and the fast bins of one size ever hold in these tests.
constexpr int kBlocks = 64;
}  // namespace

void TFreedBlockReuse::Hold(const void* block) {
  // A request of the usable size lands in the block's own size class.
  const std::size_t size = malloc_usable_size(const_cast<void*>(block));
  FHeld.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) FHeld.push_back(std::malloc(size));
}

TFreedBlockReuse::~TFreedBlockReuse() {
  for (void* held : FHeld) std::free(held);
}

}  // namespace zt::test
