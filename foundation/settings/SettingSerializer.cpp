/*
 * Turns numbers, Booleans, pixel lengths and nested objects into the two operations a concrete
 * serializer supplies, strings and lists. Numbers travel as text through SerializeString unless a
 * subclass overrides the number methods, and text that does not parse yields the default. Pixel
 * lengths share one stored DPI per serializer, fetched with the first of them. Nested objects run
 * as a list of one item, and the shared default reader stands in when a reader delivers none.
 */
#include "foundation/settings/SettingSerializer.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "foundation/desktop/DesktopServices.h"
#include "foundation/ExtendedText.h"

namespace zt {
namespace {

constexpr int kFloatDigits = 15;
constexpr std::int32_t kDefaultStoredDpi = 96;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Parses the whole text or fails, leaving the caller's value untouched: " +12 " gives 12, while
// "12px", a blank text and a number out of T's range give false.
template <class T>
bool ParseWhole(const std::string& text, T& value) {
  std::string_view trimmed = TrimBlanks(text);
  if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);  // from_chars takes no plus sign
  if (trimmed.empty()) return false;
  T result{};
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), result);
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) return false;
  value = result;
  return true;
}

// The item of SerializeObject: a list of exactly one item, remembering whether a reader delivered it.
class TObjectCallbackHandler {
 public:
  // Keeps only a reference, so the callback must outlive the handler.
  explicit TObjectCallbackHandler(const TSerializeObjectCallback& callback) : FCallback(callback) {}
  TObjectCallbackHandler(const TObjectCallbackHandler&) = delete;
  TObjectCallbackHandler& operator=(const TObjectCallbackHandler&) = delete;

  // After the list: a reader that found no stored item sets the object to its defaults.
  void Finish() {
    if (FNeedsInit) FCallback(DefaultReader());
  }

  // A reader's slClear marks the object as missing and a following slRead takes the mark back. A
  // writer sends no slClear, so Finish does nothing after a save.
  void HandleList(TSerializeListAction action, TStructuredSerializer* serializer, std::int32_t& count) {
    switch (action) {
      case TSerializeListAction::slClear: FNeedsInit = true; break;
      case TSerializeListAction::slGetCount: count = 1; break;
      case TSerializeListAction::slRead:
      case TSerializeListAction::slWrite:
        FNeedsInit = false;
        FCallback(*serializer);
        break;
    }
  }

 private:
  const TSerializeObjectCallback& FCallback;
  bool FNeedsInit = false;
};

}  // namespace

// The program's one general number form, as parameter text writes it.
std::string SettingFloatToText(double value) { return ExtendedToTextDigits(value, kFloatDigits); }

bool SettingTextToFloat(const std::string& text, double& value) {
  double result = 0;
  // from_chars also accepts "inf" and "nan"; refusing them here makes the caller fall back to its
  // default.
  if (!ParseWhole(text, result) || !std::isfinite(result)) return false;
  value = result;
  return true;
}

bool SettingTextToInteger(const std::string& text, std::int32_t& value) { return ParseWhole(text, value); }

// ---- TSettingSerializer ----

TSettingSerializer::TSettingSerializer() : FPixelsPerInch(GetScreenPixelsPerInch()) {}

// Value and default both pass through 15-digit text, so a value can come back rounded:
// 0.30000000000000004 returns as 0.3 when the serializer hands back its text.
double TSettingSerializer::SerializeFloat(const std::string& setting, double value, double defaultValue) {
  double result = defaultValue;
  SettingTextToFloat(SerializeString(setting, SettingFloatToText(value), SettingFloatToText(defaultValue)), result);
  return result;
}

std::int32_t TSettingSerializer::SerializeInteger(const std::string& setting, std::int32_t value,
                                                  std::int32_t defaultValue) {
  // Preset to the default, because a failed parse leaves it unchanged.
  std::int32_t result = defaultValue;
  SettingTextToInteger(SerializeString(setting, std::to_string(value), std::to_string(defaultValue)), result);
  return result;
}

bool TSettingSerializer::SerializeBool(const std::string& setting, bool value, bool defaultValue) {
  return SerializeInteger(setting, value ? 1 : 0, defaultValue ? 1 : 0) != 0;
}

std::int32_t TSettingSerializer::SerializeDpiInteger(const std::string& setting, std::int32_t value,
                                                     std::int32_t defaultValue) {
  // Zero means not fetched yet. A reader gets the stored DPI, or 96 if there is none; a writer
  // stores its own and gets it back, which makes the scaling below neutral. DpiSetting and
  // PixelsPerInch must therefore be set before the first DPI integer.
  if (FStoredDpi == 0) FStoredDpi = SerializeInteger(FDpiSetting, FPixelsPerInch, kDefaultStoredDpi);
  // The marker serves as the default so that a missing value can be told from a stored one; the
  // caller's default must not be scaled.
  const std::int32_t stored = SerializeInteger(setting, value, kMissingDpiValue);
  if (stored == kMissingDpiValue) return defaultValue;
  // A damaged DPI of 0 or less cannot scale anything: take the value as it is.
  if (FStoredDpi <= 0) return stored;
  // Rounds to the nearest pixel, halves away from zero, in 64 bits so that the product cannot
  // overflow. For 101 stored at 96 DPI and read at 144: 14544 + 48 = 14592, divided by 96 gives
  // 152; -101 gives -152.
  const std::int64_t product = std::int64_t{stored} * FPixelsPerInch;
  const std::int64_t half = FStoredDpi / 2;
  const std::int64_t scaled = (product >= 0 ? product + half : product - half) / FStoredDpi;
  if (scaled > INT32_MAX || scaled < INT32_MIN) return defaultValue;
  return static_cast<std::int32_t>(scaled);
}

// ---- TStructuredSerializer ----

void TStructuredSerializer::SerializeObject(const std::string& setting, const TSerializeObjectCallback& callback) {
  TObjectCallbackHandler handler(callback);
  // The lambda borrows the local handler, so SerializeList must not keep the callback beyond its
  // return.
  SerializeList(setting, [&handler](TSerializeListAction action, TStructuredSerializer* serializer, std::int32_t,
                                    std::int32_t& count) { handler.HandleList(action, serializer, count); });
  // Must follow the list, since only then is it known whether an item was read.
  handler.Finish();
}

// ---- TDefaultReader ----

double TDefaultReader::SerializeFloat(const std::string&, double, double defaultValue) { return defaultValue; }

// Returning the default also hands SerializeDpiInteger its missing marker, so pixel lengths reset
// to their unscaled defaults.
std::int32_t TDefaultReader::SerializeInteger(const std::string&, std::int32_t, std::int32_t defaultValue) {
  return defaultValue;
}

std::string TDefaultReader::SerializeString(const std::string&, const std::string&, const std::string& defaultValue) {
  return defaultValue;
}

// For a nested object the lone slClear sets the handler's mark, and Finish then calls the object's
// callback with this reader, so a reset reaches every level of nesting.
void TDefaultReader::SerializeList(const std::string&, const TSerializeListCallback& callback) {
  std::int32_t count = 0;
  callback(TSerializeListAction::slClear, nullptr, 0, count);
}

TDefaultReader& DefaultReader() {
  static TDefaultReader reader;
  return reader;
}

}  // namespace zt
