#include <gtest/gtest.h>

#include "foundation/tests/support/CorpusReplay.h"
#include "network/fuzz/ServerFuzzTarget.h"

namespace zt {
namespace {

// The connections start strips on threads of their own.
TEST(ServerFuzzReplayThreads, CommittedCorpusIsServedWithoutFaults) {
  EXPECT_EQ(test::ReplayCorpus("network/fuzz/server-corpus", FuzzServerConnection), "");
}

}  // namespace
}  // namespace zt
