#include "platform/CrashReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace zt::platform {
namespace {

class ETestFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = std::filesystem::temp_directory_path() / ("zt_crash_" + std::to_string(::getpid()));
    std::filesystem::remove_all(FFolder);
  }
  void TearDown() override {
    SetCrashReportFile("");
    std::filesystem::remove_all(FFolder);
  }
  std::filesystem::path FFolder;
};

TEST_F(CrashReport, AppendsClassMessageAndCallStackToTheChosenFile) {
  const auto file = FFolder / "logs" / "report.log";  // the folder is created on demand
  SetCrashReportFile(file.string());
  EXPECT_EQ(CrashReportFile(), file.string());
  ASSERT_TRUE(WriteCrashReport(ETestFailure("Division went wrong")));
  ASSERT_TRUE(WriteCrashReport(std::logic_error("second")));

  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("Exception: zt::platform::(anonymous namespace)::ETestFailure"), std::string::npos) << text;
  EXPECT_NE(text.find("Message: Division went wrong"), std::string::npos);
  EXPECT_NE(text.find("Message: second"), std::string::npos);
  EXPECT_LT(text.find("Division went wrong"), text.find("second"));
  const auto stack = text.find("Call stack:\n");
  ASSERT_NE(stack, std::string::npos);
  EXPECT_NE(text.find("[0x", stack), std::string::npos);  // at least one frame with its address
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}

TEST_F(CrashReport, DefaultFileLiesInTheStateFolderAndUnwritableFileIsReported) {
  SetCrashReportFile("");
  EXPECT_NE(CrashReportFile().find(std::string("zentrovarium/") + kCrashReportFileName), std::string::npos);
  std::filesystem::create_directories(FFolder);
  SetCrashReportFile(FFolder.string());  // a folder cannot be opened as the report file
  EXPECT_FALSE(WriteCrashReport(std::runtime_error("lost")));
}

}  // namespace
}  // namespace zt::platform
