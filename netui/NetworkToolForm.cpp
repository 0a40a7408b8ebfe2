#include "netui/NetworkToolForm.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <cmath>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/ClientSize.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/SmallControls.h"
#include "netui/ConnectionForm.h"
#include "network/NetworkManager.h"
#include "shell/ListWindowLayout.h"
#include "shell/MainForm.h"
#include "shell/ToolFormControls.h"
#include "shell/ToolWindowServices.h"

namespace zt {
namespace {

// The layout at 96 DPI: the list with the buttons at its right, and three rows of labels below that keep their
// distance to the bottom edge (the error row takes the time row's place).
constexpr int kListBottomGap = 66;
constexpr int kStatusRowGap = 58;
constexpr int kTimeRowGap = 38;
constexpr int kPixelsRowGap = 18;
constexpr int kCaptionWidth = 62;
constexpr int kErrorHeight = 36;

constexpr int kGutter = 25;

// The popup help of the window's controls.
constexpr int kHelpList = 1500;
constexpr int kHelpAdd = 1501;
constexpr int kHelpDelete = 1502;
constexpr int kHelpStatus = 1503;
constexpr int kHelpTime = 1504;
constexpr int kHelpPixels = 1505;
constexpr int kHelpError = 1506;

constexpr double kSecondsPerDay = 86400.0;

// Frees a dialog once the events it left behind have been handled.
struct TDeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};
using TDialogPtr = std::unique_ptr<TConnectionForm, TDeleteLater>;

}  // namespace

int ConnectionImageIndex(const TClientConnection& connection) {
  if (!connection.Enabled()) return kImageConnectionActive;
  switch (connection.Status()) {
    case TNetworkConnectionStatus::nsConnecting: return kImageConnectionConnecting;
    case TNetworkConnectionStatus::nsConnected: return kImageConnectionConnected;
    case TNetworkConnectionStatus::nsCalculating: return kImageConnectionCalculating;
    case TNetworkConnectionStatus::nsDisconnected: break;
  }
  return kImageConnectionFailed;
}

std::string ConnectionStatusText(const TClientConnection& connection) {
  if (!connection.Enabled()) return "Inactive";
  switch (connection.Status()) {
    case TNetworkConnectionStatus::nsConnecting: return "Connecting...";
    case TNetworkConnectionStatus::nsConnected: return "Connected";
    case TNetworkConnectionStatus::nsCalculating: return "Calculating";
    case TNetworkConnectionStatus::nsDisconnected: break;
  }
  return "Not connected";
}

std::string ConnectionTimeText(TDateTime start, TDateTime now) {
  long long minutes = 0;
  if (start > 0 && now > start) minutes = std::llround((now - start) * kSecondsPerDay) / 60;
  const long long hours = minutes / 60;
  minutes %= 60;
  return std::to_string(hours) + ":" + (minutes < 10 ? "0" : "") + std::to_string(minutes);
}

// ---- TNetworkToolForm ----

TNetworkToolForm::TNetworkToolForm(TToolConfig& config, TToolPanel* panel, TNetworkManager& manager)
    : TToolForm(config, panel), FManager(manager), FUpdate(*this, [this] {
        if (isVisible()) UpdateList();
      }) {
  setObjectName("NetworkToolForm");
  setWindowTitle("Network");
  CreateControls();
  setMinimumSize(ScaledClientSize(*this, kMinClientWidth, kMinClientHeight));
  resize(ScaledClientSize(*this, kClientWidth, kClientHeight));
  FTimer.setInterval(kTimerInterval);
  connect(&FTimer, &QTimer::timeout, this, [this] { UpdateStatus(); });
  FManager.Subscribe(TNotifyEvent::Of<&TNetworkToolForm::NetworkChanged>(this));
  UpdateList();
}

TNetworkToolForm::~TNetworkToolForm() {
  // Waits for a notification that is running on a network thread; what it queued dies with the window.
  FManager.Unsubscribe(TNotifyEvent::Of<&TNetworkToolForm::NetworkChanged>(this));
}

