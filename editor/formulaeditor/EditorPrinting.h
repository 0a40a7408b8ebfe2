#pragma once
// Printing the formula editor's text: our own page layout on a QPrinter, measured in millimetres from the paper's
// edges. The text in the editor's font fills the page inside the margins, long lines wrapped and tabs expanded to
// the tab size; the header holds the window caption at the left, the footer "Page %d of %d" at the right, both in
// the system's sans-serif font at 10 points. Main thread only.

#include <QString>
#include <QStringList>
#include <memory>

class QFont;
class QPrinter;
class QWidget;

namespace zt {

class TFormulaEdit;

// Millimetres.
struct TEditorPageMargins {
  static constexpr double Left = 25;
  static constexpr double Right = 15;
  static constexpr double Top = 25;
  static constexpr double Bottom = 25;
  // From the paper's edge to the line under the header and to the line over the footer.
  static constexpr double Header = 15;
  static constexpr double Footer = 15;
  // Header and footer texts from the left and right margins, and from their lines.
  static constexpr double TextIndent = 2;
  static constexpr double InternalMargin = 0.5;
};

inline constexpr int kHeaderFooterPointSize = 10;

// The printed lines of one text line: tabs expanded to TabSize columns, then cut where the next character would
// pass Width (in the units of the metrics' device). An empty line stays one empty line.
QStringList WrapPrintedLine(const QString& line, int tabSize, double width, const QFont& font, QPrinter& printer);

// Prints Lines on Printer (already set up) and returns the number of pages.
int PrintEditorText(QPrinter& printer, const QStringList& lines, const QFont& font, int tabSize,
                    const QString& title);

// The window's printer, kept between Printer Setup and Print.
class TEditorPrinter {
 public:
  TEditorPrinter();
  ~TEditorPrinter();

  // The print dialog; on OK the text of Edit with Title (the document's name too), in the copies chosen.
  void Print(QWidget& parent, const TFormulaEdit& edit, const QString& title);
  // The page setup dialog.
  void PrinterSetup(QWidget& parent);
  QPrinter& Printer();

 private:
  std::unique_ptr<QPrinter> FPrinter;
};

}  // namespace zt
