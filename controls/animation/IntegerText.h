#pragma once
// The integer texts of the animated controls and the clipboard: any number of leading blanks, an optional sign,
// then decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X". Nothing may follow the digits, and
// a value outside the type's range is no integer. The clipboard service classifies colours with the same rule, so
// what it offers as a colour is what the colour selector pastes.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zt {

std::optional<std::int64_t> ParseInt64Text(std::string_view text);
std::optional<std::int32_t> ParseInt32Text(std::string_view text);

}  // namespace zt
