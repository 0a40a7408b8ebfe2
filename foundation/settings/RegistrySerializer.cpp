/*
 * Loads and saves settings as a tree of keys in the platform's settings store. A public reader or
 * writer owns one registry accessor, which takes a snapshot of the store, and one serializer bound
 * to its root key; lists make a further serializer on the same accessor for each item. Reads are
 * answered from the snapshot. Writes change the snapshot and are queued, and reach the store only
 * on Flush or when the writer is destroyed.
 */
#include "foundation/settings/RegistrySerializer.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace zt {

using platform::TSettingsKey;
using platform::TSettingsValue;
using platform::TSettingsValueType;

// The store as the serializers see it: a snapshot read when the accessor is made, plus, for a writer, the
// changes made since, which are kept as edits to replay on the file's current content when they are applied.
class TInternalRegistry {
 public:
  TInternalRegistry(TRegistryRoot root, bool readOnly)
      : FStore(root), FReadOnly(readOnly), FTree(FStore.Load().Root) {}

  bool ReadOnly() const { return FReadOnly; }

  bool KeyExists(const std::string& key) const { return FTree.FindPath(key) != nullptr; }

  // A value that is missing or stored with another type gives the default; text is not converted
  // to a number.
  std::int32_t LoadInteger(const std::string& key, const std::string& name, std::int32_t defaultValue) const {
    const TSettingsValue* value = FindValue(key, name);
    return value != nullptr && value->Type == TSettingsValueType::svInteger ? value->Integer : defaultValue;
  }

  std::string LoadString(const std::string& key, const std::string& name, const std::string& defaultValue) const {
    const TSettingsValue* value = FindValue(key, name);
    return value != nullptr && value->Type == TSettingsValueType::svString ? value->Text : defaultValue;
  }

  void CreateKey(const std::string& key) {
    Change([key](TSettingsKey& root) { root.CreatePath(key); });
  }
  void SaveValue(const std::string& key, const std::string& name, TSettingsValue value) {
    // The lambda holds copies because it outlives this call. It runs twice, once on the snapshot
    // and once in Flush, so the value is copied into the tree and not moved.
    Change([key, name, value = std::move(value)](TSettingsKey& root) { root.CreatePath(key).SetValue(name, value); });
  }
  void DeleteKey(const std::string& key) {
    Change([key](TSettingsKey& root) { root.DeletePath(key); });
  }

  void Flush() {
    if (FChanges.empty()) return;
    // The edits run in the order they were made, since a deletion may be followed by a creation
    // under the same path. If Update throws, the clear below is skipped and the edits stay queued
    // for another Flush.
    FStore.Update([this](TSettingsKey& root) {
      for (const auto& change : FChanges) change(root);
    });
    FChanges.clear();
  }

 private:
  using TChange = std::function<void(TSettingsKey&)>;

  const TSettingsValue* FindValue(const std::string& key, const std::string& name) const {
    const TSettingsKey* found = FTree.FindPath(key);
    return found != nullptr ? found->FindValue(name) : nullptr;
  }
  // Applies the edit to the snapshot at once (later reads of this writer see it) and keeps it for the file.
  void Change(TChange change) {
    // On a read-only accessor an edit is dropped silently, so neither the snapshot nor the store
    // changes.
    if (FReadOnly) return;
    // The edit must run before the next line moves it into the queue and leaves it empty.
    change(FTree);
    FChanges.push_back(std::move(change));
  }

  // Must stay declared before FTree, whose initializer loads from it.
  platform::TSettingsStore FStore;
  bool FReadOnly;
  TSettingsKey FTree;
  std::vector<TChange> FChanges;
};

