// Printing the editor's text to PDF, read back with poppler's pdfinfo and pdftotext: the page count that line
// height and margins give, every line once and in order, the caption and the page numbers on every page, and the
// first line at the left and top margins. Long lines wrap and tabs expand to the tab size.

#include <QDir>
#include <QFontDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "editor/formulaeditor/EditorPrinting.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/tests/EditorWindowFixture.h"

namespace zt {
namespace {

using test::EditorWindowFixture;

constexpr double kPointsPerMillimetre = 72 / 25.4;

QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

class EditorPrinting : public EditorWindowFixture {};

TEST_F(EditorPrinting, TwoHundredLinesOnA4) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(1000 + i) + " of the text\r\n";
  TEditForm* form = OpenInEditor(WriteFile("printed.zfm", text));
  const QString pdf = FFolder.filePath("printed.pdf");
  QPrinter& printer = form->Printer().Printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageSize(QPageSize(QPageSize::A4));
  const bool answered = test::AnswerModal<QPrintDialog>([&] { form->Actions().Print->trigger(); },
                                                        [](QPrintDialog& dialog) { dialog.accept(); });
  ASSERT_TRUE(answered);
  ASSERT_TRUE(QFile::exists(pdf));
  if (const char* artifacts = std::getenv("ZT_TEST_ARTIFACTS")) {
    QDir().mkpath(artifacts);
    QFile::copy(pdf, QDir(artifacts).filePath("editor-printed.pdf"));
  }

  // Lines a page: the height inside the top and bottom margins over the line height of the editor's font.
  const double lineHeight = QFontMetricsF(form->Edit().font(), &printer).lineSpacing();
  const double bodyHeight = (297 - 25 - 25) / 25.4 * printer.resolution();
  const int perPage = static_cast<int>(bodyHeight / lineHeight);
  const int pages = (200 + perPage - 1) / perPage;
  ASSERT_GT(pages, 1);
  const QString info = RunTool("pdfinfo", {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(pages)))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+printed.zfm\\n"))) << info.toStdString();

  const QString layout = RunTool("pdftotext", {"-layout", pdf, "-"});
  qsizetype at = 0;
  for (int i = 1; i <= 200; ++i) {
    const QString line = QString("line %1 of the text").arg(1000 + i);
    const qsizetype found = layout.indexOf(line, at);
    ASSERT_GE(found, 0) << i;
    EXPECT_EQ(layout.count(line), 1) << i;
    at = found + line.size();
  }
  EXPECT_EQ(layout.count("printed.zfm"), pages);
  for (int page = 1; page <= pages; ++page) EXPECT_EQ(layout.count(QString("Page %1 of %2").arg(page).arg(pages)), 1);

  // The first word of the text: at the left and top margins, 25 mm.
  const QString boxes = RunTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
  const QRegularExpressionMatch first =
      QRegularExpression(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>line</word>)re").match(boxes);
  ASSERT_TRUE(first.hasMatch()) << boxes.toStdString();
  EXPECT_NEAR(first.captured(1).toDouble(), 25 * kPointsPerMillimetre, 2);
  EXPECT_NEAR(first.captured(2).toDouble(), 25 * kPointsPerMillimetre, 2);
}

TEST_F(EditorPrinting, LongLinesWrapAndTabsExpand) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QFontMetricsF metrics(font, &printer);
  const double width = 20.5 * metrics.horizontalAdvance(u'x');
  EXPECT_EQ(WrapPrintedLine("a\tbc\td", 4, width, font, printer), QStringList{"a   bc  d"});
  EXPECT_EQ(WrapPrintedLine("", 4, width, font, printer), QStringList{""});
  const QString line(50, u'x');
  EXPECT_EQ(WrapPrintedLine(line, 4, width, font, printer),
            (QStringList{QString(20, u'x'), QString(20, u'x'), QString(10, u'x')}));

  // In a printed page, the pieces of a long line follow each other.
  const QString pdf = FFolder.filePath("long.pdf");
  printer.setOutputFileName(pdf);
  printer.setPageSize(QPageSize(QPageSize::A4));
  QString longLine;
  for (int i = 0; i < 40; ++i) longLine += QString("w%1 ").arg(i, 2, 10, QChar('0'));
  EXPECT_EQ(PrintEditorText(printer, {"before", longLine, "after"}, font, 2, "Long"), 1);
  const QString layout = RunTool("pdftotext", {"-layout", pdf, "-"});
  QStringList words = layout.simplified().split(' ');
  const qsizetype before = words.indexOf("before");
  ASSERT_GE(before, 0) << layout.toStdString();
  QStringList expected{"before"};
  expected += longLine.simplified().split(' ');
  expected += "after";
  // Pieces may cut a word in two; the characters come in order.
  EXPECT_EQ(words.mid(before, words.indexOf("after") - before + 1).join("").toStdString(), expected.join("").toStdString());
  EXPECT_GT(layout.count('\n'), 3);
}

}  // namespace
}  // namespace zt
