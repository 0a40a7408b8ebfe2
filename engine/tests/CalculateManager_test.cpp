// The calculation manager with its worker threads, over engines whose strips are counted units of work: the
// share-out of threads and connections by priority, the thread count between the configured minimum and maximum,
// one thread for a single-threaded document, surplus threads that leave and new ones made by a later share-out,
// cancelled strips that continue later, and a strip that raises an exception.

#include "engine/calculation/CalculateManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/WaitUntil.h"
#include "formula/ErrorManager.h"
#include "foundation/threads/ReportException.h"
#include "platform/GeneratedCode.h"

namespace zt {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;

// What the threads did, over all engines of a test.
class TWorkRecorder {
 public:
  // The peak is taken from the already raised count, so it includes the caller: with two strips
  // inside, a third makes both FComputing and FMaxComputing 3.
  void Enter() {
    std::lock_guard guard(FLock);
    FThreads.insert(std::this_thread::get_id());
    FMaxComputing = std::max(FMaxComputing, ++FComputing);
  }
  // Cancelled and throwing strips pass false, so a strip enters the list only on the pass that
  // completes it, and the list keeps the order of completion.
  void Leave(std::int32_t priority, std::size_t strip, bool finished) {
    std::lock_guard guard(FLock);
    --FComputing;
    if (finished) FFinished.emplace_back(priority, strip);
  }
  std::int32_t Computing() {
    std::lock_guard guard(FLock);
    return FComputing;
  }
  std::int32_t MaxComputing() {
    std::lock_guard guard(FLock);
    return FMaxComputing;
  }
  std::size_t ThreadsSeen() {
    std::lock_guard guard(FLock);
    return FThreads.size();
  }
  std::vector<std::pair<std::int32_t, std::size_t>> Finished() {
    std::lock_guard guard(FLock);
    return FFinished;
  }

  // Strips wait here until the gate opens (or they are terminated).
  void OpenGate() {
    std::lock_guard guard(FGateLock);
    FGateOpen = true;
    FGateChanged.notify_all();
  }
  // Strips already past the gate carry on; only those that reach WaitAtGate afterwards are held.
  void CloseGate() {
    std::lock_guard guard(FGateLock);
    FGateOpen = false;
  }
  // The terminated flag is not guarded by FGateLock, so whoever sets it must call WakeGate
  // afterwards, or a waiting strip would sleep on.
  void WaitAtGate(const std::atomic<bool>& terminated) {
    std::unique_lock lock(FGateLock);
    FGateChanged.wait(lock, [&] { return FGateOpen || terminated.load(); });
  }
  // Taking the lock keeps the notification from falling between a waiter's check of its condition
  // and its going to sleep, where it would be lost.
  void WakeGate() {
    std::lock_guard guard(FGateLock);
    FGateChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::int32_t FComputing = 0;
  std::int32_t FMaxComputing = 0;
  std::set<std::thread::id> FThreads;
  std::vector<std::pair<std::int32_t, std::size_t>> FFinished;
  // Separate from FLock, so the counters can still be read while strips wait at the gate.
  std::mutex FGateLock;
  std::condition_variable FGateChanged;
  bool FGateOpen = true;
};

// A strip goes from wsEmpty to wsComputing and from there to wsFinished, wsInterrupted or
// wsFailed. Only wsInterrupted leads back to wsComputing.
enum class TWorkState { wsEmpty, wsComputing, wsInterrupted, wsFinished, wsFailed };

struct TWorkStrip {
  TWorkState State = TWorkState::wsEmpty;
  // Units completed so far, kept across a cancellation so that the next pass starts from here.
  std::int32_t Done = 0;
  bool Throws = false;
};

class TWorkBinding : public TCalculateBinding {
 public:
  TWorkBinding(ICalculateThreadEngine& engine, TCalculateThread& thread, std::size_t index)
      : TCalculateBinding(engine, thread, nullptr), Index(index) {}
  const std::size_t Index;
  // Atomic because the computing thread polls it between units while another thread may set it.
  std::atomic<bool> Terminated{false};
};

// An engine double: strips of Units units each, bound like the real engine's (at most its limit at once, the
// first free one first), resumed where they were cancelled; it leaves the manager when nothing is left to do.
class TWorkEngine : public ICalculateThreadEngine {
 public:
  // With 0 strips, AddBinding has nothing to hand out, so the engine takes its share of threads
  // but never reports an end by itself.
  TWorkEngine(TCalculateManager& manager, TWorkRecorder& recorder, std::int32_t priority, std::size_t strips,
              std::int32_t units = 5)
      : FManager(manager), FRecorder(recorder), FPriority(priority), FUnits(units), FStrips(strips) {}
  ~TWorkEngine() { Stop(); }

