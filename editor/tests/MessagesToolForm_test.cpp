// The Compiler Messages window offscreen: the rows of real compilations and of run-time messages with the status
// row, showing and hiding, the commands on the rows (Go to Source, help, copy, clear), and a flood of run-time
// messages from worker threads.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <thread>
#include <vector>

#include "controls/widgets/AdvSpeedButton.h"
#include "editor/tests/MessagesFixture.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/tests/support/HelpIndexCheck.h"

namespace zt::messages_tool_form {
namespace {

using test::WaitFor;

// Two variables written and never read back (warnings at their declarations), a formula that does not parse, and
// one without problems.
const char* const kFormulas =
    "Warned {\r\ninit:\r\n  z = 0\r\n  float a = 1\r\n  float b = 2\r\nloop:\r\n  z = sqr(z) + #pixel\r\n"
    "bailout:\r\n  |z| <= 4\r\n}\r\n\r\n"
    "Broken {\r\nloop:\r\n  z = sqr(z) +\r\nbailout:\r\n  |z| <= 4\r\n}\r\n\r\n"
    "Clean {\r\nloop:\r\n  z = sqr(z) + #pixel\r\nbailout:\r\n  |z| <= 4\r\n}\r\n";

// Adds a file of three formulas to the messages fixture, so tests can compile real entries or use
// its path as the source of messages they report themselves.
class MessagesToolForm : public test::MessagesFixture {
 protected:
  void SetUp() override {
    MessagesFixture::SetUp();
    // Has to follow the base SetUp, which prepares the folder the file is written to. The path is
    // kept for compiling and for finding the editor window.
    FFormulas = WriteFile("Messages.zfm", kFormulas);
  }
  std::string FFormulas;
};

TEST_F(MessagesToolForm, ShowsNoMessagesWhileNothingIsAttached) {
  // With no object attached, the window shows one placeholder row with the success image. It is no
  // message, so the commands checked below stay disabled.
  EXPECT_EQ(Captions(), std::vector<std::string>{"No messages."});
  EXPECT_EQ(Images(), std::vector<int>{miSuccess});
  EXPECT_FALSE(Window().ClearButton().isEnabled());
  EXPECT_FALSE(Window().TraceButton().isEnabled());
  EXPECT_FALSE(Window().HelpItem().isEnabled());
  EXPECT_EQ(Window().windowTitle(), "Compiler Messages");
}

TEST_F(MessagesToolForm, ListsTheWarningsAndErrorsOfRealCompilations) {
  // With hiding switched on, the successful compilation would close the window, and the visibility
  // checks below would fail.
  UIConfigManager()->General().SetHideMsgUponSuccess(false);
  auto warned = Compile(FFormulas, "Warned");
  const std::string description = ErrorManager().Description();
  ASSERT_FALSE(description.empty());
  // Captions count lines and columns from 1. "float a = 1" is the fourth line of the entry, and
  // with two blanks and "float " before it the variable stands in column 9, hence (4:9).
  const std::vector<std::string> warnedRows = {
      "Warning: Messages.zfm (4:9): Variable is written to but never read back.",
      "Warning: Messages.zfm (5:9): Variable is written to but never read back.",
      "Successfully compiled " + description + "."};
  EXPECT_EQ(Captions(), warnedRows);
  EXPECT_EQ(Images(), (std::vector<int>{miWarning, miWarning, miSuccess}));
  EXPECT_EQ(Window().Status(), TMessagesToolFormStatus::msSuccess);
  // The status row comes after the compiler's messages, here at index 2, and is not counted among
  // them. Without errors the focus goes to the first row.
  EXPECT_EQ(Window().StatusIndex(), 2);
  EXPECT_EQ(Window().CompilerMessages(), 2);
  EXPECT_EQ(Window().FocusedRow(), 0);
  EXPECT_TRUE(Tool().Visible());
  EXPECT_TRUE(Window().isVisible());

  // Errors: the last error row is focused, and the window shows again after being hidden.
  Tool().Hide();
  // Reporting an error must bring the hidden window back without any call to show it.
  auto broken = Compile(FFormulas, "Broken");
  const std::vector<std::string> captions = Captions();
  // How many errors the parser reports for Broken is left open: at least one error row and the
  // status row are required.
  ASSERT_GE(captions.size(), 2u);
  EXPECT_EQ(captions.back(), "Unable to compile " + ErrorManager().Description() + ".");
  EXPECT_EQ(Images().back(), miFailed);
  EXPECT_EQ(captions.front().rfind("Error: Messages.zfm (", 0), 0u) << captions.front();
  EXPECT_EQ(Window().Status(), TMessagesToolFormStatus::msError);
  // Looks for the last error by its image, since the number of rows is not fixed.
  int lastError = -1;
  for (int row = 0; row < Window().RowCount(); ++row)
    if (Window().RowImage(row) == miError) lastError = row;
  EXPECT_EQ(Window().FocusedRow(), lastError);
  EXPECT_TRUE(Tool().Visible());
  EXPECT_TRUE(Window().TraceButton().isEnabled());

  // A clean compilation hides the window when the settings say so, and only then.
  auto clean = Compile(FFormulas, "Clean");
  // Hiding is still off at this point, so the success leaves the window open.
  EXPECT_TRUE(Tool().Visible());
  UIConfigManager()->General().SetHideMsgUponSuccess(true);
  // The new formula is compiled before the assignment destroys the old one, so the manager changes
  // over while both exist. A failed compilation keeps the window open even with hiding on.
  broken = Compile(FFormulas, "Broken");
  ASSERT_TRUE(Tool().Visible());
  clean = Compile(FFormulas, "Clean");
  EXPECT_FALSE(Tool().Visible());
  // The rows of Broken are gone: attaching another formula starts a new list, which here holds
  // nothing but the status row.
  EXPECT_EQ(Captions(), std::vector<std::string>{"Successfully compiled " + ErrorManager().Description() + "."});
  // The status row is no message: no command acts on it.
  Focus(0);
  EXPECT_FALSE(Window().TraceButton().isEnabled());
  EXPECT_FALSE(Window().HelpButton().isEnabled());
  EXPECT_FALSE(Window().TraceItem().isEnabled());
}

TEST_F(MessagesToolForm, RunTimeMessagesFollowTheStatusRow) {
  // Stands in for a compiler. Messages are reported in its name, so the test sets their order and
  // positions without compiling anything.
  TObject sender;
  TErrorManager& manager = ErrorManager();
  manager.Attach(&sender, "'Spiral' in 'Spirals.zfm'");
  manager.ReportStart(&sender);
  // Positions are given from 0 and shown from 1, so {2, 4} appears as (3:5), and the caption keeps
  // just the file name of the path.
  manager.ReportWarning(&sender, TCompileWarning::cwVariableNeverUsed, {2, 4}, "/formulas/Spirals.zfm");
  manager.ReportSuccess(&sender);
  // Copy and Clear act on run-time messages alone, so the warning in the list does not enable
  // them.
  EXPECT_FALSE(Window().CopyItem().isEnabled());
  EXPECT_FALSE(Window().ClearButton().isEnabled());

  const std::unique_ptr<TErrorPosList> positions = manager.CreateErrorPosList("/formulas/Spirals.zfm");
  // The setting is on for the first two messages and off for the third, yet no caption has a
  // position: what counts is the setting when the rows are built, not when a message is reported.
  ConfigManager()->General().SetRunTimeMessagePosition(true);
  manager.ReportRunTimeMessage(&sender, positions->GetId({6, 2}), "a");
  manager.ReportRunTimeMessage(&sender, "", {1, 1}, TRunTimeError::reArrayIndexOutOfBounds);
  ConfigManager()->General().SetRunTimeMessagePosition(false);
  manager.ReportRunTimeMessage(&sender, positions->GetId({7, 0}), "c");
  EXPECT_EQ(Captions(), (std::vector<std::string>{
                            "Warning: Spirals.zfm (3:5): Variable is declared but never used.",
                            "Successfully compiled 'Spiral' in 'Spirals.zfm'.",
                            "Message: a",
                            "Message: Array index out of bounds.",
                            "Message: c",
                        }));
  // The setting's change rebuilds with positions where a message has a file.
  ConfigManager()->General().SetRunTimeMessagePosition(true);
  // Announces the changed setting, and the rows follow. Now "c" gets its position too, {7, 0} as
  // (8:1), though it was reported with the setting off. The array message names no file and stays
  // as it was.
  ConfigManager()->Notify();
  EXPECT_EQ(Captions()[2], "Message: Spirals.zfm (7:3): a");
  EXPECT_EQ(Captions()[3], "Message: Array index out of bounds.");
  EXPECT_EQ(Captions()[4], "Message: Spirals.zfm (8:1): c");
  // A run-time error has the same image as a compile error, while printed text has an image of its
  // own. That is also why the count below is 2 and leaves out "a" and "c".
  EXPECT_EQ(Images(), (std::vector<int>{miWarning, miSuccess, miRunTimeMessage, miError, miRunTimeMessage}));
  EXPECT_EQ(Window().StatusIndex(), 1);
  // The warning and the run-time error count.
  EXPECT_EQ(Window().CompilerMessages(), 2);
  EXPECT_TRUE(Window().CopyItem().isEnabled());
  EXPECT_TRUE(Window().ClearItem().isEnabled());
  EXPECT_TRUE(Window().ClearButton().isEnabled());

  Window().CopyItemClick();
  // Copies the run-time messages without the "Message: " prefix or position, each ended by CR LF,
  // the last one included. The warning and the status row are left out.
  EXPECT_EQ(ClipboardManager().Contents(), "a\r\nArray index out of bounds.\r\nc\r\n");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "a\r\nArray index out of bounds.\r\nc\r\n");

