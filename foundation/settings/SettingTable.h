#pragma once
// Settings described by a table: one row per setting with its key, the field of the settings object it loads
// into, its default and the range a loaded number is kept in. A settings object lists its rows once, in the
// order they are stored, and hands them to SerializeSettings, which loads, saves or resets every row with the
// given serializer (see SettingSerializer.h). Derived objects add a table of their own after the inherited one.
//
//   static const TSetting<TEditorConfiguration> kSettings[] = {
//       IntegerSetting("TabSize", &TEditorConfiguration::FTabSize, 2, 1, 16),
//   };
//   SerializeSettings(serializer, *this, kSettings);
//
// A default that is only known at run time (the processor count, a folder, the current value) is computed by a
// function of the object given as DefaultOf.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "foundation/settings/SettingSerializer.h"

namespace zt {

inline constexpr std::int32_t kNoLowerLimit = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kNoUpperLimit = std::numeric_limits<std::int32_t>::max();
inline constexpr std::uint32_t kColorSettingMask = 0xFFFFFF;

template <class TOwner>
struct TBooleanSetting {
  const char* Key;
  bool TOwner::*Field;
  bool Default;
};

template <class TOwner>
struct TIntegerSetting {
  const char* Key;
  std::int32_t TOwner::*Field;
  std::int32_t Default;
  std::int32_t Low = kNoLowerLimit;
  std::int32_t High = kNoUpperLimit;
  std::int32_t (*DefaultOf)(const TOwner&) = nullptr;
};

template <class TOwner>
struct TFloatSetting {
  const char* Key;
  double TOwner::*Field;
  double Default;
  double Low;
  double High;
};

template <class TOwner>
struct TStringSetting {
  const char* Key;
  std::string TOwner::*Field;
  const char* Default;
  std::string (*DefaultOf)(const TOwner&) = nullptr;
};

// An RGB colour kept as its low 24 bits; a stored system colour (a high byte) loses it.
template <class TOwner>
struct TColorSetting {
  const char* Key;
  std::uint32_t TOwner::*Field;
  std::uint32_t Default;
};

// An enumeration stored as its ordinal, clamped to 0 .. Last. Made by EnumSetting, which supplies the access.
template <class TOwner>
struct TEnumSetting {
  const char* Key;
  std::int32_t (*Get)(const TOwner&);
  void (*Set)(TOwner&, std::int32_t);
  std::int32_t Default;
  std::int32_t Last;
  std::int32_t (*DefaultOf)(const TOwner&) = nullptr;
};

template <class TOwner>
using TSetting = std::variant<TBooleanSetting<TOwner>, TIntegerSetting<TOwner>, TFloatSetting<TOwner>,
                              TStringSetting<TOwner>, TColorSetting<TOwner>, TEnumSetting<TOwner>>;

// ---- rows ----

template <class TOwner>
constexpr TSetting<TOwner> BooleanSetting(const char* key, bool TOwner::*field, bool defaultValue) {
  return TBooleanSetting<TOwner>{key, field, defaultValue};
}

template <class TOwner>
constexpr TSetting<TOwner> IntegerSetting(const char* key, std::int32_t TOwner::*field, std::int32_t defaultValue,
                                          std::int32_t low = kNoLowerLimit, std::int32_t high = kNoUpperLimit) {
  return TIntegerSetting<TOwner>{key, field, defaultValue, low, high};
}

template <class TOwner>
constexpr TSetting<TOwner> IntegerSetting(const char* key, std::int32_t TOwner::*field,
                                          std::type_identity_t<std::int32_t (*)(const TOwner&)> defaultOf,
                                          std::int32_t low = kNoLowerLimit,
                                          std::int32_t high = kNoUpperLimit) {
  return TIntegerSetting<TOwner>{key, field, 0, low, high, defaultOf};
}

template <class TOwner>
constexpr TSetting<TOwner> FloatSetting(const char* key, double TOwner::*field, double defaultValue, double low,
                                        double high) {
  return TFloatSetting<TOwner>{key, field, defaultValue, low, high};
}

template <class TOwner>
constexpr TSetting<TOwner> StringSetting(const char* key, std::string TOwner::*field, const char* defaultValue = "") {
  return TStringSetting<TOwner>{key, field, defaultValue};
}

template <class TOwner>
constexpr TSetting<TOwner> StringSetting(const char* key, std::string TOwner::*field,
                                         std::type_identity_t<std::string (*)(const TOwner&)> defaultOf) {
  return TStringSetting<TOwner>{key, field, "", defaultOf};
}

template <class TOwner>
constexpr TSetting<TOwner> ColorSetting(const char* key, std::uint32_t TOwner::*field, std::uint32_t defaultValue) {
  return TColorSetting<TOwner>{key, field, defaultValue};
}

template <class TMember>
struct TMemberPointer;
template <class TOwner, class TValue>
struct TMemberPointer<TValue TOwner::*> {
  using Owner = TOwner;
  using Value = TValue;
};

// The row of the enumeration field Field (a pointer to member given as template argument).
template <auto Field, class TOwner = typename TMemberPointer<decltype(Field)>::Owner,
          class TEnum = typename TMemberPointer<decltype(Field)>::Value>
constexpr TSetting<TOwner> EnumSetting(const char* key, TEnum defaultValue, TEnum last,
                                       std::type_identity_t<std::int32_t (*)(const TOwner&)> defaultOf = nullptr) {
  return TEnumSetting<TOwner>{key,
                              [](const TOwner& owner) { return static_cast<std::int32_t>(owner.*Field); },
                              [](TOwner& owner, std::int32_t value) { owner.*Field = static_cast<TEnum>(value); },
                              static_cast<std::int32_t>(defaultValue), static_cast<std::int32_t>(last), defaultOf};
}

// ---- serializing ----

// Loads, saves or resets every row of Table in its order.
template <class TOwner>
void SerializeSettings(TSettingSerializer& s, TOwner& owner, std::span<const TSetting<TOwner>> table) {
  for (const TSetting<TOwner>& row : table) {
    std::visit(
        [&](const auto& r) {
          using TRow = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<TRow, TBooleanSetting<TOwner>>) {
            owner.*r.Field = s.SerializeBool(r.Key, owner.*r.Field, r.Default);
          } else if constexpr (std::is_same_v<TRow, TIntegerSetting<TOwner>>) {
            const std::int32_t defaultValue = r.DefaultOf != nullptr ? r.DefaultOf(owner) : r.Default;
            owner.*r.Field = std::clamp(s.SerializeInteger(r.Key, owner.*r.Field, defaultValue), r.Low, r.High);
          } else if constexpr (std::is_same_v<TRow, TFloatSetting<TOwner>>) {
            owner.*r.Field = std::clamp(s.SerializeFloat(r.Key, owner.*r.Field, r.Default), r.Low, r.High);
          } else if constexpr (std::is_same_v<TRow, TStringSetting<TOwner>>) {
            owner.*r.Field =
                s.SerializeString(r.Key, owner.*r.Field, r.DefaultOf != nullptr ? r.DefaultOf(owner) : r.Default);
          } else if constexpr (std::is_same_v<TRow, TColorSetting<TOwner>>) {
            const std::int32_t stored = s.SerializeInteger(r.Key, static_cast<std::int32_t>(owner.*r.Field),
                                                           static_cast<std::int32_t>(r.Default));
            owner.*r.Field = static_cast<std::uint32_t>(stored) & kColorSettingMask;
          } else {
            const std::int32_t defaultValue = r.DefaultOf != nullptr ? r.DefaultOf(owner) : r.Default;
            r.Set(owner, std::clamp(s.SerializeInteger(r.Key, r.Get(owner), defaultValue), 0, r.Last));
          }
        },
        row);
  }
}

template <class TOwner, std::size_t N>
void SerializeSettings(TSettingSerializer& s, TOwner& owner, const TSetting<TOwner> (&table)[N]) {
  SerializeSettings(s, owner, std::span<const TSetting<TOwner>>(table));
}

}  // namespace zt
