// The committed corpus of the setup data fuzz target, replayed in a child under memory and time limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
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
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
#ifndef __SANITIZE_ADDRESS__
    const rlimit memory{rlim_t{512} << 20, rlim_t{512} << 20};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    for (const auto& input : inputs) {
      ::alarm(10);
      const std::vector<std::uint8_t> bytes = test::ReadBytes(input.string());
      try {
        FuzzSetupData(bytes.data(), bytes.size());
      } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", input.filename().c_str(), error.what());
        ::_exit(1);
      }
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace zt
