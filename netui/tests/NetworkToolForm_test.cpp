// The Network tool window offscreen over a network manager of its own (short waits) and the test server program
// run as processes on loopback: the state of each connection as icon and values, the commands' states, renaming
// and editing, moves and drags, the layout; and the window as the main form's "Network" tool.

#include "netui/NetworkToolForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "netui/ConnectionForm.h"
#include "network/NetworkManager.h"
#include "network/tests/ServerProcess.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

using test::WaitFor;

// Short waits for a login, a refusal or a lost connection, yet each state lasts long enough to be seen on a busy
// machine.
TNetworkClientTimings WindowTimings() {
  TNetworkClientTimings timings;
  timings.ConnectTimeout = 5000;
  timings.ConnectingDelay = 1000;
  timings.RetryInterval = 2000;
  timings.KeepAliveInterval = 3000;
  return timings;
}

// Each test gets its own network manager, tool configuration and window, so the rows and values it
// reads come only from the connections it adds itself.
class NetworkToolForm : public ::testing::Test {
 protected:
  // The configuration manager goes in first, and the manager and the tool exist before the window,
  // which is built over both of them.
  void SetUp() override {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    FNetwork = std::make_unique<TNetworkManager>(WindowTimings());
    FTool = std::make_unique<TToolConfig>(FToolManager, TToolFormClass{"TNetworkToolForm", {}});
    FForm = std::make_unique<TNetworkToolForm>(*FTool, nullptr, *FNetwork);
    FForm->AfterConstruction();
    FForm->show();
  }
  // The window goes before the manager it was built over. A test may have reset both already; a
  // second reset does nothing.
  void TearDown() override {
    FForm.reset();
    FNetwork.reset();
  }

  TEditListBox& List() { return FForm->List(); }
  // These helpers look a child up by its Qt object name and use the result at once, so the name
  // must belong to an existing child.
  QString Value(const char* name) { return FForm->findChild<TAdvLabel*>(name)->Caption(); }
  // isVisible is also false while a parent is hidden, so this tells something about the child only
  // because SetUp shows the window.
  bool Shows(const char* name) { return FForm->findChild<QWidget*>(name)->isVisible(); }
  bool Enabled(const char* name) { return FForm->findChild<QWidget*>(name)->isEnabled(); }
  QAction& Item(const char* name) { return *FForm->PopupMenu().findChild<QAction*>(name); }
  // Asks the window's own handler for the icon of the row's first gutter button instead of looking
  // at pixels. The image stays -1 if the handler sets none, and the enabled flag it also fills is
  // dropped.
  int Image(int row) {
    int image = -1;
    bool enabled = false;
    List().OnButtonGet(List(), row, 0, image, enabled);
    return image;
  }
  // Adds a connection through the Add button and the dialog.
  void AddThroughDialog(std::uint16_t port, const std::string& password) {
    // The first callback opens the dialog, the second fills it in and accepts it. The result is
    // checked, so a dialog that was not answered fails the test.
    EXPECT_TRUE(test::AnswerModal<TConnectionForm>([&] { FForm->AddButton().Click(); }, [&](TConnectionForm& dialog) {
      dialog.SetHost("127.0.0.1");
      dialog.SetPort(port);
      dialog.SetPassword(password);
      dialog.accept();
    }));
  }
  // Connections nobody answers (port 1 refuses); not enabled unless said.
  void AddRefused(const std::vector<std::string>& captions, bool enabled = false) {
    for (const std::string& caption : captions) {
      const int index = FNetwork->Add("127.0.0.1", 1, "");
      FNetwork->GetConnection(index).SetEnabled(enabled);
      FNetwork->GetConnection(index).SetCaption(caption);
    }
    // Brings the rows up to date at once, so a test can select or click one right after this call
    // without running the event loop.
    FForm->UpdateList();
  }
  // Reads what the window shows, while Captions below reads a manager directly and so also works
  // for one that has no window.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < List().Count(); ++i) rows.push_back(List().item(i)->text().toStdString());
    return rows;
  }
  std::vector<std::string> Captions(const TNetworkManager& manager) {
    std::vector<std::string> captions;
    for (int i = 0; i < manager.Count(); ++i) captions.push_back(manager.GetConnection(i).Caption());
    return captions;
  }
  // The icon is the given row's, but the status text is the selected row's, so the row has to be
  // the selected one. The wait ends as soon as both match; 15000 is only its upper limit.
  bool WaitForState(int row, int image, const char* status) {
    return WaitFor([&] { return Image(row) == image && Value("StatusValue") == status; }, 15000);
  }

  test::TXdgFolders FFolders;
  test::TModalWatcher FWatcher;
  TToolManager FToolManager;
  std::unique_ptr<TNetworkManager> FNetwork;
  // TearDown leaves this one to the destructor. Members die in reverse order, so it outlives the
  // window built on it and goes before the tool manager it refers to.
  std::unique_ptr<TToolConfig> FTool;
  std::unique_ptr<TNetworkToolForm> FForm;
};

