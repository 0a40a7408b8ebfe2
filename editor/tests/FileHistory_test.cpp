/*
 * Exercises a most-recent-first list of documents and the recent-formula lists kept by file type,
 * with their menus and their storage. A document is opened first, which puts its item on top;
 * SetForm then ties a window to that top item and gives it its old rectangle and flags, SetTitle
 * names it, and closing stores the window's state in the item. Save and Load carry the lists
 * through the settings store, so a second manager can play the next run of the program. The
 * fixture has a manager of its own, while two tests go through the program's shared one and must
 * unregister the editor services at their end. The screen test needs two processes, one that
 * stores and one that restores.
 */
#include "editor/files/FileHistory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "editor/EditorServices.h"
#include "foundation/settings/SettingSerializer.h"
#include "shell/EditorServices.h"
#include "shell/tests/support/EditorTestDoubles.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

// A window that keeps flags across its closing, as fractal windows do.
class TFlagsWindow : public QWidget, public IFileHistoryFlagsOwner {
 public:
  std::int32_t GetFlags() override { return Flags; }
  void SetFlags(std::int32_t flags) override { Restored = flags; }
  std::int32_t Flags = 1;
  // Starts at a value the history does not hand over in these tests, so that a restored -1,
  // meaning no flags stored, differs from no call at all.
  std::int32_t Restored = -2;
};

// A fresh settings store and settings manager for each test, and a history of its own over them.
class FileHistoryTest : public ::testing::Test {
 protected:
  FileHistoryTest() { InitializeConfigManager(MakeConfigManager<TUIConfigManager>()); }

  std::string File(const std::string& name) const { return FFolders.Path() + "/" + name; }
  // The file names of the documents, most recent first.
  std::vector<std::string> Files(const TFileHistoryManager& manager) const {
    std::vector<std::string> names;
    for (int i = 0; i < manager.Count(); ++i) names.push_back(manager.Items(i).FileName());
    return names;
  }
  std::string Stored(const std::string& key, const std::string& value) const {
    return UIConfigManager()->AutoReader("FileHistory\\" + key)->GetSerializer().SerializeString(value, "", "<none>");
  }
  // The odd default shows up if a number is missing, so an expected 0 or -1 must really have been
  // stored.
  std::int32_t StoredInteger(const std::string& key, const std::string& value) const {
    return UIConfigManager()->AutoReader("FileHistory\\" + key)->GetSerializer().SerializeInteger(value, 0, 12345);
  }

  test::TXdgFolders FFolders;
  TFileHistoryManager History;
};

TEST_F(FileHistoryTest, TheLatest32DocumentsStayAndAReopenedOneMovesUp) {
  // That makes 33 documents for 32 places: f32 ends on top, f1 at index 31, and f0 drops out.
  for (int i = 0; i <= 32; ++i) History.NotifyOpen(File("f" + std::to_string(i) + ".zfr"), "");
  ASSERT_EQ(History.Count(), 32);
  EXPECT_EQ(History.Items(0).FileName(), File("f32.zfr"));
  EXPECT_EQ(History.Items(31).FileName(), File("f1.zfr"));
  History.NotifyOpen(File("f10.zfr"), "");
  // No folder "sub" is made here, so the spelling has to match without it. The item on top carries
  // the plain path, and the count stays 32 because both files were already listed.
  History.NotifyOpen(File("sub/../f11.zfr"), "");  // the same file, spelled another way
  const std::vector<std::string> files = Files(History);
  EXPECT_EQ(files.size(), 32u);
  EXPECT_EQ(files[0], File("f11.zfr"));
  EXPECT_EQ(files[1], File("f10.zfr"));
  EXPECT_EQ(std::count(files.begin(), files.end(), File("f10.zfr")), 1);

  // File names are case-sensitive here, entry names are not.
  History.NotifyOpen(File("a.zpr"), "Spiral");
  History.NotifyOpen(File("A.ZPR"), "Spiral");
  // Matches the first of the two items, whose file name has the same case, and moves it up with
  // its stored spelling "Spiral". The order is then a.zpr, A.ZPR, and after them the older files.
  History.NotifyOpen(File("a.zpr"), "SPIRAL");
  EXPECT_EQ(History.Items(0).FileName(), File("a.zpr"));
  EXPECT_EQ(History.Items(0).Entry(), "Spiral");
  EXPECT_EQ(History.Items(1).FileName(), File("A.ZPR"));
  EXPECT_NE(History.Items(2).FileName(), File("a.zpr"));
}

