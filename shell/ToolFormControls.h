#pragma once
// The controls that the list-and-values tool windows (Network, Render to Disk) make alike: speed buttons and menu
// items with the main form's menu images, and labels with popup help. Each control is a child of its owner.
//
// Main thread only.

#include <QString>
#include <atomic>
#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace zt {

class TAdvImageList;
class TAdvLabel;
class TAdvSpeedButton;

// The main form's menu images; none before the main form exists (tests).
TAdvImageList* MainFormMenuImages();

// A speed button named Name with Hint as tool tip and status tip and the menu image ImageIndex.
TAdvSpeedButton* NewToolButton(QWidget& owner, const char* name, const char* hint, int imageIndex, int helpContext);
// A label named Name without accelerator.
TAdvLabel* NewToolLabel(QWidget& owner, const char* name, const QString& caption, int helpContext);
// An item of Menu named Name; ImageIndex -1 for none. Command runs on the owner's thread when it is triggered.
QAction& NewToolMenuItem(QMenu& menu, QObject& owner, const char* name, const char* caption, int imageIndex,
                         std::function<void()> command);

// Turns notifications from any thread into at most one queued call of Update on Owner's thread; Qt drops it once
// the owner is gone. The owner stops the notifications (unsubscribes) before it dies.
class TQueuedUpdate {
 public:
  TQueuedUpdate(QObject& owner, std::function<void()> update) : FOwner(owner), FUpdate(std::move(update)) {}
  void Post();

 private:
  QObject& FOwner;
  std::function<void()> FUpdate;
  std::atomic<bool> FQueued{false};
};

}  // namespace zt
