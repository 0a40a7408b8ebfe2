/*
 * Computes number * numerator / denominator by dividing unsigned magnitudes and putting the sign
 * back at the end.
 */
#include "platform/MulDiv.h"

#include <cstdlib>
#include <limits>

namespace zt::platform {

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  // |product| < 2^62 and |denominator| <= 2^31, so the magnitudes fit in unsigned 64 bits.
  const std::uint64_t p = static_cast<std::uint64_t>(product < 0 ? -product : product);
  const std::uint64_t d = static_cast<std::uint64_t>(std::llabs(denominator));
  // Half the divisor is added first: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
  const std::uint64_t magnitude = (p + d / 2) / d;
  // A negative result may reach 2^31, one more than a positive one.
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0))
    return -1;
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                  : static_cast<std::int32_t>(magnitude);
}

}  // namespace zt::platform
