#include "formula/entries/EntryScanner.h"
#include "platform/AsciiCase.h"

#include <algorithm>

#include "foundation/AnsiCodePage.h"
#include "formula/entries/EntryNames.h"
#include "formula/TextScan.h"
#include "foundation/TextConversion.h"

namespace zt {
namespace {

// Header lines are expected to be shorter than this: an opening brace looks back no further for its header, so
// that a long line full of braces scans in linear time.
constexpr std::int64_t kMaxHeaderLength = 4096;
constexpr std::int64_t kNone = -1;
constexpr std::string_view kCommentWord = "COMMENT";
constexpr std::string_view kClassWord = "CLASS";

// Where the parts of a header lie in the text (offsets into it).
struct THeaderSpan {
  THeaderKind Kind = THeaderKind::hkNone;
  std::int64_t Start = 0;  // where the header text begins
  std::int64_t IdentifierStart = 0;
  std::int64_t IdentifierEnd = 0;
  std::int64_t OptionStart = 0;  // the text between the parentheses, not yet trimmed
  std::int64_t OptionEnd = 0;
};

// Follows the line being scanned byte by byte and knows at every opening brace what header the text before it
// forms, without reading that text again: the last non-blank byte, the last separator of identifiers and the
// last opening parenthesis are kept as they pass. Only the class word is looked up backwards, once for each
// place an identifier can start. So a line costs linear time however many braces it holds.
//
// The header rules: drop trailing blanks and tabs; a final closing parenthesis pairs with the nearest opening
// one, which needs something before it, and encloses the option; the identifier is the run back to the last
// blank, tab or closing brace; "COMMENT" makes a comment block, and "CLASS" alone before the identifier
// (trimmed of blanks and control characters) a class entry.
class THeaderTracker {
 public:
  explicit THeaderTracker(std::string_view text) : FText(text) {}

  void StartLine(std::int64_t start) {
    FLineStart = start;
    FLastSeparator = start - 1;
    FLastNonBlank = kNone;
    FIdentifierStart = start;
    FLastOpen = kNone;
    FOpenPrevNonBlank = kNone;
    FOpenIdentifierStart = start;
    FClassCheckedFor = kNone;
  }

  // Takes the byte at pos, the next one of the current line (never a line end of the scan).
  void Add(std::int64_t pos) {
    const char c = FText[static_cast<std::size_t>(pos)];
    if (IsBlankOrTab(c)) {
      FLastSeparator = pos;
      return;
    }
    if (c == '(') {
      FLastOpen = pos;
      FOpenPrevNonBlank = FLastNonBlank;
      FOpenIdentifierStart = FIdentifierStart;
    }
    FLastNonBlank = pos;
    if (c == '}') {
      FLastSeparator = pos;
      FIdentifierStart = pos + 1;
    } else {
      FIdentifierStart = FLastSeparator + 1;
    }
  }

  // The header whose text runs from the line's start, or from maxLength bytes before end, up to end (exclusive).
  THeaderSpan HeaderBefore(std::int64_t end, std::int64_t maxLength) {
    THeaderSpan span;
    const std::int64_t start = std::max(FLineStart, end - maxLength);
    span.Start = start;
    if (FLastNonBlank < start) return span;
    std::int64_t identifierStart = FIdentifierStart;
    span.IdentifierEnd = FLastNonBlank + 1;
    span.OptionStart = span.OptionEnd = span.IdentifierEnd;  // no option
    if (FText[static_cast<std::size_t>(FLastNonBlank)] == ')') {
      if (FLastOpen <= start || FOpenPrevNonBlank < start) return span;
      span.OptionStart = FLastOpen + 1;
      span.OptionEnd = FLastNonBlank;
      identifierStart = FOpenIdentifierStart;
      span.IdentifierEnd = FOpenPrevNonBlank + 1;
    }
    span.IdentifierStart = std::max(identifierStart, start);
    const std::string_view identifier = Part(span.IdentifierStart, span.IdentifierEnd);
    if (SameTextAscii(identifier, kCommentWord)) {
      span.Kind = THeaderKind::hkComment;
    } else if (ClassWordBefore(span.IdentifierStart, start)) {
      span.Kind = THeaderKind::hkClass;
    } else {
      span.Kind = THeaderKind::hkEntry;
    }
    return span;
  }

  std::string_view Part(std::int64_t start, std::int64_t end) const {
    return FText.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  }

 private:
  // Whether the text from start to the identifier, trimmed, is the class word.
  bool ClassWordBefore(std::int64_t identifierStart, std::int64_t start) {
    if (identifierStart <= start) return false;
    if (FClassCheckedFor != identifierStart) {
      FClassCheckedFor = identifierStart;
      FClassWordStart = kNone;
      std::int64_t last = identifierStart - 1;
      while (last >= FLineStart && IsBlankOrControl(At(last))) --last;
      const auto wordLength = static_cast<std::int64_t>(kClassWord.size());
      if (last - wordLength + 1 >= FLineStart && SameTextAscii(Part(last - wordLength + 1, last + 1), kClassWord)) {
        FClassWordStart = last - wordLength + 1;
        FBeforeClassWord = FClassWordStart - 1;
        while (FBeforeClassWord >= FLineStart && IsBlankOrControl(At(FBeforeClassWord))) --FBeforeClassWord;
      }
    }
    return FClassWordStart >= start && FBeforeClassWord < start;
  }