namespace {

constexpr std::int32_t kMaxListItems = 1000000;  // a list longer than this in the store is damaged

// "%s_%.3d": the key of list item Index.
std::string NumberedKey(const std::string& setting, std::int32_t index) {
  // Three digits are a minimum, not a limit: 7 gives "_007" and 1234 gives "_1234". The longest
  // 32-bit number still fits into the buffer.
  char number[16];
  std::snprintf(number, sizeof number, "_%.3d", index);
  return setting + number;
}

// Lets a setting name be appended directly to form a subkey: key "A" and list "Item" give
// "A\Item", and item 2 is "A\Item_002".
std::string WithTrailingBackslash(const std::string& key) {
  return !key.empty() && key.back() == '\\' ? key : key + '\\';
}

// A serializer bound to one key; item serializers of lists share the accessor and take over the DPI setting
// and the DPI of their parent.
class TInternalKeySerializer : public TStructuredSerializer {
 public:
  TInternalKeySerializer(const std::string& key, TInternalRegistry& registry)
      : FKey(WithTrailingBackslash(key)), FRegistry(registry) {}

 protected:
  template <class TItem>
  void CallBackWithItem(const std::string& itemKey, TSerializeListAction action, std::int32_t index,
                        const TSerializeListCallback& callback) {
    // The item serializer lives only during the callback, which must not keep its address. For a
    // writer, its construction already creates the item's key.
    TItem item(itemKey, FRegistry);
    item.SetDpiSetting(DpiSetting());
    item.SetPixelsPerInch(PixelsPerInch());
    // Only fills the callback's reference parameter; what the callback stores here is not used.
    std::int32_t count = 0;
    callback(action, &item, index, count);
  }

  std::string FKey;
  TInternalRegistry& FRegistry;
};

// Ignores the current value that the caller passes and returns the stored one or the default. The
// overrides would hide the base class's other overloads, hence the using declarations.
class TInternalKeyReader : public TInternalKeySerializer {
 public:
  using TInternalKeySerializer::TInternalKeySerializer;
  using TSettingSerializer::SerializeInteger;
  using TSettingSerializer::SerializeString;

  std::int32_t SerializeInteger(const std::string& setting, std::int32_t, std::int32_t defaultValue) override {
    return FRegistry.LoadInteger(FKey, setting, defaultValue);
  }
  std::string SerializeString(const std::string& setting, const std::string&,
                              const std::string& defaultValue) override {
    return FRegistry.LoadString(FKey, setting, defaultValue);
  }
  void SerializeList(const std::string& setting, const TSerializeListCallback& callback) override {
    std::int32_t count = 0;
    // Sent even when the store has no items, so the caller's list then ends up empty. The item
    // pointer is null in this call.
    callback(TSerializeListAction::slClear, nullptr, 0, count);
    for (std::int32_t i = 0; i < kMaxListItems; ++i) {
      std::string itemKey = FKey + setting;
      // Item 0 may be stored under the plain setting name, which wins over "_000"; later items are
      // always numbered. Reading stops at the first missing number, so with _000, _001 and _003
      // only two items are read.
      if (i != 0 || !FRegistry.KeyExists(itemKey)) {
        itemKey = FKey + NumberedKey(setting, i);
        if (!FRegistry.KeyExists(itemKey)) break;
      }
      CallBackWithItem<TInternalKeyReader>(itemKey, TSerializeListAction::slRead, i, callback);
    }
  }
};

class TInternalKeyWriter : public TInternalKeySerializer {
 public:
  TInternalKeyWriter(const std::string& key, TInternalRegistry& registry) : TInternalKeySerializer(key, registry) {
    // Creates the key even if no value follows. A list item without values would otherwise leave a
    // gap at which the reader stops.
    FRegistry.CreateKey(FKey);
  }
  using TSettingSerializer::SerializeInteger;
  using TSettingSerializer::SerializeString;

