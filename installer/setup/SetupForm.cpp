/*
 * Drives the setup wizard: a fixed-size window whose pages gather the user's choices in the state
 * of a TSetupInstaller, and whose copy page runs the installation. The constructor loads the
 * model, builds the pages, fills them from the configuration and shows the first one, in that
 * order. Next goes through ValidatePage, which stores the page's input and may refuse, and then
 * NextShownPage skips the pages the configuration leaves out. The installation runs on the main
 * thread, so progress is painted directly. Cancel, Escape and the window's close button meet in
 * closeEvent, where FClosing decides whether to ask.
 */
#include "installer/setup/SetupForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

#include "controls/MessageDialogs.h"
#include "controls/PainterCanvas.h"
#include "controls/settings/QtFonts.h"
#include "controls/widgets/SmallControls.h"
#include "foundation/images/HalftoneJPEGImage.h"
#include "foundation/files/Paths.h"
#include "installer/InstallPaths.h"
#include "installer/Uninstaller.h"
#include "installer/setup/ProgramStart.h"
#include "platform/AsciiCase.h"

namespace zt::setup {

// The setup picture, drawn stretched over the whole control with the smooth filter.
class TSetupPicture : public QWidget {
 public:
  explicit TSetupPicture(QWidget* parent) : QWidget(parent) {}
  // Asks for no repaint, so it belongs before the form is first shown; FillPages calls it from the
  // constructor and catches what it throws.
  void Load(TStream& stream) { FImage.LoadFromStream(stream); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    TPainterCanvas canvas(painter);
    FImage.Draw(canvas, {0, 0, width(), height()});
  }

