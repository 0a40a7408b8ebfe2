/*
 * Replays the stored corpus through the highlighter's fuzz target and expects no failure text
 * back.
 */
#include <gtest/gtest.h>

#include "editor/fuzz/HighlighterFuzzTarget.h"
#include "foundation/tests/support/CorpusReplay.h"

namespace zt {
namespace {

TEST(HighlighterFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("editor/fuzz/corpus", FuzzHighlighter), "");
}

}  // namespace
}  // namespace zt
