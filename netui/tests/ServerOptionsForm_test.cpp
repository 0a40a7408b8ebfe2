// The server's options dialog and its filter dialog offscreen: what they show of the stored settings, which
// controls are enabled, the addresses they take and refuse, the file dialog of the log, and what OK and Cancel do
// to the settings store, and how OK opens the server window's server to other computers or closes it.

#include "netui/ServerOptionsForm.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/widgets/AdvEdit.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "foundation/settings/ServerConfiguration.h"
#include "netui/ServerForm.h"
#include "netui/ServerSettings.h"
#include "netui/tests/ServerSupport.h"
#include "network/ServerHost.h"
#include "platform/Socket.h"
#include "platform/SettingsStore.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::server_options_form {
namespace {

using namespace std::chrono_literals;

// Looks through the whole tree below the form by object name and type. A name that is not found
// throws, so a misspelt or renamed control ends the test with its name instead of a null
// dereference. The default QWidget is enough where only enabling, visibility or geometry is asked.
template <class T = QWidget>
T& Child(const QWidget& form, const char* name) {
  T* child = form.findChild<T*>(name);
  if (child == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return *child;
}

QStringList Lines(const QListWidget& list) {
  QStringList lines;
  for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
  return lines;
}

// Sends real key events, so validators and edit signals run as they do for a user, which setText
// would partly bypass. The Delete after selecting all is needed for an empty text: keyClicks then
// sends nothing, and the old content would stay.
void Type(QLineEdit& field, const QString& text) {
  field.setFocus();
  field.selectAll();
  QTest::keyClick(&field, Qt::Key_Delete);
  QTest::keyClicks(&field, text);
}

// Clears first, so the cases of a loop do not add up. A pair with two equal addresses stands for a
// single address, which the list shows without a dash.
void SetFilters(TNetworkAddressFilterList& filters, const std::vector<std::pair<const char*, const char*>>& ranges) {
  filters.Clear();
  for (const auto& [from, to] : ranges) {
    TNetworkAddressFilter& filter = filters.Add();
    filter.AddressFrom().SetText(from);
    filter.AddressTo().SetText(to);
  }
}

// Gives each test a new configuration manager, with helpers to read the settings file back by two
// ways: raw bytes and another program. The members are constructed before SetUp runs, so both
// exist when the manager is made, and they are destroyed after the test body has ended.
class ServerOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({"/server"})));
  }

  static TServerConfiguration& Server() { return ConfigManager()->Server(); }
  // The file name is appended without a separator, so the folder has to end with one.
  static std::string SettingsFile() { return platform::SettingsFolder() + "CurrentUser.settings"; }
  // A file that cannot be opened gives an empty string and no error.
  static std::string FileBytes() {
    std::ifstream in(SettingsFile(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The "Server" values of the settings file, as another program reads them.
  static std::vector<std::string> StoredByPython() {
    // A separate reader shows that the values are in the file and not merely in this process's
    // memory. ReadLine gives nothing only after five seconds without a whole line, so each call
    // ends with that wait.
    test::TProcess reader({"/usr/bin/python3", ZT_TEST_DATA "/read_settings.py", SettingsFile(), "Server"});
    reader.CloseInput();
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = reader.ReadLine(5s)) lines.push_back(*line);
    return lines;
  }
  // Compares whole lines, so "Port=9000" is not found in a line "Port=90001".
  static bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Focus checks need the active window, as QApplication::focusWidget() is null without one; hence
  // the wait. A failed ASSERT leaves only this helper, and the calling test goes on.
  static void Show(QDialog& form) {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == &form; }, 5000));
  }

  test::TXdgFolders FFolders;
  // Collects the texts of message boxes in Texts. The list grows over a test, so loops clear it
  // before the step whose messages they compare.
  test::TModalWatcher FWatcher;
};