  // Clearing goes through the manager and never hides the window.
  UIConfigManager()->General().SetHideMsgUponSuccess(true);
  ASSERT_TRUE(Tool().Visible());
  Window().ClearButton().Click();
  // The manager keeps the compiler's warning and loses its three run-time messages. With hiding
  // on, this leaves a successful result on show, which must not close the window.
  EXPECT_EQ(manager.Count(), 1);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Warning: Spirals.zfm (3:5): Variable is declared but never used.",
                                                  "Successfully compiled 'Spiral' in 'Spirals.zfm'."}));
  EXPECT_TRUE(Tool().Visible());
  EXPECT_FALSE(Window().CopyItem().isEnabled());
}

TEST_F(MessagesToolForm, CopiesThreeMessagesAsLinesOfPlainText) {
  TObject sender;
  ErrorManager().Attach(&sender, "x");
  for (const char* text : {"a", "b", "c"}) ErrorManager().ReportRunTimeMessage(&sender, NoErrorPosId, text);
  // Goes through the popup menu's action, found by its object name. Without an action of that name
  // findChild() returns null and the test would crash here.
  Window().PopupMenu().findChild<QAction*>("CopyItem")->trigger();
  EXPECT_EQ(ClipboardManager().Contents(), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfText);
}

TEST_F(MessagesToolForm, GoToSourceOpensTheFileAtTheMessage) {
  TObject sender;
  TErrorManager& manager = ErrorManager();
  manager.Attach(&sender, "'Warned' in 'Messages.zfm'");
  // The file is real, since an editor has to open it, but the messages are reported by hand. {3,
  // 8} is the place a real compilation of Warned shows as (4:9).
  manager.ReportWarning(&sender, TCompileWarning::cwVariableNeverRead, {3, 8}, FFormulas);
  manager.ReportError(&sender, TCompileError::ceExprExpected, {13, 14}, "Expression expected.", FFormulas);
  // The error on row 1 has the focus without a call to Focus(), so the button acts on it directly.
  ASSERT_EQ(Window().FocusedRow(), 1);
  Window().TraceButton().Click();
  TEditForm* editor = FindEditorWindow(FFormulas);
  ASSERT_NE(editor, nullptr);
  // The editor's position counts from 0 like the message's, so the values are compared unchanged.
  EXPECT_EQ(editor->CodePosition(), (TCodePosition{13, 14}));
  EXPECT_TRUE(editor->isVisible());

  // The double click on the warning does the same, in the window that is open already (real clicks: the X test).
  Focus(0);
  // Emits the view's signal directly, which needs no mouse event or row geometry.
  emit Window().List().doubleClicked(Window().List().currentIndex());
  EXPECT_EQ(editor->CodePosition(), (TCodePosition{3, 8}));
  // The second jump reuses the window, so there is still one document.
  EXPECT_EQ(DocumentList().size(), 1u);
}

