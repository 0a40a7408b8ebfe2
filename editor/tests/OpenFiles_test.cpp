// Opening files by their kind through the shell's OpenFileByType, File > Open and the Open Recent menus, with the
// editor's services installed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include "controls/UIUtilities.h"
#include "document/RenderBackup.h"
#include "document/RenderManager.h"
#include "editor/browser/BrowseForm.h"
#include "editor/files/FileHistory.h"
#include "editor/tests/BrowserFilesFixture.h"
#include "foundation/InitializationManager.h"
#include "foundation/files/Paths.h"
#include "shell/DocumentOpeners.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalOpeners.h"

namespace zt::test {
namespace {

using OpenFiles = EditorWindowFixture;
TUIConfigManager& Settings() { return *UIConfigManager(); }

TEST_F(OpenFiles, EachKindGoesToItsWindow) {
  std::vector<std::string> fractals, edited;
  TRecordingOpener fractalWindows(fractals, "");
  TRecordingOpener editor(edited, "");
  const TScopedDocumentOpener fractalOpener(TFileTypeId::fiFractal, fractalWindows);
  const TScopedDocumentOpener editorOpener(std::nullopt, editor);
  struct TCase {
    const char* Name;
    char Window;  // 'f' fractal window, 'b' browser, 'e' editor
    TFileTypeId Filter;
  };
  const TCase cases[] = {
      {"a.zfr", 'f', {}},
      {"a.zpr", 'b', TFileTypeId::fiParameters},
      {"a.par", 'b', TFileTypeId::fiParameters},
      {"a.zgr", 'b', TFileTypeId::fiGradient},
      {"a.zal", 'b', TFileTypeId::fiGradient},
      {"a.map", 'b', TFileTypeId::fiGradient},
      {"a.zfm", 'e', {}},
      {"a.frm", 'e', {}},
      {"a.zcl", 'e', {}},
      {"a.zxf", 'e', {}},
      {"a.zlb", 'e', {}},
      {"a.zps", 'e', {}},
      {"a.txt", 'e', {}},
      {"a", 'e', {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = WriteFile(c.Name, "");
    fractals.clear();
    edited.clear();
    while (!DocumentList().empty()) delete DocumentList().back();
    OpenFileByType(file);
    EXPECT_EQ(fractals, c.Window == 'f' ? std::vector<std::string>{file} : std::vector<std::string>{});
    EXPECT_EQ(edited, c.Window == 'e' ? std::vector<std::string>{file} : std::vector<std::string>{});
    auto* browser = DocumentList().empty() ? nullptr : dynamic_cast<TBrowseForm*>(DocumentList().back());
    ASSERT_EQ(browser != nullptr, c.Window == 'b');
    if (browser == nullptr) continue;
    EXPECT_EQ(browser->VisibleFiles(), &Kind(c.Filter));
    EXPECT_EQ(browser->ListFileName(), file);
  }

  // A damaged render job backup: the render queue's message reaches the caller, and the queue stays empty.
  InitializeRenderManager();
  const std::string job = WriteFile("damaged.zrj", "not a backup");
  try {
    OpenFileByType(job);
    ADD_FAILURE() << "a damaged backup was taken";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), kCouldNotReadBackup);
  }
  EXPECT_EQ(RenderManager().Count(), 0);
  FreeRenderManager();
  InitializationManager().Clear();  // the queue's start-up job went with it
}

// A FIFO named as a document (mkfifo x.zfr; Zt6 x.zfr) would hold the program in its open for good, with the
// documents it has unsaved: on the command line of a first start and in the hand-over to the running program
// alike, it is refused with a message and the program goes on.
TEST_F(OpenFiles, AFifoNamedAsADocumentIsRefusedAndNothingWaits) {
  InstallFractalOpeners();
  TModalWatcher watcher;
  const std::string fractal = FFolder.path().toStdString() + "/x.zfr";
  const std::string formula = FFolder.path().toStdString() + "/x.zfm";
  for (const std::string& fifo : {fractal, formula}) ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> expected{"Could not open '" + fractal + "'.",
                                          "Cannot open file \"" + formula + "\". Not a regular file."};

  FMain.reset();
  FMain = std::make_unique<TMainForm>(std::vector<std::string>{fractal});
  EXPECT_TRUE(WaitFor([&] { return watcher.Texts.size() >= 1; }));
  FMain->ReceiveCommandLine(FFolder.path().toStdString(), {"x.zfm"});
  EXPECT_TRUE(WaitFor([&] { return watcher.Texts.size() >= 2; }));
  EXPECT_EQ(watcher.Texts, expected);
  // The running program still opens what it is handed next.
  const std::string text = WriteFile("a.zfm", "a {\r\n}\r\n");
  FMain->ReceiveCommandLine(FFolder.path().toStdString(), {"a.zfm"});
  EXPECT_NE(FindEditorWindow(text), nullptr);
  while (!DocumentList().empty()) delete DocumentList().back();
  TShellApplication::Instance()->ResetTerminated();
}

// File > Open, answered as a user would: a filter picked in the box and names typed into the name box.
class FileOpen : public EditorWindowFixture {
 protected:
  void SetUp() override {
    EditorWindowFixture::SetUp();
    FFractalWindows.emplace(TFileTypeId::fiFractal, FRecorder);
    FEditor.emplace(std::nullopt, FRecorder);
    QDir().mkpath(QString::fromStdString(Folder("start")));
    Settings().Folder().SetFolders(TFolderType::foOpen, Folder("start"));
  }
  void TearDown() override {
    FEditor.reset();
    FFractalWindows.reset();
    EditorWindowFixture::TearDown();
  }
  std::string Folder(const std::string& name) const { return FFolder.path().toStdString() + "/" + name; }

