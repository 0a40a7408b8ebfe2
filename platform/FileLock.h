#pragma once
// An exclusive advisory lock (flock) on the file a path names, held while a program changes the file, so that
// cooperating processes never interleave their changes. Linux has no "deny other writers" sharing mode; this
// lock is what stands in for it between processes that take it too.
//
// Files are often replaced by a safe save (a new file renamed over the name): a lock taken on the old file
// while it was being replaced protects nothing afterwards, so Acquire checks, once it holds the lock, that the
// name still names the locked file, and locks the new one otherwise.
//
// One object per holder; not shared between threads. Within one process two objects on one file exclude
// each other too (flock locks belong to the open file).

#include <string>

namespace zt::platform {

class TFileLock {
 public:
  TFileLock() = default;
  ~TFileLock() { Release(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Waits for the lock on the file that fileName names. False when there is no such file (nothing to share
  // yet) or it cannot be opened; the caller then goes on without the lock.
  bool Acquire(const std::string& fileName);
  // As Acquire, but false at once when another holder has the lock.
  bool TryAcquire(const std::string& fileName);
  void Release();
  bool Held() const { return FHandle >= 0; }

 private:
  bool Lock(const std::string& fileName, bool wait);

  int FHandle = -1;
};

}  // namespace zt::platform
