/*
 * Looks up and stores formula ratings kept as "key=letter" lines in two text files, one in the
 * private formula folder and one in the public one. UpdateRatings rereads whichever file has a new
 * name or stamp, and GetRating then answers from the lines in memory without touching the disk, so
 * callers refresh first. SetRating refreshes by itself, changes the private lines and writes that
 * whole file back. Text is held as UTF-8 in memory, and the encoding found on reading is
 * remembered so that saving keeps it.
 */
#include "formula/entries/FormulaRatings.h"
#include "platform/AsciiCase.h"

#include <array>

#include "foundation/AnsiCodePage.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/streams/Stream.h"
#include "formula/entries/EntryNames.h"
#include "formula/TextScan.h"

namespace zt {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";
constexpr std::string_view kLineBreak = "\r\n";
constexpr char32_t kReplacement = 0xFFFD;

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Joins surrogate pairs and turns an unpaired surrogate into U+FFFD. An odd last byte is dropped,
// because the loop needs two bytes per unit.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string text;
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    return static_cast<char32_t>((hi << 8) | lo);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    // The test on i + 3 keeps both bytes of the second unit inside the text. Example: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(text, cp);
  }
  return text;
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
  std::string bytes;
  const auto put = [&](char32_t unit) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = NextUtf8CodePoint(text, pos);
    if (cp >= 0x10000) {
      // The reverse of the pair arithmetic above: 0x1F600 less 0x10000 is 0xF600, whose upper bits
      // give D83D and whose low ten bits give DE00.
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return bytes;
}

// The text of a file and the encoding it was stored in.
std::string DecodeText(std::string_view bytes, TTextEncoding& encoding) {
  if (StartsWith(bytes, kUtf8Bom)) {
    encoding = TTextEncoding::teUtf8;
    return std::string(bytes.substr(kUtf8Bom.size()));
  }
  if (StartsWith(bytes, kUtf16LEBom)) {
    encoding = TTextEncoding::teUtf16LE;
    return Utf16ToUtf8(bytes.substr(kUtf16LEBom.size()), false);
  }
  if (StartsWith(bytes, kUtf16BEBom)) {
    encoding = TTextEncoding::teUtf16BE;
    return Utf16ToUtf8(bytes.substr(kUtf16BEBom.size()), true);
  }
  // Without a byte order mark the bytes are taken as ANSI, even if they happen to be UTF-8.
  encoding = TTextEncoding::teAnsi;
  return AnsiToUtf8(bytes);
}

// The byte order mark is put back for the Unicode encodings, since DecodeText recognises them by
// nothing else.
std::string EncodeText(const std::string& text, TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::teUtf8:
      return std::string(kUtf8Bom) + text;
    case TTextEncoding::teUtf16LE:
      return std::string(kUtf16LEBom) + Utf8ToUtf16(text, false);
    case TTextEncoding::teUtf16BE:
      return std::string(kUtf16BEBom) + Utf8ToUtf16(text, true);
    case TTextEncoding::teAnsi:
      break;
  }
  return Utf8ToAnsi(text);
}

std::string ReadWholeFile(const std::string& fileName) {
  TMemoryStream memory;
  memory.LoadFromFile(fileName);
  return std::string(reinterpret_cast<const char*>(memory.Memory()), static_cast<std::size_t>(memory.Size()));
}

// An unrated value gives an empty string, which SetValue takes as a request to remove the line.
std::string RatingLetter(TFormulaRating rating) {
  switch (rating) {
    case TFormulaRating::frRecommended: return "R";
    case TFormulaRating::frAverage: return "A";
    case TFormulaRating::frNotRecommended: return "N";
    case TFormulaRating::frUnrated: break;
  }
  return "";
}

// The comparison is exact, so "r" or "R" followed by a space counts as average.
TFormulaRating RatingOfLetter(const std::string& text) {
  if (text.empty()) return TFormulaRating::frUnrated;
  if (text == "R") return TFormulaRating::frRecommended;
  if (text == "N") return TFormulaRating::frNotRecommended;
  return TFormulaRating::frAverage;  // "A", and anything else a hand-edited file holds
}

// A rating of a whole file is kept under the file name alone, one of an entry under "file:entry".
std::string RatingKey(const std::string& fileName, const std::string& entry) {
  return entry.empty() ? fileName : fileName + ":" + entry;
}

}  // namespace

// ---- TFormulaRatingFile ----

