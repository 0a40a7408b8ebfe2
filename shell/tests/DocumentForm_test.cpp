/*
 * Drives document windows of the shell through real Qt widgets and events: merged menus,
 * placement, bars, status text, floating tools, drops and closing. The fixture supplies the main
 * form, the hooks that record what would be opened or updated, and the watcher that answers
 * questions. Activation, resizing, minimizing and closing may take effect only once events have
 * run, so tests wait for such results, while menu texts, tool bar settings and status panels are
 * read straight after the call that changes them.
 */
#include "shell/DocumentForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusTipEvent>
#include <QUrl>
#include <cmath>

#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/AdvToolBar.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

using DocumentForm = test::ShellFixture;

// Lists separators as "-" and keeps the "&" of the mnemonics, so a position in the result is also
// the index of the action in the menu.
std::vector<std::string> Texts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (const QAction* action : menu.actions())
    texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  return texts;
}

// The index counts from the left of the menu bar, 0 being File and 5 Help. It must name an entry
// that has a menu, since both pointers are followed unchecked.
QMenu& TopMenu(const TDocumentForm& form, int index) { return *form.MenuBar()->actions()[index]->menu(); }

TEST_F(DocumentForm, MenusMergeTheMainMenuAroundTheWindowsOwn) {
  test::TTestDocumentForm* document = Document();
  std::vector<std::string> menus;
  for (const QAction* action : document->MenuBar()->actions()) menus.push_back(action->text().toStdString());
  EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&View", "F&ractal", "&Window", "&Help"}));
  EXPECT_EQ(Texts(TopMenu(*document, 0)),
            (std::vector<std::string>{"&New", "&Duplicate", "&Open...", "Open &Recent", "&Close", "-", "&Browse...",
                                      "-", "&Save", "Save &As...", "Save a Cop&y...", "Sa&ve All", "&Print...", "-",
                                      "&Update Public Formulas...", "-", "E&xit"}));
  // Help: the window's own item first, then the main form's.
  EXPECT_EQ(Texts(TopMenu(*document, 5)).front(), "&Test Help");
  EXPECT_EQ(Texts(TopMenu(*document, 5))[1], "Zentrovarium &Help");

  // Only Duplicate and the three single-document save commands may go grey. Separators and Open
  // Recent are passed over, so their state is not pinned down here.
  document->SetSaveDuplicateEnabled(false);
  for (const QAction* action : TopMenu(*document, 0).actions()) {
    const QString text = action->text();
    const bool spared = text != "&Duplicate" && text != "&Save" && text != "Save &As..." && text != "Save a Cop&y...";
    if (action->isSeparator() || text == "Open &Recent") continue;
    EXPECT_EQ(action->isEnabled(), spared) << text.toStdString();
  }
  // The positions are those of the list compared above, counting separators: 11 is Save All and 14
  // is the formula update. A new File item above them shifts both numbers.
  TopMenu(*document, 0).actions()[11]->trigger();  // Save All still saves
  EXPECT_EQ(document->Saves, std::vector<TSaveToFileOptions>{0});
  TopMenu(*document, 0).actions()[14]->trigger();  // the dialog for the choice of an update
  EXPECT_EQ(FHooks.Calls.back(), "update formulas");
}