 private:
  THalftoneJPEGImage FImage;
};

namespace {

// Sizes at 96 DPI.
constexpr int kClientWidth = 512;
constexpr int kClientHeight = 370;
// Of the width of 512, the outer margins take 16, this panel 166 and the gap beside it 8, which
// leaves at most 322 for the pages.
constexpr int kPanelWidth = 166;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 80;
// From this density on the picture made for twice the size is shown.
constexpr int kDoubleSizePictureDpi = 144;

constexpr const char* kSetupPicture = "Setup.jpg";
constexpr const char* kSetupPicture2x = "Setup@2x.jpg";

// Texts with $ symbols must go through ExpandTextSymbols and texts with %s through WithPath before
// they are shown; the others are shown as they stand.
constexpr const char* kNoItemSelected = "You need to install at least one item.";
constexpr const char* kEnterName = "Please enter your name first.";
constexpr const char* kInvalidFolder = "Could not create the folder '%s'.\nPlease specify a valid name.";
constexpr const char* kOverwriteOtherMajor =
    "It is recommended to install this new version of $ProductName\ninto a new folder to preserve your currently "
    "installed copy.\n\nAre you sure you want to overwrite your existing copy?";
constexpr const char* kOtherFolderSameMajor =
    "It is recommended to install this new version of $ProductName\ninto the same folder as your existing copy. This "
    "will ensure\nthat your currently installed version is upgraded properly.\n\nAre you sure you want to install it "
    "to a different folder?";
constexpr const char* kCancelQuestion =
    "$FullProductName has not been fully installed yet.\nAre you sure you want to cancel $ProductName Setup?";
constexpr const char* kRemoveInstalledQuestion = "Remove the files installed so far?";
constexpr const char* kReadmeForRoot = "Please read '%s' for additional information.";
constexpr const char* kDestBrowseTitle = "Select the folder in which $ProductName will be installed:";
constexpr const char* kVstBrowseTitle = "Select the VST plug-in folder on your computer:";
constexpr const char* kPhotoshopBrowseTitle = "Select the Adobe Photoshop plug-ins folder on your computer:";

// Reads the text as UTF-8, which is what toStdString gives back when the inputs are read.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Puts the path in place of the first "%s" by plain replacement, so a percent sign in the path
// stays as it is. The pattern must contain "%s": otherwise find gives npos and replace throws
// std::out_of_range.
std::string WithPath(const char* pattern, const std::string& path) {
  std::string text = pattern;
  text.replace(text.find("%s"), 2, path);
  return text;
}

void ShowError(const std::exception& error) {
  AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Any answer but Yes counts as No, including a dialog closed without a choice.
bool AskYesNo(const std::string& question) {
  return AdvMessageDlg(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
}

// The label is made without a parent; it gets one from the layout, once that belongs to a widget.
// The same holds for AddCheck.
QLabel* AddLabel(QVBoxLayout* layout, const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setWordWrap(true);
  layout->addWidget(label);
  return label;
}

QCheckBox* AddCheck(QVBoxLayout* layout, const QString& text, const char* name) {
  auto* check = new QCheckBox(text);
  check->setObjectName(name);
  layout->addWidget(check);
  return check;
}

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent = nullptr) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

// A folder input with its label above and its Browse button beside it.
QLineEdit* AddFolderRow(QVBoxLayout* layout, const QString& caption, const char* labelName, const char* inputName,
                        const char* buttonName, QLabel** label = nullptr, QPushButton** button = nullptr) {
  QLabel* folderLabel = AddLabel(layout, caption, labelName);
  auto* row = new QHBoxLayout;
  auto* input = new QLineEdit;
  input->setObjectName(inputName);
  // The buddy makes the "&" letter of the caption a shortcut that moves the focus into the input.
  folderLabel->setBuddy(input);
  QPushButton* browse = MakeButton("&Browse...", buttonName);
  row->addWidget(input, 1);
  row->addWidget(browse);
  layout->addLayout(row);
  // The label and the button are handed out only on request, for callers that enable, rename or
  // connect them later.
  if (label != nullptr) *label = folderLabel;
  if (button != nullptr) *button = browse;
  return input;
}

}  // namespace

// The effective user counts, so a program started through sudo is root here.
bool IsEffectiveRoot() { return ::geteuid() == 0; }

TMainForm::TMainForm(std::string executable, std::function<bool()> isRoot) : FIsRoot(std::move(isRoot)) {
  setObjectName("MainForm");
  // CustomizeWindowHint drops the default decorations, so only the listed ones remain. There is no
  // maximize button, in keeping with the fixed size set below.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  try {
    FModel = std::make_unique<TSetupInstaller>(std::move(executable));
  } catch (const std::exception& error) {
    ShowError(error);
    // Without a model no page exists. Terminate sets FClosing before it closes, which keeps
    // closeEvent away from the cancel question, as that would use the null FModel.
    Terminate(1);
    return;
  }
  ApplyUIFont(*this);
  setFixedSize(ScaleDpi(*this, kClientWidth), ScaleDpi(*this, kClientHeight));
  // FillPages needs the widgets made by CreatePages, and ShowPage needs the FInstallPage that
  // FillPages works out, so these three calls keep their order.
  CreatePages();
  FillPages();
  ShowPage(spWelcome);
}

TMainForm::~TMainForm() = default;

QString TMainForm::Expand(const std::string& text) const { return Q(FModel->ExpandTextSymbols(text)); }

// Appends a page with a bold heading to the notebook and points layout at the new page's layout.
// ShowPage passes the page constants straight to setCurrentIndex, so pages must be added in the
// numeric order of those constants.
QWidget* TMainForm::AddPage(QVBoxLayout*& layout, const QString& heading, QLabel** headingLabel) {
  auto* page = new QWidget;
  layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  QLabel* label = AddLabel(layout, heading, "HeadingLabel");
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  layout->addSpacing(ScaleDpi(*this, kMargin));
  if (headingLabel != nullptr) *headingLabel = label;
  FNotebook->addWidget(page);
  return page;
}

// Builds the widgets and connects the buttons. Texts that depend on the configuration stay empty
// here and are set by FillPages.
void TMainForm::CreatePages() {
  const int margin = ScaleDpi(*this, kMargin);
  auto* frame = new QHBoxLayout;
  auto* panel = new QFrame;
  panel->setObjectName("Panel");
  panel->setFrameStyle(QFrame::Box | QFrame::Plain);
  panel->setFixedWidth(ScaleDpi(*this, kPanelWidth));
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(2, 2, 2, 2);
  FPicture = new TSetupPicture(panel);
  FPicture->setObjectName("Image");
  panelLayout->addWidget(FPicture);
  frame->addWidget(panel);
  FNotebook = new QStackedWidget;
  FNotebook->setObjectName("Notebook");
  frame->addSpacing(margin);
  frame->addWidget(FNotebook, 1);

  // Moves on to the new page with each AddPage, so a control lands on the page added last before
  // it. No connected lambda may capture it by reference, as it ends with this method.
  QVBoxLayout* l = nullptr;
  FPages[spWelcome] = AddPage(l, "", &FWelcomeHeadingLabel);
  FWelcomeDescriptionLabel = AddLabel(l, "", "WelcomeDescriptionLabel");
  l->addStretch(1);
  FWelcomeStepLabel = AddLabel(l, "Click the Next button to continue.", "WelcomeStepLabel");

  FPages[spLicense] = AddPage(l, "License Agreement");
  FLicenseMemo = new QPlainTextEdit;
  FLicenseMemo->setObjectName("LicenseMemo");
  FLicenseMemo->setReadOnly(true);
  FLicenseMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Gives the read-only text the background of a button in place of that of an input field.
  QPalette buttonFace = FLicenseMemo->palette();
  buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
  FLicenseMemo->setPalette(buttonFace);
  l->addWidget(FLicenseMemo, 1);
  AddLabel(l, "Do you accept this license agreement? If you choose No, Setup will close.", "LicenseStepLabel");

  FPages[spBundleItems] = AddPage(l, "", &FBundleHeadingLabel);
  FBundleDescriptionLabel = AddLabel(l, "", "BundleDescriptionLabel");
  FBundleList = new QListWidget;
  FBundleList->setObjectName("BundleList");
  l->addWidget(FBundleList, 1);
  auto* selectRow = new QHBoxLayout;
  FSelectAllButton = MakeButton("Select &All", "SelectAllButton");
  FSelectNoneButton = MakeButton("Select N&one", "SelectNoneButton");
  selectRow->addWidget(FSelectAllButton);
  selectRow->addWidget(FSelectNoneButton);
  selectRow->addStretch(1);
  l->addLayout(selectRow);
  connect(FSelectAllButton, &QPushButton::clicked, this, [this] { SelectButtonClick(true); });
  connect(FSelectNoneButton, &QPushButton::clicked, this, [this] { SelectButtonClick(false); });

  FPages[spVstPlugins] = AddPage(l, "", &FVstHeadingLabel);
  FVst2InstallCheck = AddCheck(l, "", "Vst2InstallCheck");
  FVst2DescriptionLabel = AddLabel(l, "", "Vst2DescriptionLabel");
  FVst2FolderInput = AddFolderRow(l, "", "Vst2FolderLabel", "Vst2FolderInput", "Vst2BrowseButton", &FVst2FolderLabel,
                                  &FVst2BrowseButton);
  l->addSpacing(margin);
  FVst3ListLabel = AddLabel(l, "", "Vst3ListLabel");
  FVst3InstallCheck = AddCheck(l, "", "Vst3InstallCheck");
  FVst3DescriptionLabel = AddLabel(l, "", "Vst3DescriptionLabel");
  l->addStretch(1);
  // The clicked signal comes from the user's clicks and not from setChecked, so code that sets the
  // box itself has to call the handler, as FillPages does.
  connect(FVst2InstallCheck, &QCheckBox::clicked, this, [this] { Vst2InstallCheckClick(); });
  connect(FVst2BrowseButton, &QPushButton::clicked, this, [this] { Browse(*FVst2FolderInput, kVstBrowseTitle); });

  FPages[spDigiPlugins] = AddPage(l, "Pro Tools Plug-In Installation");
  FDigiDescriptionLabel = AddLabel(l, "", "DigiDescriptionLabel");
  FRtasInstallCheck = AddCheck(l, "", "RtasInstallCheck");
  FRtasDescriptionLabel = AddLabel(l, "", "RtasDescriptionLabel");
  FAaxInstallCheck = AddCheck(l, "", "AaxInstallCheck");
  FAaxDescriptionLabel = AddLabel(l, "", "AaxDescriptionLabel");
  l->addStretch(1);

  FPages[spPhotoshopPlugin] = AddPage(l, "Adobe Photoshop Plug-in Installation");
  FPhotoshopInfoLabel = AddLabel(l, "", "PhotoshopInfoLabel");
  FPhotoshopInstallCheck = AddCheck(l, "", "PhotoshopInstallCheck");
  // Needed just for the connection below: this page's Browse button is not enabled or disabled
  // later, so it has no field.
  QPushButton* photoshopBrowse = nullptr;
  FPhotoshopFolderInput = AddFolderRow(l, "Adobe Photoshop plug-ins &folder:", "PhotoshopFolderLabel",
                                       "PhotoshopFolderInput", "PhotoshopBrowseButton", nullptr, &photoshopBrowse);
  l->addStretch(1);
  connect(photoshopBrowse, &QPushButton::clicked, this,
          [this] { Browse(*FPhotoshopFolderInput, kPhotoshopBrowseTitle); });

  FPages[spDest] = AddPage(l, "Destination Folder");
  FDestDescriptionLabel = AddLabel(l, "", "DestDescriptionLabel");
  AddLabel(l, "If you are unsure, it is recommended to use the default folder shown below.", "DestStepLabel");
  l->addSpacing(margin);
  QPushButton* destBrowse = nullptr;
  FDestFolderInput =
      AddFolderRow(l, "Destination &Folder:", "DestFolderLabel", "DestFolderInput", "DestBrowseButton", nullptr,
                   &destBrowse);
  l->addStretch(1);
  // The title is expanded when the button is clicked, as it contains $ProductName; the other two
  // browse titles have no symbols.
  connect(destBrowse, &QPushButton::clicked, this,
          [this] { Browse(*FDestFolderInput, FModel->ExpandTextSymbols(kDestBrowseTitle)); });

  FPages[spPersonalize] = AddPage(l, "Personalization");
  FNameInfoLabel = AddLabel(l, "", "NameInfoLabel");
  QLabel* nameLabel = AddLabel(l, "Your N&ame:", "NameLabel");
  FNameInput = new QLineEdit;
  FNameInput->setObjectName("NameInput");
  nameLabel->setBuddy(FNameInput);
  l->addWidget(FNameInput);
  l->addStretch(1);

  FPages[spIcon] = AddPage(l, "Create Shortcuts");
  FIconStartMenuLabel = AddLabel(l, "", "IconStartMenuLabel");
  FIconStartMenuCheck = AddCheck(l, "Create a shortcut in the &Start Menu", "IconStartMenuCheck");
  l->addSpacing(margin);
  FIconDesktopLabel = AddLabel(l, "", "IconDesktopLabel");
  FIconDesktopCheck = AddCheck(l, "Create a shortcut on the &desktop", "IconDesktopCheck");
  l->addSpacing(margin);
  FInstallLabel = AddLabel(l, "Click Install to start copying files.", "InstallLabel");
  l->addStretch(1);

  FPages[spCopy] = AddPage(l, "Copying Files");
  AddLabel(l, "Setup is now copying files to your computer.", "CopyDescriptionLabel");
  l->addSpacing(margin);
  FCopyStatusLabel = AddLabel(l, "", "CopyStatusLabel");
  FCopyProgressBar = new QProgressBar;
  FCopyProgressBar->setObjectName("CopyProgressBar");
  // The range matches the percentage that SetProgress passes on unchanged.
  FCopyProgressBar->setRange(0, 100);
  FCopyProgressBar->setValue(0);
  l->addWidget(FCopyProgressBar);
  l->addStretch(1);

  FPages[spReady] = AddPage(l, "Installation Completed");
  FReadyDescriptionLabel = AddLabel(l, "", "ReadyDescriptionLabel");
  l->addSpacing(margin);
  FReadyReadmeLabel = AddLabel(l, "Do you want to view Readme.txt now?", "ReadyReadmeLabel");
  FReadyReadmeCheck = AddCheck(l, "Show &Readme.txt", "ReadyReadmeCheck");
  l->addSpacing(margin);
  FReadyStartLabel = AddLabel(l, "", "ReadyStartLabel");
  FReadyStartCheck = AddCheck(l, "", "ReadyStartCheck");
  l->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FBackButton = MakeButton("< &Back", "BackButton");
  FNextButton = MakeButton("&Next >", "NextButton");
  FCancelButton = MakeButton("Cancel", "CancelButton");
  for (QPushButton* button : {FBackButton, FNextButton, FCancelButton}) {
    button->setMinimumWidth(ScaleDpi(*this, kButtonWidth));
    buttons->addWidget(button);
  }
  // The row holds the stretch at 0, Back at 1, Next at 2 and Cancel at 3, so inserting at 3 sets
  // Cancel apart from the other two.
  buttons->insertSpacing(3, margin);
  // Enter presses Next unless another button has the focus.
  FNextButton->setDefault(true);
  connect(FBackButton, &QPushButton::clicked, this, [this] { BackButtonClick(); });
  connect(FNextButton, &QPushButton::clicked, this, [this] { NextButtonClick(); });
  connect(FCancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });

  auto* form = new QVBoxLayout(this);
  form->setContentsMargins(margin, margin, margin, margin);
  // Until here the panel, the notebook and the buttons had no parent; adding their layouts to the
  // form's own layout makes them its children. The stretch of 1 gives the spare height to the
  // pages.
  form->addLayout(frame, 1);
  auto* rule = new QFrame;
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  form->addWidget(rule);
  form->addLayout(buttons);
}

// Runs once, from the constructor: it copies the configuration and the detected state into the
// controls. The way back, from the controls to the state, is ValidatePage, apart from the VST 2
// choice, which its click handler stores at once.
void TMainForm::FillPages() {
  TSetupInstaller& m = *FModel;
  const TSetupConfiguration& c = m.Configuration();
  TSetupState& s = m.State();

  const QString caption = Expand("$ProductName Setup$BitSuffix");
  setWindowTitle(caption);
  QApplication::setApplicationDisplayName(caption);
  // Logical density times pixel ratio: 96 at a ratio of 2 gives 192 and takes the large picture,
  // 96 at 1.25 gives 120 and keeps the small one. Without a screen 96 is assumed.
  const qreal density = screen() != nullptr ? screen()->logicalDotsPerInch() * screen()->devicePixelRatio() : 96;
  try {
    // A bundle without the picture, or with one that cannot be read, leaves the panel empty.
    const auto picture = density >= kDoubleSizePictureDpi ? m.GetSetupFile(kSetupPicture2x, kSetupPicture)
                                                          : m.GetSetupFile(kSetupPicture);
    FPicture->Load(*picture);
  } catch (const std::exception&) {
  }

  FWelcomeHeadingLabel->setText(Expand("Welcome to $ProductName Setup"));
  FWelcomeDescriptionLabel->setText(Expand("This program will install $FullProductName on your computer."));
  // The configured text goes in front of the step text already in the label, so running this twice
  // would show it twice.
  if (!c.WelcomeWin64.empty())
    FWelcomeStepLabel->setText(Q(c.WelcomeWin64) + "\n\n" + FWelcomeStepLabel->text());

  FLicenseMemo->setPlainText(Q(c.AgreementText));
  FLicenseMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  FBundleHeadingLabel->setText(Expand("$BundleSelectHeading"));
  FBundleDescriptionLabel->setText(Expand("$BundleSelectDescription"));
  // Row i stands for bundle item i. ValidatePage reads the check marks back by the same index, so
  // the list must not be sorted or filtered.
  for (int index = 0; index < m.BundleItemCount(); ++index) {
    // Constructing the line with the list as its parent also appends it and gives the list
    // ownership.
    auto* line = new QListWidgetItem(Q(m.BundleItem(index).DisplayName), FBundleList);
    line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
    line->setCheckState(m.BundleItem(index).Selected ? Qt::Checked : Qt::Unchecked);
  }

  // The plug-in texts expand their own symbols first.
  const auto expandPlugIn = [&](std::string text) {
    // A value may itself contain a symbol of the model, which is why Expand comes last. For a
    // bundle, "Install the VST &3 $PluginDescription" first becomes "Install the VST &3 plug-ins
    // for $ProductName", and then the product name is filled in.
    const std::pair<std::string_view, std::string_view> symbols[] = {
        {"$PluginDescription", c.IsBundle ? "plug-ins for $ProductName" : "plug-in version of $ProductName"},
        {"$ProToolsFormats", c.Is64Bit ? "AAX" : "RTAS and AAX"},
        {"$AaxInfo", c.Is64Bit
                         ? "The 64-bit AAX format replaces RTAS and is supported starting from Pro Tools 11."
                         : "The 32-bit AAX format replaces RTAS and requires Pro Tools 10.3.5 or later."}};
    // The search starts again at the front after each replacement, so a value must not contain its
    // own symbol or the loop would not end.
    for (const auto& [symbol, value] : symbols)
      for (std::size_t pos; (pos = text.find(symbol)) != std::string::npos;) text.replace(pos, symbol.size(), value);
    return Expand(text);
  };
  FDigiDescriptionLabel->setText(
      expandPlugIn("Please select whether to install the $ProToolsFormats $PluginDescription for Pro Tools."));
  // The hidden box is left unchecked, the default of a QCheckBox, so ValidatePage stores false for
  // InstallRtas on a 64-bit setup.
  if (c.Is64Bit) {
    FRtasInstallCheck->hide();
    FRtasDescriptionLabel->hide();
  } else {
    FRtasInstallCheck->setText(expandPlugIn("&Install the RTAS $PluginDescription"));
    FRtasDescriptionLabel->setText(
        expandPlugIn("This installs the RTAS $PluginDescription to the common RTAS plug-ins folder on your computer. "
                     "The RTAS format is supported by Pro Tools 10 and earlier versions."));
    FRtasInstallCheck->setChecked(s.InstallRtas);
  }
  FAaxInstallCheck->setText(expandPlugIn("&Install the AAX $PluginDescription"));
  FAaxDescriptionLabel->setText(expandPlugIn(
      "This installs the AAX $PluginDescription to the common AAX plug-ins folder on your computer. $AaxInfo"));
  FAaxInstallCheck->setChecked(s.InstallAax);

  FVstHeadingLabel->setText(Expand("VST Plug-In Installation$BitSuffix"));
  FVst2DescriptionLabel->setText(expandPlugIn(
      "The VST 2 $PluginDescription needs to be installed in the plug-in folder for your VST host. Use the Browse "
      "button to select the proper VST 2 plug-in folder on your computer."));
  FVst2InstallCheck->setText(expandPlugIn("&Install the VST 2 $PluginDescription"));
  FVst2InstallCheck->setChecked(s.InstallVst2);
  // setChecked does not emit clicked, so the folder controls are brought in line with the box by
  // hand.
  Vst2InstallCheckClick();
  FVst2FolderLabel->setText(Expand("VST 2 Plug-In &Folder$BitSuffix:"));
  FVst2FolderInput->setText(Q(s.Vst2PluginFolder));
  FVst3DescriptionLabel->setText(expandPlugIn(
      "This will install the VST 3 $PluginDescription in the common VST 3 plug-in folder on your computer. (VST 3 is "
      "a newer version of VST that requires a VST 3 host.)"));
  FVst3InstallCheck->setText(expandPlugIn("Install the VST &3 $PluginDescription"));
  FVst3InstallCheck->setChecked(s.InstallVst3);
  // Hiding the box does not change its check mark, so ValidatePage hands the state's InstallVst3
  // back unchanged when the box is not offered.
  FVst3InstallCheck->setVisible(s.Vst3Available);
  FVst3DescriptionLabel->setVisible(s.Vst3Available);
  std::string list = "(Only for $List)";
  // The 5 is the length of "$List": with the items "A, B" the label reads "(Only for A, B)". With
  // no items the label is hidden below.
  list.replace(list.find("$List"), 5, s.Vst3ItemList);
  FVst3ListLabel->setText(Q(list));
  FVst3ListLabel->setVisible(s.Vst3Available && !s.Vst3ItemList.empty());

  FPhotoshopInfoLabel->setText(
      expandPlugIn("The Adobe Photoshop $PluginDescription needs to be installed in the Photoshop plug-ins folder. "
                   "Use the Browse button to select the plug-ins folder on your computer."));
  FPhotoshopInstallCheck->setText(expandPlugIn("&Install the Photoshop $PluginDescription"));
  FPhotoshopInstallCheck->setChecked(s.InstallPhotoshop);
  FPhotoshopFolderInput->setText(Q(s.PhotoshopPluginFolder));

  FDestDescriptionLabel->setText(Expand(
      "Setup needs to know where to install $InstallDescription. Please type a folder below, or use the Browse "
      "button to choose a folder."));
  FDestFolderInput->setText(Q(s.ProgramFolder));

  FNameInfoLabel->setText(Expand("Please enter your full name below to identify yourself. $PersonalizeInfo"));
  FNameInput->setText(Q(s.OwnerName));

  FIconStartMenuLabel->setText(
      Expand("Do you want Setup to create a shortcut to $InstallDescription in the Start Menu?"));
  FIconStartMenuCheck->setChecked(true);
  FIconDesktopLabel->setText(Expand("Do you want Setup to create a shortcut to $InstallDescription on the desktop?"));
  FIconDesktopCheck->setChecked(true);
  // The box stays checked even when it is hidden, so whoever reads it must also ask whether it is
  // visible, as ValidatePage does.
  FIconDesktopLabel->setVisible(c.AvailableShortcuts.Desktop);
  FIconDesktopCheck->setVisible(c.AvailableShortcuts.Desktop);

  // Without the shortcut page the Dest page starts the installation and says so.
  FInstallPage = NextShownPage(spCopy, -1);
  if (FInstallPage == spDest) {
    // The last item of this layout is the stretch. With 8 items it sits at 7, so the spacing goes
    // in at 7 and pushes it to 8; the count is then 9 and the label goes in at 8, again just
    // before the stretch. Inserting the label also takes it off the shortcut page, where
    // CreatePages put it.
    auto* dest = static_cast<QVBoxLayout*>(FPages[spDest]->layout());
    dest->insertSpacing(dest->count() - 1, ScaleDpi(*this, kMargin));
    dest->insertWidget(dest->count() - 1, FInstallLabel);
  }

  FReadyDescriptionLabel->setText(Q(c.CompleteMessage));
  FReadyReadmeCheck->setChecked(true);
  FReadyStartLabel->setText(Expand("Do you want to start $ProductName now?"));
  FReadyStartCheck->setText(Expand("&Start $ProductName"));
  FReadyStartCheck->setChecked(true);
  // Without a product path there is nothing to start, and the question is hidden. Finish relies on
  // this and does not test the path again.
  const bool startable = !m.ProductPath().empty();
  // Whatever runs as root starts nothing for the user: the readme is only named.
  if (FIsRoot()) {
    const std::string readme = m.ReadmePath();
    // The label that otherwise asks about the readme now tells where it is, as its check box is
    // hidden.
    FReadyReadmeLabel->setText(Q(WithPath(kReadmeForRoot, readme)));
    FReadyReadmeLabel->setVisible(!readme.empty());
    FReadyReadmeCheck->hide();
    FReadyStartLabel->hide();
    FReadyStartCheck->hide();
  } else {
    FReadyStartLabel->setVisible(startable);
    FReadyStartCheck->setVisible(startable);
  }
}

