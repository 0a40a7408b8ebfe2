/*
 * Builds the dialog around a one-column list without a header and fills it a row at a time. AddRow
 * stores a row's state twice, as a picture for the user and as a number that RowState reads back.
 * The saved placement is loaded as the constructor's last step and saved by the destructor, both
 * only while there is a configuration manager.
 */
#include "editor/messages/LoadWarningsForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QVBoxLayout>

#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/ListControls.h"
#include "controls/settings/UIConfigManager.h"
#include "editor/messages/WarningDialogParts.h"

namespace zt {
namespace {

constexpr int kListHelp = 2400;
constexpr int kOkHelp = 2401;
constexpr int kLoadWarningsFormButtonWidth = 75;
constexpr int kStateRole = Qt::UserRole + 1;

}  // namespace

TLoadWarningsForm::TLoadWarningsForm(QWidget* owner) : TAdvResizableDialog(owner) {
  setObjectName("LoadWarningsForm");
  setWindowTitle("Warnings");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowContextHelpButtonHint);
  QLabel* icon = CreateWarningIcon(*this);
  auto* message = new TAdvLabel(this);
  message->setObjectName("MessageLabel");
  message->setWordWrap(true);
  message->SetAutoSize(true);
  message->SetCaption(
      "The following errors occurred while trying to open the fractal or parameter set. It might not be restored "
      "correctly.");
  FList = new TAdvListView(this);
  FList->setObjectName("List");
  MakeReadOnlyRowList(*FList);
  FList->header()->hide();
  FList->AddColumn({}, 0);
  SetHelpContext(*FList, kListHelp);
  auto* ok = new TAdvButton("OK", this);
  ok->setObjectName("OkButton");
  ok->setDefault(true);
  ok->SetHelpContext(kOkHelp);
  ok->setFixedWidth(ScaleDpi(*this, kLoadWarningsFormButtonWidth));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(message, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(FList, 1);
  layout->addWidget(ok, 0, Qt::AlignRight);
  // The designed size is set before LoadForm so that it stands when no placement is loaded. At 144
  // DPI, 400 by 250 becomes 600 by 375.
  const QSize designed(ScaleDpi(*this, kClientWidth), ScaleDpi(*this, kClientHeight));
  setMinimumSize(designed);
  resize(designed);
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
}

TLoadWarningsForm::~TLoadWarningsForm() {
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

void TLoadWarningsForm::AddRow(const std::string& message, TState state) {
  FList->AddItem({QString::fromStdString(message)});
  // The new row is taken to be the last one, so its pictures and state go to ItemCount() - 1.
  const int row = FList->ItemCount() - 1;
  const QStyle::StandardPixmap picture = state == lwError ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning;
  FList->SetItemData(row, style()->standardIcon(picture), Qt::DecorationRole);
  FList->SetItemData(row, static_cast<int>(state), kStateRole);
  AutoSizeFirstColumn(*FList);
}

TLoadWarningsForm::TState TLoadWarningsForm::RowState(int row) const {
  // A cell without a stored number reads as 0, which is lwError, so ask only for rows that AddRow
  // made.
  return static_cast<TState>(FList->model()->index(row, 0).data(kStateRole).toInt());
}

}  // namespace zt
