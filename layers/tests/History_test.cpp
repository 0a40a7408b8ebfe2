// The undo history: steps with capacity, undo and redo, streams that share their content until they write, and
// the memory budget that discards the least recently locked content.

#include "layers/History.h"

#include <gtest/gtest.h>

#include "foundation/ProcessorFeatures.h"

namespace zt {
namespace {

// Runs undo lists against a content manager and checks captions, the active index, content
// holders, data status and sizes. A test inserts streams into a step and then adds further steps,
// each of which gets streams at the same indexes. Because of that, a step index and a stream index
// together follow one layer through the history. The tests then write, move the active step, reset
// or delete, and look at which stream holds the content afterwards. The fixture's tests share one
// manager between the lists of a test, while the last test looks at the program's own manager.
constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// Leaves the position at the end of the content, so the second Seek is needed if Size moved it and
// a repeated call still reads from the start. A stream with no content of its own or to share
// throws at the first Seek instead of giving an empty string.
std::string ReadAll(THistoryDataStream& stream) {
  stream.Seek(0, TSeekOrigin::soBeginning);
  std::string text(static_cast<std::size_t>(stream.Size()), '\0');
  stream.Seek(0, TSeekOrigin::soBeginning);
  stream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  return text;
}

// Truncates first, so a text shorter than the old content leaves no tail of it behind.
void WriteText(THistoryDataStream& stream, const std::string& text) {
  stream.SetSize(0);
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// GoogleTest builds a new fixture for each test, so no content or budget carries over. The manager
// is a member and the lists are locals of the test body, so the lists are destroyed before the
// manager they refer to.
class History : public ::testing::Test {
 protected:
  // A budget no test reaches unless it means to.
  THistoryDataManager FManager{std::int64_t{1} << 40};

  // Dereferences Data() without a check, so it fits only lists constructed with true as second
  // argument; with false Data() is null, as the plain list in the last fixture test shows.
  static THistoryDataStream& Stream(THistoryList& list, std::int32_t step, std::int32_t index = 0) {
    return list.GetItem(step).Data()->GetItem(index);
  }
  static std::vector<std::string> Captions(const THistoryList& list) {
    std::vector<std::string> captions;
    for (std::int32_t i = 0; i < list.Count(); ++i) captions.push_back(list.GetItem(i).Caption());
    return captions;
  }
};

TEST_F(History, AtCapacityTheOldestStepGoesAfterItsSharedContentWasCopied) {
  THistoryList list(3, true, FManager);
  list.Add("one", "text 1");
  // The stream goes into the first step only, and the steps added later get theirs from Add. Once
  // "four" pushes out "one", which held the text, the text must have moved to "two".
  list.ActiveItem().Data()->Insert(0);
  WriteText(Stream(list, 0), "layer data");
  for (const char* caption : {"two", "three", "four"}) list.Add(caption, caption);

  EXPECT_EQ(Captions(list), (std::vector<std::string>{"two", "three", "four"}));
  EXPECT_EQ(list.ActiveIndex(), 2);
  EXPECT_EQ(list.ActiveItem().Text(), "four");
  // The second step holds the content itself now; the later ones still share it.
  EXPECT_EQ(&Stream(list, 0).ContentHolder(), &Stream(list, 0));
  for (std::int32_t step = 0; step < 3; ++step) EXPECT_EQ(ReadAll(Stream(list, step)), "layer data") << step;
  EXPECT_EQ(&Stream(list, 2).ContentHolder(), &Stream(list, 0));
  // The last step reads the full text through its holder while its own data stays at zero bytes.
  EXPECT_EQ(Stream(list, 2).Data().Size(), 0);
}

TEST_F(History, UndoRedoAndAnAddThatDropsTheRedoSteps) {
  THistoryList list(10, true, FManager);
  int changes = 0;
  list.OnChange = [&] { ++changes; };
  EXPECT_FALSE(list.CanUndo());
  // Add makes the new step active without calling OnChange; only moves through Undo, Redo or
  // SetActiveIndex count below.
  for (const char* caption : {"one", "two", "three", "four"}) list.Add(caption, caption);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(list.CanUndo());
  EXPECT_FALSE(list.CanRedo());

  list.Undo();
  list.Undo();
  EXPECT_EQ(list.ActiveIndex(), 1);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(list.CanRedo());
  list.Redo();
  list.Undo();
  EXPECT_EQ(changes, 4);
  list.SetActiveIndex(1);  // unchanged: no notification
  EXPECT_EQ(changes, 4);

  // Step 1 is active here, so "three" and "four" are dropped and "five" lands at index 2. The
  // active index changes from 1 to 2, still without a notification.
  list.Add("five", "five");
  EXPECT_EQ(Captions(list), (std::vector<std::string>{"one", "two", "five"}));
  EXPECT_EQ(list.ActiveIndex(), 2);
  EXPECT_FALSE(list.CanRedo());
  EXPECT_EQ(changes, 4);

  // Only the active step's data stays locked.
  list.ActiveItem().Data()->Insert(0);
  list.ActiveItem().Data()->Lock();
  // "five" is step 2 and "six" is step 3: the lock moves to step 3 with the Add and back to step 2
  // with the Undo.
  list.Add("six", "six");
  EXPECT_EQ(Stream(list, 3).Data().Status(), THistoryDataStatus::hsLocked);
  list.Undo();
  EXPECT_EQ(Stream(list, 3).Data().Status(), THistoryDataStatus::hsInMemory);
  EXPECT_EQ(Stream(list, 2).Data().Status(), THistoryDataStatus::hsLocked);

  list.SetEnabled(false);
  // A disabled list ignores the Add, so "one", "two", "five" and "six" remain.
  list.Add("seven", "seven");
  EXPECT_EQ(list.Count(), 4);
}

TEST_F(History, AStreamWrittenInTheThirdStepProvidesTheEarlierEmptyOnes) {
  THistoryList list(10, true, FManager);
  list.Add("one", "");
  list.ActiveItem().Data()->Insert(0);
  list.ActiveItem().Data()->Insert(1);
  list.Add("two", "");
  list.Add("three", "");
  WriteText(Stream(list, 2, 1), "third");
  for (std::int32_t step = 0; step < 3; ++step) {
    EXPECT_TRUE(Stream(list, step, 1).Saved());
    EXPECT_EQ(ReadAll(Stream(list, step, 1)), "third") << step;
    // The other layer's stream was never written.
    EXPECT_FALSE(Stream(list, step, 0).Saved());
    // Size throws here rather than returning 0, which keeps a stream never written apart from one
    // whose content was discarded: that one is still Saved and has size 0.
    EXPECT_THROW(Stream(list, step, 0).Size(), EHistoryError);
  }
}

TEST_F(History, AStepAfterAWrittenOneSharesItsContentUntilItWrites) {
  THistoryList list(10, true, FManager);
  list.Add("one", "");
  list.ActiveItem().Data()->Insert(0);
  WriteText(Stream(list, 0), "first");
  list.Add("two", "");
  EXPECT_EQ(ReadAll(Stream(list, 1)), "first");
  EXPECT_EQ(&Stream(list, 1).ContentHolder(), &Stream(list, 0));

  WriteText(Stream(list, 1), "second");
  EXPECT_EQ(ReadAll(Stream(list, 1)), "second");
  EXPECT_EQ(ReadAll(Stream(list, 0)), "first");
  // Writing cuts the link to the earlier step, so later changes in one step can't show up in the
  // other.
  EXPECT_EQ(Stream(list, 1).Previous(), nullptr);
}

TEST_F(History, ResetKeepsTheContentTheActiveStepShares) {
  // Shared with the step before it, or provided by the step after it.
  for (const bool forward : {false, true}) {
    THistoryList list(10, true, FManager);
    list.Add("one", "");
    list.ActiveItem().Data()->Insert(0);
    if (!forward) WriteText(Stream(list, 0), "kept");
    list.Add("two", "");
    list.Add("three", "");
    if (forward) {
      WriteText(Stream(list, 2), "kept");
      // The content sits in step 2 and the active step is 0, so Reset must bring it back over two
      // steps that it removes. In the other case it comes from step 0 to step 1.
      list.SetActiveIndex(0);
    } else {
      list.SetActiveIndex(1);
    }
    const std::string caption = list.ActiveItem().Caption();
    list.Reset();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.ActiveIndex(), 0);
    EXPECT_EQ(list.ActiveItem().Caption(), caption);
    EXPECT_EQ(ReadAll(Stream(list, 0)), "kept") << forward;
    // No other step is left to share with, so the remaining stream has to be its own holder.
    EXPECT_EQ(&Stream(list, 0).ContentHolder(), &Stream(list, 0));
  }
}

TEST_F(History, TheBudgetDiscardsTheLeastRecentlyLockedContent) {
  // Three unlocked contents of 60 MiB, the most recently locked first, and a budget of 100 MiB.
  std::vector<THistoryDataStream*> streams;
  THistoryList list(10, true, FManager);
  list.Add("one", "");
  THistoryDataList& data = *list.ActiveItem().Data();
  for (std::int32_t i = 0; i < 4; ++i) streams.push_back(&data.Insert(i));
  // Only unlocked content may be discarded, so without this the budget would have nothing to
  // remove.
  data.Unlock();
  for (std::int32_t i = 2; i >= 0; --i) streams[static_cast<std::size_t>(i)]->SetSize(60 * kMiB);
  FManager.SetMaxMemorySpace(100 * kMiB);

  // Stream 0 with 60 MiB and these 10 bytes fit into 100 MiB. Stream 1 would bring the total to
  // 120 MiB, so it goes, and so does stream 2, which was locked even earlier.
  streams[3]->SetSize(10);  // any lock
  EXPECT_EQ(streams[0]->Data().Status(), THistoryDataStatus::hsInMemory);
  EXPECT_EQ(streams[1]->Data().Status(), THistoryDataStatus::hsDeleted);
  EXPECT_EQ(streams[2]->Data().Status(), THistoryDataStatus::hsDeleted);
  EXPECT_EQ(streams[0]->Size(), 60 * kMiB);
  // Discarded content is still saved and reads as empty; locked content is never discarded.
  EXPECT_TRUE(streams[2]->Saved());
  EXPECT_EQ(streams[2]->Size(), 0);
  streams[0]->Data().Lock();
  streams[1]->SetSize(110 * kMiB);
  EXPECT_EQ(streams[0]->Data().Status(), THistoryDataStatus::hsLocked);
  // Locked 60 MiB and unlocked 110 MiB exceed the budget. This further lock makes the manager
  // discard stream 1, although stream 0 was locked longer ago.
  streams[3]->SetSize(0);
  EXPECT_EQ(streams[0]->Size(), 60 * kMiB);
  EXPECT_EQ(streams[1]->Data().Status(), THistoryDataStatus::hsDeleted);
  streams[0]->Data().Unlock();
}

TEST_F(History, TheErrorTexts) {
  THistoryList list(10, true, FManager);
  // Catches EHistoryError alone, so an exception of another type still fails the test, and "no
  // error" can't match an expected text.
  const auto message = [](const auto& action) {
    try {
      action();
    } catch (const EHistoryError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { list.ActiveItem(); }), "No items in history list");
  list.Add("one", "");
  EXPECT_EQ(message([&] { list.SetActiveIndex(1); }), "History list index out of range");
  EXPECT_EQ(message([&] { list.SetActiveIndex(-1); }), "History list index out of range");
  THistoryDataStream& stream = list.ActiveItem().Data()->Insert(0);
  char byte;
  EXPECT_EQ(message([&] { stream.Read(&byte, 1); }), "History stream is still empty");
  EXPECT_EQ(message([&] { stream.Seek(0, TSeekOrigin::soBeginning); }), "History stream is still empty");
}

TEST_F(History, FreedStreamsLeaveNoLinksBehind) {
  // The document deletes a layer's stream in every step, in any order; and the streams of a list without data.
  THistoryList list(10, true, FManager);
  list.Add("one", "");
  list.ActiveItem().Data()->Insert(0);
  list.Add("two", "");
  WriteText(Stream(list, 1), "data");
  list.Add("three", "");
  // The middle stream holds the text that both neighbours share. Deleting it must clear their
  // links to it, and the text is lost with it: step 0 then reads as empty.
  list.GetItem(1).Data()->Delete(0);
  EXPECT_EQ(Stream(list, 0).Next(), nullptr);
  EXPECT_EQ(Stream(list, 2).Previous(), nullptr);
  EXPECT_EQ(ReadAll(Stream(list, 0)), "");
  list.GetItem(0).Data()->Delete(0);
  list.GetItem(2).Data()->Delete(0);
  // The manager counts no data once the stream of each step is deleted, although the list and its
  // three steps still exist.
  EXPECT_EQ(FManager.Count(), 0u);

  THistoryList plain(2, false, FManager);
  plain.Add("one", "a");
  plain.Add("two", "b");
  plain.Add("three", "c");
  EXPECT_EQ(plain.ActiveItem().Data(), nullptr);
  EXPECT_EQ(plain.GetItem(0).Text(), "b");
}

// With 2 GiB of memory the budget is 256 MiB; from 4 GiB on, an eighth reaches 512 MiB and the cap
// applies.
TEST(HistoryDataManager, TheProgramsBudgetIsAnEighthOfTheMemoryAtMost512MiB) {
  EXPECT_EQ(HistoryDataManager().MaxMemorySpace(),
            std::min<std::int64_t>(GetTotalPhysicalMemory() / 8, std::int64_t{512} << 20));
}

}  // namespace
}  // namespace zt
