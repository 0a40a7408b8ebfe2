/*
 * Shows a dialog that asks for host, password and port of a connection and hands them over only
 * once they pass its checks. The constructor builds the controls, places them, loads the stored
 * form state and then brings the port field into line with it. FPort holds the last valid port,
 * while FPortRejected remembers that the user's latest typing was not one. Both buttons end in
 * done, which keeps the dialog open when AcceptInput refuses.
 */
#include "netui/ConnectionForm.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "controls/widgets/AdvEdit.h"
#include "controls/HelpContexts.h"
#include "controls/settings/FormPlacement.h"
#include "controls/animation/IntegerText.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "network/NetworkMessages.h"

namespace zt {
namespace {

// The layout at 96 DPI.
constexpr QRect kImageRect(12, 12, 32, 32);
constexpr QRect kInfoRect(60, 14, 257, 35);
constexpr int kLabelLeft = 60;
constexpr int kLabelWidth = 78;
// The least room between a caption's text and its field.
constexpr int kLabelGap = 2;
// Equals the caption column plus its gap, 60 + 78 + 2, so the fields stay where they are designed
// as long as the captions fit.
constexpr int kFieldLeft = 140;
constexpr int kFieldWidth = 213;
constexpr int kFieldHeight = 21;
constexpr int kHostTop = 60;
constexpr int kPasswordTop = 86;
constexpr int kPortTop = 124;
// Labels stand a little lower than their fields, on the text's line.
constexpr int kLabelOffset = 3;
constexpr QRect kDefaultCheckRect(140, 150, 213, 17);
constexpr QRect kOkRect(198, 183, 75, 23);
// Ends at 278 + 75 = 353, the same right edge as the fields at 140 + 213.
constexpr QRect kCancelRect(278, 183, 75, 23);

// The popup help of the dialog's controls.
constexpr int kHelpHost = 2000;
constexpr int kHelpPassword = 2001;
constexpr int kHelpPort = 2003;
constexpr int kHelpDefaultPort = 2004;
constexpr int kHelpOk = 2005;
constexpr int kHelpCancel = 2006;

constexpr std::int32_t kDefaultPort = kNetworkDefaultPort;

// The dialog's picture: two computers joined by a cable, drawn at the screen's density.
QPixmap ConnectionPicture(qreal ratio) {
  // The pixmap has 32 * ratio device pixels a side, 64 at a ratio of 2. With the ratio set on it,
  // the drawing below keeps using coordinates from 0 to 32.
  QPixmap picture(QSize(32, 32) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 40, 60), screen(60, 130, 210), body(225, 225, 220);
  // Draws the case, the screen inside it and the foot below, all relative to the given top left
  // corner.
  const auto computer = [&](qreal x, qreal y) {
    p.setPen(QPen(ink, 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(x, y, 14, 11), 1.5, 1.5);
    p.setBrush(screen);
    p.drawRect(QRectF(x + 2, y + 2, 10, 7));
    p.setBrush(body);
    p.drawRect(QRectF(x + 4, y + 12, 6, 2));
  };
  computer(1.5, 2.5);
  computer(16.5, 16.5);
  p.setPen(QPen(QColor(230, 140, 30), 2));
  p.setBrush(Qt::NoBrush);
  // The cable starts just below the foot of the first computer, at its middle (1.5 + 7 = 8.5), and
  // runs down and right to the left edge of the second.
  p.drawPolyline(QPolygonF({QPointF(8.5, 17), QPointF(8.5, 24), QPointF(16, 24)}));
  return picture;
}

}  // namespace

std::optional<std::int32_t> ParsePortText(const std::string& text) {
  const std::optional<std::int32_t> value = ParseInt32Text(text);
  // Port 0 and anything above 65535 are refused like text that is not a number, so a returned
  // value is always from 1 to 65535.
  if (!value || *value < 1 || *value > 65535) return std::nullopt;
  return value;
}

TConnectionForm::TConnectionForm(QWidget* parent) : QDialog(parent), FPort(kDefaultPort) {
  setObjectName("ConnectionForm");
  setWindowTitle("Add Connection");
  CreateControls();
  LayOut();
  // Needs the controls to exist, and UpdatePortInput must follow: loading can change the port and
  // the box without touching the field's text or its enabled state.
  LoadForm(*this);
  UpdatePortInput();
  FHostInput->setFocus();
}

// The state is saved here while the fields still exist; Qt deletes child widgets only later, in
// the base class destructor.
TConnectionForm::~TConnectionForm() { SaveForm(*this); }

void TConnectionForm::CreateControls() {
  const auto label = [this](const char* name, const QString& caption) {
    auto* control = new TAdvLabel(this);
    control->setObjectName(name);
    control->SetCaption(caption);
    return control;
  };
  const auto edit = [this](const char* name, int helpContext) {
    auto* control = new TAdvEdit(this);
    control->setObjectName(name);
    SetHelpContext(*control, helpContext);
    return control;
  };
  FImage = new QLabel(this);
  FImage->setObjectName("Image");
  FImage->setPixmap(ConnectionPicture(devicePixelRatioF()));
  FInfoLabel = label("InfoLabel", "Creates or edits a connection to a computer running Zentrovarium Server.");
  FInfoLabel->setWordWrap(true);
  FHostLabel = label("HostLabel", "&Host Address:");
  FPasswordLabel = label("PasswordLabel", "&Password:");
  FPortLabel = label("PortLabel", "P&ort:");
  FHostInput = edit("HostInput", kHelpHost);
  FPasswordInput = edit("PasswordInput", kHelpPassword);
  FPasswordInput->setEchoMode(QLineEdit::Password);
  FPortInput = edit("PortInput", kHelpPort);
  // Uses the same parser as OK does, so the field and the dialog agree on what a valid port is.
  FPortInput->OnValidate = [](TAdvEdit& sender, bool& isValid) {
    isValid = ParsePortText(sender.text().toStdString()).has_value();
  };
  // Invalid text leaves FPort alone, so it keeps the last valid port.
  FPortInput->OnInput = [this](TAdvEdit& sender) {
    if (const auto port = ParsePortText(sender.text().toStdString())) FPort = *port;
  };
  // The field puts a rejected text back to the last port as the focus leaves it, which a click on OK does: OK
  // must still refuse what the user typed rather than connect to a port the user no longer sees.
  connect(FPortInput, &QLineEdit::textEdited, this,
          [this](const QString& text) { FPortRejected = !ParsePortText(text.toStdString()).has_value(); });
  FHostLabel->SetFocusControl(FHostInput);
  FPasswordLabel->SetFocusControl(FPasswordInput);
  FPortLabel->SetFocusControl(FPortInput);
  FDefaultCheck = new TAdvCheckBox("Use &default port", this);
  FDefaultCheck->setObjectName("DefaultCheck");
  FDefaultCheck->setChecked(true);
  SetHelpContext(*FDefaultCheck, kHelpDefaultPort);
  // clicked reports only the user's clicks, not setChecked, so code that sets the box has to call
  // UpdatePortInput itself.
  connect(FDefaultCheck, &QCheckBox::clicked, this, [this] { UpdatePortInput(); });
  FOkButton = new TAdvButton("OK", this);
  FOkButton->setObjectName("OkButton");
  FOkButton->setDefault(true);
  FOkButton->SetHelpContext(kHelpOk);
  // accept and reject both go through the virtual done, so the input check there also covers the
  // Enter key on the default button.
  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = new TAdvButton("Cancel", this);
  FCancelButton->setObjectName("CancelButton");
  FCancelButton->SetHelpContext(kHelpCancel);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Host, password, port, the box, OK, Cancel.
  setTabOrder(FHostInput, FPasswordInput);
  // Each call places its second widget after its first, so the chain has to be built from front to
  // back.
  setTabOrder(FPasswordInput, FPortInput);
  setTabOrder(FPortInput, FDefaultCheck);
  setTabOrder(FDefaultCheck, FOkButton);
  setTabOrder(FOkButton, FCancelButton);
}

void TConnectionForm::LayOut() {
  const auto place = [this](QWidget* control, const QRect& r) { control->setGeometry(ScaleDpi(*this, r)); };
  place(FImage, kImageRect);
  place(FInfoLabel, kInfoRect);
  // The captions keep their whole text in the program's font: what they need beyond the design's column moves
  // the fields, the box and the buttons right and widens the dialog by as much.
  const int captionWidth = std::max({ScaleDpi(*this, kLabelWidth), FHostLabel->sizeHint().width(),
                                     FPasswordLabel->sizeHint().width(), FPortLabel->sizeHint().width()});
  // At 96 DPI a caption 78 wide gives 62 + 78 - 140 = 0, and one 90 wide gives a shift of 12. The
  // maximum with 0 keeps the fields from ever moving left of the design.
  const int shift = std::max(0, ScaleDpi(*this, kLabelLeft + kLabelGap) + captionWidth - ScaleDpi(*this, kFieldLeft));
  const auto placeShifted = [&](QWidget* control, const QRect& r) {
    control->setGeometry(ScaleDpi(*this, r).translated(shift, 0));
  };
  const auto row = [&](TAdvLabel* caption, TAdvEdit* field, int top) {
    // The caption starts lower but is shorter by the same amount, so it ends level with its field:
    // for a top of 60 it runs from 63 to 81, as the field does.
    const QRect designed = ScaleDpi(*this, QRect(kLabelLeft, top + kLabelOffset, kLabelWidth, kFieldHeight - kLabelOffset));
    // The caption stays at its designed left edge and only grows; the field beside it moves.
    caption->setGeometry(designed.x(), designed.y(), captionWidth, designed.height());
    placeShifted(field, QRect(kFieldLeft, top, kFieldWidth, kFieldHeight));
  };
  row(FHostLabel, FHostInput, kHostTop);
  row(FPasswordLabel, FPasswordInput, kPasswordTop);
  row(FPortLabel, FPortInput, kPortTop);
  placeShifted(FDefaultCheck, kDefaultCheckRect);
  placeShifted(FOkButton, kOkRect);
  placeShifted(FCancelButton, kCancelRect);
  // The width grows by the same shift, so the margin to the right of the fields and buttons is
  // kept.
  setFixedSize(ScaleDpi(*this, kClientWidth) + shift, ScaleDpi(*this, kClientHeight));
}

void TConnectionForm::SetMode(TConnectionFormMode value) {
  // The mode also decides whether Serialize does anything, not just the title.
  if (value == FMode) return;
  FMode = value;
  setWindowTitle(value == TConnectionFormMode::cfEditConnection ? "Edit Connection" : "Add Connection");
}

void TConnectionForm::SetHost(const std::string& value) { FHostInput->setText(QString::fromStdString(value)); }

void TConnectionForm::SetPassword(const std::string& value) {
  FPasswordInput->setText(QString::fromStdString(value));
}

void TConnectionForm::SetPort(std::int32_t value) {
  FPort = value;
  // The box follows the value: the default port checks it, any other unchecks it. It must be set
  // before UpdatePortInput, which would otherwise replace the new port with the default while the
  // box is still checked.
  FDefaultCheck->setChecked(value == kDefaultPort);
  UpdatePortInput();
}

void TConnectionForm::UpdatePortInput() {
  const bool useDefault = FDefaultCheck->isChecked();
  // Checking the box overwrites the port for good: unchecking it later starts from the default,
  // not from the number typed before.
  if (useDefault) FPort = kDefaultPort;
  // The field is about to show a valid port again, so an earlier rejected text no longer counts.
  FPortRejected = false;
  FPortInput->AssignText(QString::number(FPort));
  FPortInput->setEnabled(!useDefault);
}

void TConnectionForm::Serialize(TStructuredSerializer& serializer) {
  // Only the mode for adding loads and stores these values; when editing, the fields keep what the
  // setters gave them, and the stored values stay as they are. The password is not among them.
  if (FMode != TConnectionFormMode::cfAddConnection) return;
  FHostInput->setText(
      QString::fromStdString(serializer.SerializeString("Host", FHostInput->text().toStdString())));
  // Changes only the member; the field shows the port after the next UpdatePortInput.
  FPort = serializer.SerializeInteger("Port", FPort, kDefaultPort);
  FDefaultCheck->setChecked(serializer.SerializeBool("DefaultPort", FDefaultCheck->isChecked(), true));
}

void TConnectionForm::done(int result) {
  // Returning without the base call leaves the dialog open. Cancel arrives with another result and
  // skips the check.
  if (result == QDialog::Accepted && !AcceptInput()) return;
  QDialog::done(result);
}

bool TConnectionForm::AcceptInput() {
  const std::string host = FHostInput->text().toStdString();
  // The host is checked only for being empty; whether it can be reached is not tested here.
  if (host.empty()) {
    AdvMessageDlg(kEnterHostMessage, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    FHostInput->setFocus();
    return false;
  }
  // The field's own check may not have run on text typed just before OK.
  const std::optional<std::int32_t> port = ParsePortText(FPortInput->text().toStdString());
  // Suppose the user types 70000 and clicks OK: the field falls back to the last valid port, so
  // the text parses, but the flag still tells of the refused typing. That fallback does not clear
  // it, because textEdited is sent only for the user's own edits. With the default port the field
  // is disabled and the flag is ignored.
  if (!port || (FPortRejected && FPortInput->isEnabled())) {
    // Said once: the field now shows the port that OK would take.
    FPortRejected = false;
    AdvMessageDlg(kEnterPortMessage, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    FPortInput->setFocus();
    return false;
  }
  // Reached only when both checks have passed, so a refused OK leaves the host and password
  // results unchanged.
  FHost = host;
  FPassword = FPasswordInput->text().toStdString();
  FPort = *port;
  return true;
}

}  // namespace zt