TEST(NetworkToolFormTexts, TimeIsHoursAndMinutesSinceTheLogin) {
  const TDateTime now = 46000.5;
  // Times count in days, so a minute is 1/1440.
  const double minute = 1.0 / 1440;
  struct TCase {
    TDateTime Start;
    const char* Text;
  };
  // 25 * 60 + 3 = 1503 minutes give "25:03": the hours run on past 24 instead of wrapping. A start
  // in the future and a start of 0 both give "0:00", not a negative time or one of 46000 days.
  for (const TCase& c : {TCase{now, "0:00"}, TCase{now - 59 * minute, "0:59"}, TCase{now - (25 * 60 + 3) * minute,
                         "25:03"}, TCase{now + 5 * minute, "0:00"}, TCase{0, "0:00"}})
    EXPECT_EQ(ConnectionTimeText(c.Start, now), c.Text) << c.Start;
}

TEST_F(NetworkToolForm, ServersShowConnectingConnectedARefusedPasswordAndALostConnection) {
  test::TServerProcess open({}, ZT_NETWORK_SERVER_PROGRAM);
  test::TServerProcess guarded({"--password", "right"}, ZT_NETWORK_SERVER_PROGRAM);
  ASSERT_NE(open.Port(), 0);
  ASSERT_NE(guarded.Port(), 0);
  EXPECT_FALSE(FForm->Timer().isActive());

  AddThroughDialog(open.Port(), "");
  ASSERT_EQ(Rows(), std::vector<std::string>{"127.0.0.1 : " + std::to_string(open.Port())});
  // A new connection becomes the selected row, which the waits below rely on, as the status text
  // belongs to the selection.
  EXPECT_EQ(List().ItemIndex(), 0);
  EXPECT_TRUE(WaitForState(0, kImageConnectionConnecting, "Connecting..."));
  EXPECT_TRUE(FForm->Timer().isActive());
  // The connecting state was only expected, but this one is asserted: without a login, nothing
  // that follows would mean anything.
  ASSERT_TRUE(WaitForState(0, kImageConnectionConnected, "Connected"));
  EXPECT_EQ(Value("TimeValue"), "0:00");
  EXPECT_EQ(Value("PixelsValue"), "0.00");
  EXPECT_TRUE(Shows("TimeValue"));
  EXPECT_FALSE(Shows("ErrorValue"));

  AddThroughDialog(guarded.Port(), "wrong");
  EXPECT_EQ(List().ItemIndex(), 1);
  ASSERT_TRUE(WaitForState(1, kImageConnectionFailed, "Not connected"));
  // The error text gets a wait of its own, since WaitForState looks only at the icon and the
  // status.
  EXPECT_TRUE(WaitFor([&] { return Value("ErrorValue") == "Invalid password."; }));
  EXPECT_TRUE(Shows("ErrorValue"));
  EXPECT_TRUE(Shows("ErrorLabel"));
  // The error takes the place of the time and speed values, so the two kinds are never expected
  // together.
  EXPECT_FALSE(Shows("TimeValue"));
  EXPECT_FALSE(Shows("PixelsValue"));

  // Selects the first server from code and refreshes the values by hand, so they belong to that
  // row before its process is killed.
  List().SetItemIndex(0);
  FForm->UpdateStatus();
  EXPECT_TRUE(Shows("TimeValue"));
  open.Kill();
  ASSERT_TRUE(WaitForState(0, kImageConnectionFailed, "Not connected"));
  EXPECT_TRUE(WaitFor([&] { return !Value("ErrorValue").isEmpty(); }));
  // Read once, so that both comparisons and the failure message see the same text. Either one is
  // right: the break itself is reported as a lost connection, and a retry against the closed port
  // as a refused one.
  const QString error = Value("ErrorValue");
  EXPECT_TRUE(error == "Connection lost." || error == "Connection refused.") << error.toStdString();
}