  // Shows File > Open of a formula window; Answer gets the dialog.
  void Run(const std::function<void(QFileDialog&)>& answer) {
    TEditForm& window = FormulaWindow("");
    QAction* open = nullptr;
    for (QAction* action : window.MenuBar()->actions().front()->menu()->actions())
      if (action->text() == "&Open...") open = action;
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(AnswerModal<QFileDialog>([&] { open->trigger(); }, answer));
  }
  // The filter box's choice and the names typed, then Enter.
  static void Choose(QFileDialog& dialog, int filter, const QString& names) {
    auto* filters = dialog.findChild<QComboBox*>("fileTypeCombo");
    filters->setCurrentIndex(filter);
    emit filters->activated(filter);
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    name->setText(names);
    QTest::keyClick(name, Qt::Key_Return);
  }

  std::vector<std::string> Opened;
  TRecordingOpener FRecorder{Opened, ""};
  std::optional<TScopedDocumentOpener> FFractalWindows;
  std::optional<TScopedDocumentOpener> FEditor;
};

TEST_F(FileOpen, TheChosenFilesOpenInTheDialogsOrderAndTheFilterAndFolderAreKept) {
  QDir().mkpath(QString::fromStdString(Folder("picked")));
  const std::string c = WriteFile("picked/c.zfm", "");
  const std::string a = WriteFile("picked/a.zfr", "");
  const std::string b = WriteFile("picked/b.zcl", "");
  int lastFilter = 0;
  Run([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Open");
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), Folder("start"));
    const QStringList filters = dialog.nameFilters();
    ASSERT_GT(filters.size(), 2);
    EXPECT_EQ(dialog.selectedNameFilter(), filters.front());
    EXPECT_EQ(filters.back(), "All files (*)");
    lastFilter = static_cast<int>(filters.size()) - 1;
    Choose(dialog, lastFilter, QString::fromStdString("\"" + c + "\" \"" + a + "\" \"" + b + "\""));
  });
  EXPECT_EQ(Opened, (std::vector<std::string>{c, a, b}));
  EXPECT_EQ(Settings().General().OpenFormat(), lastFilter + 1);
  EXPECT_EQ(Settings().Folder().Folders(TFolderType::foOpen), Folder("picked"));

  // Offered again next time; Cancel opens nothing and keeps both.
  Opened.clear();
  Run([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.selectedNameFilter(), dialog.nameFilters().back());
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), Folder("picked"));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(Opened, std::vector<std::string>{});
  EXPECT_EQ(Settings().General().OpenFormat(), lastFilter + 1);

  // Without RememberOpenFolder the open folder stays; the first filter chosen is stored as 1.
  Settings().Folder().SetRememberOpenFolder(false);
  QDir().mkpath(QString::fromStdString(Folder("other")));
  const std::string fractal = WriteFile("other/d.zfr", "");
  Run([&](QFileDialog& dialog) { Choose(dialog, 0, QString::fromStdString(fractal)); });
  EXPECT_EQ(Opened, std::vector<std::string>{fractal});
  EXPECT_EQ(Settings().General().OpenFormat(), 1);
  EXPECT_EQ(Settings().Folder().Folders(TFolderType::foOpen), Folder("picked"));
}

