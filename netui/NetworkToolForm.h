#pragma once
// The "Network" tool window: the calculation servers of the network manager in the user's order, each with a
// gutter button that switches it on and off and shows its state (connecting, connected, calculating, failed or
// inactive), and below the list the selected server's status with its connection time and speed, or its last
// error. Servers are added and edited in the connection dialog, renamed in place, moved by menu or by dragging a
// row onto another, and deleted by menu or by dragging a row onto the delete button.
//
// Threads: the network manager notifies on the network threads while it holds its lock. The window's handler only
// queues one call of UpdateList to the window (at most one waits at a time) and returns; the destructor
// unsubscribes, which waits for a handler that is running, and Qt drops a queued call once the window is gone.
// Everything else runs on the main thread.

#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/widgets/EditListBox.h"
#include "controls/settings/FormPlacement.h"
#include "controls/toolwindows/ToolForm.h"
#include "foundation/TextConversion.h"
#include "network/CalculateNetworkThread.h"
#include "shell/MenuImages.h"
#include "shell/ToolFormControls.h"
#include "shell/ToolWindowServices.h"

class QAction;
class QMenu;

namespace zt {

class TAdvLabel;
class TAdvSpeedButton;
class TClientConnection;
class TNetworkManager;
class TObject;

// The gutter image (an index of the main form's menu images) and the status text of a connection.
int ConnectionImageIndex(const TClientConnection& connection);
std::string ConnectionStatusText(const TClientConnection& connection);
// The time from Start to Now as hours and minutes ("25:03"); "0:00" for a start that is not positive or lies after
// Now.
std::string ConnectionTimeText(TDateTime start, TDateTime now);

// Marks the drags that start in the window's list.
class TNetworkDragObject : public TEditListDragObject {
 public:
  using TEditListDragObject::TEditListDragObject;
};

class TNetworkToolForm : public TToolForm, public IFormBorderStyle {
 public:
  // The client size at 96 DPI, and the smallest.
  static constexpr int kClientWidth = 259;
  static constexpr int kClientHeight = 174;
  static constexpr int kMinClientWidth = 199;
  static constexpr int kMinClientHeight = 141;
  static constexpr int kTimerInterval = 2500;  // ms

  // Lists the connections of Manager, which must outlive the window.
  TNetworkToolForm(TToolConfig& config, TToolPanel* panel, TNetworkManager& manager);
  ~TNetworkToolForm() override;

  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

  TEditListBox& List() const { return *FList; }
  TAdvSpeedButton& AddButton() const { return *FAddButton; }
  TAdvSpeedButton& DeleteButton() const { return *FDeleteButton; }
  QMenu& PopupMenu() const { return *FPopupMenu; }
  const QTimer& Timer() const { return FTimer; }

  // Brings the rows in line with the manager's connections, keeps the selection, runs the timer while a
  // connection is enabled, then UpdateStatus.
  void UpdateList();
  // The commands' states and the selected connection's values.
  void UpdateStatus();

  // The commands of the buttons and the menu, on the selected connection.
  void AddConnection();
  void DeleteConnection();
  void EditConnection();
  void RenameConnection();
  void ToggleActive();
  void MoveUp();
  void MoveDown();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  QAction& NewMenuItem(const char* name, const char* caption, int imageIndex, void (TNetworkToolForm::*command)());
  void LayOut();
  // The connection of the selected row; nullptr without one.
  TClientConnection* Selected() const;
  // On the network threads too: queues one UpdateList.
  void NetworkChanged(TObject* sender);
  bool IsNetworkDrag(const TDragSource& source) const;
  void MoveConnection(int from, int to);
  // The rows after a change of the list, with Selected the selected row.
  void ShowChangedList(int selected);

  TNetworkManager& FManager;
  TEditListBox* FList;
  TAdvSpeedButton* FAddButton;
  TAdvSpeedButton* FDeleteButton;
  TAdvLabel* FStatusLabel;
  TAdvLabel* FStatusValue;
  TAdvLabel* FTimeLabel;
  TAdvLabel* FTimeValue;
  TAdvLabel* FPixelsLabel;
  TAdvLabel* FPixelsValue;
  TAdvLabel* FErrorLabel;
  TAdvLabel* FErrorValue;
  QMenu* FPopupMenu;
  QAction* FActiveItem;
  QAction* FAddItem;
  QAction* FDeleteItem;
  QAction* FMoveUpItem;
  QAction* FMoveDownItem;
  QAction* FEditItem;
  QAction* FRenameItem;
  QTimer FTimer;
  TQueuedUpdate FUpdate;
};

// Makes the Network tool window over the program's network manager (which must be running).
class TNetworkToolWindowClass final : public IToolWindowClass {
 public:
  std::unique_ptr<TToolForm> Create(TToolConfig& config, TToolPanel* panel) override;
};

// Registers TNetworkToolWindowClass for the Network tool window.
void InstallNetworkToolWindow();

}  // namespace zt
