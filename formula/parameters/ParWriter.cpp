/*
 * Builds parameter text from stored bytes in two stages: AddItem gathers name=value items in
 * FLine, and full lines move on to FText, while labels and comments get a line of their own.
 * WriteEnd pushes out the pending line and closes the text to further items; only then do
 * GetAsText and SaveToStream yield an entry. FLine is empty only before anything is added and
 * after WriteEnd.
 */
#include "formula/parameters/ParWriter.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "foundation/AnsiCodePage.h"
#include "foundation/Color.h"
#include "foundation/streams/Stream.h"
#include "formula/TextScan.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {
namespace {

// Fifteen digits keep decimal input short: 0.1 is written as 0.1, where seventeen would give
// 0.10000000000000001. In return, a double does not always read back bit for bit.
constexpr int kFloatDigits = 15;
constexpr char kContinuation = '\\';

std::string FloatText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kFloatDigits);
  return std::string(buffer, result.ptr);
}

// The text with every line end (a CR LF or LF CR pair is one) turned into a blank. Inside quotes a line end
// reads back as one blank anyway, and in a comment or label it would end the line early: the rest would
// stand as text of its own, where a closing brace ends the entry. One line keeps the entry's structure.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t next = SkipLineEndPair(text, i);
    if (next > i) {
      line += ' ';
      i = next;
    } else {
      line += text[i++];
    }
  }
  return line;
}

}  // namespace

void TParWriter::WriteLabel(std::string_view value) { WriteOwnLine(OneLine(Utf8ToAnsi(value)) + ':'); }

void TParWriter::WriteComment(std::string_view comment) { WriteOwnLine("; " + OneLine(Utf8ToAnsi(comment))); }

void TParWriter::WriteBool(std::string_view name, bool value) { WriteValue(name, value ? "yes" : "no"); }

void TParWriter::WriteInt(std::string_view name, std::int32_t value) { WriteValue(name, std::to_string(value)); }

void TParWriter::WriteFloat(std::string_view name, double value) { WriteValue(name, FloatText(value)); }

// The reader ends an unquoted value at the first blank or tab, so Value must hold neither.
void TParWriter::WriteIdentifier(std::string_view name, std::string_view value) { WriteValue(name, value); }

void TParWriter::WriteString(std::string_view name, std::string_view value) {
  std::string text(value);
  // The reader ends a quoted value at the next double quote, so one inside would cut it short.
  std::erase(text, '"');
  WriteValue(name, '"' + OneLine(text) + '"');
}

void TParWriter::WriteColor(std::string_view name, TRGBAColor value) { WriteValue(name, RGBAToText(value)); }

bool TParWriter::AnimatedText(IInterface& value, std::string& text) const {
  auto* animated = dynamic_cast<IAnimatedObject*>(&value);
  if (!animated) return false;
  text = FAnimating ? animated->ValueText() : animated->Text();
  return true;
}

bool TParWriter::WritesKeys(IInterface& value) const {
  auto* animated = dynamic_cast<IAnimatedObject*>(&value);
  // The current value may equal the default while other keys differ, so keys force the setting
  // out. While animating no keys are written, and the current value alone decides.
  return animated && !FAnimating && animated->KeyCount() > 0;
}

void TParWriter::WriteFloat(std::string_view name, IFloatValue& value) {
  std::string text;
  if (!AnimatedText(value, text)) text = value.Value();
  WriteValue(name, text);
}

void TParWriter::WriteFloat(std::string_view name, IFloatValue& value, long double Default) {
  if (WritesKeys(value) || value.Float() != Default) WriteFloat(name, value);
}

void TParWriter::WriteComplex(std::string_view name, IComplexValue& value) {
  std::string text;
  if (!AnimatedText(value, text)) text = value.RealValue() + '/' + value.ImagValue();
  WriteValue(name, text);
}

void TParWriter::WriteOrdinal(std::string_view name, IOrdinalValue& value) {
  std::string text;
  if (!AnimatedText(value, text)) text = std::to_string(value.Value());
  WriteValue(name, text);
}

void TParWriter::WriteOrdinal(std::string_view name, IOrdinalValue& value, std::int32_t Default) {
  if (WritesKeys(value) || value.Value() != Default) WriteOrdinal(name, value);
}

