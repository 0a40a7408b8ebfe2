/*
 * Reads an entry body character by character while tracking row and column, and creates such
 * streams from entries, files, streams and texts. The stream copies the body, so it needs neither
 * the collection nor the file afterwards. Advance handles plain characters itself and leaves tabs,
 * line ends and continuations to AdvanceAny. The offset, the position and the line-end flag belong
 * together, and PushState and PopState save and restore all three.
 */
#include "formula/EntryStream.h"

#include <limits>
#include <utility>

#include "foundation/AnsiCodePage.h"
#include "foundation/settings/ConfigManager.h"
#include "formula/entries/EntryError.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "formula/TextScan.h"

namespace zt {
namespace {

// Tabs span the editor's tab size; before the configuration exists, its default.
constexpr std::int32_t kDefaultTabSize = 2;
std::int32_t EntryTabSize() {
  const TConfigManager* config = ConfigManager();
  return config != nullptr ? config->Editor().TabSize() : kDefaultTabSize;
}

std::int32_t CheckedLength(const std::string& contents) {
  if (contents.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw EEntryError("Entry too large");
  }
  return static_cast<std::int32_t>(contents.size());
}

}  // namespace

// FLength is computed from the member, not the moved-from parameter, which works because FContents
// is declared ahead of it. FTabSize has to be set before Reset, whose first Advance may meet a
// tab.
TEntryStream::TEntryStream(std::string contents, std::string entry, std::string option,
                           TCodePosition startPosition)
    : FContents(std::move(contents)),
      FEntry(std::move(entry)),
      FLength(CheckedLength(FContents)),
      FOption(std::move(option)),
      FStartPosition(startPosition),
      FTabSize(EntryTabSize()) {
  Reset();
}

std::unique_ptr<TEntryStream> TEntryStream::CreateFromContents(std::string_view contents) {
  return std::make_unique<TEntryStream>(std::string(contents), std::string(), std::string(), TCodePosition{});
}

void TEntryStream::Reset() {
  FOffset = 0;
  FPosition = FStartPosition;
  // With the flag set, the Advance below examines offset 0 instead of stepping past it, so a
  // leading tab, line end or continuation is handled as elsewhere.
  FNewLine = true;
  Advance();
}

void TEntryStream::SkipLineEnd() { FOffset = static_cast<std::int32_t>(SkipLineEndPair(FContents, FOffset)); }

void TEntryStream::AdvanceAny() {
  if (FOffset >= FLength) return;
  if (FNewLine) {
    FNewLine = false;
  } else {
    ++FOffset;
    ++FPosition.Column;
  }
  while (FOffset < FLength) {
    const char c = FContents[FOffset];
    if (c == '\t') {
      // With a tab size of 4, a tab reached at column 1 moves the position to column 4, and a
      // plain character after it gets column 5.
      if (FTabSize >= 2) FPosition.Column += FTabSize - 1;
      return;
    }
    if (IsLineEnd(c)) {
      // The offset moves on to the next line while the flag makes QueryChar return a blank. After
      // a final line end the offset equals FLength, so the stream is at its end and that blank is
      // not seen.
      SkipLineEnd();
      ++FPosition.Row;
      FPosition.Column = 0;
      FNewLine = true;
      return;
    }
    const std::size_t lineEnd = ContinuationLineEnd(FContents, static_cast<std::size_t>(FOffset));
    if (lineEnd == std::string_view::npos) return;
    // A line continuation: the next line's text follows the text before the backslash directly.
    FOffset = static_cast<std::int32_t>(lineEnd);
    SkipLineEnd();
    ++FPosition.Row;
    const auto next = static_cast<std::int32_t>(SkipBlanks(FContents, static_cast<std::size_t>(FOffset)));
    // Has to be computed before FOffset moves: three skipped blanks give column 3. The loop then
    // examines the new character, which may be a line end or another continuation.
    FPosition.Column = next - FOffset;
    FOffset = next;
  }
}

// The loop stops on the blank that stands for the line end, and the last Advance moves to the next
// line's first character. Lines joined by a continuation count as one, since joining does not set
// the flag.
void TEntryStream::AdvanceLine() {
  while (!FNewLine && !EndOfEntry()) Advance();
  Advance();
}

// Moves the offset alone; the row, the column and the line-end flag keep their values.
void TEntryStream::SetOffset(std::int32_t offset) {
  FOffset = offset < 0 ? 0 : (offset > FLength ? FLength : offset);
}

void TEntryStream::PushState() { FStateStack.push_back({FOffset, FPosition, FNewLine}); }

void TEntryStream::PopState() {
  if (FStateStack.empty()) return;
  const TState state = FStateStack.back();
  FStateStack.pop_back();
  FOffset = state.Offset;
  FPosition = state.Position;
  FNewLine = state.NewLine;
}

// Reads through the stream itself and then puts the state back, so the caller's place is kept. The
// result is cached for later calls.
const std::string& TEntryStream::Comments() {
  if (FCommentsRead) return FComments;
  PushState();
  Reset();
  std::string comments;
  bool first = true;
  while (!EndOfEntry()) {
    const char c = QueryChar();
    if (IsBlankOrTab(c)) {
      Advance();
      continue;
    }
    if (c != ';') break;
    Advance();
    while (!FNewLine && !EndOfEntry() && IsBlankOrTab(QueryChar())) Advance();
    std::string line;
    while (!FNewLine && !EndOfEntry()) {
      line += QueryChar();
      Advance();
    }
    // A flag rather than a test for empty text, because the first comment line may itself be
    // empty.
    if (!first) comments += "\r\n";
    comments += line;
    first = false;
  }
  PopState();
  FComments = AnsiToUtf8(comments);
  FCommentsRead = true;
  return FComments;
}

}  // namespace zt

namespace zt {

std::unique_ptr<TEntryStream> TEntryStream::Create(TEntryData& entry) {
  // A rescan replaces the entry objects, so only the collection and the index are used after it.
  TEntryCollection& collection = entry.Collection();
  const std::int32_t index = entry.Index();
  // The lock is held until the new stream has copied the body, so a rescan under the same lock
  // cannot free the entry in between.
  TLockGuard guard(collection);
  collection.Reload(0);
  if (index >= collection.Count()) throw EEntryError("The entry is no longer in its file");
  return CreateCurrent(collection.GetEntryData(index));
}

std::unique_ptr<TEntryStream> TEntryStream::CreateCurrent(TEntryData& entry) {
  return std::make_unique<TEntryStream>(entry.Contents(), entry.Identifier(), entry.Option(), entry.Position());
}

std::unique_ptr<TEntryStream> TEntryStream::CreateFromFile(const std::string& fileName, const std::string& entry) {
  TEntryFile* file = nullptr;
  std::unique_ptr<TEntryStream> stream = FileManager().OpenEntryStream(fileName, entry, file, TEntryKind::ekEntry);
  file->Release();
  return stream;
}

std::unique_ptr<TEntryStream> TEntryStream::CreateFromStream(TStream& stream) {
  TEntryReader reader(stream, 0);
  if (reader.Count() == 0) throw EEntryError("No entries available on stream");
  return Create(reader.GetEntryData(0));
}

std::unique_ptr<TEntryStream> TEntryStream::CreateFromText(std::string_view text) {
  TMemoryStream stream;
  const std::string ansi = Utf8ToAnsi(text);
  stream.WriteBuffer(ansi.data(), static_cast<std::int64_t>(ansi.size()));
  stream.SetPosition(0);
  return CreateFromStream(stream);
}

}  // namespace zt
