// The adapter groups and the program-wide current group that the factories fill.

#include <algorithm>
#include <vector>

#include "tools/adapters/AnimationAdapters.h"

namespace zt {

namespace {

class TAnimationAdapterGroup : public TInterfacedObject, public IAnimationAdapterGroup {
 public:
  void BeginMultiUpdate() override {
    for (const auto& adapter : Snapshot()) adapter->BeginMultiUpdate();
  }
  // Every adapter ends its update even when another one fails; the first failure is passed on.
  void EndMultiUpdate() override {
    std::exception_ptr failure;
    for (const auto& adapter : Snapshot()) {
      try {
        adapter->EndMultiUpdate();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }
  void Add(TInterfacePtr<IAnimationAdapter> adapter) override {
    if (adapter) FAdapters.push_back(std::move(adapter));
  }
  void Remove(IAnimationAdapter* adapter) override {
    const auto found = std::find_if(FAdapters.begin(), FAdapters.end(),
                                    [adapter](const auto& item) { return item.get() == adapter; });
    if (found != FAdapters.end()) FAdapters.erase(found);
  }

 private:
  // An adapter's control may remove adapters while it refreshes: walk a copy.
  std::vector<TInterfacePtr<IAnimationAdapter>> Snapshot() const { return FAdapters; }

  std::vector<TInterfacePtr<IAnimationAdapter>> FAdapters;
};

TInterfacePtr<IAnimationAdapterGroup>& CurrentGroup() {
  static TInterfacePtr<IAnimationAdapterGroup> group;
  return group;
}

}  // namespace

TInterfacePtr<IAnimationAdapterGroup> BeginAdapterGroup() {
  TInterfacePtr<IAnimationAdapterGroup> group = MakeInterfaced<TAnimationAdapterGroup>();
  CurrentGroup() = group;
  return group;
}

void SetCurrentAdapterGroup(TInterfacePtr<IAnimationAdapterGroup> group) { CurrentGroup() = std::move(group); }

TInterfacePtr<IAnimationAdapterGroup> CurrentAdapterGroup() { return CurrentGroup(); }

}  // namespace zt
