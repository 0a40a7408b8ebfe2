#pragma once
// TEntryStream: the character stream over one entry body through which the tokenizer and the parameter-text
// reader read. It owns a copy of the body as stored bytes (Windows-1252, one byte per column) and counts rows
// and columns from 0 as the file shows them: a tab spans the editor's tab size, every line end reads as one
// blank, and a backslash before a line end joins the next line (its leading blanks skipped). The stream does
// not depend on its source after construction. One thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formula/language/CompilerTypes.h"

namespace zt {

class TEntryData;
class TStream;

class TEntryStream {
 public:
  // Over the body of an entry, taken under its collection's lock (rescanned first when the file changed).
  static std::unique_ptr<TEntryStream> Create(TEntryData& entry);
  // The same where the caller holds the collection locked and has just brought it up to date (no second look at
  // the file).
  static std::unique_ptr<TEntryStream> CreateCurrent(TEntryData& entry);
  // Over a copy of the given bytes; no identifier or option; starts at row 0, column 0.
  static std::unique_ptr<TEntryStream> CreateFromContents(std::string_view contents);
  // Over the ordinary entry of that identifier in the file, opened through the file manager.
  static std::unique_ptr<TEntryStream> CreateFromFile(const std::string& fileName, const std::string& entry);
  // Over the first entry of the stream's entry text; EEntryError "No entries available on stream" without one.
  static std::unique_ptr<TEntryStream> CreateFromStream(TStream& stream);
  // The same over a UTF-8 text (stored as Windows-1252 first).
  static std::unique_ptr<TEntryStream> CreateFromText(std::string_view text);

  TEntryStream(std::string contents, std::string entry, std::string option, TCodePosition startPosition);
  TEntryStream(const TEntryStream&) = delete;
  TEntryStream& operator=(const TEntryStream&) = delete;

  // Moves to the next character (see the class comment); nothing at the end.
  void Advance() {
    // Mostly an ordinary character follows on the same line.
    if (!FNewLine && FOffset + 1 < FLength && IsPlainAt(FOffset + 1)) {
      ++FOffset;
      ++FPosition.Column;
      return;
    }
    AdvanceAny();
  }
  // Advances past the next line end.
  void AdvanceLine();
  // The current character: '\0' at the end, a blank for a line end, otherwise the stored byte.
  char QueryChar() const {
    if (FOffset >= FLength) return '\0';
    return FNewLine ? ' ' : FContents[FOffset];
  }
  // Rewinds to the first character.
  void Reset();
  void PushState();
  // Restores the last pushed state; nothing when none is left.
  void PopState();

  bool EndOfEntry() const { return FOffset >= FLength; }
  // The current character is the last one, or a line end follows it.
  bool EndOfLine() const { return FOffset + 1 >= FLength || IsLineEndAt(FOffset + 1); }

  // The body's leading comment lines, without their semicolons, joined with CR LF (UTF-8).
  const std::string& Comments();
  const std::string& Contents() const { return FContents; }
  const std::string& Entry() const { return FEntry; }
  const std::string& Option() const { return FOption; }
  std::int32_t Length() const { return FLength; }
  std::int32_t Offset() const { return FOffset; }
  // Clamped to 0 .. Length.
  void SetOffset(std::int32_t offset);
  TCodePosition Position() const { return FPosition; }
  TCodePosition StartPosition() const { return FStartPosition; }

 private:
  struct TState {
    std::int32_t Offset;
    TCodePosition Position;
    bool NewLine;
  };

  bool IsAt(std::int32_t offset, char c) const { return offset < FLength && FContents[offset] == c; }
  bool IsLineEndAt(std::int32_t offset) const { return IsAt(offset, '\r') || IsAt(offset, '\n'); }
  // Neither a tab, a line end nor a backslash that may continue the line: a character of one column.
  bool IsPlainAt(std::int32_t offset) const {
    const char c = FContents[offset];
    return c != '\t' && c != '\r' && c != '\n' && c != '\\';
  }
  // Advance for every case.
  void AdvanceAny();
  // Steps over the line end at FOffset (a CR LF or LF CR pair counts as one: SkipLineEndPair).
  void SkipLineEnd();

  std::string FComments;
  bool FCommentsRead = false;
  std::string FContents;
  std::string FEntry;
  std::int32_t FLength = 0;
  std::int32_t FOffset = 0;
  std::string FOption;
  bool FNewLine = false;
  TCodePosition FPosition;
  TCodePosition FStartPosition;
  std::vector<TState> FStateStack;
  std::int32_t FTabSize;
};

}  // namespace zt