TEST_F(NetworkToolForm, GutterClicksSwitchConnectionsAndTheTimerRunsWhileOneIsActive) {
  AddRefused({"a", "b", "c"});
  EXPECT_FALSE(FForm->Timer().isActive());
  // Clicks the middle of the row's gutter button, then runs pending events so that their effects
  // are in place before the next check.
  const auto click = [&](int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(List().viewport(), Qt::LeftButton, modifiers, List().ButtonRect(0, row).center());
    QApplication::processEvents();
  };
  const auto enabled = [&] {
    std::vector<bool> states;
    for (int i = 0; i < FNetwork->Count(); ++i) states.push_back(FNetwork->GetConnection(i).Enabled());
    return states;
  };
  click(1);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(WaitFor([&] { return FForm->Timer().isActive(); }));
  // Row 0 is still switched off here, so this is the image of an inactive connection. The last
  // image check, on row 2, expects the same after everything is switched off.
  EXPECT_EQ(Image(0), kImageConnectionActive);
  click(0);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));
  // Shift-click: the only active one; again: all of them.
  click(2, Qt::ShiftModifier);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true}));
  click(2, Qt::ShiftModifier);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));

  List().SetItemIndex(2);
  FForm->UpdateStatus();
  // Row 2 is enabled, but port 1 refuses it, so it shows a failure with its error. This sets it
  // apart from "Inactive", which comes once it is switched off.
  EXPECT_TRUE(WaitFor([&] { return Value("StatusValue") == "Not connected" && !Value("ErrorValue").isEmpty(); }));
  // A plain click flips just its own row. All three are on at this point, so one click each turns
  // them all off, and the timer has to stop.
  for (int row = 0; row < 3; ++row) click(row);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(WaitFor([&] { return !FForm->Timer().isActive(); }));
  EXPECT_EQ(Value("StatusValue"), "Inactive");
  EXPECT_EQ(Image(2), kImageConnectionActive);

  // "Active" in the menu toggles the selected one.
  Item("ActiveItem").trigger();
  // Row 2 is still selected and was switched off by the clicks, so the toggle turns it on.
  EXPECT_TRUE(FNetwork->GetConnection(2).Enabled());
}

TEST_F(NetworkToolForm, RenamedConnectionsKeepTheirNameThroughEditsAndAnUnchangedEditRestartsNothing) {
  AddRefused({"127.0.0.1 : 1"});
  TClientConnection& connection = FNetwork->GetConnection(0);
  // The caption set above is the very text made from host and port, so the connection counts as
  // not renamed although SetCaption was called.
  EXPECT_EQ(connection.Caption(), connection.DefaultCaption());
  List().SetItemIndex(0);
  FForm->activateWindow();
  // Keys and focus need the active window, so the test stops here if activation fails.
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == FForm.get(); }));
  List().setFocus();

  // With the default caption the dialog has the plain caption.
  EXPECT_TRUE(test::AnswerModal<TConnectionForm>([&] { FForm->EditConnection(); }, [&](TConnectionForm& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Edit Connection");
    dialog.reject();
  }));

  QTest::keyClick(&List(), Qt::Key_F2);
  ASSERT_TRUE(List().Editing());
  TAdvEdit* field = List().findChild<TAdvEdit*>();
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClicks(field, "Render farm");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(connection.Caption(), "Render farm");
  // The connection has its new name as soon as Return is handled; the row may follow through the
  // event loop, hence the wait.
  EXPECT_TRUE(WaitFor([&] { return Rows() == std::vector<std::string>{"Render farm"}; }));

  // An unchanged edit changes nothing, so nothing is saved or restarted.
  int notifications = 0;
  struct TCounter : TObject {
    int* Count;
    void Changed(TObject*) { ++*Count; }
  } counter;
  counter.Count = &notifications;
  // Subscribes only after the rename has reached the list, so the rename's own notification does
  // not count against the unchanged edit.
  FNetwork->Subscribe(TNotifyEvent::Of<&TCounter::Changed>(&counter));
  EXPECT_TRUE(test::AnswerModal<TConnectionForm>([&] { FForm->EditConnection(); }, [&](TConnectionForm& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Edit Connection 'Render farm'");
    EXPECT_EQ(dialog.findChild<TAdvEdit*>("HostInput")->text(), "127.0.0.1");
    EXPECT_EQ(dialog.findChild<TAdvEdit*>("PortInput")->text(), "1");
    dialog.accept();
  }));
  EXPECT_EQ(notifications, 0);
  // The subscription points to a local object, so it ends before that object does, and before the
  // next edit, which does change something.
  FNetwork->Unsubscribe(TNotifyEvent::Of<&TCounter::Changed>(&counter));

  // A new port keeps the name.
  EXPECT_TRUE(test::AnswerModal<TConnectionForm>([&] { FForm->EditConnection(); }, [&](TConnectionForm& dialog) {
    dialog.SetPort(2);
    dialog.accept();
  }));
  EXPECT_EQ(connection.Port(), 2);
  EXPECT_EQ(connection.Caption(), "Render farm");
}

