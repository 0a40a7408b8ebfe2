/*
 * Runs the program's start from its command line to its exit code and checks which steps happen
 * and in which order. TRecordingHooks replaces the outside parts and writes each call to one list,
 * from which Steps() takes the start-up steps and Opened() the documents and start-up windows.
 * RunProgram goes through the whole start, while Run drives TProgramStart and the messages itself.
 * The application object is shared by all tests, so its terminated state is reset around each. The
 * last two tests cover crash reports and number formats, without the fixture.
 */
#include "shell/Startup.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/settings/UIConfigManager.h"
#include "foundation/NumberRoutines.h"
#include "foundation/ProgramVersion.h"
#include "platform/CrashReport.h"
#include "shell/DocumentOpeners.h"
#include "shell/EditorServices.h"
#include "shell/ExceptionReport.h"
#include "shell/ShellApplication.h"
#include "shell/ShellHooks.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

class Startup : public ::testing::Test {
 protected:
  // A terminated state left by an earlier test would let Run return before its messages were
  // handled.
  void SetUp() override { TShellApplication::Instance()->ResetTerminated(); }
  void TearDown() override { TShellApplication::Instance()->ResetTerminated(); }

  // The recorded start-up steps only.
  std::vector<std::string> Steps() const {
    // Each recorded call is compared with the names of all steps, and matches are kept in the
    // order of the calls. The loop ends at ssServer, so a step added after it would not be seen
    // here.
    std::vector<std::string> steps;
    for (const std::string& call : FHooks.Calls)
      for (int i = 0; i <= static_cast<int>(TStartupStep::ssServer); ++i)
        if (call == test::StartupStepName(static_cast<TStartupStep>(i))) steps.push_back(call);
    return steps;
  }
  // The calls of the recorders, without the steps and the splash.
  std::vector<std::string> Opened() const {
    std::vector<std::string> opened;
    // rfind with position 0 tests whether the call begins with "open ".
    for (const std::string& call : FHooks.Calls)
      if (call.rfind("open ", 0) == 0 || call == "startup action" || call == "welcome dialog") opened.push_back(call);
    return opened;
  }
  // Starts with Arguments and runs the messages until the program ends; the exit code.
  int Run(const std::vector<std::string>& arguments) {
    // The object has to live until the messages have run. When Start returns false the program is
    // already over and no messages are awaited, so the exit code comes from the object and not
    // from the application.
    TProgramStart start(arguments);
    if (!start.Start()) return start.ExitCode();
    EXPECT_TRUE(test::WaitFor([] { return TShellApplication::Instance()->Terminated(); }));
    return TShellApplication::Instance()->ExitCode();
  }

  test::TXdgFolders FFolders;
  test::TRecordingHooks FHooks;
  test::TModalWatcher FWatcher;
};

TEST_F(Startup, DesktopStepsRunInTheirOrderAndTheProgramEndsWithoutADocument) {
  // A depth of 8 bits brings up the color warning, so that this optional step appears in the list
  // too.
  FHooks.ColorDepth = 8;
  EXPECT_EQ(RunProgram({"-x"}), 0);
  EXPECT_EQ(Steps(), (std::vector<std::string>{"settings", "single instance", "first-run", "associations",
                                               "depth warning", "splash", "jobs", "main form", "tools", "loop",
                                               "command line", "start-up action", "Welcome"}));
  EXPECT_NE(std::find(FHooks.Calls.begin(), FHooks.Calls.end(), "instance check after settings"), FHooks.Calls.end());
  for (const char* call : {"auto setup", "check associations", "show splash", "job", "hide splash"})
    EXPECT_NE(std::find(FHooks.Calls.begin(), FHooks.Calls.end(), call), FHooks.Calls.end()) << call;
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{kColorDepthWarning});
  EXPECT_EQ(Opened(), (std::vector<std::string>{"startup action", "welcome dialog"}));
  // The recent documents are read among the start-up jobs and written last.
  const auto at = [this](const char* call) { return std::find(FHooks.Calls.begin(), FHooks.Calls.end(), call); };
  EXPECT_LT(at("jobs"), at("start file history"));
  EXPECT_LT(at("start file history"), at("main form"));
  EXPECT_EQ(FHooks.Calls.back(), "save file history");
}

// The server reads the sections the calculation reads besides its own, and leaves the desktop's settings as they were.
TEST_F(Startup, ServerLoadsTheCalculationsSectionsRunsTheJobsAndTheServer) {
  // The opposite of the current value is saved for the desktop. If the server showed the default
  // instead of reading the desktop's section, the check below would notice.
  const bool unread = !MakeConfigManager<TUIConfigManager>(TProgramInformation({}))->General().ShowToolbar();
  {
    const auto desktop = MakeConfigManager<TUIConfigManager>(TProgramInformation({}));
    desktop->General().SetShowToolbar(unread);
    desktop->Save();
    // With "/server" the manager works on the server's settings, so the port is stored apart from
    // the toolbar option.
    const auto server = MakeConfigManager<TUIConfigManager>(TProgramInformation({"/server"}));
    server->Server().SetPort(1234);
    server->Save();
  }
  for (const char* option : {"/server", "--server"}) {
    FHooks.Calls.clear();
    EXPECT_EQ(RunProgram({option}), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"settings", "single instance", "jobs", "server"})) << option;
    EXPECT_EQ(UIConfigManager()->Server().Port(), 1234);
    EXPECT_EQ(UIConfigManager()->General().ShowToolbar(), unread);  // as the desktop saved it
    EXPECT_EQ(std::count(FHooks.Calls.begin(), FHooks.Calls.end(), "start file history"), 0) << option;
  }
  EXPECT_TRUE(FWatcher.Texts.empty());

  // Without a registered server window there is nothing to run, and the program ends with 1.
  Register<IServerWindow>(nullptr);
  EXPECT_EQ(RunProgram({"/server"}), 1);
}