// Each case goes in through the configuration and has to come out in a newly built form. 8691 is
// the default port, so the first case expects a checked box and a disabled field; 9000 expects the
// opposite.
TEST_F(ServerOptions, TheStoredValuesShow) {
  struct TCase {
    std::int32_t Port;
    int Priority;
    std::vector<std::pair<const char*, const char*>> Filters;
    bool Required;
    std::string Password;
    int Page;
    // What shows.
    bool DefaultChecked;
    QStringList Lines;
  } const cases[] = {
      {8691, 2, {}, false, "", 0, true, {}},
      {9000, 0, {{"10.0.0.1", "10.0.0.1"}, {"10.0.0.0", "10.0.255.255"}}, true, "pw", 1, false,
       {"10.0.0.1", "10.0.0.0 - 10.0.255.255"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Port);
    Server().SetPort(c.Port);
    Server().SetPriority(static_cast<TThreadPriority>(c.Priority));
    SetFilters(Server().Filters(), c.Filters);
    Server().SetPasswordRequired(c.Required);
    Server().SetPassword(c.Password);
    {
      // The page is chosen in a form that is destroyed before the next one is built, so the second
      // form can open on it only if the page is remembered outside the form.
      TServerOptionsForm last;
      Child<QTabWidget>(last, "PageControl").setCurrentIndex(c.Page);
    }
    TServerOptionsForm form;
    EXPECT_EQ(form.windowTitle(), "Options");
    EXPECT_EQ(Child<QCheckBox>(form, "PortDefaultCheck").isChecked(), c.DefaultChecked);
    EXPECT_EQ(Child(form, "PortInput").isEnabled(), !c.DefaultChecked);
    EXPECT_EQ(Child<QLineEdit>(form, "PortInput").text(), QString::number(c.Port));
    EXPECT_EQ(Child<QComboBox>(form, "PriorityInput").currentIndex(), c.Priority);
    EXPECT_EQ(Lines(Child<QListWidget>(form, "FilterList")), c.Lines);
    EXPECT_EQ(Child<QCheckBox>(form, "PasswordRequiredCheck").isChecked(), c.Required);
    EXPECT_EQ(Child<QLineEdit>(form, "PasswordInput").text().toStdString(), c.Password);
    // The confirmation is filled from the store as well. An OK without touching the passwords
    // therefore finds them equal.
    EXPECT_EQ(Child<QLineEdit>(form, "PasswordConfirmInput").text().toStdString(), c.Password);
    EXPECT_EQ(Child<QLineEdit>(form, "PasswordInput").echoMode(), QLineEdit::Password);
    EXPECT_EQ(Child<QTabWidget>(form, "PageControl").currentIndex(), c.Page);
  }
  // Checking the box puts the default port in and disables the field.
  Server().SetPort(9000);
  TServerOptionsForm form;
  // With 9000 stored the box starts unchecked, so this single click checks it.
  Child<QCheckBox>(form, "PortDefaultCheck").click();
  EXPECT_EQ(Child<QLineEdit>(form, "PortInput").text(), "8691");
  EXPECT_FALSE(Child(form, "PortInput").isEnabled());
}

TEST_F(ServerOptions, TheCheckBoxesEnableTheirControls) {
  // The first four flags are what is set up, the last two what is expected. Remove needs both the
  // filter box and an entry in the list: the third case has the filter on but no entry, so the
  // list and Add are enabled while Remove is not.
  struct TCase {
    bool Log, Filter, Password, HasFilters;
    bool ListAndAdd, Remove;
  } const cases[] = {
      {false, false, false, false, false, false}, {false, false, false, true, false, false},
      {true, true, true, false, true, false},     {true, true, false, true, true, true},
      {false, true, true, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Log << c.Filter << c.Password << c.HasFilters);
    // With all three flags stored as false every box starts unchecked, so one click below means
    // "on". The configuration lives on between the cases, so this is done for each of them.
    Server().SetLogEnabled(false);
    Server().SetFilterEnabled(false);
    Server().SetPasswordRequired(false);
    // Both branches name the vector type because a braced list alone cannot be an operand of the
    // conditional operator.
    SetFilters(Server().Filters(), c.HasFilters ? std::vector<std::pair<const char*, const char*>>{{"10.0.0.1", "10.0.0.1"}}
                                                : std::vector<std::pair<const char*, const char*>>{});
    TServerOptionsForm form;
    if (c.Log) Child<QCheckBox>(form, "LogEnabledCheck").click();
    if (c.Filter) Child<QCheckBox>(form, "FilterEnabledCheck").click();
    if (c.Password) Child<QCheckBox>(form, "PasswordRequiredCheck").click();
    for (const char* name : {"LogFileLabel", "LogFileInput", "LogBrowseButton"})
      EXPECT_EQ(Child(form, name).isEnabled(), c.Log) << name;
    for (const char* name : {"FilterList", "FilterAddButton"})
      EXPECT_EQ(Child(form, name).isEnabled(), c.ListAndAdd) << name;
    EXPECT_EQ(Child(form, "FilterRemoveButton").isEnabled(), c.Remove);
    for (const char* name : {"PasswordLabel", "PasswordInput", "PasswordConfirmLabel", "PasswordConfirmInput"})
      EXPECT_EQ(Child(form, name).isEnabled(), c.Password) << name;
  }
}

// F1 and What's This on a control show the popup text of its number.
TEST_F(ServerOptions, EveryControlCarriesItsHelpContext) {
  // Neither dialog is shown: the numbers have to be set by the time the constructors return.
  TServerOptionsForm options;
  TServerAddFilterForm add;
  struct TCase {
    // The form belongs to the case because both dialogs have controls named OkButton and
    // CancelButton with different numbers, for OkButton 3413 here and 3304 in the filter dialog.
    const QWidget& Form;
    const char* Name;
    int Context;
  } const cases[] = {
      {options, "PriorityInput", 3400},      {options, "LogEnabledCheck", 3401},
      {options, "LogFileInput", 3402},       {options, "LogBrowseButton", 3403},
      {options, "PortInput", 3404},          {options, "PortDefaultCheck", 3405},
      {options, "FilterEnabledCheck", 3406}, {options, "FilterList", 3407},
      {options, "FilterAddButton", 3408},    {options, "FilterRemoveButton", 3409},
      {options, "PasswordRequiredCheck", 3410}, {options, "PasswordInput", 3411},
      {options, "PasswordConfirmInput", 3412},  {options, "OkButton", 3413},
      {options, "CancelButton", 3414},       {add, "AddSingleRadio", 3300},
      {add, "AddRangeRadio", 3301},          {add, "FromInput", 3302},
      {add, "ToInput", 3303},                {add, "OkButton", 3304},
      {add, "CancelButton", 3305},
  };
  for (const TCase& c : cases) EXPECT_EQ(HelpContextOf(Child(c.Form, c.Name)), c.Context) << c.Name;
}

// Runs at 96 DPI and on the 144-DPI screens (with and without Qt's scaling): the design's sizes scaled.
TEST_F(ServerOptions, OptionsDialogGeometryIsFixedAtTheScreensDpi) {
  TServerOptionsForm form;
  Show(form);
  // The design sizes are for 96 DPI. At 144 logical DPI the scale is 1.5, and 444 by 370 becomes
  // 666 by 555.
  const double scale = form.logicalDpiY() / 96.0;
  EXPECT_EQ(form.size(), QSize(std::lround(444 * scale), std::lround(370 * scale)));
  // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
  // Every control lies inside its parent.
  for (const QWidget* control : form.findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively)) {
    // Skips unnamed helper widgets and everything hidden, which includes the controls on tab pages
    // that are not in front.
    if (control->objectName().isEmpty() || control->parentWidget() == nullptr || !control->isVisibleTo(&form)) continue;
    EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry())) << control->objectName().toStdString();
  }
}

