#pragma once
// The colours and styles of the formula editor's token kinds. The editor settings own one set, stored as the
// object "Syntax"; the preferences edit it by token kind and every editor's highlighter copies it.
//
// Colours are colour values with red in the low byte; the two system colours keep their system numbers
// (kWindowTextColor, kWindowColor) and are resolved where the text is drawn. Main thread only.

#include <array>
#include <cstdint>
#include <string>

namespace zt {

class TStructuredSerializer;

enum class TTokenKind {
  tkComment,
  tkIdentifier,
  tkKey,
  tkLabel,
  tkNumber,
  tkSpace,
  tkString,
  tkEntry,
  tkSymbol,
  tkPredefined,
  tkParameter,
  tkFunction,
  tkDirective,
  tkInvalid,
  tkNull
};

inline constexpr std::int32_t kWindowTextColor = static_cast<std::int32_t>(0xFF000008u);
inline constexpr std::int32_t kWindowColor = static_cast<std::int32_t>(0xFF000005u);

struct THighlighterAttribute {
  std::string Name;
  std::uint8_t Style = 0;  // font style bits (UIFont.h)
  std::int32_t Foreground = kWindowTextColor;
  std::int32_t Background = kWindowColor;
};

class TSynZentrovariumAttributes {
 public:
  // Every token kind except tkNull has an attribute.
  static constexpr int kAttributeCount = static_cast<int>(TTokenKind::tkNull);

  TSynZentrovariumAttributes() { LoadDefaults(); }

  // The attribute of Kind; nullptr for tkNull.
  THighlighterAttribute* GetAttribute(TTokenKind kind);
  const THighlighterAttribute* GetAttribute(TTokenKind kind) const;
  void LoadDefaults();
  void Assign(const TSynZentrovariumAttributes& source) { FAttributes = source.FAttributes; }
  // Per attribute the integers <Name>Style, <Name>Foreground and <Name>Background, the current values as defaults.
  void Serialize(TStructuredSerializer& serializer);

 private:
  std::array<THighlighterAttribute, kAttributeCount> FAttributes;
};

}  // namespace zt
