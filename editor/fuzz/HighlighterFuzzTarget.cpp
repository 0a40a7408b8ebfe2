/*
 * Decodes the input into text, cuts it at line feeds and runs the formula scanner over each line,
 * checking the tokens as they come. One scanner per file type serves every line and start range,
 * so its reuse after SetLine is tested as well.
 */
#include "editor/fuzz/HighlighterFuzzTarget.h"

#include <string>

#include "editor/formulaeditor/FormulaScanner.h"
#include "foundation/fuzz/FuzzCheck.h"

namespace zt {
namespace {

TRangeState ScanLine(TFormulaScanner& scanner, std::u16string_view line, TRangeState start) {
  scanner.SetLine(line, start);
  int end = 0;
  // Every token but the last covers a character, so a line of n characters has at most n + 1 tokens.
  for (std::size_t tokens = 0;; ++tokens) {
    FuzzCheck(tokens <= line.size());
    const TFormulaToken token = scanner.Next();
    FuzzCheck(token.Start == end);
    if (token.Kind == TTokenKind::tkNull) {
      FuzzCheck(token.Length == 0);
      break;
    }
    FuzzCheck(token.Length > 0);
    end += token.Length;
    FuzzCheck(end <= static_cast<int>(line.size()));
  }
  FuzzCheck(end == static_cast<int>(line.size()));
  // A further call after the end must give the null token again.
  FuzzCheck(scanner.Next().Kind == TTokenKind::tkNull);
  const TRangeState range = scanner.Range();
  FuzzCheck(range >= TRangeState::rsOutside && range <= TRangeState::rsCompressed);
  return range;
}

}  // namespace

int FuzzHighlighter(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  // The low byte comes first: 41 00 gives "A". An odd last byte is dropped.
  for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  for (const TSynZtFileType fileType : {TSynZtFileType::ftFormula, TSynZtFileType::ftParameters}) {
    TFormulaScanner scanner(fileType);
    TRangeState carried = TRangeState::rsOutside;
    // The <= also scans an empty text and the empty line after a final line feed: "a\n" gives "a",
    // then "" at start 2, and start 3 ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t found = text.find(u'\n', start);
      const std::size_t end = found == std::u16string::npos ? text.size() : found;
      const std::u16string_view line(text.data() + start, end - start);
      for (const TRangeState range : {TRangeState::rsOutside, TRangeState::rsFormula, TRangeState::rsFormulaString,
                                      TRangeState::rsCompressed}) {
        ScanLine(scanner, line, range);
      }
      carried = ScanLine(scanner, line, carried);
      start = end + 1;
    }
  }
  return 0;
}

}  // namespace zt
