/*
 * Builds one menu with the commands of all kinds of animated controls and, before each showing,
 * hides those that do not fit the control that asked. The item handlers are bound to no control:
 * when chosen, they take PopupComponent and find out by dynamic_cast what it can do. Commands on
 * the parameter go through ActOnSubject or SetIsKeyFrame, which commit typed text first; commands
 * on the control itself go through ActOnControl. Popup sets visibility, enabled state and check
 * marks from the sender, its subject and the clipboard manager, then lets the base class show the
 * menu.
 */
#include "controls/animation/AnimationPopupMenu.h"

#include <QAction>

#include "controls/animation/AnimationColorSelector.h"
#include "controls/animation/AnimationEdit.h"

namespace zt {

namespace {

// The images of "AnimationMenu", counted from FirstImageIndex (6, a drop-down arrow, is not shown here).
constexpr int kImageInsertKey = 0;
constexpr int kImageRemoveKey = 1;
constexpr int kImageEyedropper = 2;
constexpr int kImageSelectColor = 3;
constexpr int kImageRandomize = 4;
constexpr int kImageExplore = 5;
// The edit menu's own images.
constexpr int kEditImageCopy = 2;
constexpr int kEditImagePaste = 3;

// Shown by both Insert Key and Remove Key, since the same keys toggle the key; Popup leaves at
// most one of the two items visible.
const QKeySequence kKeyShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_K);

// The pointers are not checked, so the items must have been created before.
void SetVisible(std::initializer_list<QAction*> items, bool visible) {
  for (QAction* item : items) item->setVisible(visible);
}

}  // namespace

// The cast goes across from QObject to the control interface. It gives nullptr for no component or
// for one that is not an animated control, and the result is then empty, as it is for a control
// without a subject. The returned reference keeps the subject alive for the caller.
TInterfacePtr<IAnimationSubject> TAnimationPopupMenuHandler::GetSubject(QObject* component) const {
  TInterfacePtr<IAnimationSubject> subject;
  if (!component) component = PopupComponent();
  if (auto* control = dynamic_cast<IAnimationControl*>(component)) control->GetSubject(subject);
  return subject;
}

void TAnimationPopupMenuHandler::CommitTypedText() {
  // The key and frame commands act on the value as the user typed it.
  if (auto* edit = dynamic_cast<TAdvEdit*>(PopupComponent())) edit->CommitPendingInput();
}

void TAnimationPopupMenuHandler::ActOnSubject(void (IAnimationSubject::*action)()) {
  CommitTypedText();
  // The subject binds the control again from the call: the reference keeps it alive until the call is done.
  if (const TInterfacePtr<IAnimationSubject> subject = GetSubject()) (subject.get()->*action)();
}

// Inserting a key stores the current value, so text that is typed but not committed would be
// missing from the new key if the subject were called first.
void TAnimationPopupMenuHandler::SetIsKeyFrame(bool value) {
  CommitTypedText();
  if (const TInterfacePtr<IAnimationSubject> subject = GetSubject()) subject->SetIsKeyFrame(value);
}

// Control may be an interface or a concrete class. A component of another type is passed over
// silently, and no typed text is committed here, unlike in ActOnSubject.
template <class Control>
void TAnimationPopupMenuHandler::ActOnControl(void (Control::*action)()) {
  if (auto* control = dynamic_cast<Control*>(PopupComponent())) (control->*action)();
}

