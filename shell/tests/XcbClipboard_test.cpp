// The clipboard service on a real X server: a text another program (xclip) puts on the clipboard while the
// program's window is in the background is classified when that window becomes active again, and one put there
// while the program stays active is classified at once; the edits' context menu offers Paste from that answer. Run by CTest on Xvfb with the other X server tests; skipped on
// other platforms.

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <csignal>
#include <cstdio>
#include <string>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/EditMenu.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

using enum TClipboardFormat;

// The output of a shell command, without the last line end.
std::string Output(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

class XcbClipboard : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
  }
  void TearDown() override {
    if (!FOtherProgram.empty()) ::kill(std::stoi(FOtherProgram), SIGTERM);
    if (QGuiApplication::platformName() == "xcb") ShellFixture::TearDown();
  }

 public:
  void Changed(TObject*) { ++FNotifications; }

 protected:
  std::string FOtherProgram;  // the process id of the other program's window
  int FNotifications = 0;
};

TEST_F(XcbClipboard, TextCopiedOutsideIsClassifiedWhenAWindowIsActivated) {
  TClipboardManager& manager = ClipboardManager();
  test::TTestDocumentForm* form = Document("Clipboard");
  manager.SetContents("word", cfText);
  const TNotifyEvent handler = TNotifyEvent::Of<&XcbClipboard::Changed>(this);
  manager.Subscribe(handler);

  // Another program's window takes the focus; then another program copies a number.
  FOtherProgram = Output("xmessage -name zt-other-program 'Another program' >/dev/null 2>&1 & echo $!");
  const std::string other = Output("xdotool search --sync --classname zt-other-program | head -n 1");
  ASSERT_FALSE(other.empty());
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + other).c_str()), 0);
  EXPECT_TRUE(test::WaitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
  ASSERT_EQ(std::system("printf '$ff' | xclip -i -selection clipboard"), 0);
  // Until xclip's own process owns the clipboard the owner is this program, which cannot answer while it waits for
  // the pipe: a reading that hangs is ended and tried again.
  ASSERT_TRUE(test::WaitFor([] { return Output("timeout 2 xclip -o -selection clipboard") == "$ff"; }));

  // Back in the program, the service has classified the text before anyone asks.
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(form->winId())).c_str()), 0);
  EXPECT_TRUE(test::WaitFor([&] { return FNotifications == 1; }));
  manager.Unsubscribe(handler);
  EXPECT_TRUE(manager.CanPasteColor());

  TAdvEdit edit;
  TAdvPopupMenuHandler& menu = EditPopupMenuHandler();
  menu.Popup(edit, {0, 0});
  menu.Menu().hide();
  for (QAction* item : menu.Menu().actions())
    if (item->text() == "&Paste") {
      EXPECT_TRUE(item->isEnabled());
    }
  manager.Clear();
}

TEST_F(XcbClipboard, TextCopiedOutsideWhileTheProgramStaysActiveIsToldAtOnce) {
  TClipboardManager& manager = ClipboardManager();
  test::TTestDocumentForm* form = Document("Clipboard");
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(form->winId())).c_str()), 0);
  ASSERT_TRUE(test::WaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
  manager.SetContents("Copied {\r\nlayer:\r\n}\r\n", cfLayer);
  const TNotifyEvent handler = TNotifyEvent::Of<&XcbClipboard::Changed>(this);
  manager.Subscribe(handler);

  ASSERT_EQ(std::system("printf 'plain words' | xclip -i -selection clipboard"), 0);
  // Nobody asks and no window is activated: the change itself is heard.
  EXPECT_TRUE(test::WaitFor([&] { return FNotifications == 1; }));
  manager.Unsubscribe(handler);
  EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
  EXPECT_EQ(manager.Format(), cfText);
  manager.Clear();
}

}  // namespace
}  // namespace zt
