// The connection dialog offscreen: what an add dialog remembers and an edit dialog leaves alone, the port field's
// rule, OK's checks, captions, tab order and the layout at the screen's DPI.

#include "netui/ConnectionForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "controls/widgets/AdvEdit.h"
#include "controls/settings/FormPlacement.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::connection_form {
namespace {

using test::WaitFor;

class ConnectionForm : public ::testing::Test {
 protected:
  void SetUp() override { InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({}))); }

  static TAdvEdit& Edit(TConnectionForm& form, const char* name) { return *form.findChild<TAdvEdit*>(name); }
  static QCheckBox& DefaultCheck(TConnectionForm& form) { return *form.findChild<QCheckBox*>("DefaultCheck"); }
  // Types Text into the field as the user would, replacing what it showed.
  static void Type(TAdvEdit& field, const QString& text) {
    field.setFocus();
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClicks(&field, text);
  }
  static void Show(TConnectionForm& form) {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &form; }));
  }
  // The values an add dialog stored: host, port and default-port box.
  static std::tuple<std::string, int, bool> Stored() {
    TConnectionForm probe;  // an add dialog reads them into its fields
    return {Edit(probe, "HostInput").text().toStdString(), Edit(probe, "PortInput").text().toInt(),
            DefaultCheck(probe).isChecked()};
  }

  test::TXdgFolders FFolders;
  test::TModalWatcher FWatcher;
};

TEST_F(ConnectionForm, AnAddDialogRemembersHostPortAndBoxAndAnEditDialogStoresNothing) {
  {
    TConnectionForm first;
    EXPECT_EQ(first.windowTitle(), "Add Connection");
    EXPECT_TRUE(DefaultCheck(first).isChecked());
    EXPECT_FALSE(Edit(first, "PortInput").isEnabled());
    EXPECT_EQ(Edit(first, "PortInput").text(), "8691");
    Show(first);
    Type(Edit(first, "HostInput"), "h1");
    Type(Edit(first, "PasswordInput"), "secret");
    QTest::mouseClick(&DefaultCheck(first), Qt::LeftButton);
    EXPECT_TRUE(Edit(first, "PortInput").isEnabled());
    Type(Edit(first, "PortInput"), "9000");
    first.accept();
    EXPECT_EQ(first.result(), QDialog::Accepted);
    EXPECT_EQ(first.Host(), "h1");
    EXPECT_EQ(first.Password(), "secret");
    EXPECT_EQ(first.Port(), 9000);
  }
  {
    TConnectionForm next;
    EXPECT_EQ(Edit(next, "HostInput").text(), "h1");
    EXPECT_EQ(Edit(next, "PortInput").text(), "9000");
    EXPECT_TRUE(Edit(next, "PortInput").isEnabled());
    EXPECT_FALSE(DefaultCheck(next).isChecked());
    // The password is never stored.
    EXPECT_EQ(Edit(next, "PasswordInput").text(), "");
  }
  const auto stored = Stored();
  {
    TConnectionForm edit;
    edit.SetMode(TConnectionFormMode::cfEditConnection);
    EXPECT_EQ(edit.windowTitle(), "Edit Connection");
    edit.SetHost("render1");
    edit.SetPassword("pw");
    edit.SetPort(8691);
    EXPECT_TRUE(DefaultCheck(edit).isChecked());
    EXPECT_FALSE(Edit(edit, "PortInput").isEnabled());
    EXPECT_EQ(Edit(edit, "PortInput").text(), "8691");
    EXPECT_EQ(Edit(edit, "PasswordInput").echoMode(), QLineEdit::Password);
    Show(edit);
    edit.accept();
    EXPECT_EQ(edit.Host(), "render1");
    EXPECT_EQ(edit.Port(), 8691);
    EXPECT_EQ(edit.Password(), "pw");
    edit.SetMode(TConnectionFormMode::cfAddConnection);
    EXPECT_EQ(edit.windowTitle(), "Add Connection");
    edit.SetMode(TConnectionFormMode::cfEditConnection);
  }
  EXPECT_EQ(Stored(), stored);
  EXPECT_TRUE(FWatcher.Texts.empty());
}

TEST_F(ConnectionForm, OkTakesOnlyAHostAndAPortFromOneTo65535) {
  {
    TConnectionForm form;
    Show(form);
    form.accept();
    EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{kEnterHostMessage});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.focusWidget(), &Edit(form, "HostInput"));
  }
  struct TCase {
    const char* Port;
    bool Valid;
  };
  for (const TCase& c : {TCase{"0", false}, TCase{"65536", false}, TCase{"abc", false}, TCase{"", false},
                         TCase{"-1", false}, TCase{"1", true}, TCase{"65535", true}}) {
    SCOPED_TRACE(c.Port);
    EXPECT_EQ(ParsePortText(c.Port).has_value(), c.Valid);
    TConnectionForm form;
    Show(form);
    if (DefaultCheck(form).isChecked()) DefaultCheck(form).click();
    Type(Edit(form, "HostInput"), "render1");
    TAdvEdit& port = Edit(form, "PortInput");
    const QString before = port.text();
    Type(port, c.Port);
    FWatcher.Texts.clear();
    form.accept();
    if (c.Valid) {
      EXPECT_TRUE(FWatcher.Texts.empty());
      EXPECT_FALSE(form.isVisible());
      EXPECT_EQ(form.Port(), std::stoi(c.Port));
      continue;
    }
    // Typed just before OK, the text never went through the field's check: OK refuses it itself.
    EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{kEnterPortMessage});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.focusWidget(), &port);
    // Enter does not commit it either: the field goes back to the last port.
    QTest::keyClick(&port, Qt::Key_Return);
    EXPECT_EQ(port.text(), before);
    form.reject();
  }
}

