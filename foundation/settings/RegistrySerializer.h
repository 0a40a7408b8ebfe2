#pragma once
// Serializers over the settings store (platform/SettingsStore.h), the program's registry. A serializer bound to
// key K (a path of key names separated by backslashes, ending in one) stores:
//   - integers, Booleans (0 or 1) and DPI integers as integer values named after the setting, and the stored
//     DPI as the integer "StoredDpi", written by the first DPI integer of each serializer;
//   - strings as string values, floats as string values in the general format (at most 15 digits, ".");
//   - a list S as sub-keys of K: one item in the sub-key S itself, any other count in S_000, S_001, ...;
//   - an object S as the one-item list S, that is in the sub-key S.
// Store errors never reach the settings code: a key that cannot be read gives every default, a value of
// another type gives the default, and a save that fails changes nothing.
//
// A reader reads the store once when it is made. A writer collects its changes and applies them when it is
// destroyed (or at Flush), under the store's lock, to the file as it is then: another instance's changes to
// other values survive.

#include <memory>
#include <string>

#include "foundation/settings/SettingSerializer.h"
#include "platform/SettingsStore.h"

namespace zt {

using TRegistryRoot = platform::TSettingsRoot;

class TInternalRegistry;

class TRegistryReader : public TStructuredSerializer {
 public:
  TRegistryReader(const std::string& key, TRegistryRoot root);
  ~TRegistryReader() override;

  using TSettingSerializer::SerializeInteger;
  using TSettingSerializer::SerializeString;
  std::int32_t SerializeInteger(const std::string& setting, std::int32_t value, std::int32_t defaultValue) override;
  std::string SerializeString(const std::string& setting, const std::string& value,
                              const std::string& defaultValue) override;
  void SerializeList(const std::string& setting, const TSerializeListCallback& callback) override;

 private:
  std::unique_ptr<TInternalRegistry> FRegistry;
  std::unique_ptr<TStructuredSerializer> FReader;
};

class TRegistryWriter : public TStructuredSerializer {
 public:
  TRegistryWriter(const std::string& key, TRegistryRoot root);
  // Applies what was not flushed yet; a failure is ignored, as settings saves are.
  ~TRegistryWriter() override;

  using TSettingSerializer::SerializeInteger;
  using TSettingSerializer::SerializeString;
  std::int32_t SerializeInteger(const std::string& setting, std::int32_t value, std::int32_t defaultValue) override;
  std::string SerializeString(const std::string& setting, const std::string& value,
                              const std::string& defaultValue) override;
  void SerializeList(const std::string& setting, const TSerializeListCallback& callback) override;

  // Applies the changes so far to the store now. Raises platform::ESettingsStoreError when the store cannot be
  // written; the changes stay pending then.
  void Flush();

 private:
  std::unique_ptr<TInternalRegistry> FRegistry;
  std::unique_ptr<TStructuredSerializer> FWriter;
};

TInterfacePtr<IStructuredSerializer> CreateRegistryReader(const std::string& key, TRegistryRoot root);
TInterfacePtr<IStructuredSerializer> CreateRegistryWriter(const std::string& key, TRegistryRoot root);

}  // namespace zt
