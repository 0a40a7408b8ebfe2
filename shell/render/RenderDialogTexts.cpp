/*
 * Turns the dialog's texts into numbers and back, and supplies the folder and tile texts shown
 * with them. The functions keep no state. Parsing uses from_chars, so the decimal separator does
 * not depend on the locale.
 */
#include "shell/render/RenderDialogTexts.h"

#include <charconv>
#include <cmath>

#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "document/RenderJobCreation.h"

namespace zt {

std::optional<double> ParseNumberText(const QString& text) {
  const std::string trimmed = text.trimmed().toStdString();
  if (trimmed.empty()) return std::nullopt;
  const char* begin = trimmed.data();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [end, error] = std::from_chars(begin, trimmed.data() + trimmed.size(), value);
  // Requiring the end of the text rejects leftovers, as in "12px".
  if (error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

QString FormatNumberText(double value, int decimals) {
  QString text = QString::number(value, 'f', decimals);
  if (text.contains('.')) {
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
  }
  // A small negative value such as -0.0004 becomes "-0.000" and then "-0".
  return text == "-0" ? QString("0") : text;
}

std::string ConfiguredFolder(TFolderType type) {
  return ConfigManager() != nullptr ? ConfigManager()->Folder().Folders(type) : std::string();
}

std::string TilesInfoText(std::int32_t columns, std::int32_t rows) {
  const std::int32_t count = columns * rows;
  if (count < 2) return "1 tile, numbered A1";
  return std::to_string(count) + " tiles, numbered from A1 to " + TileColumnLetter(columns - 1) +
         std::to_string(rows);
}

}  // namespace zt
