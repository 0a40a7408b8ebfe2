/*
 * Holds the default look of the formula editor's tokens and moves the set in and out of the
 * settings store. LoadDefaults copies a constant table into the attribute array, and the
 * constructor runs it, so names are in place before Serialize builds its keys from them.
 * GetAttribute then reads the same array by token kind.
 */
#include "controls/SynZentrovariumAttributes.h"

#include "foundation/settings/SettingSerializer.h"
#include "foundation/desktop/UIFont.h"

namespace zt {
namespace {

// Red is the low byte: kBlue has 0xFF in the high byte of the three, and kMaroon is red 128 with
// no green or blue.
constexpr std::int32_t kGray = 0x808080;
constexpr std::int32_t kBlue = 0xFF0000;
constexpr std::int32_t kGreen = 0x008000;
constexpr std::int32_t kMaroon = 0x000080;
constexpr std::int32_t kYellow = 0x00FFFF;
constexpr std::int32_t kRed = 0x0000FF;

struct TDefaultAttribute {
  const char* Name;
  std::uint8_t Style;
  std::int32_t Foreground;
  std::int32_t Background;
};

// Row order must follow TTokenKind, since the enumerator is the index: tkInvalid is 13 and takes
// the last row. Name also begins the stored keys, so changing one orphans the values saved under
// it.
constexpr TDefaultAttribute kSynZentrovariumAttributesDefaults[TSynZentrovariumAttributes::kAttributeCount] = {
    {"Comment", kFontItalic, kGray, kWindowColor},
    {"Identifier", 0, kWindowTextColor, kWindowColor},
    {"Key", kFontBold, kWindowTextColor, kWindowColor},
    {"Label", kFontBold, kWindowTextColor, kWindowColor},
    {"Number", 0, kBlue, kWindowColor},
    {"Space", 0, kWindowTextColor, kWindowColor},
    {"String", 0, kBlue, kWindowColor},
    {"Entry", 0, kWindowTextColor, kWindowColor},
    {"Symbol", 0, kWindowTextColor, kWindowColor},
    {"Predefined", 0, kGreen, kWindowColor},
    {"Parameter", 0, kMaroon, kWindowColor},
    {"Function", 0, kBlue, kWindowColor},
    {"Directive", 0, kGreen, kWindowColor},
    {"Invalid", 0, kYellow, kRed},
};

}  // namespace

THighlighterAttribute* TSynZentrovariumAttributes::GetAttribute(TTokenKind kind) {
  // tkNull is 14, equal to the array's size, and so gives nullptr; a negative value turns into a
  // huge index and does too.
  const auto index = static_cast<std::size_t>(kind);
  return index < FAttributes.size() ? &FAttributes[index] : nullptr;
}

const THighlighterAttribute* TSynZentrovariumAttributes::GetAttribute(TTokenKind kind) const {
  return const_cast<TSynZentrovariumAttributes*>(this)->GetAttribute(kind);
}

void TSynZentrovariumAttributes::LoadDefaults() {
  for (std::size_t i = 0; i < FAttributes.size(); ++i)
    FAttributes[i] = {kSynZentrovariumAttributesDefaults[i].Name, kSynZentrovariumAttributesDefaults[i].Style, kSynZentrovariumAttributesDefaults[i].Foreground, kSynZentrovariumAttributesDefaults[i].Background};
}

void TSynZentrovariumAttributes::Serialize(TStructuredSerializer& s) {
  constexpr std::int32_t kStyleBits = kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut;
  for (THighlighterAttribute& attribute : FAttributes) {
    // The mask drops unknown style bits before the value is narrowed to a byte. The first
    // attribute's key is "CommentStyle".
    attribute.Style =
        static_cast<std::uint8_t>(s.SerializeInteger(attribute.Name + "Style", attribute.Style) & kStyleBits);
    attribute.Foreground = s.SerializeInteger(attribute.Name + "Foreground", attribute.Foreground);
    attribute.Background = s.SerializeInteger(attribute.Name + "Background", attribute.Background);
  }
}

}  // namespace zt