TEST_F(NetworkToolForm, CommandsAreEnabledByTheSelectedRow) {
  AddRefused({"a", "b", "c"});
  // Makes "b" the only enabled connection, so row 1 is the one row in the table with Active set.
  FNetwork->GetConnection(1).SetEnabled(true);
  FForm->UpdateList();
  struct TCase {
    int Row;
    bool Valid, Active, Up, Down;
  };
  // Row -1 stands for no selection: adding is then the one command left. The first row cannot move
  // up, the last cannot move down, and the middle one can do both.
  for (const TCase& c : {TCase{-1, false, false, false, false}, TCase{0, true, false, false, true},
                         TCase{1, true, true, true, true}, TCase{2, true, false, true, false}}) {
    SCOPED_TRACE(c.Row);
    List().SetItemIndex(c.Row);
    FForm->UpdateStatus();
    EXPECT_EQ(Item("ActiveItem").isEnabled(), c.Valid);
    EXPECT_EQ(Item("ActiveItem").isChecked(), c.Active);
    EXPECT_TRUE(Item("AddItem").isEnabled());
    for (const char* item : {"DeleteItem", "EditItem", "RenameItem"}) EXPECT_EQ(Item(item).isEnabled(), c.Valid) << item;
    EXPECT_EQ(Item("MoveUpItem").isEnabled(), c.Up);
    EXPECT_EQ(Item("MoveDownItem").isEnabled(), c.Down);
    EXPECT_EQ(FForm->DeleteButton().isEnabled(), c.Valid);
    EXPECT_TRUE(FForm->AddButton().isEnabled());
    EXPECT_EQ(Enabled("StatusLabel"), c.Valid);
    EXPECT_EQ(Enabled("TimeLabel"), c.Active);
    EXPECT_EQ(Enabled("PixelsLabel"), c.Active);
    EXPECT_EQ(Value("StatusValue").isEmpty(), !c.Valid);
    // The status of the active row is not compared, because it depends on how far its connection
    // attempt has come.
    if (c.Valid && !c.Active) {
      EXPECT_EQ(Value("StatusValue"), "Inactive");
    }
  }
  // The menu's order, with separators after "Active", "Delete" and "Move Down".
  std::vector<std::string> items;
  for (const QAction* action : FForm->PopupMenu().actions())
    items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"A&ctive", "-", "&Add...", "&Delete", "-", "Move &Up", "&Move Down", "-",
                                             "&Edit...", "&Rename"}));
}

// Drag events as Qt delivers them, with the data of a drag from the list.
void SendDrag(QWidget& target, const QMimeData& data, QPoint at, bool& accepted, bool drop) {
  // Sends enter, then move, then optionally the drop, the order a real drag has. The answer is
  // taken from the move event. The drop is sent even after a refusal, so a test can show that the
  // drop by itself changes nothing either.
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&target, &enter);
  QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&target, &move);
  accepted = move.isAccepted();
  if (!drop) return;
  QDropEvent dropped(at, Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&target, &dropped);
}