  std::int32_t SerializeInteger(const std::string& setting, std::int32_t value, std::int32_t) override {
    FRegistry.SaveValue(FKey, setting, TSettingsValue::OfInteger(value));
    return value;
  }
  std::string SerializeString(const std::string& setting, const std::string& value, const std::string&) override {
    FRegistry.SaveValue(FKey, setting, TSettingsValue::OfString(value));
    return value;
  }
  void SerializeList(const std::string& setting, const TSerializeListCallback& callback) override {
    std::int32_t count = 0;
    callback(TSerializeListAction::slGetCount, nullptr, 0, count);
    // Runs past the last item to remove leftovers of a longer list. Going from three items to one
    // deletes _000, writes the plain key, deletes _001 and _002, and ends at the missing _003.
    for (std::int32_t i = 0; i < kMaxListItems; ++i) {
      std::string itemKey = FKey + NumberedKey(setting, i);
      if (i == 0 && count == 1) {
        FRegistry.DeleteKey(itemKey);
        itemKey = FKey + setting;
      } else if (i == 0) {
        // The plain key has to go when there are no items or several, because the reader would
        // take it for item 0 in place of "_000".
        FRegistry.DeleteKey(FKey + setting);
      }
      if (i < count) {
        CallBackWithItem<TInternalKeyWriter>(itemKey, TSerializeListAction::slWrite, i, callback);
      } else if (FRegistry.KeyExists(itemKey)) {
        FRegistry.DeleteKey(itemKey);
      } else {
        break;
      }
    }
  }
};

// Hands the public serializer's DPI setting and DPI to the serializer of its root key before a list, so that
// items scale as the caller asked.
void PassDpi(const TSettingSerializer& from, TSettingSerializer& to) {
  to.SetDpiSetting(from.DpiSetting());
  to.SetPixelsPerInch(from.PixelsPerInch());
}

}  // namespace

// ---- TRegistryReader ----

TRegistryReader::TRegistryReader(const std::string& key, TRegistryRoot root)
    : FRegistry(std::make_unique<TInternalRegistry>(root, true)),
      FReader(std::make_unique<TInternalKeyReader>(key, *FRegistry)) {}

TRegistryReader::~TRegistryReader() = default;

std::int32_t TRegistryReader::SerializeInteger(const std::string& setting, std::int32_t value,
                                               std::int32_t defaultValue) {
  return FReader->SerializeInteger(setting, value, defaultValue);
}

std::string TRegistryReader::SerializeString(const std::string& setting, const std::string& value,
                                             const std::string& defaultValue) {
  return FReader->SerializeString(setting, value, defaultValue);
}

void TRegistryReader::SerializeList(const std::string& setting, const TSerializeListCallback& callback) {
  // Done for each list and not once at construction, because the caller may change the DPI
  // settings in between.
  PassDpi(*this, *FReader);
  FReader->SerializeList(setting, callback);
}

// ---- TRegistryWriter ----

TRegistryWriter::TRegistryWriter(const std::string& key, TRegistryRoot root)
    : FRegistry(std::make_unique<TInternalRegistry>(root, false)),
      FWriter(std::make_unique<TInternalKeyWriter>(key, *FRegistry)) {}

TRegistryWriter::~TRegistryWriter() {
  // An exception must not leave a destructor, as that would end the program. A caller that wants
  // to learn of a store error calls Flush itself beforehand.
  try {
    FRegistry->Flush();
  } catch (const platform::ESettingsStoreError&) {
    // Saving settings ignores store errors; the program goes on with what it has in memory.
  }
}

std::int32_t TRegistryWriter::SerializeInteger(const std::string& setting, std::int32_t value,
                                               std::int32_t defaultValue) {
  return FWriter->SerializeInteger(setting, value, defaultValue);
}

std::string TRegistryWriter::SerializeString(const std::string& setting, const std::string& value,
                                             const std::string& defaultValue) {
  return FWriter->SerializeString(setting, value, defaultValue);
}

void TRegistryWriter::SerializeList(const std::string& setting, const TSerializeListCallback& callback) {
  PassDpi(*this, *FWriter);
  FWriter->SerializeList(setting, callback);
}

void TRegistryWriter::Flush() { FRegistry->Flush(); }

TInterfacePtr<IStructuredSerializer> CreateRegistryReader(const std::string& key, TRegistryRoot root) {
  return MakeInterfaced<TAutoSerializer>(std::make_unique<TRegistryReader>(key, root));
}

// Edits not flushed earlier are stored when the wrapped writer is destroyed; a reader created
// before that does not see them.
TInterfacePtr<IStructuredSerializer> CreateRegistryWriter(const std::string& key, TRegistryRoot root) {
  return MakeInterfaced<TAutoSerializer>(std::make_unique<TRegistryWriter>(key, root));
}

}  // namespace zt
