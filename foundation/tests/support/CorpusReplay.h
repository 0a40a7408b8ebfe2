#pragma once
// The replay of a fuzz target's committed corpus that the tests of every library share: each input the fuzzer
// once kept goes through the target again, so what it found stays fixed.
//
//   EXPECT_EQ(test::ReplayCorpus("formula/fuzz/corpus", FuzzEntryFile), "");

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zt::test {

using TFuzzTarget = std::function<int(const std::uint8_t* data, std::size_t size)>;

// Runs every file of the corpus folder (a path below the source tree) through Target, in name order. Returns
// empty text when Target returned 0 for every input, otherwise one line per failing input with its return
// value; a missing or empty corpus is a failure too.
std::string ReplayCorpus(const std::string& corpusFolder, const TFuzzTarget& target);

}  // namespace zt::test
