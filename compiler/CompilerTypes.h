#pragma once
// Types shared by every layer of the formula compiler and by the code it generates.
// Only what the front end needs so far lives here: the source position of a token or message.

#include <compare>
#include <cstdint>

namespace zt {

// A position in an entry body; row and column count from 0 (messages show them from 1).
struct TCodePosition {
  std::int32_t Row = 0;
  std::int32_t Column = 0;

  // Ordered by row, then column: the order in which messages of one entry are listed.
  friend constexpr auto operator<=>(const TCodePosition&, const TCodePosition&) = default;
};

}  // namespace zt
