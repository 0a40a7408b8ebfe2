#pragma once
// A settings section described by one table: each row names a key, the field it fills, its default and the
// limits applied to the value that comes back. SerializeSettings walks the rows in order, so the table is also
// the order of the keys in the store. Rows that are more than one plain value (fonts, arrays, nested objects,
// lists) name a routine that serializes them in their place.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <variant>

#include "foundation/SettingSerializer.h"

namespace zt {

template <class TSection>
struct TSettingRow {
  using TCustom = void (*)(TStructuredSerializer& serializer, TSection& section);
  using TField = std::variant<bool TSection::*, std::int32_t TSection::*, double TSection::*,
                              std::string TSection::*, TCustom>;

  const char* Key;
  TField Field;
  double Default = 0;
  const char* DefaultText = "";
  double Min = std::numeric_limits<double>::lowest();
  double Max = std::numeric_limits<double>::max();
  // Integers: the bits kept of the value read (all when 0).
  std::uint32_t Mask = 0;
};

inline constexpr std::int32_t kNoLimitLow = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kNoLimitHigh = std::numeric_limits<std::int32_t>::max();

template <class S>
constexpr TSettingRow<S> BoolSetting(const char* key, bool S::*field, bool defaultValue) {
  return {key, field, defaultValue ? 1.0 : 0.0};
}

template <class S>
constexpr TSettingRow<S> IntegerSetting(const char* key, std::int32_t S::*field, std::int32_t defaultValue,
                                        std::int32_t min = kNoLimitLow, std::int32_t max = kNoLimitHigh) {
  return {key, field, static_cast<double>(defaultValue), "", static_cast<double>(min), static_cast<double>(max)};
}

template <class S>
constexpr TSettingRow<S> MaskedSetting(const char* key, std::int32_t S::*field, std::int32_t defaultValue,
                                       std::uint32_t mask) {
  TSettingRow<S> row = IntegerSetting(key, field, defaultValue);
  row.Mask = mask;
  return row;
}

template <class S>
constexpr TSettingRow<S> FloatSetting(const char* key, double S::*field, double defaultValue, double min,
                                      double max) {
  return {key, field, defaultValue, "", min, max};
}

template <class S>
constexpr TSettingRow<S> StringSetting(const char* key, std::string S::*field, const char* defaultValue = "") {
  return {key, field, 0, defaultValue};
}

template <class S>
constexpr TSettingRow<S> CustomSetting(const char* key, typename TSettingRow<S>::TCustom serialize) {
  return {key, serialize};
}

template <class S>
void SerializeSettings(TStructuredSerializer& s, S& section, std::span<const TSettingRow<S>> rows) {
  for (const TSettingRow<S>& row : rows) {
    std::visit(
        [&](auto field) {
          using TField = decltype(field);
          if constexpr (std::is_same_v<TField, bool S::*>) {
            section.*field = s.SerializeBool(row.Key, section.*field, row.Default != 0);
          } else if constexpr (std::is_same_v<TField, std::int32_t S::*>) {
            std::int32_t value = s.SerializeInteger(row.Key, section.*field, static_cast<std::int32_t>(row.Default));
            if (row.Mask != 0) value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & row.Mask);
            section.*field = std::clamp(value, static_cast<std::int32_t>(row.Min), static_cast<std::int32_t>(row.Max));
          } else if constexpr (std::is_same_v<TField, double S::*>) {
            section.*field = std::clamp(s.SerializeFloat(row.Key, section.*field, row.Default), row.Min, row.Max);
          } else if constexpr (std::is_same_v<TField, std::string S::*>) {
            section.*field = s.SerializeString(row.Key, section.*field, row.DefaultText);
          } else {
            field(s, section);
          }
        },
        row.Field);
  }
}

}  // namespace zt
