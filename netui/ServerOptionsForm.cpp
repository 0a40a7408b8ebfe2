/*
 * Implements the server's options dialog and the small dialog that adds an address filter to it.
 * The options dialog works on copies: LoadSettings fills the controls, FPort and FFilters from the
 * server configuration, the Update methods keep dependent controls in step, and SaveSettings
 * writes everything back when the dialog is accepted. Both dialogs check their input in done,
 * which keeps them open while something is wrong. Their form state goes separately through
 * LoadForm in the constructor and SaveForm in the destructor, so it is stored after Cancel too.
 */
#include "netui/ServerOptionsForm.h"

#include <QFileDialog>
#include <QLabel>
#include <QStyle>
#include <algorithm>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/ListControls.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/NetworkAddressFilterList.h"
#include "foundation/settings/ServerConfiguration.h"
#include "netui/ServerSettings.h"
#include "platform/SettingsStore.h"

namespace zt {
namespace {

constexpr std::int32_t kServerOptionsFormDefaultPort = TServerConfiguration::kDefaultPort;

// The popup help of the controls.
constexpr int kHelpPriority = 3400;
constexpr int kHelpLogEnabled = 3401;
constexpr int kHelpLogFile = 3402;
constexpr int kHelpLogBrowse = 3403;
constexpr int kServerOptionsFormHelpPort = 3404;
constexpr int kHelpPortDefault = 3405;
constexpr int kHelpFilterEnabled = 3406;
constexpr int kHelpFilterList = 3407;
constexpr int kHelpFilterAdd = 3408;
constexpr int kHelpFilterRemove = 3409;
constexpr int kHelpPasswordRequired = 3410;
constexpr int kServerOptionsFormHelpPassword = 3411;
constexpr int kHelpPasswordConfirm = 3412;
constexpr int kServerOptionsFormHelpOk = 3413;
constexpr int kServerOptionsFormHelpCancel = 3414;
constexpr int kHelpAddSingle = 3300;
constexpr int kHelpAddRange = 3301;
constexpr int kHelpFrom = 3302;
constexpr int kHelpTo = 3303;
constexpr int kHelpAddOk = 3304;
constexpr int kHelpAddCancel = 3305;

// The layouts at 96 DPI. Labels stand a little lower than their fields, on the text's line.
constexpr int kServerOptionsFormLabelOffset = 3;
constexpr int kServerOptionsFormFieldHeight = 21;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// The options dialog; page coordinates are inside the page.
constexpr QRect kPageControlRect(8, 8, 428, 322);
constexpr QRect kOptionsOkRect(280, 339, kButtonWidth, kButtonHeight);
// Six pixels after OK (280 + 75 + 6 = 361); its right edge, 361 + 75 = 436, lines up with that of
// the page control, 8 + 428.
constexpr QRect kOptionsCancelRect(361, 339, kButtonWidth, kButtonHeight);
constexpr QRect kPortInfoImageRect(10, 10, 16, 16);
constexpr QRect kPortInfoLabelRect(34, 8, 376, 30);
constexpr QRect kLoggingGroupRect(8, 44, 404, 82);
constexpr QRect kConnectionsGroupRect(8, 134, 404, 78);
constexpr QRect kCalculationsGroupRect(8, 220, 404, 56);
constexpr QRect kFilterGroupRect(8, 8, 404, 160);
constexpr QRect kPasswordsGroupRect(8, 176, 404, 106);
// Inside the groups.
constexpr int kGroupLabelLeft = 12;
// Labels end at 12 + 96 = 108, two pixels before the fields at 110.
constexpr int kGroupLabelWidth = 96;
constexpr int kGroupFieldLeft = 110;
constexpr QRect kLogEnabledRect(12, 20, 384, 17);
constexpr QRect kLogFileInputRect(110, 44, 202, kServerOptionsFormFieldHeight);
// One pixel higher than the field beside it because it is two pixels taller (23 against 21), which
// centres both on the same line.
constexpr QRect kLogBrowseRect(318, 43, kButtonWidth, kButtonHeight);
constexpr QRect kPortInputRect(110, 22, 60, kServerOptionsFormFieldHeight);
constexpr QRect kPortDefaultRect(12, 50, 384, 17);
constexpr QRect kPriorityInputRect(110, 22, 120, kServerOptionsFormFieldHeight);
constexpr QRect kFilterEnabledRect(12, 20, 384, 17);
constexpr QRect kFilterListRect(12, 44, 300, 104);
constexpr QRect kFilterAddRect(318, 44, kButtonWidth, kButtonHeight);
constexpr QRect kFilterRemoveRect(318, 73, kButtonWidth, kButtonHeight);
constexpr QRect kPasswordRequiredRect(12, 20, 384, 17);
constexpr QRect kPasswordInputRect(110, 46, 160, kServerOptionsFormFieldHeight);
constexpr QRect kPasswordConfirmInputRect(110, 74, 160, kServerOptionsFormFieldHeight);

// The filter dialog.
constexpr QRect kAddSingleRect(12, 10, 220, 17);
constexpr QRect kAddRangeRect(12, 30, 220, 17);
constexpr int kAddressLabelLeft = 12;
constexpr int kAddressLabelWidth = 60;
constexpr int kAddressInputLeft = 76;
constexpr int kAddressInputWidth = 150;
constexpr int kFromTop = 56;
// The first row's top and height plus a gap of five: 56 + 21 + 5 = 82.
constexpr int kToTop = 82;
// The buttons stand at the top right, beside the radio buttons, so that the single-address mode's lower client
// area holds them too.
constexpr QRect kAddOkRect(240, 8, kButtonWidth, kButtonHeight);
constexpr QRect kAddCancelRect(240, 37, kButtonWidth, kButtonHeight);

// The owner supplies only the DPI scale. The rectangle itself is relative to the control's parent,
// so callers pass the dialog as owner even for controls inside a group box.
void Place(QWidget& owner, QWidget* control, const QRect& r) { control->setGeometry(ScaleDpi(owner, r)); }

// The focus control has to exist already, which is why callers create each field before its label.
// Null is for text that belongs to no field.
TAdvLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, QWidget* focusControl) {
  auto* label = new TAdvLabel(parent);
  label->setObjectName(name);
  label->SetCaption(caption);
  label->SetFocusControl(focusControl);
  return label;
}

TAdvEdit* NewEdit(QWidget* parent, const char* name, int helpContext, bool password = false) {
  auto* edit = new TAdvEdit(parent);
  edit->setObjectName(name);
  SetHelpContext(*edit, helpContext);
  // The style's mask stands for each character; a password cannot be copied out.
  if (password) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

TAdvCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption, int helpContext) {
  auto* check = new TAdvCheckBox(caption, parent);
  check->setObjectName(name);
  SetHelpContext(*check, helpContext);
  return check;
}

TAdvButton* NewButton(QWidget* parent, const char* name, const QString& caption, int helpContext) {
  auto* button = new TAdvButton(caption, parent);
  button->setObjectName(name);
  button->SetHelpContext(helpContext);
  return button;
}

TAdvGroupBox* NewGroup(QWidget* parent, const char* name, const QString& title) {
  auto* group = new TAdvGroupBox(title, parent);
  group->setObjectName(name);
  return group;
}

// The focus is set after the message call, so that the user lands in the field to correct; null
// leaves the focus alone.
void Warn(const std::string& message, QWidget* focus) {
  AdvMessageDlg(message, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  if (focus != nullptr) focus->setFocus();
}

}  // namespace

// ---- TServerAddFilterForm ----

TServerAddFilterForm::TServerAddFilterForm(QWidget* parent)
    : QDialog(parent), FFilter(std::make_unique<TNetworkAddressFilter>()) {
  setObjectName("ServerAddFilterForm");
  setWindowTitle("Add Addresses");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  CreateControls();
  // The controls must exist by now, since Serialize reads and sets them. UpdateAddressControls has
  // to follow, because restoring the radio buttons by setChecked does not emit clicked.
  LoadForm(*this);
  UpdateAddressControls();
  FFromInput->setFocus();
}

// The child controls are destroyed later, by the QWidget base, so Serialize can still read them
// here.
TServerAddFilterForm::~TServerAddFilterForm() { SaveForm(*this); }

void TServerAddFilterForm::CreateControls() {
  FAddSingleRadio = new TAdvRadioButton("Add a &single address", this);
  FAddSingleRadio->setObjectName("AddSingleRadio");
  FAddSingleRadio->setChecked(true);
  SetHelpContext(*FAddSingleRadio, kHelpAddSingle);
  FAddRangeRadio = new TAdvRadioButton("Add a &range of addresses", this);
  FAddRangeRadio->setObjectName("AddRangeRadio");
  SetHelpContext(*FAddRangeRadio, kHelpAddRange);
  // The clicked signal comes from the user's action and not from setChecked, so code that changes
  // the mode itself must call UpdateAddressControls.
  for (TAdvRadioButton* radio : {FAddSingleRadio, FAddRangeRadio})
    connect(radio, &QRadioButton::clicked, this, [this] { UpdateAddressControls(); });
  FFromInput = NewEdit(this, "FromInput", kHelpFrom);
  FFromLabel = NewLabel(this, "FromLabel", "&From:", FFromInput);
  FToInput = NewEdit(this, "ToInput", kHelpTo);
  FToLabel = NewLabel(this, "ToLabel", "&To:", FToInput);
  FOkButton = NewButton(this, "OkButton", "OK", kHelpAddOk);
  FOkButton->setDefault(true);
  // QDialog::accept ends in the virtual done, so the check there runs before the dialog can close.
  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = NewButton(this, "CancelButton", "Cancel", kHelpAddCancel);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // setTabOrder puts its second widget behind its first, so each pair starts with the widget that
  // ended the pair before; keep the calls in this order.
  setTabOrder(FAddSingleRadio, FAddRangeRadio);
  setTabOrder(FAddRangeRadio, FFromInput);
  setTabOrder(FFromInput, FToInput);
  setTabOrder(FToInput, FOkButton);
  setTabOrder(FOkButton, FCancelButton);

  Place(*this, FAddSingleRadio, kAddSingleRect);
  Place(*this, FAddRangeRadio, kAddRangeRect);
  // The label starts three pixels lower and is three pixels shorter than its field, so both end on
  // the same line. For the first row the label has top 59 and height 18, the field top 56 and
  // height 21, and both end at 77.
  const auto row = [this](TAdvLabel* caption, TAdvEdit* field, int top) {
    Place(*this, caption, QRect(kAddressLabelLeft, top + kServerOptionsFormLabelOffset, kAddressLabelWidth, kServerOptionsFormFieldHeight - kServerOptionsFormLabelOffset));
    Place(*this, field, QRect(kAddressInputLeft, top, kAddressInputWidth, kServerOptionsFormFieldHeight));
  };
  row(FFromLabel, FFromInput, kFromTop);
  row(FToLabel, FToInput, kToTop);
  Place(*this, FOkButton, kAddOkRect);
  Place(*this, FCancelButton, kAddCancelRect);
}

// Switches between the two modes. In single mode the first field takes the caption for one
// address, the second row is hidden with its text kept, and the fixed window size shrinks to
// kSingleHeight. Switching back to the range therefore shows the earlier second address again.
void TServerAddFilterForm::UpdateAddressControls() {
  const bool single = FAddSingleRadio->isChecked();
  FFromLabel->SetCaption(single ? "&Address:" : "&From:");
  FToLabel->setVisible(!single);
  FToInput->setVisible(!single);
  setFixedSize(ScaleDpi(*this, kClientWidth), ScaleDpi(*this, single ? kSingleHeight : kRangeHeight));
}

// The same calls serve loading and saving: each passes the control's current value and puts the
// returned value back into the control. Checking one radio button unchecks the other, as both
// share a parent and are auto-exclusive.
void TServerAddFilterForm::Serialize(TStructuredSerializer& serializer) {
  const bool single = serializer.SerializeBool("SingleMode", FAddSingleRadio->isChecked(), true);
  (single ? FAddSingleRadio : FAddRangeRadio)->setChecked(true);
  FFromInput->setText(QString::fromStdString(serializer.SerializeString("FromAddress", FFromInput->text().toStdString())));
  FToInput->setText(QString::fromStdString(serializer.SerializeString("ToAddress", FToInput->text().toStdString())));
}

// Accepting passes both texts and the mode to CheckAddressFilter, together with FFilter, which the
// caller reads through Filter() afterwards. On a problem the method returns without calling
// QDialog::done, so the dialog stays open with the focus in the field at fault: field 0 is the
// first input, another number the second. Cancel skips the check.
void TServerAddFilterForm::done(int result) {
  if (result == QDialog::Accepted) {
    const std::optional<TFilterProblem> problem = CheckAddressFilter(
        FFromInput->text().toStdString(), FToInput->text().toStdString(), FAddRangeRadio->isChecked(), *FFilter);
    if (problem) {
      Warn(problem->Message, problem->Field == 0 ? FFromInput : FToInput);
      return;
    }
  }
  QDialog::done(result);
}

// ---- TServerOptionsForm ----

TServerOptionsForm::TServerOptionsForm(QWidget* parent)
    : QDialog(parent), FFilters(std::make_unique<TNetworkAddressFilterList>()), FPort(kServerOptionsFormDefaultPort) {
  setObjectName("ServerOptionsForm");
  setWindowTitle("Options");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  CreateControls();
  LoadForm(*this);
  // Filled by code, the check boxes emit no clicked signal, so the four updates below must run
  // after this. They also finish the loading: UpdatePortControls writes FPort into its field, and
  // UpdateFilterControls builds the visible list from FFilters.
  LoadSettings();
  UpdatePortControls();
  UpdateLogControls();
  UpdateFilterControls();
  UpdatePasswordControls();
}

// Stores the form's own state, such as the active page; the server's settings are written only by
// SaveSettings.
TServerOptionsForm::~TServerOptionsForm() { SaveForm(*this); }

void TServerOptionsForm::CreateControls() {
  FPageControl = new TAdvPageControl(this);
  FPageControl->setObjectName("PageControl");
  // Created without a parent, because addTab hands the page over to the tab control, which then
  // owns it.
  auto* general = new QWidget;
  general->setObjectName("GeneralPage");
  auto* security = new QWidget;
  security->setObjectName("SecurityPage");
  // The order of the tabs matters: SaveSettings turns to page 0 for a bad port and to page 1 for a
  // bad password, and the stored "ActivePage" is an index too.
  FPageControl->addTab(general, "General");
  FPageControl->addTab(security, "Security");
  CreateGeneralPage(*general);
  CreateSecurityPage(*security);
  FOkButton = NewButton(this, "OkButton", "OK", kServerOptionsFormHelpOk);
  FOkButton->setDefault(true);
  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = NewButton(this, "CancelButton", "Cancel", kServerOptionsFormHelpCancel);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  Place(*this, FPageControl, kPageControlRect);
  Place(*this, FOkButton, kOptionsOkRect);
  Place(*this, FCancelButton, kOptionsCancelRect);
  setFixedSize(ScaleDpi(*this, kClientWidth), ScaleDpi(*this, kClientHeight));
}

void TServerOptionsForm::CreateGeneralPage(QWidget& page) {
  FPortInfoImage = new QLabel(&page);
  FPortInfoImage->setObjectName("PortInfoImage");
  FPortInfoImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
  // Stretches the 16-pixel icon to the label's size, which Place has scaled for the screen's DPI.
  FPortInfoImage->setScaledContents(true);
  FPortInfoLabel =
      NewLabel(&page, "PortInfoLabel", "Changes will take effect the next time Zentrovarium Server is started.", nullptr);
  FPortInfoLabel->setWordWrap(true);
  Place(*this, FPortInfoImage, kPortInfoImageRect);
  Place(*this, FPortInfoLabel, kPortInfoLabelRect);

  TAdvGroupBox* logging = NewGroup(&page, "LoggingGroup", "Logging");
  FLogEnabledCheck = NewCheckBox(logging, "LogEnabledCheck", "Log &events to a file", kHelpLogEnabled);
  connect(FLogEnabledCheck, &QCheckBox::clicked, this, [this] { UpdateLogControls(); });
  FLogFileInput = NewEdit(logging, "LogFileInput", kHelpLogFile);
  FLogFileLabel = NewLabel(logging, "LogFileLabel", "Log file &name:", FLogFileInput);
  FLogBrowseButton = NewButton(logging, "LogBrowseButton", "&Browse...", kHelpLogBrowse);
  connect(FLogBrowseButton, &QPushButton::clicked, this, [this] { LogBrowseButtonClick(); });
  Place(*this, logging, kLoggingGroupRect);
  Place(*this, FLogEnabledCheck, kLogEnabledRect);
  Place(*this, FLogFileLabel,
        QRect(kGroupLabelLeft, kLogFileInputRect.y() + kServerOptionsFormLabelOffset, kGroupLabelWidth, kServerOptionsFormFieldHeight - kServerOptionsFormLabelOffset));
  Place(*this, FLogFileInput, kLogFileInputRect);
  Place(*this, FLogBrowseButton, kLogBrowseRect);

  TAdvGroupBox* connections = NewGroup(&page, "ConnectionsGroup", "Incoming connections");
  FPortInput = NewEdit(connections, "PortInput", kServerOptionsFormHelpPort);
  FPortLabel = NewLabel(connections, "PortLabel", "&Listen on port:", FPortInput);
  // Only the verdict is used here and the problem's text is dropped; SaveSettings repeats the
  // check and shows the message.
  FPortInput->OnValidate = [](TAdvEdit& sender, bool& isValid) {
    std::string problem;
    isValid = CheckServerPort(sender.text().toStdString(), problem).has_value();
  };
  // FPort follows the typing only while the text is a valid port; with an invalid text it keeps
  // the last valid one.
  FPortInput->OnInput = [this](TAdvEdit& sender) {
    std::string problem;
    if (const auto port = CheckServerPort(sender.text().toStdString(), problem)) FPort = *port;
  };
  FPortDefaultCheck = NewCheckBox(connections, "PortDefaultCheck", "Use &default port", kHelpPortDefault);
  // Connected to clicked, so the setChecked in LoadSettings does not run it and the constructor
  // has to.
  connect(FPortDefaultCheck, &QCheckBox::clicked, this, [this] { UpdatePortControls(); });
  Place(*this, connections, kConnectionsGroupRect);
  Place(*this, FPortLabel,
        QRect(kGroupLabelLeft, kPortInputRect.y() + kServerOptionsFormLabelOffset, kGroupLabelWidth, kServerOptionsFormFieldHeight - kServerOptionsFormLabelOffset));
  Place(*this, FPortInput, kPortInputRect);
  Place(*this, FPortDefaultCheck, kPortDefaultRect);

  TAdvGroupBox* calculations = NewGroup(&page, "CalculationsGroup", "Calculations");
  FPriorityInput = new TAdvComboBox(TComboBoxStyle::csDropDownList, calculations);
  FPriorityInput->setObjectName("PriorityInput");
  // An item's index is the priority's numeric value: LoadSettings casts the priority to an index
  // and SaveSettings casts it back. The names must therefore stay in the order of TThreadPriority,
  // without sorting or gaps.
  for (int i = 0; i < kServerPriorityCount; ++i) FPriorityInput->addItem(ServerPriorityName(i));
  SetHelpContext(*FPriorityInput, kHelpPriority);
  FPriorityLabel = NewLabel(calculations, "PriorityLabel", "&Thread Priority:", FPriorityInput);
  Place(*this, calculations, kCalculationsGroupRect);
  Place(*this, FPriorityLabel,
        QRect(kGroupLabelLeft, kPriorityInputRect.y() + kServerOptionsFormLabelOffset, kGroupLabelWidth, kServerOptionsFormFieldHeight - kServerOptionsFormLabelOffset));
  Place(*this, FPriorityInput, kPriorityInputRect);
}

void TServerOptionsForm::CreateSecurityPage(QWidget& page) {
  TAdvGroupBox* filtering = NewGroup(&page, "FilterGroup", "Address filtering");
  FFilterEnabledCheck = NewCheckBox(filtering, "FilterEnabledCheck",
                                    "&Only accept connections from the IP addresses listed below:", kHelpFilterEnabled);
  connect(FFilterEnabledCheck, &QCheckBox::clicked, this, [this] { UpdateFilterControls(); });
  FFilterList = new TAdvListBox(filtering);
  FFilterList->setObjectName("FilterList");
  SetHelpContext(*FFilterList, kHelpFilterList);
  FFilterAddButton = NewButton(filtering, "FilterAddButton", "&Add...", kHelpFilterAdd);
  connect(FFilterAddButton, &QPushButton::clicked, this, [this] { FilterAddButtonClick(); });
  FFilterRemoveButton = NewButton(filtering, "FilterRemoveButton", "Re&move", kHelpFilterRemove);
  connect(FFilterRemoveButton, &QPushButton::clicked, this, [this] { FilterRemoveButtonClick(); });
  Place(*this, filtering, kFilterGroupRect);
  Place(*this, FFilterEnabledCheck, kFilterEnabledRect);
  Place(*this, FFilterList, kFilterListRect);
  Place(*this, FFilterAddButton, kFilterAddRect);
  Place(*this, FFilterRemoveButton, kFilterRemoveRect);

  TAdvGroupBox* passwords = NewGroup(&page, "PasswordsGroup", "Passwords");
  FPasswordRequiredCheck = NewCheckBox(passwords, "PasswordRequiredCheck",
                                       "&Require a password to connect to this server", kHelpPasswordRequired);
  connect(FPasswordRequiredCheck, &QCheckBox::clicked, this, [this] { UpdatePasswordControls(); });
  FPasswordInput = NewEdit(passwords, "PasswordInput", kServerOptionsFormHelpPassword, true);
  FPasswordLabel = NewLabel(passwords, "PasswordLabel", "&Password:", FPasswordInput);
  FPasswordConfirmInput = NewEdit(passwords, "PasswordConfirmInput", kHelpPasswordConfirm, true);
  FPasswordConfirmLabel = NewLabel(passwords, "PasswordConfirmLabel", "&Confirm:", FPasswordConfirmInput);
  Place(*this, passwords, kPasswordsGroupRect);
  Place(*this, FPasswordRequiredCheck, kPasswordRequiredRect);
  // Takes the field's whole rectangle and derives the label from its top, e.g. 46 + 3 = 49 for the
  // password's label.
  const auto row = [this](TAdvLabel* caption, TAdvEdit* field, const QRect& r) {
    Place(*this, caption, QRect(kGroupLabelLeft, r.y() + kServerOptionsFormLabelOffset, kGroupLabelWidth, kServerOptionsFormFieldHeight - kServerOptionsFormLabelOffset));
    Place(*this, field, r);
  };
  row(FPasswordLabel, FPasswordInput, kPasswordInputRect);
  row(FPasswordConfirmLabel, FPasswordConfirmInput, kPasswordConfirmInputRect);
}

// Copies the server configuration into the dialog. Nothing is written back from here, so whatever
// the user changes afterwards stays in the controls, FPort and FFilters until SaveSettings.
void TServerOptionsForm::LoadSettings() {
  TServerConfiguration& server = ConfigManager()->Server();
  // Held until the method returns, so that the values read belong together even if another thread
  // changes the configuration under the same lock.
  const TLockGuard<TServerConfiguration> lock(server);
  FPriorityInput->setCurrentIndex(static_cast<int>(server.Priority()));
  FLogEnabledCheck->setChecked(server.LogEnabled());
  FLogFileInput->setText(QString::fromStdString(server.LogFileName()));
  FPort = server.Port();
  // The tick is derived from the port and not stored by itself: a port that equals the default
  // shows as "Use default port" the next time, even if it was typed by hand.
  FPortDefaultCheck->setChecked(FPort == kServerOptionsFormDefaultPort);
  FFilterEnabledCheck->setChecked(server.FilterEnabled());
  // A copy, so that adding and removing filters can still be cancelled.
  FFilters->Assign(server.Filters());
  FPasswordRequiredCheck->setChecked(server.PasswordRequired());
  FPasswordInput->setText(QString::fromStdString(server.Password()));
  // Both fields start with the same text, so a user who leaves them alone has a matching
  // confirmation.
  FPasswordConfirmInput->setText(FPasswordInput->text());
}

void TServerOptionsForm::Serialize(TStructuredSerializer& serializer) {
  const int page = serializer.SerializeInteger("ActivePage", FPageControl->currentIndex(), 0);
  // A stored index outside the existing pages is ignored and the current page stays. With two
  // pages, 0 and 1 are accepted, while -1 and 2 are not.
  if (page >= 0 && page < FPageControl->count()) FPageControl->setCurrentIndex(page);
}

// Ticking the box overwrites FPort with the default, so a custom port typed before is not
// remembered: unticking enables the field with the default port in it, ready to be changed.
void TServerOptionsForm::UpdatePortControls() {
  const bool useDefault = FPortDefaultCheck->isChecked();
  if (useDefault) FPort = kServerOptionsFormDefaultPort;
  FPortInput->AssignText(QString::number(FPort));
  FPortInput->setEnabled(!useDefault);
}

// Only enables or disables; the file name stays in the field and SaveSettings stores it even while
// logging is off.
void TServerOptionsForm::UpdateLogControls() {
  const bool enabled = FLogEnabledCheck->isChecked();
  for (QWidget* control : {static_cast<QWidget*>(FLogFileLabel), static_cast<QWidget*>(FLogFileInput),
                           static_cast<QWidget*>(FLogBrowseButton)})
    control->setEnabled(enabled);
}

// The texts stay in the disabled fields, so ticking the box again within the same dialog brings
// them back.
void TServerOptionsForm::UpdatePasswordControls() {
  const bool enabled = FPasswordRequiredCheck->isChecked();
  for (QWidget* control : {static_cast<QWidget*>(FPasswordLabel), static_cast<QWidget*>(FPasswordInput),
                           static_cast<QWidget*>(FPasswordConfirmLabel), static_cast<QWidget*>(FPasswordConfirmInput)})
    control->setEnabled(enabled);
}

// Rebuilds the visible list from FFilters, so that row i shows filter i; FilterRemoveButtonClick
// relies on that match. Call it after every change to FFilters as well as after the check box
// changes.
void TServerOptionsForm::UpdateFilterControls() {
  const bool enabled = FFilterEnabledCheck->isChecked();
  FFilterList->setEnabled(enabled);
  FFilterAddButton->setEnabled(enabled);
  FFilterRemoveButton->setEnabled(enabled && FFilters->Count() > 0);
  // Read before clear, which drops the current row.
  const int selected = FFilterList->currentRow();
  FFilterList->clear();
  for (int i = 0; i < FFilters->Count(); ++i) FFilterList->addItem(QString::fromStdString(FFilters->GetFilter(i).Text()));
  // Keeps the selection near its old place. With three filters and row 2 removed, two remain and 2
  // is clamped to 1; with no earlier selection, -1 becomes 0. The count is tested first because
  // clamp needs an upper bound not below the lower one, and an empty list would give -1.
  if (FFilters->Count() > 0) FFilterList->setCurrentRow(std::clamp(selected, 0, FFilters->Count() - 1));
}

void TServerOptionsForm::LogBrowseButtonClick() {
  QFileDialog dialog(this, "Browse");
  dialog.setObjectName("LogSaveDialog");
  // The program's own dialog, the same on every desktop; a log is appended to, so no overwrite question.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({"Log files (*.log)", "All files (*)"});
  // Qt appends this to a name typed without an extension, so "server" becomes "server.log".
  dialog.setDefaultSuffix("log");
  dialog.selectFile(FLogFileInput->text());
  // Cancelling leaves the file name as it was.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  FLogFileInput->SetText(dialog.selectedFiles().first());
}

void TServerOptionsForm::FilterAddButtonClick() {
  {
    // The inner block destroys the dialog, and thereby saves its form state, before the list is
    // rebuilt. The filter belongs to the dialog, so it has to be assigned to the list's own entry
    // while the dialog still exists.
    TServerAddFilterForm form(this);
    if (form.exec() == QDialog::Accepted) FFilters->Add().Assign(form.Filter());
  }
  UpdateFilterControls();
  // Moves the selection to the last row; an empty list gives -1, which is Qt's value for no
  // current row.
  FFilterList->setCurrentRow(FFilterList->count() - 1);
}

void TServerOptionsForm::FilterRemoveButtonClick() {
  const int selected = FFilterList->currentRow();
  // currentRow is -1 when nothing is selected, hence the lower bound.
  if (selected >= 0 && selected < FFilters->Count()) FFilters->Delete(selected);
  // Selects the filter that moved up into the removed one's row, or the new last one, and disables
  // the button once the list is empty.
  UpdateFilterControls();
}

// The OK button arrives here through accept. When SaveSettings refuses, QDialog::done is not
// called and the dialog stays open with the user's entries; any other result closes it without
// saving.
void TServerOptionsForm::done(int result) {
  if (result == QDialog::Accepted && !SaveSettings()) return;
  QDialog::done(result);
}

// Checks the passwords and the port before anything is written, so input that is refused leaves
// the settings untouched. Returns false after a warning has been shown, which makes done keep the
// dialog open.
bool TServerOptionsForm::SaveSettings() {
  const bool passwordRequired = FPasswordRequiredCheck->isChecked();
  const std::string password = FPasswordInput->text().toStdString();
  if (const std::string problem =
          CheckServerPasswords(passwordRequired, password, FPasswordConfirmInput->text().toStdString());
      !problem.empty()) {
    // The page must be turned first, since a field on a hidden page cannot take the focus visibly.
    FPageControl->setCurrentIndex(1);
    Warn(problem, FPasswordInput);
    return false;
  }
  // The field's own check may not have run on text typed just before OK.
  if (!FPortDefaultCheck->isChecked()) {
    std::string problem;
    const std::optional<std::int32_t> port = CheckServerPort(FPortInput->text().toStdString(), problem);
    if (!port) {
      FPageControl->setCurrentIndex(0);
      Warn(problem, FPortInput);
      return false;
    }
    // Skipped when the default port is ticked: FPort then already holds the default, set by
    // UpdatePortControls or found equal to it by LoadSettings.
    FPort = *port;
  }
  try {
    ChangeServerSettings([&](TServerConfiguration& server) {
      // currentIndex is -1 when no item is selected, and max turns that into the first priority
      // instead of casting a negative number.
      server.SetPriority(static_cast<TThreadPriority>(std::max(FPriorityInput->currentIndex(), 0)));
      server.SetLogEnabled(FLogEnabledCheck->isChecked());
      server.SetLogFileName(FLogFileInput->text().toStdString());
      server.SetPort(FPort);
      server.SetFilterEnabled(FFilterEnabledCheck->isChecked());
      // Replaces the server's filters with the edited copy, which carries over removals as well as
      // additions. The list is stored even while filtering is switched off.
      server.Filters().Assign(*FFilters);
      server.SetPasswordRequired(passwordRequired);
      // Without the requirement the stored password stays, so that requiring one again brings it back.
      if (passwordRequired) server.SetPassword(password);
    });
  } catch (const platform::ESettingsStoreError& e) {
    // There is no field to correct here, so the focus stays. Returning false leaves the dialog
    // open, and the user can try again or cancel.
    Warn(std::string("Cannot save the settings: ") + e.what(), nullptr);
    return false;
  }
  return true;
}

}  // namespace zt
