/*
 * Converts between pixel sizes, pixels-per-inch resolutions and the texts shown or typed for them.
 * Centimetre values go through inches by the factor 2.54 in both directions. A size that can't be
 * read raises EConvertError, while a resolution that can't be read is reported by the result.
 * Nothing is stored here, so the caller passes the resolution with the size.
 */
#include "tools/fractal/ImageSize.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/ExtendedText.h"

namespace zt {

namespace {

constexpr double kCmPerInch = 2.54;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::int64_t ImageSizeParseInteger(const std::string& text) {
  // Spaces and one leading plus are dropped because from_chars accepts neither; the end check
  // below then rejects trailing text, as in 12.5.
  std::string_view digits = Trimmed(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

}  // namespace

std::string ImageSizeText(std::int32_t pixels, TImageUnit unit, double resolution) {
  switch (unit) {
    case TImageUnit::iuInch:
      return FloatToShortText(pixels / resolution);
    case TImageUnit::iuCm:
      return FloatToShortText(pixels * kCmPerInch / resolution);
    case TImageUnit::iuPixels:
      break;
  }
  return std::to_string(pixels);
}

std::int64_t ParseImageSize(const std::string& text, TImageUnit unit, double resolution) {
  if (unit == TImageUnit::iuPixels) return ImageSizeParseInteger(text);
  const long double value = TextToExtended(text);
  const long double pixels = unit == TImageUnit::iuInch ? value * resolution : value * resolution / kCmPerInch;
  // The negated test also rejects NaN, which fails the comparison, and keeps the final cast in
  // range.
  if (!(std::fabs(pixels) < static_cast<long double>(std::numeric_limits<std::int32_t>::max())))
    throw EConvertError("'" + text + "' is not a valid integer value");
  // To the nearest pixel, halves to even.
  long double rounded = std::round(pixels);
  // std::round takes halves away from zero, so an exact half is rounded at half its size: 2.5
  // gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
  if (std::fabs(pixels - std::trunc(pixels)) == 0.5L) rounded = 2 * std::round(pixels / 2);
  return static_cast<std::int64_t>(rounded);
}

std::string ResolutionText(const std::string& storedText, double resolution, TResolutionUnit unit) {
  return unit == TResolutionUnit::ruPerInch ? storedText : FloatToShortText(resolution / kCmPerInch);
}

bool ParseResolution(const std::string& text, TResolutionUnit unit, long double& perInch) {
  long double value = 0;
  if (!TryTextToExtended(text, value)) return false;
  perInch = unit == TResolutionUnit::ruPerCm ? value * kCmPerInch : value;
  return true;
}

std::string MemoryEstimateText(std::int32_t width, std::int32_t height, std::int32_t itemCount) {
  // The cast makes the whole product a double, so large images can't overflow 32 bits; 640 x 480
  // with one item is 307200 * 7 bytes, shown as 2.15 MB.
  const double megabytes = static_cast<double>(width) * height * (2.0 * itemCount + 5) / 1000000;
  char text[64];
  std::snprintf(text, sizeof text, "%2.2f MB", megabytes);
  return text;
}

}  // namespace zt
