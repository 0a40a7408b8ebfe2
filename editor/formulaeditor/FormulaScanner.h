#pragma once
// Splits one line of an entry file (formula, coloring, transformation, class-library, parameter and gradient text)
// into coloured tokens. The state that crosses lines is a TRangeState: the caller keeps the end state of each line
// and hands it back as the start state of the next.
//
// Every token but the closing tkNull covers at least one character, so the tokens of a line tile it and the scan
// always ends. The text is the stored Windows-1252 decoded to UTF-16; inside an entry a character above 255 is one
// tkInvalid. Allocates nothing per token (a header line is converted once for the header classifier).
// Not shared between threads.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "controls/SynZentrovariumAttributes.h"

namespace zt {

enum class TRangeState : std::int8_t {
  rsOutside,        // between entries
  rsFormula,        // inside an entry's braces
  rsFormulaString,  // inside a string continued by a backslash at the end of the previous line
  rsCompressed      // inside a compressed entry body
};

// ftParameters colours keywords, predefined symbols, parameters, functions and directives as identifiers.
enum class TSynZtFileType : std::int8_t { ftFormula, ftParameters };

struct TFormulaToken {
  TTokenKind Kind = TTokenKind::tkNull;
  int Start = 0;
  int Length = 0;
};

class TFormulaScanner {
 public:
  explicit TFormulaScanner(TSynZtFileType fileType = TSynZtFileType::ftFormula) : FFileType(fileType) {}

  TSynZtFileType FileType() const { return FFileType; }
  void SetFileType(TSynZtFileType fileType) { FFileType = fileType; }

  // Starts a line (without its line break) in Range. The line must outlive the scan.
  void SetLine(std::u16string_view line, TRangeState range);
  // The next token; at the end of the line tkNull (length 0), again on every further call.
  TFormulaToken Next();
  // The state after the tokens read so far: after tkNull, the line's end state.
  TRangeState Range() const { return FRange; }

 private:
  using TScanRoutine = void (TFormulaScanner::*)();
  static const std::array<TScanRoutine, 256> kDispatch;
  static std::array<TScanRoutine, 256> MakeDispatch();

  char16_t At(int index) const { return index < FLength ? FLine[static_cast<std::size_t>(index)] : u'\0'; }
  bool AtEnd() const { return FRun >= FLength; }

  void ScanOutside();
  void ScanCompressed();
  void ScanFormulaChar();

  void SpaceProc();
  void SymbolProc();
  void StringProc();
  void PredefinedProc();
  void DirectiveProc();
  void NumberProc();
  void ColonProc();
  void CommentProc();
  void ParameterProc();
  void IdentProc();
  void CloseBraceProc();
  void InvalidProc();

  // The string rule from FRun, which lies on the opening quote or, for a continued string, the line's first character.
  void ScanString(int from);
  // The identifier rule from FRun; sets FRun past it and returns its kind before the # and @ overrides.
  TTokenKind ScanIdentifier(int from);
  static bool IsKeyword(std::u16string_view word);

  TSynZtFileType FFileType;
  std::u16string_view FLine;
  int FLength = 0;
  int FRun = 0;
  int FTokenPos = 0;
  TTokenKind FTokenId = TTokenKind::tkNull;
  // The token before the current one on this line (tkNull at the line's start).
  TTokenKind FPreviousId = TTokenKind::tkNull;
  TRangeState FRange = TRangeState::rsOutside;
  // The header line in Windows-1252 for the header classifier; kept to reuse its storage.
  std::string FHeader;
};

}  // namespace zt
