// The committed corpus of the setup data fuzz target, replayed in a child under memory and time limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "installer/fuzz/SetupFuzzTarget.h"
#include "installer/tests/InstallerTestTools.h"

namespace zt {
namespace {

TEST(SetupFuzzReplay, CorpusRunsCleanlyWithinLimits) {
  const std::filesystem::path corpus = std::filesystem::path(ZT_SOURCE_DIR) / "installer/fuzz/corpus";
  std::vector<std::filesystem::path> inputs(std::filesystem::directory_iterator(corpus), {});
  ASSERT_FALSE(inputs.empty());
  std::sort(inputs.begin(), inputs.end());
  EXPECT_EQ(test::RunContained([&] {
              for (const auto& input : inputs) {
                ::alarm(10);
                const std::vector<std::uint8_t> bytes = test::ReadBytes(input.string());
                FuzzSetupData(bytes.data(), bytes.size());
              }
              return 0;
            }),
            0);
}

}  // namespace
}  // namespace zt
