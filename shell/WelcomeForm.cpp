/*
 * Builds a fixed-size dialog with a picture beside a column of radio choices, runs it modally and
 * acts on the choice. The constructor fills the layout from top to bottom and fixes the size last,
 * once all the contents are known. ShowWelcome then reads the check box and the radio buttons from
 * the form after exec has returned, stores the setting first and passes the chosen item to the
 * main form afterwards.
 */
#include "shell/WelcomeForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/settings/QtFonts.h"
#include "controls/Resources.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "shell/MainForm.h"

namespace zt {
namespace {

// The picture's size on a 96-DPI screen.
constexpr int kImageWidth = 150;
constexpr int kImageHeight = 300;
// How far an explanation stands in from its radio button.
constexpr int kExplanationIndent = 20;
constexpr int kWelcomeFormTextWidth = 380;
constexpr char kWelcomeFormVersionMark[] = "$VERSION";

// Replaces the first mark only and returns text without one unchanged. With major version 3,
// "Zentrovarium $VERSION" becomes "Zentrovarium 3".
QString WithMajorVersion(QString text) {
  const qsizetype at = text.indexOf(kWelcomeFormVersionMark);
  // sizeof counts the terminating zero, so 9 - 1 = 8 characters are replaced, exactly the mark.
  if (at >= 0) text.replace(at, sizeof kWelcomeFormVersionMark - 1, QString::number(ProgramInformation().Version().Major()));
  return text;
}

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TWelcomeForm::TWelcomeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("WelcomeForm");
  setWindowTitle("Welcome");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  FImage = LoadBitmapResource("Welcome");
  LoadPictureResource(FImage, "Welcome");
  if (UIConfigManager() != nullptr) setFont(ToQFont(UIConfigManager()->General().Font()));
  // Background and text colour are set as a pair, so that the labels stay black on white under a
  // dark desktop theme too.
  QPalette colors = palette();
  colors.setColor(QPalette::Window, Qt::white);
  colors.setColor(QPalette::WindowText, Qt::black);
  setPalette(colors);
  setAutoFillBackground(true);
  // Copied after setFont, so the bold font keeps the family and size taken from the settings.
  QFont bold = font();
  bold.setBold(true);

  auto* layout = new QHBoxLayout(this);
  auto* picture = new QLabel(this);
  picture->setObjectName("Image");
  // Drawn from the picture at the screen's pixel density, smoothly scaled once.
  const qreal ratio = devicePixelRatioF();
  // The scaling works in device pixels: at a ratio of 1.5 the picture becomes 225 by 450 pixels.
  // The aspect ratio is ignored, so it fills exactly that size whatever its own proportions.
  QPixmap pixmap = QPixmap::fromImage(FImage.scaled(QSize(kImageWidth, kImageHeight) * ratio, Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation));
  // Makes the 225 by 450 pixels of that example count as 150 by 300 in the layout; without it the
  // picture would take up more room on a dense screen.
  pixmap.setDevicePixelRatio(ratio);
  picture->setPixmap(pixmap);
  picture->setAlignment(Qt::AlignTop);
  layout->addWidget(picture);

  auto* text = new QVBoxLayout;
  layout->addLayout(text);
  FWelcomeLabel = new QLabel(WithMajorVersion("Welcome to Zentrovarium $VERSION"), this);
  FWelcomeLabel->setFont(bold);
  text->addWidget(FWelcomeLabel);
  text->addWidget(WrappedLabel("To get you started quickly, Zentrovarium contains extensive help, including a full set "
                               "of tutorials. What do you want to do?",
                               this));
  // Adds a radio button and, indented below it, its explanation. The radio buttons share the
  // dialog as parent, which makes Qt treat them as one exclusive group: checking one unchecks the
  // others.
  const auto choice = [&](const char* name, const char* caption, QLabel* explanation) {
    auto* radio = new QRadioButton(caption, this);
    radio->setObjectName(name);
    radio->setFont(bold);
    text->addWidget(radio);
    explanation->setContentsMargins(kExplanationIndent, 0, 0, 0);
    text->addWidget(explanation);
    return radio;
  };
  FStartRadio = choice("StartRadio", "&Start Zentrovarium",
                       WrappedLabel("Closes this window so you can start working with Zentrovarium.", this));
  FWhatsNewLabel = WrappedLabel(WithMajorVersion("Shows an overview of the new features in Zentrovarium $VERSION."), this);
  FWhatsNewRadio = choice("WhatsNewRadio", "See &what's new", FWhatsNewLabel);
  FTutorialsRadio = choice("TutorialsRadio", "Open the &tutorials",
                           WrappedLabel("Shows step-by-step how to create fractals and animations.", this));
  FWorkspaceRadio = choice("WorkspaceRadio", "Learn more about the &workspace",
                           WrappedLabel("Introduces the workspace and the available tool windows.", this));
  // Preselected, so that pressing Enter at once just closes the window.
  FStartRadio->setChecked(true);
  text->addWidget(WrappedLabel("All help topics are also always accessible on the Help menu.", this));
  FShowCheck = new QCheckBox("&Show this window on startup", this);
  FShowCheck->setObjectName("ShowCheck");
  // Starts checked whatever the setting holds. ShowWelcome stores this state, so leaving the box
  // alone sets "StartupWelcome" to true.
  FShowCheck->setChecked(true);
  text->addWidget(FShowCheck);
  text->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  text->addWidget(buttons);
  // A wrapped label's height depends on its width, so the width is fixed before sizeHint is asked
  // for. This has to follow the creation of the last label; the picture and the heading do not
  // wrap and keep their own width.
  for (QLabel* label : findChildren<QLabel*>())
    if (label->wordWrap()) label->setFixedWidth(kWelcomeFormTextWidth);
  setFixedSize(sizeHint());
}

void ShowWelcome() {
  TWelcomeForm form;
  const int result = form.exec();
  if (UIConfigManager() != nullptr) UIConfigManager()->General().SetStartupWelcome(form.ShowCheck().isChecked());
  if (result != QDialog::Accepted || TMainForm::Instance() == nullptr) return;
  // The start choice has no entry: with it checked, the loop runs nothing and closing the window
  // was all there was to do. The strings name Help items, not radio captions, and are passed on
  // with their ampersands.
  const std::pair<const QRadioButton*, const char*> steps[] = {
      {&form.WhatsNewRadio(), "What's &New"}, {&form.TutorialsRadio(), "&Tutorials"}, {&form.WorkspaceRadio(), "&Workspace"}};
  for (const auto& [radio, item] : steps)
    if (radio->isChecked()) TMainForm::Instance()->RunHelpItem(item);
}

}  // namespace zt
