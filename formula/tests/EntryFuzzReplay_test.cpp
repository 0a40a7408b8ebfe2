/*
 * Runs FuzzEntryFile over the stored corpus and expects ReplayCorpus to report nothing.
 */
#include <gtest/gtest.h>

#include "formula/fuzz/EntryFuzzTarget.h"
#include "foundation/tests/support/CorpusReplay.h"

namespace zt {
namespace {

TEST(EntryFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("formula/fuzz/corpus", FuzzEntryFile), "");
}

}  // namespace
}  // namespace zt
