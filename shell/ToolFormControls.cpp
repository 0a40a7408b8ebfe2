/*
 * Makes ready-configured buttons, labels and menu items for tool windows, and merges bursts of
 * notifications into single queued updates. Images come from the main form at the moment of
 * creation, so a control made before that form exists gets none.
 */
#include "shell/ToolFormControls.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/SmallControls.h"
#include "shell/MainForm.h"

namespace zt {

TAdvImageList* MainFormMenuImages() {
  TMainForm* main = TMainForm::Instance();
  return main != nullptr ? &main->MenuImages() : nullptr;
}

TAdvSpeedButton* NewToolButton(QWidget& owner, const char* name, const char* hint, int imageIndex, int helpContext) {
  auto* control = new TAdvSpeedButton(&owner);
  control->setObjectName(name);
  control->setToolTip(hint);
  control->setStatusTip(hint);
  control->SetImages(MainFormMenuImages());
  control->SetImageIndex(imageIndex);
  control->SetHelpContext(helpContext);
  return control;
}

TAdvLabel* NewToolLabel(QWidget& owner, const char* name, const QString& caption, int helpContext) {
  auto* control = new TAdvLabel(&owner);
  control->setObjectName(name);
  control->SetCaption(caption);
  control->SetShowAccelChar(false);
  control->SetHelpContext(helpContext);
  return control;
}

QAction& NewToolMenuItem(QMenu& menu, QObject& owner, const char* name, const char* caption, int imageIndex,
                         std::function<void()> command) {
  QAction* action = menu.addAction(caption);
  action->setObjectName(name);
  if (TAdvImageList* images = MainFormMenuImages(); images != nullptr && imageIndex >= 0)
    action->setIcon(images->Icon(imageIndex));
  // The owner is the connection's context: the command is disconnected when the owner goes,
  // although the menu owns the action.
  QObject::connect(action, &QAction::triggered, &owner, [command = std::move(command)] { command(); });
  return *action;
}

void TQueuedUpdate::Post() {
  // exchange returns the old value: of three posts before the queued call runs, the first queues
  // it and the other two return here.
  if (FQueued.exchange(true)) return;
  QMetaObject::invokeMethod(
      &FOwner,
      [this] {
        // Cleared before the update, so that a notification arriving while it runs queues another
        // call instead of being lost.
        FQueued = false;
        FUpdate();
      },
      Qt::QueuedConnection);
}

}  // namespace zt