  char At(std::int64_t pos) const { return FText[static_cast<std::size_t>(pos)]; }

  std::string_view FText;
  std::int64_t FLineStart = 0;
  std::int64_t FLastSeparator = kNone;
  std::int64_t FLastNonBlank = kNone;
  std::int64_t FIdentifierStart = 0;  // of an identifier that would end with the last non-blank byte
  std::int64_t FLastOpen = kNone;
  std::int64_t FOpenPrevNonBlank = kNone;  // the last non-blank byte before the last opening parenthesis
  std::int64_t FOpenIdentifierStart = 0;
  // The class word found before an identifier start (cached for the braces that share it).
  std::int64_t FClassCheckedFor = kNone;
  std::int64_t FClassWordStart = kNone;
  std::int64_t FBeforeClassWord = kNone;  // the last byte before the class word that is not trimmed
};

enum class TScanState { ssOutside, ssBody, ssComment, ssString };

}  // namespace

TEntryHeader ParseEntryHeader(std::string_view text) {
  if (!text.empty() && text.back() == '{') text.remove_suffix(1);
  THeaderTracker tracker(text);
  tracker.StartLine(0);
  const auto size = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < size; ++i) tracker.Add(i);
  const THeaderSpan span = tracker.HeaderBefore(size, size);
  TEntryHeader header;
  header.Kind = span.Kind;
  if (span.Kind == THeaderKind::hkNone) return header;
  header.Identifier = AnsiToUtf8(tracker.Part(span.IdentifierStart, span.IdentifierEnd));
  header.Option = AnsiToUtf8(TrimControls(tracker.Part(span.OptionStart, span.OptionEnd)));
  header.IdentifierStart = static_cast<std::size_t>(span.IdentifierStart);
  return header;
}

void ScanEntries(std::string_view storage, const std::function<void(const TScannedEntry&)>& onEntry) {
  const auto size = static_cast<std::int64_t>(storage.size());
  TScanState state = TScanState::ssOutside;
  bool backslash = false;
  std::int32_t row = 0;
  std::int64_t lineStart = 0;
  THeaderTracker tracker(storage);
  tracker.StartLine(0);
  // The entry in progress: its header and where its body starts.
  THeaderSpan header;
  TScannedEntry entry;
  for (std::int64_t i = 0; i < size; ++i) {
    const char c = storage[static_cast<std::size_t>(i)];
    if (IsLineEnd(c)) {
      if (state == TScanState::ssComment || (state == TScanState::ssString && !backslash)) {
        state = TScanState::ssBody;
      }
      ++row;
      backslash = false;
      i = static_cast<std::int64_t>(SkipCrLf(storage, static_cast<std::size_t>(i))) - 1;  // CR LF is one line end
      lineStart = i + 1;
      tracker.StartLine(lineStart);
      continue;
    }
    if (c == '\\') {
      backslash = true;
    } else if (!IsBlankOrTab(c)) {
      backslash = false;
    }
    switch (c) {
      case ';':
        if (state == TScanState::ssBody) state = TScanState::ssComment;
        break;
      case '"':
        if (state == TScanState::ssBody) {
          state = TScanState::ssString;
        } else if (state == TScanState::ssString) {
          state = TScanState::ssBody;
        }
        break;
      case '{': {
        if (state != TScanState::ssOutside && state != TScanState::ssBody) break;
        const THeaderSpan found = tracker.HeaderBefore(i, kMaxHeaderLength - 1);
        if (found.Kind == THeaderKind::hkNone) break;
        state = TScanState::ssBody;
        header = found;
        const std::int64_t bodyStart = static_cast<std::int64_t>(SkipLineEndPair(storage, static_cast<std::size_t>(i + 1)));
        entry.Position = bodyStart > i + 1 ? TCodePosition{row + 1, 0}
                                           : TCodePosition{row, static_cast<std::int32_t>(i - lineStart + 1)};
        entry.BodyOffset = bodyStart;
        break;
      }
      case '}':
        if (state != TScanState::ssBody) break;
        entry.Kind = header.Kind == THeaderKind::hkClass ? TEntryKind::ekClass : TEntryKind::ekEntry;
        entry.Identifier = AnsiToUtf8(tracker.Part(header.IdentifierStart, header.IdentifierEnd));
        entry.Option = AnsiToUtf8(TrimControls(tracker.Part(header.OptionStart, header.OptionEnd)));
        entry.IdentifierOffset = header.Kind == THeaderKind::hkClass ? header.Start : header.IdentifierStart;
        entry.BodySize = i - entry.BodyOffset;
        onEntry(entry);
        state = TScanState::ssOutside;
        break;
      default:
        break;
    }
    tracker.Add(i);
  }
}

}  // namespace zt