void TNetworkToolForm::CreateControls() {
  FList = new TEditListBox(this);
  FList->setObjectName("List");
  FList->SetButtonCount(1);
  FList->SetGutter(ScaleDpi(*this, kGutter));
  FList->SetMargin(0);
  FList->SetItemSeparators(true);
  FList->SetImages(MainFormMenuImages());
  SetHelpContext(*FList, kHelpList);

  FAddButton = NewToolButton(*this, "AddButton", "Add Connection", kImageConnectionAdd, kHelpAdd);
  FAddButton->OnClick = [this] { AddConnection(); };
  FDeleteButton = NewToolButton(*this, "DeleteButton", "Delete Connection", kImageConnectionDelete, kHelpDelete);
  FDeleteButton->OnClick = [this] { DeleteConnection(); };

  FStatusLabel = NewToolLabel(*this, "StatusLabel", "Status:", kHelpStatus);
  FStatusValue = NewToolLabel(*this, "StatusValue", {}, kHelpStatus);
  FTimeLabel = NewToolLabel(*this, "TimeLabel", "Time:", kHelpTime);
  FTimeValue = NewToolLabel(*this, "TimeValue", {}, kHelpTime);
  FPixelsLabel = NewToolLabel(*this, "PixelsLabel", "Pixels/sec:", kHelpPixels);
  FPixelsValue = NewToolLabel(*this, "PixelsValue", {}, kHelpPixels);
  FErrorLabel = NewToolLabel(*this, "ErrorLabel", "Error:", kHelpError);
  FErrorValue = NewToolLabel(*this, "ErrorValue", {}, kHelpError);
  FErrorValue->setWordWrap(true);
  FErrorValue->SetClipStyle(TClipStyle::csPathEllipsis);
  FErrorValue->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FErrorLabel->hide();
  FErrorValue->hide();

  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName("PopupMenu");
  FActiveItem = &NewMenuItem("ActiveItem", "A&ctive", kImageConnectionActive, &TNetworkToolForm::ToggleActive);
  FActiveItem->setCheckable(true);
  FPopupMenu->addSeparator();
  FAddItem = &NewMenuItem("AddItem", "&Add...", kImageConnectionAdd, &TNetworkToolForm::AddConnection);
  FDeleteItem = &NewMenuItem("DeleteItem", "&Delete", kImageConnectionDelete, &TNetworkToolForm::DeleteConnection);
  FPopupMenu->addSeparator();
  FMoveUpItem = &NewMenuItem("MoveUpItem", "Move &Up", -1, &TNetworkToolForm::MoveUp);
  FMoveDownItem = &NewMenuItem("MoveDownItem", "&Move Down", -1, &TNetworkToolForm::MoveDown);
  FPopupMenu->addSeparator();
  FEditItem = &NewMenuItem("EditItem", "&Edit...", -1, &TNetworkToolForm::EditConnection);
  FRenameItem = &NewMenuItem("RenameItem", "&Rename", -1, &TNetworkToolForm::RenameConnection);
  FRenameItem->setShortcut(QKeySequence(Qt::Key_F2));
  FRenameItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The shortcut works while the window has the focus, without the menu open.
  addAction(FRenameItem);
  FList->SetPopupMenu(FPopupMenu);

  FList->OnClick = [this](TEditListBox&) { UpdateStatus(); };
  FList->OnDblClick = [this](TEditListBox&) { EditConnection(); };
  FList->OnButtonGet = [this](TEditListBox&, int item, int, int& imageIndex, bool& enabled) {
    if (item < 0 || item >= FManager.Count()) return;
    const TClientConnection& connection = FManager.GetConnection(item);
    enabled = connection.Enabled();
    imageIndex = ConnectionImageIndex(connection);
  };
  FList->OnButtonSet = [this](TEditListBox&, int item, int, bool enabled) {
    if (item >= 0 && item < FManager.Count()) FManager.GetConnection(item).SetEnabled(enabled);
  };
  FList->OnEdited = [this](TEditListBox&, QString& text) {
    if (TClientConnection* connection = Selected()) connection->SetCaption(text.toStdString());
  };
  FList->OnStartDrag = [this](std::unique_ptr<TDragObject>& object) {
    object = std::make_unique<TNetworkDragObject>(FList);
  };
  FList->OnDragOver = [this](const TDragSource& source, QPoint point, TDragState state, bool& accept) {
    const int row = FList->ItemAtPos(point);
    // Qt sends no moves to a widget that refused the drag's entry, and a row drag enters over its own row: the
    // entry is taken, the row under the mouse decides from the first move on.
    accept = IsNetworkDrag(source) &&
             (state == TDragState::dsDragEnter || (row >= 0 && row != FList->ItemIndex()));
  };
  FList->OnDragDrop = [this](const TDragSource& source, QPoint point) {
    const int from = FList->ItemIndex();
    const int to = FList->ItemAtPos(point);
    if (!IsNetworkDrag(source) || from < 0 || to < 0 || from == to) return;
    MoveConnection(from, to);
  };
  FDeleteButton->OnDragOver = [this](const TDragSource& source, QPoint, TDragState, bool& accept) {
    accept = IsNetworkDrag(source);
  };
  FDeleteButton->OnDragDrop = [this](const TDragSource& source, QPoint) {
    if (IsNetworkDrag(source)) FDeleteButton->Click();
  };
}

