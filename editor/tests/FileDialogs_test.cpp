/*
 * Checks three things: that a pipe-separated filter string becomes a Qt name filter, that the
 * image dialog returns the chosen file and remembers its folder, and that different spellings of a
 * path count as one file. The dialog is a real modal QFileDialog, so Run starts a timer first,
 * OpenImageDialog then blocks in the dialog's event loop, and the timer's callback plays the user
 * from inside that loop. The folders live in the settings manager the fixture installs, so the
 * folder stored by one call is where the next call of the same test starts.
 */
#include "editor/files/FileDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "controls/settings/UIConfigManager.h"
#include "editor/files/FileNames.h"
#include "foundation/settings/Configuration.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

TEST(FileDialogs, FiltersAsQtWritesThem) {
  // The patterns bracketed in the caption are rewritten rather than doubled, ";;" parts the
  // filters, and "*.*" turns into a bare "*".
  EXPECT_EQ(QtFileFilter("Image files (*.bmp;*.png)|*.bmp;*.png|All files (*.*)|*.*"),
            "Image files (*.bmp *.png);;All files (*)");
  // A caption without brackets gets its pattern added.
  EXPECT_EQ(QtFileFilter("Parameter File|*.zpr"), "Parameter File (*.zpr)");
}

class OpenImageDialogTest : public ::testing::Test {
 protected:
  OpenImageDialogTest() {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>());
    for (const char* folder : {"images", "imports"}) std::filesystem::create_directories(Path(folder));
    // Plain text under an image name will do, as the test relies on the path alone.
    std::ofstream(Path("imports/picture.png")) << "not read";
    Folders().SetFolders(TFolderType::foImage, Path("images"));
  }
  std::string Path(const std::string& name) const { return FFolders.Path() + "/" + name; }
  static TFolderConfiguration& Folders() { return UIConfigManager()->Folder(); }

  // Runs the dialog; Answer gets it once it shows.
  std::string Run(const std::string& title, const std::function<void(QFileDialog&)>& answer) {
    bool answered = false;
    QTimer timer;
    // Early ticks may find no modal dialog and wait for the next one. The flag is set before the
    // answer runs, because the answer can process events and let the timer fire again.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || answered) return;
      answered = true;
      answer(*dialog);
    });
    timer.start(20);
    const std::string result = OpenImageDialog(title);
    EXPECT_TRUE(answered);
    return result;
  }

  test::TXdgFolders FFolders;
};

TEST_F(OpenImageDialogTest, TheChosenFileAndItsFolderAreKept) {
  QString title;
  QString folder;
  const std::string chosen = Run("", [&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    folder = dialog.directory().absolutePath();
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    // Typed into the dialog's name box, as a user would.
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(Path("imports/picture.png")));
    QTest::keyClick(name, Qt::Key_Return);
  });
  // An empty title falls back to this one, and with no import folder stored yet the dialog starts
  // in the image folder.
  EXPECT_EQ(title, "Open Image");
  EXPECT_EQ(folder.toStdString(), Path("images"));
  EXPECT_EQ(chosen, Path("imports/picture.png"));
  EXPECT_EQ(Folders().ImageImportFolder(), Path("imports"));

  // Next time it starts where the image came from; Cancel returns nothing and changes nothing.
  const std::string cancelled = Run("Replace Image", [&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    folder = dialog.directory().absolutePath();
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(title, "Replace Image");
  EXPECT_EQ(folder.toStdString(), Path("imports"));
  EXPECT_EQ(cancelled, "");
  EXPECT_EQ(Folders().ImageImportFolder(), Path("imports"));
}

TEST(FileNames, TheSameFileIsTheSamePathOnceResolved) {
  const test::TXdgFolders scratch;
  const std::filesystem::path root = scratch.Path();
  std::filesystem::create_directories(root / "real");
  std::ofstream(root / "real" / "a.zfm") << "";
  // Gives the real folder a second name, so that two paths without a common spelling lead to one
  // file.
  std::filesystem::create_directory_symlink(root / "real", root / "link");
  const std::string base = root.string();
  struct TCase {
    std::string A;
    std::string B;
    bool Same;
  };
  // A file that does not exist yet still matches through its linked folder. Names that differ in
  // case stay different, and an empty name equals only another empty one.
  for (const TCase& c : {TCase{base + "/real/a.zfm", base + "/real/a.zfm", true},
                         TCase{base + "/real/a.zfm", base + "/real/../real/./a.zfm", true},
                         TCase{base + "/real/a.zfm", base + "/link/a.zfm", true},
                         TCase{base + "/real/a.zfm", base + "/real/A.zfm", false},
                         TCase{base + "/real/new.zfm", base + "/link/new.zfm", true},  // not there yet
                         TCase{base + "/real/a.zfm", "", false}, TCase{"", "", true}}) {
    EXPECT_EQ(SameFileName(c.A, c.B), c.Same) << c.A << " ~ " << c.B;
  }
}

}  // namespace
}  // namespace zt
