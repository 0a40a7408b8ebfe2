#pragma once
// The bytes of a text file as the formula editor shows them, and back. Files are stored in the 8-bit code page
// of entry files (foundation/AnsiCodePage.h), so every byte comes back as it was. Reading, CR LF, LF and a lone CR
// each end a line; writing, the lines are joined with CR LF and a CR LF follows the last line unless it is empty,
// so a file that ended with a line break and is saved unchanged keeps its bytes.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "formula/language/CompilerTypes.h"

namespace zt {

// The lines of a file's bytes.
QStringList DecodeEditorText(std::string_view bytes);

struct TEncodedEditorText {
  std::string Bytes;
  // The first character the code page cannot hold (written as '?'): 0-based line and column; none when all fit.
  std::optional<TCodePosition> FirstUnmappable;
};
// The bytes of the lines; a line separator inside a line (U+2028) ends a line too.
TEncodedEditorText EncodeEditorText(const QStringList& lines);

}  // namespace zt
