/*
 * Checks the two ways an object can live behind interfaces: freed by its last reference, or owned
 * from outside with reference calls that count nothing. The probe classes carry small fixed
 * answers and a destruction counter, so a test can tell from outside which object answered and
 * when it died. A shared template then runs the same locking check on a plain locked object, an
 * owned one and a counted one.
 */
#include "foundation/threads/LockedObject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zt {
namespace {

class IProbe : public virtual IInterface {
 public:
  virtual int Answer() = 0;

 protected:
  ~IProbe() = default;
};
class IOther : public virtual IInterface {
 protected:
  ~IOther() = default;
};

// Counts its own destruction so that the tests see when it is freed.
class TCountedProbe : public TInterfacedLockedObject, public IProbe {
 public:
  explicit TCountedProbe(int& destroyed) : FDestroyed(destroyed) {}
  ~TCountedProbe() override { ++FDestroyed; }
  int Answer() override { return 42; }

 private:
  // Refers to an int in the test, which must outlive the probe because the destructor still writes
  // to it.
  int& FDestroyed;
};

class TOwnedProbe : public TOwnedLockedObject, public IProbe, public IOwnedInterface {
 public:
  int Answer() override { return 7; }
};

TEST(InterfacedObject, FreedWhenTheLastReferenceGoes) {
  int destroyed = 0;
  {
    TInterfacePtr<IProbe> probe = MakeInterfaced<TCountedProbe>(destroyed);
    TInterfacePtr<IProbe> copy = probe;
    // IProbe does not offer RefCount, so the test casts down to the class; the two references are
    // probe and copy.
    EXPECT_EQ(dynamic_cast<TCountedProbe*>(probe.get())->RefCount(), 2);
    probe.reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(copy->Answer(), 42);
    EXPECT_FALSE(InterfaceCast<IOther>(copy));  // not implemented: no interface
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(OwnedObject, InterfacesDoNotCountOrFree) {
  auto owned = std::make_unique<TOwnedProbe>();
  {
    TInterfacePtr<IProbe> probe(owned.get());
    // Both calls answer -1 instead of a count, and the object stays alive after the Release.
    EXPECT_EQ(probe->AddRef(), -1);
    EXPECT_EQ(probe->Release(), -1);
    TInterfacePtr<IOwnedInterface> asOwned = InterfaceCast<IOwnedInterface>(probe);
    EXPECT_TRUE(asOwned);
  }
  EXPECT_EQ(owned->Answer(), 7);  // still alive: only its owner frees it
}

// The increment is not atomic, so without exclusion some of the 4 * 2000 = 8000 steps could get
// lost. Without recursion the inner guard would block its own thread and the joins would never
// return.
template <class T>
void ExpectRecursiveAndExclusive(T& object) {
  int counter = 0;
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        TLockGuard outer(object);
        TLockGuard inner(object);  // the thread that holds the lock may lock again
        ++counter;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(LockedObjects, LocksAreRecursiveAndExclusive) {
  TLockedObject plain;
  ExpectRecursiveAndExclusive(plain);
  TOwnedProbe owned;
  ExpectRecursiveAndExclusive(owned);
  int destroyed = 0;
  TInterfacePtr<TCountedProbe> counted = MakeInterfaced<TCountedProbe>(destroyed);
  ExpectRecursiveAndExclusive(*counted);
}

}  // namespace
}  // namespace zt
