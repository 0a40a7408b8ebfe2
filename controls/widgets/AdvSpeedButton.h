#pragma once
// The small flat button of tool windows, tool bars and panels: an image from a TAdvImageList and an optional
// caption, lit while the mouse is over it, staying down alone or in a group, popping up a menu (at once, or after
// the button was held when it also has a click action), and marking itself as a drop target.
//
// Two timers are shared by all such controls: the rollover timer (100 ms), which any control may borrow to notice
// that the mouse left it, and the menu timer (350 ms) that delays a button's menu. Each has one handler at a
// time; assigning one restarts the period.
//
// Main thread only.

#include <QMenu>
#include <QPointer>
#include <functional>

#include "controls/widgets/AdvImageList.h"
#include "controls/DragSupport.h"
#include "controls/widgets/SmallControls.h"

namespace zt {

// A timer handler: Owner identifies it (one handler per owner), Run is what the timer calls.
struct TTimerHandler {
  const void* Owner = nullptr;
  std::function<void()> Run;
};

// The rollover timer calls its present handler once (that control gives up its rollover), then takes Handler.
void StartRolloverTimer(TTimerHandler handler);
// Takes the handler away when it is Owner's; otherwise nothing.
void StopRolloverTimer(const void* owner);
// The menu timer: Handler replaces any other; Stop takes Owner's handler away.
void StartMenuTimer(TTimerHandler handler);
void StopMenuTimer(const void* owner);

enum class TAdvSpeedButtonState { bsNormal, bsDown, bsExclusive, bsDisabled };
enum class TAdvSpeedButtonMenuState { msNoMenu, msAwaitingMenu, msShowingMenu };

class TAdvSpeedButton : public TAdvHelpControl {
 public:
  // Groups of these buttons are told apart from the desktop's speed buttons by this offset.
  static constexpr int kGroupMessageOffset = 4096;

  explicit TAdvSpeedButton(QWidget* parent = nullptr);
  ~TAdvSpeedButton() override;

  void SetAllowAllUp(bool value);
  bool Down() const { return FDown; }
  // Without a group the button never stays down; a down button of a group without AllowAllUp stays down.
  void SetDown(bool value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  // Not owned; the list must outlive the button or be unset first.
  TAdvImageList* Images() const { return FImages; }
  void SetImages(TAdvImageList* images);
  QMenu* Menu() const { return FMenu; }
  void SetMenu(QMenu* menu);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);

  TAdvSpeedButtonState State() const { return FState; }
  bool Rollover() const { return FRollover; }
  bool DropTarget() const { return FDropTarget; }

  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;

  void Click();

  // The button's size at the control's DPI: its image or caption with a margin, at least a square of 24 pixels.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Another button of the group (offset group index) went down.
  void ButtonPressed(int groupMessage, TAdvSpeedButton& sender);

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void UpdateExclusive();
  void SetRollover(bool value);
  void CheckRollover();
  bool IsMouseOver() const;
  void ShowMenu();
  void FinishPress(QPoint position, bool leftButton);
  void SetDropTarget(bool value);
  TAdvSpeedButtonState RestingState() const;

  bool FAllowAllUp = false;
  bool FDown = false;
  bool FDropTarget = false;
  int FGroupIndex = 0;
  int FImageIndex = -1;
  TAdvImageList* FImages = nullptr;
  QPointer<QMenu> FMenu;
  QString FCaption;
  TAdvSpeedButtonMenuState FMenuState = TAdvSpeedButtonMenuState::msNoMenu;
  bool FMouseDown = false;
  bool FRollover = false;
  TAdvSpeedButtonState FState = TAdvSpeedButtonState::bsNormal;
};

}  // namespace zt