TEST_F(DocumentForm, NewWindowsCascadeUntilTheyWouldLeaveTheScreen) {
  // Repeats the placement arithmetic for whatever screen the test runs on. On a 1920x1080 screen
  // whose work area is the whole screen, top is 45, height 1080 - 90 - 45 = 945, width 1260 at
  // 4:3, and the first window starts at x = 330. Steps of 32 leave the bottom edge at 990, 1022,
  // 1054 and then 1086, so last becomes 3.
  const QScreen& screen = *QGuiApplication::primaryScreen();
  const QRect work = screen.availableGeometry();
  const QSize size = screen.geometry().size();
  const int top = work.top() + size.height() / 24;
  const int height = work.top() + work.height() - size.height() / 12 - top;
  const int width = static_cast<int>(std::lround(height * 4 / 3.0));
  const QPoint first((size.width() - width) / 2, top);
  // The first offset that takes the rectangle beyond the screen; windows after it stay there.
  int last = 0;
  while (first.x() + width + 32 * last <= size.width() && top + height + 32 * last <= size.height()) ++last;
  // Goes two windows past the last step to show that the cascade stops there instead of starting
  // over: with last at 3, the steps are 0, 1, 2, 3, 3, 3.
  for (int i = 0; i <= last + 2; ++i) {
    auto* document = CreateDocumentForm<test::TTestDocumentForm>("Cascade");
    const int steps = std::min(i, last);
    EXPECT_EQ(document->geometry().topLeft(), first + QPoint(32 * steps, 32 * steps)) << i;
    EXPECT_EQ(document->geometry().size(), QSize(width, height));
  }
}

// Two fixed items come before the windows, so documents[i] sits at position i + 2: the active
// documents[4] is the checked item 6, and eleven windows make 13 items. Only the numbers 1 to 9
// get a mnemonic.
TEST_F(DocumentForm, WindowMenuNumbersTheDocumentsAndChecksTheActiveOne) {
  std::vector<test::TTestDocumentForm*> documents;
  for (int i = 1; i <= 11; ++i) documents.push_back(Document("Doc" + std::to_string(i)));
  Activate(*documents[4]);
  QMenu& window = *documents[4]->WindowMenu();
  const std::vector<std::string> texts = Texts(window);
  ASSERT_EQ(texts.size(), 13u);
  EXPECT_EQ(texts[0], "&Tool Windows");
  EXPECT_EQ(texts[1], "-");
  EXPECT_EQ(texts[2], "&1 Doc1");
  EXPECT_EQ(texts[10], "&9 Doc9");
  EXPECT_EQ(texts[11], "10 Doc10");
  EXPECT_EQ(texts[12], "11 Doc11");
  for (int i = 2; i < 13; ++i) EXPECT_EQ(window.actions()[i]->isChecked(), i == 6) << texts[i];

  // A caption change shows at once in the window's own menu; choosing an item activates that window.
  documents[4]->setWindowTitle("Renamed");
  EXPECT_EQ(Texts(window)[6], "&5 Renamed");
  window.actions()[2]->trigger();
  EXPECT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == documents[0]; }));

  // Deletes the window outright instead of closing it, so the menu has to drop the entry without
  // the close procedure having run.
  delete documents[10];
  Activate(*documents[4]);
  EXPECT_EQ(Texts(window).size(), 12u);
}

TEST_F(DocumentForm, ShowBarKeepsTheDocumentAreaUnlessMaximized) {
  test::TTestDocumentForm* document = Document();
  // The client area has no height until the window has been laid out, and a zero taken here would
  // spoil the comparisons below.
  ASSERT_TRUE(test::WaitFor([&] { return document->Client().height() > 0; }));
  const int area = document->Client().height();
  const int windowHeight = document->height();
  TAdvToolBar& bar = *document->ToolBar();
  document->ShowBar(bar, false);
  // The window gives up exactly the height of the bar, so the client area, and with it the picture
  // of the document, keeps its size.
  EXPECT_TRUE(test::WaitFor([&] { return document->height() == windowHeight - bar.height(); }));
  EXPECT_TRUE(test::WaitFor([&] { return document->Client().height() == area; }));
  // Hiding and showing the status bar must cancel out, so that after the tool bar returns the
  // window is back at its first height with no drift.
  document->ShowBar(document->StatusBar(), false);
  document->ShowBar(document->StatusBar(), true);
  document->ShowBar(bar, true);
  EXPECT_TRUE(test::WaitFor([&] { return document->height() == windowHeight && document->Client().height() == area; }));

  document->showMaximized();
  ASSERT_TRUE(test::WaitFor([&] { return document->isMaximized() && document->height() > windowHeight; }));
  // Lets outstanding resizes settle before the height is taken as the reference for the maximized
  // window.
  QApplication::processEvents();
  const int maximized = document->height();
  // A maximized window keeps its outer size, so here the client area has to take up the change.
  // The bar stays hidden from now on, which the rest of the test relies on.
  document->ShowBar(bar, false);
  QApplication::processEvents();
  EXPECT_EQ(document->height(), maximized);

  // Hiding the tool bar of one window makes the next window start without one.
  FMain->UpdateActions();
  EXPECT_EQ(FMain->ToolbarAction().text(), "Show &Toolbar");
  delete document;
  test::TTestDocumentForm* next = Document("Next");
  EXPECT_TRUE(next->ToolBar()->isHidden());
  FMain->ToolbarAction().trigger();
  EXPECT_FALSE(next->ToolBar()->isHidden());
}

