/*
 * Checks what becomes of an exception: a quiet one shows nothing, a plain runtime error becomes a
 * message box text, and a defect also adds an entry to the crash report file. Texts travel through
 * the event loop to the current main form, here a recording one, so the tests first raise or
 * report, then run Deliver, and only then look at what was shown. The fixture keeps the report
 * file in its own folder, which lets the tests count entries from zero.
 */
#include "shell/ExceptionReport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "formula/language/CompilerTypes.h"
#include "foundation/AbortException.h"
#include "foundation/threads/ReportException.h"
#include "platform/CrashReport.h"
#include "platform/GeneratedCode.h"
#include "shell/MainForm.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

// A report file that does not exist gives an empty string, so Reports() then counts 0 and needs no
// check of its own.
std::string ReadReport() {
  std::ifstream in(platform::CrashReportFile());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records the texts it is given to show and the thread it shows them on.
class TRecordingMainForm : public TCustomMainForm {
 public:
  std::vector<std::string> Shown;
  bool OnMainThread = true;

 protected:
  void ShowExceptionMessage(const std::string& text) override {
    Shown.push_back(text);
    // Once false it stays false: a single text shown on another thread is not hidden by later ones
    // on the main thread.
    OnMainThread = OnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
  }
};

class ExceptionReport : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetCrashReportFile(FFolders.Path() + "/crash.log"); }
  void TearDown() override { platform::SetCrashReportFile(""); }
  std::size_t Reports() {
    const std::string text = ReadReport();
    std::size_t count = 0;
    // The search resumes one character after the last hit, so two reports in the file give 2.
    for (auto at = text.find("==== Crash report"); at != std::string::npos; at = text.find("==== Crash report", at + 1))
      ++count;
    return count;
  }
  void Deliver() { QCoreApplication::processEvents(); }

  test::TXdgFolders FFolders;
  TRecordingMainForm FForm;
};

TEST_F(ExceptionReport, MessagesEndInExactlyOneFullStop) {
  // A run of stops shrinks to one ("abc..." to "abc."), a missing one is added, and an empty text
  // becomes "." alone.
  for (const auto& [text, shown] : {std::pair{"abc...", "abc."}, {"abc", "abc."}, {"abc.", "abc."}, {"", "."}})
    EXPECT_EQ(WithOneFullStop(text), shown) << text;
  // The exception is destroyed at the end of this statement, before Deliver shows its text, so the
  // text has to be taken during the call.
  HandleException(std::make_unique<std::runtime_error>("File not found...").get());
  Deliver();
  EXPECT_EQ(FForm.Shown, std::vector<std::string>{"File not found."});
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(ExceptionReport, DefectsGoToTheCrashReportAndOneBoxNamesIt) {
  struct Case {
    std::exception_ptr Exception;
    TExceptionKind Kind;
  };
  const Case cases[] = {
      {std::make_exception_ptr(EAbortException("quiet")), TExceptionKind::ekSilent},
      {std::make_exception_ptr(std::runtime_error("plain")), TExceptionKind::ekMessage},
      {std::make_exception_ptr(std::logic_error("broken")), TExceptionKind::ekDefect},
      {std::make_exception_ptr(std::out_of_range("index")), TExceptionKind::ekDefect},
      {std::make_exception_ptr(std::bad_alloc()), TExceptionKind::ekDefect},
      {std::make_exception_ptr(EInternalCompilerError("tree")), TExceptionKind::ekDefect},
      {std::make_exception_ptr(platform::EAccessViolation(nullptr, nullptr, false)), TExceptionKind::ekDefect},
      {std::make_exception_ptr(platform::EStackOverflow()), TExceptionKind::ekDefect},
  };
  for (const Case& c : cases) {
    try {
      // Rethrowing brings back the concrete type behind a std::exception reference, which is what
      // ClassifyException is given.
      std::rethrow_exception(c.Exception);
    } catch (const std::exception& e) {
      EXPECT_EQ(ClassifyException(&e), c.Kind) << e.what();
    }
  }
  // With no std::exception to look at, the answer is a defect.
  EXPECT_EQ(ClassifyException(nullptr), TExceptionKind::ekDefect);

  try {
    throw EAbortException("quiet");
  } catch (...) {
    HandleCurrentException();
  }
  Deliver();
  EXPECT_TRUE(FForm.Shown.empty());
  EXPECT_EQ(Reports(), 0u);

  try {
    throw std::logic_error("broken invariant");
  } catch (...) {
    HandleCurrentException();
  }
  try {
    // An int has no what() text, yet it too must end in a report and a box.
    throw 42;
  } catch (...) {
    HandleCurrentException();
  }
  Deliver();
  EXPECT_EQ(Reports(), 2u);
  const std::string report = ReadReport();
  // The preface stands at the very start, with both reports after it.
  EXPECT_EQ(report.find(kBugReportPreface), 0u);
  EXPECT_NE(report.find("Message: broken invariant"), std::string::npos);
  ASSERT_EQ(FForm.Shown.size(), 2u);
  EXPECT_NE(FForm.Shown[0].find(platform::CrashReportFile()), std::string::npos) << FForm.Shown[0];
}

TEST_F(ExceptionReport, WorkerThreadExceptionIsShownOnceOnTheMainThread) {
  std::thread worker([] { ReportException(std::runtime_error("The server went away")); });
  // After the join the report call has surely returned, so an empty Shown means the text is
  // waiting.
  worker.join();
  EXPECT_TRUE(FForm.Shown.empty());  // not before the main thread's event loop runs
  Deliver();
  EXPECT_EQ(FForm.Shown, std::vector<std::string>{"The server went away."});
  EXPECT_TRUE(FForm.OnMainThread);
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(ExceptionReport, WhatLeavesAnEventHandlerBecomesOneBox) {
  class TThrowing : public QObject {
   protected:
    bool event(QEvent* event) override {
      if (event->type() == QEvent::User) throw std::runtime_error("Handler failed");
      return QObject::event(event);
    }
  } throwing;
  QEvent event(QEvent::User);
  // sendEvent runs the handler directly, so the test gets past this line only if the exception is
  // caught inside the call.
  QCoreApplication::sendEvent(&throwing, &event);
  Deliver();
  EXPECT_EQ(FForm.Shown, std::vector<std::string>{"Handler failed."});
}

TEST_F(ExceptionReport, TextsPostedForAFormThatIsGoneAreDropped) {
  auto form = std::make_unique<TRecordingMainForm>();
  std::thread worker([] { ReportException(std::runtime_error("late")); });
  // The text is posted while the second form still exists; resetting it before the join could let
  // the post come too late to test the drop.
  worker.join();
  form.reset();  // its receiver goes with it; FForm's was replaced by it
  Deliver();
  EXPECT_TRUE(FForm.Shown.empty());
}

}  // namespace
}  // namespace zt
