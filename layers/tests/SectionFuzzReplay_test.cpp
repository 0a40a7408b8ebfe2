#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/tests/TestEnvironment.h"
#include "layers/fuzz/SectionFuzzTarget.h"

namespace zt {
namespace {

// Every input of the committed corpus goes through the section fuzz target once more: what the fuzzer found stays
// fixed.
TEST(SectionFuzzReplay, CorpusRunsCleanly) {
  const std::filesystem::path corpus = std::filesystem::path(ZT_SOURCE_DIR) / "layers/fuzz/corpus";
  int inputs = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) {
    const std::string text = test::ReadFile(item.path().string());
    EXPECT_EQ(FuzzLayerSections(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0) << item.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace zt
