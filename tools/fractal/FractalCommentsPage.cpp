// The Comments tab of the Fractal Properties window: the document's credits (authors and dates, newest first)
// above a splitter, its comments below. Typed comments reach the document through the delayed commit of the tool
// windows (after the input delay, on Enter or on leaving the memo), one undo step per commit.

#include <QFocusEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSplitter.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/widgets/CommitTimer.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/TextConversion.h"
#include "foundation/UpdateBracket.h"
#include "tools/fractal/CreditsList.h"
#include "tools/fractal/FractalToolForm.h"

namespace zt {

namespace {

// Design sizes at 96 DPI.
constexpr int kMinCreditsHeight = 55;
// What the credits leave of the client height when the splitter is dragged.
constexpr int kCommentsRoom = 90;
constexpr int kCommentsMargin = 4;

// The splitter below the credits: their panel stays between its least height and the room the comments need.
class TCommentsSplitter : public TAdvSplitter {
 public:
  TCommentsSplitter(TFractalToolForm& form, QWidget* parent) : TAdvSplitter(parent), FForm(form) {}

 protected:
  bool DoCanResize(int& newSize) override {
    newSize = std::max(std::min(newSize, FForm.contentsRect().height() - ScaleDpi(FForm, kCommentsRoom)),
                       ScaleDpi(FForm, kMinCreditsHeight));
    return true;
  }

 private:
  TFractalToolForm& FForm;
};

}  // namespace

QWidget* TFractalToolForm::CreateCommentsPage() {
  auto* page = new QWidget;
  auto* layout = new TAlignLayout(page);
  FComCreditsPanel = new TAdvPanel(page);
  auto* credits = new QVBoxLayout(FComCreditsPanel);
  const int margin = ScaleDpi(*this, kCommentsMargin);
  credits->setContentsMargins(margin, margin, margin, 0);
  FComResetCreditsButton = new TAdvButton("Reset Credits", FComCreditsPanel);
  FComCreditsList = new TCreditsList(FComCreditsPanel);
  credits->addWidget(FComResetCreditsButton, 0, Qt::AlignLeft);
  credits->addWidget(FComCreditsList, 1);
  auto* splitter = new TCommentsSplitter(*this, page);
  splitter->setFixedHeight(margin);
  auto* comments = new TAdvPanel(page);
  auto* column = new QVBoxLayout(comments);
  column->setContentsMargins(margin, 0, margin, margin);
  auto* buttons = new QHBoxLayout;
  FComCopyrightButton = new TAdvButton("Insert Copyright", comments);
  FComResetCommentsButton = new TAdvButton("Reset Comments", comments);
  buttons->addWidget(FComCopyrightButton);
  buttons->addWidget(FComResetCommentsButton);
  buttons->addStretch(1);
  FComCommentsMemo = new TAdvMemo(comments);
  column->addLayout(buttons);
  column->addWidget(FComCommentsMemo, 1);
  layout->AddWidget(FComCreditsPanel, TAlign::alTop);
  layout->AddWidget(splitter, TAlign::alTop);
  layout->AddWidget(comments, TAlign::alClient);

  QObject::connect(FComResetCreditsButton, &QPushButton::clicked, this, [this] { ComResetCreditsButtonClick(); });
  QObject::connect(FComCopyrightButton, &QPushButton::clicked, this, [this] {
    if (Fractal() == nullptr || ConfigManager() == nullptr) return;
    FComCommentsMemo->textCursor().insertText(QString::fromStdString(ConfigManager()->Fractal().GetCopyright()));
  });
  QObject::connect(FComResetCommentsButton, &QPushButton::clicked, this, [this] {
    if (TInteractiveFractal* fractal = Fractal()) {
      CommitTimer::Disarm(*FComCommentsMemo);
      fractal->BeginUpdate();
      fractal->ResetComments();
      fractal->EndUpdate();
    }
  });
  QObject::connect(FComCommentsMemo, &QPlainTextEdit::textChanged, this, [this] {
    // Only what the user types is committed; the page's own refresh is not.
    if (!FComCommentsMemo->hasFocus() || FUpdatingComments) return;
    const int delay = UIConfigManager() != nullptr ? UIConfigManager()->General().ToolInputDelay() : 0;
    FCommentsPending = true;
    if (delay == 0)
      CommitComments();
    else if (delay > 0)
      CommitTimer::Arm(*FComCommentsMemo, delay, [this] { CommitComments(); });
  });
  FComCommentsMemo->installEventFilter(this);
  return page;
}

void TFractalToolForm::CommitComments() {
  CommitTimer::Disarm(*FComCommentsMemo);
  FCommentsPending = false;
  TInteractiveFractal* fractal = Fractal();
  const std::string text = FComCommentsMemo->toPlainText().toStdString();
  if (fractal == nullptr || fractal->Comments() == text) return;
  TUpdateBracket bracket(*fractal);
  fractal->SetComments(text);
}

bool TFractalToolForm::CommentsMemoEvent(QEvent* event) {
  if (event->type() == QEvent::FocusOut && IsFocusExit(*static_cast<QFocusEvent*>(event))) CommitComments();
  // Enter commits once its line break is in: when the key goes up.
  if (event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) CommitComments();
  }
  return false;
}

void TFractalToolForm::ComResetCreditsButtonClick() {
  if (Fractal() == nullptr) return;
  const std::string message = std::string("You are about to clear the credits list.") + "\r\r" +
                              "If you are modifying a fractal created by someone else, " + "\r" +
                              "you should not clear the list, because you should give " + "\r" +
                              "proper credit to the other authors. Only clear the list " + "\r" +
                              "if you created the fractal from scratch yourself.";
  if (AdvMessageDlgEx(message, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel},
                      {"Clear Credits"}) != mrOk)
    return;
  // The window may have lost its document while the question was open.
  if (TInteractiveFractal* fractal = Fractal()) {
    fractal->BeginUpdate();
    fractal->ResetCredits();
    fractal->EndUpdate();
  }
}

void TFractalToolForm::UpdateCommentsPage() {
  TInteractiveFractal* fractal = Fractal();
  for (QWidget* control : std::initializer_list<QWidget*>{FComResetCreditsButton, FComCommentsMemo,
                                                         FComCopyrightButton, FComResetCommentsButton})
    control->setEnabled(fractal != nullptr);
  QPalette colors = FComCreditsList->palette();
  colors.setColor(QPalette::Window,
                  SystemColor(fractal != nullptr ? TSystemColor::clWindow : TSystemColor::clBtnFace));
  FComCreditsList->setPalette(colors);
  FComCreditsList->BeginUpdate();
  if (fractal == nullptr) {
    FComCreditsList->SetCount(0);
  } else {
    FComCreditsList->SetCount(fractal->CreditCount());
    for (int i = 0; i < fractal->CreditCount(); ++i) {
      const TFractalCredit& credit = fractal->GetCredit(i);
      FComCreditsList->SetAuthor(i, QString::fromStdString(credit.Author()));
      FComCreditsList->SetDate(i, QString::fromStdString(DateToLongText(credit.Date())));
    }
  }
  FComCreditsList->EndUpdate();
  FComCreditsList->viewport()->update();
  // An equal text leaves the caret where it is; typed text not committed yet stays.
  if (FCommentsPending && fractal != nullptr) return;
  const QString comments = fractal != nullptr ? QString::fromStdString(fractal->Comments()) : QString();
  if (FComCommentsMemo->toPlainText() != comments) {
    FUpdatingComments = true;
    FComCommentsMemo->setPlainText(comments);
    FUpdatingComments = false;
  }
}

}  // namespace zt
