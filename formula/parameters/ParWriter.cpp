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

void TParWriter::WriteLabel(std::string_view Value) { WriteOwnLine(OneLine(Utf8ToAnsi(Value)) + ':'); }

void TParWriter::WriteComment(std::string_view Comment) { WriteOwnLine("; " + OneLine(Utf8ToAnsi(Comment))); }

void TParWriter::WriteBool(std::string_view Name, bool Value) { WriteValue(Name, Value ? "yes" : "no"); }

void TParWriter::WriteInt(std::string_view Name, std::int32_t Value) { WriteValue(Name, std::to_string(Value)); }

void TParWriter::WriteFloat(std::string_view Name, double Value) { WriteValue(Name, FloatText(Value)); }

void TParWriter::WriteIdentifier(std::string_view Name, std::string_view Value) { WriteValue(Name, Value); }

void TParWriter::WriteString(std::string_view Name, std::string_view Value) {
  std::string text(Value);
  std::erase(text, '"');
  WriteValue(Name, '"' + OneLine(text) + '"');
}

void TParWriter::WriteColor(std::string_view Name, TRGBAColor Value) { WriteValue(Name, RGBAToText(Value)); }

bool TParWriter::AnimatedText(IInterface& Value, std::string& Text) const {
  auto* animated = dynamic_cast<IAnimatedObject*>(&Value);
  if (!animated) return false;
  Text = FAnimating ? animated->ValueText() : animated->Text();
  return true;
}

bool TParWriter::WritesKeys(IInterface& Value) const {
  auto* animated = dynamic_cast<IAnimatedObject*>(&Value);
  return animated && !FAnimating && animated->KeyCount() > 0;
}

void TParWriter::WriteFloat(std::string_view Name, IFloatValue& Value) {
  std::string text;
  if (!AnimatedText(Value, text)) text = Value.Value();
  WriteValue(Name, text);
}

void TParWriter::WriteFloat(std::string_view Name, IFloatValue& Value, long double Default) {
  if (WritesKeys(Value) || Value.Float() != Default) WriteFloat(Name, Value);
}

void TParWriter::WriteComplex(std::string_view Name, IComplexValue& Value) {
  std::string text;
  if (!AnimatedText(Value, text)) text = Value.RealValue() + '/' + Value.ImagValue();
  WriteValue(Name, text);
}

void TParWriter::WriteOrdinal(std::string_view Name, IOrdinalValue& Value) {
  std::string text;
  if (!AnimatedText(Value, text)) text = std::to_string(Value.Value());
  WriteValue(Name, text);
}

void TParWriter::WriteOrdinal(std::string_view Name, IOrdinalValue& Value, std::int32_t Default) {
  if (WritesKeys(Value) || Value.Value() != Default) WriteOrdinal(Name, Value);
}

void TParWriter::WriteColor(std::string_view Name, IColorValue& Value) {
  std::string text;
  if (!AnimatedText(Value, text)) text = RGBAToText(Value.Value());
  WriteValue(Name, text);
}

void TParWriter::WriteColor(std::string_view Name, IColorValue& Value, TRGBAColor Default) {
  if (WritesKeys(Value) || !SameRGBA(Value.Value(), Default)) WriteColor(Name, Value);
}

void TParWriter::WriteValue(std::string_view Name, std::string_view Value) {
  std::string item = Utf8ToAnsi(Name);
  item += '=';
  item += Utf8ToAnsi(Value);
  AddItem(item);
}

void TParWriter::AddItem(const std::string& Item) {
  if (FEndWritten) return;
  if (FLine.size() > kIndent.size() && FLine.size() + Item.size() >= kLineWidth) {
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
    if (Item.size() - start <= room) {
      FLine.append(Item, start, std::string::npos);
      return;
    }
    // The reader drops the blanks that start a continued line, so no chunk may begin with one.
    std::size_t end = start + room;
    while (end > start && IsBlankOrTab(Item[end])) --end;
    if (end == start) {
      end = start + room;
      while (end < Item.size() && IsBlankOrTab(Item[end])) ++end;
      if (end == Item.size()) {
        FLine.append(Item, start, std::string::npos);
        return;
      }
    }
    FLine.append(Item, start, end - start);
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

void TParWriter::WriteOwnLine(const std::string& Text) {
  if (FEndWritten) return;
  if (FLine.size() > kIndent.size()) WriteLine();
  FLine = Text;
  WriteLine();
}

void TParWriter::WriteEnd() {
  if (FEndWritten) return;
  if (FLine.size() > kIndent.size()) WriteLine();
  FLine.clear();
  FEndWritten = true;
}

std::string TParWriter::GetRawText() const { return AnsiToUtf8(FText); }

void TParWriter::WriteEntry(TEntryWriter& Writer, std::string_view Entry, TEntrySaveCompression Compression) const {
  TMemoryStream body;
  body.WriteBuffer(FText.data(), static_cast<std::int64_t>(FText.size()));
  Writer.SaveEntry(body, Entry, "", Compression, TEntryKind::ekEntry);
}

std::string TParWriter::GetAsText(std::string_view Entry, TEntrySaveCompression Compression) const {
  if (!FEndWritten) return {};
  TEntryWriter writer;
  WriteEntry(writer, Entry, Compression);
  return writer.GetAsText();
}

void TParWriter::SaveToStream(TStream& Stream, std::string_view Entry) const {
  if (!FEndWritten) return;
  TEntryWriter writer;
  WriteEntry(writer, Entry, TEntrySaveCompression::ecUncompressed);
  writer.SaveToStream(Stream);
}

}  // namespace zt