TEST_F(NetworkToolForm, RowsMoveByMenuAndByDragAndDieOnTheDeleteButtonAndTheOrderIsStored) {
  AddRefused({"a", "b", "c", "d"});
  List().SetItemIndex(0);
  FForm->UpdateStatus();
  Item("MoveDownItem").trigger();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b", "a", "c", "d"}));
  // The selection follows the moved connection, so the next "Move Up" brings the same one back.
  EXPECT_EQ(List().ItemIndex(), 1);
  Item("MoveUpItem").trigger();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(List().ItemIndex(), 0);

  const auto row = [&](int item) { return List().ItemRect(item).center(); };
  bool accepted = false;
  // A drag of row 0 onto row 2 moves it there; onto itself it is refused.
  const std::unique_ptr<QMimeData> own = BeginDrag(List(), std::make_unique<TNetworkDragObject>(&List()));
  SendDrag(*List().viewport(), *own, row(0), accepted, false);
  EXPECT_FALSE(accepted);
  SendDrag(*List().viewport(), *own, row(2), accepted, true);
  EXPECT_TRUE(accepted);
  // Taking "a" out of a, b, c, d leaves b, c, d; putting it in at index 2 gives b, c, a, d, with
  // "a" still selected.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b", "c", "a", "d"}));
  EXPECT_EQ(List().ItemIndex(), 2);

  // A drag of another kind is refused by both.
  const std::unique_ptr<QMimeData> foreign = BeginDrag(List(), std::make_unique<TEditListDragObject>(&List()));
  // This drag starts from the same list and differs only in the type of its drag object, so it is
  // the type that decides and not the source.
  SendDrag(*List().viewport(), *foreign, row(0), accepted, true);
  EXPECT_FALSE(accepted);
  SendDrag(FForm->DeleteButton(), *foreign, {5, 5}, accepted, true);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b", "c", "a", "d"}));

  const std::unique_ptr<QMimeData> again = BeginDrag(List(), std::make_unique<TNetworkDragObject>(&List()));
  SendDrag(FForm->DeleteButton(), *again, {5, 5}, accepted, true);
  EXPECT_TRUE(accepted);
  // The dropped row is "a", selected at index 2. The menu's delete then removes "d", so the
  // selection has passed to the row that moved into the gap.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b", "c", "d"}));
  Item("DeleteItem").trigger();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b", "c"}));

  // The order is the stored one.
  FForm.reset();
  FNetwork.reset();
  // The first window and manager are gone by now, so the order read here can only come from the
  // stored settings.
  const TNetworkManager reread(WindowTimings());
  EXPECT_EQ(Captions(reread), (std::vector<std::string>{"b", "c"}));
}

