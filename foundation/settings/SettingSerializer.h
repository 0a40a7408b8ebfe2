#pragma once
// One symmetric way to load, save and reset settings. A settings object has a single Serialize routine that
// passes each value and its default to a serializer and takes back the result:
//
//   FTabSize = std::clamp(serializer.SerializeInteger("TabSize", FTabSize, 2), 1, 16);
//
// Given a reader it loads (the stored value or the default), given a writer it saves (and gets its own value
// back), given the shared default reader it resets. Lists and nested objects go through callbacks, so the same
// routine also describes the nesting. Settings objects list their scalar settings in a table (SettingTable.h).
// Serializers are used by one thread at a time and hold no locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Interface.h"
#include "foundation/Object.h"

namespace zt {

class TStructuredSerializer;

enum class TSerializeListAction { slClear, slRead, slGetCount, slWrite };

// The list protocol: a reader calls slClear (no serializer), then slRead once per stored item with that item's
// serializer; a writer calls slGetCount (the callback stores the count in Count), then slWrite for each index;
// the default reader calls slClear only.
using TSerializeListCallback =
    std::function<void(TSerializeListAction action, TStructuredSerializer* serializer, std::int32_t index,
                       std::int32_t& count)>;
using TSerializeObjectCallback = std::function<void(TStructuredSerializer& serializer)>;

class TSerializer : public TObject {};

// Scalar settings. The base converts integers and floats to and from text, so a serializer needs only
// SerializeString; stores with native number values override SerializeInteger.
class TSettingSerializer : public TSerializer {
 public:
  static constexpr const char* kDefaultDpiSetting = "StoredDpi";
  // Marks a DPI integer that is not stored.
  static constexpr std::int32_t kMissingDpiValue = 2147483647;

  TSettingSerializer();

  virtual double SerializeFloat(const std::string& setting, double value, double defaultValue);
  virtual std::int32_t SerializeInteger(const std::string& setting, std::int32_t value, std::int32_t defaultValue);
  virtual std::string SerializeString(const std::string& setting, const std::string& value,
                                      const std::string& defaultValue) = 0;

  // The same, with the value as its own default.
  double SerializeFloat(const std::string& setting, double value) { return SerializeFloat(setting, value, value); }
  std::int32_t SerializeInteger(const std::string& setting, std::int32_t value) {
    return SerializeInteger(setting, value, value);
  }
  std::string SerializeString(const std::string& setting, const std::string& value) {
    return SerializeString(setting, value, value);
  }

  // An integer 0 or 1; any stored value other than 0 reads as true.
  bool SerializeBool(const std::string& setting, bool value, bool defaultValue);
  bool SerializeBool(const std::string& setting, bool value) { return SerializeBool(setting, value, value); }

  // A length in pixels stored with the DPI it was measured at (the integer DpiSetting, written once per
  // serializer) and scaled to PixelsPerInch when read back. A missing value gives DefaultValue unscaled.
  std::int32_t SerializeDpiInteger(const std::string& setting, std::int32_t value, std::int32_t defaultValue);
  std::int32_t SerializeDpiInteger(const std::string& setting, std::int32_t value) {
    return SerializeDpiInteger(setting, value, value);
  }

  const std::string& DpiSetting() const { return FDpiSetting; }
  void SetDpiSetting(const std::string& dpiSetting) { FDpiSetting = dpiSetting; }
  // The DPI that DPI integers are scaled to; the screen's until the user interface sets a window's.
  std::int32_t PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(std::int32_t pixelsPerInch) { FPixelsPerInch = pixelsPerInch; }

 private:
  std::string FDpiSetting = kDefaultDpiSetting;
  std::int32_t FPixelsPerInch;
  std::int32_t FStoredDpi = 0;
};

class TStructuredSerializer : public TSettingSerializer {
 public:
  virtual void SerializeList(const std::string& setting, const TSerializeListCallback& callback) = 0;
  // One nested object, stored as a list of one item. When a reader finds no stored item, the callback is called
  // with the default reader: an object whose key is missing returns to all its defaults.
  void SerializeObject(const std::string& setting, const TSerializeObjectCallback& callback);
};

// Gives every default: resets a settings object. An absent list reads as an empty list.
class TDefaultReader : public TStructuredSerializer {
 public:
  using TSettingSerializer::SerializeFloat;
  using TSettingSerializer::SerializeInteger;
  using TSettingSerializer::SerializeString;

  double SerializeFloat(const std::string& setting, double value, double defaultValue) override;
  std::int32_t SerializeInteger(const std::string& setting, std::int32_t value, std::int32_t defaultValue) override;
  std::string SerializeString(const std::string& setting, const std::string& value,
                              const std::string& defaultValue) override;
  void SerializeList(const std::string& setting, const TSerializeListCallback& callback) override;
};

// The shared default reader, alive for the whole process.
TDefaultReader& DefaultReader();

// A reference-counted handle on a serializer that frees it when the last reference goes.
class IStructuredSerializer : public virtual IInterface {
 public:
  virtual TStructuredSerializer& GetSerializer() = 0;

 protected:
  ~IStructuredSerializer() = default;
};

class TAutoSerializer : public TInterfacedObject, public IStructuredSerializer {
 public:
  explicit TAutoSerializer(std::unique_ptr<TStructuredSerializer> serializer) : FSerializer(std::move(serializer)) {}
  TStructuredSerializer& GetSerializer() override { return *FSerializer; }

 private:
  std::unique_ptr<TStructuredSerializer> FSerializer;
};

// Objects and windows that keep settings.
class ISerialize : public virtual IInterface {
 public:
  virtual void Serialize(TStructuredSerializer& serializer) = 0;

 protected:
  ~ISerialize() = default;
};

// Number texts of the settings: the point as decimal separator whatever the locale, floats in the general form
// of ExtendedToTextDigits with 15 significant digits ("1E-5"). The parsers accept blanks around the number and
// either exponent form ("1e-05" of older stores too), and fail on anything else (false).
std::string SettingFloatToText(double value);
bool SettingTextToFloat(const std::string& text, double& value);
bool SettingTextToInteger(const std::string& text, std::int32_t& value);

}  // namespace zt