// The order matters: the first dialog has to open in single-address mode, is switched to a range
// and accepted, and is gone before the second one is built and checked for what was remembered.
TEST_F(ServerOptions, FilterDialogGeometryFollowsItsModeAndItRemembersIt) {
  // Every control shown lies whole inside the dialog, in either mode.
  const auto controlsOutside = [](const TServerAddFilterForm& form) {
    // Names are collected instead of a bool, so a failed comparison prints which controls stick
    // out.
    std::vector<std::string> outside;
    for (const QWidget* control : form.findChildren<QWidget*>()) {
      if (control->objectName().isEmpty() || !control->isVisibleTo(&form)) continue;
      if (!form.rect().contains(control->geometry())) outside.push_back(control->objectName().toStdString());
    }
    return outside;
  };
  {
    TServerAddFilterForm form;
    Show(form);
    const double scale = form.logicalDpiY() / 96.0;
    // Rounds halves away from zero: at 144 DPI 327 gives 490.5 and so 491, 93 gives 140, and 117
    // gives 176.
    const auto scaled = [&](int value) { return static_cast<int>(std::lround(value * scale)); };
    EXPECT_EQ(form.windowTitle(), "Add Addresses");
    EXPECT_TRUE(Child<QRadioButton>(form, "AddSingleRadio").isChecked());
    EXPECT_EQ(Child<TAdvLabel>(form, "FromLabel").text(), "&Address:");
    // isVisible() is false for every control of a dialog that is not on screen, so this says
    // something about the mode only because the dialog was shown first.
    EXPECT_FALSE(Child(form, "ToInput").isVisible());
    EXPECT_FALSE(Child(form, "ToLabel").isVisible());
    EXPECT_EQ(form.size(), QSize(scaled(327), scaled(93)));
    EXPECT_EQ(controlsOutside(form), std::vector<std::string>{});
    EXPECT_EQ(QApplication::focusWidget(), &Child(form, "FromInput"));
    Child<QRadioButton>(form, "AddRangeRadio").click();
    EXPECT_EQ(Child<TAdvLabel>(form, "FromLabel").text(), "&From:");
    EXPECT_TRUE(Child(form, "ToInput").isVisible());
    EXPECT_EQ(form.size(), QSize(scaled(327), scaled(117)));
    EXPECT_EQ(controlsOutside(form), std::vector<std::string>{});
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    Type(Child<QLineEdit>(form, "FromInput"), "10.0.1.0");
    Type(Child<QLineEdit>(form, "ToInput"), "10.0.3.255");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  TServerAddFilterForm again;
  EXPECT_TRUE(Child<QRadioButton>(again, "AddRangeRadio").isChecked());
  // This dialog is never shown, so its height must already fit the remembered mode after
  // construction.
  EXPECT_EQ(again.size().height(), std::lround(117 * again.logicalDpiY() / 96.0));
  EXPECT_EQ(Child<QLineEdit>(again, "FromInput").text(), "10.0.1.0");
  EXPECT_EQ(Child<QLineEdit>(again, "ToInput").text(), "10.0.3.255");
}

TEST_F(ServerOptions, TheFilterDialogTakesAddressesAndRangesAndRefusesOthers) {
  Server().SetFilterEnabled(true);
  SetFilters(Server().Filters(), {});
  TServerOptionsForm form;
  Show(form);
  auto& list = Child<QListWidget>(form, "FilterList");
  struct TCase {
    bool Range;
    const char* From;
    const char* To;
    std::string Message;  // empty: taken
    const char* Focus;
    const char* Line;
  } const cases[] = {
      {false, "10.0.0.300", "", "'10.0.0.300' is not a valid IP address.", "FromInput", nullptr},
      {true, "10.0.0.1", "10.0.0.x", "'10.0.0.x' is not a valid IP address.", "ToInput", nullptr},
      {true, "192.168.1.10", "192.168.2.5",
       "'192.168.1.10 - 192.168.2.5' accepts no address: each number of the second address must be at least the same "
       "number of the first.",
       "ToInput", nullptr},
      {true, "10.0.1.0", "10.0.3.255", "", nullptr, "10.0.1.0 - 10.0.3.255"},
      {true, "10.0.0.7", "10.0.0.7", "", nullptr, "10.0.0.7"},
      {false, "192.168.0.4", "", "", nullptr, "192.168.0.4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.From);
    FWatcher.Texts.clear();
    // During the refused cases the list is still empty, so the row check at the end of the loop
    // compares -1, Qt's value for no current row, with 0 - 1.
    const int before = list.count();
    bool stayed = false;
    std::string focus;
    // The click opens a modal dialog, so it is handed over as a function and the dialog is
    // answered in the callback.
    const auto add = [&] { Child<QPushButton>(form, "FilterAddButton").click(); };
    ASSERT_TRUE(test::AnswerModal<TServerAddFilterForm>(add, [&](TServerAddFilterForm& dialog) {
      Child<QRadioButton>(dialog, c.Range ? "AddRangeRadio" : "AddSingleRadio").click();
      Type(Child<QLineEdit>(dialog, "FromInput"), c.From);
      if (c.Range) Type(Child<QLineEdit>(dialog, "ToInput"), c.To);
      dialog.accept();
      // Read inside the callback, while the dialog surely exists. A refused accept() leaves it
      // visible, and it must then be rejected or the modal dialog would stay open.
      stayed = dialog.isVisible();
      // The dialog's own focusWidget() tells which child has its focus even when the dialog is not
      // the active window.
      if (dialog.focusWidget() != nullptr) focus = dialog.focusWidget()->objectName().toStdString();
      if (stayed) dialog.reject();
    }));
    if (c.Message.empty()) {
      EXPECT_FALSE(stayed);
      EXPECT_TRUE(FWatcher.Texts.empty());
      // Stops the test here on a wrong count, because item(before) would be null and is
      // dereferenced next.
      ASSERT_EQ(list.count(), before + 1);
      EXPECT_EQ(list.item(before)->text(), c.Line);
    } else {
      EXPECT_TRUE(stayed);
      EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{c.Message});
      EXPECT_EQ(focus, c.Focus);
      EXPECT_EQ(list.count(), before);
    }
    // Cancelled or not, the last line is selected.
    EXPECT_EQ(list.currentRow(), list.count() - 1);
  }
  // Removing the last of three selects the new last line.
  ASSERT_EQ(list.count(), 3);
  // Row 2 is the last of the three lines; after its removal row 1 is the last and has to become
  // current.
  list.setCurrentRow(2);
  Child<QPushButton>(form, "FilterRemoveButton").click();
  EXPECT_EQ(Lines(list), (QStringList{"10.0.1.0 - 10.0.3.255", "10.0.0.7"}));
  EXPECT_EQ(list.currentRow(), 1);
  form.reject();
}

TEST_F(ServerOptions, BrowseReplacesTheLogFileNameUnlessCancelled) {
  // This test answers the file dialogs itself, so the watcher must leave them open.
  FWatcher.CancelFileDialogs = false;
  const std::string folder = FFolders.Path() + "/logs";
  std::filesystem::create_directories(folder);
  Server().SetLogEnabled(true);
  // The dialog has to start in this file's folder: the name typed below has no path, yet the
  // result is expected to be the folder plus "/other.log".
  Server().SetLogFileName(folder + "/Server.log");
  TServerOptionsForm form;
  Show(form);
  auto& name = Child<QLineEdit>(form, "LogFileInput");
  // Cancel comes first, while the field still holds Server.log; after a confirmed round there
  // would be nothing left to show that the old name was kept.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    QString title;
    QStringList filters;
    const auto browse = [&] { Child<QPushButton>(form, "LogBrowseButton").click(); };
    ASSERT_TRUE(test::AnswerModal<QFileDialog>(browse, [&](QFileDialog& dialog) {
      title = dialog.windowTitle();
      filters = dialog.nameFilters();
      // "fileNameEdit" and "buttonBox" are the object names inside Qt's own file dialog, so this
      // works only when that dialog is used and not the desktop's native one. The name is typed
      // without ".log" to see the suffix added.
      Type(Child<QLineEdit>(dialog, "fileNameEdit"), "other");
      auto& buttons = Child<QDialogButtonBox>(dialog, "buttonBox");
      (confirm ? buttons.button(QDialogButtonBox::Save) : buttons.button(QDialogButtonBox::Cancel))->click();
    }));
    EXPECT_EQ(title, "Browse");
    EXPECT_EQ(filters, (QStringList{"Log files (*.log)", "All files (*)"}));
    // The default suffix is added.
    EXPECT_EQ(name.text().toStdString(), folder + (confirm ? "/other.log" : "/Server.log"));
  }
  form.reject();
}

