/*
 * Shows a modal QMessageBox and turns the pressed button into a modal result. AdvMessageDlgEx
 * walks the button kinds in enumeration order, takes caption and result from kButtons, and notes
 * the result of each button it adds, to look up the clicked one afterwards. While the box runs,
 * OpenBox points to it, which is how ActivateOpenTaskDialog reaches it from elsewhere.
 */
#include "controls/MessageDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <map>

namespace zt {
namespace {

struct TButtonKind {
  const char* Caption;
  TModalResult Result;
};

// Indexed by the value of TMsgDlgBtn, so both must keep the same order: mbCancel is 3 and finds
// "Cancel" with mrCancel. Help yields mrNone, the same result as no button at all.
constexpr TButtonKind kButtons[kMsgDlgBtnCount] = {
    {"&Yes", mrYes},     {"&No", mrNo},         {"OK", mrOk},    {"Cancel", mrCancel},      {"&Abort", mrAbort},
    {"&Retry", mrRetry}, {"&Ignore", mrIgnore}, {"&All", mrAll}, {"N&o to All", mrNoToAll}, {"Yes to &All", mrYesToAll},
    {"&Help", mrNone},   {"&Close", mrClose},
};

QString Caption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return "Warning";
    case TMsgDlgType::mtError:
      return "Error";
    case TMsgDlgType::mtInformation:
      return "Information";
    case TMsgDlgType::mtConfirmation:
      return "Confirmation";
    case TMsgDlgType::mtCustom:
      break;
  }
  return QApplication::applicationDisplayName();
}

QMessageBox::Icon Icon(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
    // A confirmation shares the information icon; only its title differs.
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Information;
    case TMsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

QPointer<QMessageBox>& OpenBox() {
  static QPointer<QMessageBox> box;
  return box;
}

}  // namespace

TModalResult AdvMessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons) {
  return AdvMessageDlgEx(message, type, buttons, {});
}

TModalResult AdvMessageDlgEx(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
                             const std::vector<std::string>& captions) {
  QMessageBox box(Icon(type), Caption(type), QString::fromStdString(message), QMessageBox::NoButton,
                  QApplication::activeWindow());
  // The box owns the buttons; the map only uses their addresses as keys.
  std::map<const QAbstractButton*, TModalResult> results;
  std::size_t shown = 0;
  for (int kind = 0; kind < kMsgDlgBtnCount; ++kind) {
    const auto button = static_cast<TMsgDlgBtn>(kind);
    if (!buttons.Contains(button)) continue;
    // Captions are counted by buttons shown, not by kind. For No and Cancel with the single
    // caption "Discard", No (kind 1, shown 0) becomes "Discard", and Cancel (kind 3, shown 1)
    // keeps its standard caption.
    const QString caption = QString::fromStdString(shown < captions.size() ? captions[shown] : kButtons[kind].Caption);
    ++shown;
    // The action role keeps the buttons in the order they are added.
    QPushButton* added = box.addButton(caption, QMessageBox::ActionRole);
    results[added] = kButtons[kind].Result;
    // Without an escape button Escape would do nothing.
    if (button == TMsgDlgBtn::mbCancel) box.setEscapeButton(added);
  }
  // Declared after the box, so the pointer is cleared before the box is destroyed, also when an
  // exception leaves exec.
  struct TOpenBoxGuard {
    explicit TOpenBoxGuard(QMessageBox* box) { OpenBox() = box; }
    ~TOpenBoxGuard() { OpenBox() = nullptr; }
  } guard(&box);
  box.exec();
  // Escape counts as a click on the escape button and so gives mrCancel where Cancel is shown. A
  // null clicked button is not in the map and gives mrNone.
  const auto found = results.find(box.clickedButton());
  return found != results.end() ? found->second : mrNone;
}

void ActivateOpenTaskDialog() {
  if (QMessageBox* box = OpenBox()) {
    box->raise();
    box->activateWindow();
  }
}

}  // namespace zt
