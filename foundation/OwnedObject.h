#pragma once
// Owned objects: freed by their owner, never by reference counting. They implement IInterface with the count
// switched off (AddRef and Release return -1 and do nothing), so that they can hand themselves out as
// interfaces; such an interface is a borrowed pointer that must not be used after the owner freed the object.

#include "foundation/Interface.h"

namespace zt {

// The base of the interfaces that owned objects in other subsystems implement.
class IOwnedInterface : public virtual IInterface {
 protected:
  ~IOwnedInterface() = default;
};

class TOwnedObject : public TObject, public virtual IInterface {
 public:
  static constexpr std::int32_t kNoCounting = -1;

  std::int32_t AddRef() override { return kNoCounting; }
  std::int32_t Release() override { return kNoCounting; }
};

}  // namespace zt