TEST_F(Startup, SecondInstanceEndsBeforeAnyWindow) {
  // The exit code of the instance check becomes that of the program, for a successful hand-over
  // (0) as for a failed one (1), and no later step may run.
  for (const int exitCode : {0, 1}) {
    FHooks.Calls.clear();
    FHooks.InstanceExitCode = exitCode;
    EXPECT_EQ(RunProgram({"a.zfr"}), exitCode);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"settings", "single instance"}));
  }
}

TEST_F(Startup, CommandLinesOpenDocumentsOrRunTheStartupAction) {
  // Relative names are expected as full paths from the current folder, while "/server" in second
  // place is already absolute and stays as it is.
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::string> Opened;
  };
  const Case cases[] = {
      {{}, {"startup action"}},
      {{""}, {"startup action"}},
      {{"-x"}, {"startup action"}},
      {{"/tmp/some/a.zfr"}, {"open fractal /tmp/some/a.zfr"}},
      {{"rel.zfr"}, {"open fractal " + here + "/rel.zfr"}},
      {{"-x", "set.zpr", "f.zfm"}, {"open parameters " + here + "/set.zpr", "open editor " + here + "/f.zfm"}},
      // Only the first parameter can switch to the server; later it names a document.
      {{"a.zfr", "/server"}, {"open fractal " + here + "/a.zfr", "open editor /server"}},
  };
  // Without these windows no welcome dialog is recorded, so the cases list only documents and the
  // start-up action.
  Register<IAboutWindows>(nullptr);
  for (const Case& c : cases) {
    FHooks.Calls.clear();
    // Every run ends by terminating the application, so the next case needs a fresh state.
    TShellApplication::Instance()->ResetTerminated();
    EXPECT_EQ(Run(c.Arguments), 0);
    EXPECT_EQ(Opened(), c.Opened) << ::testing::PrintToString(c.Arguments);
  }
  EXPECT_TRUE(FWatcher.Texts.empty());
}

TEST_F(Startup, ExceptionAtTheFirstFileSkipsTheRestTheStartupActionAndWelcome) {
  FHooks.FailingFile = "/tmp/bad.zfr";
  // The exception ends the opening of files but is no failure of the program: the exit code stays
  // 0, and the second file is not tried.
  EXPECT_EQ(Run({"/tmp/bad.zfr", "/tmp/good.zfr"}), 0);
  EXPECT_EQ(Opened(), std::vector<std::string>{"open fractal /tmp/bad.zfr"});
  // The box was shown before the program ended.
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{"Cannot read /tmp/bad.zfr."});
}

TEST_F(Startup, ADocumentWithoutOpenerIsReported) {
  // The .zfm file goes to this opener; without one, the user gets a message instead of silence.
  SetOtherDocumentOpener(nullptr);
  EXPECT_EQ(Run({"/tmp/f.zfm"}), 0);
  ASSERT_EQ(FWatcher.Texts.size(), 1u);
  EXPECT_EQ(FWatcher.Texts[0], "Cannot open '/tmp/f.zfm': documents of this kind cannot be opened in this version.");
}

TEST(StartupDeathTest, AnExceptionThatEndsTheProgramLeavesACrashReport) {
  // The fast style forks at this point, so the child writes the very file that the parent reads
  // afterwards. The threadsafe style would run the test again from its beginning in a new process.
  GTEST_FLAG_SET(death_test_style, "fast");
  const test::TXdgFolders folders;
  const std::string file = folders.Path() + "/crash.log";
  EXPECT_DEATH(
      {
        platform::SetCrashReportFile(file);
        PrepareProcess();
        try {
          // terminate is called inside the handler, where the exception is still the current one
          // and its message can be read for the report.
          throw std::runtime_error("Nobody caught this");
        } catch (...) {
          std::terminate();
        }
      },
      "");
  std::ifstream in(file);
  std::stringstream report;
  report << in.rdbuf();
  // Position 0 means that the report begins with the preface.
  EXPECT_EQ(report.str().find(kBugReportPreface), 0u) << report.str();
  EXPECT_NE(report.str().find("Message: Nobody caught this"), std::string::npos);
}

TEST(StartupLocale, NumbersKeepThePointUnderACommaLocale) {
  const test::TXdgFolders folders;
  const std::string locales = folders.Path() + "/locales";
  std::filesystem::create_directories(locales);
  const std::string command = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1";
  // The locale is built in the temporary folder, so the test does not depend on the locales
  // installed; LOCPATH then makes the C library look there.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a comma locale here";
  ::setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1,5");  // the comma locale is in force

  // The comma locale must already be in force here, since the test shows that this call brings the
  // point back for the C library and for Qt.
  PrepareApplication();
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1.5");
  EXPECT_EQ(QLocale().toString(1.5), "1.5");
  // The point inside the number must not be taken for the full stop at the end: "2.25" becomes
  // "2.25.".
  EXPECT_EQ(WithOneFullStop(QLocale().toString(2.25).toStdString()), "2.25.");
  {
    auto manager = MakeConfigManager<TUIConfigManager>(TProgramInformation({}));
    // A fraction is needed here: 72.5 returns unchanged only if writing and reading use the same
    // decimal sign.
    manager->Fractal().SetDefaultResolution(72.5);
    manager->Save();
    auto reread = MakeConfigManager<TUIConfigManager>(TProgramInformation({}));
    reread->Load();
    EXPECT_EQ(reread->Fractal().DefaultResolution(), 72.5);
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
}

}  // namespace
}  // namespace zt