void TAnimationPopupMenuHandler::CreateItems() {
  // The count must be taken before loading, because it is the index the first added image
  // receives. If the list held 4 images, Explore would use 4 + 5 = 9.
  FFirstImageIndex = ImageCount();
  LoadImages("AnimationMenu");
  const int f = FFirstImageIndex;
  FInsertKeyItem = AddItem(tr("&Insert Key"), kKeyShortcut, [this] { SetIsKeyFrame(true); },
                           tr("Inserts a new key at the current frame."), f + kImageInsertKey);
  FRemoveKeyItem = AddItem(tr("&Remove Key"), kKeyShortcut, [this] { SetIsKeyFrame(false); },
                           tr("Removes the key at the current frame."), f + kImageRemoveKey);
  FInsertKeyLine = AddSeparator();
  FGoPreviousItem = AddItem(tr("&Previous Key"), {}, [this] { ActOnSubject(&IAnimationSubject::GoToPreviousKey); },
                            tr("Moves to the key before the current frame."), -1);
  FGoNextItem = AddItem(tr("&Next Key"), {}, [this] { ActOnSubject(&IAnimationSubject::GoToNextKey); },
                        tr("Moves to the key after the current frame."), -1);
  FGoLine = AddSeparator();
  FExploreItem = AddItem(
      tr("E&xplore"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
      [this] { ActOnControl(&IAnimationEyedropControl::Explore); },
      tr("Toggles Explore mode to try parameter values by moving the mouse over the active fractal window."),
      f + kImageExplore);
  FEyedropperItem = AddItem(tr("&Eyedropper"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                            [this] { ActOnControl(&IAnimationEyedropControl::Eyedropper); },
                            tr("Toggles Eyedropper mode to pick a complex number from any open fractal window."),
                            f + kImageEyedropper);
  FEyedropperLine = AddSeparator();
  FSetToDefaultItem = AddItem(tr("Set to &Default"), {}, [this] { ActOnSubject(&IAnimationSubject::SetToDefault); },
                              tr("Resets the parameter to its default value."), -1);
  FSetToDefaultLine = AddSeparator();
  FCopyComplexItem = AddItem(tr("C&opy Complex Value"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                             [this] { ActOnControl(&TAnimationComplexEdit::ComplexCopyToClipboard); },
                             tr("Copies the complex number from the input boxes to the Clipboard."), -1);
  FPasteComplexItem = AddItem(tr("Pa&ste Complex Value"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                              [this] { ActOnControl(&TAnimationComplexEdit::ComplexPasteFromClipboard); },
                              tr("Pastes a complex number from the Clipboard into the input boxes."), -1);
  FComplexLine = AddSeparator();
  FSelectColorItem = AddItem(tr("&Select Color"), {}, [this] { ActOnControl(&TAnimationColorSelector::Select); },
                             tr("Opens the Select Color dialog to change the color."), f + kImageSelectColor);
  FRandomizeItem = AddItem(tr("&Randomize"), {}, [this] { ActOnControl(&TAnimationColorSelector::Randomize); },
                           tr("Randomizes the selected color"), f + kImageRandomize);
  FColorLine = AddSeparator();
  FColorEyedropperItem = AddItem(
      tr("&Eyedropper"), {}, [this] { ActOnControl(&TAnimationColorSelector::Eyedropper); },
      tr("Toggles Eyedropper mode to pick a color from any open fractal window or gradient editor."),
      f + kImageEyedropper);
  FColorEyedropperLine = AddSeparator();
  // The two edit menu images are given without f, because they lie before FFirstImageIndex.
  FCopyColorItem = AddItem(tr("&Copy"), {}, [this] { ActOnControl(&TAnimationColorSelector::CopyToClipboard); },
                           tr("Copies the selected color to the Clipboard."), kEditImageCopy);
  FPasteColorItem = AddItem(tr("&Paste"), {}, [this] { ActOnControl(&TAnimationColorSelector::PasteFromClipboard); },
                            tr("Pastes a color from the Clipboard into the color swatch."), kEditImagePaste);
  // QAction ignores setChecked unless it is checkable, so Popup could not mark the running mode
  // without this. Choosing an item flips its mark, but Popup sets it again from the real mode
  // before the next showing.
  for (QAction* item : {FExploreItem, FEyedropperItem, FColorEyedropperItem}) item->setCheckable(true);
  // Called last so that the edit menu's items follow the ones added above.
  TAdvPopupMenuHandler::CreateItems();
}

void TAnimationPopupMenuHandler::Popup(QObject& sender, QPoint globalPos) {
  using enum TAnimationSubjectStateFlag;
  // The item pointers are null until CreateItems has run, so this must precede every use of them
  // below.
  EnsureItems();
  // A control without a subject counts as an empty state without a key.
  const TInterfacePtr<IAnimationSubject> subject = GetSubject(&sender);
  const TAnimationSubjectState state = subject ? subject->GetState() : TAnimationSubjectState();
  const bool keyFrame = subject && subject->GetIsKeyFrame();
  const bool animatable = state.Contains(ssAnimatable);
  // An existing key can be removed even if ssAnimatable is not set, while inserting one needs that
  // flag. With neither a key nor the flag, both items are hidden.
  FRemoveKeyItem->setVisible(keyFrame);
  FInsertKeyItem->setVisible(animatable && !keyFrame);
  SetVisible({FInsertKeyLine, FGoPreviousItem, FGoNextItem, FGoLine}, animatable);
  // For an animatable parameter the two moves stay visible and are only greyed when there is no
  // key in that direction.
  FGoPreviousItem->setEnabled(state.Contains(ssCanGoToPreviousKey));
  FGoNextItem->setEnabled(state.Contains(ssCanGoToNextKey));

  auto* eyedrop = dynamic_cast<IAnimationEyedropControl*>(&sender);
  // A control that has the interface but whose subject offers no modes is treated like one without
  // it, so the lines below need to test just one pointer.
  if (eyedrop && !eyedrop->GetEyedropEnabled()) eyedrop = nullptr;
  SetVisible({FExploreItem, FEyedropperItem, FEyedropperLine}, eyedrop != nullptr);
  FExploreItem->setChecked(eyedrop && eyedrop->GetEyedropMode() == TControlEyedropMode::ceExplore);
  FEyedropperItem->setChecked(eyedrop && eyedrop->GetEyedropMode() == TControlEyedropMode::ceEyedropper);

  // One flag decides whether the command is shown, the other whether it can be chosen: a
  // resettable parameter that is not modified shows it greyed.
  SetVisible({FSetToDefaultItem, FSetToDefaultLine}, state.Contains(ssCanSetToDefault));
  FSetToDefaultItem->setEnabled(state.Contains(ssModifiedParameterValue));

  IAnimationClipboardManager* manager = AnimationClipboardManager();
  SetVisible({FCopyComplexItem, FPasteComplexItem, FComplexLine},
             dynamic_cast<TAnimationComplexEdit*>(&sender) != nullptr);
  // Visibility depends on the control, but pasting also needs a registered manager that reports a
  // complex number; otherwise the item is greyed.
  FPasteComplexItem->setEnabled(manager && manager->CanPasteComplex());

  const auto* selector = dynamic_cast<TAnimationColorSelector*>(&sender);
  SetVisible({FColorLine, FSelectColorItem, FRandomizeItem, FColorEyedropperItem, FColorEyedropperLine,
              FCopyColorItem, FPasteColorItem},
             selector != nullptr);
  // Colour selectors have their own eyedropper item because its handler calls
  // TAnimationColorSelector, not IAnimationEyedropControl.
  FColorEyedropperItem->setChecked(selector && selector->Eyedropping());
  FPasteColorItem->setEnabled(manager && manager->CanPasteColor());

  // Comes last because the base class shows the menu, and the items must be in their final state
  // by then.
  TAdvPopupMenuHandler::Popup(sender, globalPos);
}

}  // namespace zt
