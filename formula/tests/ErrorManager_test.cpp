/*
 * Checks how error position lists hand out ids and how the error manager collects messages,
 * filters them by sender and notifies its subscribers. Most tests share a fixture in which
 * FCompiler is the attached sender, FOther is a stranger, and the manager reads its settings
 * through a callback. A test reports through one of these senders, then compares the message list
 * and the notification count with what it expects. Ids come from lists created by a manager, and
 * that manager turns them back into a file name and a position.
 */
#include "formula/ErrorManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt {
namespace {

class TCounter {
 public:
  void Changed(TObject*) { ++FCount; }
  int FCount = 0;
};

class ErrorManagerTest : public ::testing::Test {
 protected:
  // The lambda reads FSettings whenever the manager asks, so a test can change a setting after
  // construction. Attaching to a new sender notifies, so the counter is reset last and tests start
  // from zero.
  ErrorManagerTest() : FManager([this] { return FSettings; }) {
    FManager.Subscribe(TNotifyEvent::Of<&TCounter::Changed>(&FCounter));
    FManager.Attach(&FCompiler, "Mandel");
    FCounter.FCount = 0;
  }

  // Returns the texts in list order, so one comparison covers both the content and the order of
  // the messages.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < FManager.Count(); ++i) texts.push_back(FManager.GetMessage(i).Text());
    return texts;
  }

  // Must stay declared before FManager: members are built in this order and destroyed in reverse,
  // so the settings outlive the manager whose callback reads them.
  TErrorReportSettings FSettings;
  TErrorManager FManager;
  TCounter FCounter;
  TObject FCompiler;
  TObject FOther;
};

TEST(ErrorPosList, IdsNamePositionsAndChainWhenFull) {
  TErrorManager manager;
  auto list = manager.CreateErrorPosList("a.zfm");
  EXPECT_EQ(list->ListIndex(), 0u);
  const std::uint32_t first = list->GetId({1, 2});
  EXPECT_EQ(list->GetId({1, 2}), first);
  EXPECT_EQ(list->GetId({3, 4}), first + 1);
  // Only the last stored position is compared. That is {3, 4} here, so the repeated {1, 2} takes
  // slot 2 although slot 0 already holds it.
  EXPECT_EQ(list->GetId({1, 2}), first + 2);  // not the last one stored: a new slot
  // Slots 0 to 2 are taken, and this loop adds 1021 different positions, which fills all 1024. The
  // next position has to go to a chained list.
  for (int i = 3; i < 1024; ++i) list->GetId({i, 0});
  const std::uint32_t chained = list->GetId({5000, 7});
  // An id is the list index times 1024 plus the slot, so slot 0 of the chained list with index 1
  // gives 1024.
  EXPECT_EQ(chained, 1u * 1024u);
  EXPECT_EQ(list->GetPosition(first + 1), (TCodePosition{3, 4}));
  // The chained list resolves through the manager without the first list.
  TObject sender;
  manager.ReportRunTimeMessage(&sender, chained, TRunTimeError::reOutOfMemory);
  ASSERT_EQ(manager.Count(), 1);
  EXPECT_EQ(manager.GetMessage(0).FileName(), "a.zfm");
  EXPECT_EQ(manager.GetMessage(0).Position(), (TCodePosition{5000, 7}));
}

TEST(ErrorPosList, FreedIndexesAreReused) {
  TErrorManager manager;
  auto a = manager.CreateErrorPosList("a");
  auto b = manager.CreateErrorPosList("b");
  EXPECT_EQ(b->ListIndex(), 1u);
  // Index 0 becomes free while b still holds 1. The next list therefore takes 0, and the one after
  // it takes 2.
  a.reset();
  auto c = manager.CreateErrorPosList("c");
  EXPECT_EQ(c->ListIndex(), 0u);
  auto d = manager.CreateErrorPosList("d");
  EXPECT_EQ(d->ListIndex(), 2u);
}

