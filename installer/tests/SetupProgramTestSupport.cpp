#include "installer/tests/SetupProgramTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "installer/Registry64.h"
#include "installer/tests/InstallerTestTools.h"

namespace zt::test {
namespace {

constexpr int kAnswerIntervalMs = 10;
constexpr const char* kRecordingOpener = "#!/bin/sh\necho \"$@\" >> \"$ZT_TEST_OPENED\"\n";

}  // namespace

void SetupProgramTest::SetUp() {
  FEnvironment.Set("HOME", Home())
      .Set("XDG_CONFIG_HOME", Home() + "/.config")
      .Set("XDG_DATA_HOME", Home() + "/.local/share")
      .Set("ZT_TEST_OPENED", FScratch.Path("opened.log"))
      .Set("PATH", FScratch.Path("bin") + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin"));
  for (const char* folder : {"Desktop", "Documents", ".local/share/applications"})
    std::filesystem::create_directories(Home() + "/" + folder);
  std::filesystem::create_directories(FScratch.Path("prefix"));
  const std::string opener = FScratch.Write("bin/xdg-open", kRecordingOpener);
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  SetMachineSettingsFile(FScratch.Path("machine.settings"));
}

// Runs before the fixture's members are destroyed, so the settings path is dropped while the
// scratch folder still exists.
void SetupProgramTest::TearDown() { SetMachineSettingsFile({}); }

std::string SetupProgramTest::MakeSetup(const std::string& ini, TFiles files, const TProgramVersion& version) {
  const std::string name = "copy" + std::to_string(FCopies++);
  const std::string tree = FScratch.Path(name + "/tree");
  // emplace keeps an entry the caller already passed under this name.
  files.emplace("Setup.ini", ini);
  files.emplace("Setup.lic", "The agreement.");
  for (const auto& [file, text] : files) {
    // For a folder entry the trailing slash makes parent_path the folder itself: "Data/" creates
    // tree/Data, and no file is written.
    std::filesystem::create_directories(std::filesystem::path(tree + "/" + file).parent_path());
    if (!file.ends_with("/")) std::ofstream(tree + "/" + file, std::ios::binary) << text;
  }
  const std::string bundle = FScratch.Path(name + "/bundle");
  const std::string setup = FScratch.Path(name + "/Setup");
  WriteTestBundle(bundle, tree, version);
  std::string output;
  EXPECT_EQ(RunProgram({ZT_BUNDLE_TOOL, "append", ZT_SETUP_STAND_IN, bundle, setup}, &output), 0) << output;
  return setup;
}

TBoxAnswerer::TBoxAnswerer(std::vector<QString> answers) : FAnswers(answers.begin(), answers.end()) {
  connect(&FTimer, &QTimer::timeout, this, &TBoxAnswerer::Answer);
  FTimer.start(kAnswerIntervalMs);
}

void TBoxAnswerer::Answer() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  Shown.push_back(box->text().toStdString());
  const QString answer = FAnswers.empty() ? QString() : FAnswers.front();
  if (!FAnswers.empty()) FAnswers.pop_front();
  QList<QAbstractButton*> buttons = box->buttons();
  // Sorted by position, so an empty answer presses the leftmost button.
  std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
  for (QAbstractButton* button : buttons)
    if (answer.isEmpty() || button->text() == answer) return button->click();
  ADD_FAILURE() << "no button " << answer.toStdString() << " on " << Shown.back();
  // Closes the box all the same; otherwise the code that opened it would stay blocked and the
  // timer would find it again.
  box->done(0);
}

std::string WaitForFile(const std::string& file, int seconds) {
  // Twenty steps of 50 ms make a second, so the default of 10 seconds allows up to 200 looks.
  for (int step = 0; step < seconds * 20 && !std::filesystem::exists(file); ++step)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A writer may still be finishing its line.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return ReadFile(file);
}

}  // namespace zt::test
