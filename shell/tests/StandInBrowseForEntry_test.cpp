#include "shell/tests/support/StandInBrowseForEntry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>

#include "formula/entries/EntryFiles.h"
#include "shell/tests/support/StandInParReader.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

using test::BrowseForEntryStandIn;
using test::LoadWarningsText;
using test::NoEntriesMessage;

std::string Fixture(const std::string& name) { return std::string(ZT_TEST_DATA) + "/" + name; }

// Answers the entry list once it is open: picks Row, or cancels for -1. Keeps what the list offered.
class TEntryListAnswer {
 public:
  // The object must exist before the browser is called and outlive the call, since its timer is
  // what ends the dialog.
  explicit TEntryListAnswer(int row) : FRow(row) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Check(); });
    FTimer.start(20);
  }
  std::vector<std::string> Offered;
  std::string Title;

 private:
  void Check() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* list = dialog != nullptr ? dialog->findChild<QListWidget*>() : nullptr;
    // The dialog may not be open yet; the timer then simply tries again 20 ms later.
    if (list == nullptr) return;
    // Stopped before the dialog closes, so that one object answers only one dialog and fills
    // Offered once.
    FTimer.stop();
    Title = dialog->windowTitle().toStdString();
    for (int i = 0; i < list->count(); ++i) Offered.push_back(list->item(i)->text().toStdString());
    if (FRow < 0) return dialog->reject();
    list->setCurrentRow(FRow);
    dialog->accept();
  }
  int FRow;
  QTimer FTimer;
};

TEST(BrowseForEntry, TheUserPicksAnEntryOfTheGivenFile) {
  TEntryListAnswer answer(1);
  std::string file = Fixture("Openers.zpr");
  std::string entry;
  // Row 1 counts from 0, so it picks "Second" and not the "Default" above it.
  ASSERT_TRUE(BrowseForEntryStandIn(TFileTypeId::fiParameters, file, entry));
  EXPECT_EQ(answer.Offered, (std::vector<std::string>{"Default", "Second", "Missing_Formula",
                                                      "openers.zfm:Native_Mandelbrot"}));
  EXPECT_EQ(answer.Title, "Select Parameter Set");
  EXPECT_EQ(file, Fixture("Openers.zpr"));
  EXPECT_EQ(entry, "Second");
}

TEST(BrowseForEntry, CancelledOrEmptyLeavesTheNamesAndOneEntryIsTakenAtOnce) {
  {
    TEntryListAnswer answer(-1);
    std::string file = Fixture("Openers.zpr");
    std::string entry = "kept";
    EXPECT_FALSE(BrowseForEntryStandIn(TFileTypeId::fiParameters, file, entry));
    EXPECT_EQ(entry, "kept");
    EXPECT_EQ(answer.Offered.size(), 4u);
  }
  {
    // No answer is prepared here: with a single entry the call must return without opening the
    // list.
    std::string file = Fixture("Single.zpr");
    std::string entry;
    EXPECT_TRUE(BrowseForEntryStandIn(TFileTypeId::fiParameters, file, entry));
    EXPECT_EQ(entry, "Only");
  }
  {
    test::TModalWatcher watcher;
    std::string file = Fixture("Empty.zpr");
    std::string entry = "kept";
    EXPECT_FALSE(BrowseForEntryStandIn(TFileTypeId::fiParameters, file, entry));
    EXPECT_EQ(entry, "kept");
    EXPECT_EQ(watcher.Texts, std::vector<std::string>{NoEntriesMessage(Fixture("Empty.zpr"))});
  }
  {
    // Without a file the file dialog asks first; cancelled, nothing is chosen.
    test::TModalWatcher watcher;
    std::string file;
    std::string entry;
    EXPECT_FALSE(BrowseForEntryStandIn(TFileTypeId::fiFormula, file, entry));
    EXPECT_EQ(watcher.Dialogs, 1);
    EXPECT_TRUE(file.empty());
  }
  std::string missing = Fixture("Missing.zpr");
  std::string entry;
  // A file that cannot be read is an error for the caller, unlike an empty one, which gives a
  // message and false.
  EXPECT_THROW(BrowseForEntryStandIn(TFileTypeId::fiParameters, missing, entry), EEntryError);
}

TEST(InteractiveParReader, WarningsShowInOneBox) {
  // Without warnings the text is empty; otherwise the compile errors come before the parameter
  // warnings, with a line feed only between them.
  EXPECT_EQ(LoadWarningsText({}, {}), "");
  EXPECT_EQ(LoadWarningsText({"Error compiling 'a' in 'f.zfm'."}, {"Could not locate parameter 'p' in 'b' in 'f.zfm'."}),
            "Error compiling 'a' in 'f.zfm'.\nCould not locate parameter 'p' in 'b' in 'f.zfm'.");
}

}  // namespace
}  // namespace zt
