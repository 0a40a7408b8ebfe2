#pragma once
// Formula editor windows over fresh settings, with the main form (its merged menus bring F1 and the File commands),
// the editor's services registered with the shell, the real file history and clipboard service, and files in a
// temporary folder. Message boxes and file dialogs are answered by each test itself.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "controls/widgets/AdvToolBar.h"
#include "controls/settings/UIConfigManager.h"
#include "document/PreviewCache.h"
#include "editor/EditorServices.h"
#include "editor/formulaeditor/FormEditor.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "foundation/ProgramVersion.h"
#include "shell/EditorServices.h"
#include "shell/MainForm.h"
#include "shell/ShellApplication.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::test {

class EditorWindowFixture : public ::testing::Test {
 protected:
  static constexpr int kPrompt = static_cast<int>(TSaveToFileOption::sfPromptForName);
  static constexpr int kCopy = static_cast<int>(TSaveToFileOption::sfSaveAsCopy);

  void SetUp() override {
    TShellApplication::Instance()->ResetTerminated();
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    FHooks = std::make_unique<TRecordingHooks>();
    // The program's preview caches, opened at once (the program opens them among its start-up jobs); the browsers'
    // preview threads use them.
    InitializePreviewManager();
    for (const std::int32_t density : TMultiPreviewManager::kDensities) PreviewManager().Manager(density).Initialize();
    InstallEditorServices();
    FMain = std::make_unique<TMainForm>(std::vector<std::string>{"-x"});
    QApplication::processEvents();
  }
  void TearDown() override {
    while (!DocumentList().empty()) delete DocumentList().back();
    FMain.reset();
    // The browsers' threads that still end go with the caches, before the settings they follow are replaced.
    FreePreviewManager();
    FHooks.reset();
    TShellApplication::Instance()->ResetTerminated();
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = FFolder.path().toStdString() + "/" + name;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }
  static std::string ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
  }
  static const TFileType& Kind(TFileTypeId id) { return FileTypeList().FileTypes(id); }
  // A document window's tool bar in its large style: every button shows its picture alone, the groups' captions
  // lie under their controls, and only those named Shown are in sight.
  static void ExpectToolBarPictures(TAdvToolBar& bar, const std::vector<std::string>& shown) {
    bar.SetStyle(TAdvToolBarStyle::tbsLargeIconsWithText);
    std::vector<std::string> captions;
    for (int i = 0; i < bar.Count(); ++i) {
      const QLabel& caption = bar.Items(i).Caption();
      if (caption.isVisible()) captions.push_back(caption.text().toStdString());
      for (QWidget* control : bar.Items(i).Controls()) {
        EXPECT_LE(control->geometry().bottom(), caption.y()) << caption.text().toStdString();
        if (const auto* button = dynamic_cast<const QToolButton*>(control)) {
          EXPECT_FALSE(button->icon().isNull()) << caption.text().toStdString();
          EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << caption.text().toStdString();
        }
      }
    }
    EXPECT_EQ(captions, shown);
  }
  // Saves with Options through the save dialog, answered with FileName.
  static void SaveAs(TEditForm& form, const std::string& fileName, TSaveToFileOptions options) {
    bool saved = false;
    const bool answered = AnswerModal<QFileDialog>([&] { saved = form.SaveDocument(options | kPrompt); },
                                                   [&](QFileDialog& dialog) {
                                                     // Typed, as a user would. The old name stays selected in
                                                     // the list, and wins over the typed one, unless the name
                                                     // field has the focus, which a slow start gives it late.
                                                     dialog.findChild<QAbstractItemView*>("listView")->clearSelection();
                                                     dialog.findChild<QLineEdit*>("fileNameEdit")
                                                         ->setText(QString::fromStdString(fileName));
                                                     static_cast<QDialog&>(dialog).accept();
                                                   });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(saved);
  }
  // Active for the widgets and focused for the keys.
  static void Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(WaitFor([&] {
      return QApplication::activeWindow() == &window && QGuiApplication::focusWindow() == window.windowHandle();
    }));
  }
  // A new formula window holding Text, active and with the focus in the text.
  static TEditForm& FormulaWindow(const char* text) {
    TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
    Activate(*form);
    form->Edit().setPlainText(QString::fromUtf8(text));
    return *form;
  }
  // Three entries: "first" on line 1, "Second" on line 5 and the class "Shape" on line 25.
  static std::string ClassLibraryText() {
    std::string text = "first {\r\n}\r\n\r\n\r\nSecond {\r\n";
    for (int i = 0; i < 18; ++i) text += "  ; line\r\n";
    text += "}\r\nShape {\r\n  int x\r\n}\r\n";
    for (int i = 0; i < 30; ++i) text += "\r\n";
    return text;
  }

  QTemporaryDir FFolder;
  TXdgFolders FXdg;
  std::unique_ptr<TRecordingHooks> FHooks;
  std::unique_ptr<TMainForm> FMain;
};

}  // namespace zt::test