TEST_F(FileHistoryTest, UntitledDocumentsHaveAnItemEachThatGoesWhenClosedUnsaved) {
  QWidget first;
  QWidget second;
  History.NotifyOpenNew();
  // SetForm works on the top item, so it has to come before the next document is opened.
  History.SetForm(first);
  History.NotifyOpenNew();
  History.SetForm(second);
  ASSERT_EQ(History.Count(), 2);
  // The first document is the older one, at index 1. It is found by its window, and having no file
  // name it leaves nothing worth reopening.
  History.NotifyClose(first);
  ASSERT_EQ(History.Count(), 1);
  EXPECT_EQ(History.Items(0).Form(), &second);
  EXPECT_TRUE(History.TopOpen());
}

TEST_F(FileHistoryTest, SavingUnderAnotherNameKeepsBothAndTitlesFollowTheOpenDocument) {
  QWidget window;
  History.NotifyOpen(File("old.zfm"), "");
  History.SetForm(window);
  History.SetTitle("Old");
  History.NotifySave(window, File("old.zfm"), "", "OLD");  // equal but for case: nothing happens
  ASSERT_EQ(History.Count(), 1);
  EXPECT_EQ(History.Items(0).Title(), "Old");
  // The new name gets an item of its own on top and takes over the window, while the old file
  // stays listed without one.
  History.NotifySave(window, File("new.zfm"), "", "New");
  EXPECT_EQ(Files(History), (std::vector<std::string>{File("new.zfm"), File("old.zfm")}));
  EXPECT_EQ(History.Items(0).Form(), &window);
  EXPECT_EQ(History.Items(0).Title(), "New");
  EXPECT_EQ(History.Items(1).Form(), nullptr);
  EXPECT_TRUE(History.TopOpen());
  History.NotifyClose(window);
  EXPECT_FALSE(History.TopOpen());
  // The top document has no window any more, so this title is dropped and "New" stays.
  History.SetTitle("Later");
  EXPECT_EQ(History.Items(0).Title(), "New");
}

TEST_F(FileHistoryTest, TheWindowGetsBackItsNormalRectangleAndFlags) {
  TFlagsWindow window;
  History.NotifyOpen(File("spiral.zfr"), "");
  History.SetForm(window);
  EXPECT_EQ(window.Restored, -1);  // never closed before
  window.setGeometry(100, 120, 300, 200);
  // Closing a maximized window must store the rectangle it had before, not the screen-filling one.
  // Events are processed so that the state change has arrived by then.
  window.showMaximized();
  QApplication::processEvents();
  History.NotifyClose(window);
  // Right and bottom are left plus width and top plus height: 100 + 300 = 400 and 120 + 200 = 320.
  const TRect& stored = History.Items(0).Window();
  EXPECT_EQ((std::vector<int>{stored.Left, stored.Top, stored.Right, stored.Bottom}),
            (std::vector<int>{100, 120, 400, 320}));
  EXPECT_EQ(History.Items(0).Flags(), 1);

  TFlagsWindow reopened;
  // Opening the file again finds the stored item, so SetForm has a rectangle and flags to give to
  // the new window.
  History.NotifyOpen(File("spiral.zfr"), "");
  History.SetForm(reopened);
  EXPECT_EQ(reopened.geometry(), QRect(100, 120, 300, 200));
  EXPECT_EQ(reopened.Restored, 1);

  // A window without flags stores -1; one closed on a monitor that is gone comes back on one that is there.
  QWidget plain;
  History.NotifyOpen(File("far.zfr"), "");
  History.SetForm(plain);
  // Far outside the screen the tests run on. Later only the position may change, and the size of
  // 300 by 200 has to survive.
  plain.setGeometry(9000, 7000, 300, 200);
  History.NotifyClose(plain);
  EXPECT_EQ(History.Items(0).Flags(), -1);
  QWidget back;
  History.NotifyOpen(File("far.zfr"), "");
  History.SetForm(back);
  EXPECT_TRUE(QApplication::primaryScreen()->geometry().contains(back.geometry())) << back.geometry().x();
  EXPECT_EQ(back.size(), QSize(300, 200));
}