QAction& TNetworkToolForm::NewMenuItem(const char* name, const char* caption, int imageIndex,
                                       void (TNetworkToolForm::*command)()) {
  return NewToolMenuItem(*FPopupMenu, *this, name, caption, imageIndex, [this, command] { (this->*command)(); });
}

bool TNetworkToolForm::IsNetworkDrag(const TDragSource& source) const {
  const auto* object = dynamic_cast<const TNetworkDragObject*>(source.Object);
  return object != nullptr && object->Control() == FList;
}

void TNetworkToolForm::resizeEvent(QResizeEvent* event) {
  TToolForm::resizeEvent(event);
  LayOut();
}

void TNetworkToolForm::showEvent(QShowEvent* event) {
  TToolForm::showEvent(event);
  // Notifications are left aside while the window is hidden.
  UpdateList();
}

void TNetworkToolForm::LayOut() {
  TListWindowLayout layout(*this, kListBottomGap, kCaptionWidth);
  layout.PlaceList(*FList);
  layout.PlaceButton(*FAddButton, 0);
  layout.PlaceButton(*FDeleteButton, 1);
  layout.PlaceRow(*FStatusLabel, *FStatusValue, kStatusRowGap);
  layout.PlaceRow(*FTimeLabel, *FTimeValue, kTimeRowGap);
  layout.PlaceRow(*FPixelsLabel, *FPixelsValue, kPixelsRowGap);
  layout.PlaceRow(*FErrorLabel, *FErrorValue, kTimeRowGap, kErrorHeight);
}

TClientConnection* TNetworkToolForm::Selected() const {
  const int index = FList->ItemIndex();
  return index >= 0 && index < FManager.Count() ? &FManager.GetConnection(index) : nullptr;
}

void TNetworkToolForm::NetworkChanged(TObject*) { FUpdate.Post(); }

void TNetworkToolForm::UpdateList() {
  const int index = FList->ItemIndex();
  const int count = FManager.Count();
  if (FList->Count() == count) {
    for (int i = 0; i < count; ++i) {
      const QString caption = QString::fromStdString(FManager.GetConnection(i).Caption());
      if (FList->item(i)->text() != caption) FList->item(i)->setText(caption);
    }
    // The icons may have changed.
    FList->viewport()->update();
  } else {
    FList->setUpdatesEnabled(false);
    FList->clear();
    for (int i = 0; i < count; ++i) FList->addItem(QString::fromStdString(FManager.GetConnection(i).Caption()));
    FList->setUpdatesEnabled(true);
  }
  if (count > 0) FList->SetItemIndex(std::clamp(index, 0, count - 1));
  bool anyEnabled = false;
  for (int i = 0; i < count; ++i) anyEnabled = anyEnabled || FManager.GetConnection(i).Enabled();
  if (!anyEnabled)
    FTimer.stop();
  else if (!FTimer.isActive())
    FTimer.start();
  UpdateStatus();
}

