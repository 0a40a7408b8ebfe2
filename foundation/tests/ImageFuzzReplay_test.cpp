#include "foundation/fuzz/ImageFuzzTarget.h"

#include "ImageTestTools.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zt {
namespace {

// Every input of the committed corpus goes through the fuzz target once more: what the fuzzer found stays fixed.
TEST(ImageFuzzReplay, CorpusRunsCleanly) {
  const std::filesystem::path corpus = std::filesystem::path(ZT_SOURCE_DIR) / "foundation/fuzz/corpus";
  int inputs = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) {
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(item.path().string());
    EXPECT_EQ(FuzzImageReaders(bytes.data(), bytes.size()), 0) << item.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace zt