TEST_F(FileHistoryTest, ABrowserWindowKeepsItsRectangleAcrossRunsAndStaysWhenClosed) {
  QWidget browser;
  // The item has an entry name but no file name. Unlike an untitled document it outlives the
  // closing of its window, or there would be no place to keep the rectangle.
  History.NotifyOpen("", "Browser:Main");
  History.SetForm(browser);
  browser.setGeometry(50, 60, 500, 400);
  History.NotifyClose(browser);
  ASSERT_EQ(History.Count(), 1);
  History.Save();

  // Shares nothing with the first manager except the store, as in a new run of the program.
  TFileHistoryManager next;
  next.Load();
  ASSERT_EQ(next.Count(), 1);
  EXPECT_EQ(next.Items(0).Entry(), "Browser:Main");
  QWidget again;
  // The same empty file name and entry must lead to the loaded item; a new item would have no
  // rectangle to give.
  next.NotifyOpen("", "Browser:Main");
  next.SetForm(again);
  EXPECT_EQ(again.geometry(), QRect(50, 60, 500, 400));
}

TEST_F(FileHistoryTest, TheStoreHoldsEveryItemKeyByKey) {
  QWidget window;
  History.NotifyOpen(File("one.zfm"), "");
  History.NotifyOpen(File("two.zpr"), "Entry");
  History.SetForm(window);
  History.SetTitle("Two");
  History.FormulaList(TFileTypeId::fiTransform)->NotifyOpen(File("t.zxf"), "Twist", "Twist it", "");
  TFormulaHistoryList& plugins = *History.FormulaList(TFileTypeId::fiClass);
  // Both come from one file, so it is the entry name that makes them two items.
  plugins.NotifyOpen(File("lib.zlb"), "A", "Plug A", "Base");
  plugins.NotifyOpen(File("lib.zlb"), "B", "Plug B", "Base");
  History.Save();

  // With two items each gets a numbered key, and _000 is the most recent.
  EXPECT_EQ(Stored("Item_000", "FileName"), File("two.zpr"));
  EXPECT_EQ(Stored("Item_000", "Entry"), "Entry");
  EXPECT_EQ(Stored("Item_000", "Title"), "Two");
  // The window is still open, and flags are taken on closing, so the item holds the -1 of a
  // document never closed.
  EXPECT_EQ(StoredInteger("Item_000", "Flags"), -1);
  EXPECT_EQ(Stored("Item_001", "FileName"), File("one.zfm"));
  // This document never had a window, yet its four sides are written out as zeros.
  for (const char* side : {"Left", "Top", "Right", "Bottom"}) EXPECT_EQ(StoredInteger("Item_001", side), 0);
  // One item alone lies in the list's own key.
  EXPECT_EQ(Stored("Transformation", "Entry"), "Twist");
  EXPECT_EQ(Stored("Transformation", "Title"), "Twist it");
  // Plug-in B was opened last and so comes first; A follows as _001 with the same base.
  EXPECT_EQ(Stored("Plug-In_000", "Entry"), "B");
  EXPECT_EQ(Stored("Plug-In_001", "Inheritance"), "Base");
  // An empty list writes no key of its own.
  EXPECT_EQ(Stored("Formula", "FileName"), "<none>");

  TFileHistoryManager loaded;
  loaded.Load();
  EXPECT_EQ(Files(loaded), (std::vector<std::string>{File("two.zpr"), File("one.zfm")}));
  EXPECT_EQ(loaded.Items(0).Title(), "Two");
  EXPECT_EQ(loaded.FormulaList(TFileTypeId::fiClass)->Count(), 2);
  EXPECT_EQ(loaded.FormulaList(TFileTypeId::fiTransform)->Items(0).Title(), "Twist it");
  EXPECT_EQ(loaded.FormulaList(TFileTypeId::fiFormula)->Count(), 0);
  // A file type without a recent list gives null, unlike a known type whose list is merely empty.
  // Callers have to tell the two apart.
  EXPECT_EQ(loaded.FormulaList(TFileTypeId::fiGradient), nullptr);

  // Without a stored section every list is empty.
  const test::TXdgFolders empty;
  // The settings manager is made anew after the second set of folders, so that it reads from the
  // empty store.
  InitializeConfigManager(MakeConfigManager<TUIConfigManager>());
  // The manager still holds two documents and two plug-ins from before, so Load has to empty its
  // lists and not just add to them.
  loaded.Load();
  EXPECT_EQ(loaded.Count(), 0);
  EXPECT_EQ(loaded.FormulaList(TFileTypeId::fiClass)->Count(), 0);
}

