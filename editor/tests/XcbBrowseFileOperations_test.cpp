// The browser's Rename, Delete and New commands on a real X server (Xvfb with the xcb platform, with and without a
// window manager, at 96 DPI and at 144 DPI with Qt's scaling), driven by xdotool: F2 and typed names in the list and
// the tree, the questions answered by clicks on their buttons, the Del key, and New from the pop-up menu. Skipped
// elsewhere.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <filesystem>
#include <fstream>

#include "controls/tests/XcbInput.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseViews.h"
#include "editor/tests/EditorWindowFixture.h"

namespace zt {
namespace {

using namespace zt::testing;
namespace fs = std::filesystem;

// Answers the next message box with a real click on its button Caption (without '&') once it shows, keeping the
// box's text.
class TBoxClicker {
 public:
  explicit TBoxClicker(const QString& caption) : FCaption(caption) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Check(); });
    FTimer.start(100);
  }
  std::vector<std::string> Texts;

 private:
  void Check() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box == FAnswered) return;
    for (QAbstractButton* button : box->buttons())
      if (button->text().remove('&') == FCaption) {
        FAnswered = box;
        Texts.push_back(box->text().toStdString());
        QTest::qWait(InputSettleMs);
        SaveScreenshot(*box, "browser-question");
        Click(ScreenPoint(*button, button->rect().center()));
        return;
      }
  }
  QString FCaption;
  QTimer FTimer;
  QPointer<QMessageBox> FAnswered;
};

class XcbBrowseFileOperations : public test::EditorWindowFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    EditorWindowFixture::SetUp();
    FRoot = FFolder.path().toStdString() + "/Parameters";
    fs::create_directories(FRoot + "/Sub");
    for (const char* name : {"a.zpr", "b.zpr"}) std::ofstream(FRoot + "/" + name) << name;
    UIConfigManager()->Folder().SetFolders(TFolderType::foParameters, FRoot);
  }
  static bool Ready(QWidget& form) { return ShowActive(form, QRect(60, 60, 700, 500)); }
  static QAbstractItemView& ListView(TBrowseForm& form) { return static_cast<QAbstractItemView&>(form.List()); }
  static void ClickRow(TBrowseForm& form, int row, int button = 1) {
    QAbstractItemView& view = ListView(form);
    Click(ScreenPoint(*view.viewport(), view.visualRect(view.model()->index(row, 0)).center()), button);
  }
  static std::vector<std::string> Captions(const TBrowseForm& form) {
    std::vector<std::string> captions;
    for (int row = 0; row < form.ListItems().Count(); ++row)
      captions.push_back(form.ListItems().Items(row).Caption().toStdString());
    return captions;
  }
  // Types Text over the label being edited and ends the edit with Return.
  static void TypeLabel(TBrowseForm& form, const QString& text) {
    ASSERT_TRUE(QTest::qWaitFor([&form] { return form.EditingLabel(); }, 3000));
    SaveScreenshot(form, "browser-label-editor");
    Keys({"ctrl+a"});
    XdoTool({"type", "--delay", "20", text});
    Keys({"Return"});
  }

  std::string FRoot;
};

TEST_F(XcbBrowseFileOperations, RenameDeleteAndNewWithRealInput) {
  TBrowseForm* form = ShowBrowser();
  form->SetVisibleFiles(nullptr);
  form->SetVisibleFiles(&Kind(TFileTypeId::fiParameters));
  form->SetLibraryOnly(true);
  form->SetLocation(FRoot);
  ASSERT_TRUE(Ready(*form));
  form->SetViewStyle(TBrowseViewStyle::bvReport);
  ASSERT_EQ(Captions(*form), (std::vector<std::string>{"Sub", "a.zpr", "b.zpr"}));

  // F2 on a.zpr, "c.txt" typed: the question's No keeps the kind.
  ClickRow(*form, 1);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->List().hasFocus(); }, 3000));
  {
    TBoxClicker no("No");
    Keys({"F2"});
    TypeLabel(*form, "c.txt");
    ASSERT_TRUE(QTest::qWaitFor([this] { return fs::exists(FRoot + "/c.zpr"); }, 5000));
    EXPECT_EQ(no.Texts, std::vector<std::string>{"Changing the file extension can make a file unusable.\r\nAre you "
                                                 "sure you want to change it?"});
  }
  EXPECT_FALSE(fs::exists(FRoot + "/a.zpr"));
  ASSERT_TRUE(QTest::qWaitFor([form] { return Captions(*form) == std::vector<std::string>{"Sub", "b.zpr", "c.zpr"}; },
                              3000));

  // Del on b.zpr, Yes: it goes.
  ClickRow(*form, 1);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->SelectedRows() == std::vector<int>{1}; }, 3000));
  {
    TBoxClicker yes("Yes");
    Keys({"Delete"});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fs::exists(FRoot + "/b.zpr"); }, 5000));
    EXPECT_EQ(yes.Texts, std::vector<std::string>{"Are you sure you want to permanently delete 'b.zpr'?"});
  }
  ASSERT_TRUE(QTest::qWaitFor([form] { return Captions(*form) == std::vector<std::string>{"Sub", "c.zpr"}; }, 3000));

  // New > Parameter File from the pop-up menu of the list's free space; its label is typed over.
  QAbstractItemView& view = ListView(*form);
  Click(ScreenPoint(*view.viewport(), QPoint(20, view.viewport()->height() - 10)), 3);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->PopupMenu().isVisible(); }, 3000));
  ASSERT_TRUE(form->PopupItems().New->isVisible());
  Keys({"n", "p"});
  ASSERT_TRUE(QTest::qWaitFor([this] { return fs::exists(FRoot + "/New Parameter File.zpr"); }, 5000));
  TypeLabel(*form, "Typed.zpr");
  ASSERT_TRUE(QTest::qWaitFor([this] { return fs::exists(FRoot + "/Typed.zpr"); }, 5000));
  EXPECT_EQ(fs::file_size(FRoot + "/Typed.zpr"), 0u);
  EXPECT_FALSE(fs::exists(FRoot + "/New Parameter File.zpr"));

  // F2 in the tree renames the folder node, which becomes the location.
  form->SetLocation(FRoot + "/Sub");
  QTreeWidgetItem* sub = form->Tree().currentItem();
  ASSERT_NE(sub, nullptr);
  QTreeView& tree = form->Tree();
  // On the node's picture: the tree's pane may be narrower than its label.
  const QRect node = tree.visualRect(tree.currentIndex());
  Click(ScreenPoint(*tree.viewport(), QPoint(node.left() + 8, node.center().y())));
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->Tree().hasFocus(); }, 3000));
  Keys({"F2"});
  TypeLabel(*form, "Moved");
  ASSERT_TRUE(QTest::qWaitFor([this] { return fs::is_directory(FRoot + "/Moved"); }, 5000));
  EXPECT_FALSE(fs::exists(FRoot + "/Sub"));
  ASSERT_TRUE(QTest::qWaitFor([form, this] { return form->Location() == FRoot + "/Moved"; }, 3000));
  EXPECT_EQ(form->Tree().currentItem()->text(0), "Moved");
  SaveScreenshot(*form, "browser-renamed-folder");
}

}  // namespace
}  // namespace zt
