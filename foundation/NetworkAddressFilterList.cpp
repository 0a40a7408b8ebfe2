/*
 * Decides whether a network address may pass, and reads or writes the filters that decide it. The
 * list asks its filters in the order added and stops at the first that accepts. Reading and
 * writing share one Serialize per class: the list's callback clears, adds, counts or fetches
 * filters, and each filter then handles its own two texts.
 */
#include "foundation/NetworkAddressFilterList.h"

#include "foundation/settings/SettingSerializer.h"

namespace zt {
namespace {

constexpr const char* kFilterSetting = "Filter";

}  // namespace

bool TNetworkAddressFilter::Accepts(const TNetworkAddress& address) const {
  for (int i = 0; i < 4; ++i) {
    if (address.GetByte(i) < FAddressFrom.GetByte(i) || address.GetByte(i) > FAddressTo.GetByte(i)) return false;
  }
  return true;
}

void TNetworkAddressFilter::Assign(const TNetworkAddressFilter& source) {
  FAddressFrom.Assign(source.FAddressFrom);
  FAddressTo.Assign(source.FAddressTo);
}

bool TNetworkAddressFilter::IsRange() const {
  for (int i = 0; i < 4; ++i) {
    if (FAddressFrom.GetByte(i) < FAddressTo.GetByte(i)) return true;
  }
  return false;
}

std::string TNetworkAddressFilter::Text() const {
  return IsRange() ? FAddressFrom.Text() + " - " + FAddressTo.Text() : FAddressFrom.Text();
}

void TNetworkAddressFilter::Serialize(TStructuredSerializer& serializer) {
  FAddressFrom.SetText(serializer.SerializeString("AddressFrom", FAddressFrom.Text()));
  FAddressTo.SetText(serializer.SerializeString("AddressTo", FAddressTo.Text()));
}

bool TNetworkAddressFilterList::Accepts(const TNetworkAddress& address) const {
  for (const auto& filter : FList) {
    if (filter->Accepts(address)) return true;
  }
  return false;
}

TNetworkAddressFilter& TNetworkAddressFilterList::Add() {
  FList.push_back(std::make_unique<TNetworkAddressFilter>());
  return *FList.back();
}

void TNetworkAddressFilterList::Assign(const TNetworkAddressFilterList& source) {
  // Clear would empty the source as well if a list were assigned to itself.
  if (&source == this) return;
  Clear();
  for (const auto& filter : source.FList) Add().Assign(*filter);
}

void TNetworkAddressFilterList::Delete(int index) {
  // A negative index turns into a huge size_t, so at() throws for it too, before erase could run
  // on an invalid iterator.
  GetFilter(index);  // range check
  FList.erase(FList.begin() + index);
}

void TNetworkAddressFilterList::Serialize(TStructuredSerializer& serializer) {
  serializer.SerializeList(kFilterSetting, [&](TSerializeListAction action, TStructuredSerializer* item,
                                               std::int32_t index, std::int32_t& count) {
    switch (action) {
      case TSerializeListAction::slClear: Clear(); break;
      case TSerializeListAction::slRead: Add().Serialize(*item); break;
      case TSerializeListAction::slGetCount: count = Count(); break;
      case TSerializeListAction::slWrite: GetFilter(index).Serialize(*item); break;
    }
  });
}

}  // namespace zt