TEST_F(FileHistoryTest, AnEditedStoreIsReadOnlyUpToTheListsLengths) {
  {
    // The writer lives only in this block, so it is finished before Load reads what it wrote.
    const auto writer = UIConfigManager()->AutoWriter("FileHistory");
    const auto write = [&](const std::string& list, int count) {
      // The serializer asks the callback for the list's length first and then calls it per item to
      // write. The file name is the item's index, which shows later which items were kept.
      writer->GetSerializer().SerializeList(list, [&](TSerializeListAction action, TStructuredSerializer* item,
                                                      std::int32_t index, std::int32_t& itemCount) {
        if (action == TSerializeListAction::slGetCount) itemCount = count;
        if (action == TSerializeListAction::slWrite) item->SerializeString("FileName", File(std::to_string(index)), "");
      });
    };
    write("Item", 40);
    write("Formula", 12);
  }
  History.Load();
  // Of 40 stored documents the first 32 are read, indexes 0 to 31, and of 12 formulas the first 9.
  EXPECT_EQ(History.Count(), 32);
  EXPECT_EQ(History.Items(31).FileName(), File("31"));
  EXPECT_EQ(History.FormulaList(TFileTypeId::fiFormula)->Count(), 9);
}

class TRecordingListener : public IFormulaHistoryListener {
 public:
  void FormulaHistoryClick(const TFormulaHistoryItem& item) override { Clicked.push_back(item.Entry()); }
  std::vector<std::string> Clicked;
};

std::vector<std::string> Captions(const QMenu& menu) {
  std::vector<std::string> captions;
  for (const QAction* action : menu.actions()) captions.push_back(action->text().toStdString());
  return captions;
}

TEST_F(FileHistoryTest, RecentFormulaListsAndTheirMenus) {
  TFormulaHistoryList& formulas = *History.FormulaList(TFileTypeId::fiFormula);
  formulas.NotifyOpen(File("a.zfm"), "Spiral", "Spiral", "");
  formulas.NotifyOpen(File("a.zfm"), "Other", "Other", "");
  // Equal to "Spiral" but for case, so it moves that item up instead of adding a third. The new
  // title "Renamed" is ignored.
  formulas.NotifyOpen(File("a.zfm"), "SPIRAL", "Renamed", "");
  ASSERT_EQ(formulas.Count(), 2);
  EXPECT_EQ(formulas.Items(0).Entry(), "Spiral");
  EXPECT_EQ(formulas.Items(0).Title(), "Spiral");  // chosen again, it keeps its title

  TFormulaHistoryList& transforms = *History.FormulaList(TFileTypeId::fiTransform);
  // Ten entries for nine places: T10 is on top, T2 comes last at index 8, and T1 is gone.
  for (int i = 1; i <= 10; ++i) transforms.NotifyOpen(File("t.zxf"), "T" + std::to_string(i), "T" + std::to_string(i), "");
  ASSERT_EQ(transforms.Count(), 9);
  EXPECT_EQ(transforms.Items(8).Entry(), "T2");
  TFormulaHistoryList& plugins = *History.FormulaList(TFileTypeId::fiClass);
  EXPECT_EQ(plugins.MaxCount(), 128);
  // The longer plug-in list drops two of these 130, P0 and P1.
  for (int i = 0; i < 130; ++i) plugins.NotifyOpen(File("lib.zlb"), "P" + std::to_string(i), "P", "Base");
  EXPECT_EQ(plugins.Count(), 128);

  QMenu menu;
  TRecordingListener listener;
  transforms.UpdateMenu(menu, &listener, "");
  ASSERT_EQ(menu.actions().size(), 9);
  EXPECT_EQ(menu.actions()[0]->text(), "Add T10");
  EXPECT_EQ(menu.actions()[0]->statusTip().toStdString(), "Adds 'T10' in '" + File("t.zxf") + "'.");
  // Index 1 is the second most recent entry, T9, and the click reaches the listener once.
  menu.actions()[1]->trigger();
  EXPECT_EQ(listener.Clicked, std::vector<std::string>{"T9"});

  TFormulaHistoryList& inside = *History.FormulaList(TFileTypeId::fiInside);
  inside.NotifyOpen(File("c.zcl"), "Plain", "Plain", "");
  inside.NotifyOpen(File("c.zcl"), "Based", "Based", "Shape");
  inside.NotifyOpen(File("c.zcl"), "Cased", "Cased", "SHAPE");
  // The last argument is a base to filter by, compared without case, so "shape" fits both "Shape"
  // and "SHAPE". Refilling replaces the actions from the transformations before.
  inside.UpdateMenu(menu, &listener, "shape");
  EXPECT_EQ(Captions(menu), (std::vector<std::string>{"Cased", "Based"}));
  EXPECT_EQ(menu.actions()[0]->statusTip().toStdString(), "Selects 'Cased' in '" + File("c.zcl") + "'.");
  // An empty base is a filter too: it shows only entries that have no base, not the whole list.
  inside.UpdateMenu(menu, &listener, "");
  EXPECT_EQ(Captions(menu), std::vector<std::string>{"Plain"});
  // With nothing to show, the menu gets one disabled placeholder instead of staying blank.
  inside.UpdateMenu(menu, &listener, "Missing");
  EXPECT_EQ(Captions(menu), std::vector<std::string>{"(Empty)"});
  EXPECT_FALSE(menu.actions()[0]->isEnabled());

  // The setting limits what the menu shows and not what the list keeps: the nine transformations
  // are still there, of which the two latest appear. A size of 0 leaves the placeholder.
  UIConfigManager()->General().SetFileHistorySize(2);
  transforms.UpdateMenu(menu, &listener, "");
  EXPECT_EQ(Captions(menu), (std::vector<std::string>{"Add T10", "Add T9"}));
  UIConfigManager()->General().SetFileHistorySize(0);
  transforms.UpdateMenu(menu, &listener, "");
  EXPECT_EQ(Captions(menu), std::vector<std::string>{"(Empty)"});
}

