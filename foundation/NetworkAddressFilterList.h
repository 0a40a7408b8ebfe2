#pragma once
// The address filters of the calculation server's settings. The filters themselves, with their addresses and
// the values they keep, belong to the network rendering subsystem; the configuration only keeps the list and
// stores it as the list "Filter" of the server settings (one sub-key "Filter", or Filter_000, Filter_001, ...).
// The network subsystem installs the factory that makes its filters before the configuration is loaded; a
// process without it neither reads nor writes the stored filters, so it never loses them either.

#include <functional>
#include <memory>
#include <vector>

#include "foundation/Object.h"

namespace zt {

class TStructuredSerializer;

class TNetworkAddressFilter : public TObject {
 public:
  // Reads or writes the filter's own values.
  virtual void Serialize(TStructuredSerializer& serializer) = 0;
};

using TNetworkAddressFilterFactory = std::function<std::unique_ptr<TNetworkAddressFilter>()>;

// Installs the factory of the network subsystem's filters (an empty function removes it).
void SetNetworkAddressFilterFactory(TNetworkAddressFilterFactory factory);
bool HasNetworkAddressFilterFactory();

// An owning list of filters, in the order added.
class TNetworkAddressFilterList : public TObject {
 public:
  int Count() const { return static_cast<int>(FList.size()); }
  TNetworkAddressFilter& Filters(int index) const { return *FList.at(static_cast<std::size_t>(index)); }
  void Add(std::unique_ptr<TNetworkAddressFilter> filter) { FList.push_back(std::move(filter)); }
  void Clear() { FList.clear(); }

  // The list as the serializer's list "Filter". Does nothing while no filter factory is installed.
  void Serialize(TStructuredSerializer& serializer);

 private:
  std::vector<std::unique_ptr<TNetworkAddressFilter>> FList;
};

}  // namespace zt