  std::int32_t GetPriority() override { return FPriority; }

  // The caller owns the binding and the engine keeps only a raw pointer, so RemoveBinding has to
  // run while the binding still exists. With a limit of 1 and two strips, the first call binds
  // strip 0 and the next returns null until that binding is removed.
  std::unique_ptr<TCalculateBinding> AddBinding(TCalculateThread& thread) override {
    std::lock_guard guard(FLock);
    if (static_cast<std::int32_t>(FBindings.size()) >= FLimit) return nullptr;
    for (std::size_t i = 0; i < FStrips.size(); ++i) {
      TWorkStrip& strip = FStrips[i];
      // Empty and interrupted strips are taken alike in index order, so an interrupted strip 0 is
      // resumed before an untouched strip 1.
      if (strip.State != TWorkState::wsEmpty && strip.State != TWorkState::wsInterrupted) continue;
      strip.State = TWorkState::wsComputing;
      auto binding = std::make_unique<TWorkBinding>(*this, thread, i);
      FBindings.push_back(binding.get());
      return binding;
    }
    return nullptr;
  }

  TInterfacePtr<ICalculateNetworkBinding> AddNetworkBinding(ICalculateNetworkJob&) override { return nullptr; }
  void UpdateBindings(std::int32_t limit, std::int32_t networkLimit) override {
    std::lock_guard guard(FLock);
    FLimit = limit;
    FLimits.emplace_back(limit, networkLimit);
    // The oldest bindings stay and those beyond the limit are cancelled: with two bound and a
    // limit of 1, only the second goes. The clamp matters because a negative limit would turn into
    // a huge index and cancel nothing. Cancelled entries stay in FBindings until RemoveBinding
    // takes them out.
    for (std::size_t i = static_cast<std::size_t>(std::max(limit, 0)); i < FBindings.size(); ++i)
      FBindings[i]->Cancel();
  }

  void ComputeStrip(TCalculateBinding& binding) override {
    auto& work = static_cast<TWorkBinding&>(binding);
    // Counted before the gate, so Computing() includes strips held there and a test can wait for
    // an exact number of them.
    FRecorder.Enter();
    FRecorder.WaitAtGate(work.Terminated);
    bool throws = false;
    std::int32_t done = 0;
    {
      // The lock covers only this read and not the work below, so limits can change and strips be
      // cancelled while units run.
      std::lock_guard guard(FLock);
      throws = FStrips[work.Index].Throws;
      done = FStrips[work.Index].Done;
    }
    // Termination is checked before each unit. With 5 units, a strip cancelled after 2 stores 2,
    // and its next pass does the remaining 3; one cancelled at the gate does none and keeps its
    // old count.
    for (; done < FUnits && !work.Terminated.load(); ++done) {
      if (throws) {
        // The exception skips the Leave at the end, so the count must go down here or Computing()
        // would stay one too high.
        FRecorder.Leave(FPriority, work.Index, false);
        throw platform::EAccessViolation(nullptr, nullptr, false);
      }
      std::this_thread::sleep_for(100us);
    }
    {
      // Must be stored before RemoveBinding, which compares it with FUnits to tell a finished
      // strip from an interrupted one.
      std::lock_guard guard(FLock);
      FStrips[work.Index].Done = done;
    }
    // The unit count decides, not the flag: a strip cancelled during its last unit still counts as
    // finished.
    FRecorder.Leave(FPriority, work.Index, done == FUnits);
  }

  // The flag is set before the wake-up so that a strip waiting at the gate sees it when it checks
  // again. FLock is not taken here, so this can run while UpdateBindings or Stop holds it.
  void TerminateStrip(TCalculateBinding& binding) override {
    static_cast<TWorkBinding&>(binding).Terminated.store(true);
    FRecorder.WakeGate();
  }

  // Has to come before RemoveBinding, which would otherwise find the strip still computing and
  // mark it interrupted, so that it would be bound and raise again.
  void StripFailed(TCalculateBinding& binding, const std::exception& error) override {
    std::lock_guard guard(FLock);
    FStrips[static_cast<TWorkBinding&>(binding).Index].State = TWorkState::wsFailed;
    FErrors.emplace_back(error.what());
  }

