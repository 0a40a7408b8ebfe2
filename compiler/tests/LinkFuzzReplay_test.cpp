/*
 * Feeds the inputs stored in the link corpus folder to the link fuzz target within an ordinary
 * test run.
 */
#include <gtest/gtest.h>

#include "compiler/fuzz/LinkFuzzTarget.h"
#include "foundation/tests/support/CorpusReplay.h"

namespace zt {
namespace {

TEST(LinkFuzzReplay, CorpusRunsCleanly) {
  const auto link = [](const std::uint8_t* data, std::size_t size) { return FuzzCompilerLink(data, size); };
  EXPECT_EQ(test::ReplayCorpus("compiler/fuzz/link-corpus", link), "");
}

}  // namespace
}  // namespace zt