void TFormulaRatingFile::Update(const std::string& fileName) {
  // The stamp is taken before the contents are read, so a write that falls in between shows up as
  // a change at the next call.
  const TFileStamp stamp = GetFileStamp(fileName);
  if (FRead && SameTextAscii(fileName, FFileName) && stamp == FFileAge) return;
  FRead = true;
  FFileName = fileName;
  FFileAge = stamp;
  FStrings.clear();
  // A missing, empty or unreadable file leaves ANSI in place, which is then the encoding Save
  // uses.
  FEncoding = TTextEncoding::teAnsi;
  if (fileName.empty()) return;
  try {
    FStrings = SplitLines(DecodeText(ReadWholeFile(fileName), FEncoding));
  } catch (const EStreamError&) {
    // A missing or unreadable ratings file counts as empty.
  }
}

// The first matching line wins when a key occurs twice. Lines without "=" are passed over but stay
// in the list, so Save writes them back.
std::int32_t TFormulaRatingFile::IndexOfName(const std::string& key) const {
  for (std::size_t i = 0; i < FStrings.size(); ++i) {
    const std::string& line = FStrings[i];
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && SameTextAscii(std::string_view(line).substr(0, equals), key)) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

// A missing key and a line with nothing after "=" both give an empty string.
std::string TFormulaRatingFile::Value(const std::string& key) const {
  const std::int32_t index = IndexOfName(key);
  if (index < 0) return {};
  const std::string& line = FStrings[static_cast<std::size_t>(index)];
  return line.substr(line.find('=') + 1);
}

// An existing line is replaced where it stands, which keeps the order of the file; a new key goes
// to the end.
void TFormulaRatingFile::SetValue(const std::string& key, const std::string& value) {
  const std::int32_t index = IndexOfName(key);
  if (value.empty()) {
    if (index >= 0) FStrings.erase(FStrings.begin() + index);
  } else if (index >= 0) {
    FStrings[static_cast<std::size_t>(index)] = key + "=" + value;
  } else {
    FStrings.push_back(key + "=" + value);
  }
}

void TFormulaRatingFile::Save() const {
  std::string text;
  for (const std::string& line : FStrings) {
    text += line;
    text += kLineBreak;
  }
  const std::string bytes = EncodeText(text, FEncoding);
  TSafeFileStream stream(FFileName, TFileMode::fmCreate);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.Commit();
}

// ---- TFormulaRatings ----

TFormulaRatings::TFormulaRatings(std::function<std::string(TFolderType)> folders) : FFolders(std::move(folders)) {
  if (!FFolders) {
    FFolders = [](TFolderType folder) {
      // The configuration is asked at each call, so a folder changed later is followed. With no
      // configuration the path is empty, and Update then holds an empty list.
      const TConfigManager* config = ConfigManager();
      return config != nullptr ? config->Folder().Folders(folder) : std::string();
    };
  }
}

std::string TFormulaRatings::RatingsFile(TFolderType folder) const {
  const std::string path = FFolders(folder);
  return path.empty() ? std::string() : JoinPath(path, TFormulaRatingFile::kFileName);
}

void TFormulaRatings::UpdateRatings() {
  FPrivateRatings.Update(RatingsFile(TFolderType::foFormula));
  FPublicRatings.Update(RatingsFile(TFolderType::foFormulaPublic));
}

TFormulaRating TFormulaRatings::GetRating(const std::string& fileName, const std::string& entry,
                                          TFormulaRating entryRating) {
  const std::string key = RatingKey(fileName, entry);
  std::string value = FPrivateRatings.Value(key);
  if (value.empty()) {
    // The private rating comes first, then the one passed in for the entry, then the public one.
    // Example: with no private line, an entry passed in as recommended stays so even if the public
    // file says "N".
    if (!entry.empty() && entryRating != TFormulaRating::frUnrated) return entryRating;
    value = FPublicRatings.Value(key);
  }
  return RatingOfLetter(value);
}

void TFormulaRatings::SetRating(TFormulaRating value, const std::string& fileName, const std::string& entry) {
  // Save rewrites the whole file, so changes made on disk since the last read must be loaded first
  // or they would be lost.
  UpdateRatings();
  FPrivateRatings.SetValue(RatingKey(fileName, entry), RatingLetter(value));
  FPrivateRatings.Save();
}

TFormulaRatings& FormulaRatings() {
  static TFormulaRatings ratings;
  return ratings;
}

}  // namespace zt