// Runs at 96 DPI and on the 144-DPI screens (with and without Qt's scaling).
TEST_F(NetworkToolForm, LayoutStretchesTheListAndValuesAndKeepsTheRowsAtTheBottom) {
  const auto s = [&](int value) { return ScaleDpi(*FForm, value); };
  EXPECT_EQ(FForm->contentsRect().size(), QSize(s(259), s(174)));
  const QMargins frame = FForm->contentsMargins();
  // The design's minimum is for the contents, while minimumSize covers the whole widget, so the
  // frame's margins are added unscaled.
  EXPECT_EQ(FForm->minimumSize(), QSize(s(199) + frame.left() + frame.right(), s(141) + frame.top() + frame.bottom()));
  const auto geometry = [&](const char* name) {
    // Positions are made relative to the contents, so the frame's width does not enter the
    // comparisons.
    return FForm->findChild<QWidget*>(name)->geometry().translated(-FForm->contentsRect().topLeft());
  };
  // At 96 DPI the list is 259 - 7 - 34 = 218 wide and 174 - 4 - 66 = 104 high. Each number is
  // scaled by itself, because scaling the difference could round to another pixel.
  EXPECT_EQ(geometry("List"), QRect(s(7), s(4), s(259) - s(7) - s(34), s(174) - s(4) - s(66)));
  EXPECT_EQ(geometry("AddButton").topLeft(), QPoint(s(259) - s(31), s(4)));
  EXPECT_EQ(geometry("StatusValue").topLeft(), QPoint(s(72), s(174) - s(58)));
  EXPECT_EQ(geometry("PixelsLabel").topLeft(), QPoint(s(7), s(174) - s(18)));
  EXPECT_EQ(geometry("ErrorValue").topLeft(), geometry("TimeValue").topLeft());

  const QRect list = geometry("List");
  const QRect value = geometry("TimeValue");
  FForm->resize(FForm->size() + QSize(100, 50));
  EXPECT_EQ(geometry("List").size(), list.size() + QSize(100, 50));
  // The value rows keep their distance from the bottom, so they move down by 50, and only their
  // right edge takes the extra 100.
  EXPECT_EQ(geometry("TimeValue"), value.translated(0, 50).adjusted(0, 0, 100, 0));
  // The button starts 31 from the right edge and is 26 wide; QRect::right() is the last pixel
  // inside, hence the -1. At 96 DPI the contents are now 359 wide, which gives 359 - 31 + 26 - 1 =
  // 353.
  EXPECT_EQ(geometry("DeleteButton").right(), FForm->contentsRect().width() - s(31) + s(26) - 1);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// The main form registers the window as its "Network" tool over the program's network manager.
class NetworkTool : public test::ShellFixture {
 protected:
  // Tools, network window and network manager are all set up before the main form is made, so that
  // it finds them when it is built.
  void SetUp() override {
    TShellApplication::Instance()->ResetTerminated();
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    FHooks.RegisterTools();
    InstallNetworkToolWindow();
    InitializeNetworkManager();
    MakeMainForm();
  }
  // The base class cleans up first, so the network manager outlives whatever is still using it.
  void TearDown() override {
    test::ShellFixture::TearDown();
    FreeNetworkManager();
  }
  // Looked up through the main form at each call, so it also finds the tool of the second main
  // form that the test makes.
  TToolConfig& Tool() { return FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkNetwork)); }
};

TEST_F(NetworkTool, ShiftF8ShowsAndHidesTheFloatingWindowWhosePlaceAndVisibilityComeBack) {
  test::TTestDocumentForm* document = Document();
  EXPECT_TRUE(FMain->ToolAction(TToolKind::tkNetwork).isVisible());
  EXPECT_FALSE(Tool().Visible());
  // The key goes to the document form, not to the tool window, and each press toggles: show, hide,
  // show.
  QTest::keyClick(document, Qt::Key_F8, Qt::ShiftModifier);
  ASSERT_TRUE(Tool().Visible());
  ASSERT_NE(dynamic_cast<TNetworkToolForm*>(Tool().Form()), nullptr);
  EXPECT_FALSE(Tool().Docked());
  EXPECT_TRUE(Tool().Form()->isVisible());
  EXPECT_EQ(Tool().Form()->windowTitle(), "Network");
  QTest::keyClick(document, Qt::Key_F8, Qt::ShiftModifier);
  EXPECT_FALSE(Tool().Visible());
  QTest::keyClick(document, Qt::Key_F8, Qt::ShiftModifier);
  ASSERT_TRUE(Tool().Visible());
  // Moves the window off its first position, so a restored layout can be told from a default one.
  // The events run before the rectangle is read, so that it includes the move.
  Tool().Form()->move(Tool().Form()->pos() + QPoint(-40, 30));
  QApplication::processEvents();
  const TRect placed = Tool().FloatingRect();

  while (!DocumentList().empty()) delete DocumentList().back();
  FMain.reset();  // saves the layout
  MakeMainForm();
  EXPECT_TRUE(Tool().Visible());
  const TRect again = Tool().FloatingRect();
  EXPECT_EQ(std::tie(again.Left, again.Top, again.Right, again.Bottom),
            std::tie(placed.Left, placed.Top, placed.Right, placed.Bottom));
}

TEST_F(NetworkToolForm, EveryHelpContextHasItsPopupText) {
  // The helper returns the help contexts that lack a topic, so a failure lists exactly those.
  EXPECT_EQ(test::HelpContextsWithoutTopic(*FForm), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
