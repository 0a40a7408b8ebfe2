/*
 * Replays the stored corpus through the fuzz target FuzzReceiveMessages as part of the ordinary
 * unit tests.
 */
#include <gtest/gtest.h>

#include "foundation/tests/support/CorpusReplay.h"
#include "network/fuzz/ReceiveFuzzTarget.h"

namespace zt {
namespace {

TEST(ReceiveFuzzReplay, CommittedCorpusReadsWithoutFaults) {
  EXPECT_EQ(test::ReplayCorpus("network/fuzz/corpus", FuzzReceiveMessages), "");
}

}  // namespace
}  // namespace zt
