/*
 * Lays out text on a printer page by page and keeps one printer object for the dialogs. Print
 * shows the print dialog, collects the text blocks of the edit control and hands them to
 * PrintEditorText. That wraps all lines before it draws any, because the footer of the first page
 * already needs the page count. Wrapping and drawing both measure in printer dots, so a piece that
 * fits the width when cut also fits on the page.
 */
#include "editor/formulaeditor/EditorPrinting.h"

#include <QFontMetricsF>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <algorithm>
#include <cmath>

#include "editor/formulaeditor/FormulaEdit.h"
#include "foundation/desktop/MainThreadServices.h"

namespace zt {
namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr char kPageFooter[] = "Page %1 of %2";

// Tabs become blanks up to the next multiple of TabSize columns.
QString ExpandTabs(const QString& line, int tabSize) {
  QString expanded;
  for (QChar c : line) {
    // With a tab size of 4, a tab after "ab" adds 2 blanks and a tab at column 4 adds 4. The size
    // must not be 0, which WrapPrintedLine ensures.
    if (c == u'\t')
      expanded += QString(tabSize - expanded.size() % tabSize, u' ');
    else
      expanded += c;
  }
  return expanded;
}

QFont HeaderFooterFont() {
  QFont font;
  font.setFamilies({QStringLiteral("sans-serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(kHeaderFooterPointSize);
  return font;
}

}  // namespace

QStringList WrapPrintedLine(const QString& line, int tabSize, double width, const QFont& font, QPrinter& printer) {
  const QFontMetricsF metrics(font, &printer);
  QString rest = ExpandTabs(line, std::max(1, tabSize));
  QStringList pieces;
  while (metrics.horizontalAdvance(rest) > width) {
    // The longest start that fits, at least one character.
    qsizetype low = 1;
    // The whole rest is known not to fit, so one character less is the most to try. As low starts
    // at 1, each round shortens the rest even when a single character is wider than the page.
    qsizetype high = rest.size() - 1;
    while (low < high) {
      // Rounded up: with low at 3 and high at 4, rounding down would try 3 again and never end.
      const qsizetype middle = (low + high + 1) / 2;
      if (metrics.horizontalAdvance(rest.left(middle)) <= width)
        low = middle;
      else
        high = middle - 1;
    }
    pieces.push_back(rest.left(low));
    rest = rest.mid(low);
  }
  pieces.push_back(rest);
  return pieces;
}

int PrintEditorText(QPrinter& printer, const QStringList& lines, const QFont& font, int tabSize,
                    const QString& title) {
  using M = TEditorPageMargins;
  // Puts the origin at the paper's corner, which the margins are counted from, instead of the
  // corner of the printable area.
  printer.setFullPage(true);
  const double dotsPerMillimetre = printer.resolution() / kMillimetresPerInch;
  const auto dots = [dotsPerMillimetre](double millimetres) { return millimetres * dotsPerMillimetre; };
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QRectF body(dots(M::Left), dots(M::Top), paper.width() - dots(M::Left + M::Right),
                    paper.height() - dots(M::Top + M::Bottom));

  const QFontMetricsF metrics(font, &printer);
  const double lineHeight = metrics.lineSpacing();
  // At least one line, so that a font higher than the body can't cause a division by zero in the
  // page count.
  const int linesPerPage = std::max(1, static_cast<int>(std::floor(body.height() / lineHeight)));
  QStringList printed;
  for (const QString& line : lines) printed += WrapPrintedLine(line, tabSize, body.width(), font, printer);
  // Rounds up: 101 printed lines at 50 per page make 3 pages, and an empty text still makes one.
  const int pages = std::max(1, static_cast<int>((printed.size() + linesPerPage - 1) / linesPerPage));

  const QFont frameFont = HeaderFooterFont();
  const double headerLine = dots(M::Header);
  const double footerLine = paper.height() - dots(M::Footer);
  const double textLeft = dots(M::Left + M::TextIndent);
  const double textRight = paper.width() - dots(M::Right + M::TextIndent);
  QPainter painter(&printer);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) printer.newPage();
    painter.setPen(QPen(Qt::black, 0));
    painter.drawLine(QPointF(body.left(), headerLine), QPointF(body.right(), headerLine));
    painter.drawLine(QPointF(body.left(), footerLine), QPointF(body.right(), footerLine));
    painter.setFont(frameFont);
    painter.drawText(QRectF(QPointF(textLeft, 0), QPointF(textRight, headerLine - dots(M::InternalMargin))),
                     Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, title);
    painter.drawText(QRectF(QPointF(textLeft, footerLine + dots(M::InternalMargin)), QPointF(textRight, paper.height())),
                     Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, QString(kPageFooter).arg(page + 1).arg(pages));
    painter.setFont(font);
    const int first = page * linesPerPage;
    const int last = std::min(static_cast<int>(printed.size()), first + linesPerPage);
    // Drawing text at a point takes the baseline, hence the ascent added to the line's top.
    for (int i = first; i < last; ++i)
      painter.drawText(QPointF(body.left(), body.top() + (i - first) * lineHeight + metrics.ascent()), printed[i]);
  }
  painter.end();
  return pages;
}

TEditorPrinter::TEditorPrinter() = default;

TEditorPrinter::~TEditorPrinter() = default;

QPrinter& TEditorPrinter::Printer() {
  // Made on first use: it asks the print system for its default printer.
  if (!FPrinter) FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *FPrinter;
}

void TEditorPrinter::Print(QWidget& parent, const TFormulaEdit& edit, const QString& title) {
  QPrintDialog dialog(&Printer(), &parent);
  if (dialog.exec() != QDialog::Accepted) return;
  const TBusyCursor busy;
  // FPrinter is set by now, since the dialog above was made with Printer().
  FPrinter->setDocName(title);
  QStringList lines;
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) lines.push_back(block.text());
  PrintEditorText(*FPrinter, lines, edit.font(), edit.Options().TabWidth, title);
}

void TEditorPrinter::PrinterSetup(QWidget& parent) {
  // Works on the kept printer, so the choices made here carry over to the next print dialog.
  QPageSetupDialog dialog(&Printer(), &parent);
  dialog.exec();
}

}  // namespace zt
