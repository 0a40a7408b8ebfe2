#include "foundation/threads/CommonThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "foundation/threads/CommonEvent.h"
#include "foundation/threads/FloatingPointState.h"
#include "platform/CrashReport.h"
#include "platform/FloatingPoint.h"
#include "platform/SystemThread.h"

namespace zt::common_thread {
namespace {

constexpr std::uint32_t kMxcsrFlags = 0x3F;  // sticky exception flags, not part of the control state
constexpr std::uint32_t kSafetyMilliseconds = 10000;

// A thread of class TBase whose body is a function; it counts its runs and the exceptions it was handed.
template <class TBase>
class TProbeThread : public TBase {
 public:
  TProbeThread(bool createSuspended, std::function<void(TProbeThread&)> body)
      : TBase(createSuspended), FBody(std::move(body)) {}

  using TBase::SetReturnValue;
  using TBase::Terminated;
  std::atomic<int> Runs{0};
  std::atomic<int> Handled{0};
  std::string HandledMessage;
  std::atomic<bool> TerminateCalled{false};

  void Terminate() override {
    TerminateCalled = true;
    TBase::Terminate();
  }

 protected:
  void Execute() override {
    ++Runs;
    FBody(*this);
  }
  void HandleException(const std::exception& exception) override {
    ++Handled;
    HandledMessage = exception.what();
    TBase::HandleException(exception);
  }

 private:
  std::function<void(TProbeThread&)> FBody;
};

struct TFPUSeen {
  std::uint16_t X87 = 0;
  std::uint32_t Mxcsr = 0;
  void Record() {
    X87 = platform::GetX87ControlWord();
    Mxcsr = platform::GetMxcsr() & ~kMxcsrFlags;
  }
};

// Runs Start with the creating thread in an unusual state (53-bit precision, flush-to-zero and
// denormals-are-zero), which a new system thread would inherit, and checks what the worker saw.
void ExpectWorkerStartsMasked(const std::function<void(TFPUSeen&)>& start) {
  TFPUState saved;
  SaveAndMaskFPU(saved);
  platform::SetX87ControlWord(0x027F);
  platform::SetMxcsr(0x9FC0);
  TFPUSeen seen;
  start(seen);
  RestoreFPU(saved);
  EXPECT_EQ(seen.X87, kThreadX87ControlWord);
  EXPECT_EQ(seen.Mxcsr, kMaskedMxcsr);
}

template <class TBase>
void ExpectThreadClassStartsMasked() {
  ExpectWorkerStartsMasked([](TFPUSeen& seen) {
    auto thread = CreateThread<TProbeThread<TBase>>(false, [&](auto&) { seen.Record(); });
    thread->WaitFor();
  });
}

TEST(CommonThread, EveryThreadClassStartsWithTheMaskedFloatingPointState) {
  ExpectThreadClassStartsMasked<TGeneralThread>();
  ExpectThreadClassStartsMasked<TGeneralLockedThread>();
  ExpectThreadClassStartsMasked<TGeneralOwnedLockedThread>();
  ExpectWorkerStartsMasked([](TFPUSeen& seen) {
    TCommonEvent done(TCommonEventType::etManualReset);
    TCallIndirectThread::Start([&] {
      seen.Record();
      done.SetEvent();
    });
    ASSERT_EQ(done.WaitFor(kSafetyMilliseconds), TWaitResult::wrSignaled);
  });
}

// Sets its flag at the very end of its constructor: Execute must find it set.
class TLateConstructedThread : public TGeneralThread {
 public:
  explicit TLateConstructedThread(bool createSuspended) : TGeneralThread(createSuspended) {
    // Give a thread that started too early every chance to run first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    FConstructed = true;
  }
  std::atomic<bool> SawConstructed{false};

 protected:
  void Execute() override { SawConstructed = FConstructed.load(); }