// Gives -1 while there is no notebook, which is the case when the constructor could not load the
// model.
int TMainForm::PageIndex() const { return FNotebook != nullptr ? FNotebook->currentIndex() : -1; }

// Tells whether the configuration includes a page. Pages without a case of their own are part of
// every setup, and so is any index out of range, which is what ends the search in NextShownPage.
bool TMainForm::IsPageShown(int index) const {
  const TSetupConfiguration& c = FModel->Configuration();
  switch (index) {
    case spBundleItems:
      return c.IsBundle;
    case spVstPlugins:
      return c.PageFlags.VstPluginFolder;
    case spDigiPlugins:
      return c.PageFlags.DigiPluginFolder;
    case spPhotoshopPlugin:
      return c.PageFlags.PhotoshopPluginFolder;
    case spPersonalize:
      return c.PageFlags.Personalization;
    case spIcon:
      return c.AvailableShortcuts.StartMenu || c.AvailableShortcuts.Desktop;
    default:
      return true;
  }
}

// Steps in the given direction, 1 or -1, at least once and until it meets a shown page. With the
// shortcut page left out, going forward from spPersonalize passes spIcon and gives spCopy. The
// result is not limited to existing pages: going back from 0 gives -1, which ShowPage ignores.
int TMainForm::NextShownPage(int index, int direction) const {
  do index += direction;
  while (!IsPageShown(index));
  return index;
}

