#pragma once
// The one context menu of every animated control: the edit menu's items after the animation commands (insert or
// remove the key at the current frame, go to the previous or next key, Explore and eyedropper, set to default) and
// the commands of complex values and colours. Before each showing it shows, enables and checks the items for the
// control that asked and that control's subject. The shortcuts it shows are handled by the controls themselves.
//
// Main thread only.

#include "controls/animation/AnimationSubject.h"
#include "controls/widgets/EditMenu.h"

namespace zt {

class TAnimationPopupMenuHandler : public TAdvPopupMenuHandler {
 public:
  using TAdvPopupMenuHandler::TAdvPopupMenuHandler;

  // Adapts the items to Sender and its subject, then shows the menu for Sender at the screen point.
  void Popup(QObject& sender, QPoint globalPos) override;

  // The subject of Component (nullptr: the control the menu was opened for), or nullptr when it has none.
  TInterfacePtr<IAnimationSubject> GetSubject(QObject* component = nullptr) const;
  // Index of the first of this menu's images in the handler's image list, after the edit menu's.
  int FirstImageIndex() const { return FFirstImageIndex; }

 protected:
  void CreateItems() override;

 private:
  // Commits what the user typed into the edit the menu was opened for and has not been committed yet.
  void CommitTypedText();
  // Runs Action on the subject of the control the menu was opened for, if it has one.
  void ActOnSubject(void (IAnimationSubject::*action)());
  void SetIsKeyFrame(bool value);
  // Runs Action on the control the menu was opened for when it is a Control.
  template <class Control>
  void ActOnControl(void (Control::*action)());

  int FFirstImageIndex = 0;
  QAction* FInsertKeyItem = nullptr;
  QAction* FRemoveKeyItem = nullptr;
  QAction* FInsertKeyLine = nullptr;
  QAction* FGoPreviousItem = nullptr;
  QAction* FGoNextItem = nullptr;
  QAction* FGoLine = nullptr;
  QAction* FExploreItem = nullptr;
  QAction* FEyedropperItem = nullptr;
  QAction* FEyedropperLine = nullptr;
  QAction* FSetToDefaultItem = nullptr;
  QAction* FSetToDefaultLine = nullptr;
  QAction* FCopyComplexItem = nullptr;
  QAction* FPasteComplexItem = nullptr;
  QAction* FComplexLine = nullptr;
  QAction* FSelectColorItem = nullptr;
  QAction* FRandomizeItem = nullptr;
  QAction* FColorLine = nullptr;
  QAction* FColorEyedropperItem = nullptr;
  QAction* FColorEyedropperLine = nullptr;
  QAction* FCopyColorItem = nullptr;
  QAction* FPasteColorItem = nullptr;
};

// The handler all animated controls share; made and freed with their other shared objects (AnimationSubject.cpp).
TAnimationPopupMenuHandler& AnimationPopupMenu();

}  // namespace zt