  void RemoveBinding(TCalculateBinding& binding) override {
    bool ended = false;
    {
      std::lock_guard guard(FLock);
      auto& work = static_cast<TWorkBinding&>(binding);
      TWorkStrip& strip = FStrips[work.Index];
      // A strip marked wsFailed by StripFailed is left as it is.
      if (strip.State == TWorkState::wsComputing)
        strip.State = strip.Done == FUnits ? TWorkState::wsFinished : TWorkState::wsInterrupted;
      FBindings.erase(std::find(FBindings.begin(), FBindings.end(), &work));
      // The end needs no bound strip and every strip finished or failed; an interrupted one keeps
      // the engine going. FEnded makes the report happen once.
      ended = FBindings.empty() && !FEnded && std::all_of(FStrips.begin(), FStrips.end(), [](const TWorkStrip& s) {
                return s.State == TWorkState::wsFinished || s.State == TWorkState::wsFailed;
              });
      FEnded = FEnded || ended;
    }
    // Like the real engine: the end is reported after the engine's lock is free.
    if (ended) FManager.RemoveEngine(*this);
  }

  void Start() { FManager.AddEngine(*this); }
  // Leaves the manager and waits until no strip is bound.
  void Stop() {
    // Also reached by engines that already left through RemoveBinding, so removing an engine a
    // second time has to be harmless.
    FManager.RemoveEngine(*this);
    {
      std::lock_guard guard(FLock);
      // Cancelling only asks the strips to stop. The lock is released before the wait because
      // RemoveBinding needs it to empty the list.
      for (TWorkBinding* binding : FBindings) binding->Cancel();
    }
    EXPECT_TRUE(WaitUntil([this] {
      std::lock_guard guard(FLock);
      return FBindings.empty();
    }));
  }

  bool Ended() {
    std::lock_guard guard(FLock);
    return FEnded;
  }
  std::pair<std::int32_t, std::int32_t> LastLimits() {
    std::lock_guard guard(FLock);
    // The pair of -1 means that no share-out has reached this engine, as distinct from a real
    // share of 0.
    return FLimits.empty() ? std::pair(-1, -1) : FLimits.back();
  }
  std::int32_t Limit() {
    std::lock_guard guard(FLock);
    return FLimit;
  }
  TWorkState State(std::size_t strip) {
    std::lock_guard guard(FLock);
    return FStrips[strip].State;
  }
  // Takes no lock, so call it before Start.
  void SetThrows(std::size_t strip) { FStrips[strip].Throws = true; }
  std::vector<std::string> Errors() {
    std::lock_guard guard(FLock);
    return FErrors;
  }

 private:
  TCalculateManager& FManager;
  TWorkRecorder& FRecorder;
  const std::int32_t FPriority;
  const std::int32_t FUnits;
  std::mutex FLock;
  std::vector<TWorkStrip> FStrips;
  // Not owned, and in the order of binding, which decides what UpdateBindings cancels.
  std::vector<TWorkBinding*> FBindings;
  std::vector<std::pair<std::int32_t, std::int32_t>> FLimits;
  std::vector<std::string> FErrors;
  // Nothing can be bound until the first UpdateBindings raises this.
  std::int32_t FLimit = 0;
  bool FEnded = false;
};

// A document with its manager and engines; the engines stop before the manager goes, the manager before the
// policy.
class CalculateManagerThreads : public ::testing::Test {
 protected:
  void MakeManager(TCalculateConcurrency concurrency, TThreadLimits limits) {
    FPolicy = MakeInterfaced<TTestCalculatePolicy>(concurrency);
    FManager = MakeInterfaced<TCalculateManager>(*FPolicy, [limits] { return limits; });
    FPolicy->SetPolicyManager(TInterfacePtr<ICalculatePolicyManager>(FManager));
  }
  // The reference stays valid when later engines are added, since the vector moves only the
  // pointers. The engine is not started yet.
  TWorkEngine& AddEngine(std::int32_t priority, std::size_t strips, std::int32_t units = 5) {
    FEngines.push_back(std::make_unique<TWorkEngine>(*FManager, FRecorder, priority, strips, units));
    return *FEngines.back();
  }
  bool AllEnded() {
    return std::all_of(FEngines.begin(), FEngines.end(), [](const auto& e) { return e->Ended(); });
  }
  // The gate opens first so that held strips can run out while the engines stop. It may run twice,
  // as the table test calls it after each case and the framework calls it again.
  void TearDown() override {
    FRecorder.OpenGate();
    FEngines.clear();
    FManager.reset();
    FPolicy.reset();
  }