TEST_F(MessagesToolForm, HelpShowsThePageOfTheMessagesCode) {
  HelpPages({"Html/writing/reference/errors/ExprExpected.html",
             "Html/writing/reference/warnings/VariableNeverRead.html",
             "Html/writing/reference/errors/ArrayIndexOutOfBounds.html"});
  TObject sender;
  TErrorManager& manager = ErrorManager();
  manager.Attach(&sender, "x");
  manager.ReportWarning(&sender, TCompileWarning::cwVariableNeverRead, {3, 8}, FFormulas);
  manager.ReportError(&sender, TCompileError::ceExprExpected, {13, 14}, "Expression expected.", FFormulas);
  manager.ReportRunTimeMessage(&sender, NoErrorPosId, "printed");
  manager.ReportRunTimeMessage(&sender, "", {}, TRunTimeError::reArrayIndexOutOfBounds);
  // The error alone brings the failed status row at index 2, between the compiler's messages and
  // the run-time ones.
  ASSERT_EQ(Images(), (std::vector<int>{miWarning, miError, miFailed, miRunTimeMessage, miError}));
  // Rows 3 and 2 are printed text and the status row. Neither has a code, so asking for help on
  // them must open nothing, and they add no page to the list below.
  for (int row : {0, 1, 3, 2}) {
    Focus(row);
    Window().HelpItemClick();
  }
  // Without a file, Go to Source opens the help as well.
  Focus(4);
  // This message was reported with an empty file name, so there is no source to go to and the page
  // of its code opens as the third one.
  Window().TraceItem().trigger();
  EXPECT_EQ(OpenedPages(), (std::vector<std::string>{
                               PageUrl("Html/writing/reference/warnings/VariableNeverRead.html"),
                               PageUrl("Html/writing/reference/errors/ExprExpected.html"),
                               PageUrl("Html/writing/reference/errors/ArrayIndexOutOfBounds.html"),
                           }));
  // No editor may have been opened on the way.
  EXPECT_TRUE(DocumentList().empty());
}

