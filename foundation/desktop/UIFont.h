#pragma once
// The font every form takes when it is created, kept as a plain description so that the settings stay free of
// the user interface's toolkit; the user interface turns it into its own font where it applies it.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace zt {

// Font style bits, as the settings store them.
inline constexpr std::uint8_t kFontBold = 1;
inline constexpr std::uint8_t kFontItalic = 2;
inline constexpr std::uint8_t kFontUnderline = 4;
inline constexpr std::uint8_t kFontStrikeOut = 8;

struct TFontDescription {
  std::string Name;
  std::int32_t Size = 0;  // points
  std::uint8_t Style = 0;

  bool operator==(const TFontDescription&) const = default;
};

// The shared user-interface font. It starts as the desktop's general font when the user interface installs its
// desktop services, and as "Sans Serif" 9 without them.
const TFontDescription& GetUIFont();
void SetUIFont(const TFontDescription& font);

}  // namespace zt
