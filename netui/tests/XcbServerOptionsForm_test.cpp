// The server's options dialog and its filter dialog in real windows on an X server (Xvfb with the xcb platform,
// with and without a window manager, at 96 DPI and at 144 DPI with Qt's scaling), driven by the real pointer and
// keys from xdotool. Screenshots go to ZT_TEST_ARTIFACTS. Skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <cmath>

#include "controls/settings/UIConfigManager.h"
#include "controls/tests/XcbInput.h"
#include "foundation/NetworkAddressFilterList.h"
#include "foundation/ProgramVersion.h"
#include "foundation/settings/ServerConfiguration.h"
#include "netui/ServerOptionsForm.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::xcb_server_options_form {
namespace {

using namespace zt::testing;

QPoint Centre(const QWidget& control) { return ScreenPoint(control, control.rect().center()); }

template <class T = QWidget>
T& Child(const QWidget& form, const char* name) {
  T* child = form.findChild<T*>(name);
  if (child == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return *child;
}

// Clicks into the field and types Text after what it holds (the fields start empty here).
void TypeInto(const QWidget& field, const QString& text) {
  Click(Centre(field));
  XdoTool({"type", "--delay", "30", text});
}

class XcbServerOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({"/server"})));
  }
  static int Scaled(const QWidget& window, int value) { return std::lround(value * window.logicalDpiY() / 96.0); }

  test::TXdgFolders FFolders;
  test::TModalWatcher FWatcher;
};

TEST_F(XcbServerOptions, AFilterAndAPasswordEnteredWithThePointerAndKeysReachTheSettings) {
  TServerOptionsForm form;
  form.move(150, 100);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(Settled(form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 5000));
  EXPECT_EQ(form.size(), QSize(Scaled(form, 444), Scaled(form, 370)));
  SaveScreenshot(form, "server-options-general");

  auto& pages = Child<QTabWidget>(form, "PageControl");
  Click(ScreenPoint(*pages.tabBar(), pages.tabBar()->tabRect(1).center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pages.currentIndex() == 1; }, 3000));
  Click(Centre(Child(form, "FilterEnabledCheck")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Child(form, "FilterAddButton").isEnabled(); }, 3000));

  const auto add = [&] { Click(Centre(Child(form, "FilterAddButton"))); };
  EXPECT_TRUE(test::AnswerModal<TServerAddFilterForm>(add, [&](TServerAddFilterForm& dialog) {
    EXPECT_TRUE(Settled(dialog));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000));
    EXPECT_EQ(dialog.size(), QSize(Scaled(dialog, 327), Scaled(dialog, 93)));
    Click(Centre(Child(dialog, "AddRangeRadio")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.height() == Scaled(dialog, 117); }, 3000));
    TypeInto(Child(dialog, "FromInput"), "10.0.0.0");
    TypeInto(Child(dialog, "ToInput"), "10.255.255.255");
    SaveScreenshot(dialog, "server-add-addresses");
    Click(Centre(Child(dialog, "OkButton")));
    // Whatever went wrong, the dialog does not stay open.
    if (dialog.isVisible()) dialog.reject();
  }));
  auto& list = Child<QListWidget>(form, "FilterList");
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.item(0)->text(), "10.0.0.0 - 10.255.255.255");

  Click(Centre(Child(form, "PasswordRequiredCheck")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Child(form, "PasswordInput").isEnabled(); }, 3000));
  TypeInto(Child(form, "PasswordInput"), "sesame");
  TypeInto(Child(form, "PasswordConfirmInput"), "sesame");
  // The field shows masks, never the text.
  EXPECT_EQ(Child<QLineEdit>(form, "PasswordInput").displayText().count("sesame"), 0);
  SaveScreenshot(form, "server-options-security");
  Click(Centre(Child(form, "OkButton")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
  EXPECT_TRUE(FWatcher.Texts.empty());

  TServerConfiguration& server = ConfigManager()->Server();
  EXPECT_TRUE(server.FilterEnabled());
  ASSERT_EQ(server.Filters().Count(), 1);
  EXPECT_EQ(server.Filters().GetFilter(0).Text(), "10.0.0.0 - 10.255.255.255");
  EXPECT_TRUE(server.PasswordRequired());
  EXPECT_EQ(server.Password(), "sesame");
}

}  // namespace
}  // namespace zt::xcb_server_options_form
