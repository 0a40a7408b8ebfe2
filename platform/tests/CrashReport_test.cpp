#include "platform/CrashReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/GeneratedCode.h"
#include "platform/tests/ChildProcess.h"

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
  ASSERT_TRUE(WriteCrashReport(std::logic_error("second"), "Steps to reproduce, please.\r\n\r\n"));

  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("Exception: zt::platform::(anonymous namespace)::ETestFailure"), std::string::npos) << text;
  EXPECT_NE(text.find("Message: Division went wrong"), std::string::npos);
  EXPECT_NE(text.find("Message: second"), std::string::npos);
  EXPECT_LT(text.find("Division went wrong"), text.find("second"));
  // A preface opens its report, before the header.
  EXPECT_LT(text.find("Division went wrong"), text.find("Steps to reproduce, please.\r\n\r\n==== Crash report"));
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

// A write to address 0 that the undefined-behaviour checks cannot see coming.
void WriteToAddressZero() { asm volatile("movl $1, 0" : : : "memory"); }

// Runs Body in a child that reports fatal signals to File; returns the signal that ended the child (0 when it
// exited).
int SignalEndingChild(const std::filesystem::path& file, const std::function<void()>& body) {
  const pid_t child = test::StartChild([&] {
    SetCrashReportFile(file.string());
    InstallFatalSignalReport();
    body();
    return 0;
  });
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) return 0;
  return WTERMSIG(status);
}

// Reports are written wherever the program runs, also as root: never through a link at the report's name, and
// only in a folder of the user's own that nobody else may write to.
TEST_F(CrashReport, NeverWritesThroughAPlantedLinkNorIntoAFolderOthersControl) {
  std::filesystem::create_directories(FFolder);
  const auto victim = FFolder / "victim.txt";
  std::ofstream(victim) << "keep";
  const auto linked = FFolder / "linked";
  std::filesystem::create_directories(linked);
  std::filesystem::create_symlink(victim, linked / kCrashReportFileName);
  const auto open = FFolder / "open";
  std::filesystem::create_directories(open);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  for (const auto& file : {linked / kCrashReportFileName, open / kCrashReportFileName}) {
    SCOPED_TRACE(file.string());
    SetCrashReportFile(file.string());
    EXPECT_FALSE(WriteCrashReport(std::runtime_error("to the standard error output")));
  }
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_FALSE(std::filesystem::exists(open / kCrashReportFileName));
  // A shared folder with the sticky bit, as the temporary folder: a file of the user's own is written, one that
  // another user made first at the name is not.
  const auto shared = FFolder / "shared";
  std::filesystem::create_directories(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  SetCrashReportFile((shared / kCrashReportFileName).string());
  EXPECT_TRUE(WriteCrashReport(std::runtime_error("in the shared folder")));
  if (::geteuid() == 0) {
    const auto foreign = shared / "foreign.log";
    std::ofstream(foreign) << "another user's";
    ASSERT_EQ(::chown(foreign.c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser), 0);
    SetCrashReportFile(foreign.string());
    EXPECT_FALSE(WriteCrashReport(std::runtime_error("to the standard error output")));
    EXPECT_EQ(ReadFile(foreign), "another user's");
  }

  // With no home known the report goes to a folder of the user's own in the temporary folder; one that another
  // user made there first, with a link in it, is not written into.
  const auto temporary = FFolder / "tmp";
  const auto squatted = temporary / ("zentrovarium-" + std::to_string(::geteuid()));
  std::filesystem::create_directories(squatted);
  std::filesystem::create_symlink(victim, squatted / kCrashReportFileName);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(squatted.c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser), 0);
  }
  const int result = test::RunInChild([&] {
    ::unsetenv("HOME");
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("TMPDIR", temporary.c_str(), 1);
    SetCrashReportFile("");
    if (CrashReportFile() != (squatted / kCrashReportFileName).string()) return 1;
    return WriteCrashReport(std::runtime_error("root's report")) ? 2 : 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile(victim), "keep");
  // A fatal signal's report takes the same care.
  EXPECT_NE(SignalEndingChild(squatted / kCrashReportFileName, [] { std::abort(); }), 0);
  EXPECT_EQ(ReadFile(victim), "keep");
}

TEST_F(CrashReport, FatalSignalsAreReportedAndStillEndTheProcess) {
  struct TCase {
    const char* Name;
    std::function<void()> Body;
    const char* Signal;
  };
  const TCase cases[] = {
      {"write through nil", WriteToAddressZero, "Signal: SIGSEGV (11), code 1, address 0x0"},
      {"abort", [] { std::abort(); }, "Signal: SIGABRT (6)"},
      // The handler of generated code passes on what is not its own.
      {"fault outside generated code",
       [] {
         PrepareThreadForGeneratedCode();
         WriteToAddressZero();
       },
       "Signal: SIGSEGV (11)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto file = FFolder / "signals" / "report.log";
    std::filesystem::remove(file);
    // The earlier handling still runs: the default action, or the sanitizer's report and abort.
    EXPECT_NE(SignalEndingChild(file, c.Body), 0);
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("==== Crash report, 20"), std::string::npos) << text;
    EXPECT_NE(text.find(c.Signal), std::string::npos) << text;
    const auto stack = text.find("Call stack:\n");
    ASSERT_NE(stack, std::string::npos);
    EXPECT_NE(text.find("[0x", stack), std::string::npos);
    // One report only, even when the earlier handling aborts afterwards.
    EXPECT_EQ(text.find("==== Crash report", stack), std::string::npos);
  }
}

}  // namespace
}  // namespace zt::platform