// Changes made through the first window are read from the second without running events, so they
// must be passed on within the call. The third window is created afterwards and shows that the
// settings are also kept for windows yet to come.
TEST_F(DocumentForm, ToolBarChangeReloadsEveryWindowOfTheSameKind) {
  test::TTestDocumentForm* first = Document("First");
  test::TTestDocumentForm* second = Document("Second");
  first->ToolBar()->Items(1).SetVisible(false);
  EXPECT_FALSE(second->ToolBar()->Items(1).Visible());
  first->ToolBar()->SetStyle(TAdvToolBarStyle::tbsSmallIcons);
  EXPECT_EQ(second->ToolBar()->Style(), TAdvToolBarStyle::tbsSmallIcons);
  test::TTestDocumentForm* third = Document("Third");
  EXPECT_FALSE(third->ToolBar()->Items(1).Visible());
}

TEST_F(DocumentForm, ProgressAndHintsShowOnlyInTheActiveWindow) {
  test::TTestDocumentForm* background = Document("Background");
  test::TTestDocumentForm* active = Document("Active");
  // Progress goes to the status document, which must be the window created last for the checks on
  // both windows to mean anything.
  ASSERT_EQ(StatusDocument(), active);
  ASSERT_TRUE(ProgressHandler());
  ProgressHandler()(TProgressState::psStart, 0, "Rendering");
  ProgressHandler()(TProgressState::psReport, 40, "Rendering layer 2");
  const TAdvStatusBar& bar = active->StatusBar();
  ASSERT_EQ(bar.PanelCount(), 3);
  EXPECT_EQ(bar.Panel(0).Text, "Rendering layer 2");
  EXPECT_EQ(bar.Panel(0).Width, 200);
  EXPECT_EQ(bar.Panel(1).Width, 200);
  EXPECT_EQ(bar.ProgressPanel(), 1);
  EXPECT_EQ(bar.ProgressBar()->value(), 40);
  EXPECT_EQ(background->StatusBar().Panel(0).Text, "Document");
  EXPECT_EQ(background->StatusBarOwner(), TStatusBarOwner::sboDocument);

  // A hint does not replace the progress; leaving the window ends it.
  QStatusTipEvent tip("Shows things.|Shows the things of the document.");
  // Sent while progress is showing, so the hint has to give way. The same event is used again
  // below, when the other window has no progress to protect.
  QApplication::sendEvent(active, &tip);
  EXPECT_EQ(active->StatusBarOwner(), TStatusBarOwner::sboProgress);
  Activate(*background);
  EXPECT_EQ(active->StatusBarOwner(), TStatusBarOwner::sboDocument);
  EXPECT_EQ(active->StatusBar().Panel(0).Text, "Document");

  QApplication::sendEvent(background, &tip);
  EXPECT_EQ(background->StatusBarOwner(), TStatusBarOwner::sboApplicationHint);
  // The part after the "|" is the long hint, and it is shown with a leading space.
  EXPECT_EQ(background->StatusBar().Panel(0).Text, " Shows the things of the document.");
  EXPECT_EQ(background->StatusBar().Panel(0).Width, 500);
  // An empty tip ends the hint and gives the status bar back to the document.
  QStatusTipEvent none("");
  QApplication::sendEvent(background, &none);
  EXPECT_EQ(background->StatusBarOwner(), TStatusBarOwner::sboDocument);
}