TEST_F(ServerOptions, OkChecksThePasswordsAndWritesTheStoreAtOnceAndCancelWritesNothing) {
  // Starts from no requirement and an empty password, so that a single click on the box turns the
  // requirement on in both forms below.
  ChangeServerSettings([](TServerConfiguration& server) {
    server.SetPasswordRequired(false);
    server.SetPassword("");
  });
  {
    // Cancel leaves the file as it was, byte for byte.
    const std::string before = FileBytes();
    TServerOptionsForm form;
    Show(form);
    Child<QCheckBox>(form, "PortDefaultCheck").click();
    Child<QCheckBox>(form, "PasswordRequiredCheck").click();
    form.reject();
    EXPECT_EQ(FileBytes(), before);
  }
  // One form goes through both refusals and then succeeds, which also shows that a refused OK
  // leaves it usable.
  TServerOptionsForm form;
  Show(form);
  Child<QCheckBox>(form, "PasswordRequiredCheck").click();
  struct TCase {
    const char* Password;
    const char* Confirmation;
    std::string Message;
  } const refused[] = {
      {"one", "two", kPasswordsDifferMessage},
      {"", "", kEnterPasswordMessage},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.Message);
    FWatcher.Texts.clear();
    Type(Child<QLineEdit>(form, "PasswordInput"), c.Password);
    Type(Child<QLineEdit>(form, "PasswordConfirmInput"), c.Confirmation);
    // Typing left the focus in the confirmation field, and page 0 is now put in front. Focus on
    // PasswordInput afterwards is therefore the work of the refused accept().
    Child<QTabWidget>(form, "PageControl").setCurrentIndex(0);
    form.accept();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{c.Message});
    EXPECT_EQ(form.focusWidget(), &Child(form, "PasswordInput"));
  }
  Type(Child<QLineEdit>(form, "PasswordInput"), "sesame");
  Type(Child<QLineEdit>(form, "PasswordConfirmInput"), "sesame");
  // The port field is disabled while the default box is checked, and a disabled field takes no
  // keys.
  if (Child<QCheckBox>(form, "PortDefaultCheck").isChecked()) Child<QCheckBox>(form, "PortDefaultCheck").click();
  Type(Child<QLineEdit>(form, "PortInput"), "9000");
  Child<QComboBox>(form, "PriorityInput").setCurrentIndex(3);
  FWatcher.Texts.clear();
  form.accept();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(FWatcher.Texts.empty());
  // Read while the form object still exists, so the values must have been written by accept() and
  // not by the destructor.
  std::vector<std::string> stored = StoredByPython();
  for (const char* line : {"Port=9000", "Priority=3", "PasswordRequired=1", "Password=sesame"})
    EXPECT_TRUE(Holds(stored, line)) << line;

  // Without the requirement the password stays stored, and requiring one again brings it back.
  {
    TServerOptionsForm off;
    // The box starts checked from the stored requirement, so this click clears it.
    Child<QCheckBox>(off, "PasswordRequiredCheck").click();
    off.accept();
  }
  stored = StoredByPython();
  EXPECT_TRUE(Holds(stored, "PasswordRequired=0"));
  EXPECT_TRUE(Holds(stored, "Password=sesame"));
  TServerOptionsForm on;
  Child<QCheckBox>(on, "PasswordRequiredCheck").click();
  // The field holds the password although the requirement was off when this form was built. Its
  // confirmation is filled too, so the accept() below passes without typing.
  EXPECT_EQ(Child<QLineEdit>(on, "PasswordInput").text(), "sesame");
  on.accept();
  EXPECT_FALSE(on.isVisible());
  EXPECT_TRUE(Holds(StoredByPython(), "PasswordRequired=1"));
}

