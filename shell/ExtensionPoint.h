#pragma once
// The implementation of an extension point (an abstract class through which the shell reaches a library above
// it, or a window it makes itself) that the program's entry registered. Registered<I>() is nullptr while none is;
// the steps that need it are then left out and the commands that call it disabled. The registered object is not
// owned: it outlives its registration, which Register<I>(nullptr) ends.
//
// Main thread only.

#include <functional>

namespace zt {

template <class TInterface>
class TExtensionPoint {
 public:
  static TInterface* Registered() { return FRegistered; }
  static void Register(TInterface* implementation) { FRegistered = implementation; }

 private:
  static inline TInterface* FRegistered = nullptr;
};

template <class TInterface>
TInterface* Registered() {
  return TExtensionPoint<TInterface>::Registered();
}

template <class TInterface>
void Register(TInterface* implementation) {
  TExtensionPoint<TInterface>::Register(implementation);
}

// A menu command that calls Command of the registered implementation; empty (a disabled command) while none is.
template <class TInterface, void (TInterface::*Command)()>
std::function<void()> RegisteredCommand() {
  if (Registered<TInterface>() == nullptr) return {};
  return [] {
    if (TInterface* implementation = Registered<TInterface>()) (implementation->*Command)();
  };
}

}  // namespace zt
