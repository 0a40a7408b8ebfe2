/*
 * Runs FuzzFormulaEntry over the stored formula corpus and expects the replay to report nothing.
 */
#include <gtest/gtest.h>

#include "formula/fuzz/FormulaFuzzTarget.h"
#include "foundation/tests/support/CorpusReplay.h"

namespace zt {
namespace {

TEST(FormulaFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("formula/fuzz/formula-corpus", FuzzFormulaEntry), "");
}

}  // namespace
}  // namespace zt
