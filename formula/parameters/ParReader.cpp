/*
 * Scans the body of a parameter entry item by item and converts values on demand. ReadSetting
 * leaves a label in FSetting or a setting's raw value in FValue, and the typed reads work on
 * FValue until the next ReadSetting replaces it. Reads into a float, complex or ordinal object
 * check every value text before they assign, so a bad key cannot leave the object half changed.
 */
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

// Row and Column count from zero and the message from one: row 0, column 4 is shown as (1:5).
std::string ErrorMessage(TCodePosition position) {
  return "Invalid parameter set. The first error \r\nwas encountered at position (" +
         std::to_string(position.Row + 1) + ":" + std::to_string(position.Column + 1) + ").";
}

// A decimal 32-bit integer with an optional sign, nothing else.
bool TextToInt(std::string_view text, std::int32_t& value) {
  // from_chars takes a minus but no plus, so a plus is removed first; a lone plus is then empty
  // and refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The conversion must use up the whole text: 12x stops after two characters and fails, as does
  // 2147483648, which is out of range.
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

EInvalidParFile::EInvalidParFile(TCodePosition position) : std::runtime_error(ErrorMessage(position)) {}

TParReader::TParReader(const TEntryStream& source)
    : TEntryStream(source.Contents(), source.Entry(), source.Option(), source.StartPosition()) {}

std::unique_ptr<TParReader> TParReader::CreateFromClipboard(std::string_view clipboardText) {
  std::unique_ptr<TEntryStream> stream;
  try {
    stream = TEntryStream::CreateFromText(clipboardText);
  } catch (const EEntryError&) {
    throw EInvalidParFile(TCodePosition{});
  }
  return std::make_unique<TParReader>(*stream);
}

// An empty result has two meanings: after a label FSetting still holds its text, at the end of the
// entry it is empty. Callers tell them apart through ReadLabel.
std::string TParReader::ReadSetting() {
  FSetting.clear();
  FValue.clear();
  FStringValue = false;
  for (;;) {
    while (!EndOfEntry() && IsBlankOrTab(QueryChar())) Advance();
    // A semicolon starts a comment only where an item could start; after the skipped line, blanks
    // and further comments are tried again.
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
  // A name that runs into the end of the entry, with no blank, colon or equals sign behind it, is
  // dropped and reads as the end.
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
  // A name without an equals sign is still a setting, with an empty value: ReadString gives an
  // empty text, while ReadInt and ReadBool raise the error.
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
  // Reduced here, before any typed read sees the value; ValueTexts therefore passes the text on
  // whole while animating.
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

bool TParReader::AssignParValue(IInterface& dest, const std::string& text) const {
  auto* animated = dynamic_cast<IAnimatedObject*>(&dest);
  if (!animated) return false;
  try {
    if (FAnimating) {
      animated->SetValueText(text);
    } else {
      animated->SetText(text);
    }
  } catch (const EAnimationError&) {
    InvalidEntry();
  } catch (const EConvertError&) {
    InvalidEntry();
  }
  return true;
}

// Two keys and a static value give three texts, the keys' first. For an object that is not
// animated the list is exactly the text itself.
std::vector<std::string> TParReader::ValueTexts(IInterface& dest, const std::string& text) const {
  if (FAnimating || dynamic_cast<IAnimatedObject*>(&dest) == nullptr) return {text};
  TAnimatedTextParts parts = ParseAnimatedText(text);
  std::vector<std::string> values;
  for (TAnimatedTextKey& key : parts.Keys) values.push_back(std::move(key.Value));
  if (parts.StaticText) values.push_back(std::move(*parts.StaticText));
  return values;
}

void TParReader::ReadFloat(IFloatValue& dest) const {
  const std::string text = ReadString();
  for (const std::string& value : ValueTexts(dest, text)) {
    if (!dest.IsValidValue(value)) InvalidEntry();
  }
  if (!AssignParValue(dest, text)) dest.SetValue(text);
}

void TParReader::ReadComplex(IComplexValue& dest) const {
  const std::string text = ReadString();
  const bool animated = dynamic_cast<IAnimatedObject*>(&dest) != nullptr;
  std::string real, imag;
  for (const std::string& value : ValueTexts(dest, text)) {
    if (animated) {
      TAnimatedComplex::TextToValue(value, real, imag);  // an animated value takes a real part alone too
    } else {
      const std::size_t slash = value.find(kComplexSeparator);
      if (slash == std::string::npos) InvalidEntry();
      real = value.substr(0, slash);
      imag = value.substr(slash + 1);
    }
    if (!dest.IsValidRealValue(real) || !dest.IsValidImagValue(imag)) InvalidEntry();
  }
  // SetValue is reached only for an object that is not animated. The loop then ran exactly once,
  // so real and imag hold the two parts of the text.
  if (!AssignParValue(dest, text)) dest.SetValue(real, imag);
}

void TParReader::ReadOrdinal(IOrdinalValue& dest) const {
  const std::string text = ReadString();
  CheckOrdinalText(dest, text);
  if (!AssignParValue(dest, text)) dest.SetValue(ReadInt());
}

// A TAnimatedOrdinal converts each text through its own TextToValue; for any other object the text
// must be a decimal integer. Either way the number must then pass the object's validity test.
void TParReader::CheckOrdinalText(IOrdinalValue& dest, const std::string& text) const {
  auto* named = dynamic_cast<TAnimatedOrdinal*>(&dest);
  for (const std::string& value : ValueTexts(dest, text)) {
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
    if (!dest.IsValidValue(number)) InvalidEntry();
  }
}

void TParReader::ReadColor(IColorValue& dest) const {
  if (!AssignParValue(dest, ReadString())) dest.SetValue(ReadRGBAColor());
}

// The scanner has already moved past the value when a typed read fails, so the reported position
// lies behind the value, not at its start.
void TParReader::InvalidEntry() const { throw EInvalidParFile(Position()); }

void TParReader::AdjustEntryFile(std::string&) {}

// False reports that no replacement was found; both names stay as passed.
bool TParReader::GetValidEntry(std::string&, std::string&, TFileTypeId, const std::string&) { return false; }

void TParReader::InvalidFormula(const std::string&, const std::string&) {}

void TParReader::InvalidParameter(const std::string&, const std::string&, const std::string&) {}

}  // namespace zt