TEST_F(ErrorManagerTest, AttachClearsAndNotifiesOnlyOnAChange) {
  FManager.ReportError(&FCompiler, TCompileError::ceTypeError, {1, 1}, "Incompatible types", "a.zfm");
  EXPECT_EQ(FCounter.FCount, 1);
  // The same sender with the same description is no change: the message stays and nobody is
  // notified. A new description below empties the list and notifies once.
  FManager.Attach(&FCompiler, "Mandel");
  EXPECT_EQ(FCounter.FCount, 1);
  EXPECT_EQ(FManager.Count(), 1);
  FManager.Attach(&FCompiler, "Julia");
  EXPECT_EQ(FCounter.FCount, 2);
  EXPECT_EQ(FManager.Count(), 0);
  // A sender that is not attached cannot detach the one that is.
  FManager.Detach(&FOther);
  EXPECT_EQ(FManager.AttachedSender(), &FCompiler);
  FManager.Detach(&FCompiler);
  EXPECT_EQ(FManager.AttachedSender(), nullptr);
  EXPECT_EQ(FManager.Description(), "");
}

TEST_F(ErrorManagerTest, CompileResultsOfTheAttachedSenderOnly) {
  // FOther is not attached, so neither its error nor its success reaches the list or the counter.
  FManager.ReportError(&FOther, TCompileError::ceExprExpected, {}, "x", "b.zfm");
  FManager.ReportSuccess(&FOther);
  EXPECT_EQ(FCounter.FCount, 0);
  FManager.ReportError(&FCompiler, TCompileError::ceExprExpected, {2, 3}, "Expression expected", "a.zfm");
  FManager.ReportStart(&FOther);
  EXPECT_EQ(FManager.Count(), 1);
  const TCompilerMessage message = FManager.GetMessage(0);
  EXPECT_EQ(message.Error(), TCompileError::ceExprExpected);
  EXPECT_EQ(message.FileName(), "a.zfm");
  // A start empties the list without notifying, so the counter stays at 1 from the error. The
  // success that follows raises it to 2.
  FManager.ReportStart(&FCompiler);
  EXPECT_EQ(FManager.Count(), 0);
  EXPECT_EQ(FCounter.FCount, 1);
  FManager.ReportSuccess(&FCompiler);
  EXPECT_EQ(FCounter.FCount, 2);
}

TEST_F(ErrorManagerTest, WarningsGoAheadOfMessagesAtTheirPosition) {
  FManager.ReportError(&FCompiler, TCompileError::ceTypeError, {5, 2}, "err", "a");
  FManager.ReportWarning(&FCompiler, TCompileWarning::cwResultIgnored, {5, 2}, "a");
  EXPECT_EQ(FManager.Count(), 1);  // warnings are off
  FSettings.GenerateWarnings = true;
  // This warning shares {5, 2} with the error and is placed before it. The one at {9, 0} goes to
  // the end and the one at {1, 7} to the front, while the warning from FOther is dropped.
  FManager.ReportWarning(&FCompiler, TCompileWarning::cwResultIgnored, {5, 2}, "a");
  FManager.ReportWarning(&FCompiler, TCompileWarning::cwUndeclaredVariable, {9, 0}, "a");
  FManager.ReportWarning(&FCompiler, TCompileWarning::cwVariableNeverUsed, {1, 7}, "a");
  FManager.ReportWarning(&FOther, TCompileWarning::cwVariableNeverUsed, {1, 7}, "a");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Variable is declared but never used.",
                                               "Result of expression is ignored.", "err",
                                               "Variable has not been declared."}));
  EXPECT_EQ(FCounter.FCount, 1);  // warnings do not notify
}