// A recent-formula submenu as the tool windows build it: its own menu action and other children of the menu are the
// menu's, and filling it again and again leaves them alone and hands a click to the latest function only.
TEST_F(FileHistoryTest, FillingARecentFormulaMenuKeepsTheMenusOwnChildren) {
  InstallEditorServices();
  IFileHistory& history = *Registered<IFileHistory>();
  // The shared manager outlives single tests, so loading from the empty store also clears what an
  // earlier test may have left in it.
  FileHistoryManager().Load();  // the program's history, from this test's empty store
  FileHistoryManager().FormulaList(TFileTypeId::fiTransform)->NotifyOpen(File("t.zxf"), "Twist", "Twist", "");
  QMenu parent;
  auto* recent = new QMenu("&Recent", &parent);
  parent.addMenu(recent);
  // Guarded pointers turn null when their object is deleted. The submenu hangs in its parent by
  // this action, so deleting it while refilling would take the submenu away.
  const QPointer<QAction> own = recent->menuAction();
  const QPointer<QObject> other = new QObject(recent);
  std::vector<std::string> picks;
  for (const char* round : {"first", "second", "third"}) {
    recent->clear();
    // The round is captured by value, as the function is called after the loop has ended. It
    // points to a string literal, so it is still valid then.
    history.FillFormulaMenu(TFileTypeId::fiTransform, *recent, "", [&picks, round](const std::string&,
                                                                                  const std::string& entry) {
      picks.push_back(round + (":" + entry));
    });
    ASSERT_TRUE(own) << round;
    ASSERT_TRUE(other) << round;
    ASSERT_EQ(parent.actions().size(), 1);
    EXPECT_EQ(parent.actions()[0], own.data());
    ASSERT_EQ(Captions(*recent), std::vector<std::string>{"Add Twist"});
  }
  // One click must give exactly one pick, from the third round. Functions left over from earlier
  // fillings would add "first" or "second".
  recent->actions()[0]->trigger();
  EXPECT_EQ(picks, std::vector<std::string>{"third:Twist"});
  test::UnregisterEditorServices();
}

struct TCounter {
  int Calls = 0;
  void Changed(TObject*) { ++Calls; }
};