// A click on OK takes the focus from the port field, which puts a rejected text back to the last port: OK still
// refuses what was typed, once, and then takes the port the field shows.
TEST_F(ConnectionForm, AnInvalidPortTypedBeforeAClickOnOkIsRefused) {
  for (const char* typed : {"0", "abc"}) {
    SCOPED_TRACE(typed);
    TConnectionForm form;
    Show(form);
    if (DefaultCheck(form).isChecked()) DefaultCheck(form).click();
    Type(Edit(form, "HostInput"), "render1");
    TAdvEdit& port = Edit(form, "PortInput");
    Type(port, "9100");
    port.CommitPendingInput();
    Type(port, typed);
    FWatcher.Texts.clear();
    QPushButton& ok = *form.findChild<QPushButton*>("OkButton");
    QTest::mouseClick(&ok, Qt::LeftButton);
    EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{kEnterPortMessage});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(port.text(), "9100");
    FWatcher.Texts.clear();
    QTest::mouseClick(&ok, Qt::LeftButton);
    EXPECT_TRUE(FWatcher.Texts.empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Port(), 9100);
  }
}

TEST_F(ConnectionForm, FocusStartsInTheHostFieldAndTabGoesThroughTheFieldsToTheButtons) {
  TConnectionForm form;
  DefaultCheck(form).click();  // the port field takes part only while enabled
  Show(form);
  EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == &Edit(form, "HostInput"); }));
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) {
    order.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"HostInput", "PasswordInput", "PortInput", "DefaultCheck", "OkButton",
                                             "CancelButton"}));
  EXPECT_TRUE(form.findChild<QPushButton*>("OkButton")->isDefault());
}

// Runs at 96 DPI and on the 144-DPI screens (with and without Qt's scaling): the design's rectangles scaled.
TEST_F(ConnectionForm, GeometryFollowsTheDesignAtTheScreensDpi) {
  TConnectionForm form;
  Show(form);
  const double scale = form.logicalDpiY() / 96.0;
  const auto scaled = [&](int value) { return static_cast<int>(std::lround(value * scale)); };
  // Captions wider in the program's font than the design's column move what stands right of them.
  const int shift = form.findChild<QWidget*>("HostInput")->x() - scaled(140);
  EXPECT_GE(shift, 0);
  EXPECT_EQ(form.size(), QSize(scaled(366) + shift, scaled(218)));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  struct TCase {
    const char* Name;
    QRect Rect;
  };
  for (const TCase& c : {TCase{"Image", {12, 12, 32, 32}}, TCase{"InfoLabel", {60, 14, 257, 35}},
                         TCase{"HostInput", {140, 60, 213, 21}}, TCase{"PasswordInput", {140, 86, 213, 21}},
                         TCase{"PortInput", {140, 124, 213, 21}}, TCase{"DefaultCheck", {140, 150, 213, 17}},
                         TCase{"OkButton", {198, 183, 75, 23}}, TCase{"CancelButton", {278, 183, 75, 23}}}) {
    SCOPED_TRACE(c.Name);
    const QWidget* control = form.findChild<QWidget*>(c.Name);
    ASSERT_NE(control, nullptr);
    const int moved = c.Rect.x() >= 140 ? shift : 0;
    EXPECT_EQ(control->geometry(), QRect(scaled(c.Rect.x()) + moved, scaled(c.Rect.y()), scaled(c.Rect.width()),
                                         scaled(c.Rect.height())));
  }
  // The labels stand left of their fields, on the fields' rows, with their whole text (the colon too).
  for (const char* name : {"HostLabel", "PasswordLabel", "PortLabel"}) {
    const QWidget* label = form.findChild<QWidget*>(name);
    EXPECT_EQ(label->x(), scaled(60)) << name;
    EXPECT_GE(label->width(), label->sizeHint().width()) << name;
    EXPECT_LT(label->geometry().right(), form.findChild<QWidget*>("HostInput")->x()) << name;
  }
  EXPECT_EQ(form.findChild<QLabel*>("Image")->pixmap().deviceIndependentSize(), QSizeF(32, 32));
}

TEST_F(ConnectionForm, EveryHelpContextHasItsPopupText) {
  TConnectionForm form;
  EXPECT_EQ(test::HelpContextsWithoutTopic(form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt::connection_form