void TNetworkToolForm::UpdateStatus() {
  const int index = FList->ItemIndex();
  const int count = FManager.Count();
  const TClientConnection* connection = Selected();
  const bool valid = connection != nullptr;
  const bool active = valid && connection->Enabled();
  const bool failed = active && connection->Status() == TNetworkConnectionStatus::nsDisconnected;

  FActiveItem->setEnabled(valid);
  FActiveItem->setChecked(active);
  for (QAction* item : {FDeleteItem, FEditItem, FRenameItem}) item->setEnabled(valid);
  FDeleteButton->setEnabled(valid);
  FMoveUpItem->setEnabled(valid && index > 0);
  FMoveDownItem->setEnabled(valid && index < count - 1);
  FStatusLabel->setEnabled(valid);
  FTimeLabel->setEnabled(active);
  FPixelsLabel->setEnabled(active);

  FErrorLabel->setVisible(failed);
  FErrorValue->setVisible(failed);
  for (QWidget* control : {static_cast<QWidget*>(FTimeLabel), static_cast<QWidget*>(FTimeValue),
                           static_cast<QWidget*>(FPixelsLabel), static_cast<QWidget*>(FPixelsValue)})
    control->setVisible(!failed);

  if (active) {
    FStatusValue->SetCaption(QString::fromStdString(ConnectionStatusText(*connection)));
    if (failed) {
      FErrorValue->SetCaption(QString::fromStdString(connection->ErrorMessage()));
    } else {
      FTimeValue->SetCaption(QString::fromStdString(ConnectionTimeText(connection->StartTime(), Now())));
      FPixelsValue->SetCaption(QString::number(connection->PixelsPerSec(), 'f', 2));
    }
  } else {
    FStatusValue->SetCaption(valid ? "Inactive" : "");
    FTimeValue->SetCaption({});
    FPixelsValue->SetCaption({});
  }
}

// ---- Commands ----

void TNetworkToolForm::AddConnection() {
  const TDialogPtr dialog(new TConnectionForm(this));
  if (dialog->exec() != QDialog::Accepted) return;
  ShowChangedList(FManager.Add(dialog->Host(), dialog->Port(), dialog->Password()));
}

void TNetworkToolForm::DeleteConnection() {
  const int index = FList->ItemIndex();
  if (index < 0 || index >= FManager.Count()) return;
  FManager.Delete(index);
  UpdateList();
}

void TNetworkToolForm::EditConnection() {
  TClientConnection* connection = Selected();
  if (connection == nullptr) return;
  const TDialogPtr dialog(new TConnectionForm(this));
  dialog->SetMode(TConnectionFormMode::cfEditConnection);
  if (connection->Caption() != connection->DefaultCaption())
    dialog->setWindowTitle(QString("%1 '%2'").arg(dialog->windowTitle(), QString::fromStdString(connection->Caption())));
  dialog->SetHost(connection->Host());
  dialog->SetPassword(connection->Password());
  dialog->SetPort(connection->Port());
  if (dialog->exec() != QDialog::Accepted) return;
  // The list may have changed while the dialog was open.
  for (int i = 0; i < FManager.Count(); ++i) {
    if (&FManager.GetConnection(i) == connection)
      return connection->Edit(dialog->Host(), dialog->Port(), dialog->Password());
  }
}

void TNetworkToolForm::RenameConnection() {
  if (Selected() != nullptr) FList->BeginEdit();
}

void TNetworkToolForm::ToggleActive() {
  if (TClientConnection* connection = Selected()) connection->SetEnabled(!connection->Enabled());
}

void TNetworkToolForm::MoveUp() {
  const int index = FList->ItemIndex();
  if (index > 0 && index < FManager.Count()) MoveConnection(index, index - 1);
}

void TNetworkToolForm::MoveDown() {
  const int index = FList->ItemIndex();
  if (index >= 0 && index < FManager.Count() - 1) MoveConnection(index, index + 1);
}

void TNetworkToolForm::MoveConnection(int from, int to) {
  FManager.Move(from, to);
  ShowChangedList(to);
}

void TNetworkToolForm::ShowChangedList(int selected) {
  UpdateList();
  FList->SetItemIndex(selected);
  UpdateStatus();
}

std::unique_ptr<TToolForm> TNetworkToolWindowClass::Create(TToolConfig& config, TToolPanel* panel) {
  TNetworkManager* manager = NetworkManager();
  if (manager == nullptr) throw std::logic_error("The network manager is not running");
  auto form = std::make_unique<TNetworkToolForm>(config, panel, *manager);
  form->AfterConstruction();
  return form;
}

void InstallNetworkToolWindow() {
  static TNetworkToolWindowClass windowClass;
  SetToolWindowClass(TToolKind::tkNetwork, &windowClass);
}

}  // namespace zt