// The Open Recent menus of the document windows over the program's file history.
class OpenRecent : public BrowserFilesFixture {
 protected:
  void SetUp() override {
    BrowserFilesFixture::SetUp();
    FileHistoryManager().Load();  // the fresh settings: an empty history
  }
  static QMenu& RecentMenu(TDocumentForm& window) {
    for (QAction* action : window.MenuBar()->actions().front()->menu()->actions())
      if (action->text() == "Open &Recent" && action->menu() != nullptr) return *action->menu();
    throw std::runtime_error("no Open Recent menu");
  }
  // A file as its item shows it: in portable form, shortened to the menu's width.
  static std::string Shown(const std::string& fileName) {
    return ShortenPathToWidth(EncodeSpecialFolderPath(fileName), 150);
  }
  static std::vector<std::string> Captions(const QMenu& menu) {
    std::vector<std::string> captions;
    for (const QAction* action : menu.actions()) captions.push_back(action->text().toStdString());
    return captions;
  }
};

TEST_F(OpenRecent, FilesAndEntriesAreNumberedUpToTheHistorySizeAndOpenByKind) {
  TEditForm& window = FormulaWindow("");
  TFileHistoryManager& history = FileHistoryManager();
  WriteTestsFormula();
  const std::string sets = Write("sets.zpr", ParameterSet("Spiral"));
  const std::string formulas = Write("c.zfm", "");
  const std::string deep = Write("a folder with a long name/and another one below it/b.zfr", "");
  history.NotifyOpen(Path("d.zfr"), "");
  history.NotifyOpen(formulas, "");
  history.NotifyOpen(deep, "");
  history.NotifyOpen("", "Browser:One");  // a browser window's key
  history.NotifyOpenNew();               // untitled
  history.NotifyOpen(sets, "Spiral");
  history.SetTitle("Golden Spiral");

  // Each change of the history has rebuilt the window's menu.
  QMenu& menu = RecentMenu(window);
  EXPECT_NE(Shown(deep), EncodeSpecialFolderPath(deep));
  EXPECT_EQ(Captions(menu), (std::vector<std::string>{"&1 Golden Spiral", "&2 " + Shown(deep), "&3 " + Shown(formulas),
                                                      "&4 " + Shown(Path("d.zfr"))}));
  EXPECT_EQ(menu.actions()[0]->statusTip().toStdString(),
            "Opens 'Golden Spiral' in '" + EncodeSpecialFolderPath(sets) + "'.");
  EXPECT_EQ(menu.actions()[1]->statusTip().toStdString(), "Opens '" + EncodeSpecialFolderPath(deep) + "'.");

  // "FileHistorySize" 3 numbers the first three with a file; 0 leaves "(Empty)".
  Settings().General().SetFileHistorySize(3);
  history.UpdateMenu(menu);
  EXPECT_EQ(Captions(menu), (std::vector<std::string>{"&1 Golden Spiral", "&2 " + Shown(deep), "&3 " + Shown(formulas)}));
  Settings().General().SetFileHistorySize(0);
  history.UpdateMenu(menu);
  EXPECT_EQ(Captions(menu), std::vector<std::string>{"(Empty)"});
  EXPECT_FALSE(menu.actions()[0]->isEnabled());

  // A file opens by its kind (the formula file in the editor), an entry in a fractal window.
  Settings().General().SetFileHistorySize(9);
  history.UpdateMenu(menu);
  menu.actions()[2]->trigger();
  EXPECT_NE(FindEditorWindow(formulas), nullptr);
  QApplication::processEvents();  // the menu rebuilt meanwhile lets its old items go now
  RecentMenu(window).actions()[1]->trigger();
  ASSERT_EQ(FractalForms().size(), 1u);
  EXPECT_EQ(FractalForms().front()->ParameterFileName(), sets);
  EXPECT_EQ(FractalForms().front()->ParameterEntry(), "Spiral");
}

TEST_F(OpenRecent, AChangeOfTheHistoryRebuildsTheMenuOfEveryDocumentWindow) {
  TEditForm& first = FormulaWindow("");
  TBrowseForm& browser = Browse("", false);
  FileHistoryManager().Load();
  EXPECT_EQ(Captions(RecentMenu(first)), std::vector<std::string>{"(Empty)"});
  EXPECT_EQ(Captions(RecentMenu(browser)), std::vector<std::string>{"(Empty)"});
  const std::string file = Write("e.zfm", "");
  FileHistoryManager().NotifyOpen(file, "");
  for (TDocumentForm* window : {static_cast<TDocumentForm*>(&first), static_cast<TDocumentForm*>(&browser)})
    EXPECT_EQ(Captions(RecentMenu(*window)), std::vector<std::string>{"&1 " + Shown(file)});
}

}  // namespace
}  // namespace zt::test
