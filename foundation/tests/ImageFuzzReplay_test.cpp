#include "foundation/fuzz/ImageFuzzTarget.h"

#include "ImageTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace zt {
namespace {

// Every input of the committed corpus goes through the fuzz target once more, each within time and memory
// limits: what the fuzzer found stays fixed, and a few bytes never cost gigabytes or minutes.
TEST(ImageFuzzReplay, CorpusRunsCleanlyWithinLimits) {
  const std::filesystem::path corpus = std::filesystem::path(ZT_SOURCE_DIR) / "foundation/fuzz/corpus";
  std::vector<std::filesystem::path> inputs(std::filesystem::directory_iterator(corpus), {});
  ASSERT_FALSE(inputs.empty());
  std::sort(inputs.begin(), inputs.end());
  const std::string problem = test::ReadWithinLimits(inputs.size(), [&](std::size_t i) {
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(inputs[i].string());
    FuzzImageReaders(bytes.data(), bytes.size());
  });
  EXPECT_EQ(problem, "") << "inputs in name order";
}

}  // namespace
}  // namespace zt
