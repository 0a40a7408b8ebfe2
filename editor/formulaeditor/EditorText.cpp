/*
 * Converts between the bytes of a file and the editor's lines. Decoding cuts at line breaks and
 * maps each other byte to one character; encoding goes back character by character and notes the
 * position of the first one that has no byte, but still writes the whole text.
 */
#include "editor/formulaeditor/EditorText.h"

#include "foundation/AnsiCodePage.h"

namespace zt {

QStringList DecodeEditorText(std::string_view bytes) {
  QStringList lines;
  QString line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r' || byte == '\n') {
      lines.push_back(line);
      line.clear();
      if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    // Windows-1252 holds no code point beyond the basic plane: one byte is one character.
    line.append(QChar(static_cast<char16_t>(AnsiCharToCodePoint(byte))));
  }
  // Pushed even when empty, so "a\n" gives "a" and "", and no bytes at all give one empty line.
  lines.push_back(line);
  return lines;
}

TEncodedEditorText EncodeEditorText(const QStringList& lines) {
  TEncodedEditorText result;
  std::int32_t row = 0;
  for (qsizetype index = 0; index < lines.size(); ++index) {
    const QString& line = lines[index];
    std::int32_t column = 0;
    for (qsizetype i = 0; i < line.size(); ++i, ++column) {
      char32_t codePoint = line[i].unicode();
      if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
        codePoint = QChar::surrogateToUcs4(line[i], line[i + 1]);
        // A surrogate pair is one character: the index moves by two, the column by one.
        ++i;
      }
      if (codePoint == QChar::LineSeparator) {
        result.Bytes += "\r\n";
        ++row;
        // The loop's increment makes this 0 for the first character after the separator.
        column = -1;
        continue;
      }
      const char byte = CodePointToAnsiChar(codePoint);
      // A question mark in the text encodes to the same byte, so the code point has to tell the
      // two apart.
      if (byte == kAnsiReplacementChar && codePoint != U'?' && !result.FirstUnmappable)
        result.FirstUnmappable = TCodePosition{row, column};
      result.Bytes += byte;
    }
    if (index + 1 < lines.size() || !line.isEmpty()) result.Bytes += "\r\n";
    ++row;
  }
  return result;
}

}  // namespace zt
