/*
 * Replays the gradient corpus through FuzzGradient and expects ReplayCorpus to report nothing.
 */
#include <gtest/gtest.h>

#include "foundation/tests/support/CorpusReplay.h"
#include "layers/fuzz/GradientFuzzTarget.h"

namespace zt {
namespace {

TEST(GradientFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("layers/fuzz/gradient-corpus", FuzzGradient), "");
}

}  // namespace
}  // namespace zt
