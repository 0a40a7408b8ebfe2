#pragma once
// The lock that makes a program the first of its kind for one user: an exclusive advisory lock (flock) on a file
// in the user's own runtime folder, taken without waiting. The kernel lets go of it when the process ends in any
// way (a crash, kill -9), so a killed holder never blocks the next start; the file itself stays and is reused.
//
// One object per holder; not shared between threads.

#include <string>

namespace zt::platform {

class TInstanceLock {
 public:
  TInstanceLock() = default;
  ~TInstanceLock() { Release(); }
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Creates the file (mode 0600) when missing and takes its lock if no other holder has it. False when another
  // process holds it; raises std::system_error when the file cannot be opened or locked for another reason.
  bool TryAcquire(const std::string& fileName);
  void Release();
  bool Held() const { return FHandle >= 0; }

 private:
  int FHandle = -1;
};

}  // namespace zt::platform
