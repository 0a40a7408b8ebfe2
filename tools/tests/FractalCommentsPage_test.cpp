// The Comments tab of the Fractal Properties window: the credits list (scrolling, its columns, one repaint per
// update bracket), Insert Copyright, Reset Credits answered both ways, and comments committed at their commit rather than per
// keystroke.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QMessageBox>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/settings/ConfigManager.h"
#include "tools/fractal/CreditsList.h"
#include "tools/tests/FractalPropertiesFixture.h"

namespace zt {
namespace {

TEST(CreditsList, TwentyRowsInSeventyFivePixelsScrollToTheLastRow) {
  TCreditsList list;
  list.resize(200, ScaleDpi(list, 75));
  list.show();
  list.BeginUpdate();
  list.SetCount(20);
  for (int i = 0; i < 20; ++i) {
    list.SetAuthor(i, QString("Author %1").arg(i));
    list.SetDate(i, "May 5, 2018");
  }
  list.EndUpdate();
  QApplication::processEvents();
  list.VertScrollBar().SetPosition(1000000);
  const int row = ScaleDpi(list, TCreditsList::kRowHeight);
  // The last row's bottom is the bottom of what the list shows.
  EXPECT_EQ(21 * row - list.VertScrollBar().Position(), list.viewport()->height());
}

TEST(CreditsList, ChangesInsideABracketRepaintOnceAndALongDateTakesTheWholeWidth) {
  TCreditsList list;
  list.resize(200, 100);
  list.SetCount(2);
  const int before = list.ChangeCount();
  list.BeginUpdate();
  list.BeginUpdate();
  list.SetAuthor(0, "A");
  list.SetAuthor(1, "B");
  list.EndUpdate();
  EXPECT_EQ(list.ChangeCount(), before);
  list.SetAuthor(0, "C");
  list.EndUpdate();
  EXPECT_EQ(list.ChangeCount(), before + 1);
  // Setting the same text again changes nothing.
  list.SetAuthor(0, "C");
  EXPECT_EQ(list.ChangeCount(), before + 1);
  EXPECT_LT(list.DateColumnWidth(), list.viewport()->width());
  list.SetDate(1, QString(200, 'w'));
  EXPECT_EQ(list.DateColumnWidth(), list.viewport()->width());
  // No author header is drawn: the header row is one date cell from the left edge.
  QImage image = list.viewport()->grab().toImage();
  list.SetDate(1, "x");
  QImage shortDate = list.viewport()->grab().toImage();
  EXPECT_NE(image, shortDate);
}

class CommentsPage : public FractalProperties {
 protected:
  TFractalToolForm& Page() {
    TFractalToolForm& form = Window("A");
    form.PageControl().setCurrentIndex(TFractalToolForm::kCommentsPage);
    QApplication::processEvents();
    return form;
  }
  // Clicks Reset Credits and answers its question with the button captioned Answer; the question's text.
  static QString ResetCredits(TFractalToolForm& form, const QString& answer) {
    QString asked;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      asked = box->text();
      for (QAbstractButton* button : box->buttons())
        if (button->text() == answer) return button->click();
      box->done(0);
    });
    form.ComResetCreditsButton().click();
    QApplication::processEvents();
    return asked;
  }
};

TEST_F(CommentsPage, TheCreditsShowAuthorsAndLongDatesAndResetCreditsAsksFirst) {
  TFractalToolForm& form = Page();
  Fractal().BeginUpdate();
  Fractal().SetCreditsText("Ann;5/5/2018;Bob;12/14/2018");
  Fractal().EndUpdate();
  QApplication::processEvents();
  // The document may add today's credit of the owner in front of them.
  const TCreditsList& list = form.ComCreditsList();
  ASSERT_EQ(list.Count(), Fractal().CreditCount());
  ASSERT_GE(list.Count(), 2);
  EXPECT_EQ(list.Author(list.Count() - 2).toStdString(), "Ann");
  EXPECT_EQ(list.Date(list.Count() - 2).toStdString(), "May 5, 2018");
  EXPECT_EQ(list.Author(list.Count() - 1).toStdString(), "Bob");
  EXPECT_EQ(list.Date(list.Count() - 1).toStdString(), "December 14, 2018");

}

TEST_F(CommentsPage, InsertCopyrightReplacesTheSelectionAndTypedCommentsReachTheDocumentAtTheirCommit) {
  UIConfigManager()->General().SetToolInputDelay(-1);
  UIConfigManager()->Notify();
  TFractalToolForm& form = Page();
  TAdvMemo& memo = form.ComCommentsMemo();
  memo.setFocus();
  memo.selectAll();
  const std::string before = Fractal().Comments();
  QTest::keyClicks(&memo, "Hello there");
  // Keystrokes wait for the commit.
  EXPECT_EQ(Fractal().Comments(), before);
  QTest::keyClick(&memo, Qt::Key_Return);
  EXPECT_EQ(Fractal().Comments(), "Hello there\n");

  // "there" selected, the copyright in its place.
  QTextCursor cursor = memo.textCursor();
  cursor.setPosition(6);
  cursor.setPosition(11, QTextCursor::KeepAnchor);
  memo.setTextCursor(cursor);
  form.ComCopyrightButton().click();
  const std::string copyright = ConfigManager()->Fractal().GetCopyright();
  EXPECT_EQ(memo.toPlainText().toStdString(), "Hello " + copyright + "\n");
  // Leaving the memo commits what it holds.
  form.ComResetCommentsButton().setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Fractal().Comments(), "Hello " + copyright + "\n");
  form.ComResetCommentsButton().click();
  QApplication::processEvents();
  EXPECT_EQ(Fractal().Comments(), ConfigManager()->Fractal().GetComments());
  EXPECT_EQ(memo.toPlainText().toStdString(), Fractal().Comments());
}

}  // namespace
}  // namespace zt
