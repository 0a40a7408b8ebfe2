#pragma once
// Fresh settings whose formula library server is a local HTTPS server, formula and system folders in a scratch
// folder, the error display and the message boxes recorded, for the tests of the Update Formulas dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "editor/updates/tests/UpdatesTestTools.h"
#include "foundation/ProgramVersion.h"
#include "foundation/TextConversion.h"
#include "foundation/tests/TestEnvironment.h"
#include "shell/ExceptionReport.h"

namespace zt::test {

// Answers every message box that opens: records its text and presses "&No" where there is one (the summary's
// offer to open the log), else its first button.
class TMessageBoxAnswerer {
 public:
  TMessageBoxAnswerer() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Check(); });
    FTimer.start(20);
  }
  std::vector<std::string> Texts;
  // Called with the box's text before it is answered.
  std::function<void(const std::string&)> OnBox;

 private:
  void Check() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    Texts.push_back(box->text().toStdString());
    if (OnBox) OnBox(Texts.back());
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* button : buttons)
      if (button->text() == "&No") return button->click();
    if (!buttons.isEmpty()) buttons.front()->click();
  }
  QTimer FTimer;
};

// Processes events until Done holds or the time runs out; returns Done().
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

inline double TodayNumber() { return std::floor(Now()); }

class UpdateFormulasFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FEnvironment.Set("XDG_CONFIG_HOME", FScratch.Path("config"));
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    TFolderConfiguration& folders = UIConfigManager()->Folder();
    folders.SetFolders(TFolderType::foSystem, FScratch.Path("System/"));
    folders.SetFolders(TFolderType::foFormula, FScratch.Path("Formulas/"));
    folders.SetFolders(TFolderType::foFormulaPublic, FScratch.Path("Formulas/Public/"));
    std::filesystem::create_directories(FScratch.Path("System"));
    UIConfigManager()->General().SetFormulaLibraryServer(FServer.Host());
    UIConfigManager()->General().SetFormulaLibraryCAFile(FServer.CAFile());
    SetExceptionMessageReceiver([this](std::string text) { FErrors.push_back(std::move(text)); });
  }
  void TearDown() override { SetExceptionMessageReceiver(nullptr); }

  // The index names the archives "full.zip", "monthly.zip", "weekly.zip" (each served after Seconds spread over
  // that time when given) and single files below "files/".
  void ServeIndex(double seconds = 0) const {
    const std::string prefix = seconds > 0 ? "/slowly/" + std::to_string(seconds) + "/" : "/";
    FServer.Serve("formuladb-v6.txt", FServer.Url(prefix + "full.zip") + "\n" + FServer.Url(prefix + "monthly.zip") +
                                          "\n" + FServer.Url(prefix + "weekly.zip") + "\n" +
                                          FServer.Url("/files/%s") + "\n");
  }
  // A ZIP archive of (name, text) entries, as the server's file Name.
  void ServeArchive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) const {
    const std::string archive = FScratch.Path("archive.zip");
    std::string script = "import zipfile\nwith zipfile.ZipFile(" + Quoted(archive) + ", 'w') as z:\n";
    for (const auto& [entry, text] : entries)
      script += "  z.writestr(" + PythonText(entry) + ", " + PythonBytes(text) + ", zipfile.ZIP_DEFLATED)\n";
    RunPython(script);
    FServer.Serve(name, ReadFile(archive));
  }

  static double LastUpdate() { return UIConfigManager()->General().LastFormulaUpdate(); }
  static void SetLastUpdate(double value) { UIConfigManager()->General().SetLastFormulaUpdate(value); }

  std::string Public(const std::string& name) const { return FScratch.Path("Formulas/Public/" + name); }
  // The files left in the system folder.
  std::vector<std::string> SystemFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FScratch.Path("System")))
      names.push_back(entry.path().filename().string());
    return names;
  }

  TScratchFolder FScratch;
  TScopedEnvironment FEnvironment;
  TTestHttpsServer FServer{FScratch.Path("server")};
  std::vector<std::string> FErrors;
  TMessageBoxAnswerer FBoxes;
};

}  // namespace zt::test
