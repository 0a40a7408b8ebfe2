#pragma once
// TUpdatedObject reports its changes once per batch: descendants call Changed whenever one of their values
// changes; between the outermost BeginUpdate and its EndUpdate the changes are only recorded, and that
// EndUpdate reports them with a single NotifyChange. A change reported while NotifyChange runs is dropped.
// Not thread-safe: users lock around it where several threads share one.

#include <cstdint>
#include <functional>

#include "foundation/OwnedObject.h"

namespace zt {

// A change event: called with the object that changed.
using TChangeEvent = std::function<void(TObject* sender)>;

class TUpdatedObject : public TOwnedObject {
 public:
  void BeginUpdate();
  // Ends one level; an EndUpdate without a matching BeginUpdate is ignored.
  void EndUpdate();

 protected:
  // Reports a change now, or records it for the end of the batch.
  void Changed();
  // The report itself; the default calls the change event with this object as sender.
  virtual void NotifyChange();

  // Descendants publish the change event as their OnChange.
  const TChangeEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TChangeEvent handler) { FOnChange = std::move(handler); }

 private:
  TChangeEvent FOnChange;
  bool FProcessingUpdate = false;
  bool FUpdateRequired = false;
  std::int32_t FUpdating = 0;
};

}  // namespace zt
