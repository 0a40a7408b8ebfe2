/*
 * Replays the stored corpus through the section fuzz target and expects an empty result text.
 */
#include <gtest/gtest.h>

#include "foundation/tests/support/CorpusReplay.h"
#include "layers/fuzz/SectionFuzzTarget.h"

namespace zt {
namespace {

TEST(SectionFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("layers/fuzz/corpus", FuzzLayerSections), "");
}

}  // namespace
}  // namespace zt