TEST(MessageHelpTopic, NamesTheCodeWithoutItsPrefix) {
  // The kind of message picks the folder and the code's name without its two-letter prefix picks
  // the page: cwInvalidSetting gives warnings/InvalidSetting.html. Run-time errors share the
  // folder of the compile errors, and reNone gives an empty topic.
  const struct {
    TCompilerMessage Message;
    std::string Topic;
  } cases[] = {
      {TCompilerMessage::CreateWarning(TCompileWarning::cwInvalidSetting, {}, "", ""),
       "Html/writing/reference/warnings/InvalidSetting.html"},
      {TCompilerMessage::CreateError(TCompileError::ceNoStartLabel, {}, "", ""),
       "Html/writing/reference/errors/NoStartLabel.html"},
      {TCompilerMessage::CreateRunTimeMessage(TRunTimeError::reStackOverflow, {}, "", ""),
       "Html/writing/reference/errors/StackOverflow.html"},
      {TCompilerMessage::CreateRunTimeMessage(TRunTimeError::reNone, {}, "printed", ""), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageHelpTopic(c.Message), c.Topic);
}

TEST_F(MessagesToolForm, HelpOnErrorOpensThePageOfTheProgramsHelp) {
  // ZT_SOURCE_DIR must be a string literal, as it is joined to the path by literal concatenation.
  // The pages are the program's own, not ones made by the test.
  const std::string helpFolder = ZT_SOURCE_DIR "/shell/help/pages/";
  FViewer = std::make_unique<THelpViewer>(THelpPlaces{helpFolder, ""});
  TObject sender;
  ErrorManager().Attach(&sender, "x");
  ErrorManager().ReportError(&sender, TCompileError::ceCloseParExpected, {2, 9}, "')' expected.", FFormulas);
  ASSERT_EQ(Images(), (std::vector<int>{miError, miFailed}));
  Focus(0);
  Window().HelpItemClick();
  const std::string topic = "Html/writing/reference/errors/CloseParExpected.html";
  const QUrl page = QUrl::fromLocalFile(QString::fromStdString(helpFolder + topic));
  EXPECT_EQ(OpenedPages(), std::vector<std::string>{page.toString().toStdString()});
  // The recorded address shows that the page was asked for; this check looks at the topic in the
  // help folder itself, an empty text meaning no problem.
  EXPECT_EQ(test::HelpTopicProblem(helpFolder, topic), "");
}

TEST(MessageHelpTopic, EveryCodeHasItsPageInTheHelp) {
  const std::string helpFolder = ZT_SOURCE_DIR "/shell/help/pages/";
  std::vector<TCompilerMessage> messages;
  // Codes are walked from 1 until one has no text, so a new code is covered without changing the
  // test. A code without a text in the middle would end the walk early.
  for (int code = 1; !CompileErrorText(static_cast<TCompileError>(code)).empty(); ++code)
    messages.push_back(TCompilerMessage::CreateError(static_cast<TCompileError>(code), {}, "", ""));
  for (int code = 1; !CompileWarningText(static_cast<TCompileWarning>(code)).empty(); ++code)
    messages.push_back(TCompilerMessage::CreateWarning(static_cast<TCompileWarning>(code), {}, "", ""));
  for (int code = 1; !RunTimeErrorText(static_cast<TRunTimeError>(code)).empty(); ++code)
    messages.push_back(TCompilerMessage::CreateRunTimeMessage(static_cast<TRunTimeError>(code), {}, "", ""));
  // Guards against walks that stop too soon, which would let the loop below pass with hardly any
  // message checked.
  ASSERT_GT(messages.size(), 100u);
  for (const TCompilerMessage& message : messages) {
    const std::string topic = MessageHelpTopic(message);
    // The topic is added to the failure text, as the expectation runs for every code in turn.
    EXPECT_EQ(test::HelpTopicProblem(helpFolder, topic), "") << topic;
  }
}

TEST_F(MessagesToolForm, AFloodFromWorkerThreadsRebuildsAtMostOncePerInterval) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  // Far above the 20,000 messages of the four threads, so the manager drops none and its count can
  // be checked exactly.
  ConfigManager()->General().SetRunTimeMessageCount(1000000);
  // Rebuilds are counted from here, so any that happened before the flood do not weigh on the
  // limit.
  const int rebuildsBefore = Window().RebuildCount();
  QElapsedTimer clock;
  clock.start();
  std::vector<std::thread> threads;
  // Lets the main thread see when the workers are done while it keeps processing events. Joining
  // them at once would block the event loop, and no rebuild could run during the flood.
  std::atomic<int> running{kThreads};
  // Errors that are listed whoever reports them: nothing needs to be attached.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&running] {
      for (int i = 0; i < kPerThread; ++i)
        ErrorManager().ReportRunTimeMessage(nullptr, "flood.zfm", {i, 0}, TRunTimeError::reStackOverflow);
      --running;
    });
  while (running > 0) QTest::qWait(5);
  for (std::thread& thread : threads) thread.join();
  // The last rebuild may still be due when the threads have ended, so this waits until the list
  // has reached its row limit.
  EXPECT_TRUE(WaitFor([&] { return Window().RowCount() == TMessagesToolForm::kMaxMessageRows; }));
  // Taken after the last wait, so the time covers every rebuild counted below.
  const qint64 elapsed = clock.elapsed();
  EXPECT_EQ(ErrorManager().Count(), kThreads * kPerThread);
  const int rebuilds = Window().RebuildCount() - rebuildsBefore;
  EXPECT_GE(rebuilds, 1);
  // One rebuild for each full interval and one more for the started one: three and a half
  // intervals allow 3 + 1 = 4. The limit grows with the measured time, so a slow machine does not
  // fail the test.
  EXPECT_LE(rebuilds, elapsed / TMessagesToolForm::kTimerInterval + 1) << elapsed << " ms";
  // Nothing is attached, so there is no status row and its index is -1.
  EXPECT_EQ(Window().StatusIndex(), -1);
  // Counts the rows listed, not the 20,000 messages the manager holds.
  EXPECT_EQ(Window().CompilerMessages(), TMessagesToolForm::kMaxMessageRows);
}

TEST_F(MessagesToolForm, EveryHelpContextHasItsPopupText) {
  // Compares with an empty list instead of checking a count, so a failure names the contexts that
  // lack a text.
  EXPECT_EQ(test::HelpContextsWithoutTopic(Window()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt::messages_tool_form