// Switches the notebook and sets the buttons and the focus to match. An index out of range changes
// nothing. Asking for spCopy also runs the whole installation before this method returns.
void TMainForm::ShowPage(int index) {
  if (index < 0 || index >= kSetupPageCount) return;
  FNotebook->setCurrentIndex(index);
  FBackButton->setEnabled(index > 0);
  FBackButton->setVisible(index < spCopy);
  FNextButton->setVisible(index != spCopy);
  // Disabled while copying, which also stops Escape, since reject goes through CancelButtonClick.
  // On the last page the button is hidden but still enabled, so Escape closes the finished setup.
  FCancelButton->setEnabled(index != spCopy);
  FCancelButton->setVisible(index < spReady);
  FNextButton->setText(index == spLicense ? "&Yes" : index == spReady ? "&Finish" : "&Next >");
  FCancelButton->setText(index == spLicense ? "&No" : "Cancel");
  // Comes after the general caption, which it replaces on the last page before copying.
  if (index == FInstallPage) FNextButton->setText("&Install");

  QWidget* focus = FNextButton;
  if (index == spVstPlugins) focus = FVst2FolderInput;
  if (index == spPhotoshopPlugin) focus = FPhotoshopFolderInput;
  if (index == spDest) focus = FDestFolderInput;
  if (index == spPersonalize) focus = FNameInput;
  // An input that is switched off, such as the VST 2 folder while its box is unchecked, cannot
  // take the focus, so Next gets it.
  if (!focus->isEnabled() || focus->isHidden()) focus = FNextButton;
  focus->setFocus();

  // Must stay last: RunInstallation calls ShowPage again for spReady or closes the form, so when
  // it returns the page set up above is no longer the current one.
  if (index == spCopy) RunInstallation();
}

