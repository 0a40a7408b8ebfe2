/*
 * Tests the small widgets by sending them real Qt events and checking what they draw, which
 * control has the focus and which help is asked for. Two helpers switch program-wide state for the
 * length of a scope: one installs itself as the help viewer and keeps the requests, the other
 * turns visual styles off. Tests of keys and focus show their window and wait until it is active
 * before they press anything.
 */
#include "controls/widgets/SmallControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <vector>

#include "controls/DrawingRoutines.h"
#include "controls/SystemColors.h"

namespace zt::small_controls {
namespace {

// Keeps the popups asked for.
class TRecordingHelp : public IHelpViewer {
 public:
  // The viewer is a single program-wide pointer, cleared again on destruction. Use one recorder at
  // a time, as a nested one would not bring back the outer one.
  TRecordingHelp() { SetHelpViewer(this); }
  ~TRecordingHelp() { SetHelpViewer(nullptr); }
  void ShowTextPopup(const std::string& text, QPoint) override { Texts.push_back(text); }
  void ShowContextPopup(int helpContext, QPoint) override { Contexts.push_back(helpContext); }
  std::vector<std::string> Texts;
  std::vector<int> Contexts;
};

// Styles off for one test.
struct TClassicDrawing {
  TClassicDrawing() { SetVisualStylesActive(false); }
  // Switches the styles on again without looking at their earlier state, so these scopes must not
  // be nested.
  ~TClassicDrawing() { SetVisualStylesActive(true); }
};

void AskHelp(QWidget& widget, QPoint local) {
  QHelpEvent request(QEvent::WhatsThis, local, widget.mapToGlobal(local));
  // The event is delivered before sendEvent returns, so the recorder can be checked right after
  // the call.
  QApplication::sendEvent(&widget, &request);
}

TEST(SmallControls, LabelsMeasureAndClipTheirText) {
  TAdvLabel empty;
  empty.resize(100, 50);
  empty.SetAutoSize(true);
  // Even without text, automatic sizing keeps the height of one line instead of shrinking to
  // nothing.
  EXPECT_EQ(empty.height(), empty.fontMetrics().height());

  TAdvLabel label;
  label.resize(80, 17);
  label.SetCaption("A caption far too long for the eighty pixels it has");
  EXPECT_EQ(label.DisplayedText(), label.Caption());  // csClip draws it cut
  label.SetClipStyle(TClipStyle::csEndEllipsis);
  const QString shown = label.DisplayedText();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
}

TEST(SmallControls, DisabledLabelIsEmbossedOnlyWithoutStyles) {
  QWidget form;
  form.resize(200, 40);
  QPalette palette = QApplication::palette();
  // A light colour of its own makes the embossing countable: pixels of exactly this colour are
  // looked for in the grabbed image. The palette belongs to the whole application and is reset at
  // the end.
  palette.setColor(QPalette::Light, QColor(250, 250, 250));
  palette.setColor(QPalette::Window, QColor(10, 60, 10));
  QApplication::setPalette(palette);
  TAdvLabel label(&form);
  label.setGeometry(0, 0, 200, 40);
  label.SetCaption("WWWW Disabled");
  label.setEnabled(false);
  const auto lightPixels = [&] {
    const QImage image = label.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == qRgb(250, 250, 250);
    return count;
  };
  EXPECT_EQ(lightPixels(), 0);
  {
    const TClassicDrawing classic;
    // How many pixels are lit depends on the font, so only their presence is checked.
    EXPECT_GT(lightPixels(), 0);
  }
  QApplication::setPalette(QPalette());
}

TEST(SmallControls, AcceleratorFiresOnSetFocusWithoutAFocusControl) {
  QWidget form;
  TAdvLabel label(&form);
  label.SetCaption("&Colour");
  int fired = 0;
  label.OnSetFocus = [&] { ++fired; };
  QLineEdit edit(&form), other(&form);
  edit.move(0, 30);
  other.move(0, 60);
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // Puts the focus on a third control, so that it can be seen whether the shortcut moves it.
  other.setFocus();
  QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(other.hasFocus());
  // With a focus control set, the shortcut does both: OnSetFocus fires again and the edit takes
  // the focus.
  label.SetFocusControl(&edit);
  QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(fired, 2);
  EXPECT_TRUE(edit.hasFocus());
}

TEST(SmallControls, WithoutDialogKeysEnterStaysWithTheFocusedEdit) {
  for (const bool useDialogKeys : {true, false}) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit;
    auto* button = new TAdvButton("OK");
    layout->addWidget(edit);
    layout->addWidget(button);
    button->setDefault(true);
    button->SetUseDialogKeys(useDialogKeys);
    int clicks = 0, returns = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { ++returns; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    // The edit reports Return in both cases. The setting only decides whether the dialog's default
    // button is clicked as well.
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(clicks, useDialogKeys ? 1 : 0) << useDialogKeys;
  }
}

TEST(SmallControls, ContainersAnswerHelpForTheirLabels) {
  TRecordingHelp help;
  TAdvGroupBox box("Group");
  box.resize(300, 200);
  TAdvLabel withText(&box), withContext(&box);
  withText.setGeometry(10, 30, 100, 20);
  withText.SetHelpText("The label's own text");
  // This label has both kinds of help, to show that the text takes precedence over the context.
  withText.SetHelpContext(41);
  withContext.setGeometry(10, 80, 100, 20);
  withContext.SetHelpContext(42);
  box.show();

  AskHelp(withContext, {5, 5});  // reaches the group box, which finds the label under the point
  EXPECT_EQ(help.Contexts, std::vector<int>{42});
  EXPECT_TRUE(help.Texts.empty());
  // The point is in the box's coordinates and lies inside withText, which covers 10 to 109 across
  // and 30 to 49 down.
  AskHelp(box, {20, 40});
  EXPECT_EQ(help.Texts, std::vector<std::string>{"The label's own text"});
  EXPECT_EQ(help.Contexts, std::vector<int>{42});  // no context popup follows the text

  TAdvCheckBox check("Check", &box);
  check.move(150, 30);
  check.SetHelpText("Check help");
  AskHelp(check, {2, 2});
  EXPECT_EQ(help.Texts.back(), "Check help");
  EXPECT_EQ(GetControlHelpText(check), "Check help");
  // The box has no text of its own, and its labels' texts do not count as its own.
  EXPECT_EQ(GetControlHelpText(box), "");
}

TEST(SmallControls, F1AsksForHelpOnTheFocusedControl) {
  TRecordingHelp help;
  QWidget form;
  TAdvCheckBox check("Check", &form);
  check.SetHelpText("Focused help");
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  check.setFocus();
  QTest::keyClick(&check, Qt::Key_F1);
  EXPECT_EQ(help.Texts, std::vector<std::string>{"Focused help"});

  // A button answers with its help context; without one the request goes on to its parents.
  TAdvButton button("Button", &form);
  button.show();
  button.setFocus();
  QTest::keyClick(&button, Qt::Key_F1);
  // Neither the button nor the form has help to give, so the request ends without a popup.
  EXPECT_TRUE(help.Contexts.empty());
  button.SetHelpContext(4106);
  QTest::keyClick(&button, Qt::Key_F1);
  EXPECT_EQ(help.Contexts, std::vector<int>{4106});
}

TEST(SmallControls, SizesFollowTheDpi) {
  const TAdvCheckBox check("Check");
  const TAdvLabel label;
  const int dpi = check.logicalDpiY();
  if (dpi != 96 && dpi != 144) GTEST_SKIP() << "needs a 96- or 144-DPI screen";
  // At 144 DPI sizes are 1.5 times as large, with halves rounded up: 97 becomes 145.5 and then
  // 146, and 17 becomes 25.5 and then 26.
  EXPECT_EQ(check.size(), dpi == 96 ? QSize(97, 17) : QSize(146, 26));
  EXPECT_EQ(label.height(), dpi == 96 ? 17 : 26);
}

}  // namespace
}  // namespace zt::small_controls
