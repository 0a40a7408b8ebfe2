#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/tests/TestEnvironment.h"
#include "layers/fuzz/GradientFuzzTarget.h"

namespace zt {
namespace {

// Every input of the committed corpus goes through the fuzz target once more: what the fuzzer found stays fixed.
TEST(GradientFuzzReplay, CorpusRunsCleanly) {
  const std::filesystem::path corpus = std::filesystem::path(ZT_SOURCE_DIR) / "layers/fuzz/gradient-corpus";
  int inputs = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) {
    const std::string bytes = test::ReadFile(item.path().string());
    EXPECT_EQ(FuzzGradient(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0) << item.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace zt