TEST_F(ServerOptions, OkKeepsTheStoresOtherValuesAndAStoreThatCannotBeWrittenChangesNothing) {
  // The default port makes the box start checked, so the one click below unchecks it and enables
  // the field.
  Server().SetPort(8691);
  {
    TServerOptionsForm form;
    Show(form);
    // Another process writes meanwhile.
    platform::TSettingsStore(platform::TSettingsRoot::srCurrentUser).Update([](platform::TSettingsKey& root) {
      // This value arrives after the form was built. A form that wrote back a copy of the store
      // taken at its opening would lose it.
      root.CreatePath("Software\\Another").SetValue("Kept", platform::TSettingsValue::OfString("yes"));
    });
    Child<QCheckBox>(form, "PortDefaultCheck").click();
    Type(Child<QLineEdit>(form, "PortInput"), "9000");
    form.accept();
    EXPECT_FALSE(form.isVisible());
  }
  EXPECT_TRUE(Holds(StoredByPython(), "Port=9000"));
  EXPECT_NE(FileBytes().find("\"Kept\" \"yes\""), std::string::npos);

  // A folder where the file should be: nothing can be written, and the settings in use stay as stored.
  std::filesystem::remove(SettingsFile());
  std::filesystem::create_directory(SettingsFile());
  TServerOptionsForm form;
  Show(form);
  Child<QCheckBox>(form, "PasswordRequiredCheck").click();
  Type(Child<QLineEdit>(form, "PasswordInput"), "sesame");
  Type(Child<QLineEdit>(form, "PasswordConfirmInput"), "sesame");
  // The first part stored 9000, so the default box starts unchecked here and the field takes the
  // keys.
  Type(Child<QLineEdit>(form, "PortInput"), "9001");
  form.accept();
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(FWatcher.Texts.size(), 1u);
  // rfind with position 0 tests for a prefix; the rest of the message depends on the error.
  EXPECT_EQ(FWatcher.Texts[0].rfind("Cannot save the settings: ", 0), 0u) << FWatcher.Texts[0];
  // The configuration in memory must not run ahead of the file: after the failed save it still has
  // no requirement and port 9000, not 9001.
  EXPECT_FALSE(Server().PasswordRequired());
  EXPECT_EQ(Server().Port(), 9000);
  form.reject();
  std::filesystem::remove_all(SettingsFile());
}

