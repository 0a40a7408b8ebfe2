#pragma once
// Registration of a test implementation of an extension point (shell/ExtensionPoint.h) for a scope.
//
// Main thread only.

#include "shell/ExtensionPoint.h"

namespace zt::test {

// Registers Implementation (nullptr: none) for TInterface while it lives, and the one registered before again
// afterwards.
template <class TInterface>
class TScopedRegistration {
 public:
  explicit TScopedRegistration(TInterface* implementation) : FSaved(Registered<TInterface>()) {
    Register<TInterface>(implementation);
  }
  ~TScopedRegistration() { Register<TInterface>(FSaved); }
  TScopedRegistration(const TScopedRegistration&) = delete;
  TScopedRegistration& operator=(const TScopedRegistration&) = delete;

 private:
  TInterface* FSaved;
};

}  // namespace zt::test
