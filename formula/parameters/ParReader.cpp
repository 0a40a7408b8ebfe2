#include "formula/parameters/ParReader.h"

#include <charconv>

#include "foundation/AnsiCodePage.h"
#include "foundation/Color.h"
#include "foundation/TextConversion.h"
#include "formula/entries/EntryError.h"
#include "formula/TextScan.h"
#include "values/AnimatedComplex.h"
#include "values/AnimatedOrdinal.h"
#include "values/AnimatedValueText.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {
namespace {

std::string ErrorMessage(TCodePosition position) {
  return "Invalid parameter set. The first error \r\nwas encountered at position (" +
         std::to_string(position.Row + 1) + ":" + std::to_string(position.Column + 1) + ").";
}

// A decimal 32-bit integer with an optional sign, nothing else.
bool TextToInt(std::string_view text, std::int32_t& value) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// A decimal floating-point number with an optional sign, nothing else.
bool ParReaderTextToDouble(std::string_view text, double& value) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

EInvalidParFile::EInvalidParFile(TCodePosition Position) : std::runtime_error(ErrorMessage(Position)) {}

TParReader::TParReader(const TEntryStream& Source)
    : TEntryStream(Source.Contents(), Source.Entry(), Source.Option(), Source.StartPosition()) {}

std::unique_ptr<TParReader> TParReader::CreateFromClipboard(std::string_view ClipboardText) {
  std::unique_ptr<TEntryStream> stream;
  try {
    stream = TEntryStream::CreateFromText(ClipboardText);
  } catch (const EEntryError&) {
    throw EInvalidParFile(TCodePosition{});
  }
  return std::make_unique<TParReader>(*stream);
}

std::string TParReader::ReadSetting() {
  FSetting.clear();
  FValue.clear();
  FStringValue = false;
  for (;;) {
    while (!EndOfEntry() && IsBlankOrTab(QueryChar())) Advance();
    if (EndOfEntry() || QueryChar() != ';') break;
    AdvanceLine();
  }
  if (EndOfEntry()) return {};

  // The first character belongs to the name whatever it is.
  FSetting += QueryChar();
  Advance();
  while (!EndOfEntry()) {
    const char c = QueryChar();
    if (IsBlankOrTab(c) || c == ':' || c == '=') break;
    FSetting += c;
    Advance();
  }
  if (EndOfEntry()) {
    FSetting.clear();
    return {};
  }
  if (QueryChar() == ':') {
    Advance();
    return {};
  }
  std::string name = AnsiToUtf8(AsciiLowerCase(FSetting));
  FSetting.clear();
  if (QueryChar() != '=') return name;
  Advance();
  if (EndOfEntry()) return {};

  if (QueryChar() == '"') {
    Advance();
    while (!EndOfEntry() && QueryChar() != '"') {
      FValue += QueryChar();
      Advance();
    }
    Advance();
    FStringValue = true;
  } else {
    while (!EndOfEntry() && !IsBlankOrTab(QueryChar())) {
      FValue += QueryChar();
      Advance();
    }
  }
  if (FAnimating) {
    std::size_t pos = 0;
    FValue = ReadKeyValueText(FValue, pos, FValue.size());
  }
  return name;
}

std::string TParReader::ReadLabel() const { return AnsiToUtf8(AsciiLowerCase(FSetting)); }

std::string TParReader::ReadString() const { return AnsiToUtf8(FValue); }

std::string TParReader::ReadIdentifier() const { return AnsiToUtf8(AsciiLowerCase(FValue)); }

bool TParReader::ReadBool() const {
  const std::string value = AsciiLowerCase(FValue);
  if (value == "yes") return true;
  if (value == "no") return false;
  InvalidEntry();
}

std::int32_t TParReader::ReadInt() const {
  std::int32_t value = 0;
  if (!TextToInt(FValue, value)) InvalidEntry();
  return value;
}

double TParReader::ReadFloat() const {
  double value = 0;
  if (!ParReaderTextToDouble(FValue, value)) InvalidEntry();
  return value;
}

std::int32_t TParReader::ReadColor() const { return ReadInt(); }

TRGBAColor TParReader::ReadRGBAColor() const {
  try {
    return TextToRGBA(FValue);
  } catch (const EConvertError&) {
    InvalidEntry();
  }
}

bool TParReader::AssignParValue(IInterface& Dest, const std::string& Text) const {
  auto* animated = dynamic_cast<IAnimatedObject*>(&Dest);
  if (!animated) return false;
  try {
    if (FAnimating) {
      animated->SetValueText(Text);
    } else {
      animated->SetText(Text);
    }
  } catch (const EAnimationError&) {
    InvalidEntry();
  } catch (const EConvertError&) {
    InvalidEntry();
  }
  return true;
}

std::vector<std::string> TParReader::ValueTexts(IInterface& Dest, const std::string& Text) const {
  if (FAnimating || dynamic_cast<IAnimatedObject*>(&Dest) == nullptr) return {Text};
  TAnimatedTextParts parts = ParseAnimatedText(Text);
  std::vector<std::string> values;
  for (TAnimatedTextKey& key : parts.Keys) values.push_back(std::move(key.Value));
  if (parts.StaticText) values.push_back(std::move(*parts.StaticText));
  return values;
}

void TParReader::ReadFloat(IFloatValue& Dest) const {
  const std::string text = ReadString();
  for (const std::string& value : ValueTexts(Dest, text)) {
    if (!Dest.IsValidValue(value)) InvalidEntry();
  }
  if (!AssignParValue(Dest, text)) Dest.SetValue(text);
}

void TParReader::ReadComplex(IComplexValue& Dest) const {
  const std::string text = ReadString();
  const bool animated = dynamic_cast<IAnimatedObject*>(&Dest) != nullptr;
  std::string real, imag;
  for (const std::string& value : ValueTexts(Dest, text)) {
    if (animated) {
      TAnimatedComplex::TextToValue(value, real, imag);  // an animated value takes a real part alone too
    } else {
      const std::size_t slash = value.find(kComplexSeparator);
      if (slash == std::string::npos) InvalidEntry();
      real = value.substr(0, slash);
      imag = value.substr(slash + 1);
    }
    if (!Dest.IsValidRealValue(real) || !Dest.IsValidImagValue(imag)) InvalidEntry();
  }
  if (!AssignParValue(Dest, text)) Dest.SetValue(real, imag);
}

void TParReader::ReadOrdinal(IOrdinalValue& Dest) const {
  const std::string text = ReadString();
  CheckOrdinalText(Dest, text);
  if (!AssignParValue(Dest, text)) Dest.SetValue(ReadInt());
}

void TParReader::CheckOrdinalText(IOrdinalValue& Dest, const std::string& Text) const {
  auto* named = dynamic_cast<TAnimatedOrdinal*>(&Dest);
  for (const std::string& value : ValueTexts(Dest, Text)) {
    std::int32_t number = 0;
    if (named != nullptr) {
      try {
        number = named->TextToValue(value);
      } catch (const EAnimationError&) {
        InvalidEntry();
      }
    } else if (!TextToInt(value, number)) {
      InvalidEntry();
    }
    if (!Dest.IsValidValue(number)) InvalidEntry();
  }
}

void TParReader::ReadColor(IColorValue& Dest) const {
  if (!AssignParValue(Dest, ReadString())) Dest.SetValue(ReadRGBAColor());
}

void TParReader::InvalidEntry() const { throw EInvalidParFile(Position()); }

void TParReader::AdjustEntryFile(std::string&) {}

bool TParReader::GetValidEntry(std::string&, std::string&, TFileTypeId, const std::string&) { return false; }

void TParReader::InvalidFormula(const std::string&, const std::string&) {}

void TParReader::InvalidParameter(const std::string&, const std::string&, const std::string&) {}

}  // namespace zt
