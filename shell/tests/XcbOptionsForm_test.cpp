// The Preferences dialog on a real X server, opened from a document window's View menu with the keyboard as a
// person would: its size on the screen (533 x 415 design pixels, 1.5 times that at 144 DPI), each page clicked and
// kept as a screenshot, Tab through every input of a page in its order, the Editor page's Ctrl+A and Ctrl+D, and
// Enter on a refused text, then on a valid one. Run by CTest on Xvfb with the other Xcb tests (with and without a
// window manager, at 96 and 144 DPI); skipped on other platforms.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <cmath>
#include <string>
#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "controls/tests/XcbInput.h"
#include "shell/options/OptionsForm.h"
#include "shell/tests/ShellFixture.h"

namespace zt::xcb_options_form {
namespace {

using test::WaitFor;

template <class T = QWidget>
T& Child(const QWidget& form, const char* name) {
  T* child = form.findChild<T*>(name);
  if (child == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return *child;
}

class XcbOptionsForm : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (!testing::OnXcb()) GTEST_SKIP() << "needs a real X server";
    // The main menu takes the Preferences dialog registered when the main form is made.
    InstallOptionsForm();
    ShellFixture::SetUp();
    // As the first start sets them up: OK refuses a public formulas folder outside the formula library.
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, "/f/");
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormulaPublic, "/f/Public/");
  }
  // The window's size on the X server, in its pixels.
  static QSize ServerSize(const QWidget& window) {
    QSize size;
    const QStringList lines =
        testing::RunTool("xdotool", {"getwindowgeometry", "--shell", QString::number(window.winId())}).split('\n');
    for (const QString& line : lines) {
      if (line.startsWith("WIDTH=")) size.setWidth(line.mid(6).toInt());
      if (line.startsWith("HEIGHT=")) size.setHeight(line.mid(7).toInt());
    }
    return size;
  }
  static QString FocusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QString("(none)");
  }
};

