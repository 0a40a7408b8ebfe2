#pragma once
// The render dialog's small conversions: number texts with the point as the decimal separator, rounding, the
// configured folders and the tiles' description.
//
// Main thread only.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/files/FileTypes.h"

namespace zt {

// A number written with a point; nothing for any other text (blanks around it are allowed).
std::optional<double> ParseNumberText(const QString& text);
// Value with at most Decimals digits after the point, trailing zeros dropped ("2.133", "100").
QString FormatNumberText(double value, int decimals = 3);
// The folder the folder settings name for Type; empty without a configuration.
std::string ConfiguredFolder(TFolderType type);
// "1 tile, numbered A1", else "<n> tiles, numbered from A1 to <last column><rows>".
std::string TilesInfoText(std::int32_t columns, std::int32_t rows);

}  // namespace zt
