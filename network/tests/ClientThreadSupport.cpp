/*
 * Records what a client thread reports and lets a test wait for it. Start creates the thread,
 * which then calls StatusChanged from its side; each call appends an entry and wakes the waiting
 * test. One mutex guards both the entries and the thread pointer, and the pointer is cleared when
 * the thread lets go of its owner. Stop must run without that mutex, since the thread calls back
 * into the owner while it ends.
 */
#include "network/tests/ClientThreadSupport.h"

#include <algorithm>
#include <thread>

namespace zt::test {

TNetworkClientTimings QuickTimings() {
  TNetworkClientTimings timings;
  timings.ConnectTimeout = 5000;
  timings.ConnectingDelay = 20;
  timings.RetryInterval = 100;
  timings.KeepAliveInterval = 300;
  return timings;
}

// Stopping here keeps a running thread from reporting to an owner that no longer exists, also when
// a failed assertion leaves the test early.
TRecordingThreadOwner::~TRecordingThreadOwner() { Stop(); }

void TRecordingThreadOwner::Start(const std::string& host, std::int32_t port, const std::string& password,
                                  const TNetworkClientTimings& timings) {
  // Held while the thread is made, so that its first status finds the pointer.
  const std::lock_guard lock(FSection);
  FThread = CreateCalculateNetworkThread(*this, host, port, password, timings);
}

bool TRecordingThreadOwner::Stop() {
  ICalculateNetworkThread* thread = Thread();
  if (!thread) return false;
  // Not under our lock: the thread reports to us under its own.
  thread->Stop();
  // ThreadReleased clears the pointer, so a null pointer here shows that the thread has let go.
  return !Running();
}

bool TRecordingThreadOwner::Running() { return Thread() != nullptr; }

ICalculateNetworkThread* TRecordingThreadOwner::Thread() {
  const std::lock_guard lock(FSection);
  return FThread;
}

std::vector<TRecordingThreadOwner::TEntry> TRecordingThreadOwner::Entries() {
  const std::lock_guard lock(FSection);
  return FEntries;
}

bool TRecordingThreadOwner::Reported(TNetworkConnectionStatus status) {
  const std::lock_guard lock(FSection);
  return std::any_of(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Status == status; });
}

std::string TRecordingThreadOwner::LostWith() {
  const std::lock_guard lock(FSection);
  const auto login = std::find_if(FEntries.begin(), FEntries.end(),
                                  [](const TEntry& e) { return e.Status == TNetworkConnectionStatus::nsConnected; });
  // The search starts at the login, so failed attempts before it do not count. Without a login it
  // starts at the end and finds nothing, which gives the empty text.
  const auto lost = std::find_if(login, FEntries.end(),
                                 [](const TEntry& e) { return e.Status == TNetworkConnectionStatus::nsDisconnected; });
  return lost == FEntries.end() ? std::string() : lost->Text;
}

bool TRecordingThreadOwner::WaitFor(const std::function<bool(const TEntry&)>& matches,
                                    std::chrono::milliseconds timeout) {
  std::unique_lock lock(FSection);
  std::size_t seen = 0;
  // The predicate runs under the lock, so matches must not call a method of this owner that locks
  // again. The position is kept between wake-ups: entries made before the call are checked too,
  // and each one only once.
  return FChanged.wait_for(lock, timeout, [&] {
    for (; seen < FEntries.size(); ++seen)
      if (matches(FEntries[seen])) return true;
    return false;
  });
}

bool TRecordingThreadOwner::WaitForStatus(TNetworkConnectionStatus status, const std::string& text,
                                          std::chrono::milliseconds timeout) {
  // The text must match exactly. With the default empty text, a disconnection that carries an
  // error is not found.
  return WaitFor([&](const TEntry& e) { return e.Status == status && e.Text == text; }, timeout);
}

void TRecordingThreadOwner::ThreadReleased() {
  const std::lock_guard lock(FSection);
  FThread = nullptr;
}

void TRecordingThreadOwner::StatusChanged() {
  const std::lock_guard lock(FSection);
  // The status is read through the pointer, so a report has to come before ThreadReleased clears
  // it.
  FEntries.push_back({FThread->GetStatus(), FThread->GetErrorMessage(), std::chrono::steady_clock::now()});
  FChanged.notify_all();
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is checked before the clock, so it is tried at least once, even with a timeout
  // of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace zt::test