  TWorkRecorder FRecorder;
  TInterfacePtr<TTestCalculatePolicy> FPolicy;
  TInterfacePtr<TCalculateManager> FManager;
  std::vector<std::unique_ptr<TWorkEngine>> FEngines;
};

TEST_F(CalculateManagerThreads, SevenThreadsAndTwoConnectionsGoToThreeEnginesByPriority) {
  // The connections are lent by hand here, not by the network manager.
  MakeManager(TCalculateConcurrency::ccMultiThreaded, {7, 7});
  TWorkEngine& low = AddEngine(1, 0);
  TWorkEngine& high = AddEngine(3, 0);
  TWorkEngine& middle = AddEngine(2, 0);
  {
    // Holding the manager's lock lets the full thread count be read before the threads find no
    // strips and leave.
    TLockGuard guard(*FManager);
    low.Start();
    high.Start();
    middle.Start();
    FManager->SetNetworkConnections(2);
    EXPECT_EQ(FManager->ThreadCount(), 7);
  }
  // Seven threads over three engines give two each, and the odd one goes to the highest priority.
  // The two connections go to the other engines, so each engine ends with three in all.
  EXPECT_EQ(high.LastLimits(), std::pair(3, 0));
  EXPECT_EQ(middle.LastLimits(), std::pair(2, 1));
  EXPECT_EQ(low.LastLimits(), std::pair(2, 1));
  // Nothing to calculate: every thread leaves.
  EXPECT_TRUE(WaitUntil([&] { return FManager->ThreadCount() == 0; }));
}

TEST_F(CalculateManagerThreads, ThreadCountFollowsTheEnginesWithinTheConfiguredLimits) {
  struct {
    TCalculateConcurrency concurrency;
    std::int32_t engines, min, max, threads;
  } cases[] = {
      {TCalculateConcurrency::ccMultiThreaded, 1, 3, 8, 3},   // one layer runs the minimum
      {TCalculateConcurrency::ccMultiThreaded, 12, 2, 8, 8},  // twelve layers, at most the maximum
      {TCalculateConcurrency::ccMultiThreaded, 5, 2, 8, 5},
      {TCalculateConcurrency::ccMultiThreaded, 2, 6, 3, 3},  // the maximum wins over a larger minimum
      {TCalculateConcurrency::ccSingleThreaded, 4, 8, 8, 1},
  };
  for (const auto& c : cases) {
    // The engine counts differ in all cases, so the number alone identifies the failing one.
    SCOPED_TRACE(c.engines);
    MakeManager(c.concurrency, {c.min, c.max});
    {
      TLockGuard guard(*FManager);
      for (std::int32_t i = 0; i < c.engines; ++i) AddEngine(i, 0).Start();
      EXPECT_EQ(FManager->ThreadCount(), c.threads);
      // The shares must add up to the thread count, so no thread is lost or lent twice, even when
      // twelve engines share eight.
      std::int32_t shared = 0;
      for (const auto& engine : FEngines) shared += engine->Limit();
      EXPECT_EQ(shared, c.threads);
    }
    TearDown();
  }
}

TEST_F(CalculateManagerThreads, AtMostTheMaximumRunAtOnceAndSurplusThreadsLeaveUntilALaterShareOut) {
  MakeManager(TCalculateConcurrency::ccMultiThreaded, {2, 8});
  FRecorder.CloseGate();
  for (std::int32_t i = 0; i < 12; ++i) AddEngine(i, 1).Start();
  ASSERT_TRUE(WaitUntil([&] { return FRecorder.Computing() == 8; }));
  // The wait above ends as soon as eight are computing; the pause gives a ninth the time to show
  // up in the peak.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(FRecorder.MaxComputing(), 8);
  FRecorder.OpenGate();
  ASSERT_TRUE(WaitUntil([&] { return AllEnded(); }));
  EXPECT_EQ(FRecorder.Finished().size(), 12u);
  EXPECT_TRUE(WaitUntil([&] { return FManager->ThreadCount() == 0; }));
  // New work after every thread has left: the share-out makes threads again.
  AddEngine(20, 3).Start();
  EXPECT_TRUE(WaitUntil([&] { return FEngines.back()->Ended(); }));
  EXPECT_EQ(FRecorder.Finished().size(), 15u);
  EXPECT_TRUE(WaitUntil([&] { return FManager->ThreadCount() == 0; }));
}

TEST_F(CalculateManagerThreads, OneLayerRunsTheMinimumOfThreads) {
  MakeManager(TCalculateConcurrency::ccMultiThreaded, {3, 8});
  FRecorder.CloseGate();
  TWorkEngine& engine = AddEngine(0, 10);
  engine.Start();
  ASSERT_TRUE(WaitUntil([&] { return FRecorder.Computing() == 3; }));
  FRecorder.OpenGate();
  ASSERT_TRUE(WaitUntil([&] { return engine.Ended(); }));
  // Read after all ten strips are done, so a fourth thread at any time would show.
  EXPECT_EQ(FRecorder.MaxComputing(), 3);
  EXPECT_EQ(FRecorder.Finished().size(), 10u);
}

TEST_F(CalculateManagerThreads, ASingleThreadedDocumentRunsOneThreadForAllLayersByPriority) {
  MakeManager(TCalculateConcurrency::ccSingleThreaded, {8, 8});
  {
    // All three engines are added under the lock, so the thread cannot start on priority 1 before
    // it knows of priority 3.
    TLockGuard guard(*FManager);
    AddEngine(1, 2).Start();
    AddEngine(3, 2).Start();
    AddEngine(2, 2).Start();
  }
  ASSERT_TRUE(WaitUntil([&] { return AllEnded(); }));
  using TDone = std::pair<std::int32_t, std::size_t>;
  EXPECT_EQ(FRecorder.Finished(), (std::vector<TDone>{{3, 0}, {3, 1}, {2, 0}, {2, 1}, {1, 0}, {1, 1}}));
  EXPECT_EQ(FRecorder.MaxComputing(), 1);
  // A peak of 1 would also fit several threads taking turns; this rules that out.
  EXPECT_EQ(FRecorder.ThreadsSeen(), 1u);
}

TEST_F(CalculateManagerThreads, AStripCancelledByAHigherPriorityEngineContinuesWhereItWas) {
  MakeManager(TCalculateConcurrency::ccMultiThreaded, {2, 2});
  FRecorder.CloseGate();
  TWorkEngine& low = AddEngine(1, 2);
  low.Start();
  ASSERT_TRUE(WaitUntil([&] { return FRecorder.Computing() == 2; }));
  // The newcomer takes one of the two threads: one of the low engine's strips is cancelled and waits.
  TWorkEngine& high = AddEngine(5, 1);
  high.Start();
  EXPECT_EQ(low.LastLimits(), std::pair(1, 0));
  // The state lasts long enough to be seen: the low engine is at its limit of 1 with its other
  // strip held at the gate, so the interrupted strip cannot be bound again yet.
  ASSERT_TRUE(WaitUntil(
      [&] { return low.State(0) == TWorkState::wsInterrupted || low.State(1) == TWorkState::wsInterrupted; }));
  FRecorder.OpenGate();
  ASSERT_TRUE(WaitUntil([&] { return AllEnded(); }));
  EXPECT_EQ(low.State(0), TWorkState::wsFinished);
  EXPECT_EQ(low.State(1), TWorkState::wsFinished);
  EXPECT_EQ(high.State(0), TWorkState::wsFinished);
}

TEST_F(CalculateManagerThreads, AStripThatRaisesIsReportedAndLeftWhileTheThreadGoesOn) {
  std::mutex reportLock;
  std::vector<std::string> reports;
  SetExceptionReportHandler([&](const std::exception& e) {
    std::lock_guard guard(reportLock);
    reports.emplace_back(e.what());
  });
  ErrorManager().ClearRunTimeMessages();
  // Count before the run, which is also the index of the first message added by it.
  const std::int32_t messagesBefore = ErrorManager().Count();
  MakeManager(TCalculateConcurrency::ccSingleThreaded, {1, 1});
  TWorkEngine& engine = AddEngine(0, 3);
  engine.SetThrows(1);
  engine.Start();
  ASSERT_TRUE(WaitUntil([&] { return engine.Ended(); }));
  // The handler refers to locals of this test, so it must be taken off before they go.
  SetExceptionReportHandler({});

  const std::string text = platform::EAccessViolation(nullptr, nullptr, false).what();
  EXPECT_EQ(reports, std::vector<std::string>{text});
  EXPECT_EQ(engine.Errors(), std::vector<std::string>{text});
  ASSERT_EQ(ErrorManager().Count(), messagesBefore + 1);
  EXPECT_EQ(ErrorManager().GetMessage(messagesBefore).Text(), text);
  EXPECT_EQ(engine.State(0), TWorkState::wsFinished);
  EXPECT_EQ(engine.State(1), TWorkState::wsFailed);
  // Strip 2 comes after the failing one, so its finish, together with the single thread seen
  // below, shows that the thread survived the exception.
  EXPECT_EQ(engine.State(2), TWorkState::wsFinished);
  EXPECT_EQ(FRecorder.ThreadsSeen(), 1u);
  ErrorManager().ClearRunTimeMessages();
}

}  // namespace
}  // namespace zt
