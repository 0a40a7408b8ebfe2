#pragma once
// The address filters with which the calculation server limits the computers it accepts, kept in its settings
// as the list "Filter" (one sub-key "Filter", or Filter_000, Filter_001, ...). A filter accepts an address when
// every octet lies within the range of the same octet of its two addresses; a list accepts an address when any
// of its filters does, so an empty list accepts none. Value objects; the server settings lock around every use.

#include <memory>
#include <string>
#include <vector>

#include "foundation/NetworkAddress.h"
#include "foundation/Object.h"

namespace zt {

class TStructuredSerializer;

class TNetworkAddressFilter : public TObject {
 public:
  // Both addresses 127.0.0.1.
  TNetworkAddressFilter() = default;

  TNetworkAddress& AddressFrom() { return FAddressFrom; }
  const TNetworkAddress& AddressFrom() const { return FAddressFrom; }
  TNetworkAddress& AddressTo() { return FAddressTo; }
  const TNetworkAddress& AddressTo() const { return FAddressTo; }

  bool Accepts(const TNetworkAddress& address) const;
  void Assign(const TNetworkAddressFilter& source);
  // Some octet of AddressFrom lies below the same octet of AddressTo.
  bool IsRange() const;
  // "from - to" for a range, else the one address.
  std::string Text() const;
  // "AddressFrom" and "AddressTo" as texts; an invalid stored text raises ENetworkError.
  void Serialize(TStructuredSerializer& serializer);

 private:
  TNetworkAddress FAddressFrom;
  TNetworkAddress FAddressTo;
};

// An owning list of filters, in the order added.
class TNetworkAddressFilterList : public TObject {
 public:
  bool Accepts(const TNetworkAddress& address) const;
  // Appends a new filter (127.0.0.1 to 127.0.0.1) and returns it.
  TNetworkAddressFilter& Add();
  // A copy of every filter of Source, in order.
  void Assign(const TNetworkAddressFilterList& source);
  void Clear() { FList.clear(); }
  void Delete(int index);
  int Count() const { return static_cast<int>(FList.size()); }
  TNetworkAddressFilter& GetFilter(int index) const { return *FList.at(static_cast<std::size_t>(index)); }
  TNetworkAddressFilter& Filters(int index) const { return GetFilter(index); }

  // The list as the serializer's list "Filter".
  void Serialize(TStructuredSerializer& serializer);

 private:
  std::vector<std::unique_ptr<TNetworkAddressFilter>> FList;
};

}  // namespace zt
