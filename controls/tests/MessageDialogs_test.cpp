/*
 * Opens real modal message boxes and checks their captions, title and icon, and the result each
 * button gives. A modal call blocks in its own event loop, so RunBox queues a callback first; that
 * runs inside the loop, copies what the box shows into a TShownBox and presses a button, which
 * lets the call return.
 */
#include "controls/MessageDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "controls/UIUtilities.h"

namespace zt {
namespace {

struct TShownBox {
  QString Title;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Buttons;  // from left to right
};

// Runs Show while a timer inspects the box that opens and presses the button captioned Press (Escape for an
// empty caption).
TModalResult RunBox(const std::function<TModalResult()>& show, const QString& press, TShownBox* shown = nullptr) {
  // The zero timer fires only when an event loop runs, which is the one of the box opened by show
  // below. Capturing by reference works because RunBox is still waiting in show at that point.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QList<QAbstractButton*> buttons = box->buttons();
    // The order of buttons() need not be the one on screen, so the x positions decide.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    if (shown != nullptr) {
      *shown = {};
      shown->Title = box->windowTitle();
      shown->Icon = box->icon();
      for (const QAbstractButton* button : buttons) shown->Buttons << button->text();
    }
    if (press.isEmpty()) return QTest::keyClick(box, Qt::Key_Escape);
    for (QAbstractButton* button : buttons)
      if (button->text() == press) return button->click();
    // No button has the wanted caption: the box is closed anyway, or show would block the test run
    // forever.
    box->done(0);
  });
  return show();
}

TEST(MessageDialogs, OwnCaptionsNameTheFirstButtons) {
  TShownBox shown;
  // One caption for two buttons: "Replace" renames mbOK, which still returns mrOk, and mbCancel
  // keeps its standard text.
  const auto replace = [] {
    return AdvMessageDlgEx("Replace it?", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel},
                           {"Replace"});
  };
  EXPECT_EQ(RunBox(replace, "Replace", &shown), mrOk);
  EXPECT_EQ(shown.Buttons, (QStringList{"Replace", "Cancel"}));
  EXPECT_EQ(shown.Title, "Confirmation");
  EXPECT_EQ(RunBox(replace, ""), mrCancel);  // Escape presses Cancel

  for (const auto& [press, result] : {std::pair{"&Save", mrYes}, {"Do&n't save", mrNo}, {"Cancel", mrCancel}})
    EXPECT_EQ(RunBox([] { return AskSaveChanges("Fractal1"); }, press, &shown), result) << press;
  EXPECT_EQ(shown.Buttons, (QStringList{"&Save", "Do&n't save", "Cancel"}));
}

TEST(MessageDialogs, EveryButtonKindReturnsItsResultInTableOrder) {
  using enum TMsgDlgBtn;
  // Runs parallel to captions below: index 10, for instance, is mbHelp, shown as "&Help" and
  // returning mrNone.
  const std::pair<TMsgDlgBtn, TModalResult> kinds[] = {
      {mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},   {mbCancel, mrCancel},   {mbAbort, mrAbort},
      {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll},
      {mbHelp, mrNone},   {mbClose, mrClose}};
  // Listed in reverse, so the left-to-right order checked at the end cannot come from the order
  // given here.
  const TMsgDlgButtons all{mbClose, mbHelp,  mbYesToAll, mbNoToAll, mbAll, mbIgnore,
                           mbRetry, mbAbort, mbCancel,   mbOK,      mbNo,  mbYes};
  TShownBox shown;
  const QStringList captions{"&Yes",    "&No",  "OK",         "Cancel",      "&Abort", "&Retry",
                             "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help",  "&Close"};
  for (int i = 0; i < kMsgDlgBtnCount; ++i) {
    const auto show = [&] { return AdvMessageDlg("All of them", TMsgDlgType::mtWarning, all); };
    EXPECT_EQ(RunBox(show, captions[i], &shown), kinds[i].second) << captions[i].toStdString();
  }
  // Each pass overwrites shown, so this looks at the last box opened.
  EXPECT_EQ(shown.Buttons, captions);
  EXPECT_EQ(shown.Title, "Warning");
  EXPECT_EQ(shown.Icon, QMessageBox::Warning);
}

TEST(MessageDialogs, CustomBoxHasTheApplicationsTitleAndNoIcon) {
  TShownBox shown;
  const auto show = [] { return AdvMessageDlg("Plain", TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK}); };
  EXPECT_EQ(RunBox(show, "OK", &shown), mrOk);
  EXPECT_EQ(shown.Title, QApplication::applicationDisplayName());
  EXPECT_EQ(shown.Icon, QMessageBox::NoIcon);
}

}  // namespace
}  // namespace zt