void TParWriter::WriteColor(std::string_view name, IColorValue& value) {
  std::string text;
  if (!AnimatedText(value, text)) text = RGBAToText(value.Value());
  WriteValue(name, text);
}

void TParWriter::WriteColor(std::string_view name, IColorValue& value, TRGBAColor Default) {
  if (WritesKeys(value) || !SameRGBA(value.Value(), Default)) WriteColor(name, value);
}

void TParWriter::WriteValue(std::string_view name, std::string_view value) {
  // Converted before AddItem measures it, since a letter of two UTF-8 bytes takes one stored byte.
  std::string item = Utf8ToAnsi(name);
  item += '=';
  item += Utf8ToAnsi(value);
  AddItem(item);
}

void TParWriter::AddItem(const std::string& item) {
  if (FEndWritten) return;
  // The test leaves out the separating blank: on a line of 40 an item of 29 is added, giving 40 +
  // 1 + 29 = 70, while one of 30 starts a new line.
  if (FLine.size() > kIndent.size() && FLine.size() + item.size() >= kLineWidth) {
    WriteLine();
  } else if (FLine.empty()) {
    FLine = kIndent;
  } else if (FLine.back() != ' ') {
    FLine += ' ';
  }
  std::size_t start = 0;
  for (;;) {
    // At least one byte per chunk, so the loop always moves on.
    const std::size_t room = kLineWidth > FLine.size() + 1 ? kLineWidth - FLine.size() : 1;
    // On a fresh line room is 70 - 2 = 68, so an item of 100 bytes without blanks is split into 68
    // and 32. Only items longer than 68 get past this test; a shorter one already stands on a line
    // where it fits.
    if (item.size() - start <= room) {
      FLine.append(item, start, std::string::npos);
      return;
    }
    // The reader drops the blanks that start a continued line, so no chunk may begin with one.
    std::size_t end = start + room;
    while (end > start && IsBlankOrTab(item[end])) --end;
    // Blanks follow the chunk's first byte all the way to the cut, so the cut moves forward behind
    // them; the line grows longer than usual rather than lose blanks.
    if (end == start) {
      end = start + room;
      while (end < item.size() && IsBlankOrTab(item[end])) ++end;
      if (end == item.size()) {
        FLine.append(item, start, std::string::npos);
        return;
      }
    }
    FLine.append(item, start, end - start);
    FLine += kContinuation;
    WriteLine();
    start = end;
  }
}

void TParWriter::WriteLine() {
  FText += FLine;
  FText += "\r\n";
  FLine = kIndent;
}

void TParWriter::WriteOwnLine(const std::string& text) {
  if (FEndWritten) return;
  if (FLine.size() > kIndent.size()) WriteLine();
  // Replaces the bare indent, so labels and comments start in the first column; they are not
  // wrapped.
  FLine = text;
  WriteLine();
}

void TParWriter::WriteEnd() {
  if (FEndWritten) return;
  // A line holding just its indent is not written, so the text gets no blank last line.
  if (FLine.size() > kIndent.size()) WriteLine();
  FLine.clear();
  FEndWritten = true;
}

// Works before WriteEnd too, but then lacks the line still being filled.
std::string TParWriter::GetRawText() const { return AnsiToUtf8(FText); }

void TParWriter::WriteEntry(TEntryWriter& writer, std::string_view entry, TEntrySaveCompression compression) const {
  TMemoryStream body;
  body.WriteBuffer(FText.data(), static_cast<std::int64_t>(FText.size()));
  writer.SaveEntry(body, entry, "", compression, TEntryKind::ekEntry);
}

std::string TParWriter::GetAsText(std::string_view entry, TEntrySaveCompression compression) const {
  // No entry is made from an unfinished text, whose last line could be missing.
  if (!FEndWritten) return {};
  TEntryWriter writer;
  WriteEntry(writer, entry, compression);
  return writer.GetAsText();
}

void TParWriter::SaveToStream(TStream& stream, std::string_view entry) const {
  if (!FEndWritten) return;
  TEntryWriter writer;
  WriteEntry(writer, entry, TEntrySaveCompression::ecUncompressed);
  writer.SaveToStream(stream);
}

}  // namespace zt
