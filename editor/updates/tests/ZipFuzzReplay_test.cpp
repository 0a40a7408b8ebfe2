#include <gtest/gtest.h>

#include "editor/updates/fuzz/ZipFuzzTarget.h"
#include "foundation/tests/support/CorpusReplay.h"

namespace zt {
namespace {

TEST(ZipFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("editor/updates/fuzz/corpus", FuzzZipReader), "");
}

}  // namespace
}  // namespace zt
