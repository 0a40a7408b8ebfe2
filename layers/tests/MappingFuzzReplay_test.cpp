/*
 * Replays the stored corpus through the mapping's fuzz target as a googletest case, expecting an
 * empty result.
 */
#include <gtest/gtest.h>

#include "foundation/tests/support/CorpusReplay.h"
#include "layers/fuzz/MappingFuzzTarget.h"

namespace zt {
namespace {

TEST(MappingFuzzReplay, CorpusRunsCleanly) { EXPECT_EQ(test::ReplayCorpus("layers/fuzz/mapping-corpus", FuzzMapping), ""); }

}  // namespace
}  // namespace zt
