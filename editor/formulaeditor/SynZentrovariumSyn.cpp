/*
 * Colours a document block by block: the scanner splits each line into tokens, and each token gets
 * the format of its kind. The formats are computed ahead from the attributes and the palette, so
 * new attributes must rebuild them before the document is coloured again. The range a line ends in
 * becomes its block state and starts the next line. Colouring and token lookup share one scanner,
 * so each begins by setting its own line.
 */
#include "editor/formulaeditor/SynZentrovariumSyn.h"

#include <QFont>
#include <QTextBlock>

#include "foundation/desktop/UIFont.h"

namespace zt {

namespace {

// A colour value ($00BBGGRR) as a colour; the two system colours are the palette's text and base colours.
QColor ResolveColor(std::int32_t value, const QPalette& palette) {
  if (value == kWindowTextColor) return palette.color(QPalette::Text);
  if (value == kWindowColor) return palette.color(QPalette::Base);
  // The lowest byte is red: 0x00FF8000 gives red 0, green 128 and blue 255.
  const auto bits = static_cast<std::uint32_t>(value);
  return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                static_cast<int>((bits >> 16) & 0xFFu));
}

// A view without a copy: the string must outlive it and stay unchanged while the scanner reads the
// line.
std::u16string_view LineOf(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

TSynZentrovariumSyn::TSynZentrovariumSyn(QTextDocument* document, const QPalette& palette)
    : QSyntaxHighlighter(document), FPalette(palette) {
  UpdateFormats();
}

void TSynZentrovariumSyn::Assign(const TSynZentrovariumAttributes& attributes) {
  FAttributes.Assign(attributes);
  UpdateFormats();
  rehighlight();
}

void TSynZentrovariumSyn::SetFileType(TSynZtFileType fileType) {
  if (fileType == FScanner.FileType()) return;
  FScanner.SetFileType(fileType);
  rehighlight();
}

void TSynZentrovariumSyn::UpdateFormats() {
  for (int i = 0; i < TSynZentrovariumAttributes::kAttributeCount; ++i) {
    const THighlighterAttribute& attribute = *FAttributes.GetAttribute(static_cast<TTokenKind>(i));
    QTextCharFormat format;
    format.setFontWeight((attribute.Style & kFontBold) != 0 ? QFont::Bold : QFont::Normal);
    format.setFontItalic((attribute.Style & kFontItalic) != 0);
    format.setFontUnderline((attribute.Style & kFontUnderline) != 0);
    format.setFontStrikeOut((attribute.Style & kFontStrikeOut) != 0);
    format.setForeground(ResolveColor(attribute.Foreground, FPalette));
    format.setBackground(ResolveColor(attribute.Background, FPalette));
    FFormats[static_cast<std::size_t>(i)] = format;
  }
}

TRangeState TSynZentrovariumSyn::RangeOfState(int state) {
  return state < 0 ? TRangeState::rsOutside : static_cast<TRangeState>(state);
}

void TSynZentrovariumSyn::highlightBlock(const QString& text) {
  FScanner.SetLine(LineOf(text), RangeOfState(previousBlockState()));
  for (TFormulaToken token = FScanner.Next(); token.Kind != TTokenKind::tkNull; token = FScanner.Next()) {
    setFormat(token.Start, token.Length, Format(token.Kind));
  }
  // Only after the last token does the scanner's range stand for the end of the line.
  setCurrentBlockState(static_cast<int>(FScanner.Range()));
}

TTokenKind TSynZentrovariumSyn::TokenKindAt(const QTextBlock& block, int position) {
  // Held in a local because block.text() returns a temporary, which the scanner's view would
  // outlive.
  const QString text = block.text();
  const QTextBlock previous = block.previous();
  FScanner.SetLine(LineOf(text), RangeOfState(previous.isValid() ? previous.userState() : -1));
  for (TFormulaToken token = FScanner.Next(); token.Kind != TTokenKind::tkNull; token = FScanner.Next()) {
    // The end is exclusive: a token at 4 of length 3 holds positions 4 to 6.
    if (position >= token.Start && position < token.Start + token.Length) return token.Kind;
  }
  return TTokenKind::tkNull;
}

}  // namespace zt