TEST_F(XcbOptionsForm, ViewPreferencesShowsEveryPageAndTabVisitsTheirInputsInOrder) {
  test::TTestDocumentForm* document = Document();
  const std::string id = std::to_string(document->winId());
  if (std::system(("xdotool windowactivate --sync " + id + " >/dev/null 2>&1").c_str()) != 0)
    Xdotool("windowfocus --sync " + id);

  // What Tab reaches from the page control's tabs, in order, up to the tabs again (a group of radio buttons is one
  // stop, its first button; the arrow keys move inside it).
  struct TPageVisit {
    TOptionsForm::TPage Page;
    const char* Shot;
    QStringList Order;
  };
  const std::vector<TPageVisit> visits = {
      {TOptionsForm::opMouse, "preferences-mouse",
       {"ActionList", "ActionInput", "AnimationOffRadio", "AnimationLimitCheck", "AnimationWidthInput",
        "AnimationHeightInput", "AnimationDurationInput", "ZoomMouseRadio", "ZoomFactorInput", "ZoomShiftFactorInput",
        "SwitchNewRadio", "SwitchSizeCheck", "SwitchGradientCheck", "SwitchColoringCheck", "OkButton",
        "CancelButton"}},
      {TOptionsForm::opFractal, "preferences-fractal",
       {"MaxWidthInput", "MaxHeightInput", "BackgroundButton", "OpenGLCheck", "CrosshairCheck",
        "NewSelectFormulaRadio", "PrecisionNeverRadio", "FractalSoundCheck", "RenderSoundCheck", "MinThreadsInput",
        "MaxThreadsInput", "PreviewSpeedInput", "CompressCheck", "OkButton", "CancelButton"}},
      {TOptionsForm::opDefaults, "preferences-defaults",
       {"WidthInput", "SizeOverrideCheck", "HeightInput", "AspectCheck", "ResolutionInput",
        "ResolutionOverrideCheck", "AntiAliasingCheck", "AntiAliasingOverrideCheck", "FileInput", "BrowseButton",
        "EntryInput", "CommentsInput", "CopyrightInput", "SampleInput", "OkButton", "CancelButton"}},
      {TOptionsForm::opGradient, "preferences-gradient",
       {"GradientFileInput", "GradientBrowseButton", "GradientEntryInput", "OkButton", "CancelButton"}},
      {TOptionsForm::opEditor, "preferences-editor",
       {"TabCharactersCheck", "TabSizeInput", "EditorFontButton", "AutoIndentCheck", "SmartTabCheck",
        "SmartHomeCheck", "LineNumbersCheck", "TemplateList", "AddTemplateButton", "DeleteTemplateButton",
        "PatternInput", "DescriptionInput", "CodeInput", "OkButton", "CancelButton"}},
      {TOptionsForm::opSyntax, "preferences-syntax",
       {"KindList", "BoldCheck", "ItalicCheck", "UnderlineCheck", "TokenForegroundDefaultCheck",
        "TokenBackgroundDefaultCheck", "OkButton", "CancelButton"}},
      // The default parameter set leaves the custom set's inputs disabled.
      {TOptionsForm::opBrowser, "preferences-browser",
       {"PreviewList", "PreviewModeInput", "PreviewContextCheck", "EntryFontButton", "PreviewWidthInput",
        "PreviewHeightInput", "CacheSizeInput", "CacheUsageInput", "EmptyCacheButton", "OkButton", "CancelButton"}},
      {TOptionsForm::opEnvironment, "preferences-environment",
       {"WarningsCheck", "HideMessagesCheck", "MessagePositionCheck", "MessageLimitInput", "StartupActionInput",
        "AssociationsCheck", "InputDelayInput", "HistorySizeInput", "OwnerInput", "UIFontButton", "OkButton",
        "CancelButton"}},
      {TOptionsForm::opFolders, "preferences-folders",
       {"FolderList", "FolderInput", "FolderButton", "RememberCheck", "OkButton", "CancelButton"}},
  };
  bool finished = false;
  const bool answered = test::AnswerModal<TOptionsForm>(
      [&] {
        testing::Keys({"alt+v"});
        testing::Keys({"p"});
        WaitFor([&] { return finished; }, 120000);
      },
      [&](TOptionsForm& form) {
        EXPECT_TRUE(testing::Settled(form));
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &form; }));
        const qreal ratio = form.devicePixelRatio();
        EXPECT_EQ(form.size(), QSize(533, 415));
        EXPECT_EQ(ServerSize(form), QSize(std::lround(533 * ratio), std::lround(415 * ratio)));
        QTabBar& tabs = *Child<QTabWidget>(form, "PageControl").tabBar();
        for (const TPageVisit& visit : visits) {
          SCOPED_TRACE(visit.Shot);
          // The first tab by the mouse, the next ones by the arrow key (the tab bar scrolls them into view).
          if (&visit == &visits.front())
            testing::Click(testing::ScreenPoint(tabs, tabs.tabRect(visit.Page).center()));
          else
            testing::Keys({"Right"});
          EXPECT_TRUE(
              WaitFor([&] { return tabs.currentIndex() == visit.Page && QApplication::focusWidget() == &tabs; }));
          Screenshot(visit.Shot);
          QStringList visited;
          for (int i = 0; i < visit.Order.size(); ++i) {
            testing::Keys({"Tab"});
            visited << FocusName();
          }
          EXPECT_EQ(visited.join(", ").toStdString(), visit.Order.join(", ").toStdString());
          testing::Keys({"Tab"});
          EXPECT_EQ(QApplication::focusWidget(), &tabs);
        }

        // On the Editor page Ctrl+A adds a template and goes to its pattern, Ctrl+D deletes it again.
        for (int i = 0; i < 8 && tabs.currentIndex() != TOptionsForm::opEditor; ++i) testing::Keys({"Left"});
        EXPECT_TRUE(WaitFor([&] { return tabs.currentIndex() == TOptionsForm::opEditor; }));
        const QAbstractItemModel& templates = *Child<QTreeView>(form, "TemplateList").model();
        const int templateCount = templates.rowCount();
        testing::Keys({"ctrl+a"});
        EXPECT_TRUE(
            WaitFor([&] { return templates.rowCount() == templateCount + 1 && FocusName() == "PatternInput"; }));
        testing::Keys({"ctrl+d"});
        EXPECT_TRUE(WaitFor([&] { return templates.rowCount() == templateCount; }));

        // Enter on a number the check refuses leaves the dialog open with the last valid text; on a valid one it
        // is OK.
        auto& threads = Child<QLineEdit>(form, "MaxThreadsInput");
        // From the pattern input Ctrl+Shift+Tab steps back through the pages.
        for (int i = 0; i < 8 && tabs.currentIndex() != TOptionsForm::opFractal; ++i)
          testing::Keys({"ctrl+shift+Tab"});
        EXPECT_TRUE(WaitFor([&] { return tabs.currentIndex() == TOptionsForm::opFractal; }));
        testing::Click(testing::ScreenPoint(threads, threads.rect().center()));
        const QString before = threads.text();
        testing::Keys({"ctrl+a"});
        testing::XdoTool({"type", "--delay", "30", "100000"});
        testing::Keys({"Return"});
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(threads.text(), before);
        EXPECT_EQ(QApplication::focusWidget(), &threads);
        testing::Keys({"ctrl+a"});
        testing::XdoTool({"type", "--delay", "30", "12"});
        testing::Keys({"Return"});
        EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); }));
        // Whatever went wrong, the dialog does not stay open.
        if (form.isVisible()) form.reject();
        finished = true;
      });
  EXPECT_TRUE(answered);
  EXPECT_EQ(UIConfigManager()->Fractal().MaxThreads(), 12);
}

}  // namespace
}  // namespace zt::xcb_options_form
