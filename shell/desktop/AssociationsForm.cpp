/*
 * Asks a yes-or-no question with a "don't ask again" box and hands both answers back as one value.
 * The buttons end the dialog with mrYes or mrNo, and AskForAssociations reads that result and the
 * box while the form still exists. Nothing here changes an association or stores the box's state;
 * acting on the answer is left to the caller.
 */
#include "shell/desktop/AssociationsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "controls/ControlHelp.h"
#include "controls/MessageDialogs.h"
#include "controls/settings/QtFonts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/ProgramVersion.h"

namespace zt {
namespace {

constexpr char kVersionMark[] = "$VERSION";
constexpr int kIconSize = 32;
constexpr int kTextWidth = 360;

// A check box whose help request shows the popup of its help context.
class TContextHelpCheckBox : public QCheckBox {
 public:
  TContextHelpCheckBox(const QString& text, int helpContext, QWidget* parent)
      : QCheckBox(text, parent), FHelpContext(helpContext) {}

 protected:
  // Qt delivers WhatsThis as a QHelpEvent, which is what makes the cast valid. Returning true
  // marks the request as handled, so Qt does not offer it to the parent widget; other events take
  // the check box's normal path.
  bool event(QEvent* event) override {
    if (event->type() != QEvent::WhatsThis) return QCheckBox::event(event);
    HelpViewer().ShowContextPopup(FHelpContext, static_cast<QHelpEvent*>(event)->globalPos());
    return true;
  }

 private:
  int FHelpContext;
};

}  // namespace

TAssociationsForm::TAssociationsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AssociationsForm");
  setWindowTitle(kAssociationsCaption);
  // Asks for the title bar's help button, through which the user can send a help request to the
  // check box and the buttons.
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  if (UIConfigManager() != nullptr) setFont(ToQFont(UIConfigManager()->General().Font()));
  auto* layout = new QHBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setObjectName("Icon");
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(kIconSize, kIconSize));
  icon->setAlignment(Qt::AlignTop);
  layout->addWidget(icon);
  auto* column = new QVBoxLayout;
  layout->addLayout(column);

  QString description = kAssociationsDescription;
  // The description has to contain the mark, since its position is used as found. The - 1 leaves
  // out the terminating zero that sizeof counts, giving the mark's 8 characters.
  description.replace(description.indexOf(kVersionMark), sizeof kVersionMark - 1,
                      QString::number(ProgramInformation().Version().Major()));
  FDescriptionLabel = new QLabel(description, this);
  FDescriptionLabel->setWordWrap(true);
  // Gives the wrapped text a definite width, from which the layout works out its height.
  FDescriptionLabel->setFixedWidth(kTextWidth);
  column->addWidget(FDescriptionLabel);
  column->addWidget(new QLabel(kAssociationsQuestion, this));
  FDontAskCheck = new TContextHelpCheckBox("&Don't ask this again", kDontAskHelpContext, this);
  FDontAskCheck->setObjectName("DontAskCheck");
  column->addWidget(FDontAskCheck);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  FMakeDefaultButton = new TAdvButton("&Make Default", this);
  FMakeDefaultButton->setObjectName("MakeDefaultButton");
  FMakeDefaultButton->SetHelpContext(kMakeDefaultHelpContext);
  // Enter therefore answers yes unless another button has the focus.
  FMakeDefaultButton->setDefault(true);
  // Ends the dialog with mrYes instead of accept's own code, because that is the value
  // AskForAssociations compares with.
  connect(FMakeDefaultButton, &QPushButton::clicked, this, [this] { done(mrYes); });
  FCancelButton = new TAdvButton("Cancel", this);
  FCancelButton->setObjectName("CancelButton");
  FCancelButton->SetHelpContext(kCancelHelpContext);
  connect(FCancelButton, &QPushButton::clicked, this, [this] { done(mrNo); });
  buttons->addWidget(FMakeDefaultButton);
  buttons->addWidget(FCancelButton);
  column->addLayout(buttons);
}

TAssociationsAnswer AskForAssociations() {
  TAssociationsForm form;
  // Escape and the title bar's close button answer as Cancel does.
  const bool makeDefault = form.exec() == mrYes;
  // The box counts with either answer: ticking it and then cancelling returns {false, true}.
  return {makeDefault, form.DontAskCheck().isChecked()};
}

}  // namespace zt