void TMainForm::RunInstallation() {
  // The page is painted before the installation holds the main thread.
  QCoreApplication::processEvents();
  // True asks for another attempt; Cancel, or closing the message, gives false.
  FModel->OnAskRetry = [](const std::string& message) {
    return AdvMessageDlg(message, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbCancel}) == mrRetry;
  };
  try {
    FModel->Install(*this);
  } catch (const std::exception& error) {
    // The error is shown before the question about removal, and Terminate comes after both. The
    // return keeps the form from moving on to the completed page.
    ShowError(error);
    OfferRemoval();
    Terminate(1);
    return;
  }
  ShowPage(spReady);
}

// A failed installation leaves what it made so far, with the uninstaller of exactly that.
void TMainForm::OfferRemoval() {
  const std::string uninstaller = FModel->UninstallerFileName();
  // An empty name means there is no uninstaller to run, so the user is not asked.
  if (uninstaller.empty() || !AskYesNo(kRemoveInstalledQuestion)) return;
  try {
    TUninstaller removal(uninstaller);
    // The constructor has already read the log from the uninstaller's file. Execute has to come
    // before WriteSelfDeleteBatch, which deletes that file and then the folders Execute deferred.
    removal.Execute();
    removal.WriteSelfDeleteBatch();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

void TMainForm::SetProgress(int percent) {
  FCopyProgressBar->setValue(percent);
  // repaint draws at once. An update would wait for the event loop, which does not run while the
  // installation holds the main thread.
  FCopyProgressBar->repaint();
}

void TMainForm::SetStatusText(const std::string& text) {
  FCopyStatusLabel->setText(Q(text));
  FCopyStatusLabel->repaint();
  // A local event loop keeps the text on screen for kStatusPauseMs and handles input meanwhile.
  // That cannot disturb the installation through the buttons, as on the copy page Back and Next
  // are hidden and Cancel is disabled, and CanClose refuses to close the window.
  QEventLoop pause;
  QTimer::singleShot(kStatusPauseMs, &pause, &QEventLoop::quit);
  pause.exec();
}

void TMainForm::BackButtonClick() {
  const int index = PageIndex();
  // The upper bound keeps the user from going back once copying has begun.
  if (index > 0 && index < spCopy) ShowPage(NextShownPage(index, -1));
}

void TMainForm::NextButtonClick() {
  const int index = PageIndex();
  if (FNextButton->isHidden()) return;
  // A page that refuses keeps the form where it is. ValidatePage also returns false after it has
  // closed the form itself, so no further page is shown then.
  if (ValidatePage(index)) ShowPage(NextShownPage(index, 1));
}

void TMainForm::CancelButtonClick() {
  // Does not ask here: close leads to closeEvent, which puts the question once.
  if (FCancelButton->isEnabled()) close();
}

// QDialog calls this for Escape. Sending it through Cancel gives the key the same question and the
// same block while copying.
void TMainForm::reject() { CancelButtonClick(); }

void TMainForm::closeEvent(QCloseEvent* event) {
  // FClosing is tested first, so a close that was agreed to, or forced by Terminate, neither asks
  // again nor touches the model.
  if (FClosing || CanClose()) {
    FClosing = true;
    // Not QDialog's own handling, which would reject and so ask again.
    event->accept();
  } else {
    event->ignore();
  }
}

// Closing is refused while copying, free once the installation is complete, and needs the user's
// consent on the pages before that.
bool TMainForm::CanClose() {
  switch (PageIndex()) {
    case spCopy:
      return false;
    case spReady:
      return true;
    default:
      return AskYesNo(FModel->ExpandTextSymbols(kCancelQuestion));
  }
}

void TMainForm::Terminate(int exitCode) {
  FTerminated = true;
  FExitCode = exitCode;
  // Must be set before close, or closeEvent would ask the user whether to cancel.
  FClosing = true;
  // Closing the last window ends the program's message loop.
  close();
}

// Warns when the folder cannot be created, so callers need only set the focus and stay on the
// page.
bool TMainForm::CheckFolder(const std::string& folder) const {
  if (CanCreateFolder(folder)) return true;
  AdvMessageDlg(WithPath(kInvalidFolder, folder), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  return false;
}

// Asks for consent when the folder does not suit an installed copy. Say version 3 is in /opt/p:
// installing another version 3 into /opt/q asks, as does version 4 into /opt/p, while version 3
// into /opt/p or version 4 into /opt/q passes without a question.
bool TMainForm::CheckDestination(const std::string& folder) const {
  if (!CheckFolder(folder)) return false;
  const TSetupState& s = FModel->State();
  // InstalledVersion is dereferenced below, so this test has to come first.
  if (!s.InstalledFound) return true;
  const std::string installed = IncludeTrailingPathDelimiterOrEmpty(s.InstalledLocation);
  // Both sides lose their trailing delimiter, so "/opt/p/" and "/opt/p" count as the same folder.
  const bool sameFolder = SameTextAscii(WithoutTrailingDelimiter(folder), WithoutTrailingDelimiter(installed));
  if (s.InstalledVersion->Major() != FModel->Installer().Version().Major())
    return !sameFolder || AskYesNo(FModel->ExpandTextSymbols(kOverwriteOtherMajor));
  return sameFolder || AskYesNo(FModel->ExpandTextSymbols(kOtherFolderSameMajor));
}

// Checks the page and copies its input into the model's state. False keeps the form on the page,
// or means that the form is already closing.
bool TMainForm::ValidatePage(int index) {
  TSetupState& s = FModel->State();
  const auto folderOf = [](const QLineEdit* input) { return input->text().trimmed().toStdString(); };
  switch (index) {
    case spWelcome:
      // An empty message means the rights suffice. Otherwise setup ends here with exit code 1,
      // before anything has been asked or copied.
      if (const std::string message = FModel->CheckRights(); !message.empty()) {
        AdvMessageDlg(message, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
        Terminate(1);
        return false;
      }
      return true;
    case spBundleItems: {
      bool any = false;
      for (int i = 0; i < FModel->BundleItemCount(); ++i) {
        // The loop does not stop at the first checked line, because the choice of each item has to
        // be stored.
        FModel->BundleItem(i).Selected = FBundleList->item(i)->checkState() == Qt::Checked;
        any = any || FModel->BundleItem(i).Selected;
      }
      if (!any) AdvMessageDlg(kNoItemSelected, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
      return any;
    }
    case spVstPlugins: {
      const std::string folder = folderOf(FVst2FolderInput);
      if (folder.empty()) s.InstallVst2 = false;
      if (s.InstallVst2) {
        if (!CheckFolder(IncludeTrailingPathDelimiterOrEmpty(folder))) {
          FVst2FolderInput->setFocus();
          return false;
        }
        // Stored after the check, so a refused folder does not replace the previous one in the
        // state.
        s.Vst2PluginFolder = IncludeTrailingPathDelimiterOrEmpty(folder);
      }
      s.InstallVst3 = FVst3InstallCheck->isChecked();
      return true;
    }
    case spDigiPlugins:
      s.InstallRtas = FRtasInstallCheck->isChecked();
      s.InstallAax = FAaxInstallCheck->isChecked();
      return true;
    case spPhotoshopPlugin: {
      const std::string folder = folderOf(FPhotoshopFolderInput);
      // An empty folder turns this plug-in off without a message, even when its box is checked.
      s.InstallPhotoshop = FPhotoshopInstallCheck->isChecked() && !folder.empty();
      if (s.InstallPhotoshop) {
        if (!CheckFolder(IncludeTrailingPathDelimiterOrEmpty(folder))) {
          FPhotoshopFolderInput->setFocus();
          return false;
        }
        s.PhotoshopPluginFolder = IncludeTrailingPathDelimiterOrEmpty(folder);
      }
      return true;
    }
    case spDest: {
      const std::string folder = folderOf(FDestFolderInput);
      if (folder.empty() || !CheckDestination(IncludeTrailingPathDelimiterOrEmpty(folder))) {
        FDestFolderInput->setFocus();
        return false;
      }
      // The model gets the trimmed text as typed; the trailing delimiter was added for the check
      // alone.
      FModel->SetProgramFolder(folder);
      return true;
    }
    case spPersonalize: {
      // Trimmed first, so a name made up of spaces is refused like an empty one.
      const std::string name = FNameInput->text().trimmed().toStdString();
      if (name.empty()) {
        AdvMessageDlg(kEnterName, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
        FNameInput->setFocus();
        return false;
      }
      s.OwnerName = name;
      return true;
    }
    case spIcon:
      // isVisible is true only while the page itself is on screen, so this has to run before the
      // form moves on, as NextButtonClick does.
      s.ShortcutChoice = {FIconStartMenuCheck->isChecked(),
                          FIconDesktopCheck->isVisible() && FIconDesktopCheck->isChecked()};
      return true;
    case spReady:
      Finish();
      // Finish has closed the form and no page follows, so Next must not advance.
      return false;
    default:
      return true;
  }
}

void TMainForm::Finish() {
  const TSetupInstaller& m = *FModel;
  try {
    // The boxes were checked before some of them were hidden, so the check mark alone does not
    // show that the user was asked. For root both are hidden, and nothing is started.
    if (FReadyReadmeCheck->isChecked() && !FReadyReadmeCheck->isHidden() && !m.ReadmePath().empty())
      OpenWithShell(m.ReadmePath());
    if (FReadyStartCheck->isChecked() && !FReadyStartCheck->isHidden())
      StartProgram(m.ProductPath(), m.State().ProgramFolder);
  } catch (const std::exception& error) {
    // Both starts share one try block: when the readme cannot be opened, the program is not
    // started either, but setup still closes.
    ShowError(error);
  }
  close();
}

void TMainForm::Browse(QLineEdit& input, const std::string& title) {
  // The dialog opens at the nearest folder of the input that exists already.
  QString start = input.text().trimmed();
  while (!start.isEmpty() && !QFileInfo(start).isDir()) {
    // Drops one folder per round: when just /opt exists, "/opt/new/app" becomes "/opt/new" and
    // then "/opt". cleanPath removes a trailing slash, which would otherwise cost a round. A path
    // that is its own parent ends the search with an empty start.
    const QString parent = QFileInfo(QDir::cleanPath(start)).path();
    start = parent == start ? QString() : parent;
  }
  const QString chosen = QFileDialog::getExistingDirectory(this, Q(title), start,
                                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // An empty result means the dialog was cancelled, and the typed text stays. A chosen folder
  // reaches the state later, when Next validates the page.
  if (!chosen.isEmpty()) input.setText(chosen);
}

// Enables the folder controls to match the box and writes the choice straight into the state,
// where ValidatePage looks for it instead of at the box.
void TMainForm::Vst2InstallCheckClick() {
  const bool checked = FVst2InstallCheck->isChecked();
  FVst2FolderLabel->setEnabled(checked);
  FVst2FolderInput->setEnabled(checked);
  FVst2BrowseButton->setEnabled(checked);
  FModel->State().InstallVst2 = checked;
}

// Changes just the check marks; the Selected flags of the bundle items follow when Next validates
// the page.
void TMainForm::SelectButtonClick(bool checked) {
  for (int i = 0; i < FBundleList->count(); ++i) FBundleList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace zt::setup