TEST_F(ErrorManagerTest, RunTimeMessagesStopAfterTheLimit) {
  FSettings.RunTimeMessageCount = 10;
  FManager.ReportError(&FCompiler, TCompileError::ceTypeError, {}, "compile", "a");
  for (int i = 0; i < 20; ++i) {
    FManager.ReportRunTimeMessage(&FCompiler, "a", {i, 0}, TRunTimeError::reArrayIndexOutOfBounds);
  }
  // One compile error, then 11 run-time messages for i = 0 to 10, then the closing notice made at
  // i = 11. The remaining calls add nothing, so the notice is at index 12 and carries position
  // {11, 0}.
  ASSERT_EQ(FManager.Count(), 1 + 11 + 1);
  const TCompilerMessage cut = FManager.GetMessage(12);
  EXPECT_EQ(cut.Text(), "Too many messages.");
  EXPECT_EQ(cut.RunTimeError(), TRunTimeError::reNone);
  EXPECT_EQ(cut.Position(), (TCodePosition{11, 0}));
  EXPECT_EQ(FManager.GetMessage(1).Text(), "Array index out of bounds.");
  FCounter.FCount = 0;
  // Only the run-time messages go; the compile error stays. Clearing also ends the cut-off, so the
  // print output below is listed again.
  FManager.ClearRunTimeMessages();
  EXPECT_EQ(Texts(), std::vector<std::string>{"compile"});
  EXPECT_EQ(FCounter.FCount, 1);
  FManager.ReportRunTimeMessage(&FCompiler, NoErrorPosId, std::string("print output"));
  EXPECT_EQ(FManager.Count(), 2);
  EXPECT_EQ(FManager.GetMessage(1).FileName(), "");
}

TEST_F(ErrorManagerTest, TheLimitIsClamped) {
  // A limit of 1 still lists 11 messages and the notice, the same as a limit of 10 does, so small
  // values are raised to 10.
  FSettings.RunTimeMessageCount = 1;
  for (int i = 0; i < 20; ++i) FManager.ReportRunTimeMessage(&FCompiler, "a", {}, TRunTimeError::reStackOverflow);
  EXPECT_EQ(FManager.Count(), 12);
}

TEST_F(ErrorManagerTest, ResourceErrorsAreListedForAnySender) {
  // Out of memory and exceeded storage are listed even from an unattached or null sender. The
  // index error and the print output from FOther are dropped, which leaves two messages and two
  // notifications.
  FManager.ReportRunTimeMessage(&FOther, "b", {}, TRunTimeError::reOutOfMemory);
  FManager.ReportRunTimeMessage(&FOther, "b", {}, TRunTimeError::reArrayIndexOutOfBounds);
  FManager.ReportRunTimeMessage(nullptr, "b", {}, TRunTimeError::reStorageExceeded);
  FManager.ReportRunTimeMessage(&FOther, NoErrorPosId, std::string("print"));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Out of memory", "Storage exceeds available memory"}));
  EXPECT_EQ(FCounter.FCount, 2);
}

TEST_F(ErrorManagerTest, AnIdOfAFreedListNamesNoPosition) {
  std::uint32_t id = 0;
  {
    auto list = FManager.CreateErrorPosList("gone.zfm");
    id = list->GetId({4, 4});
  }
  // The list was destroyed at the end of the block, so the id no longer leads to a file. The
  // message itself is still listed, with an empty file name.
  FManager.ReportRunTimeMessage(&FCompiler, id, TRunTimeError::reStackOverflow);
  ASSERT_EQ(FManager.Count(), 1);
  EXPECT_EQ(FManager.GetMessage(0).FileName(), "");
}

TEST_F(ErrorManagerTest, AnIdPastItsListsCountNamesNoPosition) {
  auto list = FManager.CreateErrorPosList("short.zfm");
  const std::uint32_t id = list->GetId({2, 5});
  // The list is alive but holds one position, so id + 1 points past its end. The file name is
  // still found, while the position falls back to the default.
  FManager.ReportRunTimeMessage(&FCompiler, id + 1, TRunTimeError::reStackOverflow);
  FManager.ReportRunTimeMessage(&FCompiler, id, TRunTimeError::reStackOverflow);
  ASSERT_EQ(FManager.Count(), 2);
  EXPECT_EQ(FManager.GetMessage(0).FileName(), "short.zfm");
  EXPECT_EQ(FManager.GetMessage(0).Position(), TCodePosition{});
  EXPECT_EQ(FManager.GetMessage(1).Position(), (TCodePosition{2, 5}));
  EXPECT_EQ(list->GetPosition(id + 1), std::nullopt);
}

TEST(ErrorManager, OneInstanceForTheProgram) { EXPECT_EQ(&ErrorManager(), &ErrorManager()); }

}  // namespace
}  // namespace zt