TEST_F(FileHistoryTest, TheShellsFileHistoryGivesTheSameHistoryAndSettingsChangesAreTold) {
  InstallEditorServices();
  IFileHistory& shell = *Registered<IFileHistory>();
  shell.Start();  // an empty store: an empty history
  ASSERT_EQ(FileHistoryManager().Count(), 0);
  QWidget viaShell;
  QWidget direct;
  // Takes the operations as functions, so that the same sequence runs once through the shell's
  // interface and once on a manager directly, each time with its own window.
  const auto steps = [&](const std::function<void(const std::string&, const std::string&)>& open,
                         const std::function<void(QWidget&)>& setForm,
                         const std::function<void(const std::string&)>& setTitle,
                         const std::function<void(QWidget&, const std::string&)>& save,
                         const std::function<void(QWidget&)>& close, QWidget& window) {
    open(File("x.zpr"), "E");
    setForm(window);
    setTitle("Title");
    // Saving as y.zpr puts that item on top with the window and leaves x.zpr below it.
    save(window, File("y.zpr"));
    open(File("z.zfm"), "");
    // By now z.zfm is on top, without a window. Closing goes by the window and so reaches y.zpr,
    // which gives the order z, y, x.
    close(window);
  };
  steps([&](const std::string& f, const std::string& e) { shell.NotifyOpen(f, e); },
        [&](QWidget& w) { shell.SetForm(w); }, [&](const std::string& t) { shell.SetTitle(t); },
        [&](QWidget& w, const std::string& f) { shell.NotifySave(w, f, "E", "Title"); },
        [&](QWidget& w) { shell.NotifyClose(w); }, viaShell);
  steps([&](const std::string& f, const std::string& e) { History.NotifyOpen(f, e); },
        [&](QWidget& w) { History.SetForm(w); }, [&](const std::string& t) { History.SetTitle(t); },
        [&](QWidget& w, const std::string& f) { History.NotifySave(w, f, "E", "Title"); },
        [&](QWidget& w) { History.NotifyClose(w); }, direct);
  EXPECT_EQ(Files(FileHistoryManager()), Files(History));
  EXPECT_EQ(Files(History), (std::vector<std::string>{File("z.zfm"), File("y.zpr"), File("x.zpr")}));
  shell.Save();
  TFileHistoryManager loaded;
  loaded.Load();
  EXPECT_EQ(Files(loaded), Files(History));

  TCounter counter;
  FileHistoryManager().Subscribe(TNotifyEvent::Of<&TCounter::Changed>(&counter));
  // A notification of the settings manager has to come through to those subscribed to the history.
  UIConfigManager()->Notify();
  EXPECT_EQ(counter.Calls, 1);
  // The counter is a local and the manager is not, so the subscription has to end before the
  // counter goes.
  FileHistoryManager().Unsubscribe(TNotifyEvent::Of<&TCounter::Changed>(&counter));
  test::UnregisterEditorServices();
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// A window closed on the second of two screens, and the program started again with one screen: two runs of this
// test (ZT_SCREEN_PHASE "store", then "restore") with the settings store in ZT_SCREEN_STORE, each on the offscreen
// platform with its own screens. Skipped in the other runs.
TEST(FileHistoryScreens, AWindowClosedOnAScreenThatIsGoneComesBackOnOneThatIsThere) {
  const char* phase = std::getenv("ZT_SCREEN_PHASE");
  const char* store = std::getenv("ZT_SCREEN_STORE");
  if (phase == nullptr || store == nullptr) GTEST_SKIP() << "runs in the screen runs only";
  // As a std::string, this makes the comparisons with the phase go by text; two char pointers
  // would be compared by address.
  const std::string restore = "restore";
  // Only the storing run starts from nothing; the restoring run needs what the first one left.
  if (phase != restore) std::filesystem::remove_all(store);
  ::setenv("XDG_CONFIG_HOME", store, 1);
  // Made after the configuration folder is set in the environment, so that both runs work on the
  // given store.
  InitializeConfigManager(MakeConfigManager<TUIConfigManager>());
  const std::string file = std::string(store) + "/far.zfr";
  TFileHistoryManager history;
  history.Load();
  QWidget window;
  history.NotifyOpen(file, "");
  // In the restoring run this alone places the window, before it is ever shown.
  history.SetForm(window);
  if (phase != restore) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    window.setGeometry(2000, 300, 500, 400);  // on the right screen
    history.NotifyClose(window);
    history.Save();
  } else {
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    // The whole rectangle has to lie on the remaining screen, not just a corner of it, and the
    // size stays as stored.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(window.geometry())) << window.geometry().x();
    EXPECT_EQ(window.size(), QSize(500, 400));
  }
}

}  // namespace
}  // namespace zt
