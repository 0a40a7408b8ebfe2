/*
 * Reads each corpus file whole, passes its bytes to the target and gathers the failures as text
 * for a test to compare.
 */
#include "foundation/tests/support/CorpusReplay.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace zt::test {

std::string ReplayCorpus(const std::string& corpusFolder, const TFuzzTarget& target) {
  const std::filesystem::path corpus = std::filesystem::path(ZT_SOURCE_DIR) / corpusFolder;
  std::error_code error;
  // If the folder cannot be opened, the iterator equals the end one and the list stays empty, so
  // error is checked before emptiness.
  std::vector<std::filesystem::path> inputs(std::filesystem::directory_iterator(corpus, error), {});
  if (error) return corpus.string() + ": " + error.message();
  if (inputs.empty()) return corpus.string() + ": no inputs";
  // Directory order is unspecified; sorting keeps the report's order stable.
  std::sort(inputs.begin(), inputs.end());
  std::string problems;
  for (const auto& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int result = target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (result != 0) problems += input.string() + " returned " + std::to_string(result) + "\n";
  }
  return problems;
}

}  // namespace zt::test
