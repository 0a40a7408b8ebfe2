#pragma once
// Helpers of the Setup program's tests: setup copies made from a tree by the packager, a scratch HOME with its XDG
// folders and a recording "xdg-open" first on PATH, and an answerer for the message boxes the program shows.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "foundation/ProgramVersion.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt::test {

using TFiles = std::map<std::string, std::string>;  // a name ending in "/" is a folder

// The configuration of a small product: its program component goes to the destination.
inline constexpr const char* kProductIni =
    "[Setup]\nProductName=Zentrovarium Test\nRegistryRoot=Software\\Zentrovarium Test\n"
    "DefaultFolder=Zentrovarium Test %d\n[Components]\nProgram=$ProgramFolder\n";

class SetupProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Home() const { return FScratch.Path("home"); }
  std::string Prefix() const { return FScratch.Path("prefix/Zentrovarium Test 6"); }
  std::string Applications() const { return Home() + "/.local/share/applications"; }
  // What the recording xdg-open was given, one line per call.
  std::string Opened() const { return ReadFile(FScratch.Path("opened.log")); }

  // A setup copy: the packager's bundle of Files (with "Setup.ini" := Ini and a licence) appended to a program.
  std::string MakeSetup(const std::string& ini, TFiles files = {},
                        const TProgramVersion& version = TProgramVersion(6, 0, 2));

  TScratchFolder FScratch;
  TScopedEnvironment FEnvironment;
  int FCopies = 0;
};

// Answers every message box that opens while it lives: the next answer in line presses the button with that
// caption (an empty caption, or no answer left, presses the first button). Records each box's text.
class TBoxAnswerer : public QObject {
 public:
  explicit TBoxAnswerer(std::vector<QString> answers = {});
  std::vector<std::string> Shown;

 private:
  void Answer();
  std::deque<QString> FAnswers;
  QTimer FTimer;
};

// Waits up to Seconds until File exists; its content then.
std::string WaitForFile(const std::string& file, int seconds = 10);

}  // namespace zt::test
