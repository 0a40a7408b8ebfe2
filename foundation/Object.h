#pragma once
// TObject is the root of the program's object classes: polymorphic, so that a handler can ask what its sender
// is (dynamic_cast), and not copyable, because these objects have identity (owners, observers and threads
// refer to them by address). Classes that need a copy of their state offer Assign.

namespace zt {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

}  // namespace zt
