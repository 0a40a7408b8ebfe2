#include "foundation/NetworkAddressFilterList.h"

#include <mutex>

#include "foundation/SettingSerializer.h"

namespace zt {
namespace {

constexpr const char* kFilterSetting = "Filter";

std::mutex gFactoryLock;
TNetworkAddressFilterFactory gFactory;

TNetworkAddressFilterFactory Factory() {
  const std::lock_guard<std::mutex> lock(gFactoryLock);
  return gFactory;
}

}  // namespace

void SetNetworkAddressFilterFactory(TNetworkAddressFilterFactory factory) {
  const std::lock_guard<std::mutex> lock(gFactoryLock);
  gFactory = std::move(factory);
}

bool HasNetworkAddressFilterFactory() { return static_cast<bool>(Factory()); }

void TNetworkAddressFilterList::Serialize(TStructuredSerializer& serializer) {
  const TNetworkAddressFilterFactory factory = Factory();
  if (!factory) return;
  serializer.SerializeList(kFilterSetting, [&](TSerializeListAction action, TStructuredSerializer* item,
                                               std::int32_t index, std::int32_t& count) {
    switch (action) {
      case TSerializeListAction::slClear: Clear(); break;
      case TSerializeListAction::slRead:
        Add(factory());
        FList.back()->Serialize(*item);
        break;
      case TSerializeListAction::slGetCount: count = Count(); break;
      case TSerializeListAction::slWrite: Filters(index).Serialize(*item); break;
    }
  });
}

}  // namespace zt