// The floating tool follows the document windows as a group: one window still open keeps it
// visible, the last one minimized hides it, and restoring either brings it back.
TEST_F(DocumentForm, MinimizingEveryWindowHidesTheFloatingTools) {
  TToolConfig& statistics = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkStatistics));
  test::TTestDocumentForm* first = Document("First");
  test::TTestDocumentForm* second = Document("Second");
  statistics.Show();
  QWidget& floating = *statistics.Form();
  ASSERT_TRUE(floating.isVisible());
  first->showMinimized();
  EXPECT_TRUE(test::WaitFor([&] { return first->isMinimized(); }));
  EXPECT_TRUE(floating.isVisible());
  second->showMinimized();
  EXPECT_TRUE(test::WaitFor([&] { return !floating.isVisible(); }));
  first->showNormal();
  EXPECT_TRUE(test::WaitFor([&] { return floating.isVisible(); }));
}

TEST_F(DocumentForm, DroppedLocalFilesOpenAndWebAddressesAreLeft) {
  test::TTestDocumentForm* document = Document();
  // Mixes two local files with a web address: the local ones are enough for the drag to be
  // accepted, and the drop then skips the address and opens the others in their order, each by its
  // extension.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/drop/a.zfr"), QUrl("http://example.org/b.zfr"),
                QUrl::fromLocalFile("/tmp/drop/c.zpr")});
  const QPoint centre = document->rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(document, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Cleared after the drag has entered, so that the list compared below holds only what the drop
  // itself caused.
  FHooks.Calls.clear();
  QApplication::sendEvent(document, &drop);
  EXPECT_EQ(FHooks.Calls,
            (std::vector<std::string>{"open fractal /tmp/drop/a.zfr", "open parameters /tmp/drop/c.zpr"}));

  QMimeData web;
  web.setUrls({QUrl("http://example.org/b.zfr")});
  QDragEnterEvent webEnter(centre, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(document, &webEnter);
  EXPECT_FALSE(webEnter.isAccepted());
}

TEST_F(DocumentForm, TheLastTopLevelWindowEndsTheProgram) {
  test::TTestDocumentForm* first = Document("First");
  test::TTestDocumentForm* second = Document("Second");
  // Created with false, the window gets no menu bar, hides its tool bar and stays out of
  // DocumentList, which therefore counts 2 with three windows open.
  auto* dialog = CreateDocumentForm<test::TTestDocumentForm>("Picker", false);
  EXPECT_EQ(dialog->MenuBar(), nullptr);
  EXPECT_TRUE(dialog->ToolBar()->isHidden());
  EXPECT_EQ(DocumentList().size(), 2u);
  first->close();
  EXPECT_TRUE(test::WaitFor([&] { return DocumentList().size() == 1; }));
  // With one document and the dialog gone, the second document is still open, so the program must
  // go on.
  dialog->close();
  QApplication::processEvents();
  EXPECT_FALSE(Terminated());
  // A modified document asks first; Cancel keeps it.
  second->Modified = true;
  FWatcher.PressCancel = true;
  second->close();
  QApplication::processEvents();
  EXPECT_FALSE(Terminated());
  // The document is still marked as modified, so the question comes again, and this time the
  // answer lets the window close. That empties the list and ends the program.
  FWatcher.PressCancel = false;
  second->close();
  EXPECT_TRUE(test::WaitFor([] { return DocumentList().empty(); }));
  EXPECT_TRUE(Terminated());
}

}  // namespace
}  // namespace zt
