#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "compiler/fuzz/LinkFuzzTarget.h"
#include "formula/tests/TestFiles.h"

namespace zt {
namespace {

// Every input of the committed corpus goes through the link fuzz target once more: what the fuzzer found stays
// fixed.
TEST(LinkFuzzReplay, CorpusRunsCleanly) {
  const std::filesystem::path corpus = std::filesystem::path(ZT_SOURCE_DIR) / "compiler/fuzz/link-corpus";
  int inputs = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) {
    const std::string text = test::ReadFile(item.path().string());
    EXPECT_EQ(FuzzCompilerLink(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0) << item.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace zt