 private:
  std::atomic<bool> FConstructed{false};
};

TEST(CommonThread, RunsOnlyAfterTheConstructorChainHasReturned) {
  auto thread = CreateThread<TLateConstructedThread>(false);
  thread->WaitFor();
  EXPECT_TRUE(thread->SawConstructed);
  EXPECT_TRUE(thread->Finished());
}

TEST(CommonThread, SuspendedThreadRunsAfterResumeAndReturnsItsValue) {
  auto thread = CreateThread<TProbeThread<TCommonThread>>(true, [](auto& self) { self.SetReturnValue(42); });
  EXPECT_NE(thread->ThreadID(), 0u);
  EXPECT_NE(thread->Handle(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(thread->Runs, 0);
  EXPECT_FALSE(thread->Finished());
  thread->Resume();
  EXPECT_EQ(thread->WaitFor(), 42);
  EXPECT_EQ(thread->WaitFor(), 42);  // a second wait returns at once
  EXPECT_EQ(thread->Runs, 1);
  EXPECT_TRUE(thread->Finished());
}

TEST(CommonThread, FreeingANeverStartedThreadDoesNotRunIt) {
  std::atomic<bool> ran{false};
  auto thread = CreateThread<TProbeThread<TCommonThread>>(true, [&](auto&) { ran = true; });
  thread.reset();
  EXPECT_FALSE(ran);
}

TEST(CommonThread, FreeingARunningThreadTerminatesAndWaitsWhileTheObjectIsWhole) {
  TCommonEvent running(TCommonEventType::etManualReset);
  std::atomic<bool> leftLoop{false};
  auto thread = CreateThread<TProbeThread<TGeneralThread>>(false, [&](auto& self) {
    running.SetEvent();
    while (!self.Terminated()) std::this_thread::yield();
    leftLoop = true;
  });
  ASSERT_EQ(running.WaitFor(kSafetyMilliseconds), TWaitResult::wrSignaled);
  thread.reset();
  EXPECT_TRUE(leftLoop);
}

TEST(CommonThread, TerminateOverrideIsCalledBeforeTheObjectGoes) {
  std::atomic<bool> sawTerminateCall{false};
  TCommonEvent running(TCommonEventType::etManualReset);
  auto thread = CreateThread<TProbeThread<TCommonThread>>(false, [&](auto& self) {
    running.SetEvent();
    while (!self.Terminated()) std::this_thread::yield();
    sawTerminateCall = self.TerminateCalled.load();
  });
  ASSERT_EQ(running.WaitFor(kSafetyMilliseconds), TWaitResult::wrSignaled);
  thread.reset();
  EXPECT_TRUE(sawTerminateCall);
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CommonThread, ExceptionsFromExecute) {
  // The plain thread hands what escapes to HandleException, an object that is no exception too.
  auto plain = CreateThread<TProbeThread<TCommonThread>>(false, [](auto& self) {
    self.SetReturnValue(3);
    throw std::runtime_error("plain failure");
  });
  EXPECT_EQ(plain->WaitFor(), 3);
  EXPECT_EQ(plain->Handled, 1);
  EXPECT_EQ(plain->HandledMessage, "plain failure");

  auto odd = CreateThread<TProbeThread<TCommonThread>>(false, [](auto&) { throw 17; });
  odd->WaitFor();
  EXPECT_EQ(odd->Handled, 1);
  EXPECT_TRUE(odd->Finished());

  // The general thread reports it to the crash reporter and ends normally.
  const auto report = std::filesystem::temp_directory_path() / ("zt_thread_crash_" + std::to_string(::getpid()));
  std::filesystem::remove(report);
  platform::SetCrashReportFile(report.string());
  auto general = CreateThread<TProbeThread<TGeneralThread>>(false, [](auto& self) {
    self.SetReturnValue(5);
    throw std::logic_error("worker lost its way");
  });
  EXPECT_EQ(general->WaitFor(), 5);
  platform::SetCrashReportFile("");
  const std::string text = ReadFile(report);
  std::filesystem::remove(report);
  EXPECT_NE(text.find("Exception: std::logic_error"), std::string::npos) << text;
  EXPECT_NE(text.find("Message: worker lost its way"), std::string::npos);
  EXPECT_NE(text.find("Call stack:"), std::string::npos);
}

TEST(CommonThread, PriorityReadsBackAndUnknownSystemValuesReadAsNormal) {
  TCommonEvent checked(TCommonEventType::etManualReset);
  auto thread = CreateThread<TProbeThread<TGeneralThread>>(false, [&](auto&) { checked.WaitFor(); });
  // A thread starts at its creator's priority (normal, unless the tests themselves run under nice).
  EXPECT_EQ(thread->Priority(), CurrentThreadPriority());
  thread->SetPriority(TThreadPriority::tpLower);  // lowering is always allowed
  EXPECT_EQ(thread->Priority(), TThreadPriority::tpLower);
  thread->SetPriority(TThreadPriority::tpIdle);
  EXPECT_EQ(thread->Priority(), TThreadPriority::tpIdle);
  checked.SetEvent();
  thread->WaitFor();

  auto odd = CreateThread<TProbeThread<TGeneralThread>>(true, [](auto&) {});
  ASSERT_TRUE(platform::SetThreadNiceValue(odd->ThreadID(), 3));  // no priority maps to 3
  EXPECT_EQ(odd->Priority(), TThreadPriority::tpNormal);
}

TEST(GeneralOwnedLockedThread, LocksRecursivelyAndHandsOutUncountedInterfaces) {
  int shared = 0;
  auto thread = CreateThread<TProbeThread<TGeneralOwnedLockedThread>>(true, [&](auto& self) {
    TLockGuard guard(self);
    ++shared;
  });
  {
    TLockGuard outer(*thread);
    TLockGuard inner(*thread);
    thread->Resume();
    EXPECT_EQ(shared, 0);  // the worker waits for the lock
  }
  thread->WaitFor();
  EXPECT_EQ(shared, 1);
  TInterfacePtr<IInterface> asInterface(thread.get());
  EXPECT_EQ(asInterface->AddRef(), -1);
  EXPECT_EQ(asInterface->Release(), -1);
}

TEST(CallIndirectThread, RunsOnceWithTheCreatorsOrTheGivenPriorityAndFreesItself) {
  struct TSeen {
    std::atomic<int> Runs{0};
    TThreadPriority Priority = TThreadPriority::tpNormal;
    TCommonEvent Done{TCommonEventType::etManualReset};
  };
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;

  TSeen given;
  TCallIndirectThread::Start(
      [&given, token] {
        ++given.Runs;
        given.Priority = CurrentThreadPriority();
        given.Done.SetEvent();
      },
      TThreadPriority::tpLowest);
  token.reset();

  // Started from a thread running at tpLower, the new thread runs at tpLower too.
  TSeen inherited;
  auto creator = CreateThread<TProbeThread<TGeneralThread>>(true, [&](auto&) {
    TCallIndirectThread::Start([&inherited] {
      ++inherited.Runs;
      inherited.Priority = CurrentThreadPriority();
      inherited.Done.SetEvent();
    });
  });
  creator->SetPriority(TThreadPriority::tpLower);
  creator->Resume();
  creator->WaitFor();

  ASSERT_EQ(given.Done.WaitFor(kSafetyMilliseconds), TWaitResult::wrSignaled);
  ASSERT_EQ(inherited.Done.WaitFor(kSafetyMilliseconds), TWaitResult::wrSignaled);
  EXPECT_EQ(given.Priority, TThreadPriority::tpLowest);
  EXPECT_EQ(inherited.Priority, TThreadPriority::tpLower);

  // The method (and the token it holds) goes with the thread object once the thread has freed itself.
  for (int i = 0; i < 1000 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(given.Runs, 1);
  EXPECT_EQ(inherited.Runs, 1);
}

}  // namespace
}  // namespace zt::common_thread
