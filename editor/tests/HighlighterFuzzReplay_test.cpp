#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "editor/fuzz/HighlighterFuzzTarget.h"

namespace zt {
namespace {

// Every input of the committed corpus goes through the fuzz target once more: what the fuzzer found stays fixed.
TEST(HighlighterFuzzReplay, CorpusRunsCleanly) {
  const std::filesystem::path corpus = std::filesystem::path(ZT_SOURCE_DIR) / "editor/fuzz/corpus";
  int inputs = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) {
    std::ifstream file(item.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(FuzzHighlighter(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0) << item.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace zt
