#pragma once
// TParWriter: writes parameter text, the body format in which fractals, layers, formulas, gradients and network
// jobs save themselves. The text is section labels on lines of their own and settings (name=value) on indented
// lines of at most 70 columns; an item longer than a line is continued with a trailing backslash. Animated
// values are written in their animated text form, or only their value at the current frame while Animating.
//
// Names and values are UTF-8 at the interface; the text itself is kept as it will be stored (Windows-1252, one
// byte per column), so that the line width counts what the file shows. One thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Color.h"
#include "formula/entries/EntryWriter.h"

namespace zt {

class IColorValue;
class IComplexValue;
class IFloatValue;
class IOrdinalValue;
class TStream;

class TParWriter {
 public:
  // A line is written out once an item would make it this long; continued chunks fill it up to here.
  static constexpr std::size_t kLineWidth = 70;
  static constexpr std::string_view kIndent = "  ";

  bool Animating() const { return FAnimating; }
  void SetAnimating(bool value) { FAnimating = value; }
  // Bytes of the lines written out so far.
  std::int64_t Length() const { return static_cast<std::int64_t>(FText.size()); }

  // "Value:" on a line of its own.
  void WriteLabel(std::string_view value);
  // "; Comment" on a line of its own.
  void WriteComment(std::string_view comment);
  void WriteBool(std::string_view name, bool value);
  void WriteInt(std::string_view name, std::int32_t value);
  // Up to 15 significant digits.
  void WriteFloat(std::string_view name, double value);
  // Unquoted, as given.
  void WriteIdentifier(std::string_view name, std::string_view value);
  // In double quotes; double quotes inside the value are dropped.
  void WriteString(std::string_view name, std::string_view value);
  void WriteColor(std::string_view name, TRGBAColor value);

  // Value objects; an animated one is written in its animated form. The forms with a default leave the setting
  // out when the value equals it, unless the value has keys and the whole animation is written.
  void WriteFloat(std::string_view name, IFloatValue& value);
  void WriteFloat(std::string_view name, IFloatValue& value, long double Default);
  void WriteComplex(std::string_view name, IComplexValue& value);
  void WriteOrdinal(std::string_view name, IOrdinalValue& value);
  void WriteOrdinal(std::string_view name, IOrdinalValue& value, std::int32_t Default);
  void WriteColor(std::string_view name, IColorValue& value);
  void WriteColor(std::string_view name, IColorValue& value, TRGBAColor Default);

  // Writes out the line being filled; later items are ignored.
  void WriteEnd();

  // The lines written out so far (UTF-8), without an entry around them.
  std::string GetRawText() const;
  // The text as one entry named Entry (UTF-8 entry text); empty until WriteEnd.
  std::string GetAsText(std::string_view entry, TEntrySaveCompression compression) const;
  // Appends the same entry, uncompressed, to Stream as stored bytes; nothing until WriteEnd.
  void SaveToStream(TStream& stream, std::string_view entry) const;

 private:
  // The animated text of an animated value (its current value's text while Animating), or nothing.
  bool AnimatedText(IInterface& value, std::string& text) const;
  // Whether an animated value with keys must be written whatever its current value.
  bool WritesKeys(IInterface& value) const;
  void WriteValue(std::string_view name, std::string_view value);
  // Adds one item (stored bytes) to the line, continuing it over lines as needed.
  void AddItem(const std::string& item);
  void WriteLine();
  // Writes out a line that holds more than its indent; a text on a line of its own follows.
  void WriteOwnLine(const std::string& text);
  // The whole text as one entry in a collection of its own.
  void WriteEntry(TEntryWriter& writer, std::string_view entry, TEntrySaveCompression compression) const;

  bool FAnimating = false;
  bool FEndWritten = false;
  std::string FLine;
  std::string FText;
};

}  // namespace zt
