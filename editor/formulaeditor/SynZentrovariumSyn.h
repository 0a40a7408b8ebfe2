#pragma once
// The formula editor's syntax colouring: a QSyntaxHighlighter whose block state is the line's end range
// (-1, a block never coloured, counts as rsOutside) and whose formats come from the token attributes. Qt colours
// on from an edited block until a block ends in the range it ended in before. Main thread only.

#include <QPalette>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>

#include "controls/SynZentrovariumAttributes.h"
#include "editor/formulaeditor/FormulaScanner.h"

class QTextBlock;

namespace zt {

class TSynZentrovariumSyn : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  // The system colours resolve against Palette (Text on Base); the formats start from the default attributes.
  explicit TSynZentrovariumSyn(QTextDocument* document, const QPalette& palette = QPalette());

  const TSynZentrovariumAttributes& Attributes() const { return FAttributes; }
  // Copies the attributes and colours the document again.
  void Assign(const TSynZentrovariumAttributes& attributes);

  TSynZtFileType FileType() const { return FScanner.FileType(); }
  // Colours the document again when the type changes.
  void SetFileType(TSynZtFileType fileType);

  // The format of a kind's tokens (tkNull: the default format).
  const QTextCharFormat& Format(TTokenKind kind) const { return FFormats[static_cast<std::size_t>(kind)]; }
  // The kind of the token that holds Position (0-based in Block); tkNull at or past the block's end.
  TTokenKind TokenKindAt(const QTextBlock& block, int position);

  // The range a block state stands for.
  static TRangeState RangeOfState(int state);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  void UpdateFormats();

  TSynZentrovariumAttributes FAttributes;
  QPalette FPalette;
  TFormulaScanner FScanner;
  std::array<QTextCharFormat, static_cast<std::size_t>(TTokenKind::tkNull) + 1> FFormats;
};

}  // namespace zt
