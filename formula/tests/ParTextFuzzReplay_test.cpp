/*
 * Runs FuzzParText over the stored parameter text corpus and expects the replay to report nothing.
 */
#include <gtest/gtest.h>

#include "formula/fuzz/ParTextFuzzTarget.h"
#include "foundation/tests/support/CorpusReplay.h"

namespace zt {
namespace {

TEST(ParTextFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("formula/fuzz/partext-corpus", FuzzParText), "");
}

}  // namespace
}  // namespace zt