// Every 127/8 address reaches the loopback interface: a listener on 127.0.0.1 refuses a connection to 127.0.0.2,
// one on every interface takes it. The options' OK opens the server to others, or closes it, at once.
TEST_F(ServerOptions, OkOpensAndClosesTheServerToOtherComputersWithoutARestart) {
  // Declared before the form and the client, so it is destroyed after them and puts the port and
  // log values back when neither is using them any more.
  test::TServerSettings settings;
  {
    // Port 0 lets the system pick a free port, and the end of the block closes the probe so that
    // the server can take that number. A fixed number is needed because the log is searched at the
    // end for three openings of the same port.
    const platform::TSocketListener probe(htonl(INADDR_LOOPBACK), 0);
    settings.SetPort(probe.Port());
  }
  TServerConfiguration& server = Server();
  // With neither a password nor a filter the server starts on the loopback interface only, which
  // the first refused connection shows.
  server.SetPasswordRequired(false);
  server.SetFilterEnabled(false);
  server.Filters().Clear();
  auto form = std::make_unique<TServerForm>();
  form->ShowAtStart();
  ASSERT_TRUE(form->Host().Listening());
  test::TServerClient client(form->Host().Port());
  // The local port is set only after the client script has reported its connection, so 0 means
  // there is none.
  ASSERT_NE(client.LocalPort(), 0) << client.ErrorText();
  const auto ask = [&client](const std::string& command) {
    client.WriteLine(command);
    // A placeholder for a missing answer lets the comparison fail with readable text instead of an
    // exception.
    return client.ReadLine().value_or("(nothing)");
  };
  EXPECT_EQ(ask("conn 127.0.0.2"), "refused");

  // Goes the user's way, through the server window's own menu handler, so OK acts on the running
  // host. The ASSERT inside leaves only this lambda.
  const auto options = [&form](const std::function<void(TServerOptionsForm&)>& change) {
    ASSERT_TRUE(test::AnswerModal<TServerOptionsForm>([&] { form->OptionsItemClick(); },
                                                      [&](TServerOptionsForm& dialog) {
                                                        change(dialog);
                                                        dialog.accept();
                                                      }));
  };
  // Brings a box to a wanted state whatever the previous step left, and does so by a click so that
  // the dialog's handlers run.
  const auto check = [](QWidget& dialog, const char* name, bool checked) {
    auto* box = dialog.findChild<QCheckBox*>(name);
    if (box->isChecked() != checked) box->click();
  };
  // A password set by OK.
  options([&](TServerOptionsForm& dialog) {
    check(dialog, "PasswordRequiredCheck", true);
    dialog.findChild<QLineEdit*>("PasswordInput")->setText("sesame");
    dialog.findChild<QLineEdit*>("PasswordConfirmInput")->setText("sesame");
  });
  // A required password alone lifts the loopback limit, so the address refused a moment ago now
  // gets an answer from the server.
  EXPECT_FALSE(form->Host().LoopbackOnly());
  EXPECT_EQ(ask("conn 127.0.0.2"), "RQAU");

  // No password, but a filter that admits only 10/8: open to others, and 127.0.0.2 is refused by the filter.
  options([&](TServerOptionsForm& dialog) {
    check(dialog, "PasswordRequiredCheck", false);
    check(dialog, "FilterEnabledCheck", true);
    const auto add = [&dialog] { dialog.findChild<QPushButton*>("FilterAddButton")->click(); };
    // A second modal dialog inside the first: it is answered while the callback of the options
    // dialog is still running.
    EXPECT_TRUE(test::AnswerModal<TServerAddFilterForm>(add, [](TServerAddFilterForm& range) {
      range.findChild<QRadioButton*>("AddRangeRadio")->click();
      range.findChild<QLineEdit*>("FromInput")->setText("10.0.0.0");
      range.findChild<QLineEdit*>("ToInput")->setText("10.255.255.255");
      range.accept();
    }));
  });
  EXPECT_FALSE(form->Host().LoopbackOnly());
  EXPECT_EQ(ask("conn 127.0.0.1 127.0.0.2"), "FAIL 3");

  // Neither: this computer only again, while the first client goes on.
  options([&](TServerOptionsForm& dialog) { check(dialog, "FilterEnabledCheck", false); });
  EXPECT_TRUE(form->Host().LoopbackOnly());
  EXPECT_EQ(ask("conn 127.0.0.2"), "refused");
  // The client connected since the start still gets its commands carried out, so closing the
  // server to others drops no accepted connection.
  EXPECT_EQ(ask("calc"), "calculating");
  EXPECT_EQ(ask("stop"), "stopped");
  EXPECT_EQ(form->List().ItemCount(), 1);
  // At the start, on opening and on closing; the filter kept the scope.
  const QString memo = form->LogMemo().toPlainText();
  EXPECT_EQ(memo.count("Listening on port " + QString::number(form->Host().Port())), 3) << memo.toStdString();
  client.CloseInput();
  // TServerSettings restores only the port and the log values, so the filter range is removed
  // here.
  server.Filters().Clear();
}

TEST_F(ServerOptions, EveryHelpContextHasItsPopupText) {
  TServerOptionsForm form;
  // Compared with an empty list so that a failure prints what was found.
  EXPECT_EQ(test::HelpContextsWithoutTopic(form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt::server_options_form
